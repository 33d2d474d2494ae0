/*
 * Reads CSS text into values: declarations, pixel lengths, edge insets, shadows and decoded
 * content strings. One length conversion serves the insets and the shadows, which cut their text
 * into words and hand these to it. Declarations and shadow lists are driven by a scanner whose
 * location carries the progress from one step to the next. Malformed text is not reported as an
 * error; the functions return what could be read, a zero or an empty result.
 */
#include "rivlet/css/NSStringCSS.h"

#include "platform/foundation/Numbers.h"

#include "platform/foundation/Unicode.h"
#include "rivlet/css/RVCSSScanner.h"

#include <cmath>

namespace quill {

using platform::foundation::appendUtf8;
using platform::foundation::hexDigitValue;
using platform::foundation::isScalarValue;
using platform::foundation::ReplacementCharacter;

namespace {

// ASCII only and independent of the locale; unlike std::isdigit it accepts a negative char, as
// bytes of UTF-8 text can be.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns a view into the caller's text. At the end only bytes below 0x80 are tested, since a
// higher one belongs to a multi-byte character that must not be cut.
std::string_view trimmed(std::string_view text)
{
    RVCSSScanner scanner(text);
    scanner.skipWhitespace();
    text.remove_prefix(scanner.scanLocation());
    while (!text.empty() && static_cast<unsigned char>(text.back()) < 0x80 &&
           isWhitespaceAndNewlineCharacter(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Skips U+0009 to U+000D, U+0020 and U+0085 (C2 85 in UTF-8).
std::size_t skipLengthWhitespace(std::string_view text, std::size_t i)
{
    // `i` must not exceed text.size(), or substr throws; the steps here never pass the end.
    for (;;) {
        if (i < text.size() && (text[i] == ' ' || (text[i] >= 0x09 && text[i] <= 0x0D)))
            ++i;
        else if (text.substr(i).starts_with("\xC2\x85"))
            i += 2;
        else
            return i;
    }
}

// A length token for a shadow offset or blur: a word beginning like a number.
bool scanShadowLength(RVCSSScanner& scanner, double currentTextSize, double* length)
{
    // A failed call leaves `length` untouched but has already moved the scanner past the
    // whitespace.
    scanner.skipWhitespace();
    const std::string_view text = scanner.string();
    const std::size_t start = scanner.scanLocation();
    // This test keeps a color name such as "red" from being taken as a length, so the caller can
    // still try it as a color.
    if (start >= text.size() || !(isDigit(text[start]) || text[start] == '.' || text[start] == '-'))
        return false;
    std::size_t end = start;
    // Stops before a comma, which the caller needs to find the next shadow: "2px,1px" gives the
    // token "2px".
    while (end < text.size() && text[end] != ',' &&
           !(static_cast<unsigned char>(text[end]) < 0x80 && isWhitespaceAndNewlineCharacter(static_cast<unsigned char>(text[end]))))
        ++end;
    *length = pixelSizeOfCSSMeasureRelativeToCurrentTextSize(text.substr(start, end - start), currentTextSize, 1);
    scanner.setScanLocation(end);
    return true;
}

} // namespace

RVCSSStyle dictionaryOfCSSStyles(std::string_view text)
{
    RVCSSStyle style;
    RVCSSScanner scanner(text);
    std::string name;
    RVCSSValue value;
    while (!scanner.isAtEnd() && scanner.scanCSSAttribute(&name, &value))
        style.set(std::move(name), std::move(value));
    return style;
}

bool isCSSLengthValue(std::string_view text)
{
    RVCSSScanner scanner(text);
    if (!scanner.scanCharactersFromSet(cssLengthValueCharacterSet()))
        return false;
    const std::size_t unitStart = scanner.scanLocation();
    std::size_t unitEnd = unitStart;
    while (unitEnd < text.size() && cssLengthUnitCharacterSet().contains(static_cast<unsigned char>(text[unitEnd])))
        ++unitEnd;
    // The whole run of unit letters is compared, so "12pxx" fails, while text after the run is not
    // looked at.
    const std::string_view unit = text.substr(unitStart, unitEnd - unitStart);
    return unit.empty() || unit == "em" || unit == "px" || unit == "pt";
}

// Leading whitespace is not skipped and ends the number at once: " 5px" gives 0. Callers trim
// first.
double pixelSizeOfCSSMeasureRelativeToCurrentTextSize(std::string_view text, double currentTextSize,
                                                     double textScale)
{
    double number = 0;
    double place = 0.1;
    bool decimals = false;
    bool negative = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            if (decimals) {
                // Each decimal counts a tenth of the one before: ".25" adds 2 * 0.1, then 5 *
                // 0.01.
                number += (c - '0') * place;
                place /= 10;
            } else {
                number = number * 10 + (c - '0');
            }
        } else if (c == '.') {
            decimals = true;
        } else if (c == '-') {
            negative = true;
        } else {
            break;
        }
    }
    if (negative)
        number = -number;

    // Whitespace may stand before the unit, so "12 px" equals "12px". At a text size of 16,
    // "-1.25em" gives -20; at a scale of 1, "12pt" gives 15.9996. An unknown unit leaves the plain
    // number.
    const std::string_view unit = text.substr(skipLengthWhitespace(text, i));
    double pixels = number;
    if (unit.starts_with('%'))
        pixels = currentTextSize / 100 * number;
    else if (unit.starts_with("em"))
        pixels = number * currentTextSize;
    else if (unit.starts_with("px"))
        pixels = number * textScale;
    else if (unit.starts_with("pt"))
        pixels = number * 1.3333 * textScale;
    // A very long run of digits can overflow to infinity, which would spread through later layout
    // sums.
    return std::isfinite(pixels) ? pixels : 0;
}

RVEdgeInsets RVEdgeInsetsRelativeToCurrentTextSize(std::string_view text, double currentTextSize, double textScale)
{
    text = trimmed(text);
    if (text.empty())
        return {};
    std::string_view parts[4];
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Without a further space the word runs to the end of the text. Repeated spaces make space
        // == i and add no empty part.
        const std::size_t space = std::min(text.find(' ', i), text.size());
        if (space > i) {
            if (count < 4)
                parts[count] = text.substr(i, space - i);
            // Counting goes on past four though nothing more is stored, so that five or more words
            // reach the default case.
            ++count;
        }
        i = space + 1;
    }
    auto px = [&](std::string_view length) {
        return pixelSizeOfCSSMeasureRelativeToCurrentTextSize(length, currentTextSize, textScale);
    };
    RVEdgeInsets insets;
    switch (count) {
    case 4:
        // The struct takes top, left, bottom, right, while CSS lists top, right, bottom, left:
        // "1px 2px 3px 4px" becomes {1, 4, 3, 2}.
        insets = {px(parts[0]), px(parts[3]), px(parts[2]), px(parts[1])};
        break;
    case 3:
        insets = {px(parts[0]), px(parts[1]), px(parts[2]), px(parts[1])};
        break;
    case 2:
        insets = {px(parts[0]), px(parts[1]), px(parts[0]), px(parts[1])};
        break;
    default: {
        // Reached with one word or more than four. The conversion stops after the first length, so
        // that one applies to all sides.
        const double all = px(text);
        insets = {all, all, all, all};
    }
    }
    return insets;
}

std::vector<RVCSSShadow> arrayOfCSSShadowsWithCurrentTextSize(std::string_view text, double currentTextSize,
                                                             const RVColor& currentColor)
{
    std::vector<RVCSSShadow> shadows;
    if (trimmed(text) == "none")
        return shadows;
    RVCSSScanner scanner(text);
    while (!scanner.isAtEnd()) {
        // Starts from the current color, which a shadow that names no color is meant to take.
        RVColor color = currentColor;
        double x = 0, y = 0, blur = 0;
        bool hasX = false, hasY = false;
        // The color may come first, as in "red 1px 2px 3px", or last, as in "1px 2px 3px red".
        if (scanner.scanHTMLColor(&color)) {
            hasX = scanShadowLength(scanner, currentTextSize, &x);
            hasY = hasX && scanShadowLength(scanner, currentTextSize, &y);
            if (hasY)
                scanShadowLength(scanner, currentTextSize, &blur);
        } else {
            hasX = scanShadowLength(scanner, currentTextSize, &x);
            hasY = hasX && scanShadowLength(scanner, currentTextSize, &y);
            // After two offsets a color ends the shadow, as in "1px 2px red"; otherwise a blur is
            // tried, and only after a blur a color again.
            if (hasY && !scanner.scanHTMLColor(&color) && scanShadowLength(scanner, currentTextSize, &blur))
                scanner.scanHTMLColor(&color);
        }
        // An entry with fewer than two offsets is dropped without ending the list: "1px, 2px 3px"
        // gives one shadow.
        if (hasX && hasY)
            shadows.push_back({x, y, blur, color});
        // On to the next shadow of the list, past anything this one did not use.
        const std::size_t comma = text.find(',', scanner.scanLocation());
        scanner.setScanLocation(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return shadows;
}

std::string stringByDecodingCSSContentAttribute(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        // Tested before the digits and consumed as a pair, so the second backslash cannot start an
        // escape of its own.
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            i += 2;
            continue;
        }
        char32_t code = 0;
        std::size_t digits = 0;
        // At most four digits are taken: "\20ACF" becomes U+20AC followed by a plain "F".
        while (digits < 4 && i + 1 + digits < text.size() && hexDigitValue(text[i + 1 + digits]) >= 0) {
            code = code * 16 + static_cast<char32_t>(hexDigitValue(text[i + 1 + digits]));
            ++digits;
        }
        if (digits == 0) {
            out += text[i++]; // the backslash stays, and the character after it follows as text
            continue;
        }
        // Four digits reach FFFF at most, so besides 0 only surrogates, such as D83D, are
        // replaced.
        appendUtf8(out, code == 0 || !isScalarValue(code) ? ReplacementCharacter : code);
        i += 1 + digits;
    }
    return out;
}

} // namespace quill
