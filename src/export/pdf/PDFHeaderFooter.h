#pragma once

#include <cairo.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

// The page header or the page footer of one PDF: what to draw and how.
struct PDFHeaderFooter {
    bool enabled = false;
    std::string fontName = "Helvetica";
    double fontSize = 10;
    std::string align;          // CSS alignment text
    int desiredAlignment = 2;   // 0 left, 1 centre, 2 right, 3 justified
    std::string textColor;      // CSS colour text
    double margin = 0;          // points from the top (header) or bottom (footer) edge
    std::string text;           // the template: "[title]" and the dates filled in
};

// Text alignment number of a CSS alignment text: "center" 1, "right" 2, "left" 0, "justify" 3,
// anything else 2.
int alignmentFromCSS(std::string_view align);

// The number at the start of a text, as a C reader takes it ("12px" 12, "0.5" 0.5); 0 for none.
double leadingNumber(std::string_view text);
// The truth of a text as a settings value: true when, after blanks, a sign and zeros, it starts
// with Y, y, T, t or a digit 1 to 9.
bool truthValue(std::string_view text);

// From a header/footer control string (seven fields joined by "::"): field 5 enables it, and then
// field 0 is the font, 1 the size, 2 the alignment, 3 the colour, 4 the margin in centimetres as
// the page measures it (x 72) and 6 the text. None, or a string of too few fields: disabled.
PDFHeaderFooter headerFooterFromControl(const std::optional<std::string>& control);

// From the hidden page element of an HTML page ("pageHeader" or "pageFooter"), read by `evaluate`
// (a script's answer as text, or nothing): its data-enabled attribute, style font family, colour,
// size, alignment, margin attribute (x 30) and text content.
PDFHeaderFooter headerFooterFromPage(const std::function<std::optional<std::string>(const std::string&)>& evaluate, bool footer);

// A font size that draws nothing (0 or less, or not a number) becomes 10.
double usableFontSize(double size);

// "[title]" becomes `title`, "[date]" the date and time in the short styles, "[datelong]" the
// date in the long style with the short time.
std::string fillTitleAndDate(std::string text, const std::string& title, const std::string& shortDate, const std::string& longDate);
// "[totalpages]" becomes `count`, "[pagenumber]" `index` + 1.
std::string fillPageNumbers(std::string text, std::size_t index, std::size_t count);

// The current date in the user's locale: short date and time, and long date with short time.
std::string currentShortDate();
std::string currentLongDate();

// Draws a header (at `margin` from the top) or a footer (centred on `margin` from the bottom)
// in the box from x = `left` to `right` of a page `pageHeight` high.
void drawHeaderFooter(cairo_t* cr, const PDFHeaderFooter& part, const std::string& text, bool footer, double left, double right,
                      double pageHeight);

} // namespace quill
