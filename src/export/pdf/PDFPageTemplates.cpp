/*
 * Builds the complete HTML page that each kind of document is exported as, by joining a head with
 * style rules, a body tag with the optional paper colour and the document's own HTML. The style
 * sheets come from a provider installed at run time and guarded by a mutex; the page functions
 * themselves take everything as arguments and keep no state. prepareLKBodyStyle is a separate step
 * that runs on the raw HTML before a page function wraps it. Document HTML goes in as markup,
 * unescaped, while font names and kept styles are escaped because they land inside attributes.
 */
#include "export/pdf/PDFPageTemplates.h"

#include "platform/foundation/Escape.h"
#include "platform/foundation/Format.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

namespace quill {

namespace fd = quill::platform::foundation;

const char* const PageBreakRule = ".vellumix-pagebreak{border-color:#000;height:3px;border-style:dotted none;page-break-after:always;border-width:1px;}";

namespace {

// A static inside a function is built on first use, and thread-safely, so a provider can be
// installed even while other static objects are still being set up.
std::mutex& providerLock()
{
    static std::mutex lock;
    return lock;
}

std::function<PDFPageStyles()>& provider()
{
    static std::function<PDFPageStyles()> p;
    return p;
}

// The body's paper colour as a declaration of its style attribute, or nothing.
std::string paperColorDeclaration(const std::optional<std::string>& paperColor)
{
    auto color = paperColorToShow(paperColor);
    // The leading space and closing semicolon let the declaration follow others in a style
    // attribute, as in lkPDFPage, or stand alone, as in bodyTag.
    return color ? " background-color:#" + *color + ";" : "";
}

std::string bodyTag(const std::optional<std::string>& paperColor)
{
    auto declaration = paperColorDeclaration(paperColor);
    return declaration.empty() ? "<body>" : "<body style='" + declaration + "'>";
}

// The shared head of the Markdown and RTF pages.
std::string plainHead(const PDFPageStyles& styles, bool paragraphsWithoutMargin)
{
    // There is no doctype here, unlike in the LK pages, so browsers lay this page out in quirks
    // mode. Adding one could shift existing layouts. Only the RTF page asks for paragraphs without
    // margin.
    return std::string("<html><head><meta charset='UTF-8'><style type='text/css'>") + styles.fontFaceList
        + "body{position:relative;margin:0 auto;}" + (paragraphsWithoutMargin ? "p{margin:0;}" : "") + "img{padding:20px;}" + PageBreakRule
        + "</style></head>";
}

// The page outline's rules of the PDF, set after the export style sheet's own.
constexpr const char* OutlinePrintRules =
    ".branch{padding:2px;gap:0;}.branch-row{padding:2px;gap:0;}"
    "h1,h2,h3,h4,h5{margin:3px;padding:2px;}"
    ".drag-handle{color:rgb(133, 133, 133);font-size:10pt;margin-top:-4px;}";

} // namespace

PDFPageKind pdfPageKindOfFileType(std::string_view fileType)
{
    if (fileType == "net.daringfireball.markdown")
        return PDFPageKind::Markdown;
    if (fileType == "public.html")
        return PDFPageKind::HTML;
    if (fileType == "com.velmora.lktext")
        return PDFPageKind::LKText;
    if (fileType == "com.velmora.lkoutline")
        return PDFPageKind::LKOutline;
    // An unknown or empty type is treated as RTF. The comparisons are exact, including letter
    // case.
    return PDFPageKind::RTF;
}

void setPDFPageStylesProvider(std::function<PDFPageStyles()> p)
{
    std::lock_guard guard(providerLock());
    provider() = std::move(p);
}

PDFPageStyles currentPDFPageStyles()
{
    std::function<PDFPageStyles()> p;
    {
        // The provider is copied under the lock and called after its release. A slow provider then
        // holds nobody up, and one that calls setPDFPageStylesProvider does not lock the same
        // mutex twice.
        std::lock_guard guard(providerLock());
        p = provider();
    }
    return p ? p() : PDFPageStyles{};
}

std::optional<std::string> paperColorToShow(const std::optional<std::string>& paperColor)
{
    // The digits come without "#": "a0b1c2" gives "A0B1C2", while "#a0b1c2" has seven characters
    // and gives nothing.
    if (!paperColor || paperColor->size() != 6)
        return std::nullopt;
    std::string upper;
    for (char c : *paperColor) {
        // Letting only hexadecimal digits through also means the result can go into a quoted style
        // attribute without escaping.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        upper += char(std::toupper(static_cast<unsigned char>(c)));
    }
    // Compared after upper-casing, so "ffffff" counts as white too.
    if (upper == "FFFFFF")
        return std::nullopt;
    return upper;
}

PreparedPDFHTML prepareLKBodyStyle(const std::string& html)
{
    static const std::string start = "<div id=\"bodyStyle\" style=\"";
    static const std::string end = "\"></div>";
    PreparedPDFHTML result{html, false, std::nullopt};
    auto from = html.find(start);
    if (from == std::string::npos)
        return result;
    // The search for the end starts behind the opening text, so the first closing found belongs to
    // this element. Without one, the HTML is returned unchanged.
    auto to = html.find(end, from + start.size());
    if (to == std::string::npos)
        return result;
    result.hasBodyStyle = true;
    std::string style = html.substr(from + start.size(), to - from - start.size());
    // These declarations hide the small style element. Left in, they would hide or clip the whole
    // document once the style moves to the division around it.
    for (const char* cut : {"overflow-y: hidden; padding-left: 10px; padding-right: 10px;", "visibility: hidden;", "display: none;"})
        fd::replaceOccurrences(style, cut, "");
    if (auto m = style.find("margin: "); m != std::string::npos) {
        auto valuesStart = m + 8;
        if (auto cm = style.find("cm;", valuesStart); cm != std::string::npos) {
            // The last "cm" is already outside this range and the others are removed next:
            // "margin: 2cm 1cm 3cm 1cm;" becomes "2 1 3 1", which gives top 2, bottom 3 and sides
            // 0.
            std::string values = style.substr(valuesStart, cm - valuesStart);
            fd::replaceOccurrences(values, "cm", "");
            std::vector<double> numbers;
            std::istringstream words(values);
            for (std::string word; words >> word;)
                numbers.push_back(std::strtod(word.c_str(), nullptr));
            PDFPageMargins margins;
            // The order in PDFPageMargins is top, left, bottom, right. A single value is the one
            // case that sets the sides as well.
            if (numbers.size() == 1)
                margins = {numbers[0], numbers[0], numbers[0], numbers[0]};
            else if (numbers.size() == 2)
                margins = {numbers[0], 0, numbers[0], 0};
            else if (numbers.size() >= 3)
                margins = {numbers[0], 0, numbers[2], 0};
            if (!numbers.empty())
                result.margins = margins;
        }
    }
    // The body is the whole input, the bodyStyle element included, so the background colour can
    // still be read from that element after loading.
    std::string body = html;
    fd::replaceOccurrences(body,
               "<hr class=\"vellumix-pagebreak\" style=\"page-break-before: always; border-color: #005; height: 3px; border-style: dotted none; "
               "border-width: 1px;\" />",
               "<div style=\"page-break-before:always;\"></div>");
    // The style is the file's text: it stays inside its attribute.
    result.html = fd::format("<div style=\"%@;word-wrap: break-word;overflow-wrap: break-word;\">%@</div>", fd::escapeHTMLAttribute(style), body);
    return result;
}

std::string markdownPDFPage(const std::string& html, const MarkdownPageValues& v, const PDFPageStyles& styles,
                            const std::optional<std::string>& paperColor)
{
    const char* align = v.alignment == 1 ? "center" : v.alignment == 2 ? "right" : v.alignment == 3 ? "justify" : "left";
    // A spacing of 2 gives a line height of 2.30.
    double lineHeight = v.lineSpacing == 0 ? 1.61 : v.lineSpacing * 1.15;
    // The arguments follow the text: top, bottom, left, right, which is not the field order of
    // PDFPageMargins. The font sits in a single-quoted attribute and is therefore escaped.
    std::string content = fd::format(
        "<div id='content' style='font-family: %@;font-size: %fpx;margin-top: %.2fcm;margin-bottom: %.2fcm; margin-left:%.2fcm;  "
        "margin-right: %.2fcm;word-wrap: break-word;overflow-wrap: break-word; text-align:%@;line-height:%.2f;text-indent:%.2fcm'>%@</div>",
        fd::escapeHTMLAttribute(v.font), v.fontSize, v.margins.top, v.margins.bottom, v.margins.left, v.margins.right, align, lineHeight,
        v.firstLineIndent, html);
    return plainHead(styles, false) + bodyTag(paperColor) + content + "</body></html>";
}

std::string lkPDFPage(const std::string& html, const PDFPageMargins& m, double firstLineIndent, const PDFPageStyles& styles,
                      const std::optional<std::string>& paperColor)
{
    // The linked style sheets have relative addresses, so they load only if the page's base URL is
    // a folder beside "re". The LK style sheet comes after the page-break rule and wins over it at
    // equal specificity.
    std::string head = std::string("<!DOCTYPE html><html><head><meta charset='UTF-8'>"
                                    "<link rel='stylesheet' href='../re/js/richEditor/mathlive-static.css'>"
                                    "<link rel='stylesheet' href='../re/js/richEditor/mathlive-fonts.css'><style>")
        + styles.fontFaceList + PageBreakRule + styles.lkTextStyleSheet + "</style></head>";
    std::string body = fd::format("<body style='margin-top: %.2fcm;margin-bottom: %.2fcm; margin-left:%.2fcm;  margin-right: %.2fcm;word-wrap: "
                                  "break-word;overflow-wrap: break-word; text-indent:%.2fcm;%@'>",
                                  m.top, m.bottom, m.left, m.right, firstLineIndent, paperColorDeclaration(paperColor));
    return head + body + html + "</body></html>";
}

std::string lkOutlinePDFPage(const std::string& html, const PDFPageStyles& styles, const std::optional<std::string>& paperColor)
{
    // OutlinePrintRules must stay last, so that its tighter spacing overrides equal rules in the
    // export style sheet.
    return std::string("<!DOCTYPE html><html><head><meta charset='UTF-8'><style>") + styles.fontFaceList + PageBreakRule
        + styles.lkOutlineStyleSheet + OutlinePrintRules + "</style></head>" + bodyTag(paperColor) + html + "</body></html>";
}

std::string rtfPDFPage(const std::string& html, double left, double right, const PDFPageStyles& styles, const std::optional<std::string>& paperColor)
{
    // Only the side margins are set here. Top and bottom are 0 in the HTML and are left to the
    // renderer.
    std::string content = fd::format(
        "<div id='content' style='margin: 0; margin-left:%.2fcm;  margin-right: %.2fcm;word-wrap: break-word;overflow-wrap: break-word;'>%@</div>",
        left, right, html);
    return plainHead(styles, true) + bodyTag(paperColor) + content + "</body></html>";
}

} // namespace quill
