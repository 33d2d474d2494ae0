#include "rivlet/RVCSSNameTable.h"

#include <cstring>

namespace quill {

std::uint32_t RVCSSNameTable::hash(std::string_view name)
{
    // Names are short (tags, classes, property names): eight bytes at a time, multiplied in.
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
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < left; ++i)
            word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
        h = (h ^ word) * Multiplier;
        h ^= h >> 29;
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::string_view RVCSSNameTable::nameOf(std::uint32_t id) const
{
    const std::uint32_t start = id ? ends_[id - 1] : 0;
    return std::string_view(text_).substr(start, ends_[id] - start);
}

std::uint32_t RVCSSNameTable::find(std::string_view name, std::uint32_t hash) const
{
    if (slots_.empty())
        return NoName;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t id = slots_[slot];
        if (id == NoName || (hashes_[id] == hash && nameOf(id) == name))
            return id;
    }
}

void RVCSSNameTable::insertIntoSlots(std::uint32_t id)
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hashes_[id] & mask;
    while (slots_[slot] != NoName)
        slot = (slot + 1) & mask;
    slots_[slot] = id;
}

std::uint32_t RVCSSNameTable::intern(std::string_view name)
{
    const std::uint32_t h = hash(name);
    if (const std::uint32_t found = find(name, h); found != NoName)
        return found;
    const auto id = static_cast<std::uint32_t>(hashes_.size());
    text_ += name;
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    hashes_.push_back(h);
    if (hashes_.size() * 2 > slots_.size()) {
        slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, NoName);
        for (std::uint32_t i = 0; i < hashes_.size(); ++i)
            insertIntoSlots(i);
    } else {
        insertIntoSlots(id);
    }
    return id;
}

} // namespace quill
