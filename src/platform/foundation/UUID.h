#pragma once

#include <string>

namespace quill::platform::foundation {

// A random (version 4, RFC 4122 variant) UUID in upper-case form:
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F". The bits come from the kernel's random source.
std::string uuidString();

} // namespace quill::platform::foundation
