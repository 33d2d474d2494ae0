#pragma once

#include <array>
#include <functional>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quill::detail {

// The elements the HTML parsing library holds open, as its start and end events show them.
//
// For an end tag the library searches its open elements from the innermost for one of that
// name; when there is none, or when an element that an end tag of that name may not close
// (a table part, a "div", the body) lies inside the one found, the end tag changes nothing,
// but the search has cost one step per open element. Many such end tags under deep nesting
// take quadratic time. This record answers in constant time whether an end tag is such a
// no-op, so that the parser can skip it before the library sees it.
class RVHTMLOpenElements {
public:
    void push(std::string_view name);
    // The innermost element ends (the library ends elements from the inside only).
    void pop();
    std::size_t depth() const { return names_.size(); }
    std::string_view innermost() const { return names_.empty() ? std::string_view() : std::string_view(names_.back()); }

    // Whether an end tag named `name` (lower case, as the library reads it) closes nothing.
    bool endTagClosesNothing(std::string_view name) const;

    // The library's rank of an element for closing by an end tag of another name: an end tag
    // closes elements inside its match only when none ranks above it.
    static int closingRank(std::string_view name);

private:
    static constexpr std::array<int, 7> RanksAboveDefault = {150, 160, 170, 180, 190, 200, 220};
    static std::size_t rankSlot(int rank);

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };

    std::vector<std::string> names_;
    // Per name, the depths at which elements of that name are open, innermost last.
    std::unordered_map<std::string, std::vector<std::size_t>, NameHash, std::equal_to<>> depthsByName_;
    // Per rank above the default, the depths of the open elements of that rank, innermost last.
    std::array<std::vector<std::size_t>, RanksAboveDefault.size()> depthsByRank_;
};

} // namespace quill::detail
