// The mutable attributed string: changing characters and attributes, and the interned
// attribute dictionaries its runs share.

#include "platform/foundation/AttributedStringParts.h"

#include "platform/foundation/Numbers.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace quill::platform::foundation {

using namespace attributed;

// Runs that already hold an equal value get their own dictionary back, so they cost neither a copy
// nor a hash.
void MutableAttributedString::addAttribute(std::string_view name, AttributeValue value, Range range)
{
    changeAttributes(range, [&](const DictionaryPtr& old) {
        const AttributeValue* current = valueNamed(*old, name);
        if (current && *current == value)
            return old;
        AttributeDictionary changed = old->copyWithRoom(1);
        changed.insert_or_assign(name, value);
        return intern(std::move(changed));
    });
}

void MutableAttributedString::addAttributes(const AttributeDictionary& attributes, Range range)
{
    if (attributes.empty())
        return;
    changeAttributes(range, [&](const DictionaryPtr& old) {
        AttributeDictionary changed = old->copyWithRoom(attributes.size());
        for (const auto& [name, value] : attributes)
            changed.insert_or_assign(name, value);
        return intern(std::move(changed));
    });
}

// Interned once up front, so every run in the range receives the same pointer and the final
// coalesce can join them into one.
void MutableAttributedString::setAttributes(AttributeDictionary attributes, Range range)
{
    DictionaryPtr replacement = intern(std::move(attributes));
    changeAttributes(range, [&](const DictionaryPtr&) { return replacement; });
}

// Null clears the attributes. The old dictionaries do not matter here, so the runs are assigned
// directly instead of going through changeAttributes.
void MutableAttributedString::setSharedAttributes(const std::shared_ptr<const AttributeDictionary>& attributes, Range range)
{
    Range r = clipped(range);
    if (r.length == 0)
        return;
    DictionaryPtr replacement = attributes ? intern(attributes) : emptyDictionary();
    // The start must be split first: splitting at the end inserts only behind it, so `first` stays
    // valid. In the other order the second insertion would shift `last`.
    std::size_t first = splitAt(r.location);
    std::size_t last = splitAt(r.end());
    for (std::size_t run = first; run < last; ++run)
        runs_[run].attributes = replacement;
    // One run on either side is included, since the new attributes may equal those of a neighbour.
    coalesce(first > 0 ? first - 1 : 0, std::min(last + 1, runs_.size()));
}

// Puts the dictionary into a new run as given, without interning it, so an append costs no
// hashing. Null and empty both mean no attributes.
void MutableAttributedString::appendCharacters(std::u16string_view string, const DictionaryPtr& attributes)
{
    if (string.empty())
        return;
    const DictionaryPtr& run = attributes && !attributes->empty() ? attributes : emptyDictionary();
    // Runs stay coalesced: equal to the last run, the characters extend it.
    if (runs_.empty() || !sameAttributes(runs_.back().attributes, run))
        runs_.push_back(Run{length(), run});
    string_.append(string);
}

void MutableAttributedString::appendUTF8Characters(std::string_view utf8, const DictionaryPtr& attributes)
{
    if (utf8.empty())
        return;
    // Taken before decoding, because the new run must start at the old end of the string.
    const std::size_t start = length();
    appendUtf16(string_, utf8); // decoded straight into the string
    const DictionaryPtr& run = attributes && !attributes->empty() ? attributes : emptyDictionary();
    if (runs_.empty() || !sameAttributes(runs_.back().attributes, run))
        runs_.push_back(Run{start, run});
}

MutableAttributedString::DictionaryPtr MutableAttributedString::sharedAttributes(AttributeDictionary attributes)
{
    return intern(std::move(attributes));
}

void MutableAttributedString::removeAttribute(std::string_view name, Range range)
{
    changeAttributes(range, [&](const DictionaryPtr& old) {
        if (!valueNamed(*old, name))
            return old;
        AttributeDictionary changed = *old;
        changed.erase(changed.find(name));
        return intern(std::move(changed));
    });
}

// New text takes the attributes of the first character replaced. A pure insertion takes those of
// the character before it, so text put at 5 follows character 4; at 0 it takes the first run's,
// and in an empty string none.
void MutableAttributedString::replaceCharactersInRange(Range range, std::u16string_view string)
{
    Range r = clipped(range);
    std::vector<Run> pieces;
    if (!string.empty()) {
        DictionaryPtr inherited = emptyDictionary();
        if (r.length > 0)
            inherited = runs_[runIndex(r.location)].attributes;
        else if (r.location > 0)
            inherited = runs_[runIndex(r.location - 1)].attributes;
        else if (!runs_.empty())
            inherited = runs_.front().attributes;
        pieces.push_back(Run{0, std::move(inherited)});
    }
    // Runs go before characters: replaceRuns reads length() and `r` as positions in the old text.
    replaceRuns(r, string.size(), std::move(pieces));
    string_.replace(r.location, r.length, string.data(), string.size());
}

void MutableAttributedString::replaceCharactersInRange(Range range, const AttributedString& string)
{
    // The source would change while it is being read, so it is copied first; the second call sees
    // a different object and goes on below.
    if (&string == this) {
        AttributedString copy(string);
        replaceCharactersInRange(range, copy);
        return;
    }
    Range r = clipped(range);
    std::vector<Run> pieces;
    pieces.reserve(string.runs_.size());
    for (const Run& run : string.runs_)
        pieces.push_back(Run{run.start, intern(run.attributes)});
    replaceRuns(r, string.length(), std::move(pieces));
    string_.replace(r.location, r.length, string.string_);
}

// Copies attributes only; the characters stay. The range is cut to the source's length. With range
// {10, 4} and source runs starting at 0, 3 and 6, the first two land at 10 and 13 and the third is
// skipped.
void MutableAttributedString::setAttributeRuns(Range range, const AttributedString& source)
{
    Range r = clipped(range);
    r.length = std::min(r.length, source.length());
    if (r.length == 0)
        return;
    std::vector<Run> pieces;
    for (const Run& run : source.runs_) {
        if (run.start >= r.length)
            break;
        pieces.push_back(Run{run.start, intern(run.attributes)});
    }
    replaceRuns(r, r.length, std::move(pieces));
}

void MutableAttributedString::insertAttributedString(const AttributedString& string, std::size_t index)
{
    replaceCharactersInRange(Range{std::min(index, length()), 0}, string);
}

void MutableAttributedString::appendAttributedString(const AttributedString& string)
{
    replaceCharactersInRange(Range{length(), 0}, string);
}

// An empty replacement makes no piece, so the runs on both sides of the gap meet and are joined if
// equal.
void MutableAttributedString::deleteCharactersInRange(Range range)
{
    replaceCharactersInRange(range, std::u16string_view());
}

// Puts `pieces`, whose starts are relative to `r`, in place of the runs there and shifts what
// follows. Call it before string_ changes. Example: with runs at 0 and 10, {4, 3} is replaced by 5
// characters in one piece. The run at 0 is kept, the piece goes in at 4, the tail of the cut run
// at 9, and the run at 10 moves to 12.
void MutableAttributedString::replaceRuns(Range r, std::size_t newLength, std::vector<Run> pieces)
{
    // Runs [from, to) lie inside `r` or straddle its end; a run straddling its start is kept
    // (it now ends at r.location), one straddling its end is cut and its tail put back.
    std::size_t first = r.location < length() ? runIndex(r.location) : runs_.size();
    std::size_t from = first < runs_.size() && runs_[first].start < r.location ? first + 1 : first;
    std::size_t last = r.end() < length() ? runIndex(r.end()) : runs_.size();
    bool cutTail = last < runs_.size() && runs_[last].start < r.end();
    std::size_t to = cutTail ? last + 1 : last;

    for (Run& piece : pieces)
        piece.start += r.location;
    if (cutTail)
        pieces.push_back(Run{r.location + newLength, runs_[last].attributes});

    // Reuse the slots of the runs replaced, then erase or insert the difference.
    std::size_t reused = std::min(pieces.size(), to - from);
    std::move(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(reused),
              runs_.begin() + static_cast<std::ptrdiff_t>(from));
    if (reused < to - from)
        runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(from + reused),
                    runs_.begin() + static_cast<std::ptrdiff_t>(to));
    else
        runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(to),
                     std::make_move_iterator(pieces.begin() + static_cast<std::ptrdiff_t>(reused)),
                     std::make_move_iterator(pieces.end()));

    std::size_t after = from + pieces.size();
    if (newLength != r.length) {
        // These runs start at or after r.end(), so subtracting r.length first cannot go below
        // zero.
        for (std::size_t run = after; run < runs_.size(); ++run)
            runs_[run].start = runs_[run].start - r.length + newLength;
    }
    coalesce(from > 0 ? from - 1 : 0, std::min(after + 1, runs_.size()));
}

// Calls `change` once for each distinct dictionary in the range and gives the result to all runs
// that had it, so `change` must depend on the old dictionary alone.
void MutableAttributedString::changeAttributes(Range range,
                                               const std::function<DictionaryPtr(const DictionaryPtr&)>& change)
{
    Range r = clipped(range);
    if (r.length == 0)
        return;
    std::size_t first = splitAt(r.location);
    std::size_t last = splitAt(r.end());
    // Runs often share dictionaries: change each distinct one once. Most changes cover a few
    // runs: their dictionaries are looked up in a short list before any hash table is made.
    static constexpr std::size_t ListedDictionaries = 8;
    std::vector<std::pair<const AttributeDictionary*, DictionaryPtr>> listed;
    std::unordered_map<const AttributeDictionary*, DictionaryPtr> changed;
    for (std::size_t run = first; run < last; ++run) {
        const DictionaryPtr& old = runs_[run].attributes;
        // A raw pointer will do as key: runs not yet reached keep their old dictionaries alive, so
        // their addresses cannot have been reused by one made in this loop.
        const AttributeDictionary* key = old.get();
        auto at = std::find_if(listed.begin(), listed.end(), [key](const auto& entry) { return entry.first == key; });
        if (at != listed.end()) {
            runs_[run].attributes = at->second;
            continue;
        }
        if (listed.size() < ListedDictionaries) {
            DictionaryPtr made = change(old);
            listed.emplace_back(key, made);
            runs_[run].attributes = std::move(made);
            continue;
        }
        auto [entry, isNew] = changed.try_emplace(key);
        if (isNew)
            entry->second = change(old);
        runs_[run].attributes = entry->second;
    }
    coalesce(first > 0 ? first - 1 : 0, std::min(last + 1, runs_.size()));
}

// Makes a run start at `index` and returns its position: with runs at 0 and 10, index 4 gives 0,
// 4, 10 and returns 1. At or past the end it returns runs_.size(), which serves as an exclusive
// bound. Callers coalesce afterwards, since both halves have the same attributes.
std::size_t MutableAttributedString::splitAt(std::size_t index)
{
    if (index >= length())
        return runs_.size();
    std::size_t run = runIndex(index);
    if (runs_[run].start == index)
        return run;
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(run + 1), Run{index, runs_[run].attributes});
    return run + 1;
}

// Joins neighbours with the same attributes among runs [from, to), compacting in place. A run ends
// where the next one starts, so dropping the later run extends the earlier one.
void MutableAttributedString::coalesce(std::size_t from, std::size_t to)
{
    if (to <= from + 1)
        return;
    std::size_t kept = from;
    for (std::size_t run = from + 1; run < to; ++run) {
        if (sameAttributes(runs_[kept].attributes, runs_[run].attributes))
            continue;
        ++kept;
        if (kept != run)
            runs_[kept] = std::move(runs_[run]);
    }
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(kept + 1), runs_.begin() + static_cast<std::ptrdiff_t>(to));
}

// Remembers object hashes by address, one per slot; a colliding object overwrites the entry. This
// relies on an object's hash staying the same while it lives.
std::size_t MutableAttributedString::ObjectHashes::hash(const ObjectPtr& object)
{
    if (!object)
        return objectHash(object);
    if (!entries_)
        entries_ = std::make_unique<Entry[]>(Size);
    const auto address = reinterpret_cast<std::uintptr_t>(object.get());
    Entry& entry = entries_[(address >> 4 ^ address >> 10) % Size];
    // An object that died may have left its address to another: the entry must still be alive.
    if (entry.object == object.get() && !entry.alive.expired())
        return entry.hash;
    entry = Entry{object.get(), object, object->hash()};
    return entry.hash;
}

std::size_t MutableAttributedString::hashAttributes(const AttributeDictionary& attributes)
{
    std::size_t h = attributes.size();
    for (const auto& [name, value] : attributes) {
        const ObjectPtr* object = std::get_if<ObjectPtr>(&value.storage());
        h = hashCombine(hashCombine(h, nameHash(name)), object ? objectHashes_.hash(*object) : value.hash());
    }
    return h;
}

// Probes linearly from the slot of `hash` to the first empty one. On a miss, `full` tells the
// caller that this hash has reached its limit and nothing more should be filed under it. The
// result points into the table, so copy it before anything is inserted.
const MutableAttributedString::DictionaryPtr* MutableAttributedString::findInterned(const AttributeDictionary& attributes,
                                                                                   std::size_t hash, bool* full) const
{
    // Only the first few dictionaries of one hash are kept and looked at: values that are equal
    // by identity but hash by content (a fresh list object per run) would otherwise make one
    // ever longer chain, and every lookup a walk along it.
    std::size_t seen = 0;
    if (!interned_.empty()) {
        const std::size_t mask = interned_.size() - 1;
        for (std::size_t slot = hash & mask; interned_[slot].attributes && seen < MaximumSameHash;
             slot = (slot + 1) & mask) {
            const Interned& entry = interned_[slot];
            if (entry.hash != hash)
                continue;
            if (entry.attributes.get() == &attributes || *entry.attributes == attributes)
                return &entry.attributes;
            ++seen;
        }
    }
    if (full)
        *full = seen == MaximumSameHash;
    return nullptr;
}

// Files without looking for an equal entry; callers search first. The table stays at most half
// full, so probing always meets an empty slot: with 64 slots, the 33rd entry doubles it to 128.
void MutableAttributedString::placeInterned(std::size_t hash, DictionaryPtr attributes)
{
    if (2 * (internedCount_ + 1) > interned_.size()) {
        std::vector<Interned> filed(std::max<std::size_t>(64, 2 * interned_.size()));
        filed.swap(interned_);
        internedCount_ = 0;
        for (Interned& entry : filed) {
            if (entry.attributes)
                placeInterned(entry.hash, std::move(entry.attributes));
        }
    }
    const std::size_t mask = interned_.size() - 1;
    std::size_t slot = hash & mask;
    while (interned_[slot].attributes)
        slot = (slot + 1) & mask;
    interned_[slot] = Interned{hash, std::move(attributes)};
    ++internedCount_;
}

void MutableAttributedString::insertInterned(std::size_t hash, DictionaryPtr attributes)
{
    // Dictionaries no run uses any more pile up; rebuild from the runs once they outnumber them.
    if (internedCount_ >= 2 * runs_.size() + 64) {
        interned_.clear();
        internedCount_ = 0;
        for (const Run& run : runs_) {
            std::size_t h = hashAttributes(*run.attributes);
            bool full = false;
            if (!findInterned(*run.attributes, h, &full) && !full)
                placeInterned(h, run.attributes);
        }
    }
    placeInterned(hash, std::move(attributes));
}

// Looks up before allocating, so content already filed costs no new shared dictionary. When the
// hash is full the result is still usable but not filed, so equal content given later will not
// find it.
MutableAttributedString::DictionaryPtr MutableAttributedString::intern(AttributeDictionary&& attributes)
{
    if (attributes.empty())
        return emptyDictionary();
    std::size_t hash = hashAttributes(attributes);
    bool full = false;
    if (const DictionaryPtr* found = findInterned(attributes, hash, &full))
        return *found;
    auto shared = std::make_shared<const AttributeDictionary>(std::move(attributes));
    if (!full)
        insertInterned(hash, shared);
    return shared;
}

// `attributes` must not be null. Returns the filed dictionary of equal content, or else the given
// one itself, without a copy.
MutableAttributedString::DictionaryPtr MutableAttributedString::intern(const DictionaryPtr& attributes)
{
    if (attributes->empty())
        return emptyDictionary();
    // A dictionary given again (a reader passing the same few to many runs) is not hashed again.
    if (sharedInputs_.empty())
        sharedInputs_.resize(SharedInputSlots);
    const auto address = reinterpret_cast<std::uintptr_t>(attributes.get());
    SharedInput& known = sharedInputs_[(address >> 4 ^ address >> 10) % SharedInputSlots];
    // The slot shares ownership of what was given, so that dictionary stays alive and its address
    // cannot be reused: equal pointers mean the same dictionary.
    if (known.given == attributes)
        return known.interned;
    std::size_t hash = hashAttributes(*attributes);
    bool full = false;
    DictionaryPtr result = attributes;
    if (const DictionaryPtr* found = findInterned(*attributes, hash, &full))
        result = *found;
    else if (!full)
        insertInterned(hash, attributes);
    known = SharedInput{attributes, result};
    return result;
}

} // namespace quill::platform::foundation
