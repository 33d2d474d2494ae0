/*
 * Gives each distinct name a small integer and finds that integer again through a hash table. The
 * characters lie end to end in one string, a vector of end offsets cuts them into names, and the
 * slots hold only a hash and an id. Adding a name looks it up first, then appends its text and
 * places its slot. At most half of the slots are in use, so a free one ends each probe.
 */
#include "rivlet/css/RVCSSNameTable.h"

#include <cstring>

namespace quill {

std::string_view RVCSSNameTable::nameOf(std::uint32_t id) const
{
    // With "p" and "div" interned, ends_ is {1, 4}: id 1 starts at 1 and is 3 long.
    const std::uint32_t start = id ? ends_[id - 1] : 0;
    return {text_.data() + start, ends_[id] - start};
}

namespace {

// Short names compared inline rather than by a call.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const std::size_t n = a.size();
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    // Two overlapping words cover the whole name.
    if (n <= 8) {
        // For five characters the words cover 0 to 3 and 1 to 4.
        std::uint32_t x[2];
        std::uint32_t y[2];
        std::memcpy(&x[0], a.data(), 4);
        std::memcpy(&x[1], a.data() + n - 4, 4);
        std::memcpy(&y[0], b.data(), 4);
        std::memcpy(&y[1], b.data() + n - 4, 4);
        return x[0] == y[0] && x[1] == y[1];
    }
    if (n <= 16) {
        std::uint64_t x[2];
        std::uint64_t y[2];
        std::memcpy(&x[0], a.data(), 8);
        std::memcpy(&x[1], a.data() + n - 8, 8);
        std::memcpy(&y[0], b.data(), 8);
        std::memcpy(&y[1], b.data() + n - 8, 8);
        return x[0] == y[0] && x[1] == y[1];
    }
    return std::memcmp(a.data(), b.data(), n) == 0;
}

} // namespace

std::uint32_t RVCSSNameTable::find(std::string_view name, std::uint32_t hash) const
{
    if (slots_.empty())
        return NoName;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        // A free slot already carries NoName as its id, so a miss and a match return alike.
        if (slot.id == NoName || (slot.hash == hash && sameName(nameOf(slot.id), name)))
            return slot.id;
    }
}

void RVCSSNameTable::insertIntoSlots(Slot slot)
{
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
    // The 33rd name makes 66 exceed 64, so 64 slots become 128. The old slots are placed anew by
    // their stored hash, since the mask has changed.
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
