/*
 * Holds one CSS list style: reads it from style declarations, produces the marker text for an
 * item's counter, supplies the RTF numbering codes, and converts the style to and from an archive.
 * The `Kinds` table drives the markers and RTF output, with the numeric list type as its index,
 * while `TypeKeywords` maps CSS words to those numbers. Parsing writes the type, position and
 * image name, and prefixWithCounter later combines them. Unknown types are tolerated throughout:
 * lookups go through kindOf, and each caller has its own fallback.
 */
#include "rivlet/text/RVCSSListStyle.h"

#include "platform/foundation/Data.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Unicode.h"
#include "rivlet/css/RVCSSScanner.h"

#include <array>
#include <cstdio>

namespace quill {

namespace {

using platform::foundation::format;

// What each list kind gives: its marker (a fixed text, or a rule by counter), and its RTF
// numbering code and level marker.
enum class Marker { None, Fixed, Decimal, LeadingZero, UpperLetter, LowerLetter, UpperRoman, LowerRoman };

struct Kind {
    Marker marker;
    std::string_view fixed; // the marker text of `Marker::Fixed`
    bool ordered;
    std::int64_t rtfNumberType;
    std::string_view rtfLevelMarker;
};

constexpr std::int64_t RTFBullet = 23;

// The row position is the list type number, so rows must stay in the order of the type constants,
// and a new kind needs both its row here and a larger array size. `ordered` only feeds isOrdered;
// the marker text is chosen by `marker` alone.
constexpr std::array<Kind, 19> Kinds = {{
    {Marker::None, {}, false, RTFBullet, "disc\\}"},                         // 0 inherit
    {Marker::None, {}, false, RTFBullet, "disc\\}"},                         // 1 none
    {Marker::Fixed, "\u25E6", false, RTFBullet, "circle\\}"},                // 2 circle
    {Marker::Decimal, {}, true, 0, "decimal\\})"},                           // 3 decimal
    {Marker::LeadingZero, {}, true, RTFBullet, "disc\\}"},                   // 4 decimal-leading-zero
    {Marker::Fixed, "\u2022", false, RTFBullet, "disc\\}"},                  // 5 disc
    {Marker::Fixed, "\u25AA", false, RTFBullet, "square\\}"},                // 6 square
    {Marker::UpperLetter, {}, true, 3, "upper-alpha\\}."},                   // 7 upper-alpha
    {Marker::UpperLetter, {}, true, RTFBullet, "upper-latin\\}."},           // 8 upper-latin
    {Marker::LowerLetter, {}, true, 4, "lower-alpha\\}."},                   // 9 lower-alpha
    {Marker::LowerLetter, {}, true, RTFBullet, "lower-latin\\}."},           // 10 lower-latin
    {Marker::Fixed, "+", false, RTFBullet, "disc\\}"},                       // 11 plus
    {Marker::UpperRoman, {}, false, 1, "upper-roman\\}."},                   // 12 upper-roman
    {Marker::LowerRoman, {}, false, 2, "lower-roman\\}."},                   // 13 lower-roman
    {Marker::Fixed, "\u25C6", false, RTFBullet, "diamond\\}"},               // 14 diamond
    {Marker::Fixed, "\u2713", false, RTFBullet, "check\\}"},                 // 15 check
    {Marker::Fixed, "\u2043", false, RTFBullet, "hyphen\\}"},                // 16 hyphen
    {Marker::Fixed, "_", false, RTFBullet, "disc\\}"},                       // 17 underscore
    {Marker::Fixed, "\uFFFC", false, RTFBullet, "disc\\}"},                  // 18 image
}};

// Checks the range while the number is still signed, so -1 and 19 both give nullptr instead of an
// index outside the table. Types can come unchecked from an archive, which makes this test
// necessary.
const Kind* kindOf(std::int64_t kind)
{
    return kind >= 0 && kind < static_cast<std::int64_t>(Kinds.size()) ? &Kinds[static_cast<std::size_t>(kind)] : nullptr;
}

// CSS keywords of the kinds; "upper-latin" and "lower-latin" read as the alpha kinds.
struct Keyword {
    std::string_view text;
    std::int64_t kind;
};

// The image kind has no keyword; it is reached through an image name instead. The texts must be
// lower case, since the lookup lower-cases its input before comparing.
constexpr Keyword TypeKeywords[] = {
    {"inherit", RVCSSListStyleTypeInherit},
    {"none", RVCSSListStyleTypeNone},
    {"circle", RVCSSListStyleTypeCircle},
    {"decimal", RVCSSListStyleTypeDecimal},
    {"decimal-leading-zero", RVCSSListStyleTypeDecimalLeadingZero},
    {"disc", RVCSSListStyleTypeDisc},
    {"square", RVCSSListStyleTypeSquare},
    {"upper-alpha", RVCSSListStyleTypeUpperAlpha},
    {"upper-latin", RVCSSListStyleTypeUpperAlpha},
    {"lower-alpha", RVCSSListStyleTypeLowerAlpha},
    {"lower-latin", RVCSSListStyleTypeLowerAlpha},
    {"plus", RVCSSListStyleTypePlus},
    {"upper-roman", RVCSSListStyleTypeUpperRoman},
    {"lower-roman", RVCSSListStyleTypeLowerRoman},
    {"diamond", RVCSSListStyleTypeDiamond},
    {"check", RVCSSListStyleTypeCheck},
    {"hyphen", RVCSSListStyleTypeHyphen},
    {"underscore", RVCSSListStyleTypeUnderscore},
};

// Changes only A to Z, whatever the locale, and leaves other bytes alone, so UTF-8 sequences and
// digits pass through intact.
std::string asciiLowercase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool isCSSWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The result is a view into the caller's text, which must outlive it.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isCSSWhitespace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isCSSWhitespace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string> scannedURL(std::string_view text)
{
    RVCSSScanner scanner(text);
    std::string url;
    if (!scanner.scanCSSURL(&url))
        return std::nullopt;
    return url;
}

// The letter marker: the character whose code is `base` + counter, so that counters above 26
// run on past the alphabet as stored documents show them. A code that is no character, or
// one that would break the text (controls, line and paragraph separators), becomes U+FFFD.
std::string letterMarker(std::int64_t base, std::int64_t counter)
{
    char32_t code = platform::foundation::ReplacementCharacter;
    // Both bounds are tested before the addition, so an extreme counter cannot overflow. With base
    // 64, counter 1 gives 65, "A."; counter 27 gives 91, "[."; counter 63 gives 127, a control,
    // and so U+FFFD; counter -64 fails the first test and gives U+FFFD too.
    if (counter > -base && counter <= 0x10FFFF - base) {
        const auto candidate = static_cast<char32_t>(base + counter);
        const bool control = candidate < 0x20 || (candidate >= 0x7F && candidate <= 0x9F);
        if (!control && candidate != 0x2028 && candidate != 0x2029 && platform::foundation::isScalarValue(candidate))
            code = candidate;
    }
    std::string marker;
    platform::foundation::appendUtf8(marker, code);
    marker += '.';
    return marker;
}

} // namespace

// The position and first number get their defaults before the styles are read, so a property the
// styles do not mention keeps its default.
RVCSSListStyle::RVCSSListStyle(const RVCSSStyle& styles)
    : position_(RVCSSListStylePositionOutside)
    , startingItemNumber_(1)
{
    updateFromStyleDictionary(styles);
}

// The result is a separate object, so searches by identity such as rangeOfTextList do not take it
// for the original.
std::shared_ptr<RVCSSListStyle> RVCSSListStyle::copy() const
{
    auto list = std::make_shared<RVCSSListStyle>();
    list->type_ = type_;
    list->position_ = position_;
    list->imageName_ = imageName_;
    list->startingItemNumber_ = startingItemNumber_;
    return list;
}

// A missing keyword and an unknown one differ: the first gives the invalid type, the second the
// none type. listStylePositionFromString draws the same line, with inherit for an unknown word.
std::int64_t RVCSSListStyle::listStyleTypeFromString(std::optional<std::string_view> keyword)
{
    if (!keyword)
        return RVCSSListStyleTypeInvalid;
    const std::string lower = asciiLowercase(*keyword);
    for (const Keyword& entry : TypeKeywords) {
        if (entry.text == lower)
            return entry.kind;
    }
    return RVCSSListStyleTypeNone;
}

std::int64_t RVCSSListStyle::listStylePositionFromString(std::optional<std::string_view> keyword)
{
    if (!keyword)
        return RVCSSListStylePositionInvalid;
    const std::string lower = asciiLowercase(*keyword);
    if (lower == "inside")
        return RVCSSListStylePositionInside;
    if (lower == "outside")
        return RVCSSListStylePositionOutside;
    return RVCSSListStylePositionInherit;
}

// False means there was no keyword and the type is unchanged. An unrecognised keyword still
// returns true and sets the type to none.
bool RVCSSListStyle::setTypeWithString(std::optional<std::string_view> keyword)
{
    if (!keyword)
        return false;
    type_ = listStyleTypeFromString(keyword);
    return true;
}

bool RVCSSListStyle::setPositionWithString(std::optional<std::string_view> keyword)
{
    if (!keyword)
        return false;
    position_ = listStylePositionFromString(keyword);
    return true;
}

void RVCSSListStyle::updateFromStyleDictionary(const RVCSSStyle& styles)
{
    const RVCSSValue* shorthand = styles.find("list-style");
    // The shorthand takes precedence: the three separate properties are read only when
    // `list-style` is absent.
    if (!shorthand) {
        if (const RVCSSValue* value = styles.find("list-style-type"))
            setTypeWithString(stringFromCSSValue(*value));
        if (const RVCSSValue* value = styles.find("list-style-position"))
            setPositionWithString(stringFromCSSValue(*value));
        if (const RVCSSValue* value = styles.find("list-style-image")) {
            // An address that cannot be scanned leaves the previous image name in place.
            if (auto url = scannedURL(stringFromCSSValue(*value)))
                imageName_ = std::move(*url);
        }
        return;
    }

    // Keywords are read lower-cased; an image address keeps its case, since file names are
    // case-sensitive.
    const std::string text = stringFromCSSValue(*shorthand);
    // Only a value that consists of this one word counts. The flag is set and the type, position
    // and image stay as they were.
    if (asciiLowercase(trimmed(text)) == "inherit") {
        inherit_ = true;
        return;
    }
    // Keywords are assigned by place, not by meaning: the first sets the type, the second the
    // position, and further ones are counted but ignored. "square inside" gives type 6 and
    // position inside.
    int keywordsTaken = 0;
    std::string_view rest = text;
    while (true) {
        rest = trimmed(rest);
        if (rest.empty())
            break;
        std::size_t end = 0;
        // `rest` is trimmed and not empty here, so the word has at least one character and every
        // pass shortens the text.
        while (end < rest.size() && !isCSSWhitespace(rest[end]))
            ++end;
        const std::string_view word = rest.substr(0, end);
        rest.remove_prefix(end);

        // A scanned address does not use up a keyword place, so in "url(a.png) square inside" the
        // word "square" still sets the type. A word that starts with "url" but fails to scan falls
        // through and is treated as a keyword.
        if (asciiLowercase(word.substr(0, 3)) == "url") {
            if (auto url = scannedURL(word)) {
                imageName_ = std::move(*url);
                continue;
            }
        }
        if (keywordsTaken == 0)
            setTypeWithString(word);
        else if (keywordsTaken == 1)
            setPositionWithString(word);
        ++keywordsTaken;
    }
}

std::optional<std::string> RVCSSListStyle::prefixWithCounter(std::int64_t counter) const
{
    // An image name overrides the type, so such a list gets the fixed marker of the image row,
    // U+FFFC, whatever the counter is.
    const Kind* kind = kindOf(imageName_ ? RVCSSListStyleTypeImage : type_);
    if (!kind || kind->marker == Marker::None)
        return std::nullopt;

    std::string marker;
    switch (kind->marker) {
    case Marker::None: break;
    case Marker::Fixed: marker = kind->fixed; break;
    case Marker::Decimal: marker = std::to_string(counter) + ")"; break;
    // The zero is added only for 0 to 9: 7 gives "07.", 10 gives "10." and -3 gives "-3.".
    case Marker::LeadingZero: marker = (counter >= 0 && counter < 10 ? "0" : "") + std::to_string(counter) + "."; break;
    // The bases 64 and 96 lie one below "A" and "a", so counter 1 gives the first letter.
    case Marker::UpperLetter: marker = letterMarker(64, counter); break;
    case Marker::LowerLetter: marker = letterMarker(96, counter); break;
    case Marker::UpperRoman: marker = romanNumeral(counter) + "."; break;
    case Marker::LowerRoman:
        marker = asciiLowercase(romanNumeral(counter)) + ".";
        break;
    }
    // Both forms carry two tabs and differ in where the marker sits. A decimal item 4 gives
    // "\t\t4)" inside and "\t4)\t" otherwise, which covers every position value except inside.
    if (position_ == RVCSSListStylePositionInside)
        return "\t\t" + marker;
    return "\t" + marker + "\t";
}

// Looks at the type alone; an image name changes the marker but not this answer.
bool RVCSSListStyle::isOrdered() const
{
    const Kind* kind = kindOf(type_);
    return kind && kind->ordered;
}

std::int64_t RVCSSListStyle::RTFNumberTypeForLevel(std::int64_t kind)
{
    const Kind* entry = kindOf(kind);
    return entry ? entry->rtfNumberType : RTFBullet;
}

// An unknown kind gets the marker of the none row. The returned view points to text with static
// lifetime, so callers may keep it.
std::string_view RVCSSListStyle::listStyleRTFString(std::int64_t kind)
{
    const Kind* entry = kindOf(kind);
    return entry ? entry->rtfLevelMarker : Kinds[RVCSSListStyleTypeNone].rtfLevelMarker;
}

std::string RVCSSListStyle::romanNumeral(std::int64_t number)
{
    // Larger numbers come back as decimal digits, which also bounds the run of "M"s the loop can
    // add.
    if (number > MaximumRomanNumeral)
        return std::to_string(number);
    // The values must stay in descending order with the subtractive pairs among them, because the
    // loop takes the largest that fits: 1994 becomes M, CM, XC, IV, leaving 994, 94, 4 and 0. Zero
    // and negative numbers match no pair and give an empty string.
    static constexpr std::pair<std::int64_t, std::string_view> Pairs[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"},
    };
    std::string numeral;
    for (const auto& [value, letters] : Pairs) {
        while (number >= value) {
            numeral += letters;
            number -= value;
        }
    }
    return numeral;
}

platform::foundation::Dictionary RVCSSListStyle::archive() const
{
    platform::foundation::Dictionary archive{
        {"inherit", inherit_},
        {"type", type_},
        {"position", position_},
        {"startingItemNumber", startingItemNumber_},
    };
    // The key is left out when there is no image, and fromArchive then leaves the name unset.
    if (imageName_)
        archive["imageName"] = *imageName_;
    return archive;
}

// Each key is optional: one that is missing leaves the new object's default, so partial archives
// load. Numbers are taken over unchecked, and kindOf deals with types outside the table.
std::shared_ptr<RVCSSListStyle> RVCSSListStyle::fromArchive(const platform::foundation::Dictionary& archive)
{
    auto value = [&](const char* key) -> const platform::foundation::Value* {
        auto found = archive.find(key);
        return found == archive.end() ? nullptr : &found->second;
    };
    auto list = std::make_shared<RVCSSListStyle>();
    if (auto v = value("inherit"))
        list->inherit_ = v->boolValue();
    if (auto v = value("type"))
        list->type_ = v->integerValue();
    if (auto v = value("position"))
        list->position_ = v->integerValue();
    if (auto v = value("startingItemNumber"))
        list->startingItemNumber_ = v->integerValue();
    if (auto v = value("imageName"); v && v->string())
        list->imageName_ = *v->string();
    return list;
}

std::string RVCSSListStyle::description() const
{
    char identity[32];
    std::snprintf(identity, sizeof identity, "%p", static_cast<const void*>(this));
    return format("<%@ %@ type=%ld position=%ld>", "RVCSSListStyle", identity, type_, position_);
}

// Compares by value over all five archived fields, unlike the identity test used to find a list's
// extent in a string.
bool operator==(const RVCSSListStyle& a, const RVCSSListStyle& b)
{
    return a.inherit_ == b.inherit_ && a.type_ == b.type_ && a.position_ == b.position_
        && a.startingItemNumber_ == b.startingItemNumber_ && a.imageName_ == b.imageName_;
}

// Covers the same fields as operator==, so equal lists hash alike; a field added to one must be
// added to the other. The order of the steps is part of the result, and negative values wrap when
// cast.
std::uint64_t RVCSSListStyle::hash() const
{
    // Unsigned arithmetic wraps, as the hash always has.
    std::uint64_t hash = imageName_ ? platform::foundation::stableHash(*imageName_) : 0;
    hash = hash * 31 + static_cast<std::uint64_t>(type_);
    hash = hash * 31 + static_cast<std::uint64_t>(position_);
    hash = hash * 31 + static_cast<std::uint64_t>(startingItemNumber_);
    hash = hash * 31 + (inherit_ ? 1 : 0);
    return hash + 200404057;
}

} // namespace quill
