#pragma once

#include <string>
#include <string_view>

namespace quill::editor {

// What a sanitised copy keeps.
enum class HTMLSanitizerPolicy {
    // The page's copy of a document's HTML (never the file): everything but what acts on the
    // page while its content policy cannot stop it, "meta" elements (a refresh replaces the
    // page) and "base" elements (they move where links and images point), and comments that
    // a browser would end early. HTML that holds neither "<meta", "<base" nor such a comment
    // is answered as it is, byte for byte.
    PageCopy,
    // HTML from the clipboard: the text and the formatting elements and attributes of an
    // allow-list. Scripts, styles, frames, objects, embeds, forms and their controls, meta,
    // link, base, SVG, MathML and media go with their content; other unknown elements leave
    // their content. No event handler attribute, no "id" or "name" (they would stand for the
    // page's own elements), no "javascript:" or "vbscript:" address, "data:" only as an
    // image's source, no comments.
    Paste,
    // A fragment shown in a page of its own (the Markdown preview): everything but script,
    // "meta" and "base" elements, event handler attributes and attributes whose value is a
    // "javascript:" or "vbscript:" address (however it is spaced or cased).
    Markup,
};

// The HTML read as the content of a body by the HTML parser (libxml2) and written back out
// under the policy: every text escaped, every attribute value quoted and escaped, every kept
// element closed. Bytes that are not UTF-8 and NUL characters become U+FFFD. Time and memory
// are linear in the input, whatever its nesting.
std::string sanitizedHTML(std::string_view html, HTMLSanitizerPolicy policy);

inline std::string sanitizedPageCopy(std::string_view html) { return sanitizedHTML(html, HTMLSanitizerPolicy::PageCopy); }
inline std::string sanitizedPastedHTML(std::string_view html) { return sanitizedHTML(html, HTMLSanitizerPolicy::Paste); }
inline std::string sanitizedMarkup(std::string_view html) { return sanitizedHTML(html, HTMLSanitizerPolicy::Markup); }

} // namespace quill::editor
