// The rich text of the element tree: run attributes, the general element text with its
// paragraph and list marks, and the texts of the special elements.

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

namespace {

// Equal fonts, colours and paragraph styles made on one thread become one object: the
// dictionaries of runs made apart then hold the same values (compared by pointer first), and a
// long document keeps one copy of each. A pool that fills up starts again.
template <class T>
std::shared_ptr<const T> pooled(T value)
{
    static constexpr std::size_t MaximumPooled = 1024;
    thread_local std::unordered_multimap<std::size_t, std::shared_ptr<const T>> pool;
    const std::size_t hash = value.hash();
    for (auto [at, end] = pool.equal_range(hash); at != end; ++at) {
        if (*at->second == value)
            return at->second;
    }
    if (pool.size() >= MaximumPooled)
        pool.clear();
    auto shared = std::make_shared<const T>(std::move(value));
    pool.emplace(hash, shared);
    return shared;
}

// The paragraph style attribute made from a rich-text paragraph style.
std::shared_ptr<const gr::NSParagraphStyle> platformStyle(const RivletParagraphStyle& style)
{
    return pooled(style.createCTParagraphStyle());
}

// An array of the objects (lists or blocks, compared by identity). The runs of one list or
// block ask for the same array many times over: the last few made on this thread are taken
// again when they hold the same objects, so that those runs share one array.
template <class T>
std::shared_ptr<const fd::ObjectArray> objectArray(const std::vector<std::shared_ptr<T>>& objects)
{
    using ArrayPtr = std::shared_ptr<const fd::ObjectArray>;
    thread_local fd::RecentValues<ArrayPtr, 4> made;
    const auto holdsObjects = [&](const ArrayPtr& array) {
        if (array->count() != objects.size())
            return false;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if ((*array)[i].get() != static_cast<const fd::Object*>(objects[i].get()))
                return false;
        }
        return true;
    };
    if (const ArrayPtr* array = made.find(holdsObjects))
        return *array;
    std::vector<fd::ObjectPtr> items(objects.begin(), objects.end());
    return made.remember(std::make_shared<const fd::ObjectArray>(std::move(items)));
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

// Table and definition-list structure. A row, a term and a definition are paragraphs of their
// own; the cells of a row are separated by tabs. Whitespace directly inside the structure
// elements (between rows, cells or items) is layout of the source, not text.
bool isTableCell(RVHTMLTag tag) { return tag == RVHTMLTag::Td || tag == RVHTMLTag::Th; }
bool isParagraphItem(RVHTMLTag tag) { return tag == RVHTMLTag::Tr || tag == RVHTMLTag::Dt || tag == RVHTMLTag::Dd; }
bool startsParagraph(RVHTMLTag tag) { return isParagraphItem(tag) || tag == RVHTMLTag::Table || tag == RVHTMLTag::Dl; }
bool isStructureContainer(RVHTMLTag tag)
{
    switch (tag) {
    case RVHTMLTag::Table:
    case RVHTMLTag::Thead:
    case RVHTMLTag::Tbody:
    case RVHTMLTag::Tfoot:
    case RVHTMLTag::Tr:
    case RVHTMLTag::Dl:
        return true;
    default:
        return false;
    }
}

bool isWhitespaceText(const RVHTMLElement& element)
{
    const RVTextHTMLElement* text = element.asTextElement();
    return text && text->isWhitespace();
}

} // namespace

AttributeDictionary RVHTMLElement::attributesForAttributedStringRepresentation() const
{
    return runAttributes(true);
}

AttributeDictionary RVHTMLElement::runAttributes(bool withLink) const
{
    const InheritedStyle& s = style();
    const bool link = withLink && s.link;
    AttributeDictionary attributes;
    std::optional<gr::UIFont> font = s.fontDescriptor.newMatchingFont();
    // Room for exactly the entries added below: the dictionary lives as long as the text.
    const bool hasLists = s.paragraphStyle.textLists() && !s.paragraphStyle.textLists()->empty();
    const bool hasBlocks = s.paragraphStyle.textBlocks() && !s.paragraphStyle.textBlocks()->empty();
    attributes.reserve((textAttachment_ ? 3 : 0) + (font ? 1 : 0) + (link ? 2 : 0) + (s.anchorName ? 1 : 0) +
                       (s.strikeOut ? 1 : 0) + (s.underlineStyle != 0 ? 1 : 0) + (s.textColor ? 1 : 0) +
                       (s.backgroundColor ? 1 : 0) + (s.superscriptStyle != 0 ? 1 : 0) + 1 + (s.shadows.empty() ? 0 : 1) +
                       (s.letterSpacing != 0 ? 1 : 0) + (s.headerLevel != 0 ? 1 : 0) + (hasLists ? 1 : 0) +
                       (hasBlocks ? 1 : 0) + (s.backgroundStrokeColor ? 1 : 0) + (s.backgroundStrokeWidth != 0 ? 1 : 0) +
                       (s.backgroundCornerRadius != 0 ? 1 : 0));
    if (textAttachment_) {
        if (font) {
            const gr::UIFontMetrics metrics = font->lineMetrics();
            textAttachment_->adjustVerticalAlignmentForFont(metrics.ascent, metrics.descent, metrics.leading);
        }
        attributes.emplace(kCTRunDelegateAttributeName, createEmbeddedObjectRunDelegate(textAttachment_));
        attributes.emplace(NSAttachmentAttributeName, std::shared_ptr<const RVTextAttachment>(textAttachment_));
        attributes.emplace(RVAttachmentParagraphSpacingAttribute, s.paragraphStyle.paragraphSpacing());
    }
    if (font)
        attributes.emplace(kCTFontAttributeName, pooled(std::move(*font)));
    if (link)
        addLinkAttributes(attributes);
    if (s.anchorName)
        attributes.emplace(RVAnchorAttribute, *s.anchorName);
    if (s.strikeOut)
        attributes.emplace(RVStrikeOutAttribute, true);
    if (s.underlineStyle != 0)
        attributes.emplace(kCTUnderlineStyleAttributeName, s.underlineStyle);
    if (s.textColor)
        attributes.emplace(kCTForegroundColorAttributeName, pooled(*s.textColor));
    if (s.backgroundColor)
        attributes.emplace(NSBackgroundColorAttributeName, pooled(*s.backgroundColor));
    if (s.superscriptStyle != 0)
        attributes.emplace(kCTSuperscriptAttributeName, s.superscriptStyle);
    attributes.emplace(kCTParagraphStyleAttributeName, platformStyle(s.paragraphStyle));
    if (!s.shadows.empty())
        attributes.emplace(RVShadowsAttribute, std::make_shared<const RVShadowList>(s.shadows));
    if (s.letterSpacing != 0)
        attributes.emplace(kCTKernAttributeName, s.letterSpacing);
    if (s.headerLevel != 0)
        attributes.emplace(RVHeaderLevelAttribute, s.headerLevel);
    if (hasLists)
        attributes.emplace(RVTextListsAttribute, objectArray(*s.paragraphStyle.textLists()));
    if (hasBlocks)
        attributes.emplace(RVTextBlocksAttribute, objectArray(*s.paragraphStyle.textBlocks()));
    if (s.backgroundStrokeColor)
        attributes.emplace(RVBackgroundStrokeColorAttribute, pooled(*s.backgroundStrokeColor));
    if (s.backgroundStrokeWidth != 0)
        attributes.emplace(RVBackgroundStrokeWidthAttribute, s.backgroundStrokeWidth);
    if (s.backgroundCornerRadius != 0)
        attributes.emplace(RVBackgroundCornerRadiusAttribute, s.backgroundCornerRadius);
    return attributes;
}

namespace {

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool sameParagraphStyle(const RivletParagraphStyle& a, const RivletParagraphStyle& b)
{
    // Numbers bit for bit; lists and blocks by identity, as run attributes tell them apart.
    return a.alignment() == b.alignment() && a.baseWritingDirection() == b.baseWritingDirection() &&
           sameBits(a.firstLineHeadIndent(), b.firstLineHeadIndent()) && sameBits(a.headIndent(), b.headIndent()) &&
           sameBits(a.tailIndent(), b.tailIndent()) && sameBits(a.defaultTabInterval(), b.defaultTabInterval()) &&
           sameBits(a.paragraphSpacing(), b.paragraphSpacing()) &&
           sameBits(a.paragraphSpacingBefore(), b.paragraphSpacingBefore()) &&
           sameBits(a.paragraphLineSpacing(), b.paragraphLineSpacing()) &&
           sameBits(a.lineHeightMultiple(), b.lineHeightMultiple()) &&
           sameBits(a.minimumLineHeight(), b.minimumLineHeight()) &&
           sameBits(a.maximumLineHeight(), b.maximumLineHeight()) && a.tabStops() == b.tabStops() &&
           a.textLists() == b.textLists() && a.textBlocks() == b.textBlocks();
}

bool sameShadows(const std::vector<RVCSSShadow>& a, const std::vector<RVCSSShadow>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RVCSSShadow& x, const RVCSSShadow& y) {
        return sameBits(x.offsetWidth, y.offsetWidth) && sameBits(x.offsetHeight, y.offsetHeight) &&
               sameBits(x.blur, y.blur) && x.color == y.color;
    });
}

} // namespace

// What tells run styles apart for their attributes: everything the run attributes are made
// from but an attachment and a link. Equal run styles make equal dictionaries; numbers compare
// bit for bit and lists and blocks by identity, so that "equal" never joins what the
// dictionaries would tell apart.
struct RVHTMLElement::RunStyle {
    static std::size_t hashOf(const InheritedStyle& s)
    {
        std::size_t h = static_cast<std::size_t>(s.fontDescriptor.hash());
        h = fd::hashCombine(h, std::bit_cast<std::uint64_t>(s.paragraphStyle.headIndent()));
        h = fd::hashCombine(h, std::bit_cast<std::uint64_t>(s.paragraphStyle.firstLineHeadIndent()));
        h = fd::hashCombine(h, s.textColor ? s.textColor->hash() : 0);
        h = fd::hashCombine(h, static_cast<std::size_t>(s.underlineStyle + 3 * s.headerLevel));
        // The innermost list and block, so that the items of many lists do not share one hash.
        const auto& lists = s.paragraphStyle.textLists();
        const auto& blocks = s.paragraphStyle.textBlocks();
        h = fd::hashCombine(h, std::hash<const void*>{}(lists && !lists->empty() ? lists->back().get() : nullptr));
        h = fd::hashCombine(h, std::hash<const void*>{}(blocks && !blocks->empty() ? blocks->back().get() : nullptr));
        return h;
    }

    static bool same(const InheritedStyle& a, const InheritedStyle& b)
    {
        // The font descriptor as the font cache tells descriptors apart, and its small capitals.
        return a.fontDescriptor == b.fontDescriptor &&
               a.fontDescriptor.smallCapsFeature() == b.fontDescriptor.smallCapsFeature() &&
               sameParagraphStyle(a.paragraphStyle, b.paragraphStyle) && a.textColor == b.textColor &&
               a.backgroundColor == b.backgroundColor && a.backgroundStrokeColor == b.backgroundStrokeColor &&
               a.anchorName == b.anchorName && a.underlineStyle == b.underlineStyle &&
               a.superscriptStyle == b.superscriptStyle && a.headerLevel == b.headerLevel &&
               a.strikeOut == b.strikeOut && sameBits(a.letterSpacing, b.letterSpacing) &&
               sameBits(a.backgroundStrokeWidth, b.backgroundStrokeWidth) &&
               sameBits(a.backgroundCornerRadius, b.backgroundCornerRadius) && sameShadows(a.shadows, b.shadows);
    }
};

std::shared_ptr<const AttributeDictionary> RVHTMLElement::sharedRunAttributes(MutableAttributedString& text) const
{
    // An attachment's attributes are its own, and making them adjusts the attachment.
    if (textAttachment_)
        return text.sharedAttributes(attributesForAttributedStringRepresentation());
    // Kept with the style, so that the elements sharing it share them.
    if (!style_)
        style_ = std::make_shared<InheritedStyle>();
    std::shared_ptr<const AttributeDictionary>& cached = style_->runAttributes;
    if (cached)
        return cached;

    // Elements apart often have equal styles (every bold run of a plain paragraph): the
    // dictionary of an equal style made before on this thread is taken again. The memo holds
    // the styles themselves: shared, they are never changed in place again (see ownStyle).
    // Bounded: a memo that fills up starts again.
    static constexpr std::size_t MaximumRemembered = 512;
    using Remembered = std::pair<std::shared_ptr<const InheritedStyle>, std::shared_ptr<const AttributeDictionary>>;
    thread_local std::unordered_multimap<std::size_t, Remembered> memo;
    // Fonts made before the font overrides changed are not taken again.
    thread_local std::uint64_t memoGeneration = 0;
    if (const std::uint64_t generation = detail::fontCacheGeneration(); generation != memoGeneration) {
        memo.clear();
        memoGeneration = generation;
    }
    // The memo holds the attributes without a link: a link's URL and GUID are its own, but the
    // rest of its style is that of every other link of the document, made once.
    const InheritedStyle& s = *style_;
    std::shared_ptr<const AttributeDictionary> unlinked;
    const std::size_t hash = RunStyle::hashOf(s);
    for (auto [at, end] = memo.equal_range(hash); at != end && !unlinked; ++at) {
        if (RunStyle::same(*at->second.first, s))
            unlinked = at->second.second;
    }
    if (!unlinked) {
        unlinked = std::make_shared<const AttributeDictionary>(runAttributes(false));
        if (memo.size() >= MaximumRemembered)
            memo.clear();
        memo.emplace(hash, Remembered(style_, unlinked));
    }
    if (!s.link)
        return cached = unlinked;
    // The text of a link takes its anchor's highlight attributes; made here with the link's, the
    // anchor finds them set once its text is written and has no runs to change.
    const RVAnchorHTMLElement* anchor = nullptr;
    std::shared_ptr<RVHTMLElement> parent;
    for (const RVHTMLElement* element = this; element && !anchor; element = parent.get()) {
        if (element->tag() == RVHTMLTag::A)
            anchor = dynamic_cast<const RVAnchorHTMLElement*>(element);
        parent = element->parentElementNode();
    }
    const bool highlighted = anchor && anchor->highlightedTextColor();
    AttributeDictionary linked = unlinked->copyWithRoom(highlighted ? 4 : 2);
    addLinkAttributes(linked);
    if (highlighted)
        addLinkHighlightAttributes(linked, pooled(*anchor->highlightedTextColor()));
    return cached = std::make_shared<const AttributeDictionary>(std::move(linked));
}

void RVHTMLElement::addLinkAttributes(AttributeDictionary& attributes) const
{
    attributes.emplace(RVLinkAttribute, std::make_shared<const URL>(*style().link));
    attributes.emplace(RVGUIDAttribute, style().linkGUID);
}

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

// ---- Special elements ------------------------------------------------------------------------

RVTextHTMLElement::RVTextHTMLElement(std::string_view text)
    : RVHTMLElement("#TEXT#", {})
    , size_(text.size())
{
    char* characters = inline_;
    if (size_ > InlineCapacity) {
        heap_ = std::make_unique_for_overwrite<char[]>(size_);
        characters = heap_.get();
    }
    std::copy(text.begin(), text.end(), characters);
}

bool RVTextHTMLElement::isWhitespace() const
{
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
    return attribute("class") == RVHTMLDialect::PageBreakClass;
}

void RVHorizontalRuleHTMLElement::appendRichText(MutableAttributedString& out) const
{
    if (!hasRichText())
        return;
    AttributeDictionary attributes = attributesForAttributedStringRepresentation();
    if (isPageBreak())
        attributes.insert_or_assign(RVPageBreakAttribute, true);
    else
        attributes.insert_or_assign(RVHorizontalRuleStyleAttribute, true);
    appendRun(out, u"\n", std::move(attributes));
}

void RVDivHTMLElement::appendRichText(MutableAttributedString& out) const
{
    const std::size_t start = out.length();
    RVHTMLElement::appendRichText(out);
    markFootnoteTable(out, start);
}

void RVHTMLElement::markFootnoteTable(MutableAttributedString& out, std::size_t start) const
{
    if (out.length() > start && tag() == RVHTMLTag::Div && attribute("id") == RVHTMLDialect::FootnoteTableId)
        out.addAttribute(RVTextIsFootnoteTableAttribute, "1", Range{out.length() - 1, 1});
}

void RVAnchorHTMLElement::applyStyleDictionary(const RVCSSStyle& styles, const StyleValues& values)
{
    RVHTMLElement::applyStyleDictionary(styles, values);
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
    std::vector<std::pair<Range, std::shared_ptr<const AttributeDictionary>>> changes;
    std::shared_ptr<const AttributeDictionary> from;
    std::shared_ptr<const AttributeDictionary> made;
    for (std::size_t run = out.runIndexAt(start); run < out.runCount(); ++run) {
        const Range range = out.runRangeAt(run);
        const std::size_t at = std::max(range.location, start);
        auto attributes = out.sharedAttributesAtIndex(at);
        if (attributes != from) {
            from = attributes;
            if (hasLinkHighlightAttributes(*attributes, color)) {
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
    if (floatStyle_ != FloatNone)
        displayStyle_ = DisplayBlock;
    if (textAttachment_) {
        textAttachment_->setWrapAlignment(floatStyle_);
        if (textAttachment_->originalSize() == Size{})
            textAttachment_->setOriginalSize(size_);
    }
}

void RVTextAttachmentHTMLElement::appendRichText(MutableAttributedString& out) const
{
    if (!hasRichText())
        return;
    appendRun(out, u"\uFFFC", *this);
    if (displayStyle_ != DisplayInline)
        appendRun(out, u"\n", *this);
}

// ---- List items ------------------------------------------------------------------------------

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
