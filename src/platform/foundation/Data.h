#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quill::platform::foundation {

// A run of bytes (file contents, compressed streams, encoded text), not necessarily UTF-8.
// A type of its own so that a property-list value can tell data from text; it is a string of
// bytes in every other respect.
struct Data : std::string {
    using std::string::string;
    Data() = default;
    explicit Data(std::string bytes) : std::string(std::move(bytes)) {}
};

// FNV-1a of the bytes: a hash that is the same on every run and machine (not for security).
inline std::uint64_t stableHash(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace quill::platform::foundation
