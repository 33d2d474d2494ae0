// The objects of the RTF writer: comments, footnotes and pictures, written at the start of
// the run that carries them.

#include "rtf/KUIRTFWriter.h"
#include "rtf/RTFWriterPass.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/URL.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/attachments/RVTextAttachment.h"
#include "rtf/KUIRTFWriterAttributes.h"
#include "rtf/RTFUnits.h"
#include "rtf/RTFWriterTables.h"

namespace quill {

namespace fd = platform::foundation;
using namespace rtf;
using namespace rtf::detail;

namespace {

// A text copied as UTF-8 into a group (a picture's file name): the backslash and the braces
// get a backslash, control characters are left out, so that the name cannot end the group.
std::string escapedGroupText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '{' || c == '}')
            out += '\\';
        else if (static_cast<unsigned char>(c) < 32 || c == 127)
            continue;
        out += c;
    }
    return out;
}

std::string attachmentValue(const RVTextAttachment& attachment, std::string_view key)
{
    auto it = attachment.attributes().find(key);
    return it == attachment.attributes().end() ? std::string() : it->second;
}

} // namespace

void rtf::RTFWriterPass::writeAttachment(const AttributeDictionary& attributes)
{
    const fd::AttributeValue* value = find(attributes, NSAttachmentAttributeName);
    auto attachment = value ? value->as<RVTextAttachment>() : nullptr;
    if (!attachment)
        return;

    auto type = attachment->attributes().find(RVAttachmentTypeKey);
    if (type == attachment->attributes().end()) {
        writePicture(*attachment);
        return;
    }
    if (type->second == "annotation") {
        std::string author = attachmentValue(*attachment, RVAnnotationAuthorKey);
        buffer_ += AnnotationIdOpen;
        writeEscapedText(buffer_, author);
        buffer_ += AnnotationAuthorOpen;
        writeEscapedText(buffer_, author);
        buffer_ += AnnotationTextOpen;
        writeEscapedText(buffer_, attachment->contentsString());
        buffer_ += AnnotationClose;
    } else if (type->second == "footnote") {
        buffer_ += FootnoteOpen;
        writeEscapedText(buffer_, attachment->contentsString());
        buffer_ += FootnoteClose;
        // The footnote leaves font 0 selected; remembering it makes the run write its own font
        // again, so the text after the note keeps its font.
        state_.fontIndex = 0;
    }
}

std::optional<std::string> rtf::RTFWriterPass::pictureFile(const RVTextAttachment& attachment) const
{
    // A JPEG picture's page file is the picture encoded again; its own bytes are in the copy
    // beside it, when there is one. Writing the page file would change the picture on each save.
    if (attachment.fileType() == "jpegblip") {
        if (std::optional<std::string> copy = picturePath(attachment, true); copy && fd::fileExists(*copy))
            return copy;
    }
    return picturePath(attachment, false);
}

std::optional<std::string> rtf::RTFWriterPass::picturePath(const RVTextAttachment& attachment, bool dataCopy) const
{
    if (!attachment.contentURL() || !pictureFolder_)
        return std::nullopt;
    const fd::URL& url = *attachment.contentURL();
    std::string path = url.path();
    if (path.empty())
        return std::nullopt;
    if (!url.isFileURL())
        path = fd::stringByAppendingPathComponent(*pictureFolder_, path);
    if (dataCopy)
        path += ".data";
    // Only files inside the document's data folder: an absolute path elsewhere or a ".." that
    // leaves it never embeds another file.
    if (!fd::isPathInside(path, *pictureFolder_))
        return std::nullopt;
    return path;
}

void rtf::RTFWriterPass::writeImageData(const std::optional<Data>& data)
{
    static constexpr char Hex[] = "0123456789abcdef";
    if (!data)
        return;
    buffer_.reserve(buffer_.size() + data->size() * 2 + 64);
    for (char c : *data) {
        auto byte = static_cast<unsigned char>(c);
        buffer_ += Hex[byte >> 4];
        buffer_ += Hex[byte & 0xF];
    }
}

namespace {

std::optional<fd::Data> pictureBytes(const std::optional<std::string>& path)
{
    return path ? fd::readFile(*path, nullptr) : std::nullopt;
}

} // namespace

void rtf::RTFWriterPass::writePicture(const RVTextAttachment& attachment)
{
    const auto display = attachment.displaySize();
    const auto original = attachment.originalSize();

    if (isRTFDDocument_) {
        // A reference to the picture file beside the RTF.
        if (!attachment.contentURL())
            return;
        buffer_ += fd::format(NeXTGraphicFormat, escapedGroupText(attachment.contentURL()->lastPathComponent()),
                              display.width, display.height);
        return;
    }

    if (!attachment.fileInfo().empty()) {
        // Only the two picture kinds become the control word.
        const bool jpeg = attachment.fileType() == "jpegblip";
        std::string info;
        writeEscapedName(info, attachment.fileInfo());
        buffer_ += fd::format(ShapePictureFormat, info, original.width, original.height, goalTwips(display.width),
                              goalTwips(display.height), jpeg ? "jpegblip" : "pngblip");
        writeImageData(pictureBytes(pictureFile(attachment)));
        buffer_ += ShapePictureClose;
        return;
    }

    // Labelled by what the bytes are: readers decode a picture by its label.
    std::optional<fd::Data> bytes = pictureBytes(pictureFile(attachment));
    const bool png = bytes && std::string_view(*bytes).starts_with("\x89PNG\r\n\x1A\n");
    buffer_ += fd::format(PictureFormat, png ? "pngblip" : "jpegblip", attachment.wrapAlignment(), pictUnits(original.width),
                          pictUnits(original.height), pictUnits(display.width), pictUnits(display.height));
    writeImageData(bytes);
    buffer_ += PictureClose;
}

} // namespace quill
