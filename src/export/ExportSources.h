#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/kestrin/KDSFileItem.h"
#include "platform/web/DMWebView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Where every export takes its document's content from, by the document's kind.
namespace quill {

class WebEditorViewController;
class MDTextViewController;
using platform::kestrin::KDSFileItem;

// The kinds the exports tell apart, by the item's type identifier (exact strings).
enum class ExportKind { Markdown, HTML, LKText, LKOutline, RTF };
ExportKind exportKindForType(const std::string& fileType);

// An export's content with the page values read from that same source: the page header and
// footer control strings and the paper colour (six upper-case hex digits). A source that has
// none gets none, and white paper.
struct ExportSource {
    std::string content;
    std::optional<std::string> pageHeader;
    std::optional<std::string> pageFooter;
    std::string paperColor = "FFFFFF";
};

// The editor open on the exported file itself: an editor open on another document is no
// source of this one. At most one of the two is set.
struct OpenEditor {
    std::shared_ptr<WebEditorViewController> webEditor;
    std::shared_ptr<MDTextViewController> markdownEditor;
    std::shared_ptr<platform::web::DMWebView> webView() const;
    explicit operator bool() const { return webEditor || markdownEditor; }
};
OpenEditor openEditorForItem(const KDSFileItem& item);

// The file as UTF-8 text; a failure names the file and why (unreadable, not UTF-8).
std::optional<std::string> readExportFile(const KDSFileItem& item, platform::foundation::Error* error);
// The compressed HTML document (raw DEFLATE) as UTF-8 text.
std::optional<std::string> inflateExportFile(const KDSFileItem& item, platform::foundation::Error* error);

// The paper-colour pre-scan of RTF text: stores the colour as `currentPaperColor`, cuts the
// "\papercolorFFFFFF" control word out, and answers the text for the reader.
std::string removeCustomTags(std::string text, std::string* paperColor = nullptr);
// The unsigned value of a hexadecimal text (either case; stops at the first other character).
std::uint64_t integerValueFromHex(std::string_view hex);
// Pairs of hexadecimal digits as bytes; nothing for an empty text; a last lone digit is ignored.
std::optional<platform::foundation::Data> hexStringToData(std::string_view hex);

// An RTF document read for an export: its text and its page values.
struct RTFSource {
    platform::foundation::AttributedString text;
    ExportSource page;
};
// Reads, pre-scans and parses the RTF file; a file that is not RTF is a failure. `cutNotSign`
// turns "}" + U+00AC into "}" before the parse (the plain-text export).
std::optional<RTFSource> readRTFSource(const KDSFileItem& item, const std::optional<std::string>& documentName,
                                       bool cutNotSign, platform::foundation::Error* error);
// The RTF document as document HTML (no print or ePub form).
std::optional<ExportSource> rtfHTMLSource(const KDSFileItem& item, platform::foundation::Error* error);

// The HTML of an LK file: the open editor's content, else the inflated file.
std::optional<std::string> lkContent(const KDSFileItem& item, platform::foundation::Error* error);
// The LK export pages: the text page is a fragment (style-sheet links, a style element, the
// HTML), the outline page a whole document.
std::optional<std::string> generateHTMLFromLKTextFileItem(const KDSFileItem& item, platform::foundation::Error* error = nullptr);
std::optional<std::string> generateHTMLFromLKOutlineFileItem(const KDSFileItem& item, platform::foundation::Error* error = nullptr);
// The LK export style sheet of the text page and of the outline page.
std::string lkExportStyleSheet(bool outline);

// The Markdown document as HTML: the open editor's, else the file's converted.
std::optional<std::string> markdownHTML(const KDSFileItem& item, platform::foundation::Error* error);

// The HTML that the PNG and ePub exports start from (HTML data rules; RTF as document HTML).
std::optional<ExportSource> pageSourceForFileItem(const KDSFileItem& item, platform::foundation::Error* error);

// The document data folder's picture folder of a document file name, or nothing when the
// name keeps no character a folder name may take.
std::optional<std::string> pictureFolderForFile(const std::string& fileName);

} // namespace quill
