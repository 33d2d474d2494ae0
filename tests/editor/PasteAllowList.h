#pragma once

#include <set>
#include <string_view>

// The elements that pasted HTML may hold, written out apart from the sanitiser's own table so
// that its tests and fuzzer check it against the list.
inline const std::set<std::string_view> PasteAllowedElements = {
    "a",       "abbr", "acronym", "address", "article", "aside",  "b",       "bdi",   "bdo",        "big",  "blockquote", "br",
    "caption", "center", "cite",  "code",    "col",     "colgroup", "dd",    "del",   "dfn",        "div",  "dl",         "dt",
    "em",      "figcaption", "figure", "font", "footer", "h1",    "h2",      "h3",    "h4",         "h5",   "h6",         "header",
    "hr",      "i",    "img",     "ins",     "kbd",     "li",     "main",    "mark",  "nav",        "ol",   "p",          "pre",
    "q",       "rp",   "rt",      "ruby",    "s",       "samp",   "section", "small", "span",       "strike", "strong",   "sub",
    "sup",     "table", "tbody",  "td",      "tfoot",   "th",     "thead",   "time",  "tr",         "tt",   "u",          "ul",
    "var",     "wbr",
};
