#pragma once

#include "rivlet/attachments/RVFolders.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/UIImage.h"
#include "rivlet/html/RVHTMLAttributes.h"
#include "rivlet/html/RVHTMLBuilderOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Embedded objects of rich text: one U+FFFC character whose NSAttachmentAttributeName value is
// an attachment. The element tree makes attachments from HTML elements (img, object, video,
// iframe), the RTF reader from pictures, footnotes and comments; the writers write them out.
//
// Attachments are attribute values with identity equality: two attachments are equal only when
// they are the same object. Their producers fill them in before they go into an attributed
// string; afterwards they are only read (every writing operation is const).
//
// Image files: an attachment reads images only from the document data folder, from the
// application resources or from "data:" URLs. Remote URLs are kept as addresses and never
// fetched; any other path (one outside those folders, one with a ".." component, one that
// leaves the folder through a symbolic link) is neither loaded nor written back.
namespace quill {

class RVHTMLElement;
class RVHTMLParserNode;

using RVHTMLAttributeMap = RVHTMLAttributes::Map;

// The application name that makes the default comment author ("Quillaria_User").
inline constexpr std::string_view RVApplicationBundleName = "Quillaria";

class RVTextAttachment : public platform::foundation::Object {
public:
    using Size = platform::graphics::Size;
    using URL = platform::foundation::URL;
    using Data = platform::foundation::Data;
    // What a tag's registered class is: a maker of an attachment from an element.
    using Factory =
        std::function<std::shared_ptr<RVTextAttachment>(const RVHTMLElement& element, const RVHTMLBuilderOptions& options)>;

    // Vertical alignment values (the element tree uses the same numbers).
    enum VerticalAlignment : std::int64_t { Baseline = 0, Top = 1, Center = 2, Bottom = 3 };
    // Wrap alignment values.
    enum WrapAlignment : std::int64_t { WrapNone = 0, WrapLeft = 1, WrapRight = 2 };

    RVTextAttachment() = default;
    // The base reading of an element: original size = the element's size, maximum from the
    // options, display size derived from both, attributes = the element's attributes.
    RVTextAttachment(const RVHTMLElement& element, const RVHTMLBuilderOptions& options);

    // The tag registry ("img", "video", "iframe" and "object" are registered at first use).
    // Registering a tag again replaces its class.
    static void registerClass(Factory factory, std::string_view tagName);
    template <class T>
    static void registerClass(std::string_view tagName)
    {
        registerClass(
            [](const RVHTMLElement& element, const RVHTMLBuilderOptions& options) -> std::shared_ptr<RVTextAttachment> {
                return std::make_shared<T>(element, options);
            },
            tagName);
    }
    // The class registered for a tag (compared exactly; tag names arrive lower-cased); nullopt
    // when none.
    static std::optional<Factory> registeredClassForTagName(std::string_view tagName);
    // An attachment of the class registered for the element's tag; nullptr when none is.
    static std::shared_ptr<RVTextAttachment> textAttachmentWithElement(const RVHTMLElement& element,
                                                                       const RVHTMLBuilderOptions& options);

    // Sets the display size, deriving a zero side from the original size's aspect ratio (both
    // zero: the original size), then bounded by `maxDisplaySize` when both its sides are above 0.
    void setDisplaySize(Size size, Size maxDisplaySize);
    void setDisplaySize(Size size) { displaySize_ = size; }
    Size displaySize() const { return displaySize_; }
    // A changed original size derives the display size again when it has a zero side.
    void setOriginalSize(Size size);
    Size originalSize() const { return originalSize_; }
    Size originalDisplaySize() const { return originalDisplaySize_; }
    void setOriginalDisplaySize(Size size) { originalDisplaySize_ = size; }
    Size maxImageSize() const { return maxImageSize_; }
    void setMaxImageSize(Size size) { maxImageSize_ = size; }

    std::int64_t wrapAlignment() const { return wrapAlignment_; }
    void setWrapAlignment(std::int64_t value) { wrapAlignment_ = value; }
    std::int64_t verticalAlignment() const { return verticalAlignment_; }
    void setVerticalAlignment(std::int64_t value) { verticalAlignment_ = value; }

    // Where the content is: a file URL of an allowed image file, a video or frame address.
    const std::optional<URL>& contentURL() const { return contentURL_; }
    void setContentURL(std::optional<URL> url) { contentURL_ = std::move(url); }
    // The object's bytes (an image file's bytes; for footnotes and comments the text as UTF-8).
    const std::optional<Data>& contents() const { return contents_; }
    void setContents(std::optional<Data> contents) { contents_ = std::move(contents); }
    // The contents as text ("" when there are none).
    std::string contentsString() const { return contents_ ? std::string(*contents_) : std::string(); }

    // The HTML attributes of the source element; for footnotes and comments "attachmentType"
    // and "annotationAuthor".
    const RVHTMLAttributeMap& attributes() const { return attributes_; }
    void setAttributes(RVHTMLAttributeMap attributes) { attributes_ = std::move(attributes); }

    // The image's info text, or an RTF picture's file name.
    const std::string& fileInfo() const { return fileInfo_; }
    void setFileInfo(std::string info) { fileInfo_ = std::move(info); }
    // "pngblip" or "jpegblip" for images.
    const std::string& fileType() const { return fileType_; }
    void setFileType(std::string type) { fileType_ = std::move(type); }

    const std::optional<URL>& hyperLinkURL() const { return hyperLinkURL_; }
    void setHyperLinkURL(std::optional<URL> url) { hyperLinkURL_ = std::move(url); }
    const std::string& hyperLinkGUID() const { return hyperLinkGUID_; }
    void setHyperLinkGUID(std::string guid) { hyperLinkGUID_ = std::move(guid); }

    // The archived form: "displaySize", "originalSize" and "maxImageSize" as the text
    // "{width, height}", "contentURL" (its absolute string) and "contents" (data) when set,
    // "attributes" (a dictionary of strings), "verticalAlignment", "fileType" and "fileInfo".
    // Subclasses add their own keys and "class", the subclass to restore (video and iframe
    // attachments have no keys of their own to tell them by).
    virtual platform::foundation::Dictionary archive() const;
    // The attachment of the archive's class ("class" missing or unknown: a plain attachment).
    // Missing or malformed values leave the defaults.
    static std::shared_ptr<RVTextAttachment> fromArchive(const platform::foundation::Dictionary& archive);

    // Keeps the metrics of the font at the attachment for the layout metrics below.
    void adjustVerticalAlignmentForFont(double ascent, double descent, double leading);
    double fontAscent() const { return fontAscent_; }
    double fontDescent() const { return fontDescent_; }
    double fontLeading() const { return fontLeading_; }
    // The room the attachment takes above and below the baseline, by vertical alignment.
    double ascentForLayout() const;
    double descentForLayout() const;

protected:
    Size displaySize_;
    Size originalSize_;
    Size originalDisplaySize_;
    Size maxImageSize_;
    std::int64_t wrapAlignment_ = WrapNone;
    std::int64_t verticalAlignment_ = Baseline;
    std::optional<URL> contentURL_;
    std::optional<Data> contents_;
    RVHTMLAttributeMap attributes_;
    std::string fileInfo_;
    std::string fileType_;
    std::optional<URL> hyperLinkURL_;
    std::string hyperLinkGUID_;
    double fontAscent_ = 0;
    double fontDescent_ = 0;
    double fontLeading_ = 0;
};

// An image. Its sizes follow the image when one is set.
class RVImageTextAttachment : public RVTextAttachment {
public:
    using UIImage = platform::graphics::UIImage;

    RVImageTextAttachment() = default;
    explicit RVImageTextAttachment(std::shared_ptr<const UIImage> image);
    // Reads `src` ("data:" URL or a path in the document data folder or the resources),
    // `info`, `style` (float, width and height), `originalwidth`, `originalheight`,
    // `originaldisplaywidth` and `originaldisplayheight`.
    RVImageTextAttachment(const RVHTMLElement& element, const RVHTMLBuilderOptions& options);

    // The image: the one set, or else the allowed file at the content URL, read once and kept
    // in a cache that all image attachments share. nullptr when there is none.
    std::shared_ptr<const UIImage> image() const;
    // Sets the image; a zero original size takes the image's size, a zero display size the
    // original size (a single missing side in proportion), bounded by the maximum.
    void setImage(std::shared_ptr<const UIImage> image);

    // "data:image/png;base64," and the image as PNG; nullopt when there is no image with pixels.
    std::optional<std::string> dataURLRepresentation() const;
    // Writes the image `contents` as a file in the image folder of the document `fileName`
    // (in the temporary folder when `useTmpDir`) and answers its full path; nullopt when the
    // contents make no image or the file cannot be written.
    std::optional<std::string> dataURLRepresentation(std::string_view fileName, bool useTmpDir) const;
    // The same in the document data folder of `folders`.
    std::optional<std::string> dataURLRepresentation(std::string_view fileName, bool useTmpDir,
                                                     const RVFolders& folders) const;
    // The img element of the document HTML. `useTmpDir` is the ePub form (file in the
    // temporary folder, src "data/<name>"). An image whose source cannot be given is written
    // without src.
    std::string stringByEncodingAsHTMLWithFileName(std::string_view fileName, bool useTmpDir) const;
    // The same with the picture files in the folders of `folders`.
    std::string stringByEncodingAsHTMLWithFileName(std::string_view fileName, bool useTmpDir,
                                                   const RVFolders& folders) const;
    // Images are written only through stringByEncodingAsHTMLWithFileName: nullopt.
    std::optional<std::string> stringByEncodingAsHTML() const { return std::nullopt; }

    // Adds "image": the image as PNG data (a GIF kept as bytes: its own bytes). Restored at
    // scale 1.
    platform::foundation::Dictionary archive() const override;

    // The CSS size read from the element's style (width, height), 0 when absent.
    Size cssSize() const { return cssSize_; }

    // The display size that the img element is written with: at most 590 wide, the height
    // scaled by the same ratio.
    Size cappedDisplaySize() const;

    // The folders its file is read from and written to: those of the conversion that made it,
    // or the standard ones.
    RVFolders folders() const { return folders_ ? *folders_ : RVFolders::standard(); }
    void setFolders(std::optional<RVFolders> folders) { folders_ = std::move(folders); }

private:
    std::shared_ptr<const UIImage> image_;
    Size cssSize_;
    std::optional<RVFolders> folders_;
};

// A footnote or a comment ("attachmentType" "footnote" or "annotation"); the text is the
// contents.
class RVObjectTextAttachment : public RVTextAttachment {
public:
    RVObjectTextAttachment() = default;
    // Reads `class` ("footnote" or "annotation"), `data-content`, `data-author` and `src`.
    RVObjectTextAttachment(const RVHTMLElement& element, const RVHTMLBuilderOptions& options);

    // A footnote or comment made in code (the RTF reader's).
    static std::shared_ptr<RVObjectTextAttachment> footnote(std::string_view text);
    static std::shared_ptr<RVObjectTextAttachment> annotation(std::string_view text, std::string_view author);

    bool isFootnote() const;
    bool isAnnotation() const;
    // The comment's author; for an empty or missing one, "Quillaria_User".
    std::string annotationAuthor() const;

    // The normal form: the object element of a comment, or of footnote number `footnoteNumber`
    // (the writer counts the footnotes of one run from 1). Every value is escaped for an HTML
    // attribute. An object of neither kind gives an empty object element.
    std::string stringByEncodingAsHTML(std::int64_t footnoteNumber) const;
    // false: the print form "<sup>N</sup>"; true: stringByEncodingAsHTML.
    std::string stringByEncodingAsHTMLAndIncludeObjects(bool includeObjects, std::int64_t footnoteNumber) const;

    // Adds "childNodes": each node as a dictionary of "name", "attributes", "characters" (text
    // nodes) and "childNodes", at most MaxArchivedNodeDepth levels deep. Restored nodes are
    // plain parser nodes and text nodes.
    platform::foundation::Dictionary archive() const override;
    static constexpr int MaxArchivedNodeDepth = 128;

    // The parser nodes inside the source element.
    const std::vector<std::shared_ptr<RVHTMLParserNode>>& childNodes() const { return childNodes_; }
    void setChildNodes(std::vector<std::shared_ptr<RVHTMLParserNode>> nodes) { childNodes_ = std::move(nodes); }

private:
    std::vector<std::shared_ptr<RVHTMLParserNode>> childNodes_;
};

// A video: its content URL is `src` relative to the base URL (or the first source child's).
class RVVideoTextAttachment : public RVTextAttachment {
public:
    RVVideoTextAttachment() = default;
    RVVideoTextAttachment(const RVHTMLElement& element, const RVHTMLBuilderOptions& options);
    platform::foundation::Dictionary archive() const override;
    std::optional<std::string> stringByEncodingAsHTML() const;
};

// An inline frame: a `src` that begins with "//" is given the "http:" scheme.
class RVIframeTextAttachment : public RVTextAttachment {
public:
    RVIframeTextAttachment() = default;
    RVIframeTextAttachment(const RVHTMLElement& element, const RVHTMLBuilderOptions& options);
    platform::foundation::Dictionary archive() const override;
    std::optional<std::string> stringByEncodingAsHTML() const;
};

// The layout callbacks of a run: an attachment's ascent, descent and width; anything else
// 0, 0 and 35.
class RVEmbeddedObjectRunDelegate : public platform::foundation::Object {
public:
    explicit RVEmbeddedObjectRunDelegate(std::shared_ptr<const RVTextAttachment> attachment)
        : attachment_(std::move(attachment))
    {
    }
    double ascent() const { return attachment_ ? attachment_->ascentForLayout() : 0; }
    double descent() const { return attachment_ ? attachment_->descentForLayout() : 0; }
    double width() const { return attachment_ ? attachment_->displaySize().width : 35; }
    const std::shared_ptr<const RVTextAttachment>& attachment() const { return attachment_; }

private:
    std::shared_ptr<const RVTextAttachment> attachment_;
};

std::shared_ptr<const RVEmbeddedObjectRunDelegate>
createEmbeddedObjectRunDelegate(std::shared_ptr<const RVTextAttachment> attachment);

// Whether an image file may be read: a path inside the document data folder or the
// application resources of `folders` (the standard ones when not given), with no ".."
// component. Relative paths are taken below the document data folder. Answers the absolute
// path when allowed.
std::optional<std::string> RVAllowedImagePath(std::string_view path, const RVFolders& folders);
std::optional<std::string> RVAllowedImagePath(std::string_view path);

// The folder of the document data folder that holds a document's pictures: its file name
// without extension, trimmed, with only letters, digits, spaces and "()$&@-" kept, then made a
// safe file name ("_" when nothing is left). Every reader and writer of pictures names the
// folder with this one function.
std::string imageFolderName(std::string_view fileName);

// An image of the resource folder `resources` (the application's when not given) by its file
// name ("bullet.png", or "bullet" for "bullet.png"); nullptr when there is none. Only plain
// file names of the resource folder are looked up: the name may come from a page's style sheet.
std::shared_ptr<const platform::graphics::UIImage> RVNamedImage(std::string_view name, const std::string& resources);
std::shared_ptr<const platform::graphics::UIImage> RVNamedImage(std::string_view name);

} // namespace quill
