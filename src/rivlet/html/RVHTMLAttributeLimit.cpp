#include "rivlet/html/RVHTMLAttributeLimit.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>

namespace quill::detail {
namespace {

// The parser reads names into a buffer of this many bytes; a longer name is read as several.
constexpr std::size_t NameBufferSize = 100;

// Byte classes, as the parser reads a tag.
enum : std::uint8_t {
    Blank = 1,
    NameStart = 2,
    NameCharacter = 4,
    Character = 8, // any other control byte (NUL among them) ends a tag
};

constexpr std::array<std::uint8_t, 256> Classes = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        const bool nameStart = letter || c == '_' || c == ':' || c == '.';
        table[c] = static_cast<std::uint8_t>((blank ? Blank : 0) | (nameStart ? NameStart : 0)
            | (nameStart || (c >= '0' && c <= '9') || c == '-' ? NameCharacter : 0) | (c >= 0x20 || blank ? Character : 0));
    }
    return table;
}();

constexpr bool isBlank(unsigned char c)
{
    return Classes[c] & Blank;
}

constexpr bool isNameStart(unsigned char c)
{
    return Classes[c] & NameStart;
}

constexpr bool isNameCharacter(unsigned char c)
{
    return Classes[c] & NameCharacter;
}

constexpr bool isCharacter(unsigned char c)
{
    return Classes[c] & Character;
}

struct StartTag {
    std::size_t cut = 0; // the end of the last attribute kept
    std::size_t end = 0; // where the attribute list ends: ">", "/>", a control byte or the text's end
    bool crowded = false;
};

class TagReader {
public:
    explicit TagReader(std::string_view text)
        : text_(text), hasNul_(std::memchr(text.data(), 0, text.size()) != nullptr)
    {
    }

    // The attribute list of the start tag whose name begins at `i`.
    StartTag read(std::size_t i, std::size_t limit) const
    {
        // The rest of a name longer than the buffer is read as attribute names.
        for (const std::size_t name = i; isNameCharacter(at(i)) && i - name < NameBufferSize;)
            ++i;
        StartTag tag;
        std::size_t count = 0;
        std::size_t lastEnd = i;
        for (;;) {
            while (isBlank(at(i)))
                ++i;
            if (endsList(i))
                break;
            const std::size_t start = i;
            std::size_t words = 1;
            if (isNameStart(at(i))) {
                while (isNameCharacter(at(i)))
                    ++i;
                words = (i - start + NameBufferSize - 1) / NameBufferSize;
                i = afterValue(i);
            } else {
                // A stray word where a name belongs, skipped up to a blank or the tag's end.
                while (!isBlank(at(i)) && !endsList(i))
                    ++i;
            }
            if (!tag.crowded && count + words > limit) {
                tag.crowded = true;
                tag.cut = count < limit ? start + (limit - count) * NameBufferSize : lastEnd;
            }
            count += words;
            lastEnd = i;
        }
        tag.end = i;
        return tag;
    }

private:
    unsigned char at(std::size_t i) const { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0; }

    bool endsList(std::size_t i) const
    {
        const unsigned char c = at(i);
        return i >= text_.size() || c == '>' || (c == '/' && at(i + 1) == '>') || !isCharacter(c);
    }

    // After an attribute name ending at `i`: past "=" and its value when there is one.
    std::size_t afterValue(std::size_t i) const
    {
        std::size_t j = i;
        while (isBlank(at(j)))
            ++j;
        if (at(j) != '=')
            return i;
        ++j;
        while (isBlank(at(j)))
            ++j;
        const unsigned char quote = at(j);
        if (quote == '"' || quote == '\'') {
            const std::size_t from = j + 1;
            const void* close = std::memchr(text_.data() + from, quote, text_.size() - from);
            const std::size_t stop = close ? static_cast<std::size_t>(static_cast<const char*>(close) - text_.data()) : text_.size();
            // A NUL byte ends the value, and with it the tag.
            if (const void* nul = hasNul_ ? std::memchr(text_.data() + from, 0, stop - from) : nullptr)
                return static_cast<std::size_t>(static_cast<const char*>(nul) - text_.data());
            return close ? stop + 1 : stop;
        }
        while (j < text_.size() && at(j) != 0 && !isBlank(at(j)) && at(j) != '>')
            ++j;
        return j;
    }

    std::string_view text_;
    bool hasNul_;
};

// The parts of `html` to cut, by where they start; merged where they meet or overlap. `runsOn`,
// when given, tells whether a tag read runs on to the end of the text, or the text ends with "<".
std::map<std::size_t, std::size_t> cutsOf(std::string_view html, std::size_t limit, bool* runsOn)
{
    std::map<std::size_t, std::size_t> cuts;
    if (runsOn)
        *runsOn = !html.empty() && html.back() == '<';
    if (html.empty())
        return cuts;
    const TagReader reader(html);
    std::size_t i = 0;
    while (const void* found = std::memchr(html.data() + i, '<', html.size() - i)) {
        const auto open = static_cast<std::size_t>(static_cast<const char*>(found) - html.data());
        // A "<" in a part already cut starts nothing: the result keeps none of it but quotes.
        if (auto after = cuts.empty() ? cuts.end() : cuts.upper_bound(open);
            after != cuts.begin() && open < std::prev(after)->second) {
            i = std::prev(after)->second;
            continue;
        }
        i = open + 1;
        if (i >= html.size() || !isNameStart(static_cast<unsigned char>(html[i])))
            continue;
        // The search goes on just past this "<", also within the attributes kept: a tag there
        // may be one to the parser (this one being none to it, or ending sooner).
        const StartTag tag = reader.read(i, limit);
        if (runsOn && tag.end >= html.size())
            *runsOn = true;
        if (!tag.crowded)
            continue;
        std::size_t from = tag.cut, to = tag.end;
        auto next = cuts.lower_bound(from);
        if (next != cuts.begin() && std::prev(next)->second >= from)
            --next;
        while (next != cuts.end() && next->first <= to) {
            from = std::min(from, next->first);
            to = std::max(to, next->second);
            next = cuts.erase(next);
        }
        cuts.emplace(from, to);
    }
    return cuts;
}

std::string withCuts(std::string_view html, const std::map<std::size_t, std::size_t>& cuts)
{
    std::string out;
    out.reserve(html.size());
    std::size_t copied = 0;
    for (const auto& [from, to] : cuts) {
        out.append(html, copied, from - copied);
        bool separated = false;
        for (std::size_t k = from; k < to; ++k) {
            const char c = html[k];
            if (c != '"' && c != '\'')
                continue;
            if (!separated) // so that the last value kept does not run on into them
                out += ' ';
            separated = true;
            out += c;
        }
        copied = to;
    }
    out.append(html, copied);
    return out;
}

} // namespace

std::optional<std::string> withoutExcessAttributes(std::string_view html, std::size_t limit)
{
    const auto cuts = cutsOf(html, limit, nullptr);
    if (cuts.empty())
        return std::nullopt;
    return withCuts(html, cuts);
}

std::optional<std::string> withoutExcessAttributes(std::span<const std::string_view> pieces, std::size_t limit)
{
    // Read alone, a piece gives what it gives in the whole text when no read of it runs on into
    // the pieces after it (an empty piece changes nothing).
    std::size_t last = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (!pieces[i].empty())
            last = i;
    bool apart = true;
    for (std::size_t i = 0; i < pieces.size() && apart; ++i) {
        bool runsOn = false;
        if (!cutsOf(pieces[i], limit, &runsOn).empty() || (runsOn && i < last))
            apart = false;
    }
    if (apart)
        return std::nullopt;
    std::string whole;
    for (std::string_view piece : pieces)
        whole += piece;
    const auto cuts = cutsOf(whole, limit, nullptr);
    if (cuts.empty())
        return std::nullopt;
    return withCuts(whole, cuts);
}

} // namespace quill::detail
