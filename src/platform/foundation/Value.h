/*
 * Holds one property-list value as a variant, with arrays and dictionaries nesting further values.
 * Constructors choose the alternative, the is-tests and pointer getters inspect it without
 * converting, and the three number methods convert between bool, integer and double. A string is
 * not parsed by those number methods.
 */
#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace quill::platform::foundation {

// Declared early because the containers name it before it is defined, and they are themselves
// alternatives of its storage.
class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

// A property-list value: what user defaults store and property lists hold.
class Value {
public:
    using Storage = std::variant<std::string, bool, std::int64_t, double, Data, Date, Array, Dictionary>;

    // There is no null state: a default value is an empty string, so isString() is true for it.
    Value() : storage_(std::string()) {}
    Value(std::string v) : storage_(std::move(v)) {}
    // Without this overload a string literal would become a bool, since pointer-to-bool is a
    // built-in conversion and beats the one to std::string.
    Value(const char* v) : storage_(std::string(v)) {}
    Value(bool v) : storage_(v) {}
    // The separate integer overloads keep an int or long argument from being ambiguous between the
    // bool, 64-bit and double constructors.
    Value(int v) : storage_(std::int64_t{v}) {}
    Value(long v) : storage_(std::int64_t{v}) {}
    Value(long long v) : storage_(std::int64_t{v}) {}
    Value(double v) : storage_(v) {}
    Value(Data v) : storage_(std::move(v)) {}
    Value(Date v) : storage_(v) {}
    Value(Array v) : storage_(std::move(v)) {}
    Value(Dictionary v) : storage_(std::move(v)) {}

    bool isString() const { return is<std::string>(); }
    bool isBool() const { return is<bool>(); }
    bool isInteger() const { return is<std::int64_t>(); }
    bool isReal() const { return is<double>(); }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isData() const { return is<Data>(); }
    bool isDate() const { return is<Date>(); }
    bool isArray() const { return is<Array>(); }
    bool isDictionary() const { return is<Dictionary>(); }

    // Typed access; nullptr when the value holds another type.
    const std::string* string() const { return get<std::string>(); }
    const Data* data() const { return get<Data>(); }
    const Date* date() const { return get<Date>(); }
    const Array* array() const { return get<Array>(); }
    const Dictionary* dictionary() const { return get<Dictionary>(); }
    // The pointer leads into this value, so assigning the value another type leaves it dangling.
    Array* array() { return get<Array>(); }
    Dictionary* dictionary() { return get<Dictionary>(); }

    // Numbers convert among themselves as the platform's number objects did; other types give 0.
    bool boolValue() const;
    std::int64_t integerValue() const;
    double doubleValue() const;

    const Storage& storage() const { return storage_; }

    // The held type counts too: Value(1), Value(1.0) and Value(true) all differ.
    friend bool operator==(const Value&, const Value&) = default;

private:
    template <class T> bool is() const { return std::holds_alternative<T>(storage_); }
    template <class T> const T* get() const { return std::get_if<T>(&storage_); }
    template <class T> T* get() { return std::get_if<T>(&storage_); }

    Storage storage_;
};

} // namespace quill::platform::foundation
