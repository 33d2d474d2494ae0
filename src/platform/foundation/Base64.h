#pragma once

#include "platform/foundation/Data.h"

#include <optional>
#include <string>
#include <string_view>

namespace quill::platform::foundation {

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64Encode(std::string_view bytes);

// Decodes base64; white space (space, tab, CR, LF) anywhere is skipped, padding is optional.
// nullopt for any other character, misplaced padding or a dangling single character.
std::optional<Data> base64Decode(std::string_view text);

} // namespace quill::platform::foundation
