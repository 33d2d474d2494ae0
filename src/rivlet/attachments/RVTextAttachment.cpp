#include "rivlet/attachments/RVTextAttachment.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/UUID.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "rivlet/css/NSStringCSS.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/css/RVCSSNameTable.h"
#include "rivlet/html/RVHTMLDialect.h"
#include "rivlet/html/RVHTMLElement.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace quill {

namespace fd = platform::foundation;
namespace kestrin = platform::kestrin;
using platform::graphics::Size;
using platform::graphics::UIImage;

namespace {

// ---- Registry --------------------------------------------------------------------------------

struct Registry {
    std::shared_mutex lock;
    std::map<std::string, RVTextAttachment::Factory, std::less<>> factories;
    // The bits of every name ever registered (never cleared): the reader asks about every tag it
    // meets, and most are told apart by their bit without the lock.
    std::atomic<std::uint64_t> nameBits{0};

    void add(std::string_view name, RVTextAttachment::Factory factory)
    {
        nameBits.fetch_or(RVCSSNameTable::nameBit(name), std::memory_order_release);
        factories.insert_or_assign(std::string(name), std::move(factory));
    }
};

Registry& registry()
{
    static Registry* shared = [] {
        auto* r = new Registry;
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

// ---- Small readings --------------------------------------------------------------------------

// A size side from outside text: finite, not negative and at most this many points.
constexpr double MaxSide = 100000;

double sanitizedSide(double value)
{
    if (!std::isfinite(value) || value < 0)
        return 0;
    return std::min(value, MaxSide);
}

// The leading number of a text ("300px" -> 300), 0 when there is none.
double leadingNumber(std::string_view text)
{
    std::string copy(text.substr(0, 64));
    const char* begin = copy.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    char* end = nullptr;
    double value = std::strtod(begin, &end);
    return end == begin ? 0 : sanitizedSide(value);
}

std::optional<std::string_view> attributeOf(const RVHTMLAttributeMap& attributes, std::string_view name)
{
    auto it = attributes.find(name);
    if (it == attributes.end())
        return std::nullopt;
    return std::string_view(it->second);
}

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

// A link-like address from outside text as a web URL: resolved against the base, kept only
// when it is http or https (a "javascript:" or "file:" address never reaches a page).
std::optional<fd::URL> webURL(std::string_view text, const std::optional<fd::URL>& base)
{
    std::optional<fd::URL> url = fd::URL::URLWithString(text);
    if (url && url->scheme().empty() && base)
        url = fd::URL::URLWithString(text, *base);
    if (url && isWebURL(*url))
        return url;
    return std::nullopt;
}

Size fitting(Size size, Size maximum)
{
    if (maximum.width <= 0 || maximum.height <= 0)
        return size;
    if (size.width <= maximum.width && size.height <= maximum.height)
        return size;
    double scale = std::min(size.width > 0 ? maximum.width / size.width : 1.0,
                            size.height > 0 ? maximum.height / size.height : 1.0);
    return {size.width * scale, size.height * scale};
}

std::string dataFolderPath()
{
    auto url = kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL();
    return url ? url->path() : std::string();
}

bool hasDotDotComponent(std::string_view path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// ---- Image cache -----------------------------------------------------------------------------

// Images read from files, by path, shared by all attachments. Bounded, oldest out first.
class ImageCache {
public:
    std::shared_ptr<const UIImage> imageAtPath(const std::string& path)
    {
        {
            std::lock_guard guard(lock_);
            if (auto it = images_.find(path); it != images_.end())
                return it->second;
        }
        auto image = UIImage::imageWithContentsOfFile(path);
        std::lock_guard guard(lock_);
        if (images_.emplace(path, image).second) {
            order_.push_back(path);
            if (order_.size() > Capacity) {
                images_.erase(order_.front());
                order_.pop_front();
            }
        }
        return image;
    }

private:
    static constexpr std::size_t Capacity = 64;
    std::mutex lock_;
    std::unordered_map<std::string, std::shared_ptr<const UIImage>> images_;
    std::list<std::string> order_;
};

ImageCache& imageCache()
{
    static ImageCache* cache = new ImageCache;
    return *cache;
}

} // namespace

std::string imageFolderName(std::string_view fileName)
{
    std::string base = fd::stringByDeletingPathExtension(fd::lastPathComponent(fileName));
    std::u16string text = fd::utf16(base);
    std::u16string kept;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = text[i];
        std::size_t width = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            width = 2;
        }
        bool keep = u_isalnum(static_cast<UChar32>(c)) || c == u' ' || (c < 0x80 && std::string_view("?()$&@-").find(static_cast<char>(c)) != std::string_view::npos);
        if (keep)
            kept.append(text, i, width);
        i += width;
    }
    std::string result = fd::utf8(kept);
    auto first = result.find_first_not_of(' ');
    auto last = result.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : result.substr(first, last - first + 1);
}

// ---- Allowed paths ---------------------------------------------------------------------------

std::optional<std::string> RVAllowedImagePath(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos || hasDotDotComponent(path))
        return std::nullopt;
    std::string dataFolder = dataFolderPath();
    std::string resources = kestrin::bundleResourcesPath();
    std::string absolute;
    if (path.front() == '/') {
        absolute = std::string(path);
    } else {
        if (dataFolder.empty())
            return std::nullopt;
        absolute = fd::stringByAppendingPathComponent(dataFolder, path);
    }
    if ((!dataFolder.empty() && fd::isPathInside(absolute, dataFolder)) ||
        (!resources.empty() && fd::isPathInside(absolute, resources)))
        return absolute;
    return std::nullopt;
}

std::shared_ptr<const UIImage> RVNamedImage(std::string_view name)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return nullptr;
    std::optional<std::string> path = kestrin::pathForResource(std::string(name), "");
    if (!path && fd::lowercasePathExtension(name).empty())
        path = kestrin::pathForResource(std::string(name), "png");
    return path ? imageCache().imageAtPath(*path) : nullptr;
}

// ---- RVTextAttachment ------------------------------------------------------------------------

RVTextAttachment::RVTextAttachment(const RVHTMLElement& element, const RVHTMLBuilderOptions& options)
{
    originalSize_ = element.size();
    maxImageSize_ = options.maxImageSize;
    setDisplaySize(Size{}, maxImageSize_);
    attributes_ = element.attributes();
}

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
    if (!(r.nameBits.load(std::memory_order_acquire) & RVCSSNameTable::nameBit(tagName)))
        return std::nullopt;
    std::shared_lock guard(r.lock);
    auto it = r.factories.find(tagName);
    if (it == r.factories.end())
        return std::nullopt;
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
    if (original.width > 0 && original.height > 0) {
        if (size.width == 0 && size.height == 0)
            size = original;
        else if (size.width == 0)
            size.width = std::round(original.width / (original.height / size.height));
        else if (size.height == 0)
            size.height = std::round(original.height / (original.width / size.width));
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
    if (displaySize_.width == 0 || displaySize_.height == 0)
        setDisplaySize(displaySize_, maxImageSize_);
}

void RVTextAttachment::adjustVerticalAlignmentForFont(double ascent, double descent, double leading)
{
    fontAscent_ = ascent;
    fontDescent_ = descent;
    fontLeading_ = leading;
}

double RVTextAttachment::ascentForLayout() const
{
    const double h = displaySize_.height, a = fontAscent_, d = fontDescent_;
    switch (verticalAlignment_) {
    case Top: return a;
    case Center: return h / 2 + ((a + d) / 2 - d);
    case Bottom: return h - d;
    default: return h;
    }
}

double RVTextAttachment::descentForLayout() const
{
    const double h = displaySize_.height, a = fontAscent_, d = fontDescent_;
    switch (verticalAlignment_) {
    case Top: return h - a;
    case Center: return h / 2 + ((a + d) / 2 - a);
    case Bottom: return d;
    default: return 0;
    }
}

std::shared_ptr<const RVEmbeddedObjectRunDelegate>
createEmbeddedObjectRunDelegate(std::shared_ptr<const RVTextAttachment> attachment)
{
    return std::make_shared<const RVEmbeddedObjectRunDelegate>(std::move(attachment));
}

// ---- RVImageTextAttachment -------------------------------------------------------------------

RVImageTextAttachment::RVImageTextAttachment(std::shared_ptr<const UIImage> image)
{
    setImage(std::move(image));
}

RVImageTextAttachment::RVImageTextAttachment(const RVHTMLElement& element, const RVHTMLBuilderOptions& options)
    : RVTextAttachment(element, options)
{
    const RVHTMLAttributeMap& attrs = attributes_;
    RVCSSStyle style;
    if (auto text = attributeOf(attrs, "style")) {
        style = dictionaryOfCSSStyles(*text);
        if (const std::string* f = style.stringValue("float"))
            wrapAlignment_ = *f == "left" ? WrapLeft : *f == "right" ? WrapRight : WrapNone;
        if (const std::string* w = style.stringValue("width"))
            cssSize_.width = leadingNumber(*w);
        if (const std::string* h = style.stringValue("height"))
            cssSize_.height = leadingNumber(*h);
    }

    std::string source;
    if (auto src = attributeOf(attrs, "src"))
        source = std::string(*src);
    bool sizedFromImage = false;
    if (hasScheme(source, "data")) {
        source.erase(std::remove_if(source.begin(), source.end(), [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }),
                     source.end());
        std::optional<Data> bytes;
        std::size_t comma = source.find(',');
        if (auto b64 = source.find(";base64,"); b64 != std::string::npos && b64 < comma + 1)
            bytes = fd::base64Decode(std::string_view(source).substr(b64 + 8));
        else if (comma != std::string::npos)
            if (auto decoded = fd::percentDecode(std::string_view(source).substr(comma + 1)))
                bytes = Data(std::move(*decoded));
        if (bytes) {
            auto decoded = UIImage::imageWithData(*bytes);
            // An image shown smaller by a whole factor of 2 to 5 is a high-resolution image.
            const std::string* w = style.stringValue("width");
            const std::string* h = style.stringValue("height");
            if (decoded && w && h && w->ends_with("px") && h->ends_with("px") && cssSize_.width > 0 &&
                cssSize_.width < decoded->size().width && cssSize_.height < decoded->size().height) {
                double factor = std::round(decoded->size().width / cssSize_.width);
                if (factor >= 2 && factor <= 5)
                    decoded = UIImage::imageWithData(*bytes, factor);
            }
            if (decoded) {
                setImage(decoded);
                sizedFromImage = true;
            }
        }
    } else if (!source.empty()) {
        if (auto remote = webURL(source, options.baseURL))
            contentURL_ = remote; // kept as the address; never fetched
        else if (!hasScheme(source, "file"))
            if (auto path = RVAllowedImagePath(source))
                contentURL_ = URL::fileURLWithPath(*path);
    }

    if (auto info = attributeOf(attrs, "info"))
        fileInfo_ = std::string(*info);

    auto number = [&](std::string_view name) -> std::optional<double> {
        auto text = attributeOf(attrs, name);
        return text ? std::optional<double>(leadingNumber(*text)) : std::nullopt;
    };
    if (auto w = number("originalwidth"), h = number("originalheight"); w || h)
        originalSize_ = {w.value_or(originalSize_.width), h.value_or(originalSize_.height)};
    if (auto w = number("originaldisplaywidth"), h = number("originaldisplayheight"); w || h)
        originalDisplaySize_ = {w.value_or(0), h.value_or(0)};

    const Size elementSize = element.size();
    const bool hasDisplayHeight = attrs.contains("originaldisplayheight");
    if (!attrs.contains("info")) {
        // An img without sizes of its own keeps the sizes its image gave it.
        if (!(sizedFromImage && elementSize == Size{})) {
            displaySize_ = fitting(elementSize, maxImageSize_);
            originalSize_ = elementSize;
        }
    } else if (!hasDisplayHeight) {
        // The display size is in points, as the page shows it; the original size is kept twenty
        // times larger, as stored files have it.
        displaySize_ = fitting(elementSize, maxImageSize_);
        originalSize_ = Size{elementSize.width * 20, elementSize.height * 20};
    } else {
        // The original display size is the picture's RTF goal size, in twips. The page shows
        // the picture at that size in points, or 590 wide when it is wider: then it keeps that
        // size; a picture the page shows at another size was resized there and takes it.
        // (Taking the page's size times twenty made a picture twenty times larger on each save.)
        const Size original{originalDisplaySize_.width / 20, originalDisplaySize_.height / 20};
        const bool unsized = cssSize_.width <= 0 || cssSize_.height <= 0;
        const bool capped = cssSize_.width == 590 && original.width > 590;
        const bool asRead = std::abs(original.width - cssSize_.width) <= 0.5 &&
                            std::abs(original.height - cssSize_.height) <= 0.5;
        displaySize_ = fitting(unsized || capped || asRead ? original : cssSize_, maxImageSize_);
    }

    std::string extension = fd::lowercasePathExtension(source);
    fileType_ = (extension == "jpg" || extension == "jpeg") ? "jpegblip" : "pngblip";
}

std::shared_ptr<const UIImage> RVImageTextAttachment::image() const
{
    if (image_)
        return image_;
    if (!contentURL_ || !contentURL_->isFileURL())
        return nullptr;
    auto path = RVAllowedImagePath(contentURL_->path());
    return path ? imageCache().imageAtPath(*path) : nullptr;
}

void RVImageTextAttachment::setImage(std::shared_ptr<const UIImage> image)
{
    image_ = std::move(image);
    if (!image_)
        return;
    const Size own = image_->size();
    if (originalSize_.width == 0 && originalSize_.height == 0)
        originalSize_ = own;
    else if (originalSize_.width == 0 && own.height > 0)
        originalSize_.width = std::round(own.width * originalSize_.height / own.height);
    else if (originalSize_.height == 0 && own.width > 0)
        originalSize_.height = std::round(own.height * originalSize_.width / own.width);
    setDisplaySize(displaySize_, maxImageSize_);
}

std::optional<std::string> RVImageTextAttachment::dataURLRepresentation() const
{
    auto picture = image();
    if (!picture)
        return std::nullopt;
    auto png = picture->dataForPNGRepresentation();
    if (!png)
        return std::nullopt;
    return "data:image/png;base64," + fd::base64Encode(*png);
}

std::optional<std::string> RVImageTextAttachment::dataURLRepresentation(std::string_view fileName, bool useTmpDir) const
{
    if (!contents_)
        return std::nullopt;
    auto picture = UIImage::imageWithData(*contents_);
    if (!picture)
        return std::nullopt;

    std::string root = useTmpDir ? fd::temporaryDirectory() : dataFolderPath();
    if (root.empty())
        return std::nullopt;
    const std::string folder = fd::stringByAppendingPathComponent(root, imageFolderName(fileName));
    fd::Error error;
    if (!fd::createDirectory(folder, true, &error)) {
        std::fprintf(stderr, "%s\n", fd::format("Unable to create Image folder: %@", error.message).c_str());
        return std::nullopt;
    }

    const bool jpeg = fileType_ == "jpegblip";
    std::optional<Data> bytes =
        jpeg ? picture->dataForJPEGRepresentation(0.5, &error) : picture->dataForPNGRepresentation(&error);
    if (!bytes)
        return std::nullopt;
    const bool dataCopy = jpeg && !useTmpDir;

    // Named by a hash of its bytes, so that a picture is written once however often its document
    // is opened; a file of that name that holds other bytes is never written over.
    const char* extension = jpeg ? "jpg" : "png";
    const std::string word = fd::lastPathComponent("/image");
    const std::string digest = fd::format("%016llX", static_cast<unsigned long long>(fd::stableHash(*bytes)));
    auto holds = [](const std::string& file, const Data& expected) {
        auto found = fd::readFile(file, nullptr, expected.size());
        return found && *found == expected;
    };
    for (int count = 0; count <= 5000; ++count) {
        std::string name = count ? fd::format("%@-%@-%d.%@", word, digest, count, extension)
                                 : fd::format("%@-%@.%@", word, digest, extension);
        std::replace(name.begin(), name.end(), ' ', '-');
        const std::string path = fd::stringByAppendingPathComponent(folder, name);
        if (fd::fileExists(path) || (dataCopy && fd::fileExists(path + ".data"))) {
            if (holds(path, *bytes) && (!dataCopy || holds(path + ".data", *contents_)))
                return path;
            continue;
        }
        if (!fd::writeFileAtomically(path, *bytes, &error))
            return std::nullopt;
        if (dataCopy && !fd::writeFileAtomically(path + ".data", *contents_, &error))
            return std::nullopt;
        return path;
    }
    return std::nullopt;
}

Size RVImageTextAttachment::cappedDisplaySize() const
{
    Size size = displaySize_;
    const double widest = RVHTMLDialect::MaxImageDisplayWidth;
    if (size.width > widest) {
        size.height = size.height * widest / size.width;
        size.width = widest;
    }
    return size;
}

namespace {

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
    if (name.size() >= 2 && (name[0] == 'o' || name[0] == 'O') && (name[1] == 'n' || name[1] == 'N'))
        return false;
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

std::string_view verticalAlignCSS(std::int64_t alignment)
{
    switch (alignment) {
    case RVTextAttachment::Top: return "vertical-align:text-top;";
    case RVTextAttachment::Center: return "vertical-align:middle;";
    case RVTextAttachment::Bottom: return "vertical-align:text-bottom;";
    default: return "";
    }
}

} // namespace

std::string RVImageTextAttachment::stringByEncodingAsHTMLWithFileName(std::string_view fileName, bool useTmpDir) const
{
    std::optional<std::string> source;
    bool isFilePath = false;
    if (contents_) {
        source = dataURLRepresentation(fileName, useTmpDir);
        isFilePath = source.has_value();
    } else if (contentURL_ && contentURL_->isFileURL()) {
        source = RVAllowedImagePath(contentURL_->path());
        isFilePath = source.has_value();
    } else if (contentURL_ && isWebURL(*contentURL_)) {
        source = contentURL_->absoluteString();
    } else if (!contentURL_) {
        source = dataURLRepresentation();
    }

    const Size size = cappedDisplaySize();
    std::string style(verticalAlignCSS(verticalAlignment_));
    style += fd::format("width:%.0fpx;", size.width);
    style += fd::format("height:%.0fpx;", size.height);
    if (wrapAlignment_ == WrapLeft)
        style += "float:left;";
    else if (wrapAlignment_ == WrapRight)
        style += "float:right;";

    std::string html = "<img";
    if (!fileInfo_.empty())
        html += fd::format(" info='%@'", fd::escapeHTMLAttribute(fileInfo_));
    if (originalSize_.width > 0)
        html += fd::format(" originalwidth='%f'", originalSize_.width);
    if (originalSize_.height > 0)
        html += fd::format(" originalheight='%f'", originalSize_.height);
    if (originalDisplaySize_.width > 0)
        html += fd::format(" originaldisplaywidth='%f'", originalDisplaySize_.width);
    if (originalDisplaySize_.height > 0)
        html += fd::format(" originaldisplayheight='%f'", originalDisplaySize_.height);
    html += fd::format(" style=\"%@\"", fd::escapeHTMLAttribute(style));
    if (source) {
        if (useTmpDir && isFilePath)
            html += fd::format(" src=\"data/%@\"", fd::escapeHTMLAttribute(fd::lastPathComponent(*source)));
        else
            html += fd::format(" src=\"%@\"", fd::escapeHTMLAttribute(*source));
    }
    appendExtraAttributes(html, attributes_,
                          {"src", "style", "width", "height", "info", "originalwidth", "originalheight",
                           "originaldisplaywidth", "originaldisplayheight"});
    html += " />";
    return html;
}

// ---- RVObjectTextAttachment ------------------------------------------------------------------

RVObjectTextAttachment::RVObjectTextAttachment(const RVHTMLElement& element, const RVHTMLBuilderOptions& options)
    : RVTextAttachment(element, options)
{
    const RVHTMLAttributeMap attrs = attributes_;
    if (auto src = attributeOf(attrs, "src"))
        contentURL_ = webURL(*src, options.baseURL);
    if (auto content = attributeOf(attrs, "data-content"))
        contents_ = Data(std::string(*content));
    auto cls = attributeOf(attrs, "class");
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

std::string RVObjectTextAttachment::stringByEncodingAsHTML(std::int64_t footnoteNumber) const
{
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

std::optional<std::string> mediaHTML(const RVTextAttachment& attachment, std::string_view tag)
{
    std::string html = fd::format("<%@", tag);
    if (attachment.contentURL())
        html += fd::format(" src=\"%@\"", fd::escapeHTMLAttribute(attachment.contentURL()->absoluteString()));
    std::string style(verticalAlignCSS(attachment.verticalAlignment()));
    style += fd::format("width:%.0fpx;height:%.0fpx;", attachment.originalSize().width, attachment.originalSize().height);
    html += fd::format(" style=\"%@\"", fd::escapeHTMLAttribute(style));
    appendExtraAttributes(html, attachment.attributes(), {"src", "style", "width", "height", "srcdoc"});
    html += " />";
    return html;
}

} // namespace

std::optional<std::string> RVVideoTextAttachment::stringByEncodingAsHTML() const { return mediaHTML(*this, "video"); }
std::optional<std::string> RVIframeTextAttachment::stringByEncodingAsHTML() const { return mediaHTML(*this, "iframe"); }

// ---- Archiving -------------------------------------------------------------------------------

namespace {

// The values of the "class" key; a plain attachment has none.
constexpr std::string_view ImageClassName = "RVImageTextAttachment";
constexpr std::string_view ObjectClassName = "RVObjectTextAttachment";
constexpr std::string_view VideoClassName = "RVVideoTextAttachment";
constexpr std::string_view IframeClassName = "RVIframeTextAttachment";

// The name parser text nodes have.
constexpr std::string_view TextNodeName = "#TEXT#";

const fd::Value* archivedValue(const fd::Dictionary& archive, std::string_view key)
{
    auto found = archive.find(std::string(key));
    return found == archive.end() ? nullptr : &found->second;
}

const std::string* archivedString(const fd::Dictionary& archive, std::string_view key)
{
    const fd::Value* value = archivedValue(archive, key);
    return value ? value->string() : nullptr;
}

std::string archivedSizeText(Size size) { return fd::format("{%@, %@}", size.width, size.height); }

// "{width, height}"; a side that is missing or unreadable is 0, one out of range is bounded.
Size archivedSize(const fd::Dictionary& archive, std::string_view key)
{
    const std::string* found = archivedString(archive, key);
    if (!found)
        return {};
    std::string_view text = *found;
    double sides[2] = {0, 0};
    std::size_t position = text.find_first_not_of("{ ");
    for (double& side : sides) {
        if (position >= text.size())
            break;
        std::from_chars(text.data() + position, text.data() + text.size(), side);
        position = text.find(',', position);
        position = position == std::string_view::npos ? text.size() : text.find_first_not_of(' ', position + 1);
    }
    return {sanitizedSide(sides[0]), sanitizedSide(sides[1])};
}

fd::Dictionary archivedAttributes(const RVHTMLAttributeMap& attributes)
{
    fd::Dictionary archive;
    for (const auto& [name, value] : attributes)
        archive[name] = value;
    return archive;
}

// The string values of an archived attribute dictionary; values of other kinds are dropped.
RVHTMLAttributeMap attributesFromArchive(const fd::Dictionary& archive, std::string_view key)
{
    RVHTMLAttributeMap attributes;
    const fd::Value* value = archivedValue(archive, key);
    if (const fd::Dictionary* dictionary = value ? value->dictionary() : nullptr) {
        for (const auto& [name, entry] : *dictionary)
            if (const std::string* text = entry.string())
                attributes[name] = *text;
    }
    return attributes;
}

// `depth` counts from 1 for the attachment's own child nodes; children below
// MaxArchivedNodeDepth are left out, so that a hostile tree cannot exhaust the stack.
fd::Dictionary archivedNode(const RVHTMLParserNode& node, int depth)
{
    fd::Dictionary archive{
        {"name", std::string(node.name())},
        {"attributes", archivedAttributes(node.attributes())},
    };
    if (const auto* textNode = dynamic_cast<const RVHTMLParserTextNode*>(&node))
        archive["characters"] = textNode->characters();
    else if (node.name() == TextNodeName) // a text element keeps its text itself
        archive["characters"] = node.text();
    fd::Array children;
    if (depth < RVObjectTextAttachment::MaxArchivedNodeDepth) {
        for (const auto& child : node.childNodes())
            if (child)
                children.push_back(archivedNode(*child, depth + 1));
    }
    archive["childNodes"] = std::move(children);
    return archive;
}

std::shared_ptr<RVHTMLParserNode> nodeFromArchive(const fd::Dictionary& archive, int depth);

// The nodes of the archive's "childNodes"; entries that are not node dictionaries are skipped.
std::vector<std::shared_ptr<RVHTMLParserNode>> nodesFromArchive(const fd::Dictionary& archive, int depth)
{
    std::vector<std::shared_ptr<RVHTMLParserNode>> nodes;
    const fd::Value* value = archivedValue(archive, "childNodes");
    const fd::Array* entries = value ? value->array() : nullptr;
    if (!entries || depth > RVObjectTextAttachment::MaxArchivedNodeDepth)
        return nodes;
    for (const fd::Value& entry : *entries) {
        if (const fd::Dictionary* dictionary = entry.dictionary())
            if (auto node = nodeFromArchive(*dictionary, depth))
                nodes.push_back(std::move(node));
    }
    return nodes;
}

// A text node when the archive has characters, else a node with its name, attributes and
// children; nullptr without a name.
std::shared_ptr<RVHTMLParserNode> nodeFromArchive(const fd::Dictionary& archive, int depth)
{
    if (const std::string* characters = archivedString(archive, "characters"))
        return std::make_shared<RVHTMLParserTextNode>(*characters);
    const std::string* name = archivedString(archive, "name");
    if (!name || name->empty())
        return nullptr;
    auto node = std::make_shared<RVHTMLParserNode>(*name, attributesFromArchive(archive, "attributes"));
    for (const auto& child : nodesFromArchive(archive, depth + 1))
        node->addChildNode(child);
    return node;
}

} // namespace

fd::Dictionary RVTextAttachment::archive() const
{
    fd::Dictionary archive{
        {"displaySize", archivedSizeText(displaySize_)},
        {"originalSize", archivedSizeText(originalSize_)},
        {"maxImageSize", archivedSizeText(maxImageSize_)},
        {"attributes", archivedAttributes(attributes_)},
        {"verticalAlignment", verticalAlignment_},
        {"fileType", fileType_},
        {"fileInfo", fileInfo_},
    };
    if (contentURL_)
        archive["contentURL"] = contentURL_->absoluteString();
    if (contents_)
        archive["contents"] = *contents_;
    return archive;
}

std::shared_ptr<RVTextAttachment> RVTextAttachment::fromArchive(const fd::Dictionary& archive)
{
    const std::string* className = archivedString(archive, "class");
    const std::string_view kind = className ? std::string_view(*className) : std::string_view();
    std::shared_ptr<RVTextAttachment> attachment;
    if (kind == ImageClassName) {
        auto image = std::make_shared<RVImageTextAttachment>();
        const fd::Value* bytes = archivedValue(archive, "image");
        if (const fd::Data* data = bytes ? bytes->data() : nullptr)
            image->setImage(UIImage::imageWithData(*data));
        attachment = std::move(image);
    } else if (kind == ObjectClassName) {
        auto object = std::make_shared<RVObjectTextAttachment>();
        object->setChildNodes(nodesFromArchive(archive, 1));
        attachment = std::move(object);
    } else if (kind == VideoClassName) {
        attachment = std::make_shared<RVVideoTextAttachment>();
    } else if (kind == IframeClassName) {
        attachment = std::make_shared<RVIframeTextAttachment>();
    } else {
        attachment = std::make_shared<RVTextAttachment>();
    }

    // Set directly rather than through the setters, which would derive sizes again.
    attachment->displaySize_ = archivedSize(archive, "displaySize");
    attachment->originalSize_ = archivedSize(archive, "originalSize");
    attachment->maxImageSize_ = archivedSize(archive, "maxImageSize");
    if (const std::string* url = archivedString(archive, "contentURL"))
        attachment->contentURL_ = URL::URLWithString(*url);
    if (const fd::Value* contents = archivedValue(archive, "contents"); contents && contents->data())
        attachment->contents_ = *contents->data();
    attachment->attributes_ = attributesFromArchive(archive, "attributes");
    if (const fd::Value* alignment = archivedValue(archive, "verticalAlignment")) {
        const std::int64_t value = alignment->integerValue();
        attachment->verticalAlignment_ = value >= Baseline && value <= Bottom ? value : Baseline;
    }
    if (const std::string* type = archivedString(archive, "fileType"))
        attachment->fileType_ = *type;
    if (const std::string* info = archivedString(archive, "fileInfo"))
        attachment->fileInfo_ = *info;
    return attachment;
}

fd::Dictionary RVImageTextAttachment::archive() const
{
    fd::Dictionary archive = RVTextAttachment::archive();
    archive["class"] = std::string(ImageClassName);
    if (auto picture = image()) {
        // A GIF kept as bytes has no pixels to encode; its own bytes decode back the same way.
        std::optional<Data> png = picture->hasPixels() ? picture->dataForPNGRepresentation() : std::nullopt;
        if (png)
            archive["image"] = std::move(*png);
        else if (!picture->originalData().empty())
            archive["image"] = picture->originalData();
    }
    return archive;
}

fd::Dictionary RVObjectTextAttachment::archive() const
{
    fd::Dictionary archive = RVTextAttachment::archive();
    archive["class"] = std::string(ObjectClassName);
    fd::Array nodes;
    for (const auto& node : childNodes_)
        if (node)
            nodes.push_back(archivedNode(*node, 1));
    archive["childNodes"] = std::move(nodes);
    return archive;
}

fd::Dictionary RVVideoTextAttachment::archive() const
{
    fd::Dictionary archive = RVTextAttachment::archive();
    archive["class"] = std::string(VideoClassName);
    return archive;
}

fd::Dictionary RVIframeTextAttachment::archive() const
{
    fd::Dictionary archive = RVTextAttachment::archive();
    archive["class"] = std::string(IframeClassName);
    return archive;
}

} // namespace quill
