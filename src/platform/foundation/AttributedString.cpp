#include "platform/foundation/AttributedString.h"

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

namespace {

using DictionaryPtr = std::shared_ptr<const AttributeDictionary>;

const DictionaryPtr& emptyDictionary()
{
    static const DictionaryPtr empty = std::make_shared<const AttributeDictionary>();
    return empty;
}

bool sameAttributes(const DictionaryPtr& a, const DictionaryPtr& b)
{
    return a == b || *a == *b;
}

const AttributeValue* valueNamed(const AttributeDictionary& attributes, std::string_view name)
{
    auto found = attributes.find(name);
    return found == attributes.end() ? nullptr : &found->second;
}

bool sameValue(const AttributeValue* a, const AttributeValue* b)
{
    return a == b || (a && b && *a == *b);
}

// A name's hash for dictionary hashing. Names come from a small vocabulary and mostly differ in
// length or in their first or last characters, so those are all that is read (std::hash reads
// every byte, out of line). Equal names hash alike, which is all that interning needs.
std::size_t nameHash(std::string_view name)
{
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    const std::size_t n = std::min<std::size_t>(name.size(), sizeof head);
    std::memcpy(&head, name.data(), n);
    std::memcpy(&tail, name.data() + name.size() - n, n);
    return hashCombine(hashCombine(name.size(), head), tail);
}


// A number reduced to one form, so that 1, 1.0 and true compare and hash alike: integral values
// that fit an int64 are integers, everything else stays a double.
struct Number {
    bool integral;
    std::int64_t integer;
    double real;
};

std::optional<Number> numberOf(const AttributeValue::Storage& storage)
{
    if (auto b = std::get_if<bool>(&storage))
        return Number{true, *b ? 1 : 0, 0};
    if (auto i = std::get_if<std::int64_t>(&storage))
        return Number{true, *i, 0};
    if (auto d = std::get_if<double>(&storage)) {
        // -2^63 <= d < 2^63 converts exactly when d has no fraction.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9.2233720368547758e18 && *d < 9.2233720368547758e18)
            return Number{true, static_cast<std::int64_t>(*d), 0};
        return Number{false, 0, *d};
    }
    return std::nullopt;
}

} // namespace

// MARK: AttributeValue

bool AttributeValue::boolValue() const
{
    if (isDouble())
        return doubleValue() != 0;
    return integerValue() != 0;
}

std::int64_t AttributeValue::integerValue() const
{
    if (auto b = std::get_if<bool>(&storage_))
        return *b ? 1 : 0;
    if (auto i = std::get_if<std::int64_t>(&storage_))
        return *i;
    if (auto d = std::get_if<double>(&storage_))
        return saturatingInteger(*d);
    return 0;
}

double AttributeValue::doubleValue() const
{
    if (auto d = std::get_if<double>(&storage_))
        return *d;
    return static_cast<double>(integerValue());
}

ObjectPtr AttributeValue::object() const
{
    const ObjectPtr* object = std::get_if<ObjectPtr>(&storage_);
    return object ? *object : nullptr;
}

std::size_t AttributeValue::hash() const
{
    if (auto s = std::get_if<std::string>(&storage_))
        return std::hash<std::string>{}(*s);
    if (auto o = std::get_if<ObjectPtr>(&storage_))
        return objectHash(*o);
    Number n = *numberOf(storage_);
    if (n.integral)
        return std::hash<std::int64_t>{}(n.integer);
    return std::isnan(n.real) ? 0x7ff8 : std::hash<double>{}(n.real);
}

bool operator==(const AttributeValue& a, const AttributeValue& b)
{
    if (auto x = std::get_if<std::string>(&a.storage_)) {
        auto y = std::get_if<std::string>(&b.storage_);
        return y && *x == *y;
    }
    if (auto x = std::get_if<ObjectPtr>(&a.storage_)) {
        auto y = std::get_if<ObjectPtr>(&b.storage_);
        return y && objectsEqual(*x, *y);
    }
    std::optional<Number> y = numberOf(b.storage_);
    if (!y)
        return false;
    Number x = *numberOf(a.storage_);
    if (x.integral != y->integral)
        return false;
    if (x.integral)
        return x.integer == y->integer;
    return x.real == y->real || (std::isnan(x.real) && std::isnan(y->real));
}

// MARK: AttributeName

namespace {

// The empty name, and the default one: made on first use and never destroyed, so that names in
// other files' statics can use it while those are made and destroyed.
const std::string& emptyName()
{
    static const std::string* const empty = new std::string();
    return *empty;
}

// The shared names: an open-addressed table of pointers to never-freed strings, with room for
// twice `TableCapacity` so that probes stay short. A slot, once set, never changes, so lookups
// read it without a lock; slots are set under `nameTableMutex`, the string built before its
// pointer is published.
constexpr std::size_t NameSlots = 2 * AttributeName::TableCapacity;
constexpr int NameSlotBits = std::countr_zero(NameSlots);
static_assert(NameSlots == std::size_t{1} << NameSlotBits);
constinit std::atomic<const std::string*> nameSlots[NameSlots] = {};
constinit std::size_t nameCount = 0; // guarded by nameTableMutex
// Set once the table holds `TableCapacity` names: further new names then skip the lock.
constinit std::atomic<bool> nameTableFull = false;
constinit std::mutex nameTableMutex;

// The slot where `name` is or would go, or nullptr when the table is full and `name` not in it.
std::atomic<const std::string*>* nameSlot(std::string_view name, std::size_t hash)
{
    for (std::size_t probe = 0; probe < NameSlots; ++probe) {
        std::atomic<const std::string*>& slot = nameSlots[(hash + probe) & (NameSlots - 1)];
        const std::string* held = slot.load(std::memory_order_acquire);
        if (!held || *held == name)
            return &slot;
    }
    return nullptr;
}

// The table's copy of `name`, added when absent; nullptr when the table has no room for it.
const std::string* sharedName(std::string_view name)
{
    if (name.size() > AttributeName::LongestTableName)
        return nullptr;
    const std::size_t hash = static_cast<std::size_t>(nameHash(name) * 0x9E3779B97F4A7C15ull >> (64 - NameSlotBits));
    if (std::atomic<const std::string*>* slot = nameSlot(name, hash)) {
        if (const std::string* held = slot->load(std::memory_order_acquire))
            return held;
    }
    if (nameTableFull.load(std::memory_order_relaxed))
        return nullptr;
    std::lock_guard lock(nameTableMutex);
    // Another thread may have added the name, or taken the slot for another name, meanwhile.
    std::atomic<const std::string*>* slot = nameSlot(name, hash);
    if (!slot)
        return nullptr;
    if (const std::string* held = slot->load(std::memory_order_relaxed))
        return held;
    if (nameCount == AttributeName::TableCapacity)
        return nullptr;
    if (++nameCount == AttributeName::TableCapacity)
        nameTableFull.store(true, std::memory_order_relaxed);
    const std::string* made = new std::string(name); // kept for the life of the process
    slot->store(made, std::memory_order_release);
    return made;
}

} // namespace

AttributeName::AttributeName() noexcept : bits_(emptyBits()) {}

AttributeName::AttributeName(std::string_view name)
{
    // The empty name is the default one, never a table entry: equal names must be one copy.
    if (name.empty())
        bits_ = emptyBits();
    else if (const std::string* shared = sharedName(name))
        bits_ = reinterpret_cast<std::uintptr_t>(shared);
    else
        bits_ = reinterpret_cast<std::uintptr_t>(new std::string(name)) | OwnedBit;
}

std::uintptr_t AttributeName::emptyBits() noexcept
{
    return reinterpret_cast<std::uintptr_t>(&emptyName());
}

std::uintptr_t AttributeName::copyOwned(const AttributeName& other)
{
    return reinterpret_cast<std::uintptr_t>(new std::string(other.string())) | OwnedBit;
}

void AttributeName::freeOwned() noexcept
{
    delete &string();
}

std::ostream& operator<<(std::ostream& out, const AttributeName& name)
{
    return out << name.string();
}

// MARK: AttributeDictionary

AttributeDictionary::AttributeDictionary(std::initializer_list<value_type> entries)
{
    // Entry by entry: lists are short and mostly in order already, and a name given again keeps
    // its first value.
    entries_.reserve(std::max(entries.size(), InitialCapacity));
    for (const value_type& entry : entries)
        try_emplace(entry.first, entry.second);
}

AttributeValue& AttributeDictionary::at(std::string_view name)
{
    auto found = find(name);
    if (found == entries_.end())
        throw std::out_of_range("AttributeDictionary::at: no attribute named " + std::string(name));
    return found->second;
}

AttributeDictionary::size_type AttributeDictionary::erase(std::string_view name)
{
    auto found = find(name);
    if (found == entries_.end())
        return 0;
    entries_.erase(found);
    return 1;
}

AttributeDictionary::iterator AttributeDictionary::insertAt(iterator at, AttributeName name, AttributeValue value)
{
    if (entries_.capacity() == 0) {
        entries_.reserve(InitialCapacity);
        return entries_.emplace(entries_.end(), std::move(name), std::move(value));
    }
    return entries_.emplace(at, std::move(name), std::move(value));
}

void AttributeDictionary::merge(AttributeDictionary& other)
{
    if (&other == this || other.entries_.empty())
        return;
    entries_.reserve(entries_.size() + other.entries_.size());
    // The entries this already has names for stay in `other`, packed to its front in order.
    auto left = other.entries_.begin();
    for (value_type& entry : other.entries_) {
        auto at = lowerBound(entry.first);
        if (at == entries_.end() || at->first != entry.first) {
            entries_.insert(at, std::move(entry));
            continue;
        }
        if (&*left != &entry)
            *left = std::move(entry);
        ++left;
    }
    other.entries_.erase(left, other.entries_.end());
}

// MARK: AttributedString

AttributedString::AttributedString(std::u16string string, AttributeDictionary attributes)
    : string_(std::move(string))
{
    if (!string_.empty())
        runs_.push_back(Run{0, attributes.empty() ? emptyDictionary()
                                                  : std::make_shared<const AttributeDictionary>(std::move(attributes))});
}

AttributedString::AttributedString(std::string_view utf8, AttributeDictionary attributes)
    : AttributedString(utf16(utf8), std::move(attributes))
{
}

std::size_t AttributedString::runIndex(std::size_t index) const
{
    // Builders mostly ask about the text they have just appended: the last few runs are looked
    // at before a search of them all, which in a long text reads a cache line at every step.
    static constexpr std::size_t NearEnd = 8;
    if (runs_.size() > NearEnd && index >= runs_[runs_.size() - NearEnd].start) {
        std::size_t run = runs_.size() - 1;
        while (runs_[run].start > index)
            --run;
        return run;
    }
    auto after = std::upper_bound(runs_.begin(), runs_.end(), index,
                                  [](std::size_t i, const Run& run) { return i < run.start; });
    return static_cast<std::size_t>(after - runs_.begin()) - 1;
}

std::size_t AttributedString::runIndexNear(std::size_t index, std::size_t hint) const
{
    for (std::size_t run = hint; run < runs_.size() && run <= hint + 1; ++run) {
        if (runs_[run].start <= index && index < runEnd(run))
            return run;
    }
    return runIndex(index);
}

Range AttributedString::clipped(Range range) const
{
    std::size_t location = std::min(range.location, length());
    return Range{location, std::min(range.length, length() - location)};
}

const AttributeDictionary& AttributedString::attributesAtIndex(std::size_t index, Range* effectiveRange) const
{
    if (index >= length()) {
        if (effectiveRange)
            *effectiveRange = Range{Range::NotFound, 0};
        return *emptyDictionary();
    }
    std::size_t run = runIndex(index);
    if (effectiveRange)
        *effectiveRange = runRange(run);
    return *runs_[run].attributes;
}

std::shared_ptr<const AttributeDictionary> AttributedString::sharedAttributesAtIndex(std::size_t index) const
{
    return index < length() ? runs_[runIndex(index)].attributes : nullptr;
}

const AttributeValue* AttributedString::attribute(std::string_view name, std::size_t index,
                                                  Range* effectiveRange) const
{
    if (index >= length()) {
        if (effectiveRange)
            *effectiveRange = Range{Range::NotFound, 0};
        return nullptr;
    }
    std::size_t run = runIndex(index);
    if (effectiveRange)
        *effectiveRange = runRange(run);
    return valueNamed(*runs_[run].attributes, name);
}

const AttributeDictionary& AttributedString::attributesAtIndex(std::size_t index, Range* longestEffectiveRange,
                                                               Range inRange) const
{
    Range limit = clipped(inRange);
    if (!limit.contains(index))
        return attributesAtIndex(length(), longestEffectiveRange);
    // Runs are coalesced, so a run is already the longest range of equal attributes.
    std::size_t run = runIndex(index);
    if (longestEffectiveRange)
        *longestEffectiveRange = intersection(runRange(run), limit);
    return *runs_[run].attributes;
}

const AttributeValue* AttributedString::attribute(std::string_view name, std::size_t index,
                                                  Range* longestEffectiveRange, Range inRange) const
{
    Range limit = clipped(inRange);
    if (!limit.contains(index))
        return attribute(name, length(), longestEffectiveRange);
    std::size_t run = runIndex(index);
    const AttributeValue* value = valueNamed(*runs_[run].attributes, name);
    if (longestEffectiveRange) {
        std::size_t first = run;
        while (runs_[first].start > limit.location && sameValue(valueNamed(*runs_[first - 1].attributes, name), value))
            --first;
        std::size_t last = run;
        while (runEnd(last) < limit.end() && sameValue(valueNamed(*runs_[last + 1].attributes, name), value))
            ++last;
        std::size_t start = std::max(runs_[first].start, limit.location);
        *longestEffectiveRange = Range{start, std::min(runEnd(last), limit.end()) - start};
    }
    return value;
}

namespace {

// Where a forward enumeration carries on after a block that may have changed the string's
// length inside the range it was given: just after that range as the change left it.
void continueAfterBlock(std::size_t segmentEnd, std::size_t lengthBefore, std::size_t lengthAfter,
                        std::size_t& position, std::size_t& end)
{
    if (lengthAfter >= lengthBefore) {
        std::size_t grown = lengthAfter - lengthBefore;
        position = segmentEnd + grown;
        end += grown;
    } else {
        std::size_t shrunk = lengthBefore - lengthAfter;
        position = segmentEnd - std::min(shrunk, segmentEnd);
        end -= std::min(shrunk, end);
    }
    end = std::min(end, lengthAfter);
}

} // namespace

void AttributedString::enumerateAttribute(std::string_view name, Range inRange, EnumerationOptions options,
                                          const AttributeBlock& block) const
{
    const bool merge = !(options & LongestEffectiveRangeNotRequired);
    Range limit = clipped(inRange);
    bool stop = false;
    std::size_t run = 0;

    if (options & Reverse) {
        // Changes the block makes inside its range leave everything before that range in place.
        std::size_t end = limit.end();
        while (end > limit.location && !stop) {
            run = runIndexNear(end - 1, run > 0 ? run - 1 : 0);
            DictionaryPtr holder = runs_[run].attributes; // kept alive while the block runs
            const AttributeValue* value = valueNamed(*holder, name);
            while (merge && runs_[run].start > limit.location
                   && sameValue(valueNamed(*runs_[run - 1].attributes, name), value))
                --run;
            std::size_t start = std::max(runs_[run].start, limit.location);
            block(value, Range{start, end - start}, stop);
            end = std::min(start, length());
        }
        return;
    }

    std::size_t position = limit.location;
    std::size_t end = limit.end();
    while (position < end && !stop) {
        run = runIndexNear(position, run);
        DictionaryPtr holder = runs_[run].attributes;
        const AttributeValue* value = valueNamed(*holder, name);
        while (merge && runEnd(run) < end && sameValue(valueNamed(*runs_[run + 1].attributes, name), value))
            ++run;
        std::size_t segmentEnd = std::min(runEnd(run), end);
        std::size_t lengthBefore = length();
        block(value, Range{position, segmentEnd - position}, stop);
        continueAfterBlock(segmentEnd, lengthBefore, length(), position, end);
    }
}

void AttributedString::enumerateAttributesInRange(Range inRange, EnumerationOptions options,
                                                  const AttributesBlock& block) const
{
    // Runs are coalesced, so each run is its own longest effective range.
    Range limit = clipped(inRange);
    bool stop = false;
    std::size_t run = 0;

    if (options & Reverse) {
        std::size_t end = limit.end();
        while (end > limit.location && !stop) {
            run = runIndexNear(end - 1, run > 0 ? run - 1 : 0);
            DictionaryPtr holder = runs_[run].attributes;
            std::size_t start = std::max(runs_[run].start, limit.location);
            block(*holder, Range{start, end - start}, stop);
            end = std::min(start, length());
        }
        return;
    }

    std::size_t position = limit.location;
    std::size_t end = limit.end();
    while (position < end && !stop) {
        run = runIndexNear(position, run);
        DictionaryPtr holder = runs_[run].attributes;
        std::size_t segmentEnd = std::min(runEnd(run), end);
        std::size_t lengthBefore = length();
        block(*holder, Range{position, segmentEnd - position}, stop);
        continueAfterBlock(segmentEnd, lengthBefore, length(), position, end);
    }
}

AttributedString AttributedString::attributedSubstringFromRange(Range range) const
{
    Range r = clipped(range);
    AttributedString substring;
    substring.string_ = string_.substr(r.location, r.length);
    if (r.length == 0)
        return substring;
    for (std::size_t run = runIndex(r.location); run < runs_.size() && runs_[run].start < r.end(); ++run)
        substring.runs_.push_back(Run{std::max(runs_[run].start, r.location) - r.location, runs_[run].attributes});
    return substring;
}

AttributedString AttributedString::withRuns(std::u16string string, std::vector<Run> runs)
{
    AttributedString result;
    result.string_ = std::move(string);
    if (result.string_.empty())
        return result;
    // Compacts in place: `kept` is the last run kept.
    std::size_t kept = 0;
    bool any = false;
    for (Run& run : runs) {
        if (!run.attributes || run.attributes->empty())
            run.attributes = emptyDictionary();
        if (!any) {
            runs[0] = Run{0, std::move(run.attributes)};
            any = true;
            continue;
        }
        if (run.start <= runs[kept].start || run.start >= result.string_.size())
            continue;
        if (sameAttributes(runs[kept].attributes, run.attributes))
            continue;
        ++kept;
        if (&runs[kept] != &run)
            runs[kept] = std::move(run);
    }
    if (!any)
        runs.push_back(Run{0, emptyDictionary()});
    runs.resize(kept + 1);
    result.runs_ = std::move(runs);
    return result;
}

bool AttributedString::isEqualToAttributedString(const AttributedString& other) const
{
    if (string_ != other.string_ || runs_.size() != other.runs_.size())
        return false;
    for (std::size_t run = 0; run < runs_.size(); ++run) {
        if (runs_[run].start != other.runs_[run].start || !sameAttributes(runs_[run].attributes, other.runs_[run].attributes))
            return false;
    }
    return true;
}

// MARK: MutableAttributedString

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

void MutableAttributedString::setAttributes(AttributeDictionary attributes, Range range)
{
    DictionaryPtr replacement = intern(std::move(attributes));
    changeAttributes(range, [&](const DictionaryPtr&) { return replacement; });
}

void MutableAttributedString::setSharedAttributes(const std::shared_ptr<const AttributeDictionary>& attributes, Range range)
{
    Range r = clipped(range);
    if (r.length == 0)
        return;
    DictionaryPtr replacement = attributes ? intern(attributes) : emptyDictionary();
    std::size_t first = splitAt(r.location);
    std::size_t last = splitAt(r.end());
    for (std::size_t run = first; run < last; ++run)
        runs_[run].attributes = replacement;
    coalesce(first > 0 ? first - 1 : 0, std::min(last + 1, runs_.size()));
}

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
    replaceRuns(r, string.size(), std::move(pieces));
    string_.replace(r.location, r.length, string.data(), string.size());
}

void MutableAttributedString::replaceCharactersInRange(Range range, const AttributedString& string)
{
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

void MutableAttributedString::deleteCharactersInRange(Range range)
{
    replaceCharactersInRange(range, std::u16string_view());
}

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
        for (std::size_t run = after; run < runs_.size(); ++run)
            runs_[run].start = runs_[run].start - r.length + newLength;
    }
    coalesce(from > 0 ? from - 1 : 0, std::min(after + 1, runs_.size()));
}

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

MutableAttributedString::DictionaryPtr MutableAttributedString::intern(const DictionaryPtr& attributes)
{
    if (attributes->empty())
        return emptyDictionary();
    // A dictionary given again (a reader passing the same few to many runs) is not hashed again.
    if (sharedInputs_.empty())
        sharedInputs_.resize(SharedInputSlots);
    const auto address = reinterpret_cast<std::uintptr_t>(attributes.get());
    SharedInput& known = sharedInputs_[(address >> 4 ^ address >> 10) % SharedInputSlots];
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
