#pragma once

// Markdown sources for the colouring benchmarks: a megabyte of mixed Markdown (headings,
// emphasis, links, lists, tables, fences, quotes, indented code), the same on one line, and a
// 20 KB line of "*a ".

#include "platform/foundation/Unicode.h"

#include <algorithm>
#include <string>

namespace quill::bench {

inline std::u16string mixedMarkdown(std::size_t size = 1u << 20)
{
    const std::string section =
        "## Chapter notes\n\n"
        "The quick brown fox -- it's *quick* -- jumps over the **lazy** dog. Then _she_ wrote "
        "a [letter](http://example.org/letters) and ==marked== it ~~twice~~.\n"
        "A second line of the same paragraph runs on with ordinary words and a `code` span.\n\n"
        "- first item with some words\n- second item\n  - a nested item\n\n"
        "1. one\n2. two\n\n"
        "| Name | Value |\n|:-----|------:|\n| alpha | 1 |\n\n"
        "```\nint main() { return 0; }\n```\n\n"
        "> A quotation of some length.\n\n"
        "    an indented code line\n\n";
    std::string text;
    while (text.size() < size)
        text += section;
    return platform::foundation::utf16(text);
}

inline std::u16string singleLine(std::size_t size = 1u << 20)
{
    std::u16string text = mixedMarkdown(size);
    std::replace(text.begin(), text.end(), u'\n', u' ');
    return text;
}

inline std::u16string starLine()
{
    std::u16string text;
    while (text.size() < 20 * 1024)
        text += u"*a ";
    return text;
}

} // namespace quill::bench
