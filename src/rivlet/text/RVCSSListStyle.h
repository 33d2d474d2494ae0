#pragma once

#include "platform/foundation/Value.h"

#include "platform/graphics/NSParagraphStyle.h"
#include "rivlet/css/RVCSSStyle.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// One list of rich text: the kind of its markers, where they stand, a marker image and the
// number of the first item. The element tree makes it from CSS, the RTF reader from RTF list
// kinds; list items ask it for their marker text and the RTF writer for its list words.
//
// A list is an object: paragraphs of one list share it, and paragraph styles tell lists apart
// by identity (see `platform::graphics::TextList`). Equality and the hash compare values, for
// callers that collect equal lists.
namespace quill {

// List kinds, one table for CSS keywords, markers, ordering and RTF output.
enum RVCSSListStyleType : std::int64_t {
    RVCSSListStyleTypeInherit = 0,
    RVCSSListStyleTypeNone = 1,
    RVCSSListStyleTypeCircle = 2,
    RVCSSListStyleTypeDecimal = 3,
    RVCSSListStyleTypeDecimalLeadingZero = 4,
    RVCSSListStyleTypeDisc = 5,
    RVCSSListStyleTypeSquare = 6,
    RVCSSListStyleTypeUpperAlpha = 7,
    RVCSSListStyleTypeUpperLatin = 8,
    RVCSSListStyleTypeLowerAlpha = 9,
    RVCSSListStyleTypeLowerLatin = 10,
    RVCSSListStyleTypePlus = 11,
    RVCSSListStyleTypeUpperRoman = 12,
    RVCSSListStyleTypeLowerRoman = 13,
    RVCSSListStyleTypeDiamond = 14,
    RVCSSListStyleTypeCheck = 15,
    RVCSSListStyleTypeHyphen = 16,
    RVCSSListStyleTypeUnderscore = 17,
    RVCSSListStyleTypeImage = 18,
    RVCSSListStyleTypeInvalid = std::numeric_limits<std::int64_t>::max(),
};

enum RVCSSListStylePosition : std::int64_t {
    RVCSSListStylePositionInherit = 0,
    RVCSSListStylePositionInside = 1,
    RVCSSListStylePositionOutside = 2,
    RVCSSListStylePositionInvalid = std::numeric_limits<std::int64_t>::max(),
};

class RVCSSListStyle : public platform::graphics::TextList {
public:
    // Kind 0, position 0, no image, first number 0.
    RVCSSListStyle() = default;
    // Position outside and first number 1, then the list properties of `styles`.
    explicit RVCSSListStyle(const RVCSSStyle& styles);

    // A list is copied only on purpose, by `copy`.
    RVCSSListStyle(const RVCSSListStyle&) = delete;
    RVCSSListStyle& operator=(const RVCSSListStyle&) = delete;

    // A new list with the same kind, position, image and first number. `inherit` is not
    // carried, as stored lists have always been copied.
    std::shared_ptr<RVCSSListStyle> copy() const;

    // The kind of a CSS keyword, compared after lower-casing; an unknown keyword is kind 1
    // (none), nullopt gives the invalid kind.
    static std::int64_t listStyleTypeFromString(std::optional<std::string_view> keyword);
    // "inherit" 0, "inside" 1, "outside" 2 (in any case), any other text 0; nullopt gives the
    // invalid position.
    static std::int64_t listStylePositionFromString(std::optional<std::string_view> keyword);

    // Set from a keyword; false, and no change, only for nullopt.
    bool setTypeWithString(std::optional<std::string_view> keyword);
    bool setPositionWithString(std::optional<std::string_view> keyword);

    // Takes "list-style", or else "list-style-type", "list-style-position" and
    // "list-style-image", from a CSS style dictionary.
    void updateFromStyleDictionary(const RVCSSStyle& styles);

    // The marker text of item number `counter` with its tabs: tab, marker, tab when outside;
    // tab, tab, marker when inside. nullopt for kinds 0, 1 and kinds outside the table.
    std::optional<std::string> prefixWithCounter(std::int64_t counter) const;

    // Whether the markers count: decimal and letter kinds. The Roman kinds answer false, as
    // the RTF side has always treated them.
    bool isOrdered() const;

    // The RTF list numbering code and the level marker text of a list kind (the writer passes
    // `type`); kinds outside the table give 23 (bullet) and "disc\}".
    static std::int64_t RTFNumberTypeForLevel(std::int64_t kind);
    static std::string_view listStyleRTFString(std::int64_t kind);

    // The upper-case Roman numeral of `number` by the greedy pairs from M down to I; empty
    // for 0 and below. Numbers above `MaximumRomanNumeral` are written in decimal digits
    // rather than as an unbounded run of "M".
    static std::string romanNumeral(std::int64_t number);
    static constexpr std::int64_t MaximumRomanNumeral = 100000;

    // The archived form: "inherit", "type", "position", "imageName" (when set) and
    // "startingItemNumber".
    platform::foundation::Dictionary archive() const;
    static std::shared_ptr<RVCSSListStyle> fromArchive(const platform::foundation::Dictionary& archive);

    // "<RVCSSListStyle 0x... type=%d position=%d>".
    std::string description() const;

    bool inherit() const { return inherit_; }
    void setInherit(bool inherit) { inherit_ = inherit; }
    std::int64_t type() const { return type_; }
    void setType(std::int64_t type) { type_ = type; }
    std::int64_t position() const { return position_; }
    void setPosition(std::int64_t position) { position_ = position; }
    // When set, the markers are those of kind 18 (image) whatever the type.
    const std::optional<std::string>& imageName() const { return imageName_; }
    void setImageName(std::optional<std::string> name) { imageName_ = std::move(name); }
    std::int64_t startingItemNumber() const { return startingItemNumber_; }
    void setStartingItemNumber(std::int64_t number) { startingItemNumber_ = number; }

    // Equal inherit flag, kind, position, first number and image name (both absent or equal).
    friend bool operator==(const RVCSSListStyle& a, const RVCSSListStyle& b);
    // Consistent with ==; the same on every run for the same list values.
    std::uint64_t hash() const;

private:
    bool inherit_ = false;
    std::int64_t type_ = RVCSSListStyleTypeInherit;
    std::int64_t position_ = RVCSSListStylePositionInherit;
    std::optional<std::string> imageName_;
    std::int64_t startingItemNumber_ = 0;
};

} // namespace quill

template <>
struct std::hash<quill::RVCSSListStyle> {
    std::size_t operator()(const quill::RVCSSListStyle& style) const { return static_cast<std::size_t>(style.hash()); }
};
