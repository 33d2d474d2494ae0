/*
 * Builds attachments from HTML elements, works out how much room they take in a line, and writes
 * objects, videos and frames back as HTML. A tag name is looked up in a process-wide registry of
 * factories, and the factory found constructs the subclass. The base constructor runs first and
 * fills in the sizes and attributes_, from which the subclass constructors then take their
 * address, text and kind. Sizes pass through one clean-up and scaling path, and the layout metrics
 * combine the resulting display height with font metrics stored beforehand. The HTML writers
 * escape attribute values and filter the names of attributes carried over from the source.
 */
#include "rivlet/attachments/RVTextAttachment.h"
#include "rivlet/attachments/RVTextAttachmentSupport.h"

#include "platform/foundation/Escape.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UUID.h"
#include "rivlet/css/NSStringCSS.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/css/RVCSSNameTable.h"
#include "rivlet/html/RVHTMLDialect.h"
#include "rivlet/html/RVHTMLElement.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace quill {

namespace fd = platform::foundation;
using platform::graphics::Size;
using platform::graphics::UIImage;
using namespace attachment_detail;

namespace {

// ---- Registry --------------------------------------------------------------------------------

struct Registry {
    std::shared_mutex lock;
    std::map<std::string, RVTextAttachment::Factory, std::less<>> factories;
    // The bits of every name ever registered (never cleared): the reader asks about every tag it
    // meets, and most are told apart by their bit without the lock.
    std::atomic<std::uint64_t> nameBits{0};

    // Takes no lock itself: the caller holds the exclusive lock, or is the first-use initializer
    // whose registry no other thread can see yet. An existing entry for the name is replaced.
    void add(std::string_view name, RVTextAttachment::Factory factory)
    {
        nameBits.fetch_or(RVCSSNameTable::nameBit(name), std::memory_order_release);
        factories.insert_or_assign(std::string(name), std::move(factory));
    }
};

Registry& registry()
{
    // Initialized once, even when several threads arrive together, and never destroyed, so lookups
    // still work while other static objects are being torn down.
    static Registry* shared = [] {
        auto* r = new Registry;
        // The pointer argument is always null and never read; it only lets the compiler deduce T
        // for the factory.
        auto add = [r]<class T>(const char* tag, T*) {
            r->add(tag, [](const RVHTMLElement& e, const RVHTMLBuilderOptions& o) -> std::shared_ptr<RVTextAttachment> {
                return std::make_shared<T>(e, o);
            });
        };
        add("img", static_cast<RVImageTextAttachment*>(nullptr));
        add("video", static_cast<RVVideoTextAttachment*>(nullptr));
        add("iframe", static_cast<RVIframeTextAttachment*>(nullptr));
        add("object", static_cast<RVObjectTextAttachment*>(nullptr));
        return r;
    }();
    return *shared;
}

} // namespace

namespace attachment_detail {

// ---- Small readings --------------------------------------------------------------------------

double sanitizedSide(double value)
{
    // The finite test also catches NaN, which would pass the comparison with 0 and then spoil
    // every size computed from it.
    if (!std::isfinite(value) || value < 0)
        return 0;
    return std::min(value, MaxSide);
}

// Reads the number at the start of a text and ignores what follows: "120px" gives 120, while
// "auto" and "-5" both give 0.
double leadingNumber(std::string_view text)
{
    // strtod needs a terminated string, which a view does not promise; the cut at 64 characters
    // also bounds the copy for very long values.
    std::string copy(text.substr(0, 64));
    const char* begin = copy.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    char* end = nullptr;
    double value = std::strtod(begin, &end);
    return end == begin ? 0 : sanitizedSide(value);
}

// The view points into the map's own string, so it is valid only until that entry is changed or
// the map is destroyed.
std::optional<std::string_view> attributeOf(const RVHTMLAttributeMap& attributes, std::string_view name)
{
    auto it = attributes.find(name);
    if (it == attributes.end())
        return std::nullopt;
    return std::string_view(it->second);
}

// The scheme must be passed in lower case, since only the text's characters are folded. "DATA:x"
// matches "data", but "data" without a colon does not.
bool hasScheme(std::string_view text, std::string_view scheme)
{
    if (text.size() <= scheme.size() || text[scheme.size()] != ':')
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != scheme[i])
            return false;
    }
    return true;
}

bool isWebURL(const fd::URL& url)
{
    std::string scheme = url.scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https";
}

// Gives an absolute http or https URL, or nullopt for any other kind of address.
std::optional<fd::URL> webURL(std::string_view text, const std::optional<fd::URL>& base)
{
    std::optional<fd::URL> url = fd::URL::URLWithString(text);
    // Only a text without a scheme is resolved against the base. One such as "mailto:x" keeps its
    // own scheme and is turned down by the test below, as is a relative address when there is no
    // base.
    if (url && url->scheme().empty() && base)
        url = fd::URL::URLWithString(text, *base);
    if (url && isWebURL(*url))
        return url;
    return std::nullopt;
}

Size fitting(Size size, Size maximum)
{
    // A maximum with a zero or negative side means no bound at all, not a bound on the other side
    // alone.
    if (maximum.width <= 0 || maximum.height <= 0)
        return size;
    if (size.width <= maximum.width && size.height <= maximum.height)
        return size;
    // The smaller ratio keeps both sides within the maximum and preserves the proportions: 800x600
    // within 400x400 has ratios 0.5 and 0.67, so it becomes 400x300. A zero side counts as ratio
    // 1, which avoids dividing by zero.
    double scale = std::min(size.width > 0 ? maximum.width / size.width : 1.0,
                            size.height > 0 ? maximum.height / size.height : 1.0);
    return {size.width * scale, size.height * scale};
}

// Attributes that the writer writes itself or that must not reach a page: event handlers,
// and names that are not plain attribute names.
bool isWritableExtraAttribute(std::string_view name, std::initializer_list<std::string_view> written)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (std::string_view w : written) {
        if (name == w)
            return false;
    }
    // Refuses every name that begins with "on" in either case, so no list of event names has to be
    // kept up to date.
    if (name.size() >= 2 && (name[0] == 'o' || name[0] == 'O') && (name[1] == 'n' || name[1] == 'N'))
        return false;
    // Names go into the tag unescaped, unlike values, so a space, quote, "=" or ">" here would
    // break out of the attribute.
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == ':' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

void appendExtraAttributes(std::string& html, const RVHTMLAttributeMap& attributes,
                           std::initializer_list<std::string_view> written)
{
    for (const auto& [name, value] : attributes) {
        if (!isWritableExtraAttribute(name, written))
            continue;
        html += fd::format(" %@=\"%@\"", name, fd::escapeHTMLAttribute(value));
    }
}

// Baseline and unknown numbers give an empty string, so callers can append the result without a
// test. The views refer to literals and stay valid.
std::string_view verticalAlignCSS(std::int64_t alignment)
{
    switch (alignment) {
    case RVTextAttachment::Top: return "vertical-align:text-top;";
    case RVTextAttachment::Center: return "vertical-align:middle;";
    case RVTextAttachment::Bottom: return "vertical-align:text-bottom;";
    default: return "";
    }
}

} // namespace attachment_detail

// ---- RVTextAttachment ------------------------------------------------------------------------

RVTextAttachment::RVTextAttachment(const RVHTMLElement& element, const RVHTMLBuilderOptions& options)
{
    // Must be set before setDisplaySize, which derives the display size from it: the zero size
    // passed there means the original size, bounded by the maximum.
    originalSize_ = element.size();
    maxImageSize_ = options.maxImageSize;
    setDisplaySize(Size{}, maxImageSize_);
    attributes_ = element.attributes();
}

// An empty factory removes the tag. Its bit in nameBits stays set, so later lookups of that name
// merely take the lock and find nothing.
void RVTextAttachment::registerClass(Factory factory, std::string_view tagName)
{
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    if (factory)
        r.add(tagName, std::move(factory));
    else
        r.factories.erase(std::string(tagName));
}

std::optional<RVTextAttachment::Factory> RVTextAttachment::registeredClassForTagName(std::string_view tagName)
{
    Registry& r = registry();
    // A clear bit proves the name was never registered. A set bit proves nothing, because
    // different names can share one, so the map still has to be searched.
    if (!(r.nameBits.load(std::memory_order_acquire) & RVCSSNameTable::nameBit(tagName)))
        return std::nullopt;
    std::shared_lock guard(r.lock);
    auto it = r.factories.find(tagName);
    if (it == r.factories.end())
        return std::nullopt;
    // Returns a copy, so the factory runs after the lock is released; it may register classes
    // itself without deadlock, and a concurrent removal does not affect it.
    return it->second;
}

std::shared_ptr<RVTextAttachment> RVTextAttachment::textAttachmentWithElement(const RVHTMLElement& element,
                                                                              const RVHTMLBuilderOptions& options)
{
    auto factory = registeredClassForTagName(element.name());
    return factory ? (*factory)(element, options) : nullptr;
}

void RVTextAttachment::setDisplaySize(Size size, Size maxDisplaySize)
{
    size = {sanitizedSide(size.width), sanitizedSide(size.height)};
    const Size original = originalSize_;
    // Proportions are known only when both original sides are above 0; otherwise zero sides stay
    // zero until setOriginalSize supplies them.
    if (original.width > 0 && original.height > 0) {
        if (size.width == 0 && size.height == 0)
            size = original;
        else if (size.width == 0)
            size.width = std::round(original.width / (original.height / size.height));
        else if (size.height == 0)
            size.height = std::round(original.height / (original.width / size.width));
        // Cleaned a second time because the constructor stores the element's size unchecked, and a
        // derived side can exceed MaxSide even when the given one did not.
        size = {sanitizedSide(size.width), sanitizedSide(size.height)};
    }
    displaySize_ = fitting(size, maxDisplaySize);
}

void RVTextAttachment::setOriginalSize(Size size)
{
    size = {sanitizedSide(size.width), sanitizedSide(size.height)};
    if (size == originalSize_)
        return;
    originalSize_ = size;
    // A display size with both sides set is left alone, even if its proportions no longer match
    // the new original size.
    if (displaySize_.width == 0 || displaySize_.height == 0)
        setDisplaySize(displaySize_, maxImageSize_);
}

// Call this before asking for layout metrics: with the initial zeros, Top would put the whole
// height below the baseline. The run delegate computes its answers on each query, so it sees
// metrics changed later.
void RVTextAttachment::adjustVerticalAlignmentForFont(double ascent, double descent, double leading)
{
    fontAscent_ = ascent;
    fontDescent_ = descent;
    fontLeading_ = leading;
}

// Ascent and descent add up to the display height in every case, so a change to one switch needs
// the matching change in descentForLayout.
double RVTextAttachment::ascentForLayout() const
{
    const double h = displaySize_.height, a = fontAscent_, d = fontDescent_;
    switch (verticalAlignment_) {
    case Top: return a;
    // Puts the attachment's middle at the middle of the font's extent, (a - d) / 2 above the
    // baseline. With h = 40, a = 12 and d = 4 the ascent is 20 + 4 = 24 and the descent 20 - 4 =
    // 16.
    case Center: return h / 2 + ((a + d) / 2 - d);
    case Bottom: return h - d;
    default: return h;
    }
}

double RVTextAttachment::descentForLayout() const
{
    const double h = displaySize_.height, a = fontAscent_, d = fontDescent_;
    switch (verticalAlignment_) {
    // Negative when the attachment is lower than the font's ascent: its bottom edge then lies
    // above the baseline.
    case Top: return h - a;
    case Center: return h / 2 + ((a + d) / 2 - a);
    case Bottom: return d;
    default: return 0;
    }
}

// The delegate shares ownership, so the attachment lives at least as long as the run's delegate.
std::shared_ptr<const RVEmbeddedObjectRunDelegate>
createEmbeddedObjectRunDelegate(std::shared_ptr<const RVTextAttachment> attachment)
{
    return std::make_shared<const RVEmbeddedObjectRunDelegate>(std::move(attachment));
}

// ---- RVObjectTextAttachment ------------------------------------------------------------------

RVObjectTextAttachment::RVObjectTextAttachment(const RVHTMLElement& element, const RVHTMLBuilderOptions& options)
    : RVTextAttachment(element, options)
{
    // The views read below point into this copy, so they survive the replacement of attributes_
    // further down.
    const RVHTMLAttributeMap attrs = attributes_;
    if (auto src = attributeOf(attrs, "src"))
        contentURL_ = webURL(*src, options.baseURL);
    if (auto content = attributeOf(attrs, "data-content"))
        contents_ = Data(std::string(*content));
    auto cls = attributeOf(attrs, "class");
    // The class must match exactly; a list such as "footnote wide" leaves a plain object that
    // keeps the element's attributes. For the two known kinds the source attributes are replaced
    // by the kind's own keys.
    if (cls == "annotation") {
        auto author = attributeOf(attrs, "data-author");
        attributes_ = {{std::string(RVAttachmentTypeKey), "annotation"},
                       {std::string(RVAnnotationAuthorKey),
                        author ? std::string(*author) : fd::format("%@_User", RVApplicationBundleName)}};
    } else if (cls == "footnote") {
        attributes_ = {{std::string(RVAttachmentTypeKey), "footnote"}};
    }
}

std::shared_ptr<RVObjectTextAttachment> RVObjectTextAttachment::footnote(std::string_view text)
{
    auto note = std::make_shared<RVObjectTextAttachment>();
    note->contents_ = Data(std::string(text));
    note->attributes_ = {{std::string(RVAttachmentTypeKey), "footnote"}};
    return note;
}

std::shared_ptr<RVObjectTextAttachment> RVObjectTextAttachment::annotation(std::string_view text, std::string_view author)
{
    auto note = std::make_shared<RVObjectTextAttachment>();
    note->contents_ = Data(std::string(text));
    note->attributes_ = {{std::string(RVAttachmentTypeKey), "annotation"},
                         {std::string(RVAnnotationAuthorKey), std::string(author)}};
    return note;
}

// The kind is held only in attributes_, so setAttributes can change or remove it.
bool RVObjectTextAttachment::isFootnote() const
{
    return attributeOf(attributes_, RVAttachmentTypeKey) == "footnote";
}

bool RVObjectTextAttachment::isAnnotation() const
{
    return attributeOf(attributes_, RVAttachmentTypeKey) == "annotation";
}

std::string RVObjectTextAttachment::annotationAuthor() const
{
    auto author = attributeOf(attributes_, RVAnnotationAuthorKey);
    if (!author || author->empty())
        return fd::format("%@_User", RVApplicationBundleName);
    return std::string(*author);
}

// Keeps the note's text and author in the data attributes that the element constructor reads, so a
// written note can be read back. The id holds a new UUID on each call, so two writings of the same
// note differ.
std::string RVObjectTextAttachment::stringByEncodingAsHTML(std::int64_t footnoteNumber) const
{
    // The start tag is left open here; each of the three branches below has to close it with its
    // own ">".
    std::string html = "<object";
    if (contentURL_)
        html += fd::format(" src=\"%@\"", fd::escapeHTMLAttribute(contentURL_->absoluteString()));
    const std::string text = fd::escapeHTMLAttribute(contentsString());
    if (isAnnotation()) {
        html += fd::format(" id='note_%@' class='annotation'", fd::uuidString());
        html += fd::format(" data-author='%@' data-content='%@' contenteditable=false>[\U0001F4AC]",
                           fd::escapeHTMLAttribute(annotationAuthor()), text);
    } else if (isFootnote()) {
        html += fd::format(" id='footnote_%@' class='footnote' data-content='%@' contenteditable=false><sup>  [%ld] </sup>",
                           fd::uuidString(), text, static_cast<long>(footnoteNumber));
    } else {
        html += ">";
    }
    html += "</object>";
    return html;
}

std::string RVObjectTextAttachment::stringByEncodingAsHTMLAndIncludeObjects(bool includeObjects,
                                                                            std::int64_t footnoteNumber) const
{
    if (includeObjects)
        return stringByEncodingAsHTML(footnoteNumber);
    // Uses nothing but the caller's number; the note's text does not appear in this form.
    return fd::format("<sup>%ld</sup>", static_cast<long>(footnoteNumber));
}

// ---- Video and frame -------------------------------------------------------------------------

RVVideoTextAttachment::RVVideoTextAttachment(const RVHTMLElement& element, const RVHTMLBuilderOptions& options)
    : RVTextAttachment(element, options)
{
    if (auto src = attributeOf(attributes_, "src"))
        contentURL_ = webURL(*src, options.baseURL);
}

RVIframeTextAttachment::RVIframeTextAttachment(const RVHTMLElement& element, const RVHTMLBuilderOptions& options)
    : RVTextAttachment(element, options)
{
    if (auto src = attributeOf(attributes_, "src")) {
        std::string text(*src);
        if (text.starts_with("//"))
            text = "http:" + text;
        contentURL_ = webURL(text, options.baseURL);
    }
}

namespace {

// Shared by video and frame. It always gives a value, and leaves out src when the constructor
// accepted no address.
std::optional<std::string> mediaHTML(const RVTextAttachment& attachment, std::string_view tag)
{
    std::string html = fd::format("<%@", tag);
    if (attachment.contentURL())
        html += fd::format(" src=\"%@\"", fd::escapeHTMLAttribute(attachment.contentURL()->absoluteString()));
    std::string style(verticalAlignCSS(attachment.verticalAlignment()));
    // Writes the original size rather than the display size, which the maximum may have shrunk,
    // rounded to whole pixels.
    style += fd::format("width:%.0fpx;height:%.0fpx;", attachment.originalSize().width, attachment.originalSize().height);
    html += fd::format(" style=\"%@\"", fd::escapeHTMLAttribute(style));
    // The names listed are skipped because src and style are written above and the size is now in
    // the style, so copies would duplicate or contradict them; srcdoc is dropped altogether. A
    // source src that webURL refused therefore does not return here.
    appendExtraAttributes(html, attachment.attributes(), {"src", "style", "width", "height", "srcdoc"});
    html += " />";
    return html;
}

} // namespace

std::optional<std::string> RVVideoTextAttachment::stringByEncodingAsHTML() const { return mediaHTML(*this, "video"); }
std::optional<std::string> RVIframeTextAttachment::stringByEncodingAsHTML() const { return mediaHTML(*this, "iframe"); }
} // namespace quill
