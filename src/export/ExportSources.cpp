/*
 * Gets an export's content from a document item, choosing by type identifier between reading the
 * file, inflating it, and asking an editor open on that same file. The small readers share one
 * size limit and UTF-8 check, and the per-kind functions build HTML on top of them. Failure
 * travels as an empty optional: the step that fails fills in the error and the callers above pass
 * the emptiness on. The RTF path also works through the standard user defaults, where the paper
 * colour is stored before the parse and the header and footer are read after it, so its steps
 * depend on their order.
 */
#include "export/ExportSources.h"

#include "document/PaperColorScan.h"
#include "document/TextDocument.h"
#include "document/WebEditorViewController.h"
#include "editor/FontFaceList.h"
#include "markdown/QLMMarkdown.h"
#include "markdown/editor/MDTextViewController.h"
#include "markdown/editor/ZMMarkdownTextView.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/kestrin/KUIDocument.h"
#include "platform/kestrin/KUIDocumentAppController.h"
#include "rivlet/attachments/RVTextAttachment.h"
#include "rivlet/html/RVHTMLWriter.h"
#include "rtf/KUIRTFReader.h"

#include <filesystem>

namespace quill {

namespace fd = platform::foundation;
namespace kestrin = platform::kestrin;

namespace {

constexpr const char* Domain = "Export";

// Puts the item's path in front of the reason, so that a message names its file. The result of
// fail is passed on, but the callers here ignore it and return an empty optional themselves.
bool exportFailure(fd::Error* error, const KDSFileItem& item, const std::string& reason)
{
    return fd::fail(error, Domain, 1, "'" + item.fileURL.path() + "': " + reason);
}

bool samePlace(const std::string& a, const std::string& b)
{
    // Equal strings match even when nothing exists at the path. Otherwise the file system compares
    // the files themselves, so a link or another spelling of the path matches too; with the error
    // code given, a missing file counts as different instead of throwing.
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

// An RTF file begins with its header group; anything else is not read as RTF.
bool looksLikeRTF(std::string_view text)
{
    // A UTF-8 byte order mark is not among the blanks skipped below, so it has to go first or the
    // header group would not be found.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    // The npos test comes first because substr throws on a start past the end. A text shorter than
    // five characters gives a shorter piece, which compares unequal.
    return start != std::string_view::npos && text.substr(start, 5) == "{\\rtf";
}

} // namespace

// The comparison is case-sensitive, and a type that matches nothing counts as RTF. Such a file is
// then judged by its content, since readRTFSource refuses text that does not begin with an RTF
// header group.
ExportKind exportKindForType(const std::string& fileType)
{
    if (fileType == "net.daringfireball.markdown")
        return ExportKind::Markdown;
    if (fileType == "public.html")
        return ExportKind::HTML;
    if (fileType == "com.velmora.lktext")
        return ExportKind::LKText;
    if (fileType == "com.velmora.lkoutline")
        return ExportKind::LKOutline;
    return ExportKind::RTF;
}

std::shared_ptr<platform::web::DMWebView> OpenEditor::webView() const { return webEditor ? webEditor->webViewEditor() : nullptr; }

OpenEditor openEditorForItem(const KDSFileItem& item)
{
    OpenEditor open;
    auto* running = kestrin::KUIDocumentAppController::controller();
    auto document = running ? running->document() : nullptr;
    // The empty path is ruled out before samePlace, where two empty paths would compare equal and
    // an unsaved document would pass for this item.
    if (!document || item.fileURL.path().empty() || !samePlace(document->fileURL().path(), item.fileURL.path()))
        return open;
    auto controller = document->documentViewController();
    // A controller of neither type, or none at all, leaves both pointers empty, and the callers
    // then go on to the file.
    open.webEditor = std::dynamic_pointer_cast<WebEditorViewController>(controller);
    if (!open.webEditor)
        open.markdownEditor = std::dynamic_pointer_cast<MDTextViewController>(controller);
    return open;
}

namespace {

// The item's bytes, with the same bound as opening a document: a larger file is refused, never
// half read.
std::optional<std::string> readBoundedFile(const KDSFileItem& item, fd::Error* error)
{
    if (item.fileURL.path().empty()) {
        exportFailure(error, item, "the item has no file");
        return std::nullopt;
    }
    // readFile is given the caller's error directly, so a failed read adds no second message here.
    auto bytes = fd::readFile(item.fileURL.path(), error, TextDocument::MaximumFileSize);
    if (!bytes)
        return std::nullopt;
    return std::string(std::move(*bytes));
}

} // namespace

std::optional<std::string> readExportFile(const KDSFileItem& item, fd::Error* error)
{
    auto bytes = readBoundedFile(item, error);
    if (!bytes)
        return std::nullopt;
    if (!fd::isValidUtf8(*bytes)) {
        exportFailure(error, item, "the file is not UTF-8 text");
        return std::nullopt;
    }
    return std::string(std::move(*bytes));
}

std::optional<std::string> inflateExportFile(const KDSFileItem& item, fd::Error* error)
{
    auto bytes = readBoundedFile(item, error);
    if (!bytes)
        return std::nullopt;
    // The inflater's error is caught locally so that its message can be wrapped in one that names
    // the file.
    fd::Error inflateError;
    // The limit is passed again for the inflated text, because the read bounded just the
    // compressed bytes and a small file can inflate to a very large one.
    auto text = fd::rawInflate(*bytes, &inflateError, TextDocument::MaximumFileSize);
    if (!text) {
        exportFailure(error, item, "the compressed document is damaged (" + inflateError.message + ")");
        return std::nullopt;
    }
    if (!fd::isValidUtf8(*text)) {
        exportFailure(error, item, "the document is not UTF-8 text");
        return std::nullopt;
    }
    return std::string(std::move(*text));
}

std::string removeCustomTags(std::string text, std::string* paperColor)
{
    // The colour goes to the shared defaults on each call, even when the caller passes no
    // paperColor. A later document's scan replaces it, so an export takes its colour from the out
    // parameter.
    const std::string color = scanPaperColor(text);
    auto defaults = fd::UserDefaults::standardUserDefaults();
    defaults->setString(color, "currentPaperColor");
    defaults->synchronize();
    if (paperColor)
        *paperColor = color;
    return text;
}

// Leading blanks and one 0x prefix are skipped. "0x1F" gives 1, then 1 * 16 + 15 = 31; "FFzz"
// stops at the z with 255; a text with no digits gives 0.
std::uint64_t integerValueFromHex(std::string_view hex)
{
    std::uint64_t value = 0;
    std::size_t i = 0;
    while (i < hex.size() && (hex[i] == ' ' || hex[i] == '\t'))
        ++i;
    if (hex.substr(i, 2) == "0x" || hex.substr(i, 2) == "0X")
        i += 2;
    for (; i < hex.size(); ++i) {
        const char c = hex[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            break;
        // Above this bound the top four bits are in use and another digit would push them out, so
        // the value stays at the maximum instead of wrapping. Sixteen F digits still give the
        // exact maximum; leading zeros do no harm.
        if (value > (UINT64_MAX >> 4))
            return UINT64_MAX;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

std::optional<fd::Data> hexStringToData(std::string_view hex)
{
    if (hex.empty())
        return std::nullopt;
    // A character that is no hexadecimal digit counts as 0 here instead of ending the text, so
    // "4G" becomes the byte 0x40.
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0; };
    fd::Data bytes;
    // The bound i + 1 keeps the second digit inside the text: "414" gives the one byte 0x41, and a
    // single "A" gives empty data rather than nothing.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
    return bytes;
}

std::optional<RTFSource> readRTFSource(const KDSFileItem& item, const std::optional<std::string>& documentName, bool cutNotSign,
                                       fd::Error* error)
{
    auto text = readExportFile(item, error);
    if (!text)
        return std::nullopt;
    // Checked before the pre-scan, so that a refused file does not replace the stored paper
    // colour.
    if (!looksLikeRTF(*text)) {
        exportFailure(error, item, "the file is not RTF");
        return std::nullopt;
    }
    RTFSource source;
    std::string rtf = removeCustomTags(std::move(*text), &source.page.paperColor);
    // The search is for the sign's two UTF-8 bytes, C2 AC, directly after a closing brace; the
    // same sign elsewhere in the text stays.
    if (cutNotSign)
        rtf = fd::stringByReplacingOccurrencesOfString(std::move(rtf), "}\xC2\xAC", "}");
    source.text = KUIRTFReader::parseRTFString(rtf, documentName);
    // The parse leaves this document's header and footer (and removes any earlier one's).
    auto defaults = fd::UserDefaults::standardUserDefaults();
    // Read straight after the parse, since the next document's parse replaces these shared values.
    // Either one stays empty when the document has none.
    source.page.pageHeader = defaults->stringForKey("currentDocumentHeaderControl");
    source.page.pageFooter = defaults->stringForKey("currentDocumentFooterControl");
    return source;
}

std::optional<ExportSource> rtfHTMLSource(const KDSFileItem& item, fd::Error* error)
{
    auto rtf = readRTFSource(item, std::nullopt, false, error);
    if (!rtf)
        return std::nullopt;
    // Just the page values are moved out; rtf->text is untouched and still whole for the HTML
    // writer on the next line.
    ExportSource source = std::move(rtf->page);
    source.content = htmlString(rtf->text, false, false, false, item.fileURL.lastPathComponent(), false);
    return source;
}

std::optional<std::string> lkContent(const KDSFileItem& item, fd::Error* error)
{
    // The editor is asked first so that the export has what is on screen, including edits not yet
    // in the file. An empty string is still an answer and is returned; the file is read only when
    // there is no web view or the script gives no result.
    if (auto view = openEditorForItem(item).webView())
        if (auto html = view->stringByEvaluatingJavaScript("tinymce.activeEditor.getContent();", 30.0))
            return html;
    return inflateExportFile(item, error);
}

std::string lkExportStyleSheet(bool outline)
{
    std::string css;
    if (outline)
        css += ".vellumix-pagebreak {border-color: #000; height: 3px; border-style: dotted none; page-break-after: always; border-width: 1px;}\n";
    // The two pages differ in font list, line height and background, so each has its own body
    // rule. The rules after it are shared.
    css += outline ? "body {font-family: Arial, Helvetica, sans-serif; line-height: 1.5; margin: 1rem; background: transparent;}\n"
                   : "body {font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Oxygen, Ubuntu, Cantarell, "
                     "'Open Sans', 'Helvetica Neue', sans-serif; line-height: 1.4; margin: 1rem;}\n";
    css += "p {margin: 0px 0px 0px 0px;}\n"
           "table {border-collapse: collapse;}\n"
           "table th, table td {border: 1px solid #ccc; padding: 0.4rem;}\n"
           "figure {display: table; margin: 1rem auto;}\n"
           "figure figcaption {color: #999; display: block; margin-top: 0.25rem; text-align: center;}\n"
           "hr {border-color: #ccc; border-style: solid; border-width: 1px 0 0 0;}\n"
           "code {background-color: #e8e8e8; border-radius: 3px; padding: 0.1rem 0.2rem;}\n"
           ".mce-content-body:not([dir=rtl]) blockquote {border-left: 2px solid #ccc; margin-left: 1.5rem; padding-left: 1rem;}\n"
           ".mce-content-body[dir=rtl] blockquote {border-right: 2px solid #ccc; margin-right: 1.5rem; padding-right: 1rem;}\n"
           ".tox-checklist > li:not(.tox-checklist--hidden) {list-style: none; margin: 0.25em 0;}\n"
           ".tox-checklist > li:not(.tox-checklist--hidden)::before {content: url(\"data:image/svg+xml;charset=UTF-8,"
           "%3Csvg%20xmlns%3D%22http%3A%2F%2Fwww.w3.org%2F2000%2Fsvg%22%20width%3D%2216%22%20height%3D%2216%22%3E%3Crect%20"
           "width%3D%2215%22%20height%3D%2215%22%20x%3D%22.5%22%20y%3D%22.5%22%20fill-rule%3D%22nonzero%22%20stroke%3D%22%234C4C4C"
           "%22%20fill%3D%22none%22%20rx%3D%222%22%2F%3E%3C%2Fsvg%3E\"); cursor: pointer; height: 1em; margin-left: -1.5em; "
           "margin-top: 0.125em; position: absolute; width: 1em;}\n"
           ".tox-checklist li:not(.tox-checklist--hidden).tox-checklist--checked::before {content: url(\"data:image/svg+xml;charset=UTF-8,"
           "%3Csvg%20xmlns%3D%22http%3A%2F%2Fwww.w3.org%2F2000%2Fsvg%22%20width%3D%2216%22%20height%3D%2216%22%3E%3Crect%20"
           "width%3D%2216%22%20height%3D%2216%22%20fill%3D%22%234099FF%22%20rx%3D%222%22%2F%3E%3Cpath%20fill%3D%22%23FFF%22%20"
           "d%3D%22M11.5%205.5l-5%205-2-2%22%20stroke%3D%22%23FFF%22%20stroke-width%3D%221.5%22%20fill-opacity%3D%220%22%2F%3E"
           "%3C%2Fsvg%3E\");}\n"
           ".container {position: fixed; top: 0; right: 0; bottom: 0; left: 0; display: flex; flex-direction: column;}\n"
           ".tox.tox-tinymce {flex: 1;}\n";
    if (outline) {
        css += ".branch-editor {display: none;}\n"
               ".outline-tree, .outline-tree ul {list-style: none; padding-top: 20px; padding-bottom: 20px;}\n"
               ".branch-row {display: flex; padding: 8px; gap: 12px; line-height: 1.5; max-width: 95%;}\n"
               ".drag-handle {color: #bbbbbb; font: 12pt Arial;}\n";
        // Each level indents 30 pixels more than the one above, and its children-bus is pulled
        // back by the same amount. Level 3 gets a margin of 60px and a bus margin of -60px, so the
        // bus stays at the left edge. Levels beyond 10 get no rule.
        for (int level = 1; level <= 10; ++level)
            css += ".branch-level-" + std::to_string(level) + " {margin-left: " + std::to_string((level - 1) * 30) +
                   "px;}\n.branch-level-" + std::to_string(level) + " .children-bus {margin-left: -" +
                   std::to_string((level - 1) * 30) + "px;}\n";
        css += ".branch-title {font: 12pt Arial; width: 98%;}\n"
               "ul {padding-inline-start: 20px;}\n";
    }
    return css;
}

namespace {

std::string exportFontFaces()
{
    // Both LK pages use the LKText variant's font faces, the outline page too. The sources are
    // looked up at each call.
    return editor::fontFaceList(editor::EditorVariant::LKText, editor::currentFontFaceSources());
}

} // namespace

std::optional<std::string> generateHTMLFromLKTextFileItem(const KDSFileItem& item, fd::Error* error)
{
    auto html = lkContent(item, error);
    if (!html)
        return std::nullopt;
    // The style-sheet links are relative, so they resolve against the place the fragment is loaded
    // from, and both files must be found there.
    return "<link rel=\"stylesheet\" href=\"./mathlive-static.css\"><link rel=\"stylesheet\" href=\"./mathlive-fonts.css\">"
           "<style>" + exportFontFaces() + lkExportStyleSheet(false) + "</style>" + *html;
}

std::optional<std::string> generateHTMLFromLKOutlineFileItem(const KDSFileItem& item, fd::Error* error)
{
    auto html = lkContent(item, error);
    if (!html)
        return std::nullopt;
    // The character set is declared because the content is UTF-8 and a page loaded from bytes
    // could otherwise be read in another encoding.
    return "<!DOCTYPE html><html><head><meta charset='UTF-8'><style>" + exportFontFaces() + lkExportStyleSheet(true) +
           "</style></head><body>" + *html + "</body></html>";
}

std::optional<std::string> markdownHTML(const KDSFileItem& item, fd::Error* error)
{
    // Once an editor is found its HTML is the answer and the file is not read, unlike lkContent,
    // which can still turn to the file.
    if (auto markdown = openEditorForItem(item).markdownEditor)
        return markdown->html();
    auto text = readExportFile(item, error);
    if (!text)
        return std::nullopt;
    return QLMMarkdown(std::move(*text)).html();
}

std::optional<ExportSource> pageSourceForFileItem(const KDSFileItem& item, fd::Error* error)
{
    std::optional<std::string> html;
    // An HTML item is read from its file even when an editor is open on it, while the Markdown and
    // LK branches ask the editor first. RTF returns directly because it brings its own header,
    // footer and paper colour; the others go on below and keep the defaults.
    switch (exportKindForType(item.fileType)) {
    case ExportKind::Markdown: html = markdownHTML(item, error); break;
    case ExportKind::HTML: html = readExportFile(item, error); break;
    case ExportKind::LKText: html = generateHTMLFromLKTextFileItem(item, error); break;
    case ExportKind::LKOutline: html = generateHTMLFromLKOutlineFileItem(item, error); break;
    case ExportKind::RTF: return rtfHTMLSource(item, error);
    }
    // The branch that failed has already filled in the error.
    if (!html)
        return std::nullopt;
    ExportSource source;
    source.content = std::move(*html);
    return source;
}

std::optional<std::string> pictureFolderForFile(const std::string& fileName)
{
    // Only the path is put together here; the folder is neither created nor checked, so a caller
    // can get the path of a folder that does not exist.
    const std::string folder = imageFolderName(fileName);
    auto data = kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL();
    if (folder.empty() || !data)
        return std::nullopt;
    return fd::stringByAppendingPathComponent(data->path(), folder);
}

} // namespace quill
