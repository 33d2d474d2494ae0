#include "rtf/RTFTokenizer.h"

#include "rtf/RTFControlWords.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quill {

namespace {

enum CharacterClass : std::uint8_t {
    PlainText = 0,
    Reserved = 1,  // "\", "{", "}": end a text run
    LineBreak = 2, // CR, LF: end a text run and are dropped
};

constexpr std::array<std::uint8_t, 256> makeClasses()
{
    std::array<std::uint8_t, 256> classes{};
    classes[static_cast<unsigned char>('\\')] = Reserved;
    classes[static_cast<unsigned char>('{')] = Reserved;
    classes[static_cast<unsigned char>('}')] = Reserved;
    classes[static_cast<unsigned char>('\r')] = LineBreak;
    classes[static_cast<unsigned char>('\n')] = LineBreak;
    return classes;
}

constexpr std::array<std::uint8_t, 256> Classes = makeClasses();

bool isLetter(char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }
bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The end of the plain text that starts at `at`: the first backslash, brace, CR or LF, or `size`.
std::size_t plainTextEnd(const char* data, std::size_t at, std::size_t size)
{
#if defined(__SSE2__)
    // Text is most of a document: sixteen bytes are tested at a time for the five that end it.
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (at + 16 <= size) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, open)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, close), _mm_cmpeq_epi8(bytes, cr))),
            _mm_cmpeq_epi8(bytes, lf));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0)
            return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        at += 16;
    }
#endif
    while (at < size && Classes[static_cast<unsigned char>(data[at])] == PlainText)
        ++at;
    return at;
}


} // namespace

RTFToken RTFTokenizer::next()
{
    // One token object, filled in place and returned by name on every path: a token assembled
    // elsewhere and copied out is read back before its byte-sized stores have landed.
    RTFToken token;
    while (position_ < input_.size()) {
        const char c = input_[position_];
        const std::uint8_t characterClass = Classes[static_cast<unsigned char>(c)];
        if (characterClass == LineBreak) {
            ++position_;
            continue;
        }
        if (characterClass == PlainText) {
            // Scanned with a local index: stores to the member would make every byte reload.
            const std::size_t start = position_;
            const std::size_t end = plainTextEnd(input_.data(), start + 1, input_.size());
            position_ = end;
            token.kind = RTFTokenKind::Text;
            token.text = input_.substr(start, end - start);
            return token;
        }
        ++position_;
        if (c == '{') {
            token.kind = RTFTokenKind::GroupStart;
            return token;
        }
        if (c == '}') {
            token.kind = RTFTokenKind::GroupEnd;
            return token;
        }
        // A backslash.
        if (position_ >= input_.size())
            return token; // the end
        const char after = input_[position_];
        if (isLetter(after)) {
            controlWord(token);
            return token;
        }
        ++position_;
        if (after == '\'') {
            int value = 0;
            int digits = 0;
            while (digits < 2 && position_ < input_.size()) {
                const int digit = hexValue(input_[position_]);
                if (digit < 0)
                    break;
                value = value * 16 + digit;
                ++digits;
                ++position_;
            }
            if (digits == 0)
                continue; // "\'" without digits: nothing to read
            token.kind = RTFTokenKind::HexByte;
            token.byte = static_cast<unsigned char>(value);
            return token;
        }
        token.kind = RTFTokenKind::ControlSymbol;
        if (after == '\r' && position_ < input_.size() && input_[position_] == '\n') {
            ++position_; // "\" CR LF, a Windows line end after a backslash: one paragraph break
            token.symbol = '\n';
            return token;
        }
        token.symbol = after;
        return token;
    }
    return token; // the end
}

std::int32_t RTFTokenizer::parameterDigits(bool negative)
{
    // Accumulates in 64 bits and saturates, so that no count of digits overflows.
    std::int64_t value = 0;
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(MinimumParameter) : MaximumParameter;
    std::size_t at = position_;
    while (at < input_.size() && isDigit(input_[at])) {
        if (value < limit) {
            value = value * 10 + (input_[at] - '0');
            if (value > limit)
                value = limit;
        }
        ++at;
    }
    position_ = at;
    return static_cast<std::int32_t>(negative ? -value : value);
}

void RTFTokenizer::controlWord(RTFToken& token)
{
    token.kind = RTFTokenKind::ControlWord;
    const std::size_t start = position_;
    std::size_t end = start;
    std::uint32_t hash = ControlWordHashSeed;
    while (end < input_.size() && isLetter(input_[end])) {
        hash = controlWordHashStep(hash, input_[end]);
        ++end;
    }
    position_ = end;
    token.text = input_.substr(start, end - start);
    token.nameHash = hash;
    if (position_ < input_.size()) {
        const char c = input_[position_];
        if (isDigit(c)) {
            token.parameter = parameterDigits(false);
        } else if (c == '-' && position_ + 1 < input_.size() && isDigit(input_[position_ + 1])) {
            ++position_;
            token.parameter = parameterDigits(true);
        }
    }
    if (position_ < input_.size() && input_[position_] == ' ')
        ++position_;
    if (token.text.size() == 3 && std::memcmp(token.text.data(), "bin", 3) == 0) {
        // The data is skipped by its byte count, never read as RTF; a count beyond the end of
        // the input takes what is left.
        const std::size_t available = input_.size() - position_;
        const std::size_t count =
            token.parameter && *token.parameter > 0 ? static_cast<std::size_t>(*token.parameter) : 0;
        const std::size_t length = count < available ? count : available;
        token.kind = RTFTokenKind::Binary;
        token.text = input_.substr(position_, length);
        token.parameter.reset();
        position_ += length;
    }
}

bool RTFTokenizer::skipGroup()
{
    std::size_t depth = 1;
    for (;;) {
        const RTFToken token = next();
        switch (token.kind) {
        case RTFTokenKind::End:
            return false;
        case RTFTokenKind::GroupStart:
            ++depth;
            break;
        case RTFTokenKind::GroupEnd:
            if (--depth == 0)
                return true;
            break;
        default:
            break;
        }
    }
}

} // namespace quill
