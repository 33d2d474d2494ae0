#pragma once

#include "rivlet/entities/NSCharacterSetHTML.h"

#include <cstdint>
#include <string>
#include <string_view>

// Small tests and readings of UTF-8 text used by the HTML reader (the HTML category of the
// platform's string).
namespace quill {

// Every byte is a digit or "."; true for the empty text.
bool isNumeric(std::string_view text);

// Nothing but ignorable white space (see `ignorableWhitespaceCharacterSet`); true when empty.
bool isIgnorableWhitespace(std::string_view text);

// Every run of U+0009 to U+000D, U+0020 and U+0085 becomes one space; nothing is trimmed.
std::string stringByNormalizingWhitespace(std::string_view text);

// The leading number (1 when there is none) divided by 100: "50%" gives 0.5.
double percentValue(std::string_view text);

// The leading hexadecimal number ("0x" allowed), 0 when there is none; saturates at the
// largest value instead of wrapping.
std::uint64_t integerValueFromHex(std::string_view text);

// Whether the first (last) character is a member of the set; false for the empty text.
bool hasPrefixCharacterFromSet(std::string_view text, const RVCharacterSet& set);
bool hasSuffixCharacterFromSet(std::string_view text, const RVCharacterSet& set);

} // namespace quill
