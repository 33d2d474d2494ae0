/*
 * Reads single properties out of a run's attribute dictionary and turns them into typed values.
 * Each reader goes through `find`, directly or by way of `number`, `color` or `fontDescriptor`,
 * and then settles what an absent key means: zero, false, black or an empty optional. Nothing here
 * changes the dictionary or keeps state between calls.
 */
#include "rivlet/text/NSDictionaryRivlet.h"

#include "rivlet/text/RVAttributeNames.h"

namespace quill {

using platform::foundation::AttributeValue;

namespace {

// The pointer refers into the dictionary itself, so it must not outlive the entry it points to.
const AttributeValue* find(const AttributeDictionary& attributes, std::string_view key)
{
    auto it = attributes.find(key);
    return it == attributes.end() ? nullptr : &it->second;
}

double number(const AttributeDictionary& attributes, std::string_view key)
{
    const AttributeValue* value = find(attributes, key);
    return value ? value->doubleValue() : 0.0;
}

// The colour is copied out, so the result does not depend on the dictionary's lifetime. A value
// that does not hold a colour object gives nullopt, just like a missing key.
std::optional<UIColor> color(const AttributeDictionary& attributes, std::string_view key)
{
    const AttributeValue* value = find(attributes, key);
    auto object = value ? value->as<UIColor>() : nullptr;
    return object ? std::optional<UIColor>(*object) : std::nullopt;
}

} // namespace

std::optional<RivletFontDescriptor> fontDescriptor(const AttributeDictionary& attributes)
{
    const AttributeValue* value = find(attributes, kCTFontAttributeName);
    auto font = value ? value->as<platform::graphics::UIFont>() : nullptr;
    return font ? std::optional<RivletFontDescriptor>(RivletFontDescriptor::fontDescriptorForCTFont(*font))
                : std::nullopt;
}

// Builds the whole descriptor for one trait, as isItalic does; a caller that needs both can call
// fontDescriptor once and read them from it.
bool isBold(const AttributeDictionary& attributes)
{
    auto descriptor = fontDescriptor(attributes);
    return descriptor && descriptor->boldTrait();
}

bool isItalic(const AttributeDictionary& attributes)
{
    auto descriptor = fontDescriptor(attributes);
    return descriptor && descriptor->italicTrait();
}

bool isUnderline(const AttributeDictionary& attributes)
{
    const AttributeValue* value = find(attributes, kCTUnderlineStyleAttributeName);
    return value && value->integerValue() != 0;
}

bool isStrikethrough(const AttributeDictionary& attributes)
{
    const AttributeValue* value = find(attributes, RVStrikeOutAttribute);
    return value && value->boolValue();
}

std::int64_t headerLevel(const AttributeDictionary& attributes)
{
    const AttributeValue* value = find(attributes, RVHeaderLevelAttribute);
    // The stored number is passed on without a range check.
    return value ? value->integerValue() : 0;
}

bool hasAttachment(const AttributeDictionary& attributes)
{
    // Presence alone decides; the value is not examined.
    return find(attributes, NSAttachmentAttributeName) != nullptr;
}

std::optional<RivletParagraphStyle> paragraphStyle(const AttributeDictionary& attributes)
{
    const AttributeValue* value = find(attributes, kCTParagraphStyleAttributeName);
    auto style = value ? value->as<platform::graphics::NSParagraphStyle>() : nullptr;
    return style ? std::optional<RivletParagraphStyle>(RivletParagraphStyle(*style)) : std::nullopt;
}

UIColor foregroundColor(const AttributeDictionary& attributes)
{
    std::optional<UIColor> text = color(attributes, kCTForegroundColorAttributeName);
    // The count is checked as well as presence: a colour with no components, or with five, falls
    // through to black, so callers always receive a colour with a usable value.
    if (text && text->numberOfComponents() >= 1 && text->numberOfComponents() <= 4)
        return *text;
    return UIColor::blackColor();
}

std::optional<UIColor> backgroundColor(const AttributeDictionary& attributes)
{
    return color(attributes, NSBackgroundColorAttributeName);
}

double kerning(const AttributeDictionary& attributes)
{
    return number(attributes, kCTKernAttributeName);
}

std::optional<UIColor> backgroundStrokeColor(const AttributeDictionary& attributes)
{
    return color(attributes, RVBackgroundStrokeColorAttribute);
}

double backgroundStrokeWidth(const AttributeDictionary& attributes)
{
    return number(attributes, RVBackgroundStrokeWidthAttribute);
}

double backgroundCornerRadius(const AttributeDictionary& attributes)
{
    return number(attributes, RVBackgroundCornerRadiusAttribute);
}

} // namespace quill
