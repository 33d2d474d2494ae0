/*
 * Common ground for file operations: checks paths, moves bytes between descriptors and turns errno
 * values into readable errors. The byte helpers report through their result and errno alone, so a
 * caller must hand errno to failWith before another call changes it. systemPath fills the error
 * itself.
 */
#include "platform/foundation/FileSupport.h"

#include "platform/foundation/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quill::platform::foundation::detail {

std::string reason(int code)
{
    char buffer[256];
    return strerror_r(code, buffer, sizeof buffer); // the GNU form answers the message
}

bool failWith(Error* error, int code, std::string_view action, std::string_view path, std::string detail)
{
    std::string message = "cannot " + std::string(action) + " \"" + std::string(path) + "\": ";
    // A given detail replaces the system's text, but `code` is still what the error records.
    message += detail.empty() ? reason(code) : detail;
    return fail(error, FileErrorDomain, code, std::move(message));
}

std::optional<std::string> systemPath(std::string_view path, std::string_view action, Error* error)
{
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        failWith(error, EINVAL, action, path, "not a valid path");
        return std::nullopt;
    }
    return std::string(path);
}

bool writeAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write(2) may take fewer bytes than offered: if 60 of 100 are taken, the next turn offers
        // the other 40.
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool copyAll(int from, int to, bool* writeFailed)
{
    *writeFailed = false;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (!writeAll(to, buffer, static_cast<std::size_t>(n))) {
            *writeFailed = true;
            return false;
        }
    }
}

mode_t newFileMode()
{
    // Stands when /proc cannot be read or has no such line; the result is then 0666 & ~022 = 0644.
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

} // namespace quill::platform::foundation::detail
