/*
 * Turns the attributes of a run or paragraph into CSS text, and that text into an inline style for
 * fragments or a numbered class otherwise. A run passes through in two steps: spanKey gathers
 * pointers to cached CSS strings and small codes, then runStyle joins them into one string.
 * Because keys hold addresses, the cached strings must stay in place while keys are in use.
 * Classes are numbered in order of first use, so the order of calls decides the names.
 */
#include "rivlet/html/RVHTMLWriterBuild.h"


namespace quill::html_writer_detail {

const std::string& Build::fontCSS(const DictionaryInfo& info, const AttributeDictionary& attributes)
{
    return fontCSS_.get(objectOf(info.font), [&] {
        auto descriptor = fontDescriptor(attributes);
        if (!descriptor)
            return std::string();
        // Printing takes 2 points off before scaling: 14 points at a text scale of 2 gives (14 -
        // 2) / 2 = 6.
        double size = descriptor->pointSize() - (writer_.forPrint() ? 2 : 0);
        descriptor->setPointSize(size / writer_.textScale());
        return descriptor->cssStyleRepresentation();
    });
}

// Looks up by object address first, for neighbouring paragraphs that share a style, then by the
// settings' values, so equal styles in different objects share one entry. The last result is kept
// as a pointer, so entries must not move when others are added.
const ParagraphStyleInfo& Build::paragraphStyleInfo(const DictionaryInfo& info)
{
    const Object* object = objectOf(info.paragraphStyle);
    if (object == lastParagraphStyle_)
        return *lastParagraphStyleInfo_;
    lastParagraphStyle_ = object;
    const auto* style = dynamic_cast<const platform::graphics::NSParagraphStyle*>(object);
    if (!style)
        return *(lastParagraphStyleInfo_ = &noParagraphStyle_);
    auto [found, added] = paragraphStyles_.try_emplace(ParagraphSettings(*style));
    if (added) {
        const RivletParagraphStyle paragraph(*style);
        found->second.present = true;
        found->second.css = paragraph.cssStyleRepresentation().value_or("");
        found->second.baseWritingDirection = paragraph.baseWritingDirection();
    }
    return *(lastParagraphStyleInfo_ = &found->second);
}

// What a run's span style is made of: its font (unless the paragraph has one font), spacing,
// colours, decoration and vertical alignment.
SpanKey Build::spanKey(const DictionaryInfo& info, const AttributeDictionary& attributes, bool singleFont)
{
    SpanKey key;
    if (!singleFont)
        key.font = &fontCSS(info, attributes);
    // NaN passes the test against 0, hence the separate finite check.
    if (double kern = info.kern ? info.kern->doubleValue() : 0; kern != 0 && std::isfinite(kern))
        key.kern = kern;
    if (info.foreground) {
        key.foreground = &foregroundCSS_.get(objectOf(info.foreground), [&] {
            auto hex = RVHexStringFromRVColor(foregroundColor(attributes));
            return hex ? format("color:#%@;", *hex) : std::string();
        });
    }
    // Set even when there is no background colour, since runStyle dereferences it untested; white
    // yields an empty string.
    key.background = &backgroundCSS_.get(objectOf(info.background), [&] {
        auto background = backgroundColor(attributes);
        auto hex = background ? RVHexStringFromRVColor(*background) : std::nullopt;
        return hex && *hex != "ffffff" ? format("background-color:#%@;", *hex) : std::string();
    });
    if (info.underline)
        key.decoration = 1;
    else if (info.strikeOut && info.strikeOut->boolValue())
        key.decoration = 2;
    if (info.superscript) {
        // 1 is super and -1 is sub; another number, such as 2, or a value that is no number ends
        // as baseline.
        const std::int64_t value = info.superscript->isNumber() ? info.superscript->integerValue() : 0;
        key.vertical = value == 1 ? 1 : value == -1 ? 2 : 3;
    }
    return key;
}

// The style (fragments) or class of a run's span; empty when there is none.
std::string Build::runStyle(const SpanKey& key)
{
    std::string css;
    if (key.font)
        css += *key.font;
    if (key.kern != 0)
        css += format("letter-spacing:%.0fpx;", key.kern);
    if (key.foreground)
        css += *key.foreground;
    css += *key.background;
    if (key.decoration == 1)
        css += "text-decoration:underline;";
    else if (key.decoration == 2)
        css += "text-decoration:line-through;";
    if (key.vertical)
        css += key.vertical == 1 ? "vertical-align:super;" : key.vertical == 2 ? "vertical-align:sub;" : "vertical-align:baseline;";
    // Returning before classFor keeps an empty style from using up a class number.
    if (css.empty() || fragment_)
        return css;
    return classFor("span", css);
}

std::string Build::classFor(std::string_view tag, const std::string& css)
{
    auto list = styleLookup_.find(tag);
    if (list == styleLookup_.end())
        list = styleLookup_.emplace(std::string(tag), StyleList()).first;
    // Positions count from 1: the first two different span styles become s1 and s2, and repeating
    // the first gives s1 again.
    auto [position, added] = list->second.positions.try_emplace(css, list->second.styles.size() + 1);
    if (added)
        list->second.styles.push_back(css);
    std::string name(tag.substr(0, 1));
    name += std::to_string(position->second);
    return name;
}

// "<div" with the paragraph CSS as a style or class, and ">".
std::string Build::styleTag(std::string_view tag, const std::string& css)
{
    std::string element = "<" + std::string(tag);
    if (fragment_)
        element += " style=\"" + escapeHTMLAttribute(css) + "\">";
    else
        element += " class=\"" + escapeHTMLAttribute(classFor(tag, css)) + "\">";
    return element;
}

} // namespace quill::html_writer_detail
