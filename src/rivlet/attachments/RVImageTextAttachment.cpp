/*
 * Reads an img element into a picture attachment and writes it back as HTML. The constructor takes
 * the picture from a data address, or keeps a web address or an allowed file path, then works out
 * the original and display sizes from the attributes and style. On writing, the picture's own
 * bytes are stored as a file if it has them; otherwise its address or an embedded PNG is used. The
 * constructor chooses its size rule by which attributes are present, so the attributes written and
 * the rules that read them must change together.
 */
#include "rivlet/attachments/RVTextAttachment.h"
#include "rivlet/attachments/RVTextAttachmentSupport.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Unicode.h"
#include "rivlet/css/NSStringCSS.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/css/RVCSSNameTable.h"
#include "rivlet/html/RVHTMLDialect.h"
#include "rivlet/html/RVHTMLElement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quill {

namespace fd = platform::foundation;
using platform::graphics::Size;
using platform::graphics::UIImage;
using namespace attachment_detail;

// ---- RVImageTextAttachment -------------------------------------------------------------------

RVImageTextAttachment::RVImageTextAttachment(std::shared_ptr<const UIImage> image)
{
    setImage(std::move(image));
}

// The order matters: the style gives cssSize_, which the high-resolution test needs, and the
// picture is set before the size attributes, which then override what it supplied.
RVImageTextAttachment::RVImageTextAttachment(const RVHTMLElement& element, const RVHTMLBuilderOptions& options)
    : RVTextAttachment(element, options), folders_(options.folders)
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
        // Long data addresses may be wrapped over several lines; the white space has to go before
        // the payload is decoded.
        source.erase(std::remove_if(source.begin(), source.end(), [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }),
                     source.end());
        std::optional<Data> bytes;
        // The base64 mark counts only before the first comma, so the same text inside a
        // percent-encoded payload is ignored. In "data:image/png;base64,iVBO" the mark is at 14,
        // the comma at 21, and the payload starts at 14 + 8 = 22.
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
                // A picture 600 wide shown at 200px gives 3 and is decoded again at that scale;
                // one 1000 wide shown at 150px gives 7 and stays as it was. Only the width sets
                // the factor.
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
        // The web test comes first because it also gets the base address, which a relative source
        // may need. What remains is treated as a path and must pass the folder check; a "file"
        // address sets no contentURL_ here.
        if (auto remote = webURL(source, options.baseURL))
            contentURL_ = remote; // kept as the address; never fetched
        else if (!hasScheme(source, "file"))
            if (auto path = RVAllowedImagePath(source, folders()))
                contentURL_ = URL::fileURLWithPath(*path);
    }

    if (auto info = attributeOf(attrs, "info"))
        fileInfo_ = std::string(*info);

    auto number = [&](std::string_view name) -> std::optional<double> {
        auto text = attributeOf(attrs, name);
        return text ? std::optional<double>(leadingNumber(*text)) : std::nullopt;
    };
    // A missing side keeps the value it has, perhaps from the decoded picture, whereas a missing
    // original display side below becomes 0.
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
        // An element of 100 by 50 gets an original size of 2000 by 1000. It is worked out from the
        // element and not from the stored attribute, so repeated saves do not multiply it again.
        originalSize_ = Size{elementSize.width * 20, elementSize.height * 20};
    } else {
        // The original display size is the picture's RTF goal size, in twips. The page shows
        // the picture at that size in points, or 590 wide when it is wider: then it keeps that
        // size; a picture the page shows at another size was resized there and takes it.
        // (Taking the page's size times twenty made a picture twenty times larger on each save.)
        const Size original{originalDisplaySize_.width / 20, originalDisplaySize_.height / 20};
        // A goal of 2880 by 1440 twips is 144 by 72 points: a style of 144 by 72 keeps it, and one
        // of 200 by 100 replaces it. A goal 24000 wide is 1200 points, and a style width of 590
        // counts as the page's cap, so 1200 stays. The half-point tolerance covers the writer's
        // rounding to whole pixels.
        const bool unsized = cssSize_.width <= 0 || cssSize_.height <= 0;
        const bool capped = cssSize_.width == 590 && original.width > 590;
        const bool asRead = std::abs(original.width - cssSize_.width) <= 0.5 &&
                            std::abs(original.height - cssSize_.height) <= 0.5;
        displaySize_ = fitting(unsized || capped || asRead ? original : cssSize_, maxImageSize_);
    }

    std::string extension = fd::lowercasePathExtension(source);
    // The type later selects the format of the stored file; whatever is not named jpg or jpeg is
    // stored as PNG.
    fileType_ = (extension == "jpg" || extension == "jpeg") ? "jpegblip" : "pngblip";
}

// A picture read from a file is not kept in image_: each call checks the path again and asks the
// shared cache. For a web address the result is null, as nothing is fetched.
std::shared_ptr<const UIImage> RVImageTextAttachment::image() const
{
    if (image_)
        return image_;
    if (!contentURL_ || !contentURL_->isFileURL())
        return nullptr;
    auto path = RVAllowedImagePath(contentURL_->path(), folders());
    return path ? cachedImageAtPath(*path) : nullptr;
}

// Null removes the picture but leaves the sizes. Otherwise an original side of 0 is filled in from
// the picture's proportions: 0 by 100 with a picture of 400 by 200 becomes 200 by 100. Sides
// already known are kept.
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

// The picture is encoded as PNG whatever format it came from.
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
    return dataURLRepresentation(fileName, useTmpDir, folders());
}

// Returns the path of a stored file, not a data address, and needs contents_. The picture is
// encoded again before it is stored, and a failure at any step gives nullopt.
std::optional<std::string> RVImageTextAttachment::dataURLRepresentation(std::string_view fileName, bool useTmpDir,
                                                                       const RVFolders& folders) const
{
    if (!contents_)
        return std::nullopt;
    auto picture = UIImage::imageWithData(*contents_);
    if (!picture)
        return std::nullopt;

    std::string root = useTmpDir ? fd::temporaryDirectory() : folders.documentData;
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
    // JPEG encoding loses detail, so in the document folder the bytes as received are kept beside
    // the picture in a ".data" file. PNG files and the temporary folder get no such copy.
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
    // The first name tried has no number, such as image-00000000000000AB.png; the next ends in -1,
    // and so on up to -5000.
    for (int count = 0; count <= 5000; ++count) {
        std::string name = count ? fd::format("%@-%@-%d.%@", word, digest, count, extension)
                                 : fd::format("%@-%@.%@", word, digest, extension);
        std::replace(name.begin(), name.end(), ' ', '-');
        const std::string path = fd::stringByAppendingPathComponent(folder, name);
        // A name is taken if either file exists, and is reused only if all the expected bytes
        // match. A picture left without its ".data" copy by a failed write therefore does not
        // match, and the next number is tried.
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

// Scales down in proportion and leaves displaySize_ alone: at twice the widest width, both sides
// are halved.
Size RVImageTextAttachment::cappedDisplaySize() const
{
    Size size = displaySize_;
    const double widest = RVHTMLDialect::MaxImageDisplayWidth;
    if (size.width > widest) {
        // The height must be worked out first, while size.width still holds the old width.
        size.height = size.height * widest / size.width;
        size.width = widest;
    }
    return size;
}

std::string RVImageTextAttachment::stringByEncodingAsHTMLWithFileName(std::string_view fileName, bool useTmpDir) const
{
    return stringByEncodingAsHTMLWithFileName(fileName, useTmpDir, folders());
}

// The sources are tried in a fixed order and do not fall back on one another: if contents_ cannot
// be stored, the img is written without a src. A file path is checked again here, against the
// folders passed in.
std::string RVImageTextAttachment::stringByEncodingAsHTMLWithFileName(std::string_view fileName, bool useTmpDir,
                                                                  const RVFolders& folders) const
{
    std::optional<std::string> source;
    // Tells real paths from web and data addresses, which must not be cut to their last component
    // below; base64 text may itself contain slashes.
    bool isFilePath = false;
    if (contents_) {
        source = dataURLRepresentation(fileName, useTmpDir, folders);
        isFilePath = source.has_value();
    } else if (contentURL_ && contentURL_->isFileURL()) {
        source = RVAllowedImagePath(contentURL_->path(), folders);
        isFilePath = source.has_value();
    } else if (contentURL_ && isWebURL(*contentURL_)) {
        source = contentURL_->absoluteString();
    } else if (!contentURL_) {
        source = dataURLRepresentation();
    }

    const Size size = cappedDisplaySize();
    // The style is built anew from the fields, so changes made since reading show up.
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
    // Sizes of 0 are left out, not written as 0, because the constructor tests whether
    // originaldisplayheight is there at all.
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
        // In the temporary form the page refers to its pictures by a relative address, "data/" and
        // the file name, so the folder's location does not appear in it.
        if (useTmpDir && isFilePath)
            html += fd::format(" src=\"data/%@\"", fd::escapeHTMLAttribute(fd::lastPathComponent(*source)));
        else
            html += fd::format(" src=\"%@\"", fd::escapeHTMLAttribute(*source));
    }
    // These names are already written above or, for width and height, carried by the style. An
    // attribute newly written above must be added here too, or it could appear twice.
    appendExtraAttributes(html, attributes_,
                          {"src", "style", "width", "height", "info", "originalwidth", "originalheight",
                           "originaldisplaywidth", "originaldisplayheight"});
    html += " />";
    return html;
}

} // namespace quill
