#pragma once

#include <string>

namespace quill::platform::foundation {

// The failure of an operation: returned through an `Error*` out-parameter, never thrown.
// The message names the file or input concerned and the reason.
struct Error {
    std::string domain;
    int code = 0;
    std::string message;
};

// Fills `error` when the caller asked for one; always answers false so that a failing
// operation can `return fail(error, ...)`.
inline bool fail(Error* error, std::string domain, int code, std::string message)
{
    if (error)
        *error = Error{std::move(domain), code, std::move(message)};
    return false;
}

} // namespace quill::platform::foundation
