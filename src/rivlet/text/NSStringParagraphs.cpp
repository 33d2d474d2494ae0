#include "rivlet/text/NSStringParagraphs.h"

#include <algorithm>

namespace quill {
namespace {

constexpr bool isParagraphTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2029;
}

std::size_t paragraphStart(std::u16string_view text, std::size_t index)
{
    while (index > 0 && !isParagraphTerminator(text[index - 1]))
        --index;
    return index;
}

// The end of the paragraph holding `index`, past its terminator (CR LF counts as one).
std::size_t paragraphEnd(std::u16string_view text, std::size_t index)
{
    while (index < text.size() && !isParagraphTerminator(text[index]))
        ++index;
    if (index < text.size()) {
        bool crlf = text[index] == u'\r' && index + 1 < text.size() && text[index + 1] == u'\n';
        index += crlf ? 2 : 1;
    }
    return index;
}

} // namespace

Range rangeOfParagraphsContainingRange(std::u16string_view text, Range range, std::size_t* begin, std::size_t* end)
{
    std::size_t location = std::min(range.location, text.size());
    std::size_t last = std::min(range.end(), text.size());
    // The last character of the range; an empty range stands for the paragraph at its start.
    if (last > location)
        --last;
    // The LF of a CR LF belongs to the paragraph that the CR ends.
    if (location > 0 && location < text.size() && text[location] == u'\n' && text[location - 1] == u'\r')
        --location;
    std::size_t start = paragraphStart(text, location);
    std::size_t stop = std::max(paragraphEnd(text, last), start);
    if (begin)
        *begin = start;
    if (end)
        *end = stop;
    return Range{start, stop - start};
}

Range rangeOfParagraphAtIndex(std::u16string_view text, std::size_t index)
{
    return rangeOfParagraphsContainingRange(text, Range{index, 1});
}

bool indexIsAtBeginningOfParagraph(std::u16string_view text, std::size_t index)
{
    return index == 0 || (index <= text.size() && text[index - 1] == u'\n');
}

std::size_t numberOfParagraphs(std::u16string_view text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n'));
}

} // namespace quill
