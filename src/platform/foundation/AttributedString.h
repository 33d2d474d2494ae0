#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Unicode.h"

#include <algorithm>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace quill::platform::foundation {

// The value of one attribute: a string, a number (integer, double or bool) or an immutable
// object (font, colour, paragraph style, list, attachment, URL, array of objects...).
//
// Equality: strings by content; numbers by numeric value, as the platform's number objects
// compared (1, 1.0 and true are equal; NaN equals NaN so that runs stay canonical); objects by
// their own `isEqual`. Values of different kinds are unequal.
class AttributeValue {
public:
    using Storage = std::variant<std::string, std::int64_t, double, bool, ObjectPtr>;

    AttributeValue() = default; // an empty string
    AttributeValue(std::string v) : storage_(std::move(v)) {}
    AttributeValue(std::string_view v) : storage_(std::string(v)) {}
    AttributeValue(const char* v) : storage_(std::string(v)) {}
    AttributeValue(bool v) : storage_(v) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    AttributeValue(T v) : storage_(static_cast<std::int64_t>(v))
    {
    }
    template <std::floating_point T>
    AttributeValue(T v) : storage_(static_cast<double>(v))
    {
    }
    template <class T>
        requires std::derived_from<T, Object>
    AttributeValue(std::shared_ptr<T> object) : storage_(ObjectPtr(std::move(object)))
    {
    }

    bool isString() const { return std::holds_alternative<std::string>(storage_); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(storage_); }
    bool isDouble() const { return std::holds_alternative<double>(storage_); }
    bool isBool() const { return std::holds_alternative<bool>(storage_); }
    bool isNumber() const { return isInteger() || isDouble() || isBool(); }
    bool isObject() const { return std::holds_alternative<ObjectPtr>(storage_); }

    // The string, or nullptr when the value is not a string.
    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    // Numbers convert among themselves (doubles saturate, NaN gives 0); other kinds give 0.
    bool boolValue() const;
    std::int64_t integerValue() const;
    double doubleValue() const;
    // The object, or nullptr when the value is not an object.
    ObjectPtr object() const;
    // The object as a `T`, or nullptr when the value holds no object or an object of another type.
    template <class T>
        requires std::derived_from<T, Object>
    std::shared_ptr<const T> as() const
    {
        const ObjectPtr* object = std::get_if<ObjectPtr>(&storage_);
        if (!object || !*object)
            return nullptr;
        // Values are mostly of exactly the type asked for: that is told without searching the
        // class tree.
        if (typeid(**object) == typeid(T))
            return std::static_pointer_cast<const T>(*object);
        return std::dynamic_pointer_cast<const T>(*object);
    }

    const Storage& storage() const { return storage_; }

    // Equal values hash alike.
    std::size_t hash() const;
    friend bool operator==(const AttributeValue& a, const AttributeValue& b);

private:
    Storage storage_;
};

// The name of an attribute: one pointer to a shared, never-freed copy of the name, so that names
// copy, compare for equality and destroy without touching the heap. Attribute names come from a
// small vocabulary; each distinct name is kept once, in a table that any thread may read and
// extend. Names the table has no room for (very long ones, or once it holds `TableCapacity`
// names, as documents with many made-up names could cause) are instead owned by each name
// object, copied with it and freed with it.
//
// A name reads as a `std::string_view` and compares with strings by content; names order by
// their bytes, as std::string does.
class AttributeName {
public:
    // The most names kept in the shared table, and the longest name kept there.
    static constexpr std::size_t TableCapacity = 2048;
    static constexpr std::size_t LongestTableName = 128;

    AttributeName() noexcept;
    AttributeName(std::string_view name);
    AttributeName(const std::string& name) : AttributeName(std::string_view(name)) {}
    AttributeName(const char* name) : AttributeName(std::string_view(name)) {}

    AttributeName(const AttributeName& other) : bits_(other.isOwned() ? copyOwned(other) : other.bits_) {}
    AttributeName(AttributeName&& other) noexcept : bits_(other.bits_)
    {
        if (isOwned())
            other.bits_ = emptyBits();
    }
    AttributeName& operator=(const AttributeName& other)
    {
        if (this != &other) {
            AttributeName copy(other);
            swap(copy);
        }
        return *this;
    }
    AttributeName& operator=(AttributeName&& other) noexcept
    {
        swap(other);
        return *this;
    }
    ~AttributeName()
    {
        if (isOwned())
            freeOwned();
    }
    void swap(AttributeName& other) noexcept { std::swap(bits_, other.bits_); }

    const std::string& string() const noexcept { return *reinterpret_cast<const std::string*>(bits_ & ~OwnedBit); }
    std::string_view view() const noexcept { return string(); }
    operator std::string_view() const noexcept { return string(); }
    operator const std::string&() const noexcept { return string(); }
    const char* data() const noexcept { return string().data(); }
    std::size_t size() const noexcept { return string().size(); }
    std::size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }

    // Names in the table are equal only when they are the same copy.
    friend bool operator==(const AttributeName& a, const AttributeName& b) noexcept
    {
        return a.bits_ == b.bits_ || (((a.bits_ | b.bits_) & OwnedBit) != 0 && a.view() == b.view());
    }
    friend std::strong_ordering operator<=>(const AttributeName& a, const AttributeName& b) noexcept
    {
        return a.view() <=> b.view();
    }
    friend bool operator==(const AttributeName& a, std::string_view b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const AttributeName& a, std::string_view b) noexcept
    {
        return a.view() <=> b;
    }
    friend bool operator==(const AttributeName& a, const std::string& b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const AttributeName& a, const std::string& b) noexcept
    {
        return a.view() <=> std::string_view(b);
    }
    friend bool operator==(const AttributeName& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const AttributeName& a, const char* b) noexcept
    {
        return a.view() <=> std::string_view(b);
    }
    friend std::string operator+(const std::string& a, const AttributeName& b) { return a + b.string(); }
    friend std::string operator+(const AttributeName& a, const std::string& b) { return a.string() + b; }
    friend std::string operator+(const char* a, const AttributeName& b) { return a + b.string(); }
    friend std::string operator+(const AttributeName& a, const char* b) { return a.string() + b; }
    friend std::ostream& operator<<(std::ostream& out, const AttributeName& name);

private:
    // The low bit marks a name owned by this object rather than kept in the table.
    static constexpr std::uintptr_t OwnedBit = 1;

    bool isOwned() const noexcept { return (bits_ & OwnedBit) != 0; }
    static std::uintptr_t emptyBits() noexcept;
    static std::uintptr_t copyOwned(const AttributeName& other);
    void freeOwned() noexcept;

    std::uintptr_t bits_;
};

// Attribute name -> value, looked up with `std::string_view` names as well as strings.
//
// The entries lie in one vector sorted by name (in std::string order, so iteration goes as a
// std::map's would): dictionaries are small, made and copied in great numbers and mostly read,
// and a flat vector copies in one allocation and searches without chasing nodes. The interface is
// the part of std::map's the code uses, with one difference: inserting or erasing an entry
// invalidates every iterator, pointer and reference into the dictionary.
class AttributeDictionary {
public:
    using key_type = AttributeName;
    using mapped_type = AttributeValue;
    // The name is not const (the vector moves entries about); never change it in place.
    using value_type = std::pair<AttributeName, AttributeValue>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = value_type&;
    using const_reference = const value_type&;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    AttributeDictionary() = default;
    // Where a name comes twice, its first entry is kept, as std::map's constructor does.
    AttributeDictionary(std::initializer_list<value_type> entries);
    template <std::input_iterator I>
    AttributeDictionary(I first, I last)
    {
        for (; first != last; ++first)
            emplace(first->first, first->second);
    }

    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    const_iterator cbegin() const noexcept { return entries_.begin(); }
    const_iterator cend() const noexcept { return entries_.end(); }

    bool empty() const noexcept { return entries_.empty(); }
    size_type size() const noexcept { return entries_.size(); }
    void clear() noexcept { entries_.clear(); }
    void reserve(size_type count) { entries_.reserve(count); }
    // A copy with room for `extra` more entries. A plain copy has none to spare, and the first
    // entry added would double its storage for as long as the dictionary lives.
    AttributeDictionary copyWithRoom(size_type extra) const
    {
        AttributeDictionary copy;
        copy.reserve(size() + extra);
        copy.entries_ = entries_; // into the room reserved
        return copy;
    }
    void swap(AttributeDictionary& other) noexcept { entries_.swap(other.entries_); }
    friend void swap(AttributeDictionary& a, AttributeDictionary& b) noexcept { a.swap(b); }

    iterator find(std::string_view name)
    {
        // Most dictionaries hold a handful of entries: a scan that compares lengths first
        // rejects most names without looking at their characters.
        if (entries_.size() <= LinearSearchLimit)
            return std::find_if(entries_.begin(), entries_.end(),
                                [name](const value_type& entry) { return entry.first == name; });
        auto at = lowerBound(name);
        return at != entries_.end() && at->first == name ? at : entries_.end();
    }
    const_iterator find(std::string_view name) const { return const_cast<AttributeDictionary*>(this)->find(name); }
    bool contains(std::string_view name) const { return find(name) != end(); }
    size_type count(std::string_view name) const { return contains(name) ? 1 : 0; }
    // Throws std::out_of_range when the name is absent.
    AttributeValue& at(std::string_view name);
    const AttributeValue& at(std::string_view name) const { return const_cast<AttributeDictionary*>(this)->at(name); }
    // The value named, inserted empty when absent.
    template <class K>
        requires std::convertible_to<K, std::string_view>
    AttributeValue& operator[](K&& name)
    {
        return try_emplace(std::forward<K>(name)).first->second;
    }

    // Inserts when the name is absent; answers the entry with that name and whether it is new.
    template <class K, class... Args>
        requires std::convertible_to<K, std::string_view>
    std::pair<iterator, bool> try_emplace(K&& name, Args&&... value)
    {
        auto at = lowerBound(name);
        if (at != entries_.end() && at->first == std::string_view(name))
            return {at, false};
        return {insertAt(at, keyOf(std::forward<K>(name)), AttributeValue(std::forward<Args>(value)...)), true};
    }
    template <class K, class V>
        requires std::convertible_to<K, std::string_view>
    std::pair<iterator, bool> emplace(K&& name, V&& value)
    {
        return try_emplace(std::forward<K>(name), std::forward<V>(value));
    }
    std::pair<iterator, bool> emplace(value_type entry) { return insert(std::move(entry)); }
    std::pair<iterator, bool> insert(value_type entry)
    {
        return try_emplace(std::move(entry.first), std::move(entry.second));
    }
    template <class K, class V>
        requires std::convertible_to<K, std::string_view>
    std::pair<iterator, bool> insert_or_assign(K&& name, V&& value)
    {
        auto at = lowerBound(name);
        if (at != entries_.end() && at->first == std::string_view(name)) {
            at->second = std::forward<V>(value);
            return {at, false};
        }
        return {insertAt(at, keyOf(std::forward<K>(name)), AttributeValue(std::forward<V>(value))), true};
    }

    size_type erase(std::string_view name);
    // Answers the entry after the one erased.
    iterator erase(const_iterator at) { return entries_.erase(at); }
    iterator erase(iterator at) { return entries_.erase(at); }

    // Moves in the entries of `other` whose names this lacks; the rest stay in `other`.
    void merge(AttributeDictionary& other);
    void merge(AttributeDictionary&& other) { merge(other); }

    friend bool operator==(const AttributeDictionary& a, const AttributeDictionary& b)
    {
        return a.entries_ == b.entries_;
    }

private:
    static constexpr size_type LinearSearchLimit = 8;
    // Dictionaries grow one entry at a time while built: they start with room for a few.
    static constexpr size_type InitialCapacity = 4;

    // The first entry whose name is not less than `name`: where an entry named so is or goes.
    iterator lowerBound(std::string_view name)
    {
        // Builders mostly add names in order: check the end before searching.
        if (entries_.empty() || std::string_view(entries_.back().first) < name)
            return entries_.end();
        return std::lower_bound(entries_.begin(), entries_.end(), name,
                                [](const value_type& entry, std::string_view key) { return entry.first < key; });
    }
    template <class K>
    static AttributeName keyOf(K&& name)
    {
        if constexpr (std::is_same_v<std::remove_cvref_t<K>, AttributeName>)
            return std::forward<K>(name);
        else
            return AttributeName(std::string_view(name));
    }
    iterator insertAt(iterator at, AttributeName name, AttributeValue value);

    std::vector<value_type> entries_;
};

class MutableAttributedString;

// Text in UTF-16 units with attributes in runs. Each run covers a non-empty span of characters
// with one attribute dictionary; adjacent runs always have unequal dictionaries (runs are
// coalesced), and dictionaries are shared between runs and copies rather than copied.
//
// Out of range: an index at or past the end (or outside the `inRange` given) answers an empty
// dictionary or a null value and sets the effective range to {Range::NotFound, 0}; a range that
// reaches past the end is clipped to the string. Nothing throws.
//
// Pointers and references answered by the queries stay valid until the string is next changed.
// A string that is not being changed may be read from several threads at once.
class AttributedString {
public:
    using EnumerationOptions = unsigned;
    static constexpr EnumerationOptions Reverse = 1u << 1;
    // Each run is reported on its own even where neighbours hold an equal value.
    static constexpr EnumerationOptions LongestEffectiveRangeNotRequired = 1u << 20;

    // `value` is null where the attribute is absent. Setting `stop` ends the enumeration.
    using AttributeBlock = std::function<void(const AttributeValue* value, Range range, bool& stop)>;
    using AttributesBlock = std::function<void(const AttributeDictionary& attributes, Range range, bool& stop)>;

    // One run: from `start` (in UTF-16 units) to the start of the next run or the end.
    struct Run {
        std::size_t start;
        std::shared_ptr<const AttributeDictionary> attributes;
    };

    AttributedString() = default;
    explicit AttributedString(std::u16string string, AttributeDictionary attributes = {});
    // From UTF-8 text; ill-formed bytes become U+FFFD.
    explicit AttributedString(std::string_view utf8, AttributeDictionary attributes = {});

    const std::u16string& string() const { return string_; }
    std::size_t length() const { return string_.size(); }

    // The attributes of the character at `index`; `effectiveRange` receives the run around it.
    const AttributeDictionary& attributesAtIndex(std::size_t index, Range* effectiveRange = nullptr) const;
    // The same dictionary as shared by the runs (nullptr at or past the end), for callers that
    // remember what they made from a dictionary.
    std::shared_ptr<const AttributeDictionary> sharedAttributesAtIndex(std::size_t index) const;
    const AttributeValue* attribute(std::string_view name, std::size_t index, Range* effectiveRange = nullptr) const;
    // The same, with `longestEffectiveRange` the longest range over which the attributes (or the
    // one attribute) are equal, clipped to `inRange`; `index` must lie inside `inRange`.
    const AttributeDictionary& attributesAtIndex(std::size_t index, Range* longestEffectiveRange, Range inRange) const;
    const AttributeValue* attribute(std::string_view name, std::size_t index, Range* longestEffectiveRange,
                                    Range inRange) const;

    // Calls `block` for each span of `inRange` over which the attribute's value is equal (for each
    // run with LongestEffectiveRangeNotRequired), front to back or, with Reverse, back to front.
    //
    // The value or dictionary given to the block stays valid for the whole call. The block may
    // change the string inside the range it was given (a mutable string it holds by another
    // reference); enumeration then carries on past that range as it now stands.
    void enumerateAttribute(std::string_view name, Range inRange, EnumerationOptions options,
                            const AttributeBlock& block) const;
    void enumerateAttributesInRange(Range inRange, EnumerationOptions options, const AttributesBlock& block) const;
    void enumerateAttributes(Range inRange, EnumerationOptions options, const AttributesBlock& block) const
    {
        enumerateAttributesInRange(inRange, options, block);
    }

    // The runs themselves, front to back, for writers that walk every run once without a block:
    // run `run` (< runCount()) covers runRangeAt(run) with runAttributesAt(run); the run holding
    // the character at `index` (< length()) is runIndexAt(index).
    std::size_t runCount() const { return runs_.size(); }
    std::size_t runIndexAt(std::size_t index) const { return runIndex(index); }
    Range runRangeAt(std::size_t run) const { return runRange(run); }
    const AttributeDictionary& runAttributesAt(std::size_t run) const { return *runs_[run].attributes; }

    AttributedString attributedSubstringFromRange(Range range) const;

    // A string of runs already built (readers that make them as they go), taken without
    // interning: the caller shares equal dictionaries if it wants them shared. The first run
    // starts at 0 whatever its `start`; a run that does not start after the one before it and
    // before the end is dropped, a null dictionary counts as empty, and equal neighbours merge.
    static AttributedString withRuns(std::u16string string, std::vector<Run> runs);

    // The same characters and equal attributes at every index.
    bool isEqualToAttributedString(const AttributedString& other) const;
    friend bool operator==(const AttributedString& a, const AttributedString& b)
    {
        return a.isEqualToAttributedString(b);
    }

private:
    friend class MutableAttributedString;
    using DictionaryPtr = std::shared_ptr<const AttributeDictionary>;

    // The run containing `index` (< length()).
    std::size_t runIndex(std::size_t index) const;
    // The same, trying `hint` and the run after it before searching.
    std::size_t runIndexNear(std::size_t index, std::size_t hint) const;
    std::size_t runEnd(std::size_t run) const { return run + 1 < runs_.size() ? runs_[run + 1].start : length(); }
    Range runRange(std::size_t run) const { return Range{runs_[run].start, runEnd(run) - runs_[run].start}; }
    Range clipped(Range range) const;

    std::u16string string_;
    std::vector<Run> runs_;
};

// An attributed string that can be changed. Used from one thread at a time.
class MutableAttributedString : public AttributedString {
public:
    using AttributedString::AttributedString;
    MutableAttributedString() = default;
    explicit MutableAttributedString(const AttributedString& string) : AttributedString(string) {}
    explicit MutableAttributedString(AttributedString&& string) : AttributedString(std::move(string)) {}

    // Changes are applied at once; these only mark a batch.
    void beginEditing() {}
    void endEditing() {}

    void addAttribute(std::string_view name, AttributeValue value, Range range);
    void addAttributes(const AttributeDictionary& attributes, Range range);
    void setAttributes(AttributeDictionary attributes, Range range);
    // The same with a dictionary already shared: runs take it without a copy (readers that
    // build many runs from a few dictionaries).
    void setSharedAttributes(const std::shared_ptr<const AttributeDictionary>& attributes, Range range);
    void removeAttribute(std::string_view name, Range range);
    // Gives the characters of `range` the attributes of `source`, run for run (the first
    // `range.length` characters' worth of them; a shorter source leaves the rest as they were).
    // One change for a whole range styled elsewhere, however many runs it has.
    void setAttributeRuns(Range range, const AttributedString& source);
    // Appends characters that all take one dictionary, shared as it is (not interned): for
    // builders that already share one dictionary among equal runs. The UTF-8 form turns
    // ill-formed bytes into U+FFFD.
    void appendCharacters(std::u16string_view string, const std::shared_ptr<const AttributeDictionary>& attributes);
    void appendUTF8Characters(std::string_view utf8, const std::shared_ptr<const AttributeDictionary>& attributes);
    // Makes room for `characters` more UTF-16 units and `runs` more runs, for builders that know
    // about how much they will append (growing by steps, a long string holds every step it
    // outgrew until it is done).
    void reserve(std::size_t characters, std::size_t runs)
    {
        string_.reserve(string_.size() + characters);
        runs_.reserve(runs_.size() + runs);
    }
    // A shared dictionary equal to `attributes`: the one this string's runs already share when
    // there is one (interned), so that equal runs made apart share one dictionary.
    std::shared_ptr<const AttributeDictionary> sharedAttributes(AttributeDictionary attributes);

    // The new characters take the attributes of the first replaced character, or, when `range`
    // is empty, of the character before it (of the first character at index 0; none in an
    // empty string).
    void replaceCharactersInRange(Range range, std::u16string_view string);
    void replaceCharactersInRange(Range range, const AttributedString& string);
    // An index past the end inserts at the end.
    void insertAttributedString(const AttributedString& string, std::size_t index);
    void appendAttributedString(const AttributedString& string);
    void deleteCharactersInRange(Range range);

private:
    // Replaces the runs over `range` (clipped) by `pieces`, whose starts count from the start of
    // `range` and which cover `newLength` characters; the characters are the caller's to change.
    void replaceRuns(Range range, std::size_t newLength, std::vector<Run> pieces);
    // Gives every run inside `range` the dictionary `change` makes of its own.
    void changeAttributes(Range range, const std::function<DictionaryPtr(const DictionaryPtr&)>& change);
    // Makes a run start at `index`; answers that run's position (the run count at the end).
    std::size_t splitAt(std::size_t index);
    // Merges equal neighbours among runs [from, to).
    void coalesce(std::size_t from, std::size_t to);

    // One shared dictionary per distinct set of attributes, so that equal runs share memory and
    // usually compare by pointer. Only a cache: equality never depends on it.
    DictionaryPtr intern(AttributeDictionary&& attributes);
    DictionaryPtr intern(const DictionaryPtr& attributes);
    // `full`: whether the hash already has its most dictionaries, so that no more are kept.
    const DictionaryPtr* findInterned(const AttributeDictionary& attributes, std::size_t hash, bool* full) const;
    void insertInterned(std::size_t hash, DictionaryPtr attributes);
    // Files a dictionary in a free slot, growing the table as it fills.
    void placeInterned(std::size_t hash, DictionaryPtr attributes);

    // The hash `intern` files a dictionary under.
    std::size_t hashAttributes(const AttributeDictionary& attributes);

    // The hashes of the objects hashed last, by address. Most attribute values are a few shared
    // fonts, colours and paragraph styles, each hashed again for every dictionary holding it; an
    // entry counts only while its object lives (objects are immutable). A copy starts empty.
    class ObjectHashes {
    public:
        ObjectHashes() = default;
        ObjectHashes(const ObjectHashes&) {}
        ObjectHashes(ObjectHashes&&) noexcept = default;
        ObjectHashes& operator=(const ObjectHashes&) { return *this; }
        ObjectHashes& operator=(ObjectHashes&&) noexcept = default;

        std::size_t hash(const ObjectPtr& object);

    private:
        static constexpr std::size_t Size = 16;
        struct Entry {
            const Object* object = nullptr;
            std::weak_ptr<const Object> alive;
            std::size_t hash = 0;
        };
        std::unique_ptr<Entry[]> entries_;
    };

    static constexpr std::size_t MaximumSameHash = 8;
    ObjectHashes objectHashes_;
    // The interned dictionaries by hash: an open-addressed table (a power of two of slots, at most
    // half of them used, probed in order; a slot without a dictionary is free), so that filing a
    // dictionary allocates nothing.
    struct Interned {
        std::size_t hash = 0;
        DictionaryPtr attributes;
    };
    std::vector<Interned> interned_;
    std::size_t internedCount_ = 0;
    // Dictionaries passed to setSharedAttributes last (held, so that their addresses stay theirs)
    // with what they interned to, a slot for each by address: readers give the same few again
    // and again, and most others only once.
    struct SharedInput {
        DictionaryPtr given;
        DictionaryPtr interned;
    };
    static constexpr std::size_t SharedInputSlots = 64;
    std::vector<SharedInput> sharedInputs_;
};

} // namespace quill::platform::foundation
