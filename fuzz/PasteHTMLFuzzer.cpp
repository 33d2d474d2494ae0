// Any bytes as clipboard HTML and as text for the editors' conversions:
// - the paste sanitiser writes only elements and attributes of its allow-list, addresses that
//   run no script, and valid UTF-8; the page copy writes no meta or base element;
// - the HTML parser gives the events libxml2 gives for the whole text at once, though it skips
//   end tags that close nothing and feeds the text in pieces (texts without comments and
//   quoted values), and the same events for the text given in pieces;
// - the four conversions end, and their results have their form.
#include "../tests/editor/PasteAllowList.h"
#include "editor/html/HTMLSanitizer.h"
#include "editor/html/HTMLTextConversions.h"
#include "platform/foundation/Unicode.h"
#include "rivlet/entities/NSStringHTML.h"
#include "rivlet/html/RVHTMLAttributeLimit.h"
#include "rivlet/html/RVHTMLParser.h"
#include "rivlet/text/RVLinkAddress.h"

#include <libxml/HTMLparser.h>

#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace quill;

namespace {

// `what` names the broken promise in the debugger.
[[noreturn]] void fail([[maybe_unused]] const char* what) { std::abort(); }

// The parser's events as one text: start tags with attributes, end tags, text and raw text
// (neighbouring pieces as one), comments.
struct Events : RVHTMLParserDelegate {
    std::string text;
    char last = 0;
    void piece(char kind, std::string_view bytes)
    {
        if (last != kind) {
            text += '\x01';
            text += kind;
        }
        text += bytes;
        last = kind;
    }
    void didStartElement(std::string_view name, RVHTMLAttributes::Map attributes) override
    {
        std::string tag = "<" + std::string(name);
        for (const auto& [key, value] : attributes)
            tag += " " + key + "=" + value;
        piece('s', tag);
        last = 0;
    }
    void didEndElement(std::string_view name) override
    {
        piece('e', name);
        last = 0;
    }
    void foundCharacters(std::string_view bytes) override { piece('t', bytes); }
    void foundCDATA(std::string_view bytes) override { piece('c', bytes); }
    void foundComment(std::string_view bytes) override
    {
        piece('m', bytes);
        last = 0;
    }
    void parserDidEndDocument() override {}
};

// The same events straight from libxml2, given the whole text in one piece.
Events libxml2Events(std::string_view html)
{
    Events events;
    htmlSAXHandler sax{};
    sax.startElement = [](void* context, const xmlChar* name, const xmlChar** attributes) {
        RVHTMLAttributes::Map map;
        for (const xmlChar** a = attributes; a && a[0]; a += 2)
            map.emplace(reinterpret_cast<const char*>(a[0]), reinterpret_cast<const char*>(a[1] ? a[1] : a[0]));
        static_cast<Events*>(static_cast<xmlParserCtxtPtr>(context)->_private)
            ->didStartElement(reinterpret_cast<const char*>(name), std::move(map));
    };
    sax.endElement = [](void* context, const xmlChar* name) {
        static_cast<Events*>(static_cast<xmlParserCtxtPtr>(context)->_private)->didEndElement(reinterpret_cast<const char*>(name));
    };
    sax.characters = [](void* context, const xmlChar* text, int length) {
        static_cast<Events*>(static_cast<xmlParserCtxtPtr>(context)->_private)
            ->foundCharacters(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
    };
    sax.ignorableWhitespace = sax.characters;
    sax.cdataBlock = [](void* context, const xmlChar* text, int length) {
        static_cast<Events*>(static_cast<xmlParserCtxtPtr>(context)->_private)
            ->foundCDATA(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
    };
    sax.comment = [](void* context, const xmlChar* text) {
        static_cast<Events*>(static_cast<xmlParserCtxtPtr>(context)->_private)->foundComment(reinterpret_cast<const char*>(text));
    };
    sax.initialized = XML_SAX2_MAGIC;
    htmlParserCtxtPtr context = htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    context->_private = &events;
    htmlCtxtUseOptions(context, HTML_PARSE_NONET | HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    htmlParseChunk(context, html.data(), static_cast<int>(html.size()), 1);
    htmlFreeParserCtxt(context);
    return events;
}

const std::set<std::string_view> PasteAttributes = {
    "align", "alt",  "bgcolor", "border", "cellpadding", "cellspacing", "class",   "clear",  "color", "colspan", "data-latex",
    "datetime", "dir", "face",  "headers", "height",     "lang",        "noshade", "nowrap", "reversed", "rowspan", "scope",
    "size",  "span", "start",   "style",  "title",       "type",        "valign",  "value",  "width", "href",    "src",
};

// Reads the sanitiser's own output (every "<" of it starts a tag it wrote; values are quoted
// with '"' and hold none) and checks each tag and attribute.
void checkPasteOutput(std::string_view html)
{
    if (!platform::foundation::isValidUtf8(html))
        fail("not UTF-8");
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        std::size_t i = at + 1;
        if (i < html.size() && html[i] == '/')
            ++i;
        std::size_t nameEnd = html.find_first_of(" >", i);
        if (nameEnd == std::string_view::npos || !PasteAllowedElements.count(html.substr(i, nameEnd - i)))
            fail("element");
        const std::string_view element = html.substr(i, nameEnd - i);
        i = nameEnd;
        while (i < html.size() && html[i] == ' ') {
            const std::size_t equals = html.find("=\"", i);
            const std::size_t close = equals == std::string_view::npos ? equals : html.find('"', equals + 2);
            if (close == std::string_view::npos)
                fail("attribute");
            const std::string_view name = html.substr(i + 1, equals - i - 1);
            // (The value as the page reads it: its references decoded.)
            const std::string value = stringByReplacingHTMLEntities(html.substr(equals + 2, close - equals - 2));
            if (!PasteAttributes.count(name) || (name == "href" && element != "a") || (name == "src" && element != "img"))
                fail("attribute name");
            if ((name == "href" || name == "src") && !isAllowedLinkAddress(value))
                fail("address");
            i = close + 1;
        }
        if (i >= html.size() || html[i] != '>')
            fail("tag end");
    }
}

// Whether the HTML holds a start tag of the element `name` (lower case), in any case.
bool hasStartTag(std::string_view html, std::string_view name)
{
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        std::size_t i = 0;
        while (i < name.size() && at + 1 + i < html.size() && std::tolower(static_cast<unsigned char>(html[at + 1 + i])) == name[i])
            ++i;
        // A browser's tag name runs to white space, "/" or ">".
        if (i == name.size() && (at + 1 + i == html.size() || std::strchr(" \t\n\r\f/>", html[at + 1 + i])))
            return true;
    }
    return false;
}

// The HTML without its comments and the text of its script and style elements, which a
// browser does not read as markup (outside SVG and MathML, where the sanitiser writes such text
// escaped), read from the start as a browser reads them.
std::string withoutRawText(std::string_view html)
{
    auto startsWithIgnoringCase = [&](std::size_t at, std::string_view lower) {
        if (html.size() - at < lower.size())
            return false;
        for (std::size_t i = 0; i < lower.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(html[at + i])) != lower[i])
                return false;
        return true;
    };
    std::string out;
    std::size_t at = 0;
    while (at < html.size()) {
        if (html.compare(at, 4, "<!--") == 0) {
            if (html.compare(at + 4, 1, ">") == 0)
                at += 5;
            else if (html.compare(at + 4, 2, "->") == 0)
                at += 6;
            else {
                const std::size_t close = std::min(html.find("-->", at + 4), html.find("--!>", at + 4));
                at = close == std::string_view::npos ? html.size() : html.find('>', close) + 1;
            }
            continue;
        }
        bool raw = false;
        for (std::string_view name : {"script", "style"}) {
            // A browser's tag name runs to white space, "/" or ">" ("<script-x>" is another element).
            if (html[at] != '<' || !startsWithIgnoringCase(at + 1, name) ||
                (at + 1 + name.size() < html.size() &&
                 (html[at + 1 + name.size()] == '\0' || !std::strchr(" \t\n\r\f/>", html[at + 1 + name.size()]))))
                continue;
            const std::size_t open = html.find('>', at);
            std::size_t close = open;
            while (close != std::string_view::npos && !startsWithIgnoringCase(close, "</" + std::string(name)))
                close = html.find('<', close + 1);
            out.append(html.substr(at, open == std::string_view::npos ? html.size() - at : open + 1 - at));
            at = close == std::string_view::npos ? html.size() : close;
            raw = true;
            break;
        }
        if (!raw)
            out += html[at++];
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    checkPasteOutput(editor::sanitizedPastedHTML(text));
    const std::string copy = withoutRawText(editor::sanitizedPageCopy(text));
    if (copy != withoutRawText(text) && (hasStartTag(copy, "meta") || hasStartTag(copy, "base")))
        fail("page copy");

    // (libxml2's push parser reads comments, declarations and quoted attribute values
    // differently when a piece ends inside them, whatever is skipped; texts with them are left
    // out of the comparison.)
    if (platform::foundation::isValidUtf8(text) && text.find_first_of(std::string_view("\0\"'", 3)) == std::string::npos &&
        text.find("<!") == std::string::npos && text.find("<?") == std::string::npos) {
        const auto limited = detail::withoutExcessAttributes(text, RVHTMLParser::MaximumAttributes);
        Events ours;
        RVHTMLParser parser(limited ? std::string_view(*limited) : std::string_view(text));
        parser.setDelegate(&ours);
        parser.parse();
        const std::string theirs = libxml2Events(limited ? std::string_view(*limited) : std::string_view(text)).text;
        if (ours.text != theirs) {
            if (std::getenv("PASTE_HTML_FUZZER_SHOW"))
                std::fprintf(stderr, "ours:   %s\ntheirs: %s\n", ours.text.c_str(), theirs.c_str());
            fail("events");
        }
    }

    // The same text in three pieces reads as it does whole. (libxml2 reads a NUL byte, a byte
    // that is not UTF-8, a comment, a declaration, a quoted value left open at the end, or the
    // text of a script or style after an end tag that does not end it, differently where a
    // piece ends inside it; texts with them are left out, as above.)
    if (size > 2 && platform::foundation::isValidUtf8(text) && text.find_first_of(std::string_view("\0\"'", 3)) == std::string::npos &&
        text.find("<!") == std::string::npos && text.find("<?") == std::string::npos && !hasStartTag(text, "script") &&
        !hasStartTag(text, "style")) {
        const auto events = [&](std::vector<std::string_view> pieces) {
            Events recorded;
            RVHTMLParser parser(std::move(pieces));
            parser.setDelegate(&recorded);
            parser.parse();
            return recorded.text;
        };
        const std::string_view all(text);
        const std::size_t first = data[0] % size;
        const std::size_t second = first + (size - first) / 2;
        const std::string whole = events({all});
        const std::string pieces = events({all.substr(0, first), all.substr(first, second - first), all.substr(second)});
        if (whole != pieces) {
            if (std::getenv("PASTE_HTML_FUZZER_SHOW"))
                std::fprintf(stderr, "whole:  %s\npieces: %s\n", whole.c_str(), pieces.c_str());
            fail("pieces");
        }
    }

    const std::string flat = editor::flattenHTML(text);
    if (flat.find_first_of("\t\n\r") != std::string::npos)
        fail("flattened");
    const std::string linked = editor::stringByLinkifyingURLs(text);
    if (text.find("http") == std::string::npos && linked != text)
        fail("links");
    const std::string encoded = editor::stringByEncodingHTMLEntities(text);
    for (std::size_t at = 0; at < encoded.size();) {
        if (encoded.compare(at, 3, "&#x") != 0)
            fail("reference");
        const std::size_t end = encoded.find(';', at);
        if (end == std::string::npos || end - at < 4 || end - at > 9)
            fail("reference end");
        at = end + 1;
    }
    editor::stringByConvertingHTMLToPlainText(text);
    return 0;
}
