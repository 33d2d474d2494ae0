/*
 * Converts text between UTF-8 and UTF-16, checks UTF-8, and computes overlaps and unions of
 * ranges. The decoders take one code point at an index and move that index on; the whole-string
 * functions loop over them until the index reaches the size. Ill-formed UTF-8 comes out of the
 * decoder as U+FFFD, so validation must look at the bytes consumed to tell an error from that
 * character spelt out. ASCII takes short cuts past the decoder, which have to agree with what
 * decoding would give. No state is kept between calls.
 */
#include "platform/foundation/Unicode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quill::platform::foundation {

Range intersection(Range a, Range b)
{
    std::size_t start = std::max(a.location, b.location);
    std::size_t end = std::min(a.end(), b.end());
    // The comparison comes before the subtraction because the sizes are unsigned: {0, 2} and {5,
    // 1} give start 5 and end 2, and 2 - 5 would wrap to a huge length. {2, 3} and {4, 5} give
    // start 4, end 5 and so {4, 1}.
    return end > start ? Range{start, end - start} : Range{start, 0};
}

Range unionRange(Range a, Range b)
{
    std::size_t start = std::min(a.location, b.location);
    return Range{start, std::max(a.end(), b.end()) - start};
}

void appendUtf8(std::string& out, char32_t c)
{
    if (!isScalarValue(c))
        c = ReplacementCharacter;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // U+00E9 gives 0xC0 | 3 = C3 here, then 0x80 | 0x29 = A9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void appendUtf16(std::u16string& out, char32_t c)
{
    if (!isScalarValue(c))
        c = ReplacementCharacter;
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // The offset leaves 20 bits, ten for each half. U+1F600 becomes 0xF600: the high half is
        // 0xD800 + 0x3D = D83D, the low half 0xDC00 + 0x200 = DE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

char32_t decodeUtf8(std::string_view s, std::size_t& i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // The first byte is read without a bounds check, so callers must pass an index below the size.
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int need;
    char32_t c;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    // C0 and C1 are left to the error branch: they could only begin overlong forms of values below
    // 0x80.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0; // no overlong forms
        if (b0 == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        ++i;
        return ReplacementCharacter;
    }
    std::size_t k = i + 1;
    for (int n = 0; n < need; ++n, ++k) {
        if (k >= s.size()) {
            i = k;
            return ReplacementCharacter;
        }
        unsigned char b = byte(k);
        unsigned char min = n == 0 ? lo : 0x80, max = n == 0 ? hi : 0xBF;
        if (b < min || b > max) {
            // For E2 28 the index stops at 28, which the next call decodes as an ordinary
            // parenthesis. Since k starts at i + 1, even a bad second byte moves the index on, so
            // callers' loops end.
            i = k; // the offending byte starts the next sequence
            return ReplacementCharacter;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i = k;
    return c;
}

char32_t decodeUtf16(std::u16string_view s, std::size_t& i)
{
    char16_t u = s[i++];
    // The size is tested before the second unit is read, so a high surrogate at the very end is
    // returned alone.
    if (isHighSurrogate(u) && i < s.size() && isLowSurrogate(s[i]))
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i++]) - 0xDC00);
    return u;
}

std::size_t widenASCII(std::string_view bytes, char16_t* out)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time while none has its high bit set.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes.size(); i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
        if (_mm_movemask_epi8(chunk) != 0)
            break;
        // Interleaving with zero puts each ASCII byte in the low half of a 16-bit unit: 41 becomes
        // 0041. The low eight bytes go first, the high eight after them.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(chunk, zero));
    }
#endif
    // Finishes the tail shorter than sixteen bytes, and also a block the vector loop gave up on,
    // up to its first non-ASCII byte.
    for (; i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80; ++i)
        out[i] = static_cast<char16_t>(bytes[i]);
    return i;
}

void appendUtf16(std::u16string& out, std::string_view s)
{
    // No byte of UTF-8 gives more than one unit of UTF-16 (a four-byte sequence gives two, an
    // ill-formed part one U+FFFD): decoded into room for as many units as bytes, then cut.
    const std::size_t start = out.size();
    out.resize(start + s.size());
    char16_t* to = out.data() + start;
    std::size_t i = 0;
    // In each pass `to` moves by no more units than `i` moves by bytes, so the writes stay inside
    // the room made above.
    while (i < s.size()) {
        // ASCII runs are the common case: widened without decoding.
        const std::size_t ascii = widenASCII(s.substr(i), to);
        i += ascii;
        to += ascii;
        if (i == s.size())
            break;
        const char32_t c = decodeUtf8(s, i);
        if (c >= 0x10000) {
            *to++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            *to++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *to++ = static_cast<char16_t>(c);
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

std::u16string utf16(std::string_view s)
{
    std::u16string out;
    appendUtf16(out, s);
    return out;
}

std::string utf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t c = decodeUtf16(s, i);
        appendUtf8(out, c); // a lone surrogate becomes U+FFFD here
    }
    return out;
}

bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        // ASCII, nearly all of most texts, eight bytes at a time.
        while (i + 8 <= s.size()) {
            std::uint64_t eight;
            std::memcpy(&eight, s.data() + i, 8);
            // The mask picks the high bit of all eight bytes, so the test does not depend on byte
            // order.
            if (eight & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i == s.size())
            break;
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t start = i;
        char32_t c = decodeUtf8(s, i);
        // U+FFFD is only valid when it was spelt out in full (EF BF BD).
        if (c == ReplacementCharacter && s.substr(start, i - start) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

std::optional<std::u16string> strictUtf16(std::string_view s)
{
    // Validity is checked first because utf16() would turn errors into U+FFFD without reporting
    // them.
    if (!isValidUtf8(s))
        return std::nullopt;
    return utf16(s);
}

std::size_t utf16Length(std::string_view s)
{
    std::size_t n = 0, i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            ++n;
            continue;
        }
        // Counts as appendUtf16 writes: a surrogate pair from U+10000 up, otherwise one unit,
        // U+FFFD included.
        n += decodeUtf8(s, i) >= 0x10000 ? 2 : 1;
    }
    return n;
}

} // namespace quill::platform::foundation
