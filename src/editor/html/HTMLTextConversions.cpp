/*
 * Turns HTML into flat or plain text, and text into links or character references, by scanning
 * strings rather than building a document tree. Both HTML conversions begin with the same
 * line-break replacements, which must run while the tags are still there to be found. Tags then
 * go, and entity encoding follows their removal, so that encoded text is not mistaken for markup.
 * The functions share no changing state; each builds a new string and leaves its input alone.
 */
#include "editor/html/HTMLTextConversions.h"

#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/Unicode.h"
#include "rivlet/entities/NSStringHTML.h"

#include <memory>

namespace quill::editor {

namespace fd = platform::foundation;

namespace {

// Replaces every occurrence of `from` (not empty) in one pass.
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to)
{
    // The search resumes after each match in the source, so the replacement is not searched again.
    // That matters for "<li", whose replacement contains "<li" itself. An empty `from` would match
    // without moving `start` on, and the loop would not end.
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    out.append(text, start);
    return out;
}

// The line-breaking markup of both conversions: "<li" on a new line, paragraph ends and line
// breaks as two line feeds.
std::string withLineBreaks(std::string_view html)
{
    // This goes first because the "<br>" it inserts is turned into line feeds by the loop below:
    // "a<li>b" becomes "a<br><li>b", then two line feeds between "a" and "<li>b".
    std::string text = replacingAll(html, "<li", "<br><li");
    for (std::string_view breaking : {"</p>", "<br>", "<br/>", "<br class=\"Apple-interchange-newline\">"})
        text = replacingAll(text, breaking, "\n\n");
    return text;
}

// One code point of UTF-8 at `at` and the index after it.
char32_t codePointAt(std::string_view text, std::size_t at, std::size_t& next)
{
    // `at` must lie inside the text. ASCII is answered without the decoder; for other bytes the
    // decoder itself moves `next` past the sequence.
    next = at;
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        ++next;
        return byte;
    }
    return fd::decodeUtf8(text, next);
}

constexpr bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isWhiteSpaceOfText(char32_t c)
{
    // Line feed and carriage return are absent on purpose of the result: the breaks put in by
    // `withLineBreaks` would otherwise be collapsed into a single space.
    return c == ' ' || c == '\t' || c == 0x85 || c == 0x0C || c == 0x2028 || c == 0x2029;
}

bool isInlineClosing(std::string_view lowerName)
{
    for (std::string_view name : {"a", "b", "i", "q", "span", "em", "strong", "cite", "abbr", "acronym", "label"})
        if (lowerName == name)
            return true;
    return false;
}

} // namespace

std::string flattenHTML(std::string_view html)
{
    // The "</div>" replacement has to come before the tag loop, which would leave only a space.
    // "<div>a</div>b" becomes "<div>a", a line feed and "b", and ends as "a<br>b".
    const std::string broken = withLineBreaks(replacingAll(html, "</div>", "\n"));

    // Each tag, as met from the start, becomes one space.
    std::string text;
    text.reserve(broken.size());
    std::size_t at = 0;
    while (at < broken.size()) {
        const std::size_t open = broken.find('<', at);
        const std::size_t close = open == std::string::npos ? std::string::npos : broken.find('>', open);
        if (close == std::string::npos) {
            text.append(broken, at);
            break;
        }
        text.append(broken, at, open - at);
        text += ' ';
        at = close + 1;
    }

    return flattenedText(text);
}

std::string flattenedText(std::string_view text)
{
    // Encoding comes before the "<br>" tags are added, or they would be encoded too and show as
    // text.
    const std::string encoded = stringByAddingHTMLEntities(text);
    std::string out;
    out.reserve(encoded.size() + encoded.size() / 8);
    for (char c : encoded) {
        if (c == '\n' || c == '\r')
            out += "<br>";
        else if (c != '\t')
            out += c;
    }
    // Only spaces are trimmed, so a leading or trailing "<br>" stays. Text of nothing but spaces
    // gives an empty string.
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return out.substr(first, out.find_last_not_of(' ') + 1 - first);
}

std::string stringByLinkifyingURLs(std::string_view text)
{
    // The expression as the editors have always used it; the doubled "%" and the letters of
    // "&amp;" in the classes are part of it.
    static const std::shared_ptr<const fd::RegularExpression> expression = fd::RegularExpression::create(
        std::string_view(R"((?<!=")\b((http|https):\/\/[\w\-_]+(\.[\w\-_]+)+([\w\-\.,@?^=%%&amp;:/~\+#]*[\w\-\@?^=%%&amp;/~\+#])?))"));
    if (!expression)
        return std::string(text);
    return expression->stringByReplacingMatchesInString(text, "<a href=\"$1\" class=\"linkified\">$1</a>");
}

std::string stringByEncodingHTMLEntities(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 7);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next;
        const char32_t c = codePointAt(text, at, next);
        // "&#x", the hexadecimal digits in lower case without leading zeros, ";".
        char reference[12] = {'&', '#', 'x'};
        std::size_t length = 3;
        // The shift starts at the highest of six hexadecimal digits and drops past zeros: for
        // U+0061 it stops at 4 and writes "6", then "1". It never goes below 0 here, so a NUL
        // still gives one digit, "&#x0;". The longest reference takes 10 of the 12 bytes.
        int shift = 20;
        while (shift > 0 && (c >> shift) == 0)
            shift -= 4;
        for (; shift >= 0; shift -= 4)
            reference[length++] = "0123456789abcdef"[(c >> shift) & 0xF];
        reference[length++] = ';';
        out.append(reference, length);
        at = next;
    }
    return out;
}

std::string stringByConvertingHTMLToPlainText(std::string_view html)
{
    const std::string text = withLineBreaks(html);
    const std::size_t end = text.size();
    std::string out;
    out.reserve(end);
    std::size_t at = 0;
    while (at < end) {
        // The text up to the next "<" or white space.
        std::size_t stop = at;
        std::size_t next = at;
        while (stop < end) {
            const char32_t c = codePointAt(text, stop, next);
            if (c == '<' || isWhiteSpaceOfText(c))
                break;
            stop = next;
        }
        out.append(text, at, stop - at);
        at = stop;
        if (at >= end)
            break;
        if (text[at] == '<') {
            ++at;
            if (text.compare(at, 3, "!--") == 0) {
                // The search starts after the opening "!--". A comment that is never closed
                // swallows the rest of the text.
                const std::size_t close = text.find("-->", at + 3);
                at = close == std::string::npos ? end : close + 3;
                continue;
            }
            if (at < end && text[at] == '/') {
                ++at;
                std::string name;
                // Only letters are read, so "</h1>" gives the name "h", which is not inline and
                // leaves a space. Setting bit 0x20 puts an ASCII letter in lower case.
                while (at < end && isLetter(text[at]))
                    name += static_cast<char>(text[at++] | 0x20);
                if ((name.empty() || !isInlineClosing(name)) && !out.empty() && at < end)
                    out += ' ';
            }
            const std::size_t close = text.find('>', at);
            at = close == std::string::npos ? end : close + 1;
            continue;
        }
        // The whole run is passed before one space is written, and none is written at the very
        // start or end of the text.
        while (at < end && isWhiteSpaceOfText(codePointAt(text, at, next)))
            at = next;
        if (!out.empty() && at < end)
            out += ' ';
    }
    return stringByAddingHTMLEntities(out);
}

} // namespace quill::editor
