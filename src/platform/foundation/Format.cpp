/*
 * Turns values into text: printf-like formatting with typed arguments, property-list style
 * descriptions of nested values, and the shortest decimal form of floating-point numbers. format
 * scans the template, parses a Directive after a '%' and hands it with the next argument to an
 * append function chosen by the conversion character. The argument's own kind decides how it is
 * read, so a number given to %@ or a text given to %d still produces output. Numbers go through
 * snprintf with a rebuilt C format, while text is padded here in UTF-16 units.
 */
#include "platform/foundation/Format.h"

#include "platform/foundation/Numbers.h"
#include "platform/foundation/Unicode.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace quill::platform::foundation {

namespace {

// Caps widths and precisions. This bounds the padding of one directive and keeps both numbers to
// four digits, which the 32-byte buffers given to buildCFormat rely on.
constexpr int MaxWidth = 4096;

// The C length modifiers folded into four sizes; "l", "ll", q, L, z, j and t are all Long. The
// size matters only when unsignedOf wraps a negative number.
enum class Length : std::uint8_t { None, Char, Short, Long };

// One parsed conversion: "%-8.3hx" sets `left`, width 8, precision 3, length Short and conversion
// 'x'.
struct Directive {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    int width = 0;
    int precision = -1; // -1: none given
    Length length = Length::None;
    char conversion = 0;
};

// Reads the digits at fmt[i], capping the value so that a huge number cannot overflow.
int readNumber(std::string_view fmt, std::size_t& i)
{
    int value = 0;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        // Digits past the cap are still consumed, so that `i` ends after the number. "99999" grows
        // to 9999, stops growing there and comes back as 4096.
        if (value <= MaxWidth)
            value = value * 10 + (fmt[i] - '0');
        ++i;
    }
    return std::min(value, MaxWidth);
}

// Parses the conversion after the '%' at fmt[start]. On success `i` is one past the conversion
// character; false when the format ends first.
bool parseDirective(std::string_view fmt, std::size_t start, std::size_t& i, Directive& directive)
{
    i = start + 1;
    for (; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c == '-')
            directive.left = true;
        else if (c == '0')
            directive.zero = true;
        else if (c == '+')
            directive.plus = true;
        else if (c == ' ')
            directive.space = true;
        else if (c == '#')
            directive.alternate = true;
        else
            break;
    }
    directive.width = readNumber(fmt, i);
    // A '.' without digits gives precision 0, as in C, which differs from no '.' at all: "%.f"
    // prints no decimals, "%f" prints six.
    if (i < fmt.size() && fmt[i] == '.') {
        ++i;
        directive.precision = readNumber(fmt, i);
    }
    if (i < fmt.size()) {
        switch (fmt[i]) {
        case 'h':
            ++i;
            directive.length = Length::Short;
            if (i < fmt.size() && fmt[i] == 'h') {
                ++i;
                directive.length = Length::Char;
            }
            break;
        case 'l':
            ++i;
            directive.length = Length::Long;
            if (i < fmt.size() && fmt[i] == 'l')
                ++i;
            break;
        case 'q': case 'L': case 'z': case 'j': case 't':
            ++i;
            directive.length = Length::Long;
            break;
        default:
            break;
        }
    }
    if (i >= fmt.size())
        return false;
    // Whatever comes next is taken as the conversion, and format decides whether it is known. In
    // "%*d" the '*' becomes the conversion and the 'd' stays ordinary text.
    directive.conversion = fmt[i++];
    return true;
}

// Counts UTF-16 units of UTF-8 text, the unit widths and precisions count in.
std::size_t unitsOf(std::string_view text)
{
    std::size_t units = 0;
    // A byte that is not a continuation byte starts a character and counts one; a lead byte of
    // 0xF0 or more starts one beyond U+FFFF, which needs a surrogate pair and counts two. The
    // bytes C3 A9 give 1, F0 9F 98 80 give 2.
    for (unsigned char c : text)
        units += (c & 0xC0) != 0x80 ? 1 + (c >= 0xF0) : 0;
    return units;
}

// The longest prefix of UTF-8 text that holds at most `units` UTF-16 units, never cutting a
// character in two.
std::string_view prefixOfUnits(std::string_view text, std::size_t units)
{
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t next = i;
        char32_t c = decodeUtf8(text, next);
        std::size_t cost = c > 0xFFFF ? 2 : 1;
        if (used + cost > units)
            break;
        used += cost;
        i = next;
    }
    return text.substr(0, i);
}

// Cuts the text to the precision first, then pads what remains to the width: "%-5.2s" of "abcd"
// appends "ab" and three spaces. The padding is spaces even with the zero flag.
void appendPadded(std::string& out, std::string_view text, const Directive& directive)
{
    if (directive.precision >= 0)
        text = prefixOfUnits(text, static_cast<std::size_t>(directive.precision));
    std::size_t units = directive.width > 0 ? unitsOf(text) : 0;
    std::size_t pad = units < static_cast<std::size_t>(directive.width) ? directive.width - units : 0;
    if (!directive.left)
        out.append(pad, ' ');
    out.append(text);
    if (directive.left)
        out.append(pad, ' ');
}

// Builds the C format for one conversion: flags, the capped width and precision, the given
// length modifier (for integers: "ll") and the conversion.
void buildCFormat(char* buffer, const Directive& directive, const char* length, char conversion)
{
    // The longest result is '%', five flags, two four-digit numbers, '.', "ll", the conversion and
    // the NUL: 19 bytes. to_chars writes no terminator, hence the explicit one at the end.
    char* p = buffer;
    *p++ = '%';
    if (directive.left) *p++ = '-';
    if (directive.zero) *p++ = '0';
    if (directive.plus) *p++ = '+';
    if (directive.space) *p++ = ' ';
    if (directive.alternate) *p++ = '#';
    if (directive.width > 0)
        p = std::to_chars(p, p + 8, directive.width).ptr;
    if (directive.precision >= 0) {
        *p++ = '.';
        p = std::to_chars(p, p + 8, directive.precision).ptr;
    }
    while (*length)
        *p++ = *length++;
    *p++ = conversion;
    *p = 0;
}

// `T` must be the very type that `cFormat` names, since snprintf reads the argument by the format
// alone.
template <class T>
void appendPrintf(std::string& out, const char* cFormat, T value)
{
    char buffer[256];
    int n = std::snprintf(buffer, sizeof buffer, cFormat, value);
    if (n < 0)
        return;
    // snprintf answers the length it needed, without the NUL. 255 still fits the buffer; "%f" of
    // 1e308 needs 316 and is printed again straight into `out`, with one extra byte for the NUL
    // that is cut off afterwards.
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(n));
        return;
    }
    std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, cFormat, value);
    out.resize(at + static_cast<std::size_t>(n));
}

// A number argument as the three forms conversions ask for; `isNumber` is false for text and
// for values that are not numbers.
struct Number {
    bool isNumber = false;
    bool isReal = false;
    bool isUnsigned = false; // holds a value above INT64_MAX
    std::int64_t integer = 0;
    std::uint64_t bigUnsigned = 0;
    double real = 0;
};

Number numberOf(const FormatArg& arg)
{
    Number n;
    switch (arg.kind()) {
    case FormatArg::Kind::Signed:
        n.isNumber = true;
        n.integer = arg.signedValue();
        break;
    case FormatArg::Kind::Unsigned:
        n.isNumber = true;
        if (arg.unsignedValue() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            n.isUnsigned = true;
            n.bigUnsigned = arg.unsignedValue();
        } else {
            n.integer = static_cast<std::int64_t>(arg.unsignedValue());
        }
        break;
    case FormatArg::Kind::Real:
        n.isNumber = n.isReal = true;
        n.real = arg.realValue();
        break;
    case FormatArg::Kind::Boolean:
        n.isNumber = true;
        n.integer = arg.boolValue() ? 1 : 0;
        break;
    case FormatArg::Kind::Object: {
        // The number fields are filled whatever the object holds, so they mean something only when
        // `isNumber` is set.
        const Value& v = arg.objectValue();
        n.isNumber = v.isNumber();
        n.isReal = v.isReal();
        n.integer = v.integerValue();
        n.real = v.doubleValue();
        break;
    }
    case FormatArg::Kind::Utf8:
    case FormatArg::Kind::Utf16:
        break;
    }
    return n;
}

double realOf(const Number& n)
{
    if (n.isReal)
        return n.real;
    return n.isUnsigned ? static_cast<double>(n.bigUnsigned) : static_cast<double>(n.integer);
}

// A caller must look at `isUnsigned` itself: when it is set, `integer` is still 0 and the value is
// in `bigUnsigned`.
std::int64_t integerOf(const Number& n)
{
    return n.isReal ? saturatingInteger(n.real) : n.integer;
}

// The unsigned value of a number for %u %o %x: negative values wrap as C wraps them for the
// length modifier; doubles are truncated and saturate.
std::uint64_t unsignedOf(const Number& n, Length length)
{
    if (n.isUnsigned)
        return n.bigUnsigned;
    // Doubles from 2^63 up do not fit the signed path and are converted directly; from 2^64 up the
    // cast would be undefined, so they become the largest value. NaN goes on to integerOf.
    if (n.isReal && !std::isnan(n.real) && n.real >= 9.2233720368547758e18)
        return n.real >= 1.8446744073709552e19 ? std::numeric_limits<std::uint64_t>::max()
                                              : static_cast<std::uint64_t>(n.real);
    std::int64_t value = integerOf(n);
    auto bits = static_cast<std::uint64_t>(value);
    if (value >= 0)
        return bits;
    // Only negative values are cut to the length: -1 gives 0xFF for "%hhx", 0xFFFF for "%hx",
    // 0xFFFFFFFF for "%x" and 64 set bits for "%lx". A positive 70000 stays 70000 even under
    // "%hu".
    switch (length) {
    case Length::Char: return bits & 0xFFu;
    case Length::Short: return bits & 0xFFFFu;
    case Length::None: return bits & 0xFFFFFFFFu;
    case Length::Long: return bits;
    }
    return bits;
}

void appendText(std::string& out, const FormatArg& arg);

// Numbers reach snprintf as 64-bit values with "ll", whatever length the format gave; anything
// else is padded as text.
void appendInteger(std::string& out, const FormatArg& arg, const Directive& directive)
{
    Number n = numberOf(arg);
    if (!n.isNumber) {
        Directive text = directive;
        // For integers a precision is the least number of digits. On text it would cut, so "%.2d"
        // given "abc" still appends "abc".
        text.precision = -1;
        std::string s;
        appendText(s, arg);
        appendPadded(out, s, text);
        return;
    }
    char cFormat[32];
    char c = directive.conversion;
    // A value above INT64_MAX cannot be printed as signed, so it takes the other branch, where 'd'
    // and 'i' become 'u'.
    if ((c == 'd' || c == 'i') && !n.isUnsigned) {
        buildCFormat(cFormat, directive, "ll", 'd');
        appendPrintf(out, cFormat, static_cast<long long>(integerOf(n)));
    } else {
        Directive unsignedDirective = directive;
        unsignedDirective.plus = unsignedDirective.space = false;
        buildCFormat(cFormat, unsignedDirective, "ll", c == 'd' || c == 'i' ? 'u' : c);
        appendPrintf(out, cFormat, static_cast<unsigned long long>(unsignedOf(n, directive.length)));
    }
}

void appendReal(std::string& out, const FormatArg& arg, const Directive& directive)
{
    Number n = numberOf(arg);
    if (!n.isNumber) {
        Directive text = directive;
        text.precision = -1;
        std::string s;
        appendText(s, arg);
        appendPadded(out, s, text);
        return;
    }
    char cFormat[32];
    // No length modifier is passed on: the argument is a double, and an 'L' from the format would
    // make snprintf expect a long double.
    buildCFormat(cFormat, directive, "", directive.conversion);
    appendPrintf(out, cFormat, realOf(n));
}

void appendCharacter(std::string& out, const FormatArg& arg, const Directive& directive)
{
    Number n = numberOf(arg);
    std::string s;
    if (!n.isNumber) {
        appendText(s, arg);
    } else {
        std::int64_t value = integerOf(n);
        // With `isUnsigned` set, `value` is 0 and says nothing, so the flag is tested beside it
        // here and below. Negative numbers, surrogates and numbers above 0x10FFFF become the
        // replacement character.
        bool valid = !n.isUnsigned && value > 0 && value <= 0x10FFFF && !isSurrogate(static_cast<char32_t>(value));
        // U+0000 is dropped so that the text stays usable where NUL ends a string.
        if (n.isUnsigned || value != 0)
            appendUtf8(s, valid ? static_cast<char32_t>(value) : ReplacementCharacter);
    }
    Directive text = directive;
    text.precision = -1;
    appendPadded(out, s, text);
}

void appendText(std::string& out, const FormatArg& arg)
{
    switch (arg.kind()) {
    case FormatArg::Kind::Signed: {
        char buffer[24];
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, arg.signedValue()).ptr);
        break;
    }
    case FormatArg::Kind::Unsigned: {
        char buffer[24];
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, arg.unsignedValue()).ptr);
        break;
    }
    case FormatArg::Kind::Real:
        // A float is shortened as a float: 0.1f gives "0.1", while the same value widened to
        // double would give "0.10000000149011612".
        out += arg.isFloat() ? shortestDecimal(static_cast<float>(arg.realValue())) : shortestDecimal(arg.realValue());
        break;
    case FormatArg::Kind::Boolean:
        out += arg.boolValue() ? '1' : '0';
        break;
    case FormatArg::Kind::Utf8:
        out += arg.utf8Value();
        break;
    case FormatArg::Kind::Utf16:
        out += utf8(arg.utf16Value());
        break;
    case FormatArg::Kind::Object:
        // A string object is added bare, while description would quote one that is not a plain
        // word.
        if (const std::string* s = arg.objectValue().string())
            out += *s;
        else
            out += description(arg.objectValue());
        break;
    }
}

// Strings in a collection's description are quoted unless they are plain words, as the
// platform's old-style property lists wrote them.
void appendQuotedIfNeeded(std::string& out, std::string_view s)
{
    // An empty string is not plain and comes out as a pair of quotes, so its place in a list stays
    // visible. Bytes of non-ASCII characters count as word bytes below and need no quotes.
    bool plain = !s.empty();
    for (unsigned char c : s) {
        bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || c == '$' || c == '/' || c == ':' || c == '-' || c >= 0x80;
        plain = plain && word;
    }
    if (plain) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    out += '"';
}

void appendDescription(std::string& out, const Value& value, int depth);

void appendIndent(std::string& out, int depth)
{
    out.append(static_cast<std::size_t>(depth) * 4, ' ');
}

void appendDate(std::string& out, const Date& date)
{
    // Rounding down, not towards zero, keeps times before 1970 right: -0.5 becomes -1, which is
    // 1969-12-31 23:59:59.
    double seconds = std::floor(date.timeIntervalSince1970());
    std::tm tm{};
    // Dates beyond what the C library can break down are written as their seconds.
    if (!(std::fabs(seconds) < 1e14)) {
        // The negated comparison sends NaN here too, which must not reach the cast to time_t
        // below.
        out += shortestDecimal(date.timeIntervalSince1970());
        return;
    }
    auto t = static_cast<std::time_t>(seconds);
    if (!gmtime_r(&t, &tm)) {
        out += shortestDecimal(date.timeIntervalSince1970());
        return;
    }
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d +0000", tm.tm_year + 1900,
                          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (n > 0)
        out.append(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer - 1));
}

void appendDescription(std::string& out, const Value& value, int depth)
{
    // Has one overload for each kind of value. Items go one level deeper than `depth` and the
    // closing bracket returns to it; the opening bracket is not indented because it continues the
    // line the caller began.
    struct Visitor {
        std::string& out;
        int depth;
        void operator()(const std::string& s) const { appendQuotedIfNeeded(out, s); }
        void operator()(bool b) const { out += b ? '1' : '0'; }
        void operator()(std::int64_t i) const { out += std::to_string(i); }
        void operator()(double d) const { out += shortestDecimal(d); }
        void operator()(const Data& data) const
        {
            static constexpr char hex[] = "0123456789abcdef";
            out += '<';
            for (std::size_t i = 0; i < data.size(); ++i) {
                // Groups the bytes by four: 00 to 04 come out as <00010203 04>.
                if (i > 0 && i % 4 == 0)
                    out += ' ';
                auto b = static_cast<unsigned char>(data[i]);
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            out += '>';
        }
        void operator()(const Date& d) const { appendDate(out, d); }
        void operator()(const Array& array) const
        {
            out += "(\n";
            for (std::size_t i = 0; i < array.size(); ++i) {
                appendIndent(out, depth + 1);
                appendDescription(out, array[i], depth + 1);
                // Commas separate the items, so the last has none, whereas each dictionary entry
                // below ends in ';'.
                out += i + 1 < array.size() ? ",\n" : "\n";
            }
            appendIndent(out, depth);
            out += ')';
        }
        void operator()(const Dictionary& dictionary) const
        {
            out += "{\n";
            for (const auto& [key, item] : dictionary) {
                appendIndent(out, depth + 1);
                appendQuotedIfNeeded(out, key);
                out += " = ";
                appendDescription(out, item, depth + 1);
                out += ";\n";
            }
            appendIndent(out, depth);
            out += '}';
        }
    };
    std::visit(Visitor{out, depth}, value.storage());
}

} // namespace

namespace {

// Finds the fewest digits that read back as the same value of type Real, then lays them out much
// as printf's %g does, without trailing zeros.
template <class Real>
std::string shortestDecimalOf(Real value)
{
    // NaN and the infinities are handled first because their text has no 'e' for the code below to
    // split at.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";

    // The shortest scientific form gives the significant digits and the exponent.
    char buffer[64];
    // 123.45 comes as "1.2345e+02", which the next steps split into the digits "12345" and the
    // exponent 2.
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string result;
    if (text.front() == '-') {
        result += '-';
        text.remove_prefix(1);
    }
    std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    // The exponent at which plain notation ends. 1e14 prints as 100000000000000 and 1e15 as 1e+15,
    // but 1234567890123456 has 16 digits, so its bound is 17 and it is written out.
    const int precision = digits.size() <= 15 ? 15 : 17;
    const int count = static_cast<int>(digits.size());
    if (exponent < -4 || exponent >= precision) {
        result += digits[0];
        if (count > 1) {
            result += '.';
            result.append(digits, 1);
        }
        result += 'e';
        result += exponent < 0 ? '-' : '+';
        int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10)
            result += '0';
        result += std::to_string(magnitude);
    } else if (exponent >= 0) {
        // Digits that end before the decimal point are filled up with zeros: 1200 has "12" and
        // exponent 3, so two zeros follow. Otherwise the point goes after exponent + 1 digits, and
        // "12345" with exponent 2 gives 123.45.
        if (count <= exponent + 1) {
            result += digits;
            result.append(static_cast<std::size_t>(exponent + 1 - count), '0');
        } else {
            result.append(digits, 0, static_cast<std::size_t>(exponent + 1));
            result += '.';
            result.append(digits, static_cast<std::size_t>(exponent + 1));
        }
    } else {
        // 0.0012 has the digits "12" and exponent -3, so two zeros go between the point and the
        // digits.
        result += "0.";
        result.append(static_cast<std::size_t>(-exponent - 1), '0');
        result += digits;
    }
    return result;
}

} // namespace

std::string shortestDecimal(double value)
{
    return shortestDecimalOf(value);
}

std::string shortestDecimal(float value)
{
    return shortestDecimalOf(value);
}

std::string description(const Value& value)
{
    std::string out;
    appendDescription(out, value, 0);
    return out;
}

std::string format(std::string_view fmt, std::span<const FormatArg> args)
{
    std::string out;
    out.reserve(fmt.size() + 16 * args.size());
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < fmt.size()) {
        std::size_t percent = fmt.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(fmt, i);
            break;
        }
        out.append(fmt, i, percent - i);

        Directive directive;
        std::size_t after = 0;
        // A '%' whose conversion is cut off by the end of the format is copied as it stands, so
        // "100%" stays "100%".
        if (!parseDirective(fmt, percent, after, directive)) {
            out.append(fmt, percent);
            break;
        }
        std::string_view asWritten = fmt.substr(percent, after - percent);
        i = after;

        char c = directive.conversion;
        if (c == '%') {
            out += '%';
            continue;
        }
        bool known = c == '@' || c == 's' || c == 'd' || c == 'i' || c == 'u' || c == 'o' || c == 'x' ||
                     c == 'X' || c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G' ||
                     c == 'c' || c == 'C';
        // An unknown conversion, or one with no argument left, appears as written and uses up no
        // argument: "%d %d" with the single argument 5 gives "5 %d".
        if (!known || next >= args.size()) {
            out += asWritten;
            continue;
        }
        const FormatArg& arg = args[next++];
        switch (c) {
        case '@':
        case 's':
            if (arg.kind() == FormatArg::Kind::Utf8) {
                appendPadded(out, arg.utf8Value(), directive);
            } else {
                std::string text;
                appendText(text, arg);
                appendPadded(out, text, directive);
            }
            break;
        case 'c':
        case 'C':
            appendCharacter(out, arg, directive);
            break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
            appendReal(out, arg, directive);
            break;
        default:
            appendInteger(out, arg, directive);
            break;
        }
    }
    return out;
}

void replaceOccurrences(std::string& text, std::string_view target, std::string_view replacement)
{
    // An empty target would match at `start` again and again without moving it on, and the loop
    // would not end.
    if (target.empty())
        return;
    std::size_t at = text.find(target);
    if (at == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    // The search goes on behind the match in the original text, so a replacement that contains the
    // target is not replaced again. "aaa" with "aa" replaced by "b" gives "ba".
    for (; at != std::string::npos; start = at + target.size(), at = text.find(target, start))
        out.append(text, start, at - start).append(replacement);
    out.append(text, start);
    // `text` changes only now, so `target` and `replacement` may point into it.
    text = std::move(out);
}

std::string stringByReplacingOccurrencesOfString(std::string text, std::string_view target, std::string_view replacement)
{
    replaceOccurrences(text, target, replacement);
    return text;
}

} // namespace quill::platform::foundation
