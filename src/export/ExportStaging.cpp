/*
 * Gives exports their place in the temporary folder: a unique working folder, a file name that
 * fits the file system, and a sweep of old entries. The sweep skips an entry it cannot examine or
 * delete and goes on with the rest.
 */
#include "export/ExportStaging.h"

#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/URL.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace quill {

namespace fd = platform::foundation;

std::optional<std::string> makeExportFolder(std::string_view kind, fd::Error* error)
{
    // The name is appended without a separator, so temporaryDirectory() has to end in one. mkdtemp
    // replaces the six X characters in place, which is why a writable, null-terminated copy is
    // made.
    std::string pattern = fd::temporaryDirectory() + "quillaria-" + std::string(kind) + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        fd::fail(error, fd::FileErrorDomain, errno, "cannot make a folder in '" + fd::temporaryDirectory() + "': " + std::strerror(errno));
        return std::nullopt;
    }
    return std::string(buffer.data());
}

std::string exportFileName(std::string_view name, std::string_view extension)
{
    std::string base = fd::stringByDeletingPathExtension(name);
    if (base.empty())
        base = std::string(name);
    // The escaper keeps the name to one path component; the extension must still fit.
    std::string safe = fd::safeFileName(base);
    // A file name may hold 255 bytes: ".pdf" leaves 251 for the base. The inner min keeps the
    // unsigned subtraction from wrapping.
    const std::size_t room = 255 - std::min<std::size_t>(extension.size(), 255);
    // The cut counts bytes and can split a character, so the shortened name goes through the
    // escaper again.
    if (safe.size() > room)
        safe = fd::safeFileName(std::string_view(safe).substr(0, room));
    return safe + std::string(extension);
}

int removeOldTemporaryFiles(const std::string& folder, fd::Date now)
{
    constexpr double Age = 48 * 60 * 60;
    auto names = fd::contentsOfDirectory(folder, nullptr);
    if (!names)
        return 0;
    int removed = 0;
    for (const auto& name : *names) {
        if (name == "DocumentPreviews" || name.ends_with(".rtf") || name.ends_with(".RTF"))
            continue;
        const std::string path = fd::stringByAppendingPathComponent(folder, name);
        // The entry itself, never what a link points to.
        struct statx info {};
        if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0)
            continue;
        const auto& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
        const double made = static_cast<double>(stamp.tv_sec) + stamp.tv_nsec / 1e9;
        // An entry exactly 48 hours old (172800 seconds) stays, and so does one stamped in the
        // future, whose age is negative.
        if (now.timeIntervalSince1970() - made <= Age)
            continue;
        if (fd::removeItem(path, nullptr))
            ++removed;
    }
    return removed;
}

} // namespace quill
