/*
 * Exports a document as a zipped RTFD and returns the zip's path. The item is first turned into
 * rich text by its kind; that one text then gives both the RTF data and the list of pictures to
 * put beside it, so the two agree. Everything is staged in a new folder made for this export,
 * which is removed whole when a required step fails. On success the staged RTFD is deleted and the
 * zip stays in that folder for the caller.
 */
#include "export/RTFDExport.h"

#include "export/ExportStaging.h"
#include "markdown/QLMMarkdown.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/kestrin/KUIZipArchive.h"
#include "rivlet/attachments/RVTextAttachment.h"
#include "rivlet/html/RVHTMLAttributedStringBuilder.h"
#include "rivlet/html/RVHTMLWriter.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rtf/KUIRTFWriter.h"

#include <cstdio>

namespace quill {

namespace fd = platform::foundation;
namespace kestrin = platform::kestrin;

namespace {

std::optional<fd::AttributedString> fromHTML(std::string_view html)
{
    auto text = initWithHTMLData(html);
    if (!text)
        return std::nullopt;
    return fd::AttributedString(std::move(*text));
}

// Whether a picture of the text is held as bytes rather than as a file.
bool hasPictureData(const fd::AttributedString& text)
{
    bool found = false;
    text.enumerateAttribute(platform::graphics::NSAttachmentAttributeName, fd::Range{0, text.length()}, 0,
                            [&](const fd::AttributeValue* value, fd::Range, bool& stop) {
                                auto attachment = value ? value->as<RVTextAttachment>() : nullptr;
                                // An attachment with a type key is not treated as a picture, here
                                // or in picturesNamedBy. One without a URL has its content in the
                                // text alone, and the first such find ends the search.
                                if (attachment && !attachment->attributes().count(RVAttachmentTypeKey) && !attachment->contentURL()) {
                                    found = true;
                                    stop = true;
                                }
                            });
    return found;
}

// The document as rich text: HTML and LK files through the HTML reader, Markdown through its
// HTML, RTF through the RTF reader and once more through HTML so that its pictures are files
// of the document's picture folder.
std::optional<fd::AttributedString> attributedText(const KDSFileItem& item, fd::Error* error)
{
    const std::string fileName = item.fileURL.lastPathComponent();
    std::optional<std::string> html;
    switch (exportKindForType(item.fileType)) {
    case ExportKind::HTML: html = readExportFile(item, error); break;
    case ExportKind::LKText:
    // LK documents come from the file here, not from the open editor as in lkContent.
    case ExportKind::LKOutline: html = inflateExportFile(item, error); break;
    case ExportKind::Markdown:
        // A failed read leaves html empty and the error filled in, which the check after the
        // switch turns into a failure.
        if (auto text = readExportFile(item, error))
            html = QLMMarkdown(std::move(*text)).html();
        break;
    case ExportKind::RTF: {
        // The file is read and parsed even when an editor is open, so an unreadable file fails the
        // export before the editor is asked.
        auto rtf = readRTFSource(item, std::nullopt, false, error);
        if (!rtf)
            return std::nullopt;
        std::optional<std::string> again;
        // The open editor's content replaces the parsed text when the script gives a result, even
        // an empty one.
        if (auto view = openEditorForItem(item).webView())
            again = view->stringByEvaluatingJavaScript("document.getElementById('content').innerHTML", 30.0);
        // Through HTML so that pictures held in the text become files the RTFD can name; a text
        // whose pictures are all files already (or that has none) is the same without that pass.
        if (!again && !hasPictureData(rtf->text))
            return std::move(rtf->text);
        if (!again)
            again = htmlString(rtf->text, false, false, false, fileName, false);
        html = std::move(again);
        break;
    }
    }
    if (!html)
        return std::nullopt;
    // Empty HTML is an empty document and exports as one. It is answered before the reader is
    // called, so that the failure below is left for HTML that has content but yields no text.
    if (html->empty())
        return fd::AttributedString();
    auto text = fromHTML(*html);
    if (!text)
        fd::fail(error, "Export", 1, "'" + item.fileURL.path() + "': the document gives no text");
    return text;
}

// The match is case-sensitive: "a.png" passes and "a.PNG" does not.
bool hasPictureSuffix(const std::string& name) { return name.ends_with(".png") || name.ends_with(".jpg"); }

} // namespace

std::set<std::string> picturesNamedBy(const fd::AttributedString& text)
{
    // A set, so a picture used several times in the text is copied once. Pictures without a file
    // URL have no path to give and are left out.
    std::set<std::string> files;
    text.enumerateAttribute(platform::graphics::NSAttachmentAttributeName, fd::Range{0, text.length()}, 0,
                            [&](const fd::AttributeValue* value, fd::Range, bool&) {
                                auto attachment = value ? value->as<RVTextAttachment>() : nullptr;
                                if (!attachment || attachment->attributes().count(RVAttachmentTypeKey))
                                    return;
                                if (attachment->contentURL() && attachment->contentURL()->isFileURL())
                                    files.insert(attachment->contentURL()->path());
                            });
    return files;
}

std::optional<std::string> documentPicker_RTFDURLForFileItem(const KDSFileItem& item, fd::Error* error)
{
    if (item.fileURL.path().empty()) {
        fd::fail(error, "Export", 1, "the item has no file");
        return std::nullopt;
    }
    auto text = attributedText(item, error);
    if (!text)
        return std::nullopt;

    const std::string fileName = item.fileURL.lastPathComponent();
    auto data = kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL();
    const std::optional<std::string> dataFolder = data ? std::optional<std::string>(data->path()) : std::nullopt;
    // Written before any folder is made, so a document that gives no text leaves nothing on disk.
    const fd::Data rtf = KUIRTFWriter::rtfDataForAttributedString(*text, true, fileName, dataFolder);

    auto root = makeExportFolder("rtfd", error);
    if (!root)
        return std::nullopt;
    const std::string folderName = exportFileName(item.name(), ".rtfd");
    const std::string staging = fd::stringByAppendingPathComponent(*root, folderName);
    // Removing the root takes the staged files and a partly written zip with it. Errors are
    // gathered in a local value and reach the caller just through here, so a picture that could
    // not be copied does not show up as the export's error.
    auto fail = [&](const fd::Error& failure) -> std::optional<std::string> {
        fd::removeItem(*root, nullptr);
        if (error)
            *error = failure;
        return std::nullopt;
    };
    fd::Error failure;
    if (!fd::createDirectory(staging, false, &failure))
        return fail(failure);

    // Exactly the pictures TXT.rtf names, each from where the document keeps its pictures.
    for (const std::string& path : picturesNamedBy(*text)) {
        const std::string name = fd::lastPathComponent(path);
        // The copy reads from the path RVAllowedImagePath answers, while the name comes from the
        // original path, as that is the one the text uses. A name the escaper would change is
        // skipped, because the copy must have exactly that name. The suffix test also means no
        // picture can take the place of TXT.rtf.
        auto allowed = RVAllowedImagePath(path);
        if (!allowed || !hasPictureSuffix(name) || fd::safeFileName(name) != name)
            continue;
        // A failed copy is only a warning: the export goes on without that picture.
        if (!fd::copyItem(*allowed, fd::stringByAppendingPathComponent(staging, name), &failure))
            std::fprintf(stderr, "%s\n", fd::format("Warning: image can not be copied to rtfd temporary folder: %@", staging).c_str());
    }
    // Without its text the archive is no RTFD.
    if (!fd::writeFileAtomically(fd::stringByAppendingPathComponent(staging, "TXT.rtf"), rtf, &failure))
        return fail(failure);

    auto wrapper = kestrin::KUIFileWrapper::directoryWrapperWithPath(staging, &failure);
    if (!wrapper)
        return fail(failure);
    // The zip lies beside the staged folder, not in it, so it does not contain itself and outlives
    // the folder's removal. An item named "Notes.rtf" gives "Notes.rtfd" and then
    // "Notes.rtfd.zip".
    const std::string zip = fd::stringByAppendingPathComponent(*root, folderName + ".zip");
    if (!kestrin::KUIZipArchive::createZipFile(zip, {*wrapper}, &failure))
        return fail(failure);
    // Done only once the zip is complete; if the removal fails, the zip is still returned.
    fd::removeItem(staging, nullptr);
    return zip;
}

} // namespace quill
