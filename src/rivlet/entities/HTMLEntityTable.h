#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The named character entities that the HTML entity coders know.
namespace quill::detail {

struct HTMLEntity {
    std::string_view name;
    char32_t codePoint;
};

// The entity text of a character for the full encoder (nullptr when it has none), without
// the leading "&" and trailing ";"; U+2028 is the one character written as markup instead.
std::string_view entityNameForCharacter(char32_t c);

// The character that an entity name stands for; nullopt for an unknown name.
std::optional<char32_t> characterForEntityName(std::string_view name);

} // namespace quill::detail
