/*
 * Makes the nodes and elements of a parsed HTML tree, keeps their child lists, and passes text
 * style down from parent to child. An element is chosen by its tag, given its attributes and, for
 * some tags, an attachment; it then inherits before its dir and align are read, because inheriting
 * replaces the whole style pointer. Styles are shared until changed: setters go through ownStyle,
 * which copies a style that others still hold and drops run attributes made from the old values.
 * Child lists are read and changed under each node's own lock, and longer walks work on a copy
 * taken from childNodes.
 */
#include "rivlet/html/RVHTMLElement.h"
#include "rivlet/html/RVHTMLElementReadings.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/UUID.h"
#include "rivlet/css/RVCSSNameTable.h"
#include "rivlet/html/RVHTMLDialect.h"
#include "rivlet/text/RivletFontCache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <thread>
#include <typeinfo>

namespace quill {

namespace fd = platform::foundation;
using platform::graphics::EdgeInsets;
using namespace html_detail;

namespace {

// A run of white space is only noted, and written as one space when the next other character
// arrives, so white space at the end disappears. None is written at the start of `out` or straight
// after a quote character. With `out` ending in a quote, "  a \n b " adds "a b".
void collapseWhitespace(std::string& out, std::string_view text)
{
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            space = true;
            continue;
        }
        if (space && !out.empty() && out.back() != '"')
            out += ' ';
        space = false;
        out += c;
    }
}

struct ChildListBlock;
// The bytes of a child array with FirstCapacity entries, which is the room addChildNode reserves
// for a first child.
constexpr std::size_t ChildListBlockSize =
    sizeof(std::shared_ptr<RVHTMLParserNode>) * RVChildListAllocator<std::shared_ptr<RVHTMLParserNode>>::FirstCapacity;

template <class T, class... Arguments>
std::shared_ptr<T> makeElement(Arguments&&... arguments)
{
    // allocate_shared puts the element and its reference counts in one block, obtained through
    // RecyclingAllocator.
    return std::allocate_shared<T>(RecyclingAllocator<T>(), std::forward<Arguments>(arguments)...);
}

} // namespace

// ---- RVChildListAllocator --------------------------------------------------------------------

void* html_detail::takeKeptChildListBlock()
{
    // Taking and keeping must name the same tag type and size, or they would work on two different
    // stores.
    return ThreadBlocks<ChildListBlock, ChildListBlockSize>::take();
}

bool html_detail::keepChildListBlock(void* block)
{
    return ThreadBlocks<ChildListBlock, ChildListBlockSize>::keep(block);
}

// ---- RVHTMLNodeLock --------------------------------------------------------------------------

void html_detail::RVHTMLNodeLock::waitAndLock() noexcept
{
    // Waiting threads only read the flag and yield, which is cheaper than writing it repeatedly.
    // The exchange decides who gets the lock, since another thread may take it between the read
    // and the exchange; the loser goes back to waiting. Acquire order keeps accesses to the
    // guarded list from moving ahead of the lock.
    do {
        while (taken_.test(std::memory_order_relaxed))
            std::this_thread::yield();
    } while (taken_.test_and_set(std::memory_order_acquire));
}

// ---- RVHTMLParserNode ------------------------------------------------------------------------

RVHTMLParserNode::RVHTMLParserNode(std::string name, RVHTMLAttributeMap attributes)
    : name_(std::move(name))
    , tag_(RVHTMLTagNamed(name_))
    , attributes_(std::move(attributes))
{
}

RVHTMLParserNode::~RVHTMLParserNode()
{
    // Deep trees are taken apart iteratively, so that no nesting depth exhausts the stack.
    ChildList pending = std::move(children_);
    while (!pending.empty()) {
        std::shared_ptr<RVHTMLParserNode> node = std::move(pending.back());
        pending.pop_back();
        // A count of 1 means `pending` held the last reference, so this node ends with this pass
        // of the loop. A node that someone else still holds keeps its children. Moving the
        // children out first leaves the node's own destructor an empty list, so destructors do not
        // nest.
        if (node && node.use_count() == 1) {
            // The guard ends with this block, before `node` is released, so the lock is not
            // touched after its node is gone.
            std::lock_guard guard(node->lock_);
            for (auto& child : node->children_)
                pending.push_back(std::move(child));
            node->children_.clear();
        }
    }
}

// The view points into the stored attribute value: it is valid only until the attributes are
// replaced or the node ends.
std::optional<std::string_view> RVHTMLParserNode::attribute(std::string_view attributeName) const
{
    auto it = attributes_.find(attributeName);
    if (it == attributes_.end())
        return std::nullopt;
    return std::string_view(it->second);
}

const RVCSSElement* RVHTMLParserNode::parentElement() const
{
    // The node it was added to, as parentNode() answers it: none once that node has ended (a
    // node an attachment keeps outlives its parent).
    return parent_.expired() ? nullptr : parentPointer_;
}

// The copied pointers keep the children alive, so a caller can walk them without the lock even if
// the list changes meanwhile.
std::vector<std::shared_ptr<RVHTMLParserNode>> RVHTMLParserNode::childNodes() const
{
    std::lock_guard guard(lock_);
    return {children_.begin(), children_.end()};
}

std::shared_ptr<RVHTMLParserNode> RVHTMLParserNode::lastChildNode() const
{
    std::lock_guard guard(lock_);
    return children_.empty() ? nullptr : children_.back();
}

std::size_t RVHTMLParserNode::childCount() const
{
    std::lock_guard guard(lock_);
    return children_.size();
}

// Null and the node itself are ignored. The parent must already be owned by a shared_ptr:
// otherwise weak_from_this is empty, and the child answers that it has no parent.
void RVHTMLParserNode::addChildNode(const std::shared_ptr<RVHTMLParserNode>& child)
{
    if (!child || child.get() == this)
        return;
    child->parent_ = weak_from_this();
    child->parentPointer_ = this;
    std::lock_guard guard(lock_);
    // The count only goes up, so removing items does not renumber later ones: after two li
    // children were added and let go, the next still gets index 2. Other tags do not advance it.
    if (child->tag_ == RVHTMLTag::Li)
        child->itemIndex_ = itemCount_++;
    // Room for a few children at once: a paragraph's runs would otherwise grow the list one
    // reallocation at a time.
    if (children_.empty())
        children_.reserve(ChildList::allocator_type::FirstCapacity);
    children_.push_back(child);
}

void RVHTMLParserNode::removeChildNode(const RVHTMLParserNode* child)
{
    std::lock_guard guard(lock_);
    // From the end: the child removed is nearly always the last one, and a long body must not
    // be walked for it.
    auto it = std::find_if(children_.rbegin(), children_.rend(), [&](const auto& c) { return c.get() == child; });
    // A reverse iterator's base is the element after the one it shows, hence the step by one
    // before converting. For the last of three children, `it.base()` is the end and
    // `next(it).base()` is the third child. A node that is not in the list changes nothing.
    if (it != children_.rend())
        children_.erase(std::next(it).base());
}

void RVHTMLParserNode::removeAllChildNodes()
{
    // The list is swapped out under the lock but destroyed after it is released, since `dropped`
    // outlives the inner block. Destructors of whole subtrees therefore do not run while other
    // readers wait.
    ChildList dropped;
    {
        std::lock_guard guard(lock_);
        dropped.swap(children_);
    }
}

// Only direct children count: text nodes and text runs are joined in order, and text nested inside
// another child element is left out.
std::string RVHTMLParserNode::text() const
{
    std::string out;
    for (const auto& child : childNodes()) {
        if (auto* textNode = dynamic_cast<const RVHTMLParserTextNode*>(child.get()))
            out += textNode->characters();
        else if (const RVTextHTMLElement* textElement = child->asTextElement())
            out += textElement->content();
    }
    return out;
}

std::string RVHTMLParserNode::description() const
{
    return fd::format("<%@ name='%@'>", className(), name_);
}

std::string RVHTMLParserNode::debugDescription() const
{
    std::string out;
    appendDebugDescription(out, 0);
    return out;
}

void RVHTMLParserNode::appendDebugDescription(std::string& out, int level) const
{
    // Deep outlines stop indenting further rather than growing without bound.
    const std::string indent(static_cast<std::size_t>(std::min(level, 64)) * 3, ' ');
    out += indent + "<" + name_;
    for (const auto& [key, value] : attributes_)
        out += fd::format(" %@=\"%@\"", key, value);
    // Working on a copy means the lock is not held while the descendants are described.
    auto children = childNodes();
    if (children.empty()) {
        out += " \\>\n";
        return;
    }
    out += ">\n";
    for (const auto& child : children)
        child->appendDebugDescription(out, level + 1);
    out += indent + "</" + name_ + ">\n";
}

RVHTMLParserTextNode::RVHTMLParserTextNode(std::string characters)
    : RVHTMLParserNode("#TEXT#", {})
    , characters_(std::move(characters))
{
}

std::string RVHTMLParserTextNode::description() const
{
    return fd::format("<%@ content='%@'>", className(), characters_);
}

void RVHTMLParserTextNode::appendDebugDescription(std::string& out, int level) const
{
    out += std::string(static_cast<std::size_t>(std::min(level, 64)) * 3, ' ') + "\"";
    // The quote just written also keeps white space at the start of the text from becoming a
    // space.
    collapseWhitespace(out, characters_);
    out += "\"\n";
}

// ---- RVShadowList ----------------------------------------------------------------------------

bool RVShadowList::isEqual(const platform::foundation::Object& other) const
{
    const RVShadowList* list = sameType(*this, other);
    if (!list || list->shadows_.size() != shadows_.size())
        return false;
    for (std::size_t i = 0; i < shadows_.size(); ++i) {
        const RVCSSShadow& a = shadows_[i];
        const RVCSSShadow& b = list->shadows_[i];
        if (a.offsetWidth != b.offsetWidth || a.offsetHeight != b.offsetHeight || a.blur != b.blur || !(a.color == b.color))
            return false;
    }
    return true;
}

// Blur and colour are left out, which is allowed: equal lists still hash alike, and lists that
// differ only in those collide and are told apart by isEqual. A field that isEqual ignores must
// not be added here.
std::size_t RVShadowList::hash() const
{
    std::size_t h = shadows_.size();
    for (const RVCSSShadow& s : shadows_)
        h = fd::hashCombine(h, std::hash<double>{}(s.offsetWidth) ^ std::hash<double>{}(s.offsetHeight));
    return h;
}

// ---- RVHTMLElement: making --------------------------------------------------------------------

RVHTMLElement::RVHTMLElement(std::string name, RVHTMLAttributeMap attributes)
    : RVHTMLParserNode(std::move(name), {})
{
    // Most elements, and every text run, have none: then there is nothing to read or keep.
    if (!attributes.empty())
        RVHTMLElement::setAttributes(std::move(attributes));
}

std::shared_ptr<RVTextHTMLElement> RVTextHTMLElement::textElementWithString(std::string_view text)
{
    return makeElement<RVTextHTMLElement>(text);
}

std::shared_ptr<RVHTMLElement> RVHTMLElement::elementWithName(std::string_view name, RVHTMLAttributeMap attributes,
                                                              const RVHTMLBuilderOptions& options)
{
    std::string tag(name);
    switch (RVHTMLTagNamed(name)) {
    case RVHTMLTag::A:
        return makeElement<RVAnchorHTMLElement>(std::move(tag), std::move(attributes));
    case RVHTMLTag::Br:
        return makeElement<RVBreakHTMLElement>(std::move(tag), std::move(attributes));
    case RVHTMLTag::Div:
        return makeElement<RVDivHTMLElement>(std::move(tag), std::move(attributes));
    case RVHTMLTag::Hr:
        return makeElement<RVHorizontalRuleHTMLElement>(std::move(tag), std::move(attributes));
    case RVHTMLTag::Li: {
        auto item = makeElement<RVListItemHTMLElement>(std::move(tag), std::move(attributes));
        // Only list items take the resource folder, and without folders in the options the item's
        // stays unset.
        if (options.folders)
            item->setResourcesFolder(options.folders->resources);
        return item;
    }
    case RVHTMLTag::Style:
        return makeElement<RVStylesheetHTMLElement>(std::move(tag), std::move(attributes));
    case RVHTMLTag::Img:
    case RVHTMLTag::Object:
    case RVHTMLTag::Video:
    case RVHTMLTag::Iframe:
        break;
    // A tag that is neither listed above nor registered becomes a plain element; a registered one
    // joins img, object, video and iframe below.
    default:
        // A tag an attachment class was registered for.
        if (RVTextAttachment::registeredClassForTagName(name))
            break;
        return makeElement<RVHTMLElement>(std::move(tag), std::move(attributes));
    }
    auto element = makeElement<RVTextAttachmentHTMLElement>(std::move(tag), std::move(attributes));
    // The attachment is made from the element, so the element must already hold its attributes and
    // size. It has inherited no style yet; inheritAttributesFromElement hands over the link later.
    element->setTextAttachment(RVTextAttachment::textAttachmentWithElement(*element, options));
    return element;
}

// The constructor gives the base class an empty map and comes here when there are attributes, so
// size and map are set together.
void RVHTMLElement::setAttributes(RVHTMLAttributeMap attributes)
{
    auto number = [&](std::string_view key) {
        auto it = attributes.find(key);
        if (it == attributes.end())
            return 0.0;
        return sanitizedSide(leadingNumber(it->second).value_or(0));
    };
    // The sizes must be read before the next line moves the map away. A missing value, or one
    // without a number, counts as 0.
    size_ = {number("width"), number("height")};
    RVHTMLParserNode::setAttributes(std::move(attributes));
}

// asElement answers non-null only for RVHTMLElement and its subclasses, which is what makes the
// static cast valid.
std::shared_ptr<RVHTMLElement> RVHTMLElement::parentElementNode() const
{
    std::shared_ptr<RVHTMLParserNode> parent = parentNode();
    return parent && parent->asElement() ? std::static_pointer_cast<RVHTMLElement>(std::move(parent)) : nullptr;
}

// Fields are listed by hand: one added to InheritedStyle must be added here too, or each copy made
// by ownStyle silently resets it to its default.
RVHTMLElement::InheritedStyle::InheritedStyle(const InheritedStyle& other)
    : fontDescriptor(other.fontDescriptor), paragraphStyle(other.paragraphStyle), textColor(other.textColor),
      backgroundColor(other.backgroundColor), backgroundStrokeColor(other.backgroundStrokeColor), link(other.link),
      linkGUID(other.linkGUID), anchorName(other.anchorName), shadows(other.shadows),
      underlineStyle(other.underlineStyle), superscriptStyle(other.superscriptStyle), headerLevel(other.headerLevel),
      strikeOut(other.strikeOut), letterSpacing(other.letterSpacing),
      backgroundStrokeWidth(other.backgroundStrokeWidth), backgroundCornerRadius(other.backgroundCornerRadius)
{
    // The run attributes are not copied: the copy is made to be changed.
}

const RVHTMLElement::InheritedStyle& RVHTMLElement::defaultStyle()
{
    static const InheritedStyle style;
    return style;
}

// With no style yet, a fresh one is made. A style with other holders is copied, so a text run that
// sets an underline leaves its parent's style alone, and a parent changed later leaves its
// children's alone. A sole holder changes it in place, and only the cached run attributes are
// dropped, as they would no longer match.
RVHTMLElement::InheritedStyle& RVHTMLElement::ownStyle()
{
    if (!style_)
        style_ = std::make_shared<InheritedStyle>();
    else if (style_.use_count() > 1)
        style_ = std::make_shared<InheritedStyle>(*style_);
    else
        style_->runAttributes.reset();
    return *style_;
}

void RVHTMLElement::inheritAttributesFromElement(const RVHTMLElement& parent)
{
    // The parent's style is shared, run attributes and all, until either changes it.
    if (!parent.style_)
        parent.style_ = std::make_shared<InheritedStyle>();
    // This replaces any style the element had, so changes of its own must come after inheriting.
    style_ = parent.style_;
    fontVariant_ = parent.fontVariant(); // resolved here, so that no lookup walks a deep tree
    currentTextSize_ = parent.currentTextSize();
    textScale_ = parent.textScale_;
    containsAppleConvertedSpace_ = parent.containsAppleConvertedSpace_;
    isColorInherited_ = true;
    // Kept apart from the style because the element's own font size and family may overwrite the
    // inherited ones, while relative sizes and "inherit" still need the parent's.
    parentPointSize_ = style_->fontDescriptor.pointSize();
    parentFontFamily_ = style_->fontDescriptor.fontFamily();
    // The attachment was made before the element had a link. The values are passed on directly,
    // since setLink would make a new GUID and part this element from the link it inherited.
    if (textAttachment_) {
        textAttachment_->setHyperLinkURL(style_->link);
        textAttachment_->setHyperLinkGUID(style_->linkGUID);
    }
}

void RVHTMLElement::interpretAttributes()
{
    // Most elements, and every text run, have no attributes: nothing to look up.
    if (attributes().empty())
        return;
    // The whole attribute must equal the class name; a list of several classes does not match.
    if (attribute("class") == RVHTMLDialect::AppleConvertedSpaceClass)
        containsAppleConvertedSpace_ = true;
    const auto dir = attribute("dir");
    const auto align = attribute("align");
    if (!dir && !align)
        return;
    // The paragraphs of a page start from one style and take the same direction: they share the
    // style this makes, so that what is made of it next (the cascaded style applied, the runs'
    // attributes) is made once for all of them. What a style became is remembered (a few, on
    // this thread) with the style itself: held, neither changes in place any more, as ownStyle
    // copies a shared style before changing it.
    struct Directed {
        std::shared_ptr<InheritedStyle> from;
        std::optional<std::string> dir;
        std::optional<std::string> align;
        std::shared_ptr<InheritedStyle> made;
    };
    thread_local fd::RecentValues<Directed, 8> remembered;
    if (style_) {
        // The starting style is compared by pointer, not by value. That is sound because an entry
        // holds its style, so the address cannot be reused for another one while the entry exists.
        if (const Directed* known = remembered.find([&](const Directed& entry) {
                return entry.from == style_ && entry.dir == dir && entry.align == align;
            })) {
            style_ = known->made;
            return;
        }
    }
    // Holding the old style raises its count, so ownStyle must make a copy instead of changing it
    // in place. Without this the remembered starting style and the result would be the same
    // object.
    std::shared_ptr<InheritedStyle> from = style_;
    RivletParagraphStyle& paragraph = ownStyle().paragraphStyle;
    // A value other than these three leaves the inherited direction as it was, though the element
    // still gets a style of its own.
    if (dir) {
        if (*dir == "rtl")
            paragraph.setBaseWritingDirection(1);
        else if (*dir == "ltr")
            paragraph.setBaseWritingDirection(0);
        else if (*dir == "auto")
            paragraph.setBaseWritingDirection(-1);
    }
    if (align) {
        if (*align == "justify")
            paragraph.setAlignment(3);
        else if (*align == "left")
            paragraph.setAlignment(0);
        else if (*align == "center")
            paragraph.setAlignment(2);
        else if (*align == "right")
            paragraph.setAlignment(1);
    }
    // An element that had no style has no starting point to compare with, so nothing is
    // remembered. The strings are copied because the views point into this element's attributes,
    // which may end before the entry does.
    if (from)
        remembered.remember({std::move(from), dir ? std::optional<std::string>(*dir) : std::nullopt,
                             align ? std::optional<std::string>(*align) : std::nullopt, style_});
}

void RVHTMLElement::setTextColor(std::optional<RVColor> color)
{
    styleDidChange();
    ownStyle().textColor = std::move(color);
    // Set even when the colour is cleared: having none is then the element's own choice.
    isColorInherited_ = false;
}

void RVHTMLElement::setLink(std::optional<URL> link)
{
    styleDidChange();
    ownStyle().link = std::move(link);
    // Each call makes a new GUID, also for the same URL or when the link is cleared. The
    // attachment is given both afterwards so that it matches the style.
    ownStyle().linkGUID = fd::uuidString();
    if (textAttachment_) {
        textAttachment_->setHyperLinkURL(style().link);
        textAttachment_->setHyperLinkGUID(style().linkGUID);
    }
}

void RVHTMLElement::setTextAttachment(std::shared_ptr<RVTextAttachment> attachment)
{
    styleDidChange();
    textAttachment_ = std::move(attachment);
    if (!textAttachment_)
        return;
    textAttachment_->setVerticalAlignment(textAttachmentAlignment_);
    textAttachment_->setHyperLinkGUID(style().linkGUID);
    // One known side is enough to set a display size. With neither, the attachment keeps the size
    // it came with.
    if (size_.width > 0 || size_.height > 0)
        textAttachment_->setDisplaySize(size_, textAttachment_->maxImageSize());
}

// Climbs until an ancestor has a variant set, and answers 1 at the root. Inheriting stores the
// resolved value, so the climb is only needed for an element that has not inherited or was set
// back to 0.
std::int64_t RVHTMLElement::fontVariant() const
{
    if (fontVariant_ != 0)
        return fontVariant_;
    auto parent = parentElementNode();
    return parent ? parent->fontVariant() : 1;
}

// Resolved like the variant, except that the root falls back to its font's point size.
double RVHTMLElement::currentTextSize() const
{
    if (currentTextSize_ != 0)
        return currentTextSize_;
    auto parent = parentElementNode();
    return parent ? parent->currentTextSize() : style().fontDescriptor.pointSize();
}

const RVCSSStyle& RVHTMLElement::styles() const
{
    // Returned by reference, so the empty style has to outlive the call.
    static const RVCSSStyle none;
    return styles_ ? *styles_ : none;
}

std::shared_ptr<RVCSSListStyle> RVHTMLElement::listStyle() const
{
    auto list = std::make_shared<RVCSSListStyle>(styles());
    if (auto start = attribute("start")) {
        // The clamp comes before the cast because converting a double too large for the integer
        // type is undefined. A start of 5e9 becomes 1000000000, and 2.7 is cut to 2. Without a
        // readable number the list keeps the start its styles gave it.
        if (auto number = leadingNumber(*start))
            list->setStartingItemNumber(static_cast<std::int64_t>(std::clamp(*number, -1e9, 1e9)));
    }
    return list;
}

bool RVHTMLElement::didOutput() const { return didOutput_.load(std::memory_order_acquire); }

// Release here pairs with acquire in didOutput: a thread that sees the flag set also sees what the
// setting thread wrote before it.
void RVHTMLElement::setDidOutput(bool output) { didOutput_.store(output, std::memory_order_release); }

// Looks at direct children only. An element whose children are all hidden or already output
// answers false, while one without children, or with a plain node among them that has no output
// flag, answers true.
bool RVHTMLElement::needsOutput() const
{
    auto children = childNodes();
    if (children.empty())
        return true;
    for (const auto& child : children) {
        const RVHTMLElement* element = child->asElement();
        if (!element)
            return true;
        if (element->displayStyle() != DisplayNone && !element->didOutput())
            return true;
    }
    return false;
}

} // namespace quill

