#pragma once

#include <string>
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

} // namespace quill::platform::foundation
