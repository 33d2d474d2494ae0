#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace quill::platform::foundation {

// Mixes `value` into a running hash.
constexpr std::size_t hashCombine(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// The base of the immutable objects that attribute values hold: fonts, colours, paragraph and
// list styles, text blocks, attachments, URLs. Their types live in higher layers.
//
// An object is equal only to itself unless its class says otherwise. Value types (colours, fonts,
// paragraph styles) override `isEqual` and `hash` together: equal objects must hash alike, and
// `isEqual` must be symmetric, which `sameType` helps with. Types whose identity matters (list
// styles, text blocks) keep the defaults, so two equal-looking lists stay two lists.
class Object {
public:
    virtual ~Object() = default;

    virtual bool isEqual(const Object& other) const { return this == &other; }
    virtual std::size_t hash() const { return std::hash<const void*>{}(this); }

protected:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;

    // `other` as the exact dynamic type of `self`, or nullptr when the types differ.
    template <class T>
    static const T* sameType(const T& self, const Object& other)
    {
        return typeid(self) == typeid(other) ? static_cast<const T*>(&other) : nullptr;
    }
};

using ObjectPtr = std::shared_ptr<const Object>;

// Null-safe equality of two object pointers: the same object, both null, or `isEqual`.
inline bool objectsEqual(const ObjectPtr& a, const ObjectPtr& b)
{
    return a == b || (a && b && a->isEqual(*b));
}

inline std::size_t objectHash(const ObjectPtr& object) { return object ? object->hash() : 0; }

// An immutable array of objects (a paragraph style's text lists, for instance), equal to
// another array when the elements are equal one by one, each by its own equality.
class ObjectArray : public Object {
public:
    ObjectArray() = default;
    explicit ObjectArray(std::vector<ObjectPtr> objects) : objects_(std::move(objects)) {}

    const std::vector<ObjectPtr>& objects() const { return objects_; }
    std::size_t count() const { return objects_.size(); }
    bool empty() const { return objects_.empty(); }
    const ObjectPtr& operator[](std::size_t index) const { return objects_[index]; }

    template <class T>
    std::shared_ptr<const T> objectAtIndex(std::size_t index) const
    {
        return index < objects_.size() ? std::dynamic_pointer_cast<const T>(objects_[index]) : nullptr;
    }

    bool isEqual(const Object& other) const override
    {
        const ObjectArray* array = sameType(*this, other);
        if (!array || array->objects_.size() != objects_.size())
            return false;
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            if (!objectsEqual(objects_[i], array->objects_[i]))
                return false;
        }
        return true;
    }

    std::size_t hash() const override
    {
        std::size_t h = objects_.size();
        for (const ObjectPtr& object : objects_)
            h = hashCombine(h, objectHash(object));
        return h;
    }

private:
    std::vector<ObjectPtr> objects_;
};

} // namespace quill::platform::foundation
