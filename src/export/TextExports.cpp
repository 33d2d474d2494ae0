/*
 * Turns a document of the browser into HTML or plain text, choosing the source by the export kind
 * of its file type. Markdown, HTML and the two LK kinds are converted from their own contents,
 * while RTF passes through an attributed string or, for the HTML data, the page of an open editor.
 * A source that gives nothing travels up as an empty optional, and the error pointer is handed
 * down to the helper that reads.
 */
#include "export/TextExports.h"

#include "markdown/QLMMarkdown.h"
#include "markdown/editor/MDTextViewController.h"
#include "markdown/editor/ZMMarkdownTextView.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Unicode.h"
#include "rivlet/entities/NSStringHTML.h"
#include "rivlet/html/RVHTMLAttributedStringBuilder.h"
#include "rivlet/html/RVHTMLWriter.h"

namespace quill {

namespace fd = platform::foundation;

namespace {

// The HTML data and HTML string exports share their sources but for RTF.
std::optional<std::string> ownHTML(const KDSFileItem& item, fd::Error* error)
{
    switch (exportKindForType(item.fileType)) {
    case ExportKind::Markdown: return markdownHTML(item, error);
    case ExportKind::HTML: return readExportFile(item, error);
    case ExportKind::LKText: return generateHTMLFromLKTextFileItem(item, error);
    case ExportKind::LKOutline: return generateHTMLFromLKOutlineFileItem(item, error);
    case ExportKind::RTF: break;
    }
    // Only RTF falls through to here, and both callers deal with RTF before they call, so the
    // error stays untouched.
    return std::nullopt;
}

} // namespace

std::string plainTextOfHTML(std::string_view html)
{
    // An import that yields nothing becomes an empty string, so the caller cannot tell it from a
    // page without text.
    auto text = initWithHTMLData(html);
    return text ? fd::utf8(plainTextString(*text)) : std::string();
}

std::optional<fd::Data> documentPicker_HTMLDataForFileItem(const KDSFileItem& item, fd::Error* error)
{
    if (exportKindForType(item.fileType) != ExportKind::RTF) {
        auto html = ownHTML(item, error);
        return html ? std::optional<fd::Data>(std::move(*html)) : std::nullopt;
    }
    auto rtf = readRTFSource(item, std::nullopt, false, error);
    if (!rtf)
        return std::nullopt;
    // The page of an open editor is preferred; the text read above is converted only when there is
    // no web view or the script gives no answer. The file is still read first, so an unreadable
    // file ends the export even with its editor open.
    std::optional<std::string> html;
    if (auto view = openEditorForItem(item).webView())
        html = view->stringByEvaluatingJavaScript("document.getElementById('content').innerHTML", 30.0);
    if (!html)
        html = htmlString(rtf->text, false, false, false, item.fileURL.lastPathComponent(), false);
    return fd::Data(stringByAddingHTMLEntitiesInText(*html));
}

std::optional<std::string> documentPicker_HTMLStringForFileItem(const KDSFileItem& item, fd::Error* error)
{
    if (exportKindForType(item.fileType) != ExportKind::RTF)
        return ownHTML(item, error);
    auto source = rtfHTMLSource(item, error);
    return source ? std::optional<std::string>(std::move(source->content)) : std::nullopt;
}

std::optional<fd::Data> documentPicker_TXTDataForFileItem(const KDSFileItem& item, fd::Error* error)
{
    std::optional<std::string> text;
    bool tabs = false;
    switch (exportKindForType(item.fileType)) {
    case ExportKind::Markdown: {
        std::optional<std::string> markdown;
        // The open editor's text goes before the file's, so the export holds what is on screen
        // even where the file differs.
        if (auto editor = openEditorForItem(item).markdownEditor; editor && editor->mdTextView())
            markdown = editor->mdTextView()->text();
        else
            markdown = readExportFile(item, error);
        if (markdown)
            text = QLMMarkdown(std::move(*markdown)).plainText();
        tabs = true;
        break;
    }
    case ExportKind::HTML:
        if (auto html = readExportFile(item, error))
            text = plainTextOfHTML(*html);
        break;
    case ExportKind::LKText:
    case ExportKind::LKOutline:
        if (auto html = inflateExportFile(item, error))
            text = plainTextOfHTML(*html);
        break;
    case ExportKind::RTF:
        if (auto rtf = readRTFSource(item, std::nullopt, true, error))
            text = fd::utf8(plainTextString(rtf->text));
        tabs = true;
        break;
    }
    if (!text)
        return std::nullopt;
    // Drops one space after a tab: "1.\t item" becomes "1.\titem".
    if (tabs)
        *text = fd::stringByReplacingOccurrencesOfString(std::move(*text), "\t ", "\t");
    return fd::Data(std::move(*text));
}

} // namespace quill
