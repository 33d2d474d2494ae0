/*
 * Answers a lookup by key path on an element. Tables pair each name with a small reader function
 * that turns a typed getter's result into an optional AttributeValue. ownValue splits the path at
 * its first dot and picks a table or the HTML attributes, and defersToParent judges whether the
 * result settles the matter. valueForKeyPathWithInheritance ties them together, repeating the same
 * lookup on one ancestor after another until a value does not defer or the root is reached.
 */
#include "rivlet/html/RVHTMLElement.h"

#include <algorithm>
#include <iterator>

// Reading an element's style values by name, with inheritance from the ancestors.
namespace quill {

namespace fd = platform::foundation;

namespace {

using Value = std::optional<fd::AttributeValue>;

// An unset colour becomes nil, which sends the inherited lookup on to the parent. A set one is
// copied into a new shared object, so the value does not point into the element.
Value colorValue(const std::optional<RVColor>& color)
{
    if (!color)
        return std::nullopt;
    return fd::AttributeValue(std::make_shared<RVColor>(*color));
}

// Text that is set but empty still makes a value and so ends the climb; only an unset optional
// gives nil.
Value stringValue(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return fd::AttributeValue(*text);
}

// One row of a lookup table. The reader is a plain function pointer, so the lambdas in the rows
// must not capture anything; that also lets the table be constexpr.
struct Property {
    std::string_view name;
    Value (*read)(const RVHTMLElement& element);
};

// The element's own properties, by getter name.
constexpr Property ElementProperties[] = {
    {"anchorName", [](const RVHTMLElement& e) { return stringValue(e.anchorName()); }},
    {"backgroundColor", [](const RVHTMLElement& e) { return colorValue(e.backgroundColor()); }},
    {"backgroundCornerRadius", [](const RVHTMLElement& e) -> Value { return e.backgroundCornerRadius(); }},
    {"backgroundStrokeColor", [](const RVHTMLElement& e) { return colorValue(e.backgroundStrokeColor()); }},
    {"backgroundStrokeWidth", [](const RVHTMLElement& e) -> Value { return e.backgroundStrokeWidth(); }},
    {"beforeContent", [](const RVHTMLElement& e) { return stringValue(e.beforeContent()); }},
    {"containsAppleConvertedSpace", [](const RVHTMLElement& e) -> Value { return e.containsAppleConvertedSpace(); }},
    {"currentTextSize", [](const RVHTMLElement& e) -> Value { return e.currentTextSize(); }},
    {"displayStyle", [](const RVHTMLElement& e) -> Value { return e.displayStyle(); }},
    {"floatStyle", [](const RVHTMLElement& e) -> Value { return e.floatStyle(); }},
    {"fontVariant", [](const RVHTMLElement& e) -> Value { return e.fontVariant(); }},
    {"headerLevel", [](const RVHTMLElement& e) -> Value { return e.headerLevel(); }},
    {"isColorInherited", [](const RVHTMLElement& e) -> Value { return e.isColorInherited(); }},
    {"letterSpacing", [](const RVHTMLElement& e) -> Value { return e.letterSpacing(); }},
    {"link", [](const RVHTMLElement& e) -> Value {
         if (!e.link())
             return std::nullopt;
         return e.link()->absoluteString();
     }},
    {"linkGUID", [](const RVHTMLElement& e) -> Value {
         // An empty GUID has to become nil here: as an empty text it would be neither nil nor
         // "inherit", and the climb would stop on it.
         if (e.linkGUID().empty())
             return std::nullopt;
         return e.linkGUID();
     }},
    {"listIndent", [](const RVHTMLElement& e) -> Value { return e.listIndent(); }},
    {"name", [](const RVHTMLElement& e) -> Value { return e.name(); }},
    {"preserveNewlines", [](const RVHTMLElement& e) -> Value { return e.preserveNewlines(); }},
    {"strikeOut", [](const RVHTMLElement& e) -> Value { return e.strikeOut(); }},
    {"superscriptStyle", [](const RVHTMLElement& e) -> Value { return e.superscriptStyle(); }},
    {"textAttachment", [](const RVHTMLElement& e) -> Value {
         // A null attachment is turned into nil, since a value wrapping a null pointer would not
         // count as nil in defersToParent.
         if (!e.textAttachment())
             return std::nullopt;
         return fd::AttributeValue(e.textAttachment());
     }},
    {"textAttachmentAlignment", [](const RVHTMLElement& e) -> Value { return e.textAttachmentAlignment(); }},
    {"textColor", [](const RVHTMLElement& e) { return colorValue(e.textColor()); }},
    {"textScale", [](const RVHTMLElement& e) -> Value { return e.textScale(); }},
    {"underlineStyle", [](const RVHTMLElement& e) -> Value { return e.underlineStyle(); }},
};

// The reader takes the descriptor rather than the element, so ownValue fetches the descriptor and
// passes it in.
struct FontProperty {
    std::string_view name;
    Value (*read)(const RivletFontDescriptor& font);
};

// "fontDescriptor.<name>".
constexpr FontProperty FontProperties[] = {
    {"boldTrait", [](const RivletFontDescriptor& f) -> Value { return f.boldTrait(); }},
    {"fontFamily", [](const RivletFontDescriptor& f) { return stringValue(f.fontFamily()); }},
    {"fontName", [](const RivletFontDescriptor& f) { return stringValue(f.fontName()); }},
    {"italicTrait", [](const RivletFontDescriptor& f) -> Value { return f.italicTrait(); }},
    {"pointSize", [](const RivletFontDescriptor& f) -> Value { return f.pointSize(); }},
    {"smallCapsFeature", [](const RivletFontDescriptor& f) -> Value { return f.smallCapsFeature(); }},
    {"symbolicTraits", [](const RivletFontDescriptor& f) -> Value { return f.symbolicTraits(); }},
};

struct ParagraphProperty {
    std::string_view name;
    Value (*read)(const RivletParagraphStyle& style);
};

// "paragraphStyle.<name>".
constexpr ParagraphProperty ParagraphProperties[] = {
    {"alignment", [](const RivletParagraphStyle& p) -> Value { return p.alignment(); }},
    {"baseWritingDirection", [](const RivletParagraphStyle& p) -> Value { return p.baseWritingDirection(); }},
    {"defaultTabInterval", [](const RivletParagraphStyle& p) -> Value { return p.defaultTabInterval(); }},
    {"firstLineHeadIndent", [](const RivletParagraphStyle& p) -> Value { return p.firstLineHeadIndent(); }},
    {"headIndent", [](const RivletParagraphStyle& p) -> Value { return p.headIndent(); }},
    {"lineHeightMultiple", [](const RivletParagraphStyle& p) -> Value { return p.lineHeightMultiple(); }},
    {"maximumLineHeight", [](const RivletParagraphStyle& p) -> Value { return p.maximumLineHeight(); }},
    {"minimumLineHeight", [](const RivletParagraphStyle& p) -> Value { return p.minimumLineHeight(); }},
    {"paragraphLineSpacing", [](const RivletParagraphStyle& p) -> Value { return p.paragraphLineSpacing(); }},
    {"paragraphSpacing", [](const RivletParagraphStyle& p) -> Value { return p.paragraphSpacing(); }},
    {"paragraphSpacingBefore", [](const RivletParagraphStyle& p) -> Value { return p.paragraphSpacingBefore(); }},
    {"tailIndent", [](const RivletParagraphStyle& p) -> Value { return p.tailIndent(); }},
};

// Linear search by exact, case-sensitive name; with a duplicate name the first row would win. A
// miss gives the end of the table passed in, so callers must compare with that same table's end.
// Taking the array by reference keeps its length for std::end.
template <class Table>
auto findProperty(const Table& table, std::string_view name)
{
    return std::find_if(std::begin(table), std::end(table), [&](const auto& p) { return p.name == name; });
}

// The element's own value at the key path: a getter's name, "fontDescriptor.<getter>",
// "paragraphStyle.<getter>" or "attributes.<HTML attribute name>"; nil for an unknown key.
Value ownValue(const RVHTMLElement& element, std::string_view keyPath)
{
    // For "fontDescriptor.pointSize" the dot is at 14, giving the object "fontDescriptor" and the
    // key "pointSize".
    const std::size_t dot = keyPath.find('.');
    if (dot == std::string_view::npos) {
        auto found = findProperty(ElementProperties, keyPath);
        return found == std::end(ElementProperties) ? std::nullopt : found->read(element);
    }
    const std::string_view object = keyPath.substr(0, dot);
    // Later dots stay in the key: "attributes.a.b" looks up "a.b". A path ending in its dot gives
    // an empty key, as substr accepts a start equal to the length.
    const std::string_view key = keyPath.substr(dot + 1);
    if (object == "fontDescriptor") {
        auto found = findProperty(FontProperties, key);
        return found == std::end(FontProperties) ? std::nullopt : found->read(element.fontDescriptor());
    }
    if (object == "paragraphStyle") {
        auto found = findProperty(ParagraphProperties, key);
        return found == std::end(ParagraphProperties) ? std::nullopt : found->read(element.paragraphStyle());
    }
    if (object == "attributes") {
        auto found = element.attributes().find(key);
        return found == element.attributes().end() ? std::nullopt : Value(found->second);
    }
    return std::nullopt;
}

// Whether a value defers to the parent's: nil, a number 0 (false included) or "inherit".
bool defersToParent(const Value& value)
{
    if (!value)
        return true;
    // A flag that is false on the element but true on an ancestor therefore reads as true, and a
    // letterSpacing of 0 under a parent's 1.5 reads as 1.5.
    if (value->isNumber())
        return value->doubleValue() == 0;
    // Only the exact lower-case word defers; "Inherit" or a padded " inherit" is kept as an
    // ordinary value.
    const std::string* text = value->string();
    return text && *text == "inherit";
}

} // namespace

// Each step replaces the value outright, even with nil: an element's 0 below a root that has nil
// gives nil, not 0. An unknown key is nil at each level, so it climbs to the root before nil is
// returned.
std::optional<fd::AttributeValue> RVHTMLElement::valueForKeyPathWithInheritance(std::string_view keyPath) const
{
    // Climbs in a loop rather than by recursion, so that deep trees cannot exhaust the stack.
    // The root's value is answered as it is, even when it is 0 or "inherit".
    Value value = ownValue(*this, keyPath);
    // The parent is tested first, so the loop ends at the root whatever its value is.
    for (auto parent = parentElementNode(); parent && defersToParent(value); parent = parent->parentElementNode())
        value = ownValue(*parent, keyPath);
    return value;
}

} // namespace quill
