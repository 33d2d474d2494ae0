#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// A CSS style dictionary: property names mapped to a string, or to a list of strings for a
// comma-separated list (the families of a font-family list, for instance). Properties keep
// the order of their first setting, so that everything built from a style is deterministic.
namespace quill {

using RVCSSValue = std::variant<std::string, std::vector<std::string>>;

// The value as one string: a list is joined by ", ".
std::string stringFromCSSValue(const RVCSSValue& value);

class RVCSSStyle {
public:
    using Entry = std::pair<std::string, RVCSSValue>;

    RVCSSStyle() = default;
    RVCSSStyle(std::initializer_list<Entry> entries);

    bool empty() const { return entries_.empty(); }
    void reserve(std::size_t count) { entries_.reserve(count); }
    std::size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    bool contains(std::string_view name) const { return indexOf(name) != NotFound; }
    const RVCSSValue* find(std::string_view name) const;
    // The value when it is a single string; nullptr when absent or a list.
    const std::string* stringValue(std::string_view name) const;

    // Sets a property; a property already present keeps its place and takes the new value.
    void set(std::string name, RVCSSValue value);
    void setString(std::string_view name, std::string_view value) { set(std::string(name), RVCSSValue(std::string(value))); }
    // Removes a property and answers its value (nullopt-like empty variant when absent).
    bool remove(std::string_view name, RVCSSValue* removed = nullptr);
    // Sets every property of `other` over this style, in `other`'s order.
    void addEntriesFrom(const RVCSSStyle& other);
    void addEntriesFrom(RVCSSStyle&& other);

    // Calls `change` with every value, in order, to change it in place.
    template <typename Change>
    void forEachValue(Change change)
    {
        for (auto& entry : entries_)
            change(entry.second);
    }

    // `{name = value; name = (a, b)}`, in property order.
    std::string description() const;

    friend bool operator==(const RVCSSStyle& a, const RVCSSStyle& b) { return a.entries_ == b.entries_; }

private:
    friend class RVCSSStylesheet;

    static constexpr std::uint32_t NotFound = UINT32_MAX;
    // Small styles are searched linearly; larger ones keep an open-addressing index of
    // entry positions so that setting stays constant-time however many properties arrive.
    static constexpr std::size_t IndexThreshold = 12;

    // A style of entries whose names the caller knows to be distinct: the cascade's result,
    // built once without looking each name up.
    static RVCSSStyle fromDistinctEntries(std::vector<Entry> entries);

    std::uint32_t indexOf(std::string_view name) const;
    void rebuildIndex();
    void indexInsert(std::uint32_t position);
    // Takes the entry at `position`, about to be erased, out of the index.
    void unindex(std::uint32_t position);

    std::vector<Entry> entries_;
    std::vector<std::uint32_t> index_; // empty, or a power-of-two table of positions
};

} // namespace quill
