#pragma once

#include "platform/foundation/Value.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace quill::platform::foundation {

// One argument of `format`. It refers to the caller's text and values without copying them,
// so it lives only as long as the full expression that formats it.
class FormatArg {
public:
    enum class Kind : std::uint8_t { Signed, Unsigned, Real, Boolean, Utf8, Utf16, Object };

    template <std::integral T>
        requires(!std::same_as<T, bool>)
    FormatArg(T v)
    {
        if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::Signed;
            signed_ = v;
        } else {
            kind_ = Kind::Unsigned;
            unsigned_ = v;
        }
    }
    template <std::floating_point T>
    FormatArg(T v) : kind_(Kind::Real), isFloat_(std::is_same_v<T, float>), real_(static_cast<double>(v)) {}
    FormatArg(bool v) : kind_(Kind::Boolean), bool_(v) {}
    // A null pointer formats as "(null)".
    FormatArg(const char* s) : kind_(Kind::Utf8), text_(s ? std::string_view(s) : std::string_view("(null)")) {}
    FormatArg(std::string_view s) : kind_(Kind::Utf8), text_(s) {}
    FormatArg(const std::string& s) : kind_(Kind::Utf8), text_(s) {}
    FormatArg(std::u16string_view s) : kind_(Kind::Utf16), wide_(s) {}
    FormatArg(const std::u16string& s) : kind_(Kind::Utf16), wide_(s) {}
    FormatArg(const Value& v) : kind_(Kind::Object), object_(&v) {}

    Kind kind() const { return kind_; }
    std::int64_t signedValue() const { return signed_; }
    std::uint64_t unsignedValue() const { return unsigned_; }
    double realValue() const { return real_; }
    // A float argument: `%@` writes the shortest text that reads back as that float.
    bool isFloat() const { return isFloat_; }
    bool boolValue() const { return bool_; }
    std::string_view utf8Value() const { return text_; }
    std::u16string_view utf16Value() const { return wide_; }
    const Value& objectValue() const { return *object_; }

private:
    Kind kind_;
    bool isFloat_ = false;
    union {
        std::int64_t signed_;
        std::uint64_t unsigned_;
        double real_;
        bool bool_;
        std::string_view text_;
        std::u16string_view wide_;
        const Value* object_;
    };
};

// Formats a printf-style format string as written, with `%@` for objects:
//   %@ %s     text of any argument: strings as they are, integers in decimal, doubles as their
//             shortest round-trip decimal ("6.5", "0.1", "10", "1e+21"), bools as 1 or 0,
//             other values as the platform described them
//   %d %i     signed decimal; doubles are truncated (saturating, NaN gives 0)
//   %u %o %x %X  unsigned; a negative value wraps to the width of the length modifier
//             (32 bits without one, 64 with l/ll/q/z/j/t, 16 with h, 8 with hh)
//   %f %e %g (and %F %E %G)  floating point; integers convert
//   %c %C     a code point, written as UTF-8 (invalid ones as U+FFFD, U+0000 is dropped)
//   %%        a percent sign
// with the flags - 0 + space #, a field width and a precision. Widths count UTF-16 units, as
// the platform did; widths and precisions above 4096 are capped at 4096.
// A conversion without an argument left, an unknown or malformed conversion, and "%*" are
// written as they stand; extra arguments are ignored. A numeric conversion of a text argument
// writes the text. No format string leads to undefined behaviour.
std::string format(std::string_view fmt, std::span<const FormatArg> args);

inline std::string format(std::string_view fmt, std::initializer_list<FormatArg> args)
{
    return format(fmt, std::span<const FormatArg>(args.begin(), args.size()));
}

template <class... Args>
std::string format(std::string_view fmt, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return format(fmt, std::span<const FormatArg>());
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return format(fmt, std::span<const FormatArg>(list));
    }
}

// The shortest decimal text that reads back as `value`, laid out as the platform's number
// objects described doubles: "%g" style with at least 15 significant digits of room, so
// 10.0 gives "10", 0.0001 gives "0.0001", 1e21 gives "1e+21"; "nan", "inf" and "-inf".
std::string shortestDecimal(double value);
// The same for a float, with the digits that read back as the float ("0.1" for 0.1f).
std::string shortestDecimal(float value);

// The text `%@` writes for a property-list value.
std::string description(const Value& value);

// Every occurrence of `target` in `text` replaced by `replacement`, left to right in one pass
// (what a replacement brings in is not searched again); an empty target changes nothing.
void replaceOccurrences(std::string& text, std::string_view target, std::string_view replacement);
std::string stringByReplacingOccurrencesOfString(std::string text, std::string_view target, std::string_view replacement);

} // namespace quill::platform::foundation
