/*
 * Turns a file item into a request for a PDF or PNG: page HTML, names and, for a PDF, margins,
 * picked by the item's export kind. The request builders return nothing and pass the reason
 * through the error pointer when a source can't be read. Two entry points hand the finished
 * request to the makers held in one shared slot, so makers must be set before either can succeed.
 * Ink items take another path: their file is copied, not rendered.
 */
#include "export/ExportRequests.h"

#include "export/ExportStaging.h"
#include "markdown/QLMMarkdown.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KUIAppController.h"
#include "rivlet/html/RVHTMLWriter.h"

#include <cerrno>
#include <cstdlib>

namespace quill {

namespace fd = platform::foundation;

namespace {

// A function-local static is built on first use, so the slot can be set even while other static
// objects are being initialised. It returns a reference because the setter assigns through it.
std::shared_ptr<ExportMakers>& makersSlot()
{
    static std::shared_ptr<ExportMakers> makers;
    return makers;
}

double setting(const std::string& key) { return fd::UserDefaults::standardUserDefaults()->doubleForKey(key); }

PageMargins rtfMargins()
{
    // The values are filled by position: top, left, bottom, right. The other margin lists below
    // keep the same order.
    return {setting("vellumixPageMarginTop"), setting("vellumixPageMarginLeft"), setting("vellumixPageMarginBottom"),
            setting("vellumixPageMarginRight")};
}

// The leading number of a CSS length ("2.54cm" -> 2.54); 0 when there is none.
double leadingNumber(const std::optional<std::string>& text)
{
    if (!text)
        return 0;
    const char* start = text->c_str();
    char* end = nullptr;
    // strtod stops at the first character that doesn't fit the number, so the unit is ignored and
    // "20px" gives 20. For text such as "auto" it leaves end at start, which is how no number is
    // told apart from a real 0.
    const double value = std::strtod(start, &end);
    return end == start ? 0 : value;
}

std::string pdfName(const KDSFileItem& item) { return item.displayedName ? *item.displayedName : item.name(); }

// The RTF document's HTML in its print form, with the page values of its own parse.
std::optional<ExportSource> rtfPrintSource(const KDSFileItem& item, const std::optional<std::string>& documentName, fd::Error* error)
{
    auto rtf = readRTFSource(item, documentName, false, error);
    if (!rtf)
        return std::nullopt;
    // The page values come from the parse, but its content is replaced by the print HTML made from
    // the same parse's text.
    ExportSource source = std::move(rtf->page);
    source.content = htmlString(rtf->text, true, false, false, item.fileURL.lastPathComponent(), false);
    return source;
}

// Empties the source into the request. Margins, name, action and file type are not touched, so
// each caller sets them itself.
void takePage(PDFExportRequest& request, ExportSource&& source)
{
    request.html = std::move(source.content);
    request.pageHeader = std::move(source.pageHeader);
    request.pageFooter = std::move(source.pageFooter);
    request.paperColor = std::move(source.paperColor);
}

} // namespace

// Returns a copy of the pointer, so an export that has fetched the makers keeps them alive even if
// they are replaced meanwhile.
std::shared_ptr<ExportMakers> exportMakers() { return makersSlot(); }
// Setting null takes the makers away; both PDF and PNG export then fail with code 2.
void setExportMakers(std::shared_ptr<ExportMakers> makers) { makersSlot() = std::move(makers); }

std::optional<PDFExportRequest> PDFRequestForFileItem(const KDSFileItem& item, std::int64_t action, fd::Error* error)
{
    PDFExportRequest request;
    request.nameForPDF = pdfName(item);
    request.action = action;
    request.fileType = item.fileType;
    const ExportKind kind = exportKindForType(item.fileType);
    const OpenEditor editor = openEditorForItem(item);
    auto view = editor.webView();
    switch (kind) {
    case ExportKind::Markdown: {
        auto html = markdownHTML(item, error);
        if (!html)
            return std::nullopt;
        // Pictures and formulas come from the web: without a connection nothing is exported.
        if ((html->find("![") != std::string::npos || html->find("<math") != std::string::npos) &&
            !platform::kestrin::KUIAppController::internetConnected()) {
            // Reached only offline, and only when the page holds "![" or "<math". It is a plain
            // text search, so such marks inside a code sample count too.
            fd::fail(error, "Export", ENETUNREACH, std::string(platform::kestrin::KUIAppController::NoConnectionTitle) + ": " +
                                                        platform::kestrin::KUIAppController::NoConnectionMessage);
            return std::nullopt;
        }
        request.html = std::move(*html);
        // The export uses the same margins as RTF, while the preview reads the markdownPageMargin
        // settings.
        request.margins = rtfMargins();
        break;
    }
    case ExportKind::HTML:
    case ExportKind::LKText:
    case ExportKind::LKOutline: {
        // An HTML file with no open editor is read from its file; an open one, and both LK kinds,
        // go through lkContent.
        auto html = kind == ExportKind::HTML && !view ? readExportFile(item, error) : lkContent(item, error);
        if (!html)
            return std::nullopt;
        request.html = std::move(*html);
        auto body = [&](const char* property) {
            return view ? view->stringByEvaluatingJavaScript(std::string("tinymce.activeEditor.getBody().style.") + property, 30.0)
                        : std::nullopt;
        };
        // Top and bottom come from the settings, the sides from the editor's body style. With a
        // marginLeft of "2.54cm" the left side is 2.54; without an editor both sides are 0.
        request.margins = {setting("LKTextPageMarginTop"), leadingNumber(body("marginLeft")), setting("LKTextPageMarginBottom"),
                           leadingNumber(body("marginRight"))};
        if (kind == ExportKind::HTML) {
            // The indent goes into the request and also into the user defaults, so building an
            // HTML request changes a stored setting. Without an editor the value stored is 0.
            request.LKFirstLineIndent = leadingNumber(body("textIndent"));
            auto defaults = fd::UserDefaults::standardUserDefaults();
            defaults->setDouble(request.LKFirstLineIndent, "LKFirstLineIndent");
            defaults->synchronize();
        }
        break;
    }
    case ExportKind::RTF: {
        auto source = rtfPrintSource(item, item.fileURL.lastPathComponent(), error);
        if (!source)
            return std::nullopt;
        takePage(request, std::move(*source));
        request.margins = rtfMargins();
        // For this extension, matched case-sensitively, action 0 becomes 13 and 3 becomes 14;
        // another value, such as 5, stays as it is.
        if (item.fileURL.path().ends_with(".vellumix"))
            request.action = action == 0 ? 13 : action == 3 ? 14 : action;
        break;
    }
    }
    // The folder is made last, so a source that can't be read returns earlier and leaves no empty
    // folder behind.
    auto folder = makeExportFolder("pdf", error);
    if (!folder)
        return std::nullopt;
    request.pathForPDF = fd::stringByAppendingPathComponent(*folder, exportFileName(item.name(), ".pdf"));
    return request;
}

// Reads the item as RTF without checking its kind. No folder is made and no path is set, and the
// action is passed on unchanged.
std::optional<PDFExportRequest> PDFDataRequestForFileItem(const KDSFileItem& item, std::int64_t action, fd::Error* error)
{
    auto source = rtfPrintSource(item, std::nullopt, error);
    if (!source)
        return std::nullopt;
    PDFExportRequest request;
    takePage(request, std::move(*source));
    request.nameForPDF = pdfName(item);
    request.action = action;
    request.fileType = item.fileType;
    request.margins = rtfMargins();
    return request;
}

// Builds the page without an output path or an action. The HTML and Markdown text comes from the
// file even when an editor is open, and there is no connection check.
std::optional<PDFExportRequest> PDFPreviewRequestForFileItem(const KDSFileItem& item, fd::Error* error)
{
    PDFExportRequest request;
    request.nameForPDF = pdfName(item);
    request.fileType = item.fileType;
    const ExportKind kind = exportKindForType(item.fileType);
    // Stays empty when a read fails, so one check after the switch covers every kind except RTF,
    // which returns from its own case.
    std::optional<std::string> html;
    switch (kind) {
    case ExportKind::Markdown:
        if (auto text = readExportFile(item, error)) {
            html = QLMMarkdown(std::move(*text)).html();
        }
        request.margins = {setting("markdownPageMarginTop"), setting("markdownPageMarginLeft"), setting("markdownPageMarginBottom"),
                           setting("markdownPageMarginRight")};
        break;
    case ExportKind::HTML: html = readExportFile(item, error); break;
    case ExportKind::LKText:
    case ExportKind::LKOutline: html = inflateExportFile(item, error); break;
    case ExportKind::RTF: {
        auto source = rtfPrintSource(item, std::nullopt, error);
        if (!source)
            return std::nullopt;
        takePage(request, std::move(*source));
        request.margins = rtfMargins();
        return request;
    }
    }
    if (!html)
        return std::nullopt;
    request.html = std::move(*html);
    if (kind == ExportKind::HTML || kind == ExportKind::LKText) {
        // The sides from the open editor's body style, when it is this file's; a value not
        // above 0 becomes 1 cm.
        auto view = openEditorForItem(item).webView();
        auto body = [&](const char* property) {
            return view ? view->stringByEvaluatingJavaScript(std::string("tinymce.activeEditor.getBody().style.") + property, 30.0)
                        : std::nullopt;
        };
        // Without an editor the side is nothing, leadingNumber makes it 0, and this makes it 1.
        // The settings for top and bottom pass through it too.
        auto positive = [](double value) { return value > 0 ? value : 1.0; };
        request.margins = {positive(setting("LKTextPageMarginTop")), positive(leadingNumber(body("marginLeft"))),
                           positive(setting("LKTextPageMarginBottom")), positive(leadingNumber(body("marginRight")))};
    } else if (kind == ExportKind::LKOutline) {
        request.margins = rtfMargins();
        // An outline gets 10 more at the top than the setting: 2.5 becomes 12.5.
        request.margins.top += 10;
    }
    return request;
}

std::optional<PNGExportRequest> PNGRequestForFileItem(const KDSFileItem& item, fd::Error* error)
{
    auto source = pageSourceForFileItem(item, error);
    if (!source)
        return std::nullopt;
    PNGExportRequest request;
    // Only the content and paper colour are taken over; the page header and footer are not used
    // for a PNG.
    request.html = std::move(source->content);
    request.paperColor = std::move(source->paperColor);
    request.name = item.name();
    request.fileType = item.fileType;
    return request;
}

bool documentPicker_PDFURLForFileItem(const KDSFileItem& item, std::int64_t action, ExportCompletion completion, fd::Error* error)
{
    // Checked before the request is built, because building it can create a folder and write a
    // setting. When this function returns false the completion has not been called, so the caller
    // must handle the failure; true means only that the request was handed over.
    auto makers = exportMakers();
    if (!makers)
        return fd::fail(error, "Export", 2, "PDF export is not available in this build");
    auto request = PDFRequestForFileItem(item, action, error);
    if (!request)
        return false;
    makers->createPDF(*request, std::move(completion));
    return true;
}

bool exportPNGForFileItem(const KDSFileItem& item, ExportCompletion completion, fd::Error* error)
{
    // The same contract as for PDF: false means the reason is in the error and the completion was
    // not called.
    auto makers = exportMakers();
    if (!makers)
        return fd::fail(error, "Export", 2, "PNG export is not available in this build");
    auto request = PNGRequestForFileItem(item, error);
    if (!request)
        return false;
    makers->createPNG(*request, std::move(completion));
    return true;
}

void documentPicker_PDFURLForInkFileItem(KDSFileItem& item, const std::function<void(const std::optional<fd::URL>&)>& completion)
{
    std::optional<fd::URL> copy;
    if (!item.fileURL.path().empty()) {
        if (auto folder = makeExportFolder("ink", nullptr)) {
            const std::string path = fd::stringByAppendingPathComponent(*folder, exportFileName(item.name(), ".pdf"));
            fd::Error failure;
            // The reason for a failed copy is not passed on; the caller just gets no URL. The new
            // folder is removed then, so nothing partial stays in it.
            if (fd::copyItem(item.fileURL.path(), path, &failure))
                copy = fd::URL::fileURLWithPath(path);
            else
                fd::removeItem(*folder, nullptr);
        }
    }
    // Runs on every path, also when there was no file or the copy failed, and before the
    // completion, which therefore sees the item already selected.
    item.setSelected(true);
    // Calling an empty std::function would throw, so a caller may pass none.
    if (completion)
        completion(copy);
}

} // namespace quill
