#include "rivlet/html/RVHTMLElement.h"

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

namespace {

std::string lowercased(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The leading number of a value ("20px" -> 20); nullopt when it does not start with one.
std::optional<double> leadingNumber(std::string_view text)
{
    std::string copy(trimmed(text).substr(0, 64));
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The unit after a value's leading number, lower-cased ("px", "em", "%", "").
std::string unitOf(std::string_view text)
{
    std::string_view t = trimmed(text);
    std::size_t i = 0;
    while (i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.' || t[i] == '-' || t[i] == '+'))
        ++i;
    return lowercased(trimmed(t.substr(i)));
}

// A size side from outside text: finite, not negative, bounded.
double sanitizedSide(double value)
{
    if (!std::isfinite(value) || value < 0)
        return 0;
    return std::min(value, 100000.0);
}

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

// Blocks of `Size` bytes for objects of one kind (`Kind`), let go on this thread and kept (a
// bounded number) for the next ones made here: a document makes and drops elements and child
// lists by the hundred thousand, and large requests would make malloc sweep its lists of small
// free blocks first.
template <class Kind, std::size_t Size>
class ThreadBlocks {
public:
    // A kept block, or nullptr.
    static void* take()
    {
        if (gone())
            return nullptr;
        std::vector<void*>& blocks = pool().blocks;
        if (blocks.empty())
            return nullptr;
        void* block = blocks.back();
        blocks.pop_back();
        return block;
    }
    // Whether `block` (from ::operator new(Size)) was kept. One let go while the thread ends,
    // after its pool, is not.
    static bool keep(void* block)
    {
        if (gone())
            return false;
        std::vector<void*>& blocks = pool().blocks;
        if (blocks.size() >= MaximumKept)
            return false;
        blocks.push_back(block);
        return true;
    }

private:
    static constexpr std::size_t MaximumKept = 256;
    struct Pool {
        std::vector<void*> blocks;
        ~Pool()
        {
            gone() = true;
            for (void* block : blocks)
                ::operator delete(block);
        }
    };
    static bool& gone()
    {
        thread_local bool ended = false; // trivially destructible: readable to the thread's very end
        return ended;
    }
    static Pool& pool()
    {
        thread_local Pool kept;
        return kept;
    }
};

// The blocks of elements let go are kept for the next elements.
template <class T>
struct RecyclingAllocator {
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "kept blocks come from plain operator new");

    RecyclingAllocator() = default;
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>&)
    {
    }

    T* allocate(std::size_t count)
    {
        if (count == 1)
            if (void* block = ThreadBlocks<T, sizeof(T)>::take())
                return static_cast<T*>(block);
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* block, std::size_t count)
    {
        if (count == 1 && ThreadBlocks<T, sizeof(T)>::keep(block))
            return;
        std::allocator<T>().deallocate(block, count);
    }
    friend bool operator==(const RecyclingAllocator&, const RecyclingAllocator&) { return true; }
};

struct ChildListBlock;
constexpr std::size_t ChildListBlockSize =
    sizeof(std::shared_ptr<RVHTMLParserNode>) * RVChildListAllocator<std::shared_ptr<RVHTMLParserNode>>::FirstCapacity;

template <class T, class... Arguments>
std::shared_ptr<T> makeElement(Arguments&&... arguments)
{
    return std::allocate_shared<T>(RecyclingAllocator<T>(), std::forward<Arguments>(arguments)...);
}

} // namespace

// ---- RVChildListAllocator --------------------------------------------------------------------

void* takeKeptChildListBlock()
{
    return ThreadBlocks<ChildListBlock, ChildListBlockSize>::take();
}

bool keepChildListBlock(void* block)
{
    return ThreadBlocks<ChildListBlock, ChildListBlockSize>::keep(block);
}

// ---- RVHTMLNodeLock --------------------------------------------------------------------------

void RVHTMLNodeLock::waitAndLock() noexcept
{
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
        if (node && node.use_count() == 1) {
            std::lock_guard guard(node->lock_);
            for (auto& child : node->children_)
                pending.push_back(std::move(child));
            node->children_.clear();
        }
    }
}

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

void RVHTMLParserNode::addChildNode(const std::shared_ptr<RVHTMLParserNode>& child)
{
    if (!child || child.get() == this)
        return;
    child->parent_ = weak_from_this();
    child->parentPointer_ = this;
    std::lock_guard guard(lock_);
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
    if (it != children_.rend())
        children_.erase(std::next(it).base());
}

void RVHTMLParserNode::removeAllChildNodes()
{
    ChildList dropped;
    {
        std::lock_guard guard(lock_);
        dropped.swap(children_);
    }
}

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
    case RVHTMLTag::Li:
        return makeElement<RVListItemHTMLElement>(std::move(tag), std::move(attributes));
    case RVHTMLTag::Style:
        return makeElement<RVStylesheetHTMLElement>(std::move(tag), std::move(attributes));
    case RVHTMLTag::Img:
    case RVHTMLTag::Object:
    case RVHTMLTag::Video:
    case RVHTMLTag::Iframe:
        break;
    default:
        // A tag an attachment class was registered for.
        if (RVTextAttachment::registeredClassForTagName(name))
            break;
        return makeElement<RVHTMLElement>(std::move(tag), std::move(attributes));
    }
    auto element = makeElement<RVTextAttachmentHTMLElement>(std::move(tag), std::move(attributes));
    element->setTextAttachment(RVTextAttachment::textAttachmentWithElement(*element, options));
    return element;
}

void RVHTMLElement::setAttributes(RVHTMLAttributeMap attributes)
{
    auto number = [&](std::string_view key) {
        auto it = attributes.find(key);
        if (it == attributes.end())
            return 0.0;
        return sanitizedSide(leadingNumber(it->second).value_or(0));
    };
    size_ = {number("width"), number("height")};
    RVHTMLParserNode::setAttributes(std::move(attributes));
}

std::shared_ptr<RVHTMLElement> RVHTMLElement::parentElementNode() const
{
    std::shared_ptr<RVHTMLParserNode> parent = parentNode();
    return parent && parent->asElement() ? std::static_pointer_cast<RVHTMLElement>(std::move(parent)) : nullptr;
}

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
    style_ = parent.style_;
    fontVariant_ = parent.fontVariant(); // resolved here, so that no lookup walks a deep tree
    currentTextSize_ = parent.currentTextSize();
    textScale_ = parent.textScale_;
    containsAppleConvertedSpace_ = parent.containsAppleConvertedSpace_;
    isColorInherited_ = true;
    parentPointSize_ = style_->fontDescriptor.pointSize();
    parentFontFamily_ = style_->fontDescriptor.fontFamily();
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
        if (const Directed* known = remembered.find([&](const Directed& entry) {
                return entry.from == style_ && entry.dir == dir && entry.align == align;
            })) {
            style_ = known->made;
            return;
        }
    }
    std::shared_ptr<InheritedStyle> from = style_;
    RivletParagraphStyle& paragraph = ownStyle().paragraphStyle;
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
    if (from)
        remembered.remember({std::move(from), dir ? std::optional<std::string>(*dir) : std::nullopt,
                             align ? std::optional<std::string>(*align) : std::nullopt, style_});
}

void RVHTMLElement::setTextColor(std::optional<RVColor> color)
{
    styleDidChange();
    ownStyle().textColor = std::move(color);
    isColorInherited_ = false;
}

void RVHTMLElement::setLink(std::optional<URL> link)
{
    styleDidChange();
    ownStyle().link = std::move(link);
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
    if (size_.width > 0 || size_.height > 0)
        textAttachment_->setDisplaySize(size_, textAttachment_->maxImageSize());
}

std::int64_t RVHTMLElement::fontVariant() const
{
    if (fontVariant_ != 0)
        return fontVariant_;
    auto parent = parentElementNode();
    return parent ? parent->fontVariant() : 1;
}

double RVHTMLElement::currentTextSize() const
{
    if (currentTextSize_ != 0)
        return currentTextSize_;
    auto parent = parentElementNode();
    return parent ? parent->currentTextSize() : style().fontDescriptor.pointSize();
}

const RVCSSStyle& RVHTMLElement::styles() const
{
    static const RVCSSStyle none;
    return styles_ ? *styles_ : none;
}

std::shared_ptr<RVCSSListStyle> RVHTMLElement::listStyle() const
{
    auto list = std::make_shared<RVCSSListStyle>(styles());
    if (auto start = attribute("start")) {
        if (auto number = leadingNumber(*start))
            list->setStartingItemNumber(static_cast<std::int64_t>(std::clamp(*number, -1e9, 1e9)));
    }
    return list;
}

bool RVHTMLElement::didOutput() const { return didOutput_.load(std::memory_order_acquire); }

void RVHTMLElement::setDidOutput(bool output) { didOutput_.store(output, std::memory_order_release); }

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

// ---- RVHTMLElement: style dictionary ---------------------------------------------------------

namespace {

// Whether a font-size value is relative to the parent's size. Relative sizes are computed
// from the parent's point size and keep it; absolute sizes are CSS pixels, which are
// FONTSIZEOFFSET points larger than the rich text's sizes.
enum class FontSizeKind { Unknown, Relative, Absolute };

struct FontSizeResult {
    FontSizeKind kind = FontSizeKind::Unknown;
    double size = 0;
};

FontSizeResult fontSizeFromValue(std::string_view value, double parentSize, double currentTextSize, double textScale)
{
    const std::string v = lowercased(trimmed(value));
    if (v == "smaller")
        return {FontSizeKind::Relative, parentSize / 1.2};
    if (v == "larger")
        return {FontSizeKind::Relative, parentSize * 1.2};
    if (v == "inherit")
        return {FontSizeKind::Relative, parentSize};
    static const std::pair<std::string_view, double> keywords[] = {
        {"xx-small", 9}, {"x-small", 10}, {"small", 13},   {"medium", 16},
        {"large", 18},   {"x-large", 24}, {"xx-large", 32}, {"-webkit-xxx-large", 48},
    };
    for (const auto& [word, size] : keywords) {
        if (v == word)
            return {FontSizeKind::Absolute, size * textScale};
    }
    if (!leadingNumber(v))
        return {};
    const std::string unit = unitOf(v);
    if (unit == "em" || unit == "%")
        return {FontSizeKind::Relative, pixelSizeOfCSSMeasureRelativeToCurrentTextSize(v, currentTextSize, textScale)};
    if (unit == "px" || unit == "pt" || unit.empty())
        return {FontSizeKind::Absolute, pixelSizeOfCSSMeasureRelativeToCurrentTextSize(v, currentTextSize, textScale)};
    return {};
}

bool isIgnoredBackground(std::string_view value)
{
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
    for (const auto& [key, value] : styles) {
        std::string_view k = key;
        // Other properties are not read here (nor their values made into text).
        if (!k.starts_with(plain) && !k.starts_with(webkit))
            continue;
        const std::string text = stringFromCSSValue(value);
        if (k == plain) {
            insets = RVEdgeInsetsRelativeToCurrentTextSize(text, size, scale);
            found = true;
            continue;
        }
        double length = 0;
        auto measure = [&] { length = pixelSizeOfCSSMeasureRelativeToCurrentTextSize(text, size, scale); };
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
    std::string_view name;
    bool lowercased;
};
constexpr StyleProperty StyleProperties[] = {
    {"direction", true},      {"before:content", false},   {"font-size", false},       {"color", false},
    {"background-color", false}, {"float", true},          {"font-style", true},       {"font-weight", true},
    {"text-decoration", true}, {"text-align", true},       {"vertical-align", true},   {"letter-spacing", true},
    {"text-shadow", false},   {"line-height", true},       {"text-indent", true},      {"margin-bottom", false},
    {"-webkit-margin-after", false}, {"margin-top", false}, {"margin-left", false},    {"font-variant", true},
    {"width", true},          {"height", true},            {"display", true},          {"border-color", false},
    {"border-width", false},  {"border-radius", false},    {"-coretext-fontname", false},
};
static_assert(std::size(StyleProperties) == RVHTMLElement::StyleValues::PropertyCount);

} // namespace

RVHTMLElement::StyleValues::StyleValues(const RVCSSStyle& styles)
{
    // A bit for each property name present, by its length and first letter: most of the
    // properties are absent from a style, and a bit no name has needs no lookup.
    const auto nameBit = RVCSSNameTable::nameBit;
    std::uint64_t nameBits = 0;
    for (const auto& entry : styles) {
        const std::string_view name = entry.first;
        nameBits |= nameBit(name);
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

void RVHTMLElement::applyStyleDictionary(const RVCSSStyle& styles, const StyleValues& values)
{
    if (styles.empty())
        return;
    // Only a list makes anything more of its style (listStyle); copying every element's would
    // cost each element a copy to make and free.
    if (isListElement()) {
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
    if (!fresh) {
        applyStyleValues(styles, values);
        return;
    }
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    // Compared with the element's fields as they are; the state is written down only when it is
    // remembered.
    const std::uint64_t fontGeneration = detail::fontCacheGeneration(); // font families are matched to fonts
    const bool listElement = isListElement();
    const StyleValues::Applied* known = values.applied_.find([&](const StyleValues::Applied& applied) {
        return applied.from == style_ && applied.currentTextSize == bits(currentTextSize_) &&
               applied.textScale == bits(textScale_) && applied.width == bits(size_.width) &&
               applied.height == bits(size_.height) && applied.fontVariant == fontVariant_ &&
               applied.fontGeneration == fontGeneration && applied.colorInherited == isColorInherited_ &&
               applied.listElement == listElement && applied.parentFontFamily == parentFontFamily_;
    });
    if (known) {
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
        preserveNewlines_ = false;
        return;
    }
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

bool RVHTMLElement::applyStyleValues(const RVCSSStyle& styles, const StyleValues& values)
{
    // Only what changes the run attributes stops the sharing of the parent's (styleDidChange):
    // a block that only says how it is displayed keeps its parent's dictionary.
    using P = StyleValues::Property;
    const auto text = [&](P property) -> const std::optional<std::string>& { return values[property]; };
    const auto lower = text; // the values of keyword properties are lower-cased already
    const bool anyMargin = values.anyMargin();
    const bool anyPadding = values.anyPadding();

    // 1. Direction and generated content.
    if (const auto& direction = lower(P::Direction)) {
        styleDidChange();
        if (*direction == "rtl")
            ownStyle().paragraphStyle.setBaseWritingDirection(1);
        else if (*direction == "ltr")
            ownStyle().paragraphStyle.setBaseWritingDirection(0);
        else if (*direction == "auto")
            ownStyle().paragraphStyle.setBaseWritingDirection(-1);
    }
    if (const auto& content = text(P::BeforeContent))
        beforeContent_ = stringByDecodingCSSContentAttribute(*content);

    // 2. Font size.
    if (const auto& value = text(P::FontSize)) {
        styleDidChange();
        const double parentSize = style().fontDescriptor.pointSize();
        FontSizeResult result = fontSizeFromValue(*value, parentSize, currentTextSize(), textScale_);
        if (result.kind == FontSizeKind::Absolute) {
            double points = result.size - FONTSIZEOFFSET;
            if (points < 4)
                points += 4;
            ownStyle().fontDescriptor.setPointSize(points);
        } else if (result.kind == FontSizeKind::Relative) {
            ownStyle().fontDescriptor.setPointSize(std::max(result.size, 1.0));
        }
        if (result.kind != FontSizeKind::Unknown) {
            ownStyle().fontDescriptor.setPointSize(std::min(style().fontDescriptor.pointSize(), 10000.0));
            currentTextSize_ = style().fontDescriptor.pointSize();
        }
    }
    const double pointSize = style().fontDescriptor.pointSize();

    // 3-5. Colours and float.
    if (const auto& color = text(P::Color)) {
        if (auto parsed = RVColorCreateWithHTMLName(trimmed(*color)))
            setTextColor(*parsed);
    }
    if (const auto& background = text(P::BackgroundColor)) {
        styleDidChange();
        std::string_view value = trimmed(*background);
        if (!isIgnoredBackground(value)) {
            if (auto parsed = RVColorCreateWithHTMLName(value))
                ownStyle().backgroundColor = *parsed;
        }
    }
    if (const auto& value = lower(P::Float)) {
        if (*value == "left")
            floatStyle_ = FloatLeft;
        else if (*value == "right")
            floatStyle_ = FloatRight;
        else if (*value == "none")
            floatStyle_ = FloatNone;
    }

    // 6. Font family.
    if (const RVCSSValue* families = styles.find("font-family")) {
        styleDidChange();
        std::vector<std::string> entries;
        if (auto* list = std::get_if<std::vector<std::string>>(families))
            entries = *list;
        else
            entries.push_back(std::get<std::string>(*families));
        bool stopped = false;
        for (const std::string& raw : entries) {
            std::string entry(trimmed(raw));
            if (entry.size() >= 2 && (entry.front() == '\'' || entry.front() == '"') && entry.back() == entry.front())
                entry = entry.substr(1, entry.size() - 2);
            if (entry.empty())
                continue;
            std::string generic;
            for (char c : lowercased(entry)) {
                if (!std::isspace(static_cast<unsigned char>(c)))
                    generic += c;
            }
            if (generic == "inherit") {
                ownStyle().fontDescriptor.setFontFamily(parentFontFamily_);
                stopped = true;
                break;
            }
            ownStyle().fontDescriptor.setFontFamily(entry);
            ownStyle().fontDescriptor.setFontName(std::nullopt);
            auto font = style().fontDescriptor.newMatchingFont();
            if (!font)
                continue;
            if (font->familyName() == entry) {
                stopped = true;
                break;
            }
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
                ownStyle().fontDescriptor.setStylisticClass(platform::graphics::FontClass::Script);
            } else {
                continue;
            }
            stopped = true;
            break;
        }
        if (!stopped && !entries.empty()) {
            std::string first(trimmed(entries.front()));
            if (first.size() >= 2 && (first.front() == '\'' || first.front() == '"') && first.back() == first.front())
                first = first.substr(1, first.size() - 2);
            ownStyle().fontDescriptor.setFontFamily(first);
        }
    }

    // 7-8. Style and weight.
    if (const auto& fontStyle = lower(P::FontStyle)) {
        styleDidChange();
        ownStyle().fontDescriptor.setFontName(std::nullopt);
        if (*fontStyle == "normal")
            ownStyle().fontDescriptor.setItalicTrait(false);
        else if (*fontStyle == "italic" || *fontStyle == "oblique")
            ownStyle().fontDescriptor.setItalicTrait(true);
    }
    if (const auto& weight = lower(P::FontWeight)) {
        styleDidChange();
        ownStyle().fontDescriptor.setFontName(std::nullopt);
        if (*weight == "normal" || *weight == "lighter")
            ownStyle().fontDescriptor.setBoldTrait(false);
        else if (*weight == "bold" || *weight == "bolder")
            ownStyle().fontDescriptor.setBoldTrait(true);
        else if (auto number = leadingNumber(*weight))
            ownStyle().fontDescriptor.setBoldTrait(*number > 600);
    }

    // 9-11. Decoration, alignment, vertical alignment.
    if (const auto& decoration = lower(P::TextDecoration)) {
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
    if (const auto& align = lower(P::TextAlign)) {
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
    if (const auto& vertical = lower(P::VerticalAlign)) {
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

    // 12-13. Letter spacing, attachment alignment, shadows.
    if (const auto& spacing = lower(P::LetterSpacing)) {
        styleDidChange();
        if (*spacing == "normal")
            ownStyle().letterSpacing = 0;
        else if (*spacing != "inherit")
            ownStyle().letterSpacing = pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*spacing, pointSize, textScale_);
    }
    if (textAttachment_)
        textAttachment_->setVerticalAlignment(textAttachmentAlignment_);
    if (const auto& shadow = text(P::TextShadow)) {
        styleDidChange();
        const RVColor shadowColor = style().textColor.value_or(RVColor::blackColor());
        ownStyle().shadows = arrayOfCSSShadowsWithCurrentTextSize(*shadow, pointSize, shadowColor);
    }

    // 14. Line height: a number, "em" or "%" is a multiple; a length in px or pt is a fixed
    // line height.
    if (const auto& lineHeight = lower(P::LineHeight)) {
        styleDidChange();
        if (*lineHeight == "normal") {
            ownStyle().paragraphStyle.setParagraphLineSpacing(1);
            ownStyle().paragraphStyle.setLineHeightMultiple(0);
            ownStyle().paragraphStyle.setMinimumLineHeight(0);
            ownStyle().paragraphStyle.setMaximumLineHeight(0);
        } else if (*lineHeight != "inherit") {
            if (auto number = leadingNumber(*lineHeight); number && *number >= 0) {
                const std::string unit = unitOf(*lineHeight);
                if (unit == "px" || unit == "pt") {
                    const double height = pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*lineHeight, pointSize, textScale_);
                    ownStyle().paragraphStyle.setParagraphLineSpacing(1);
                    ownStyle().paragraphStyle.setLineHeightMultiple(0);
                    ownStyle().paragraphStyle.setMinimumLineHeight(height);
                    ownStyle().paragraphStyle.setMaximumLineHeight(height);
                } else if (unit.empty() || unit == "em" || unit == "%") {
                    ownStyle().paragraphStyle.setParagraphLineSpacing(unit == "%" ? *number / 100 : *number);
                }
            }
        }
    }

    // 15. First-line indent.
    if (const auto& indent = lower(P::TextIndent)) {
        styleDidChange();
        if (*indent == "normal")
            ownStyle().paragraphStyle.setFirstLineHeadIndent(0);
        else if (auto number = leadingNumber(*indent)) {
            const std::string unit = unitOf(*indent);
            // The dialect writes this indent with the unit "cm" around the number it means.
            if (unit.empty() || unit == "cm")
                ownStyle().paragraphStyle.setFirstLineHeadIndent(*number);
            else if (isCSSLengthValue(*indent) || unit == "%")
                ownStyle().paragraphStyle.setFirstLineHeadIndent(
                    pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*indent, pointSize, textScale_));
        }
    }

    // 16. Paragraph spacing and head indent.
    if (const auto& after = text(P::MarginBottom) ? text(P::MarginBottom) : text(P::WebkitMarginAfter)) {
        styleDidChange();
        ownStyle().paragraphStyle.setParagraphSpacing(
            pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*after, pointSize, textScale_));
    }
    if (const auto& before = text(P::MarginTop)) {
        styleDidChange();
        ownStyle().paragraphStyle.setParagraphSpacingBefore(
            pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*before, pointSize, textScale_));
    }
    if (const auto& left = text(P::MarginLeft)) {
        styleDidChange();
        ownStyle().paragraphStyle.setHeadIndent(
            pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*left, pointSize, textScale_));
    }

    // 17-20.
    if (const auto& variant = lower(P::FontVariant)) {
        if (*variant == "small-caps")
            fontVariant_ = 2;
        else if (*variant != "inherit")
            fontVariant_ = 1;
    }
    if (const auto& width = lower(P::Width); width && *width != "auto")
        size_.width = sanitizedSide(pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*width, pointSize, textScale_));
    if (const auto& height = lower(P::Height); height && *height != "auto")
        size_.height = sanitizedSide(pixelSizeOfCSSMeasureRelativeToCurrentTextSize(*height, pointSize, textScale_));
    preserveNewlines_ = false;
    if (const auto& display = lower(P::Display)) {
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

    // 21. Border of the background box.
    if (const auto& color = text(P::BorderColor)) {
        styleDidChange();
        if (auto parsed = RVColorCreateWithHTMLName(trimmed(*color)))
            ownStyle().backgroundStrokeColor = *parsed;
    }
    if (const auto& width = text(P::BorderWidth)) {
        styleDidChange();
        ownStyle().backgroundStrokeWidth = sanitizedSide(leadingNumber(*width).value_or(0));
    }
    if (const auto& radius = text(P::BorderRadius)) {
        styleDidChange();
        ownStyle().backgroundCornerRadius = sanitizedSide(leadingNumber(*radius).value_or(0));
    }

    // 22-24. Margins, padding, text blocks.
    const bool rightToLeft = style().paragraphStyle.baseWritingDirection() == 1;
    bool foundMargins = false;
    bool foundPadding = false;
    if (anyMargin)
        readEdgeInsets(styles, "margin", margins_, pointSize, textScale_, rightToLeft, foundMargins);
    if (anyPadding)
        readEdgeInsets(styles, "padding", padding_, pointSize, textScale_, rightToLeft, foundPadding);
    bool needsTextBlock = style().backgroundColor || style().backgroundStrokeColor ||
                          style().backgroundCornerRadius > 0 || style().backgroundStrokeWidth > 0;
    if (foundPadding) {
        if (isListElement()) {
            listIndent_ = padding_.left;
            padding_.left = 0;
        }
        needsTextBlock = needsTextBlock || padding_.top > 0 || padding_.left > 0 || padding_.bottom > 0 || padding_.right > 0;
    }
    if (displayStyle_ == DisplayListItem) {
        styleDidChange();
        ownStyle().paragraphStyle.setParagraphSpacing(margins_.bottom);
    }
    const bool madeTextBlock = displayStyle_ == DisplayBlock && needsTextBlock;
    if (madeTextBlock) {
        styleDidChange();
        RVTextBlocks blocks = style().paragraphStyle.textBlocks().value_or(RVTextBlocks{});
        blocks.push_back(std::make_shared<RVTextBlock>(padding_, style().backgroundColor));
        ownStyle().paragraphStyle.setTextBlocks(std::move(blocks));
        ownStyle().backgroundColor.reset();
    }

    // 25.
    if (const auto& name = text(P::CoreTextFontName)) {
        styleDidChange();
        ownStyle().fontDescriptor.setFontName(std::string(trimmed(*name)));
    }
    return madeTextBlock;
}

} // namespace quill
