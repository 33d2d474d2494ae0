// The text of list items: their markers, prefixes and indents.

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

void RVHTMLElement::setHeadIndentsSharingStyle(double indent)
{
    // What a style became is remembered (a few, on this thread) with the style itself: held,
    // neither changes in place any more, as ownStyle copies a shared style before changing it.
    struct Indented {
        std::shared_ptr<InheritedStyle> from;
        std::uint64_t indent = 0; // bit for bit
        std::shared_ptr<InheritedStyle> made;
    };
    thread_local fd::RecentValues<Indented, 8> remembered;
    const std::uint64_t indentBits = std::bit_cast<std::uint64_t>(indent);
    if (style_) {
        if (const Indented* known = remembered.find([&](const Indented& entry) {
                return entry.from == style_ && entry.indent == indentBits;
            })) {
            style_ = known->made;
            return;
        }
    }
    std::shared_ptr<InheritedStyle> from = style_;
    InheritedStyle& style = ownStyle();
    style.paragraphStyle.setHeadIndent(indent);
    style.paragraphStyle.setFirstLineHeadIndent(indent);
    if (from)
        remembered.remember({std::move(from), indentBits, style_});
}

void RVListItemHTMLElement::applyStyleDictionary(const RVCSSStyle& styles, const StyleValues& values)
{
    RVHTMLElement::applyStyleDictionary(styles, values);
    double indent = 0;
    auto parent = parentElementNode();
    for (auto node = parent; node; node = node->parentElementNode()) {
        if (node->isListElement())
            indent += node->listIndent();
        else if (node->tag() == RVHTMLTag::Li)
            indent += node->padding().left;
        else
            break;
    }
    setHeadIndentsSharingStyle(indent + padding_.left + margins_.left);
    if (parent)
        margins_.left += parent->listIndent();
}

namespace {

// Appends a list item's marker; its image, if it has one, is attached to its U+FFFC.
void appendListMarker(MutableAttributedString& out, const RVListItemHTMLElement::ListMarker& marker)
{
    const std::size_t start = out.length();
    out.appendUTF8Characters(marker.text, marker.attributes);
    if (marker.image && start + marker.imageIndex < out.length())
        out.addAttribute(NSAttachmentAttributeName,
                         std::shared_ptr<const RVTextAttachment>(std::make_shared<RVImageTextAttachment>(marker.image)),
                         Range{start + marker.imageIndex, 1});
}

} // namespace

MutableAttributedString RVListItemHTMLElement::listPrefix() const
{
    MutableAttributedString out;
    if (auto marker = listMarker())
        appendListMarker(out, *marker);
    return out;
}

namespace {

// What the attributes of a list marker are made from: the item's paragraph style and font, the
// colour of the list, and whether the marker is drawn.
struct MarkerStyle {
    RivletParagraphStyle paragraph;
    RivletFontDescriptor font;
    std::optional<RVColor> listColor;
    bool drawn = false;

    bool matches(const RivletParagraphStyle& p, const RivletFontDescriptor& f, const std::optional<RVColor>& color,
                 bool isDrawn) const
    {
        return drawn == isDrawn && sameParagraphStyle(paragraph, p) && font == f &&
               font.smallCapsFeature() == f.smallCapsFeature() && listColor == color;
    }
};

} // namespace

std::optional<RVListItemHTMLElement::ListMarker> RVListItemHTMLElement::listMarker() const
{
    const auto& lists = style().paragraphStyle.textLists();
    if (!lists || lists->empty() || !lists->back())
        return std::nullopt;
    std::shared_ptr<RVCSSListStyle> list = lists->back();
    if (auto own = attribute("style"); own && !own->empty()) {
        list = list->copy();
        list->updateFromStyleDictionary(dictionaryOfCSSStyles(*own));
    }
    ListMarker marker;
    if (list->imageName()) {
        // An image the application does not have: the marker of the list kind instead.
        marker.image = resources_ ? RVNamedImage(*list->imageName(), *resources_) : RVNamedImage(*list->imageName());
        if (!marker.image) {
            list = list->copy();
            list->setImageName(std::nullopt);
        }
    }
    const std::int64_t counter = itemIndex_ + list->startingItemNumber();

    const bool drawn = list->type() != RVCSSListStyleTypeNone;
    if (drawn && margins_.left <= 0)
        return std::nullopt;
    std::optional<std::string> prefix = list->prefixWithCounter(counter);
    if (!prefix)
        return std::nullopt;
    marker.text = std::move(*prefix);
    // An image marker is U+FFFC after two tabs inside the text, between tabs outside it.
    marker.imageIndex = list->position() == 1 ? 2 : 1;
    std::shared_ptr<const AttributeDictionary>& attributes = marker.attributes;

    // The items of a list mostly have equal marker attributes: a dictionary made for an equal
    // marker style on this thread is taken again. A few are remembered, for nested lists.
    using Made = std::pair<MarkerStyle, std::shared_ptr<const AttributeDictionary>>;
    thread_local fd::RecentValues<Made, 16> memo;
    thread_local std::uint64_t memoGeneration = 0;
    if (const std::uint64_t generation = detail::fontCacheGeneration(); generation != memoGeneration) {
        memo.clear();
        memoGeneration = generation;
    }
    auto parent = parentElementNode();
    static const std::optional<RVColor> noColor;
    const std::optional<RVColor>& listColor = parent ? parent->textColor() : noColor;
    if (const Made* known = memo.find([&](const Made& made) {
            return made.first.matches(style().paragraphStyle, style().fontDescriptor, listColor, drawn);
        })) {
        attributes = known->second;
        return marker;
    }

    RivletParagraphStyle markerStyle = style().paragraphStyle;
    const double head = style().paragraphStyle.headIndent();
    markerStyle.setFirstLineHeadIndent(head);
    markerStyle.setDefaultTabInterval(100);
    markerStyle.setTabStops(std::nullopt);
    if (drawn)
        markerStyle.addTabStopAtPosition(head - 5, gr::TextAlignmentRight);
    markerStyle.addTabStopAtPosition(head, gr::TextAlignmentLeft);

    AttributeDictionary made;
    RivletFontDescriptor font = style().fontDescriptor;
    font.setBoldTrait(false);
    font.setItalicTrait(false);
    if (auto matched = font.newMatchingFont())
        made.emplace(kCTFontAttributeName, pooled(std::move(*matched)));
    if (listColor)
        made.emplace(kCTForegroundColorAttributeName, pooled(*listColor));
    made.emplace(kCTParagraphStyleAttributeName, platformStyle(markerStyle));
    if (style().paragraphStyle.textBlocks() && !style().paragraphStyle.textBlocks()->empty())
        made.emplace(RVTextBlocksAttribute, objectArray(*style().paragraphStyle.textBlocks()));
    made.emplace(RVTextListsAttribute, objectArray(*lists));
    made.emplace(RVFieldAttribute, std::string(RVFieldAttribute));
    attributes = std::make_shared<const AttributeDictionary>(std::move(made));

    memo.remember({MarkerStyle{style().paragraphStyle, style().fontDescriptor, listColor, drawn}, attributes});
    return marker;
}

void RVListItemHTMLElement::appendRichText(MutableAttributedString& out) const
{
    if (!hasRichText())
        return;
    const std::size_t start = out.length();
    if (auto marker = listMarker())
        appendListMarker(out, *marker);
    const std::size_t contentStart = out.length();
    appendChildrenRichText(out, contentStart);
    if (out.length() > contentStart && out.attribute(RVFieldAttribute, contentStart)) {
        // Content that begins with a marker of its own (a nested list) starts a paragraph after
        // this item's marker: the end of paragraph the marker alone would take goes between them.
        MutableAttributedString marker(out.attributedSubstringFromRange(Range{start, contentStart - start}));
        appendEndOfParagraph(marker);
        out.insertAttributedString(marker.attributedSubstringFromRange(Range{marker.length() - 1, 1}), contentStart);
    }
    if (!endsWithNewline(out, start)) {
        if (out.length() == start)
            appendRun(out, u"\n", *this);
        else
            appendEndOfParagraph(out);
    }
}

} // namespace quill
