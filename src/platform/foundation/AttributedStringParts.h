#pragma once

// What the files of the attributed string share (AttributeDictionary.cpp, AttributedString.cpp,
// MutableAttributedString.cpp): small helpers, inline because they sit on the hot paths of
// building and reading runs. Internal to platform/foundation.

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Numbers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace quill::platform::foundation::attributed {

using DictionaryPtr = std::shared_ptr<const AttributeDictionary>;

inline const DictionaryPtr& emptyDictionary()
{
    static const DictionaryPtr empty = std::make_shared<const AttributeDictionary>();
    return empty;
}

inline bool sameAttributes(const DictionaryPtr& a, const DictionaryPtr& b)
{
    return a == b || *a == *b;
}

inline const AttributeValue* valueNamed(const AttributeDictionary& attributes, std::string_view name)
{
    auto found = attributes.find(name);
    return found == attributes.end() ? nullptr : &found->second;
}

inline bool sameValue(const AttributeValue* a, const AttributeValue* b)
{
    return a == b || (a && b && *a == *b);
}

// A name's hash for dictionary hashing. Names come from a small vocabulary and mostly differ in
// length or in their first or last characters, so those are all that is read (std::hash reads
// every byte, out of line). Equal names hash alike, which is all that interning needs.
inline std::size_t nameHash(std::string_view name)
{
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    const std::size_t n = std::min<std::size_t>(name.size(), sizeof head);
    std::memcpy(&head, name.data(), n);
    std::memcpy(&tail, name.data() + name.size() - n, n);
    return hashCombine(hashCombine(name.size(), head), tail);
}

} // namespace quill::platform::foundation::attributed
