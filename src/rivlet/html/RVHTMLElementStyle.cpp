/*
 * Turns one CSS style into an element's text style, size, edges and display state. StyleValues
 * reads the commonly used properties into slots of text once, while font families and the single
 * margin and padding edges are read from the style itself. applyStyleDictionary either copies an
 * outcome recorded earlier for the same starting state or runs applyStyleValues, whose steps
 * depend on what earlier steps left behind. The steps call styleDidChange() before they write
 * through ownStyle(); size, edges, float and display are fields of the element and need no such
 * call.
 */
#include "rivlet/html/RVHTMLElement.h"
#include "rivlet/html/RVHTMLElementReadings.h"

#include "rivlet/css/RVCSSNameTable.h"
#include "rivlet/html/RVHTMLDialect.h"
#include "rivlet/text/RivletFontCache.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace quill {

using platform::graphics::EdgeInsets;
using namespace html_detail;

// ---- RVHTMLElement: style dictionary ---------------------------------------------------------

namespace {

// Whether a font-size value is relative to the parent's size. Relative sizes are computed
// from the parent's point size and keep it; absolute sizes are CSS pixels, which are
// FONTSIZEOFFSET points larger than the rich text's sizes.
enum class FontSizeKind { Unknown, Relative, Absolute };

// A default result is Unknown, which tells applyFontSize to leave the size alone.
struct FontSizeResult {
    FontSizeKind kind = FontSizeKind::Unknown;
    double size = 0;
};

// Reads words first and then numbers with a unit. The kind tells the caller whether FONTSIZEOFFSET
// still has to be taken off the size.
FontSizeResult fontSizeFromValue(std::string_view value, double parentSize, double currentTextSize, double textScale)
{
    const std::string v = lowercased(trimmed(value));
    // The two words are one step of 1.2 from the parent: from 12 points, "smaller" gives 10 and
    // "larger" gives 14.4.
    if (v == "smaller")
        return {FontSizeKind::Relative, parentSize / 1.2};
    if (v == "larger")
        return {FontSizeKind::Relative, parentSize * 1.2};
    if (v == "inherit")
        return {FontSizeKind::Relative, parentSize};
    // CSS pixels before scaling: "small" at a textScale of 2 gives 26.
    static const std::pair<std::string_view, double> keywords[] = {
        {"xx-small", 9}, {"x-small", 10}, {"small", 13},   {"medium", 16},
        {"large", 18},   {"x-large", 24}, {"xx-large", 32}, {"-webkit-xxx-large", 48},
    };
    for (const auto& [word, size] : keywords) {
        if (v == word)
            return {FontSizeKind::Absolute, size * textScale};
    }
    // A text without a number is neither keyword nor length, so the size stays as it is.
    if (!leadingNumber(v))
        return {};
    const std::string unit = unitOf(v);
    // These lengths are measured against currentTextSize, while the words above use parentSize.
    if (unit == "em" || unit == "%")
        return {FontSizeKind::Relative, pixelSizeOfCSSMeasureRelativeToCurrentTextSize(v, currentTextSize, textScale)};
    if (unit == "px" || unit == "pt" || unit.empty())
        return {FontSizeKind::Absolute, pixelSizeOfCSSMeasureRelativeToCurrentTextSize(v, currentTextSize, textScale)};
    return {};
}

bool isIgnoredBackground(std::string_view value)
{
    // Compared as written, so case and notation count; the caller has already trimmed the value.
    for (std::string_view ignored : RVHTMLDialect::IgnoredBackgroundColors) {
        if (value == ignored)
            return true;
    }
    return false;
}

// Edge insets from the keys of one prefix ("margin" or "padding"), over `insets`.
void readEdgeInsets(const RVCSSStyle& styles, std::string_view plain, EdgeInsets& insets, double size, double scale,
                    bool rightToLeft, bool& found)
{
    const std::string webkit = "-webkit-" + std::string(plain);
    // Entries are taken in the style's own order and a later one writes over an earlier one.
    // "margin" sets all four edges, and a "margin-left" met after it replaces just the left one.
    for (const auto& [key, value] : styles) {
        std::string_view k = key;
        // Other properties are not read here (nor their values made into text).
        if (!k.starts_with(plain) && !k.starts_with(webkit))
            continue;
        const std::string text = stringFromCSSValue(value);
        if (k == plain) {
            // The short form replaces the insets as a whole, including what they held before the
            // call.
            insets = RVEdgeInsetsRelativeToCurrentTextSize(text, size, scale);
            found = true;
            continue;
        }
        double length = 0;
        auto measure = [&] { length = pixelSizeOfCSSMeasureRelativeToCurrentTextSize(text, size, scale); };
        // The character after the prefix must be a hyphen with the edge's name behind it. In
        // "-webkit-margin-start" the prefix is 14 characters long, so the edge is read from
        // position 15.
        if (k.starts_with(webkit) && k.size() > webkit.size() && k[webkit.size()] == '-') {
            std::string_view edge = k.substr(webkit.size() + 1);
            measure();
            if (edge == "before")
                insets.top = length;
            else if (edge == "after")
                insets.bottom = length;
            else if (edge == "start")
                (rightToLeft ? insets.right : insets.left) = length;
            else if (edge == "end")
                (rightToLeft ? insets.left : insets.right) = length;
            else
                continue;
            // Reached only for a known edge; the others continue above, so they neither change the
            // insets nor count as found.
            found = true;
        } else if (k.starts_with(plain) && k.size() > plain.size() && k[plain.size()] == '-') {
            std::string_view edge = k.substr(plain.size() + 1);
            measure();
            if (edge == "left")
                insets.left = length;
            else if (edge == "right")
                insets.right = length;
            else if (edge == "top")
                insets.top = length;
            else if (edge == "bottom")
                insets.bottom = length;
            else
                continue;
            found = true;
        }
    }
}

// A property's value as text; nullopt when absent.
std::optional<std::string> cssText(const RVCSSStyle& styles, std::string_view key)
{
    const RVCSSValue* value = styles.find(key);
    return value ? std::optional<std::string>(stringFromCSSValue(*value)) : std::nullopt;
}

// The same trimmed and lower-cased.
std::optional<std::string> lowercasedCSSText(const RVCSSStyle& styles, std::string_view key)
{
    auto value = cssText(styles, key);
    return value ? std::optional<std::string>(lowercased(trimmed(*value))) : std::nullopt;
}

} // namespace

namespace {

// The property of each StyleValues slot, and whether its text is trimmed and lower-cased.
struct StyleProperty {
    // Must be spelled as the style's key, since it serves both for the name bit and for the
    // lookup.
    std::string_view name;
    // False where case has to survive, as in generated content and font names, and where the
    // reader tidies the text itself, as fontSizeFromValue does.
    bool lowercased;
};
// The rows must stand in the order of the Property enumerators, because a row's index is the slot
// its value goes to.
constexpr StyleProperty StyleProperties[] = {
    {"direction", true},      {"before:content", false},   {"font-size", false},       {"color", false},
    {"background-color", false}, {"float", true},          {"font-style", true},       {"font-weight", true},
    {"text-decoration", true}, {"text-align", true},       {"vertical-align", true},   {"letter-spacing", true},
    {"text-shadow", false},   {"line-height", true},       {"text-indent", true},      {"margin-bottom", false},
    {"-webkit-margin-after", false}, {"margin-top", false}, {"margin-left", false},    {"font-variant", true},
    {"width", true},          {"height", true},            {"display", true},          {"border-color", false},
    {"border-width", false},  {"border-radius", false},    {"-coretext-fontname", false},
};
// This checks the number of rows but not their order: two swapped rows would still compile.
static_assert(std::size(StyleProperties) == RVHTMLElement::StyleValues::PropertyCount);

} // namespace

RVHTMLElement::StyleValues::StyleValues(const RVCSSStyle& styles)
{
    // A bit for each property name present, by its length and first letter: most of the
    // properties are absent from a style, and a bit no name has needs no lookup.
    const auto nameBit = RVCSSNameTable::nameBit;
    // The bits can rule a name out but can't prove it present, as two names may share a bit. A
    // clear bit skips the lookup; a set one still leaves the answer to it, and an absent property
    // stays nullopt.
    std::uint64_t nameBits = 0;
    for (const auto& entry : styles) {
        const std::string_view name = entry.first;
        nameBits |= nameBit(name);
        // The two flags let applyBoxes skip its walk through the style when no entry begins with
        // these prefixes.
        anyMargin_ = anyMargin_ || name.starts_with("margin") || name.starts_with("-webkit-margin");
        anyPadding_ = anyPadding_ || name.starts_with("padding") || name.starts_with("-webkit-padding");
    }
    for (std::size_t i = 0; i < PropertyCount; ++i) {
        const StyleProperty& property = StyleProperties[i];
        if (nameBits & nameBit(property.name))
            values_[i] =
                property.lowercased ? lowercasedCSSText(styles, property.name) : cssText(styles, property.name);
    }
}

// The values must have been made from this same style. Outcomes are recorded in them and matched
// by the element's state alone, so values from another style would hand out that style's results.
void RVHTMLElement::applyStyleDictionary(const RVCSSStyle& styles, const StyleValues& values)
{
    // An empty style changes nothing at all, not even preserveNewlines_.
    if (styles.empty())
        return;
    // Only a list makes anything more of its style (listStyle); copying every element's would
    // cost each element a copy to make and free.
    if (isListElement()) {
        // A list styled more than once keeps just the last style, not a merge of them.
        if (styles_)
            *styles_ = styles;
        else
            styles_ = std::make_unique<RVCSSStyle>(styles);
    }

    // A newly made element (its style inherited, nothing but its size set from its attributes)
    // that is in a state the style was applied to before ends as that one did. What applying
    // reads besides is the style's values, the same for all.
    const bool fresh = style_ && currentTextSize_ != 0 && !textAttachment_ && displayStyle_ == DisplayInline &&
                       floatStyle_ == FloatNone && margins_ == EdgeInsets{} && padding_ == EdgeInsets{} &&
                       listIndent_ == 0 && !beforeContent_ && textAttachmentAlignment_ == 0;
    // The fields tested above are missing from the recorded state because they are known to be at
    // their defaults here. A further field that a step reads must join either that test or the
    // comparison below, or an element could be given an outcome that is not its own. An element
    // with an attachment takes the full path because the steps also change the attachment.
    if (!fresh) {
        applyStyleValues(styles, values);
        return;
    }
    // Comparing bits is stricter than comparing numbers: 0.0 and -0.0 count as different, which
    // costs at most a repeated application.
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    // Compared with the element's fields as they are; the state is written down only when it is
    // remembered.
    const std::uint64_t fontGeneration = detail::fontCacheGeneration(); // font families are matched to fonts
    // Part of the state because applyBoxes turns the left padding into a list indent for lists
    // only.
    const bool listElement = isListElement();
    // The inherited style is matched by identity and not by content, so this pays off for elements
    // that were given the same style object, such as children of one parent.
    const StyleValues::Applied* known = values.applied_.find([&](const StyleValues::Applied& applied) {
        return applied.from == style_ && applied.currentTextSize == bits(currentTextSize_) &&
               applied.textScale == bits(textScale_) && applied.width == bits(size_.width) &&
               applied.height == bits(size_.height) && applied.fontVariant == fontVariant_ &&
               applied.fontGeneration == fontGeneration && applied.colorInherited == isColorInherited_ &&
               applied.listElement == listElement && applied.parentFontFamily == parentFontFamily_;
    });
    if (known) {
        // The outcome is copied field by field. If a step comes to change another field of the
        // element, that field has to be recorded below and copied here too.
        style_ = known->style;
        beforeContent_ = known->beforeContent;
        fontVariant_ = known->fontVariantAfter;
        displayStyle_ = known->displayStyle;
        floatStyle_ = known->floatStyle;
        textAttachmentAlignment_ = known->textAttachmentAlignment;
        currentTextSize_ = known->currentTextSizeAfter;
        listIndent_ = known->listIndent;
        size_ = known->size;
        margins_ = known->margins;
        padding_ = known->padding;
        isColorInherited_ = known->colorInheritedAfter;
        // Not part of the record, since applyVariantSizeAndDisplay sets it to false whatever the
        // style says.
        preserveNewlines_ = false;
        return;
    }
    // The starting state is written down before the steps run, because they overwrite several of
    // the same fields, such as style_, size_ and currentTextSize_.
    StyleValues::Applied state;
    state.from = style_;
    state.parentFontFamily = parentFontFamily_;
    state.currentTextSize = bits(currentTextSize_);
    state.textScale = bits(textScale_);
    state.width = bits(size_.width);
    state.height = bits(size_.height);
    state.fontVariant = fontVariant_;
    state.fontGeneration = fontGeneration;
    state.colorInherited = isColorInherited_;
    state.listElement = listElement;
    // A text block is an object of the element's own: an element that made one is not repeated.
    if (applyStyleValues(styles, values))
        return;
    // From here on the fields hold the outcome, which goes under the names that the copying above
    // reads.
    state.style = style_;
    state.beforeContent = beforeContent_;
    state.fontVariantAfter = fontVariant_;
    state.displayStyle = displayStyle_;
    state.floatStyle = floatStyle_;
    state.textAttachmentAlignment = textAttachmentAlignment_;
    state.currentTextSizeAfter = currentTextSize_;
    state.listIndent = listIndent_;
    state.size = size_;
    state.margins = margins_;
    state.padding = padding_;
    state.colorInheritedAfter = isColorInherited_;
    values.applied_.remember(std::move(state));
}

// 1. The writing direction and the generated content before the element.
void RVHTMLElement::applyDirectionAndContent(const StyleValues& values)
{
    using P = StyleValues::Property;
    // The codes are 1 for right to left, 0 for left to right and -1 for automatic; another value
    // keeps the inherited direction. This comes early because applyBoxes asks for code 1 to decide
    // which side "start" means.
    if (const auto& direction = values[P::Direction]) {
        styleDidChange();
        if (*direction == "rtl")
            ownStyle().paragraphStyle.setBaseWritingDirection(1);
        else if (*direction == "ltr")
            ownStyle().paragraphStyle.setBaseWritingDirection(0);
        else if (*direction == "auto")
            ownStyle().paragraphStyle.setBaseWritingDirection(-1);
    }
    // The generated content is a field of the element and not a run attribute, so the parent's
    // dictionary can still be shared.
    if (const auto& content = values[P::BeforeContent])
        beforeContent_ = stringByDecodingCSSContentAttribute(*content);
}

// 2. The font size: keywords, relative sizes (of the parent's) and absolute ones (CSS pixels).
void RVHTMLElement::applyFontSize(const StyleValues& values)
{
    using P = StyleValues::Property;
    if (const auto& value = values[P::FontSize]) {
        styleDidChange();
        // Read before this step writes to the descriptor, so on an element's first styling it is
        // still the inherited size.
        const double parentSize = style().fontDescriptor.pointSize();
        FontSizeResult result = fontSizeFromValue(*value, parentSize, currentTextSize(), textScale_);
        if (result.kind == FontSizeKind::Absolute) {
            // Pixels become points by taking off the offset. A result under 4 has 4 added, so 2
            // becomes 6 while 4 stays 4.
            double points = result.size - FONTSIZEOFFSET;
            if (points < 4)
                points += 4;
            ownStyle().fontDescriptor.setPointSize(points);
        } else if (result.kind == FontSizeKind::Relative) {
            // Relative sizes are already in the rich text's points and take no offset; they are
            // only kept from falling under 1.
            ownStyle().fontDescriptor.setPointSize(std::max(result.size, 1.0));
        }
        if (result.kind != FontSizeKind::Unknown) {
            // The upper limit holds for both kinds. currentTextSize_ is then read back from the
            // descriptor so that the two agree; an Unknown size leaves both untouched.
            ownStyle().fontDescriptor.setPointSize(std::min(style().fontDescriptor.pointSize(), 10000.0));
            currentTextSize_ = style().fontDescriptor.pointSize();
        }
    }
}

// 3-5. Text and background colours, and float.
void RVHTMLElement::applyColorsAndFloat(const StyleValues& values)
{
    using P = StyleValues::Property;
    if (const auto& color = values[P::Color]) {
        // A colour that can't be parsed leaves the inherited text colour.
        if (auto parsed = RVColorCreateWithHTMLName(trimmed(*color)))
            setTextColor(*parsed);
    }
    if (const auto& background = values[P::BackgroundColor]) {
        styleDidChange();
        std::string_view value = trimmed(*background);
        // An ignored colour is treated as if it were not given: a background the style already has
        // stays.
        if (!isIgnoredBackground(value)) {
            if (auto parsed = RVColorCreateWithHTMLName(value))
                ownStyle().backgroundColor = *parsed;
        }
    }
    // An unknown word leaves the float as it was. Like display, it is a field of the element and
    // does not end the sharing of the parent's attributes.
    if (const auto& value = values[P::Float]) {
        if (*value == "left")
            floatStyle_ = FloatLeft;
        else if (*value == "right")
            floatStyle_ = FloatRight;
        else if (*value == "none")
            floatStyle_ = FloatNone;
    }
}

// 6. The font family: the first entry that names a font or a generic family, else the first entry.
void RVHTMLElement::applyFontFamily(const RVCSSStyle& styles)
{
    if (const RVCSSValue* families = styles.find("font-family")) {
        styleDidChange();
        std::vector<std::string> entries;
        // The value is either a list of names or one string, which is handled as a list of one.
        if (auto* list = std::get_if<std::vector<std::string>>(families))
            entries = *list;
        else
            entries.push_back(std::get<std::string>(*families));
        // Says whether an entry settled the family. The loop writes each candidate into the
        // descriptor to try it, so without this the last failed candidate would remain there.
        bool stopped = false;
        for (const std::string& raw : entries) {
            std::string entry(trimmed(raw));
            // Quotes come off only as a matching pair, and the length test keeps a lone quote mark
            // from being taken for both ends.
            if (entry.size() >= 2 && (entry.front() == '\'' || entry.front() == '"') && entry.back() == entry.front())
                entry = entry.substr(1, entry.size() - 2);
            if (entry.empty())
                continue;
            // Lower-cased and without spaces, for comparing with the generic names; entry keeps
            // its spelling for the font lookup.
            std::string generic;
            for (char c : lowercased(entry)) {
                if (!std::isspace(static_cast<unsigned char>(c)))
                    generic += c;
            }
            if (generic == "inherit") {
                // Uses the family kept from the parent, since the descriptor may by now hold an
                // entry tried earlier in the list.
                ownStyle().fontDescriptor.setFontFamily(parentFontFamily_);
                stopped = true;
                break;
            }
            // The descriptor itself is used to try the entry: the family is set, the earlier font
            // name is cleared so that it no longer points to another font, and a match is asked
            // for.
            ownStyle().fontDescriptor.setFontFamily(entry);
            ownStyle().fontDescriptor.setFontName(std::nullopt);
            auto font = style().fontDescriptor.newMatchingFont();
            if (!font)
                continue;
            // A match may come back from a different family, so a font alone proves nothing; its
            // family name has to equal the entry exactly, case included.
            if (font->familyName() == entry) {
                stopped = true;
                break;
            }
            // Generic names are looked at only after the exact match failed. "Geneva" stays Geneva
            // where that font exists and becomes Helvetica where it does not.
            if (generic == "geneva" || generic == "sans-serif") {
                ownStyle().fontDescriptor.setFontFamily("Helvetica");
            } else if (generic == "serif" || generic == "times") {
                ownStyle().fontDescriptor.setFontFamily("Times New Roman");
            } else if (generic == "fantasy") {
                ownStyle().fontDescriptor.setFontFamily("Papyrus");
            } else if (generic == "monospace") {
                ownStyle().fontDescriptor.setMonospaceTrait(true);
                ownStyle().fontDescriptor.setFontFamily("Courier");
            } else if (generic == "cursive") {
                // The family keeps the entry's own text here; the stylistic class is what asks for
                // a script face.
                ownStyle().fontDescriptor.setStylisticClass(platform::graphics::FontClass::Script);
            } else {
                // Neither an existing family nor a generic name, so the next entry gets its turn.
                continue;
            }
            stopped = true;
            break;
        }
        // With "Foo" and "Bar" both unknown, the descriptor holds "Bar" at this point, and the
        // family is set back to "Foo", the author's first choice.
        if (!stopped && !entries.empty()) {
            std::string first(trimmed(entries.front()));
            if (first.size() >= 2 && (first.front() == '\'' || first.front() == '"') && first.back() == first.front())
                first = first.substr(1, first.size() - 2);
            ownStyle().fontDescriptor.setFontFamily(first);
        }
    }
}

// 7-8. Italic and bold.
void RVHTMLElement::applyFontStyleAndWeight(const StyleValues& values)
{
    using P = StyleValues::Property;
    if (const auto& fontStyle = values[P::FontStyle]) {
        styleDidChange();
        // A font name stands for one particular face, so it is cleared to let the italic trait
        // decide. The name is cleared even when the value is not one of those below.
        ownStyle().fontDescriptor.setFontName(std::nullopt);
        if (*fontStyle == "normal")
            ownStyle().fontDescriptor.setItalicTrait(false);
        else if (*fontStyle == "italic" || *fontStyle == "oblique")
            ownStyle().fontDescriptor.setItalicTrait(true);
    }
    if (const auto& weight = values[P::FontWeight]) {
        styleDidChange();
        ownStyle().fontDescriptor.setFontName(std::nullopt);
        // The relative words are taken as plain on and off, without regard to the inherited
        // weight. For numbers the limit is exclusive: 600 is not bold, 700 is. A value that is
        // neither leaves the trait alone.
        if (*weight == "normal" || *weight == "lighter")
            ownStyle().fontDescriptor.setBoldTrait(false);
        else if (*weight == "bold" || *weight == "bolder")
            ownStyle().fontDescriptor.setBoldTrait(true);
        else if (auto number = leadingNumber(*weight))
            ownStyle().fontDescriptor.setBoldTrait(*number > 600);
    }
}

// 9-11. Decoration, alignment and vertical alignment.
void RVHTMLElement::applyDecorationAndAlignment(const StyleValues& values)
{
    using P = StyleValues::Property;
    // The value is compared as a whole with one keyword. Underline and strike-out add to what was
    // inherited, and only "none" takes them away, both at once.
    if (const auto& decoration = values[P::TextDecoration]) {
        styleDidChange();
        if (*decoration == "underline")
            ownStyle().underlineStyle = 1;
        else if (*decoration == "line-through")
            ownStyle().strikeOut = true;
        else if (*decoration == "none") {
            ownStyle().underlineStyle = 0;
            ownStyle().strikeOut = false;
        }
    }
    // A value outside these four keeps the inherited alignment.
    if (const auto& align = values[P::TextAlign]) {
        styleDidChange();
        if (*align == "left")
            ownStyle().paragraphStyle.setAlignment(0);
        else if (*align == "right")
            ownStyle().paragraphStyle.setAlignment(1);
        else if (*align == "center")
            ownStyle().paragraphStyle.setAlignment(2);
        else if (*align == "justify")
            ownStyle().paragraphStyle.setAlignment(3);
    }
    // The words go to two places: "sub", "super" and "baseline" set the text's superscript, while
    // the other three set the alignment that applyLetterSpacingAndShadows hands to the attachment.
    if (const auto& vertical = values[P::VerticalAlign]) {
        styleDidChange();
        if (*vertical == "sub")
            ownStyle().superscriptStyle = -1;
        else if (*vertical == "super")
            ownStyle().superscriptStyle = 1;
        else if (*vertical == "baseline")
            ownStyle().superscriptStyle = 0;
        else if (*vertical == "text-top")
            textAttachmentAlignment_ = 1;
        else if (*vertical == "middle")
            textAttachmentAlignment_ = 2;
        else if (*vertical == "text-bottom")
            textAttachmentAlignment_ = 3;
    }
}

// 12-13. Letter spacing, the attachment's alignment and shadows.
void RVHTMLElement::applyLetterSpacingAndShadows(const StyleValues& values, double pointSize)
{
    using P = StyleValues::Property;
    if (const auto& spacing = values[P::LetterSpacing]) {
        styleDidChange();
        // "inherit" needs no branch of its own, because the inherited spacing is already in the
        // style.
        if (*spacing == "normal")
            ownStyle().letterSpacing = 0;
        else if (*spacing != "inherit")
            ownStyle().letterSpacing = pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*spacing, pointSize, textScale_);
    }
    // Done whether or not this style has a letter spacing or vertical alignment. It has to follow
    // applyDecorationAndAlignment, which sets the field.
    if (textAttachment_)
        textAttachment_->setVerticalAlignment(textAttachmentAlignment_);
    if (const auto& shadow = values[P::TextShadow]) {
        styleDidChange();
        // The element's text colour goes along to the shadow parser, black if there is none, so
        // the colour step must have run before this one.
        const RVColor shadowColor = style().textColor.value_or(RVColor::blackColor());
        ownStyle().shadows = arrayOfCSSShadowsWithCurrentTextSize(*shadow, pointSize, shadowColor);
    }
}

// 14-16. Paragraph metrics: line height (a number, "em" or "%" is a multiple; a length in px or
// pt is a fixed line height), first-line indent, paragraph spacing and head indent.
void RVHTMLElement::applyParagraphMetrics(const StyleValues& values, double pointSize)
{
    using P = StyleValues::Property;
    if (const auto& lineHeight = values[P::LineHeight]) {
        styleDidChange();
        // Resets the multiple and both limits, so that a fixed height inherited from the parent no
        // longer holds.
        if (*lineHeight == "normal") {
            ownStyle().paragraphStyle.setParagraphLineSpacing(1);
            ownStyle().paragraphStyle.setLineHeightMultiple(0);
            ownStyle().paragraphStyle.setMinimumLineHeight(0);
            ownStyle().paragraphStyle.setMaximumLineHeight(0);
        } else if (*lineHeight != "inherit") {
            // A negative or unreadable height is passed over and the inherited metrics stay.
            if (auto number = leadingNumber(*lineHeight); number && *number >= 0) {
                const std::string unit = unitOf(*lineHeight);
                if (unit == "px" || unit == "pt") {
                    const double height = pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*lineHeight, pointSize, textScale_);
                    ownStyle().paragraphStyle.setParagraphLineSpacing(1);
                    ownStyle().paragraphStyle.setLineHeightMultiple(0);
                    // Equal lower and upper limits fix the height; the spacing factor and multiple
                    // are put back to neutral above so that they don't act on it as well.
                    ownStyle().paragraphStyle.setMinimumLineHeight(height);
                    ownStyle().paragraphStyle.setMaximumLineHeight(height);
                } else if (unit.empty() || unit == "em" || unit == "%") {
                    // "150%", "1.5em" and "1.5" all give a factor of 1.5, without measuring
                    // against the font size.
                    ownStyle().paragraphStyle.setParagraphLineSpacing(unit == "%" ? *number / 100 : *number);
                }
            }
        }
    }

    // First-line indent.
    if (const auto& indent = values[P::TextIndent]) {
        styleDidChange();
        if (*indent == "normal")
            ownStyle().paragraphStyle.setFirstLineHeadIndent(0);
        else if (auto number = leadingNumber(*indent)) {
            // A plain number or one in "cm" is used as it stands, without textScale_: "20" and
            // "20cm" both indent by 20. Other lengths and percentages are measured against the
            // font size.
            const std::string unit = unitOf(*indent);
            // The dialect writes this indent with the unit "cm" around the number it means.
            if (unit.empty() || unit == "cm")
                ownStyle().paragraphStyle.setFirstLineHeadIndent(*number);
            else if (isCSSLengthValue(*indent) || unit == "%")
                ownStyle().paragraphStyle.setFirstLineHeadIndent(
                    pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*indent, pointSize, textScale_));
        }
    }

    // Paragraph spacing and head indent.
    if (const auto& after = values[P::MarginBottom] ? values[P::MarginBottom] : values[P::WebkitMarginAfter]) {
        // "margin-bottom" wins when both properties are present. For a list item applyBoxes later
        // replaces this spacing with the bottom margin.
        styleDidChange();
        ownStyle().paragraphStyle.setParagraphSpacing(
            pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*after, pointSize, textScale_));
    }
    if (const auto& before = values[P::MarginTop]) {
        styleDidChange();
        ownStyle().paragraphStyle.setParagraphSpacingBefore(
            pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*before, pointSize, textScale_));
    }
    // The left margin is used twice: here as the paragraph's head indent, and in applyBoxes as an
    // edge of margins_.
    if (const auto& left = values[P::MarginLeft]) {
        styleDidChange();
        ownStyle().paragraphStyle.setHeadIndent(
            pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*left, pointSize, textScale_));
    }
}

// 17-20. Font variant, size and display.
void RVHTMLElement::applyVariantSizeAndDisplay(const StyleValues& values, double pointSize)
{
    using P = StyleValues::Property;
    // 2 stands for small capitals and 1 for any other given value; "inherit" or no value leaves
    // the field as it was.
    if (const auto& variant = values[P::FontVariant]) {
        if (*variant == "small-caps")
            fontVariant_ = 2;
        else if (*variant != "inherit")
            fontVariant_ = 1;
    }
    // With "auto" or no value, a side keeps the size it had before, such as one set from the
    // element's attributes.
    if (const auto& width = values[P::Width]; width && *width != "auto")
        size_.width = sanitizedSide(pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*width, pointSize, textScale_));
    if (const auto& height = values[P::Height]; height && *height != "auto")
        size_.height = sanitizedSide(pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*height, pointSize, textScale_));
    // Happens for any style that gets this far; the copying of a recorded outcome relies on that.
    preserveNewlines_ = false;
    // A word not listed here leaves the display unchanged. applyBoxes reads the result, so this
    // has to come before it.
    if (const auto& display = values[P::Display]) {
        if (*display == "none")
            displayStyle_ = DisplayNone;
        else if (*display == "block")
            displayStyle_ = DisplayBlock;
        else if (*display == "inline")
            displayStyle_ = DisplayInline;
        else if (*display == "list-item")
            displayStyle_ = DisplayListItem;
        else if (*display == "table")
            displayStyle_ = DisplayTable;
    }
}

// 21. The border of the background box.
void RVHTMLElement::applyBorder(const StyleValues& values)
{
    using P = StyleValues::Property;
    // The border's colour, width and radius can each make applyBoxes create a text block, which is
    // why this step precedes it.
    if (const auto& color = values[P::BorderColor]) {
        styleDidChange();
        if (auto parsed = RVColorCreateWithHTMLName(trimmed(*color)))
            ownStyle().backgroundStrokeColor = *parsed;
    }
    if (const auto& width = values[P::BorderWidth]) {
        styleDidChange();
        // Only the number counts and the unit is not looked at: "2px" and "2pt" both give 2, and a
        // text without a number gives 0. The radius is read the same way.
        ownStyle().backgroundStrokeWidth = sanitizedSide(leadingNumber(*width).value_or(0));
    }
    if (const auto& radius = values[P::BorderRadius]) {
        styleDidChange();
        ownStyle().backgroundCornerRadius = sanitizedSide(leadingNumber(*radius).value_or(0));
    }
}

// 22-24. Margins, padding and text blocks; true when the element made a text block of its own.
bool RVHTMLElement::applyBoxes(const RVCSSStyle& styles, const StyleValues& values, double pointSize)
{
    const bool anyMargin = values.anyMargin();
    const bool anyPadding = values.anyPadding();
    // Depends on the direction step having run; it decides which side "start" and "end" mean.
    const bool rightToLeft = style().paragraphStyle.baseWritingDirection() == 1;
    bool foundMargins = false;
    bool foundPadding = false;
    if (anyMargin)
        readEdgeInsets(styles, "margin", margins_, pointSize, textScale_, rightToLeft, foundMargins);
    if (anyPadding)
        readEdgeInsets(styles, "padding", padding_, pointSize, textScale_, rightToLeft, foundPadding);
    // A background or border that was inherited counts here too, since the style is asked and not
    // the values.
    bool needsTextBlock = style().backgroundColor || style().backgroundStrokeColor ||
                          style().backgroundCornerRadius > 0 || style().backgroundStrokeWidth > 0;
    if (foundPadding) {
        // A list's left padding is the room for its markers, so it moves to listIndent_ and is
        // cleared before the test below. A list with nothing but a left padding of 40 gets an
        // indent of 40 and no text block on that account.
        if (isListElement()) {
            listIndent_ = padding_.left;
            padding_.left = 0;
        }
        needsTextBlock = needsTextBlock || padding_.top > 0 || padding_.left > 0 || padding_.bottom > 0 || padding_.right > 0;
    }
    // The bottom margin becomes the paragraph spacing even when it is zero, replacing what
    // applyParagraphMetrics set or the parent passed on.
    if (displayStyle_ == DisplayListItem) {
        styleDidChange();
        ownStyle().paragraphStyle.setParagraphSpacing(margins_.bottom);
    }
    // Only block display makes a text block; inline elements keep the background in their style.
    const bool madeTextBlock = displayStyle_ == DisplayBlock && needsTextBlock;
    if (madeTextBlock) {
        styleDidChange();
        // Starts from the inherited blocks and adds this one at the end, so enclosing blocks come
        // before the ones inside them.
        RVTextBlocks blocks = style().paragraphStyle.textBlocks().value_or(RVTextBlocks{});
        blocks.push_back(std::make_shared<RVTextBlock>(padding_, style().backgroundColor));
        ownStyle().paragraphStyle.setTextBlocks(std::move(blocks));
        // The block has taken over the colour, so the text's own background is dropped and not
        // drawn a second time. This must come after the block is made from it.
        ownStyle().backgroundColor.reset();
    }
    // True keeps applyStyleDictionary from recording the outcome, which would give other elements
    // this same block.
    return madeTextBlock;
}

// 25. A font named by its font name.
void RVHTMLElement::applyFontName(const StyleValues& values)
{
    using P = StyleValues::Property;
    if (const auto& name = values[P::CoreTextFontName]) {
        styleDidChange();
        // Has to be the last word on the font: applyFontFamily and applyFontStyleAndWeight clear
        // the font name, so an earlier call would be undone by them.
        ownStyle().fontDescriptor.setFontName(std::string(trimmed(*name)));
    }
}

bool RVHTMLElement::applyStyleValues(const RVCSSStyle& styles, const StyleValues& values)
{
    // Only what changes the run attributes stops the sharing of the parent's (styleDidChange):
    // a block that only says how it is displayed keeps its parent's dictionary. The steps go in
    // order: each later one reads the font size the second one set.
    applyDirectionAndContent(values);
    applyFontSize(values);
    // Taken once, after the font size is final; the later steps measure their lengths against it,
    // so "2em" means twice the element's own size and not its parent's.
    const double pointSize = style().fontDescriptor.pointSize();
    applyColorsAndFloat(values);
    applyFontFamily(styles);
    applyFontStyleAndWeight(values);
    applyDecorationAndAlignment(values);
    applyLetterSpacingAndShadows(values, pointSize);
    applyParagraphMetrics(values, pointSize);
    applyVariantSizeAndDisplay(values, pointSize);
    applyBorder(values);
    // Needs nearly all that came before: direction, background, border and display each affect the
    // edges or the choice of a text block.
    const bool madeTextBlock = applyBoxes(styles, values, pointSize);
    applyFontName(values);
    return madeTextBlock;
}

} // namespace quill
