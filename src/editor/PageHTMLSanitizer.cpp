/*
 * Strips chosen parts from HTML in two ways. sanitizedMarkup parses a fragment with libxml2, lets
 * cleanTree remove elements and attributes from the tree, and writes the result out again, so the
 * markup may come back in a different form. sanitizedPageCopy does not parse: it walks the text
 * from one "<" to the next and leaves out meta and base tags, copying the other characters
 * unchanged.
 */
#include "editor/PageHTMLSanitizer.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <cctype>
#include <vector>

namespace quill::editor {

namespace {

// `name` must be in lower case, since only the page's letters are folded, and `at` must not lie
// past the end, or the subtraction would wrap. The character after the name has to end it: "META
// charset" matches "meta", but "metadata" does not.
bool isTagName(std::string_view html, std::size_t at, std::string_view name)
{
    if (html.size() - at < name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(html[at + i])) != name[i])
            return false;
    std::size_t after = at + name.size();
    return after == html.size() || std::isspace(static_cast<unsigned char>(html[after])) || html[after] == '/' || html[after] == '>';
}

// The end of the tag that starts at `open` (just past its ">"), quoted attribute values
// skipped as the HTML tokenizer skips them.
std::size_t endOfTag(std::string_view html, std::size_t open)
{
    // A quote mark opens a quoted value only when it follows "=", blanks allowed between. In <meta
    // content="a>b"> the first ">" is therefore skipped, while the apostrophe in <p it's> opens
    // nothing.
    char quote = 0;
    bool inValue = false;
    for (std::size_t i = open + 1; i < html.size(); ++i) {
        char c = html[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '>') {
            return i + 1;
        } else if (c == '=') {
            inValue = true;
        } else if ((c == '"' || c == '\'') && inValue) {
            quote = c;
            inValue = false;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            inValue = false;
        }
    }
    // A tag that is never closed runs to the end of the text.
    return html.size();
}

bool equalsIgnoringCase(const xmlChar* name, std::string_view expected)
{
    std::string_view actual(reinterpret_cast<const char*>(name));
    if (actual.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(actual[i])) != expected[i])
            return false;
    return true;
}

// A URL that runs a script when followed, as browsers read it: leading blanks and control
// characters, and tabs and line ends anywhere, do not count.
bool isScriptURL(const xmlChar* value)
{
    // Twelve characters are enough, as the longer prefix, "javascript:", has eleven. A value of "
    // java", a tab and "script:x" is collected as "javascript:x" and matches; a space in the
    // middle is kept, so "java script:" does not.
    std::string scheme;
    for (const xmlChar* c = value; *c && scheme.size() < 12; ++c) {
        unsigned char ch = *c;
        if (ch <= 0x20 && (scheme.empty() || ch == '\t' || ch == '\n' || ch == '\r'))
            continue;
        scheme += static_cast<char>(std::tolower(ch));
    }
    return scheme.rfind("javascript:", 0) == 0 || scheme.rfind("vbscript:", 0) == 0;
}

// Walks the tree depth first. The next sibling is read before a child is freed, and a removed
// element takes its whole subtree with it.
void cleanTree(xmlNodePtr node)
{
    for (xmlNodePtr child = node->children; child;) {
        xmlNodePtr next = child->next;
        if (child->type == XML_ELEMENT_NODE &&
            (equalsIgnoringCase(child->name, "script") || equalsIgnoringCase(child->name, "meta") || equalsIgnoringCase(child->name, "base"))) {
            // xmlFreeNode does not detach the node, so without the unlink the parent would keep a
            // pointer to freed memory.
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        } else {
            if (child->type == XML_ELEMENT_NODE) {
                for (xmlAttrPtr attribute = child->properties; attribute;) {
                    xmlAttrPtr nextAttribute = attribute->next;
                    // This is an allocated copy, freed below, with character references already
                    // resolved: "&#106;avascript:" is tested as "javascript:".
                    xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
                    // Tests just the first two letters, so onclick and onload go, as does any
                    // other attribute that starts with "on".
                    const bool handler = std::tolower(attribute->name[0]) == 'o' && std::tolower(attribute->name[1]) == 'n';
                    if (handler || (value && isScriptURL(value)))
                        xmlRemoveProp(attribute);
                    xmlFree(value);
                    attribute = nextAttribute;
                }
            }
            cleanTree(child);
        }
        child = next;
    }
}

} // namespace

std::string sanitizedMarkup(std::string_view html)
{
    // The wrapper gives the parser a body to hold the fragment and declares its encoding. Its own
    // head never reaches the result, because only the body's children are written out.
    std::string page = "<html><head><meta charset=\"utf-8\"></head><body>";
    page.append(html);
    page += "</body></html>";
    htmlDocPtr document = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                         HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!document)
        return {};
    std::string out;
    xmlNodePtr root = xmlDocGetRootElement(document);
    xmlNodePtr body = nullptr;
    for (xmlNodePtr child = root ? root->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && equalsIgnoringCase(child->name, "body"))
            body = child;
    if (body) {
        cleanTree(body);
        xmlBufferPtr buffer = xmlBufferCreate();
        xmlOutputBufferPtr output = xmlOutputBufferCreateBuffer(buffer, nullptr);
        // Dumping child by child leaves out the body tag itself, which is also why cleanTree need
        // not look at the body's own attributes. Format 0 adds no indentation.
        for (xmlNodePtr child = body->children; child; child = child->next)
            htmlNodeDumpFormatOutput(output, document, child, "UTF-8", 0);
        // Pushes pending output into the buffer before it is read. The text is copied out before
        // the buffer is freed.
        xmlOutputBufferFlush(output);
        out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<std::size_t>(xmlBufferLength(buffer)));
        xmlOutputBufferClose(output);
        xmlBufferFree(buffer);
    }
    xmlFreeDoc(document);
    return out;
}

std::string sanitizedPageCopy(std::string_view html)
{
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        std::size_t open = html.find('<', i);
        if (open == std::string_view::npos) {
            out.append(html.substr(i));
            break;
        }
        out.append(html.substr(i, open - i));
        // A comment is copied whole, so a "<meta" inside it is not taken for a tag. An unclosed
        // one extends to the end of the text.
        if (html.substr(open, 4) == "<!--") {
            std::size_t close = html.find("-->", open + 4);
            std::size_t end = close == std::string_view::npos ? html.size() : close + 3;
            out.append(html.substr(open, end - open));
            i = end;
            continue;
        }
        // Stepping over the slash makes closing tags subject to the same name test.
        std::size_t name = open + 1;
        if (name < html.size() && html[name] == '/')
            ++name;
        if (name < html.size() && std::isalpha(static_cast<unsigned char>(html[name]))) {
            std::size_t end = endOfTag(html, open);
            // For a<meta x>b the tag spans positions 1 to 8 and endOfTag returns 9, so the tag is
            // skipped and the result is "ab".
            if (!isTagName(html, name, "meta") && !isTagName(html, name, "base"))
                out.append(html.substr(open, end - open));
            i = end;
            continue;
        }
        // This "<" starts no tag, as in "a < b" or "<!DOCTYPE html>". It is copied alone and the
        // scan resumes right after it, so the loop always moves forward.
        out += '<';
        i = open + 1;
    }
    return out;
}

} // namespace quill::editor
