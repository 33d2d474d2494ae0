/*
 * Stores the properties of a style in a vector in order of insertion and finds them by name. Small
 * styles are searched in sequence; from IndexThreshold entries on, a hash index of positions takes
 * over, and an empty index is the sign to search in sequence. Code that adds or removes an entry
 * has to keep index and vector in step, since the index holds positions and these shift on
 * removal. A value is a string or a list, and a list can be joined into one string.
 */
#include "rivlet/css/RVCSSStyle.h"

#include "rivlet/css/RVCSSNameTable.h"

#include <cstring>
#include <functional>

namespace quill {
namespace {

std::size_t hashName(std::string_view name) { return RVCSSNameTable::hash(name); }

void appendDescription(std::string& out, const RVCSSValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value)) {
        out += *text;
        return;
    }
    out += '(';
    const auto& list = std::get<std::vector<std::string>>(value);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i)
            out += ", ";
        out += list[i];
    }
    out += ')';
}

} // namespace

std::string stringFromCSSValue(const RVCSSValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    std::string joined;
    for (const auto& item : std::get<std::vector<std::string>>(value)) {
        // The separator depends on the text joined so far: "a" and "b" give "a, b", but empty
        // items at the front leave none.
        if (!joined.empty())
            joined += ", ";
        joined += item;
    }
    return joined;
}

RVCSSStyle::RVCSSStyle(std::initializer_list<Entry> entries)
{
    // Of repeated names the last value stays, at the place of the first.
    for (const auto& entry : entries)
        set(entry.first, entry.second);
}

std::uint32_t RVCSSStyle::indexOf(std::string_view name) const
{
    if (index_.empty()) {
        // Sizes and last bytes tell most property names apart without a full comparison.
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const std::string& candidate = entries_[i].first;
            if (candidate.size() == name.size() && (name.empty() || candidate.back() == name.back()) &&
                std::memcmp(candidate.data(), name.data(), name.size()) == 0)
                return static_cast<std::uint32_t>(i);
        }
        return NotFound;
    }
    // The index is at least twice as large as the number of entries, so a free slot ends each
    // probe.
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = hashName(name) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t position = index_[slot];
        if (position == NotFound)
            return NotFound;
        if (entries_[position].first == name)
            return position;
    }
}

void RVCSSStyle::indexInsert(std::uint32_t position)
{
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = hashName(entries_[position].first) & mask;
    while (index_[slot] != NotFound)
        slot = (slot + 1) & mask;
    index_[slot] = position;
}

void RVCSSStyle::rebuildIndex()
{
    index_.clear();
    if (entries_.size() < IndexThreshold)
        return;
    // The masks need a power of two: 40 entries pass over 32 and 64 and give 128.
    std::size_t capacity = 32;
    while (capacity < entries_.size() * 2)
        capacity *= 2;
    index_.assign(capacity, NotFound);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        indexInsert(static_cast<std::uint32_t>(i));
}

// The caller vouches for distinct names; they are not compared here.
RVCSSStyle RVCSSStyle::fromDistinctEntries(std::vector<Entry> entries)
{
    RVCSSStyle style;
    style.entries_ = std::move(entries);
    style.rebuildIndex();
    return style;
}

// The pointer leads into the vector and is good only until the style is next changed.
const RVCSSValue* RVCSSStyle::find(std::string_view name) const
{
    const std::uint32_t position = indexOf(name);
    return position == NotFound ? nullptr : &entries_[position].second;
}

// nullptr stands both for a missing property and for one whose value is a list.
const std::string* RVCSSStyle::stringValue(std::string_view name) const
{
    const RVCSSValue* value = find(name);
    return value ? std::get_if<std::string>(value) : nullptr;
}

void RVCSSStyle::set(std::string name, RVCSSValue value)
{
    const std::uint32_t position = indexOf(name);
    if (position != NotFound) {
        entries_[position].second = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(name), std::move(value));
    if (index_.empty()) {
        if (entries_.size() >= IndexThreshold)
            rebuildIndex();
    } else if (entries_.size() * 2 > index_.size()) {
        // The rebuild covers the entry just added, so it needs no insertion of its own.
        rebuildIndex();
    } else {
        indexInsert(static_cast<std::uint32_t>(entries_.size() - 1));
    }
}

bool RVCSSStyle::remove(std::string_view name, RVCSSValue* removed)
{
    const std::uint32_t position = indexOf(name);
    if (position == NotFound)
        return false;
    if (removed)
        *removed = std::move(entries_[position].second);
    // With exactly IndexThreshold entries the removal falls below the limit, so the index is
    // dropped and the search in sequence returns. Above that, the index must be mended before the
    // erase, as this reads the entry's name and the old positions.
    if (!index_.empty() && entries_.size() > IndexThreshold)
        unindex(position);
    else
        index_.clear();
    entries_.erase(entries_.begin() + position);
    return true;
}

void RVCSSStyle::unindex(std::uint32_t position)
{
    // Linear probing: the slot is emptied and the entries after it that may sit there move
    // back, so that no probe stops early; then the later positions shift down by one.
    const std::size_t mask = index_.size() - 1;
    std::size_t hole = hashName(entries_[position].first) & mask;
    while (index_[hole] != position)
        hole = (hole + 1) & mask;
    // With the hole at 30 and next at 1 in 32 slots, an entry whose home is 31 stays, for its
    // probe never passes 30. One whose home is 29 moves, or its probe would stop at the emptied
    // slot.
    for (std::size_t next = (hole + 1) & mask; index_[next] != NotFound; next = (next + 1) & mask) {
        const std::size_t home = hashName(entries_[index_[next]].first) & mask;
        // The entry may move to the hole unless its home lies cyclically in (hole, next].
        const bool homeAfterHole = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!homeAfterHole) {
            index_[hole] = index_[next];
            hole = next;
        }
    }
    index_[hole] = NotFound;
    for (std::uint32_t& slot : index_)
        if (slot != NotFound && slot > position)
            --slot;
}

// Values of the other style win over those present, which keep their place; new names go to the
// end.
void RVCSSStyle::addEntriesFrom(const RVCSSStyle& other)
{
    if (empty()) {
        *this = other;
        return;
    }
    for (const auto& [name, value] : other.entries_) {
        // Copied only where new: a value already present is assigned in place.
        if (const std::uint32_t position = indexOf(name); position != NotFound)
            entries_[position].second = value;
        else
            set(name, value);
    }
}

// Takes the strings out of the other style, so its entries must not be relied on afterwards.
void RVCSSStyle::addEntriesFrom(RVCSSStyle&& other)
{
    if (empty()) {
        *this = std::move(other);
        return;
    }
    for (auto& [name, value] : other.entries_)
        set(std::move(name), std::move(value));
}

// A list is put in parentheses: "{color = red; font-family = (Arial, serif)}".
std::string RVCSSStyle::description() const
{
    std::string out = "{";
    for (const auto& [name, value] : entries_) {
        if (out.size() > 1)
            out += "; ";
        out += name;
        out += " = ";
        appendDescription(out, value);
    }
    out += '}';
    return out;
}

} // namespace quill
