#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// Page margins of a PDF request, in centimetres.
struct PDFPageMargins {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};

// The kinds of page the PDF maker builds, told by the file item's type identifier.
enum class PDFPageKind { Markdown, HTML, LKText, LKOutline, RTF };
PDFPageKind pdfPageKindOfFileType(std::string_view fileType);
// HTML, LK text and LK outline pages carry their own header, footer and side margins.
inline bool isLKPageKind(PDFPageKind kind) { return kind == PDFPageKind::HTML || kind == PDFPageKind::LKText || kind == PDFPageKind::LKOutline; }

// The style sheets the export pages share with the other exports: the export font-face list,
// and the LK export style sheets of the text and outline pages (without the page-break rule).
struct PDFPageStyles {
    std::string fontFaceList;
    std::string lkTextStyleSheet;
    std::string lkOutlineStyleSheet;
    // Folders the page may read besides its base folder, and the folders of "myFont://" fonts.
    std::vector<std::string> pageFolders;
    std::vector<std::string> fontFolders;
};
// The application installs where the styles come from; until then they are empty.
void setPDFPageStylesProvider(std::function<PDFPageStyles()> provider);
PDFPageStyles currentPDFPageStyles();

// The editor's page-break rule of the export pages.
extern const char* const PageBreakRule;

// An LK page read from disk keeps its body style in a hidden element. When it has one, its
// margin shorthand sets the page margins (top and bottom from it, sides 0: the kept style pads
// the sides), the editor's page breaks become print page breaks and the HTML is wrapped in a
// division with that style. Otherwise nothing changes.
struct PreparedPDFHTML {
    std::string html;
    bool hasBodyStyle = false;
    std::optional<PDFPageMargins> margins;
};
PreparedPDFHTML prepareLKBodyStyle(const std::string& html);

// The Markdown page's settings.
struct MarkdownPageValues {
    std::string font = "Helvetica";
    double fontSize = 16;
    PDFPageMargins margins{1, 0.5, 1, 0.5};
    int alignment = 0;          // 1 centre, 2 right, 3 justified, else left
    double lineSpacing = 0;     // x 1.15; 0 gives 1.61
    double firstLineIndent = 0; // cm
};

// The full page of each kind around the document's HTML. `paperColor` (six hexadecimal digits;
// none or "FFFFFF" for white) goes on the page's own body.
std::string markdownPDFPage(const std::string& html, const MarkdownPageValues& values, const PDFPageStyles& styles,
                            const std::optional<std::string>& paperColor);
std::string lkPDFPage(const std::string& html, const PDFPageMargins& margins, double firstLineIndent, const PDFPageStyles& styles,
                      const std::optional<std::string>& paperColor);
std::string lkOutlinePDFPage(const std::string& html, const PDFPageStyles& styles, const std::optional<std::string>& paperColor);
std::string rtfPDFPage(const std::string& html, double left, double right, const PDFPageStyles& styles,
                       const std::optional<std::string>& paperColor);

// "RRGGBB" for a paper colour that is set, six hexadecimal digits and not white; else nothing.
std::optional<std::string> paperColorToShow(const std::optional<std::string>& paperColor);

} // namespace quill
