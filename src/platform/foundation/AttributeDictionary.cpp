// Attribute values, the shared attribute names and attribute dictionaries.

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

namespace {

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

} // namespace quill::platform::foundation
