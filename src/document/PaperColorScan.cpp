#include "document/PaperColorScan.h"

#include "platform/foundation/Format.h"

#include <cstdint>
#include <string_view>

namespace quill {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first occurrence of `word` (which starts with a backslash) that is a control word: its
// backslash not escaped by another one, and no letter right after it.
std::size_t findControlWord(const std::string& rtf, std::string_view word)
{
    for (std::size_t pos = rtf.find(word); pos != std::string::npos; pos = rtf.find(word, pos + 1)) {
        std::size_t backslashes = 0;
        while (backslashes < pos && rtf[pos - 1 - backslashes] == '\\')
            ++backslashes;
        std::size_t after = pos + word.size();
        if (backslashes % 2 == 0 && (after >= rtf.size() || !isLetter(rtf[after])))
            return pos;
    }
    return std::string::npos;
}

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

std::string scanPaperColor(std::string& rtf)
{
    constexpr std::string_view white = "\\papercolorFFFFFF";
    if (auto pos = findControlWord(rtf, white); pos != std::string::npos) {
        rtf.erase(pos, white.size());
        return "FFFFFF";
    }
    constexpr std::string_view word = "\\papercolor";
    auto pos = findControlWord(rtf, word);
    if (pos == std::string::npos)
        return "FFFFFF";
    // The number sits within the 10 characters after the word (12 when the file has "}\n"
    // anywhere, as the files written with a line break after the group do).
    std::size_t start = pos + word.size();
    std::size_t length = 10 + (rtf.find("}\n") != std::string::npos ? 2 : 0);
    std::uint32_t stored = static_cast<std::uint32_t>(static_cast<std::uint64_t>(leadingInteger(std::string_view(rtf).substr(start, length))) & 0xFFFFFF);
    std::uint32_t blue = stored >> 16, green = (stored >> 8) & 0xFF, red = stored & 0xFF;
    return platform::foundation::format("%06lX", static_cast<long>(red << 16 | green << 8 | blue));
}

} // namespace quill
