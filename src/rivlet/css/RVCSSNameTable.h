#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Names interned as dense integer ids (0, 1, 2, ... in order of first appearance), so that the
// style sheet's cascade compares and indexes selector and property names as integers.
namespace quill {

class RVCSSNameTable {
public:
    static constexpr std::uint32_t NoName = UINT32_MAX;

    // The id of `name`, added when new.
    std::uint32_t intern(std::string_view name);
    // The id of `name`; NoName when it was never interned.
    std::uint32_t find(std::string_view name) const { return find(name, hash(name)); }
    std::size_t size() const { return ends_.size(); }

    // A bit of a 64-bit set of names, by the name's length and first letter: a set built from
    // the names present answers most "is this one absent?" questions without a lookup.
    static std::uint64_t nameBit(std::string_view name)
    {
        const unsigned first = name.empty() ? 0u : static_cast<unsigned char>(name.front());
        return std::uint64_t{1} << ((name.size() + 7u * first) & 63u);
    }

    // The table's hash of a name: quick for short ones, and good enough for any
    // open-addressing table keyed by names.
    static std::uint32_t hash(std::string_view name)
    {
        // Names are short (tags, classes, property names): eight bytes at a time, multiplied in;
        // the last one to seven bytes read as two overlapping words or three single bytes.
        constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15ull;
        std::uint64_t h = (name.size() + 1) * Multiplier;
        const char* p = name.data();
        std::size_t left = name.size();
        for (; left >= 8; p += 8, left -= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            h = (h ^ word) * Multiplier;
            h ^= h >> 29;
        }
        if (left) {
            std::uint64_t word;
            if (left >= 4) {
                std::uint32_t low;
                std::uint32_t high;
                std::memcpy(&low, p, 4);
                std::memcpy(&high, p + left - 4, 4);
                word = low | std::uint64_t{high} << 32;
            } else {
                const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
                word = byte(0) | byte(left / 2) << 8 | byte(left - 1) << 16;
            }
            h = (h ^ word) * Multiplier;
            h ^= h >> 29;
        }
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

private:
    std::uint32_t find(std::string_view name, std::uint32_t hash) const;
    std::string_view nameOf(std::uint32_t id) const;
    struct Slot {
        std::uint32_t hash;
        std::uint32_t id; // NoName when free
    };
    void insertIntoSlots(Slot slot);

    std::string text_;                // every name, one after another
    std::vector<std::uint32_t> ends_; // where each name ends in text_
    std::vector<Slot> slots_;         // open addressing; a power of two in size
};

} // namespace quill
