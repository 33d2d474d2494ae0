/*
 * Converts bytes to base64 text and back. Both directions rest on one alphabet: the encoder
 * indexes it by sextet, and the decoder looks characters up in a 256-entry table built from it at
 * compile time, where three values above 63 mark white space, padding and rejected characters.
 * Full groups of three bytes or four characters go through the loops, and a shorter last group is
 * handled after them.
 */
#include "platform/foundation/Base64.h"

#include <array>
#include <cstdint>

namespace quill::platform::foundation {
namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

enum : std::uint8_t { Invalid = 0xFF, Space = 0xFE, Pad = 0xFD };

constexpr std::array<std::uint8_t, 256> decodeTable()
{
    std::array<std::uint8_t, 256> t{};
    t.fill(Invalid);
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(Alphabet[i])] = static_cast<std::uint8_t>(i);
    t[' '] = t['\t'] = t['\r'] = t['\n'] = Space;
    t['='] = Pad;
    return t;
}

constexpr auto DecodeTable = decodeTable();

} // namespace

std::string base64Encode(std::string_view in)
{
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    // The step through unsigned char keeps bytes from 0x80 up from being sign-extended into the
    // neighbouring bits of n.
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])); };
    std::size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        std::uint32_t n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += {Alphabet[n >> 18], Alphabet[(n >> 12) & 63], Alphabet[(n >> 6) & 63], Alphabet[n & 63]};
    }
    // One or two bytes remain, and the missing ones count as zero bits. A lone "M" (0x4D) gives n
    // = 0x4D0000, so sextets 19 and 16, and the text "TQ==".
    if (std::size_t rest = in.size() - i) {
        std::uint32_t n = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
        out += {Alphabet[n >> 18], Alphabet[(n >> 12) & 63], rest == 2 ? Alphabet[(n >> 6) & 63] : '=', '='};
    }
    return out;
}

std::optional<Data> base64Decode(std::string_view in)
{
    Data out;
    out.reserve(in.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;   // sextets gathered in the current quantum
    int padding = 0; // "=" seen; only white space and more "=" may follow
    for (unsigned char c : in) {
        std::uint8_t v = DecodeTable[c];
        if (v == Space)
            continue;
        if (v == Invalid)
            return std::nullopt;
        if (v == Pad) {
            // Padding may only fill up a quantum that has two or three characters: "TQ==" passes,
            // "T=", "TWFu=" and "TQ===" fail.
            if (count < 2 || count + padding >= 4)
                return std::nullopt;
            ++padding;
            continue;
        }
        if (padding)
            return std::nullopt;
        bits = bits << 6 | v;
        if (++count == 4) {
            out += {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8), static_cast<char>(bits)};
            bits = 0;
            count = 0;
        }
    }
    if (count == 1)
        return std::nullopt;
    // Two sextets hold 12 bits with the byte on top: "TQ" gives 19 << 6 | 16 = 1232, and 1232 >> 4
    // is 77, "M".
    if (count == 2)
        out += static_cast<char>(bits >> 4);
    else if (count == 3)
        out += {static_cast<char>(bits >> 10), static_cast<char>(bits >> 2)};
    return out;
}

} // namespace quill::platform::foundation
