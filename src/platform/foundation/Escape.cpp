/*
 * Turns UTF-8 text into forms that fit a JavaScript string, HTML, a CSS string or a file name.
 * Each escaper walks its input through one shared code point loop and hands it a callback that
 * appends either the character or its replacement to a result string. Ill-formed input is already
 * U+FFFD when a callback sees it, so the callbacks deal only with whole characters. No state
 * outlives a call.
 */
#include "platform/foundation/Escape.h"

#include "platform/foundation/Unicode.h"

namespace quill::platform::foundation {

namespace {

constexpr char Hex[] = "0123456789ABCDEF";

// Calls `emit(codePoint, index)` for each code point of UTF-8 text, ill-formed parts as
// U+FFFD; `index` is the byte offset just after the code point.
template <class Emit>
void forEachCodePoint(std::string_view text, Emit emit)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            emit(static_cast<char32_t>(byte), i);
        } else {
            // The loop relies on decodeUtf8 moving i past what it read; the callback then gets
            // that new offset.
            char32_t c = decodeUtf8(text, i);
            emit(c, i);
        }
    }
}

// Writes exactly four digits, so the unit must not exceed 0xFFFF: 0x2028 gives 2, 0, 2, 8 from the
// shifts 12, 8, 4 and 0.
void appendHexUnit(std::string& out, char32_t unit)
{
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += Hex[(unit >> shift) & 0xF];
}

void appendHTML(std::string& out, std::string_view text, bool attribute)
{
    out.reserve(out.size() + text.size() + text.size() / 8);
    forEachCodePoint(text, [&](char32_t c, std::size_t) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        case 0: appendUtf8(out, ReplacementCharacter); break;
        case '"':
            if (attribute)
                out += "&quot;";
            else
                out += '"';
            break;
        case '\'':
            if (attribute)
                out += "&#39;";
            else
                out += '\'';
            break;
        default: appendUtf8(out, c); break;
        }
    });
}

} // namespace

std::string escapeJavaScriptString(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    forEachCodePoint(text, [&](char32_t c, std::size_t next) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\'': out += "\\'"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\v': out += "\\v"; break;
        case 0x2028:
        case 0x2029: appendHexUnit(out, c); break;
        case '<':
            // "</" could end the script element and "<!--" would change how it is parsed.
            if (text.substr(next).starts_with("!--"))
                out += "\\x3C";
            else
                out += '<';
            // The backslash goes straight to the output and so is not doubled; the slash follows
            // on the next call, giving "<\/". At the end of the text, next equals its size and
            // substr yields an empty view.
            if (text.substr(next).starts_with("/"))
                out += '\\';
            break;
        default:
            if (c < 0x20)
                appendHexUnit(out, c);
            else
                appendUtf8(out, c);
            break;
        }
    });
    return out;
}

std::string javaScriptStringLiteral(std::string_view text, char quote)
{
    char q = quote == '\'' ? '\'' : '"';
    std::string out(1, q);
    out += escapeJavaScriptString(text);
    out += q;
    return out;
}

std::string escapeHTMLText(std::string_view text)
{
    std::string out;
    appendHTML(out, text, false);
    return out;
}

std::string escapeHTMLAttribute(std::string_view text)
{
    std::string out;
    appendHTML(out, text, true);
    return out;
}

std::string escapeCSSString(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    forEachCodePoint(text, [&](char32_t c, std::size_t) {
        if (c == 0)
            c = ReplacementCharacter;
        bool escape = c < 0x20 || c == 0x7F || c == '\\' || c == '"' || c == '\'' || c == '<' || c == '>';
        if (!escape) {
            appendUtf8(out, c);
            return;
        }
        // A hex escape ends at the space, which CSS consumes with it.
        out += '\\';
        // Escaped characters are at most 0x7F, so two digits suffice: a quote (0x22) becomes "\22
        // " and a line feed "\A ".
        if (c >= 0x10)
            out += Hex[c >> 4];
        out += Hex[c & 0xF];
        out += ' ';
    });
    return out;
}

std::string safeFileName(std::string_view name)
{
    constexpr std::size_t MaxBytes = 255;
    std::string out;
    bool full = false;
    forEachCodePoint(name, [&](char32_t c, std::size_t) {
        // The walk cannot be stopped from here, so the flag skips the rest; otherwise a shorter
        // character could still fit after the one that was dropped.
        if (full)
            return;
        bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        std::size_t before = out.size();
        if (control || c == '/' || c == '\\')
            out += '_';
        else
            appendUtf8(out, c);
        if (out.size() > MaxBytes) {
            // Takes back the whole character, not just its excess bytes: a two-byte character
            // after 254 bytes makes 256, and the name returns to 254.
            out.resize(before);
            full = true;
        }
    });
    // Checked on the finished result; longer names made of dots, such as "...", stay as they are.
    if (out.empty() || out == "." || out == "..")
        return "_";
    return out;
}

} // namespace quill::platform::foundation
