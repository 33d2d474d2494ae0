/*
 * Turns a header or footer description into drawn text in three steps: read, fill, draw. A
 * PDFHeaderFooter comes either from a "::" control string or from the attributes of a hidden page
 * element, and both ways share the same lenient parsers, so an unreadable number or colour falls
 * back to a default instead of failing. The title and dates are filled in before the page numbers,
 * which change from page to page, and drawHeaderFooter then lays out the finished text with Pango.
 * No state is kept between calls.
 */
#include "export/pdf/PDFHeaderFooter.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "rivlet/entities/UIColorHTML.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace quill {

namespace fd = quill::platform::foundation;

namespace {

std::string currentDate(fd::DateFormatterStyle dateStyle)
{
    fd::DateFormatter formatter;
    formatter.setDateStyle(dateStyle);
    formatter.setTimeStyle(fd::DateFormatterStyle::Short);
    return formatter.stringFromDate(fd::Date::now());
}

// The seven "::" fields of a control string; the text is everything after the sixth separator.
std::optional<std::array<std::string, 7>> controlFields(std::string_view control)
{
    // Fewer than six separators gives nothing. The last field is taken whole, so the text may hold
    // "::" itself: "A::12::left::red::1::YES::x::y" gives "x::y" as field 6.
    std::array<std::string, 7> fields;
    for (std::size_t i = 0; i < 6; ++i) {
        auto separator = control.find("::");
        if (separator == std::string_view::npos)
            return std::nullopt;
        fields[i] = std::string(control.substr(0, separator));
        control.remove_prefix(separator + 2);
    }
    fields[6] = std::string(control);
    return fields;
}

} // namespace

int alignmentFromCSS(std::string_view align)
{
    if (align == "center")
        return 1;
    if (align == "right")
        return 2;
    if (align == "left")
        return 0;
    if (align == "justify")
        return 3;
    // An empty or unknown alignment, or one in another letter case such as "Center", ends up
    // right-aligned, as PDFHeaderFooter's own default is.
    return 2;
}

double leadingNumber(std::string_view text)
{
    // strtod needs a terminated string, which a string_view may not be. The copy also limits the
    // reading to 64 characters.
    std::string copy(text.substr(0, 64));
    const char* start = copy.c_str();
    while (*start == ' ' || *start == '\t' || *start == '\n')
        ++start;
    // Only a plain decimal number counts: no hexadecimal, infinities or NaN.
    const char* p = start;
    if (*p == '+' || *p == '-')
        ++p;
    // strtod would also accept "inf" and "nan". Asking for a digit, or a point with a digit after
    // it, turns them away: "-.5" passes, while "-." and "auto" give 0.
    if (!std::isdigit(static_cast<unsigned char>(*p)) && !(*p == '.' && std::isdigit(static_cast<unsigned char>(p[1]))))
        return 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return 0;
    double value = std::strtod(start, nullptr);
    return value;
}

bool truthValue(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Skipping zeros lets "007" be judged by its 7, which is true. "0.5" stops at the point and is
    // false, and "000" runs out of text and is false.
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i >= text.size())
        return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// NaN fails both comparisons and so gives 10 as well. Below 10000, the size times PANGO_SCALE
// stays far inside the range of an int.
double usableFontSize(double size) { return size > 0 && size < 10000 ? size : 10; }

PDFHeaderFooter headerFooterFromControl(const std::optional<std::string>& control)
{
    PDFHeaderFooter part;
    auto fields = control ? controlFields(*control) : std::nullopt;
    // Both early returns hand back a part with `enabled` false. Callers test that first, because
    // the other fields then hold only their defaults.
    if (!fields)
        return part;
    auto& f = *fields;
    part.enabled = truthValue(f[5]);
    if (!part.enabled)
        return part;
    part.fontName = f[0];
    part.textColor = f[3];
    part.fontSize = usableFontSize(leadingNumber(f[1]));
    part.align = f[2];
    // Control strings give the margin in centimetres and have always been drawn at x 72.
    part.margin = leadingNumber(f[4]) * 72;
    part.text = f[6];
    part.desiredAlignment = alignmentFromCSS(part.align);
    return part;
}

PDFHeaderFooter headerFooterFromPage(const std::function<std::optional<std::string>(const std::string&)>& evaluate, bool footer)
{
    PDFHeaderFooter part;
    std::string element = std::string("document.getElementById('") + (footer ? "pageFooter" : "pageHeader") + "')";
    // The flag is asked for first: a disabled part costs one script call instead of seven, and no
    // answer counts as disabled.
    auto enabled = evaluate(element + ".getAttribute('data-enabled')");
    part.enabled = enabled && truthValue(*enabled);
    if (!part.enabled)
        return part;
    auto family = evaluate(element + ".style.fontFamily");
    part.fontName = family && !family->empty() ? *family : "Helvetica";
    part.textColor = evaluate(element + ".style.color").value_or("");
    // An absent or empty size reads as 0, which usableFontSize turns into 10.
    part.fontSize = usableFontSize(leadingNumber(evaluate(element + ".style.fontSize").value_or("")));
    part.align = evaluate(element + ".style.textAlign").value_or("");
    // Page attributes give the margin in centimetres and have always been drawn at x 30.
    part.margin = leadingNumber(evaluate(element + (footer ? ".getAttribute('data-bottomMargin')" : ".getAttribute('data-topMargin')")).value_or("")) * 30;
    part.text = evaluate(element + ".textContent").value_or("");
    part.desiredAlignment = alignmentFromCSS(part.align);
    return part;
}

std::string fillTitleAndDate(std::string text, const std::string& title, const std::string& shortDate, const std::string& longDate)
{
    // The replacements run in turn over the same text, so a placeholder inside `title` is filled
    // as well. The page number placeholders are left for fillPageNumbers.
    fd::replaceOccurrences(text, "[title]", title);
    fd::replaceOccurrences(text, "[date]", shortDate);
    fd::replaceOccurrences(text, "[datelong]", longDate);
    return text;
}

std::string fillPageNumbers(std::string text, std::size_t index, std::size_t count)
{
    fd::replaceOccurrences(text, "[totalpages]", std::to_string(count));
    fd::replaceOccurrences(text, "[pagenumber]", std::to_string(index + 1));
    return text;
}

std::string currentShortDate() { return currentDate(fd::DateFormatterStyle::Short); }
std::string currentLongDate() { return currentDate(fd::DateFormatterStyle::Long); }

void drawHeaderFooter(cairo_t* cr, const PDFHeaderFooter& part, const std::string& text, bool footer, double left, double right,
                      double pageHeight)
{
    // `right` is an x position, not a width. This check comes before anything is allocated, so the
    // early return has nothing to release.
    double width = right - left;
    if (width <= 0 || text.empty())
        return;
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // Sizes are points on the page, whatever resolution pango assumes.
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), 72);
    // The layout does not notice a change made directly to its context. Without this call it could
    // keep measurements made at the old resolution.
    pango_layout_context_changed(layout);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, part.fontName.c_str());
    pango_font_description_set_absolute_size(font, usableFontSize(part.fontSize) * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    // The layout keeps its own copy of the description, so this one can go at once.
    pango_font_description_free(font);
    pango_layout_set_width(layout, int(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    switch (part.desiredAlignment) {
    case 0: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    case 1: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case 3:
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        pango_layout_set_justify(layout, TRUE);
        break;
    default: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    }
    // Plain text, never markup: the header is the document's text.
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    double red = 0, green = 0, blue = 0, alpha = 1;
    if (auto color = platform::graphics::colorWithHTMLName(part.textColor))
        color->getRed(&red, &green, &blue, &alpha);
    int inkWidth = 0, height = 0;
    pango_layout_get_size(layout, &inkWidth, &height);
    double h = double(height) / PANGO_SCALE;
    // A footer is centred on its margin line: on a page 800 high with margin 36 and text 12 high,
    // y is 800 - 36 - 6 = 758 and the text ends at 770. A header starts at its margin.
    double y = footer ? pageHeight - part.margin - h / 2 : part.margin;
    // The footer's clip box grows with its text, while header text is cut off 100 points below its
    // top.
    double boxHeight = footer ? h + 4 : 100;
    // Saving and restoring keeps the clip and the colour away from whatever is drawn on the page
    // next.
    cairo_save(cr);
    cairo_rectangle(cr, left, y, width, boxHeight);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, red, green, blue, alpha);
    cairo_move_to(cr, left, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

} // namespace quill
