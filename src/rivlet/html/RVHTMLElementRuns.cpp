// The run attributes of the element tree's text: the dictionary each element's runs take, shared
// between elements of equal style.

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

namespace elementtext {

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

} // namespace elementtext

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

} // namespace quill
