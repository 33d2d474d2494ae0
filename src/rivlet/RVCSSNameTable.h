#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Names interned as dense integer ids (0, 1, 2, ... in order of first appearance), so that the
// style sheet's cascade compares and indexes selector and property names as integers.
namespace quill {

class RVCSSNameTable {
public:
    static constexpr std::uint32_t NoName = UINT32_MAX;

    // The id of `name`, added when new.
    std::uint32_t intern(std::string_view name);
    // The id of `name`; NoName when it was never interned.
    std::uint32_t find(std::string_view name) const { return find(name, hash(name)); }
    std::size_t size() const { return ends_.size(); }

private:
    static std::uint32_t hash(std::string_view name);
    std::uint32_t find(std::string_view name, std::uint32_t hash) const;
    std::string_view nameOf(std::uint32_t id) const;
    struct Slot {
        std::uint32_t hash;
        std::uint32_t id; // NoName when free
    };
    void insertIntoSlots(Slot slot);

    std::string text_;                // every name, one after another
    std::vector<std::uint32_t> ends_; // where each name ends in text_
    std::vector<Slot> slots_;         // open addressing; a power of two in size
};

} // namespace quill
