#include "document/PaperColorScan.h"

#include "platform/foundation/Format.h"

#include <cstdint>
#include <cstring>

namespace quill {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the backslash at `pos` starts a control word: it is not escaped by another one.
bool unescaped(std::string_view rtf, std::size_t pos)
{
    std::size_t backslashes = 0;
    while (backslashes < pos && rtf[pos - 1 - backslashes] == '\\')
        ++backslashes;
    return backslashes % 2 == 0;
}

// Whether no letter follows `end` (the control word ends there).
bool wordEndsAt(std::string_view rtf, std::size_t end) { return end >= rtf.size() || !isLetter(rtf[end]); }

// The leading decimal integer of `text` after white space, with an optional sign; digits past
// the range saturate; 0 when there is none.
std::int64_t leadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

} // namespace

std::size_t findText(std::string_view text, std::string_view part, std::size_t from)
{
    if (from > text.size())
        return std::string_view::npos;
    if (part.empty())
        return from;
    const void* found = memmem(text.data() + from, text.size() - from, part.data(), part.size());
    return found ? std::size_t(static_cast<const char*>(found) - text.data()) : std::string_view::npos;
}

PaperColor findPaperColor(std::string_view rtf)
{
    // One pass over the text: the first "\papercolorFFFFFF" wins wherever it is; else the first
    // "\papercolor" with a number.
    constexpr std::string_view word = "\\papercolor";
    constexpr std::string_view white = "FFFFFF";
    static_assert(word.size() + white.size() == PaperColor::WhiteControlWordLength);
    std::size_t numbered = std::string_view::npos;
    for (std::size_t pos = findText(rtf, word); pos != std::string_view::npos; pos = findText(rtf, word, pos + 1)) {
        if (!unescaped(rtf, pos))
            continue;
        const std::size_t after = pos + word.size();
        if (rtf.substr(after, white.size()) == white && wordEndsAt(rtf, after + white.size()))
            return {"FFFFFF", pos};
        if (numbered == std::string_view::npos && wordEndsAt(rtf, after))
            numbered = pos;
    }
    if (numbered == std::string_view::npos)
        return {"FFFFFF"};
    // The number sits within the 10 characters after the word (12 when the file has "}\n"
    // anywhere, as the files written with a line break after the group do).
    std::size_t start = numbered + word.size();
    std::size_t length = 10 + (findText(rtf, "}\n") != std::string_view::npos ? 2 : 0);
    std::uint32_t stored = static_cast<std::uint32_t>(static_cast<std::uint64_t>(leadingInteger(rtf.substr(start, length))) & 0xFFFFFF);
    std::uint32_t blue = stored >> 16, green = (stored >> 8) & 0xFF, red = stored & 0xFF;
    return {platform::foundation::format("%06lX", static_cast<long>(red << 16 | green << 8 | blue))};
}

std::string scanPaperColor(std::string& rtf)
{
    PaperColor paper = findPaperColor(rtf);
    if (paper.cutAt != std::string_view::npos)
        rtf.erase(paper.cutAt, PaperColor::WhiteControlWordLength);
    return std::move(paper.color);
}

} // namespace quill
