// The rich text of the element tree: the general element text with its paragraph, block and list
// marks, and the helpers its parts share (RVHTMLElementTextParts.h).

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

namespace elementtext {

// The paragraph style attribute made from a rich-text paragraph style.
std::shared_ptr<const gr::NSParagraphStyle> platformStyle(const RivletParagraphStyle& style)
{
    return pooled(style.createCTParagraphStyle());
}

// The range of the last paragraph of the text from `start` to the end of `text` (after the last
// "\n" before its final character).
Range lastParagraphRange(const AttributedString& text, std::size_t start)
{
    const std::u16string& s = text.string();
    const std::size_t end = s.size();
    if (end - start < 2)
        return {start, end - start};
    std::size_t first = end - 1;
    while (first > start && s[first - 1] != u'\n')
        --first;
    return {first, end - first};
}

// Raises the paragraph spacing of every paragraph style in `range` to at least `spacing`. Runs
// are visited one by one, without comparing neighbouring styles: nested blocks call this once per
// level over the same text.
//
// The last paragraphs of many blocks hold the same few dictionaries and are raised to the same
// spacing: what a dictionary became is remembered (a few, on this thread) and given to the runs
// as it is, instead of being copied and looked up again.
void raiseParagraphSpacing(MutableAttributedString& text, Range range, double spacing)
{
    struct Raised {
        std::shared_ptr<const AttributeDictionary> from; // held, so that its address stays its own
        std::uint64_t spacing = 0;                        // bit for bit
        std::shared_ptr<const AttributeDictionary> made;
    };
    thread_local fd::RecentValues<Raised, 8> remembered;
    const std::uint64_t spacingBits = std::bit_cast<std::uint64_t>(spacing);

    const std::size_t end = std::min(range.end(), text.length());
    if (range.location >= end)
        return;
    std::vector<std::pair<Range, std::shared_ptr<const AttributeDictionary>>> changes;
    std::shared_ptr<const AttributeDictionary> lastFrom;
    std::shared_ptr<const AttributeDictionary> lastMade;
    for (std::size_t run = text.runIndexAt(range.location); run < text.runCount(); ++run) {
        const Range runRange = text.runRangeAt(run);
        if (runRange.location >= end)
            break;
        const std::size_t from = std::max(runRange.location, range.location);
        const Range piece{from, std::min(runRange.end(), end) - from};
        std::shared_ptr<const AttributeDictionary> attributes = text.sharedAttributesAtIndex(from);
        const auto found = attributes->find(kCTParagraphStyleAttributeName);
        const AttributeValue* value = found == attributes->end() ? nullptr : &found->second;
        auto style = value ? value->as<gr::NSParagraphStyle>() : nullptr;
        if (style && style->paragraphSpacing() >= spacing)
            continue;
        std::shared_ptr<const AttributeDictionary> made;
        if (attributes == lastFrom) {
            made = lastMade;
        } else {
            if (const Raised* entry = remembered.find([&](const Raised& entry) {
                    return entry.from == attributes && entry.spacing == spacingBits;
                }))
                made = entry->made;
            else {
                gr::NSMutableParagraphStyle changed = style ? gr::NSMutableParagraphStyle(*style) : gr::NSMutableParagraphStyle();
                changed.setParagraphSpacing(spacing);
                const AttributeValue raised = pooled(gr::NSParagraphStyle(changed));
                // As addAttribute would: an equal value leaves the dictionary as it is.
                if (value && *value == raised) {
                    made = attributes;
                } else {
                    AttributeDictionary copy = attributes->copyWithRoom(1);
                    copy.insert_or_assign(kCTParagraphStyleAttributeName, raised);
                    made = std::make_shared<const AttributeDictionary>(std::move(copy));
                }
                remembered.remember({attributes, spacingBits, made});
            }
            lastFrom = attributes;
            lastMade = made;
        }
        if (made == attributes)
            continue;
        if (!changes.empty() && changes.back().second == made && changes.back().first.end() == piece.location)
            changes.back().first.length += piece.length;
        else
            changes.emplace_back(piece, made);
    }
    for (const auto& [r, attributes] : changes)
        text.setSharedAttributes(attributes, r);
}

// Whether the text from `start` to the end of `text` is not empty and ends with "\n".
bool endsWithNewline(const AttributedString& text, std::size_t start)
{
    return text.length() > start && text.string().back() == u'\n';
}

void appendRun(MutableAttributedString& out, std::u16string_view text, AttributeDictionary attributes)
{
    out.appendCharacters(text, out.sharedAttributes(std::move(attributes)));
}

// The attributes a link's text takes from its anchor's highlight colour.
void addLinkHighlightAttributes(AttributeDictionary& attributes, const AttributeValue& color)
{
    attributes.insert_or_assign(RVLinkHighlightColorAttribute, color);
    attributes.insert_or_assign(kCTForegroundColorFromContextAttributeName, true);
}

bool hasLinkHighlightAttributes(const AttributeDictionary& attributes, const AttributeValue& color)
{
    const auto highlight = attributes.find(RVLinkHighlightColorAttribute);
    const auto fromContext = attributes.find(kCTForegroundColorFromContextAttributeName);
    return highlight != attributes.end() && highlight->second == color && fromContext != attributes.end() &&
           fromContext->second == AttributeValue(true);
}

// Appends `text` with the element's run attributes.
void appendRun(MutableAttributedString& out, std::u16string_view text, const RVHTMLElement& element)
{
    out.appendCharacters(text, element.sharedRunAttributes(out));
}

bool isWhitespaceText(const RVHTMLElement& element)
{
    const RVTextHTMLElement* text = element.asTextElement();
    return text && text->isWhitespace();
}

} // namespace elementtext

namespace {

// Elements nested deeper than this give their descendants' text flat, each run with its own
// attributes but without the block and list structure, so that no nesting exhausts the stack.
constexpr int MaxNestingDepth = 512;
thread_local int nestingDepth = 0;

struct NestingGuard {
    NestingGuard() { ++nestingDepth; }
    ~NestingGuard() { --nestingDepth; }
};

} // namespace

void RVHTMLElement::appendChildrenRichText(MutableAttributedString& out, std::size_t ownStart) const
{
    if (nestingDepth >= MaxNestingDepth) {
        std::vector<std::shared_ptr<RVHTMLParserNode>> pending = childNodes();
        std::reverse(pending.begin(), pending.end());
        while (!pending.empty()) {
            auto node = std::move(pending.back());
            pending.pop_back();
            const RVHTMLElement* element = node->asElement();
            if (!element || element->displayStyle() == DisplayNone || element->didOutput())
                continue;
            if (element->asTextElement() || dynamic_cast<const RVBreakHTMLElement*>(element) ||
                element->textAttachment()) {
                if (element->hasRichText())
                    element->appendRichText(out);
                continue;
            }
            auto children = element->childNodes();
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
        return;
    }
    NestingGuard guard;
    ChildWalk walk;
    forEachChildNode([&](const RVHTMLParserNode& child) {
        if (const RVHTMLElement* element = beforeChildRichText(out, child, ownStart, walk))
            element->appendRichText(out);
    });
}

const RVHTMLElement* RVHTMLElement::beforeChildRichText(MutableAttributedString& out, const RVHTMLParserNode& child,
                                                        std::size_t ownStart, ChildWalk& walk) const
{
    const RVHTMLElement* element = child.asElement();
    if (!element || element->displayStyle() == DisplayNone || (isStructureContainer(tag()) && isWhitespaceText(*element)))
        return nullptr;
    if (!element->hasRichText())
        return nullptr;
    // A block inside this element is a paragraph of its own, and so is the text after it:
    // "a<div>b</div>c" in a list item or a div is three paragraphs, not "abc". Lists directly in a
    // list item start their own line, and a rule is a line of its own, already.
    const RVHTMLTag tag = element->tag();
    const bool block = element->displayStyle() != DisplayInline && tag != RVHTMLTag::Hr &&
                       !(element->isListElement() && this->tag() == RVHTMLTag::Li);
    const bool whitespace = isWhitespaceText(*element);
    if (isTableCell(tag)) {
        // An empty cell still takes its tab, so that the columns stay in line.
        if (walk.afterCell)
            appendRun(out, u"\t", *element);
        walk.afterCell = true;
    } else if ((startsParagraph(tag) || block || (walk.afterBlock && !whitespace)) && out.length() > ownStart &&
               !endsWithNewline(out, ownStart)) {
        appendEndOfParagraph(out);
    }
    if (block)
        walk.afterBlock = true;
    else if (!whitespace)
        walk.afterBlock = false;
    return element;
}

bool RVHTMLElement::canAppendRichTextInParts() const
{
    return tag() == RVHTMLTag::Div && displayStyle() != DisplayNone && !textAttachment_ && hasRichText();
}

void RVHTMLElement::beginRichText(MutableAttributedString& out, RichTextParts& parts, int depth) const
{
    // appendGeneralRichText up to its children, for an element without an attachment that is not
    // a list; the caller keeps `depth` below the depth where children are made flat.
    parts.start = out.length();
    parts.depth = depth + 1;
    parts.walk = {};
}

void RVHTMLElement::appendFinishedChildrenRichText(MutableAttributedString& out, RichTextParts& parts,
                                                   const RVHTMLParserNode* until)
{
    // The children's text is made at the depth it has inside the element's appendRichText.
    struct Depth {
        int outer = nestingDepth;
        explicit Depth(int depth) { nestingDepth = depth; }
        ~Depth() { nestingDepth = outer; }
    } depth(parts.depth);
    forEachChildNodeBeforeRemoving(until, [&](const RVHTMLParserNode& child) {
        if (const RVHTMLElement* element = beforeChildRichText(out, child, parts.start, parts.walk))
            element->appendRichText(out);
    });
}

bool RVHTMLElement::beginChildRichText(MutableAttributedString& out, RichTextParts& parts, const RVHTMLElement& child) const
{
    return beforeChildRichText(out, child, parts.start, parts.walk) != nullptr;
}

void RVHTMLElement::endRichText(MutableAttributedString& out, const RichTextParts& parts) const
{
    appendGeneralRichTextEnd(out, parts.start);
    markFootnoteTable(out, parts.start);
}

std::optional<MutableAttributedString> RVHTMLElement::attributedString() const
{
    if (!hasRichText())
        return std::nullopt;
    MutableAttributedString out;
    appendRichText(out);
    return out;
}

bool RVHTMLElement::hasRichText() const
{
    return displayStyle() != DisplayNone && !didOutput();
}

void RVHTMLElement::appendRichText(MutableAttributedString& out) const
{
    if (hasRichText())
        appendGeneralRichText(out);
}

void RVHTMLElement::appendGeneralRichText(MutableAttributedString& out) const
{
    const std::size_t start = out.length();
    if (textAttachment_) {
        appendRun(out, u"\uFFFC", *this);
    } else {
        if (isListElement()) {
            auto parent = parentElementNode();
            if (parent && parent->tag() == RVHTMLTag::Li)
                appendRun(out, u"\n", *this);
        }
        appendChildrenRichText(out, start);
    }
    appendGeneralRichTextEnd(out, start);
}

void RVHTMLElement::appendGeneralRichTextEnd(MutableAttributedString& out, std::size_t start) const
{
    auto parent = parentElementNode();
    const RVHTMLTag tag = this->tag();
    if (displayStyle_ != DisplayInline && tag != RVHTMLTag::Html && tag != RVHTMLTag::Body && tag != RVHTMLTag::Br &&
        !endsWithNewline(out, start)) {
        if (out.length() == start)
            appendRun(out, u"\n", *this);
        else if (parent && (parent->tag() == RVHTMLTag::Div || parent->tag() == RVHTMLTag::Span))
            appendEndOfParagraph(out);
    }
    if (isParagraphItem(tag) && out.length() > start && !endsWithNewline(out, start))
        appendEndOfParagraph(out);

    if (displayStyle_ == DisplayBlock && out.length() > start) {
        const bool insideList =
            parent && (parent->tag() == RVHTMLTag::Li || (parent->isListElement() && parent->displayStyle() == DisplayBlock));
        const Range last = lastParagraphRange(out, start);
        if (!insideList) {
            raiseParagraphSpacing(out, last, style().paragraphStyle.paragraphSpacing());
            if (isListElement())
                out.addAttribute(RVListEndAttribute, "1", last);
        } else if (isListElement()) {
            out.addAttribute(RVListSublevelEndAttribute, "1", last);
        }
    }
}

} // namespace quill
