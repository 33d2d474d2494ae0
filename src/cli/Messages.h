#pragma once

#include <cstdio>
#include <string>

// The command's two kinds of failure line: a wrong call (exit 2) and a failed operation (exit 1).
namespace quill::cli {

inline int usageError(const std::string& message)
{
    std::fprintf(stderr, "quillaria: %s (see 'quillaria --help')\n", message.c_str());
    return 2;
}

inline int failure(const std::string& message)
{
    std::fprintf(stderr, "quillaria: %s\n", message.c_str());
    return 1;
}

} // namespace quill::cli
