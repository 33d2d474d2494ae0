/*
 * Maps names to dense ids through a hash table that stores only hashes and ids, while the
 * characters sit end to end in one string. A lookup probes from the hash's slot; only a miss in
 * `intern` appends text, an end offset and a slot, so the id is the offset's index. Names are not
 * removed, so probe chains stay unbroken.
 */
#include "rivlet/RVCSSNameTable.h"

#include <cstring>

namespace quill {

std::uint32_t RVCSSNameTable::hash(std::string_view name)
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
            // With 5 bytes left, `low` covers bytes 0 to 3 and `high` bytes 1 to 4.
            word = low | std::uint64_t{high} << 32;
        } else {
            const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
            // One byte left is read three times; two give bytes 0, 1, 1; three give 0, 1, 2.
            word = byte(0) | byte(left / 2) << 8 | byte(left - 1) << 16;
        }
        h = (h ^ word) * Multiplier;
        h ^= h >> 29;
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::string_view RVCSSNameTable::nameOf(std::uint32_t id) const
{
    const std::uint32_t start = id ? ends_[id - 1] : 0;
    return {text_.data() + start, ends_[id] - start};
}

std::uint32_t RVCSSNameTable::find(std::string_view name, std::uint32_t hash) const
{
    if (slots_.empty())
        return NoName;
    const std::size_t mask = slots_.size() - 1;
    // Ends because at least half of the slots are free.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.id == NoName || (slot.hash == hash && nameOf(slot.id) == name))
            return slot.id;
    }
}

void RVCSSNameTable::insertIntoSlots(Slot slot)
{
    // The caller guarantees a free slot and a name not yet present.
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.hash & mask;
    while (slots_[i].id != NoName)
        i = (i + 1) & mask;
    slots_[i] = slot;
}

std::uint32_t RVCSSNameTable::intern(std::string_view name)
{
    const std::uint32_t h = hash(name);
    if (const std::uint32_t found = find(name, h); found != NoName)
        return found;
    const auto id = static_cast<std::uint32_t>(ends_.size());
    text_ += name;
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    // Grows beyond half full: the 33rd name (66 > 64) doubles 64 slots to 128. Stored hashes spare
    // rehashing the names.
    if (ends_.size() * 2 > slots_.size()) {
        std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2, Slot{0, NoName});
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.id != NoName)
                insertIntoSlots(slot);
    }
    insertIntoSlots({h, id});
    return id;
}

} // namespace quill
