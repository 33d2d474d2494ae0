#pragma once

#include "platform/foundation/Error.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

// Helpers that the file operations share (Files.cpp, FileSaving.cpp); not for other callers.
namespace quill::platform::foundation::detail {

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    // Closes the one held and takes `fd`.
    void adopt(int fd)
    {
        reset();
        fd_ = fd;
    }
    // Closes now, answering the result of close(2) so that a failed write-back is not missed.
    bool reset()
    {
        bool ok = fd_ < 0 || ::close(fd_) == 0;
        fd_ = -1;
        return ok;
    }

private:
    int fd_;
};

// The system's message for an errno value.
std::string reason(int code);

// Fills `error` with `errno`-style failure: `cannot <action> "<path>": <reason>`; answers false.
bool failWith(Error* error, int code, std::string_view action, std::string_view path, std::string detail = {});

// The path as a C string; fails for an empty path or one holding a NUL byte, which the system
// would silently cut short.
std::optional<std::string> systemPath(std::string_view path, std::string_view action, Error* error);

// Writes every byte, resuming after interruptions; false with errno set on failure.
bool writeAll(int fd, const char* bytes, std::size_t size);

// Copies what is left to read from `from` to `to`; false with errno set on failure, and
// `writeFailed` telling which side failed.
bool copyAll(int from, int to, bool* writeFailed);

// The permissions a new file gets: 0666 less the process's umask, read without changing it.
mode_t newFileMode();

} // namespace quill::platform::foundation::detail
