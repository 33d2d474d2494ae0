/*
 * Turns document HTML and settings into complete editing pages by filling named templates. Each
 * builder puts the same nonce into the policy and the nonce slot, fits its values to their slots
 * and hands the map to fill; nonEmpty then turns an empty result into nullopt. Where a value sits
 * in nested languages, it is escaped from the innermost outwards, for example CSS first, then
 * JavaScript. The header and footer markup has to be made beforehand, because buildTextPage
 * inserts it as it stands. No changeable state is kept between calls, so the caller makes a nonce
 * for each page and passes it in.
 */
#include "editor/EditingPages.h"

#include "document/HeaderFooterControl.h"
#include "editor/html/HTMLSanitizer.h"
#include "editor/PageTemplate.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/UUID.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace quill::editor {

namespace fd = quill::platform::foundation;

namespace {

// An empty text passes, so a caller that must refuse one tests for it separately, as isNumber
// does.
bool all(std::string_view text, bool (*allowed)(char))
{
    return std::all_of(text.begin(), text.end(), allowed);
}
// The cast matters here and in the tests below: the cctype functions are undefined for negative
// values, which a plain char holding a UTF-8 byte can have.
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isColorNumber(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ',' || c == '%' || c == ' '; }
bool isDigitOrDot(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }

// Accepts unsigned decimals only: "12" and "0.5" pass, while "-1", ".5" and "1.2.3" fail.
bool isNumber(std::string_view text)
{
    // The empty test comes first because front() on an empty view is undefined.
    return !text.empty() && all(text, isDigitOrDot) && std::count(text.begin(), text.end(), '.') <= 1 && text.front() != '.';
}

// A CSS length of the header fields: a number, optionally in px, pt, em or %.
bool isFontSize(std::string_view text)
{
    // The strict size comparison means a bare "px" is never stripped to nothing; it goes on to
    // isNumber whole and fails there.
    for (std::string_view unit : {"px", "pt", "em", "%"})
        if (text.size() > unit.size() && text.ends_with(unit)) {
            text.remove_suffix(unit.size());
            // One unit at most is removed: "12%em" becomes "12%" and is refused, where a loop that
            // went on would strip the "%" too and accept it.
            break;
        }
    return isNumber(text);
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Gives an empty string both when the template cannot be had and when filling it fails; the same
// error pointer goes to both steps.
std::string fill(const char* name, std::map<std::string, std::string> values, fd::Error* error)
{
    auto page = PageTemplate::named(name, error);
    if (!page)
        return {};
    return page->fill(values, error).value_or("");
}

// A template that fills to nothing therefore counts as a failure as well, even if no error was
// reported.
std::optional<std::string> nonEmpty(std::string page)
{
    return page.empty() ? std::nullopt : std::optional<std::string>(std::move(page));
}

// A family name as a CSS string in single quotes.
std::string quotedFamily(const std::string& family) { return "'" + fd::escapeCSSString(family) + "'"; }

} // namespace

// The accepted text is returned unchanged, and the fallback is returned without any check, so
// callers pass a colour they know to be valid.
std::string cssColorOr(const std::string& color, const std::string& fallback)
{
    std::string_view c = color;
    // The sizes include the "#": 4, 5, 7 and 9 remain, which are 3, 4, 6 and 8 digits. "#12345"
    // has size 6 and is refused.
    if (c.size() >= 4 && c.size() <= 9 && c.front() == '#' && c.size() != 6 && c.size() != 8 && all(c.substr(1), isHex))
        return color;
    // Only the letters and the length are checked, not a list of known names, so an unknown word
    // passes through to the page.
    if (!c.empty() && c.size() <= 32 && all(c, isLetter))
        return color;
    // For "rgb(1,2,3)" the size is 10 and the prefix 4, so the 5 characters "1,2,3" are tested.
    // The subtraction cannot wrap, since a match holds at least the prefix and the closing
    // bracket. Number ranges are not checked.
    for (std::string_view prefix : {"rgb(", "rgba("})
        if (c.starts_with(prefix) && c.ends_with(")") && all(c.substr(prefix.size(), c.size() - prefix.size() - 1), isColorNumber))
            return color;
    return fallback;
}

std::string fontFamilyListOr(const std::string& families, const std::string& fallback)
{
    if (families.empty() || families.size() > 256)
        return fallback;
    // Holds the quote character that is open, or 0 outside quotes, so a name closes only with the
    // kind of quote that opened it.
    char quote = 0;
    for (char c : families) {
        // Inside quotes a comma or the other kind of quote is refused. Outside them a comma
        // separates names, so 'Times New Roman', serif passes.
        if (quote) {
            if (c == quote)
                quote = 0;
            else if (!(std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '_' || c == '.'))
                return fallback;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (!(std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '_' || c == '.' || c == ',')) {
            // Refusing everything else keeps out ";", ":" and brackets, which could end the
            // font-family declaration and start another.
            return fallback;
        }
    }
    // A quote still open at the end would swallow the CSS that follows the list, so the whole list
    // is dropped.
    return quote ? fallback : families;
}

std::string pagePolicy(EditorVariant variant, const std::string& nonce)
{
    // 'strict-dynamic' extends the nonce's permission to scripts loaded by a nonced script. The
    // hash added for the Text page covers the exact text of the load attribute, so changing that
    // attribute in the template needs a new hash here.
    std::string scripts = "script-src 'nonce-" + nonce + "' 'strict-dynamic'";
    // The content-editable page starts its script from the body's load attribute.
    if (variant == EditorVariant::Text)
        scripts += " 'unsafe-hashes' 'sha256-SHNc67mF7QE7XlIavt86PW+VMZQ3XGhPi99DKvjA1VQ='";
    // Everything starts forbidden, so a new kind of resource needs its own directive. Inline
    // styles are allowed because the header and footer carry style attributes. The form-action and
    // base-uri directives do not fall back to default-src and have to be named.
    return "default-src 'none'; " + scripts
        + "; style-src 'unsafe-inline' file:; img-src file: data: blob: http: https:; media-src file: data: blob: http: https:;"
          " font-src file: data: myfont:; connect-src 'none'; frame-src 'none'; object-src 'none'; form-action 'none'; base-uri 'none'";
}

std::string newPageNonce()
{
    std::string nonce = fd::uuidString();
    // The remove call only moves the kept characters forward; erase then cuts off the leftover
    // tail.
    nonce.erase(std::remove(nonce.begin(), nonce.end(), '-'), nonce.end());
    return nonce;
}

std::string editorLanguage(const std::string& languageCode)
{
    static const std::pair<const char*, const char*> languages[] = {
        {"es", "es"}, {"fr", "fr_FR"}, {"it", "it"}, {"pt", "pt_BR"}, {"zh", "zh-Hans"},
        {"ar", "ar"}, {"ru", "ru"}, {"de", "de"}, {"ja", "ja"},
    };
    // Matching by prefix lets regional codes through: "pt-PT" gives "pt_BR" and "fr-CA" gives
    // "fr_FR". An empty code matches no entry.
    for (const auto& [prefix, language] : languages)
        if (languageCode.starts_with(prefix))
            return language;
    return "en";
}

std::string pageHeaderMarkup(const std::optional<std::string>& control, bool footer)
{
    // Defaults come first and are replaced field by field, so one bad field does not discard the
    // rest of the control string.
    HeaderFooterControl fields{"Helvetica", "12", "right", "black", "0.5", "NO",
                               footer ? "Footer Author: Page Author [title] - Page [pagenumber] of [totalpages]"
                                      : "Header Author: Page Author [date] - Page [pagenumber] of [totalpages]"};
    // A missing control and one that does not parse both leave all the defaults in place.
    if (auto parsed = control ? HeaderFooterControl::parse(*control) : std::nullopt) {
        fields.fontFamily = fontFamilyListOr(parsed->fontFamily, fields.fontFamily);
        // "14pt" is kept, while "large" leaves "12".
        fields.fontSize = isFontSize(parsed->fontSize) ? parsed->fontSize : fields.fontSize;
        static const std::string_view alignments[] = {"left", "right", "center", "justify", "start", "end"};
        // The comparison ignores case, but the value is written as it was given: "Center" stays
        // "Center".
        if (std::find(std::begin(alignments), std::end(alignments), lowered(parsed->alignment)) != std::end(alignments))
            fields.alignment = parsed->alignment;
        fields.color = cssColorOr(parsed->color, fields.color);
        // Unlike the font size, the margin takes no unit: "0.5" is kept and "0.5px" falls back to
        // the default.
        fields.margin = isNumber(parsed->margin) ? parsed->margin : fields.margin;
        fields.enabled = parsed->enabled == "YES" || parsed->enabled == "NO" ? parsed->enabled : fields.enabled;
        // The text is taken without a check, even when empty, and is escaped where the markup is
        // built.
        fields.text = parsed->text;
    }
    auto attribute = [](const std::string& v) { return fd::escapeHTMLAttribute(v); };
    // Values that were already checked are still escaped, because the style attribute is in single
    // quotes and an accepted font list may contain quotes itself.
    return std::string("<div id='") + (footer ? "pageFooter" : "pageHeader")
        + "' style='visibility:hidden;height:1.0;overflow: hidden; font-family:" + attribute(fields.fontFamily)
        + ";font-size:" + attribute(fields.fontSize) + ";text-align:" + attribute(fields.alignment) + "; color:" + attribute(fields.color)
        + ";' " + (footer ? "data-bottomMargin" : "data-topMargin") + "='" + attribute(fields.margin) + "' data-enabled='"
        + attribute(fields.enabled) + "'>" + fd::escapeHTMLText(fields.text) + "</div>";
}

// Made of fixed strings only, so nothing here needs escaping; the caller's flags choose the
// element, id, margin attribute and text.
std::string lkPageHeaderMarkup(bool footer, bool spans)
{
    std::string element = spans ? "span" : "div";
    return "<" + element + " id=\"" + (footer ? "pageFooter" : "pageHeader")
        + "\" contenteditable=false style=\"visibility:hidden;display: none;height:1.0;overflow: hidden; font-family:Helvetica;font-size:12;"
          "text-align:right; color:black;\" "
        + (footer ? "data-bottomMargin" : "data-topMargin") + "=\"0.5\" data-enabled=\"NO\">"
        + (footer ? " Footer Author: Page Author [date] - Page [pagenumber] of [totalpages]"
                  : "Header Author: Page Author [date] - Page [pagenumber] of [totalpages]")
        + "</" + element + ">";
}

std::optional<std::string> buildTextPage(const TextPageValues& values, const std::string& nonce, fd::Error* error)
{
    auto attribute = [](const std::string& v) { return fd::escapeHTMLAttribute(v); };
    // The header and footer go in as raw markup, so their text must be escaped already. The
    // document text is sanitised but not escaped, because it has to become live elements. The
    // family name is escaped and quoted as CSS before the attribute escape, matching the reverse
    // order in which the browser decodes it.
    return nonEmpty(fill("TextViewController",
                         {
                             {"policy", attribute(pagePolicy(EditorVariant::Text, nonce))},
                             {"nonce", attribute(nonce)},
                             // The list is CSS made of escaped names; it cannot end the style element.
                             {"fontFaces", values.fontFaces},
                             {"helpersURL", attribute(values.helpersURL)},
                             {"paper", attribute(cssColorOr(values.paper, "White"))},
                             {"bodyHeight", std::to_string(values.bodyHeight)},
                             {"contentHeight", std::to_string(values.contentHeight)},
                             {"header", values.header},
                             {"footer", values.footer},
                             {"fontFamily", attribute(quotedFamily(values.fontFamily))},
                             {"fontSize", std::to_string(values.fontSize)},
                             {"fontColor", attribute(cssColorOr(values.fontColor, "Black"))},
                             {"text", sanitizedPageCopy(values.text)},
                         },
                         error));
}

std::optional<std::string> buildLKTextPage(const LKTextPageValues& values, const std::string& nonce, fd::Error* error)
{
    auto attribute = [](const std::string& v) { return fd::escapeHTMLAttribute(v); };
    // For values inside a script's string literal. The font family gets its CSS escape first,
    // since the script string is decoded before the CSS is read.
    auto script = [](const std::string& v) { return fd::escapeJavaScriptString(v); };
    // The textarea decodes one level of escaping: a sanitised <b> is written as &lt;b&gt; and read
    // back from the field as <b>.
    return nonEmpty(fill("LKTextViewController",
                         {
                             {"policy", attribute(pagePolicy(EditorVariant::LKText, nonce))},
                             {"nonce", attribute(nonce)},
                             {"tinymceURL", attribute(values.tinymceURL)},
                             {"fontSize", std::to_string(values.fontSize)},
                             {"fontFamily", script(fd::escapeCSSString(values.fontFamily))},
                             {"fontFaces", script(values.fontFaces)},
                             {"language", script(editorLanguage(values.language))},
                             // Text of the textarea: a closing tag in the document stays text.
                             {"text", fd::escapeHTMLText(sanitizedPageCopy(values.text))},
                         },
                         error));
}

std::optional<std::string> buildLKOutlinePage(const LKOutlinePageValues& values, const std::string& nonce, fd::Error* error)
{
    auto script = [](const std::string& v) { return fd::escapeJavaScriptString(v); };
    // The text is sanitised but not escaped, unlike in buildLKTextPage, where it fills a textarea.
    // The language is mapped by editorLanguage, while appLanguage is passed on as given, with only
    // the script escape.
    return nonEmpty(fill("LKOutlineViewController",
                         {
                             {"policy", fd::escapeHTMLAttribute(pagePolicy(EditorVariant::LKOutline, nonce))},
                             {"nonce", fd::escapeHTMLAttribute(nonce)},
                             {"text", sanitizedPageCopy(values.text)},
                             {"language", script(editorLanguage(values.language))},
                             {"appLanguage", script(values.appLanguage)},
                         },
                         error));
}

} // namespace quill::editor
