// The texts of the special elements: text, line breaks, rules, divisions, anchors and
// attachments.

#include "rivlet/html/RVHTMLElementTextParts.h"

#include "platform/foundation/RecentValues.h"
#include "platform/graphics/UIFont.h"
#include "rivlet/text/NSAttributedStringRivlet.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/html/RVHTMLDialect.h"
#include "rivlet/html/RVHTMLElement.h"
#include "rivlet/text/RivletFontCache.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

namespace quill {

namespace fd = platform::foundation;
namespace gr = platform::graphics;
using fd::AttributeValue;
using fd::Range;
using namespace elementtext;

// Keeps its own copy of the bytes, so the view passed in need only be valid during the call. Texts
// of up to InlineCapacity bytes stay inside the element and cost no allocation.
RVTextHTMLElement::RVTextHTMLElement(std::string_view text)
    : RVHTMLElement("#TEXT#", {})
    , size_(text.size())
{
    char* characters = inline_;
    if (size_ > InlineCapacity) {
        // The new bytes start out uninitialised; the copy below fills all size_ of them. No
        // terminator is added, so the length has to come from size_.
        heap_ = std::make_unique_for_overwrite<char[]>(size_);
        characters = heap_.get();
    }
    std::copy(text.begin(), text.end(), characters);
}

bool RVTextHTMLElement::isWhitespace() const
{
    // An empty text counts as whitespace, because all_of is true for an empty range. Only these
    // five ASCII characters count: a no-break space is two other bytes in UTF-8 and makes the
    // answer false.
    const std::string_view text = content();
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; });
}

void RVTextHTMLElement::appendRichText(MutableAttributedString& out) const
{
    if (hasRichText())
        out.appendUTF8Characters(content(), sharedRunAttributes(out));
}

std::string RVTextHTMLElement::description() const
{
    return "<RVTextHTMLElement content='" + text() + "'>";
}

void RVTextHTMLElement::appendDebugDescription(std::string& out, int level) const
{
    out += std::string(static_cast<std::size_t>(std::min(level, 64)) * 3, ' ') + "\"";
    // A blank is only noted here and written once a later character arrives, so a run of blanks
    // becomes one space and trailing blanks vanish. Leading ones vanish because the output still
    // ends in the opening quote: "  a \n b " is shown as "a b".
    bool space = false;
    for (char c : content()) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            space = true;
            continue;
        }
        if (space && out.back() != '"')
            out += ' ';
        space = false;
        out += c;
    }
    out += "\"\n";
}

void RVBreakHTMLElement::appendRichText(MutableAttributedString& out) const
{
    if (hasRichText())
        appendRun(out, u"\n", *this);
}

bool RVHorizontalRuleHTMLElement::isPageBreak() const
{
    // The whole attribute value has to match, so a rule with a further class name beside this one
    // is an ordinary rule.
    return attribute("class") == RVHTMLDialect::PageBreakClass;
}

void RVHorizontalRuleHTMLElement::appendRichText(MutableAttributedString& out) const
{
    if (!hasRichText())
        return;
    // Both kinds of rule are a single newline in the text and differ only in the marker attribute
    // added to this dictionary.
    AttributeDictionary attributes = attributesForAttributedStringRepresentation();
    if (isPageBreak())
        attributes.insert_or_assign(RVPageBreakAttribute, true);
    else
        attributes.insert_or_assign(RVHorizontalRuleStyleAttribute, true);
    appendRun(out, u"\n", std::move(attributes));
}

void RVDivHTMLElement::appendRichText(MutableAttributedString& out) const
{
    // Taken before the children append, so that markFootnoteTable can tell whether this element
    // added any text.
    const std::size_t start = out.length();
    RVHTMLElement::appendRichText(out);
    markFootnoteTable(out, start);
}

void RVHTMLElement::markFootnoteTable(MutableAttributedString& out, std::size_t start) const
{
    // Only the last character is marked: if the text grew from 100 to 120, the range is {119, 1}.
    // The length test comes first and also keeps length() - 1 from wrapping below zero.
    if (out.length() > start && tag() == RVHTMLTag::Div && attribute("id") == RVHTMLDialect::FootnoteTableId)
        out.addAttribute(RVTextIsFootnoteTableAttribute, "1", Range{out.length() - 1, 1});
}

void RVAnchorHTMLElement::applyStyleDictionary(const RVCSSStyle& styles, const StyleValues& values)
{
    RVHTMLElement::applyStyleDictionary(styles, values);
    // Read from the style itself, since StyleValues has no slot for this property. A colour that
    // can't be parsed leaves the earlier one in place.
    if (const std::string* color = styles.stringValue("active:color"))
        if (auto parsed = RVColorCreateWithHTMLName(*color))
            highlightedTextColor_ = *parsed;
}

void RVAnchorHTMLElement::appendRichText(MutableAttributedString& out) const
{
    const std::size_t start = out.length();
    RVHTMLElement::appendRichText(out);
    if (out.length() <= start || !highlightedTextColor_)
        return;
    // Every run of the link's text takes the highlight attributes (as addAttributes would give
    // them); runs that share a dictionary share the one made from it. The link's own text runs
    // mostly have them already (see sharedRunAttributes).
    const AttributeValue color = pooled(*highlightedTextColor_);
    // Collected first and applied after the loop, so the run indexes are read from a string that
    // is not changing.
    std::vector<std::pair<Range, std::shared_ptr<const AttributeDictionary>>> changes;
    std::shared_ptr<const AttributeDictionary> from;
    std::shared_ptr<const AttributeDictionary> made;
    for (std::size_t run = out.runIndexAt(start); run < out.runCount(); ++run) {
        const Range range = out.runRangeAt(run);
        // The first run may begin before the link when earlier text has the same attributes. With
        // a run of {10, 20} and start 15, only {15, 15} is changed.
        const std::size_t at = std::max(range.location, start);
        auto attributes = out.sharedAttributesAtIndex(at);
        if (attributes != from) {
            from = attributes;
            if (hasLinkHighlightAttributes(*attributes, color)) {
                // Here made and from become the same dictionary, so the test below records no
                // change for the run.
                made = std::move(attributes);
            } else {
                AttributeDictionary changed = attributes->copyWithRoom(2);
                addLinkHighlightAttributes(changed, color);
                made = std::make_shared<const AttributeDictionary>(std::move(changed));
            }
        }
        if (made != from)
            changes.emplace_back(Range{at, range.end() - at}, made);
    }
    for (const auto& [range, attributes] : changes)
        out.setSharedAttributes(attributes, range);
}

void RVTextAttachmentHTMLElement::applyStyleDictionary(const RVCSSStyle& styles, const StyleValues& values)
{
    RVHTMLElement::applyStyleDictionary(styles, values);
    // Must follow the base call, which reads the float. As a block, the attachment gets a newline
    // after it in appendRichText.
    if (floatStyle_ != FloatNone)
        displayStyle_ = DisplayBlock;
    if (textAttachment_) {
        textAttachment_->setWrapAlignment(floatStyle_);
        // A zero size means none is known yet; a size already known is not replaced by the styled
        // one.
        if (textAttachment_->originalSize() == Size{})
            textAttachment_->setOriginalSize(size_);
    }
}

void RVTextAttachmentHTMLElement::appendRichText(MutableAttributedString& out) const
{
    if (!hasRichText())
        return;
    // U+FFFC, the object replacement character, holds the attachment's place in the text.
    appendRun(out, u"\uFFFC", *this);
    if (displayStyle_ != DisplayInline)
        appendRun(out, u"\n", *this);
}

} // namespace quill
