/*
 * Reads, lists, creates, removes, copies and inspects items in the local file system through POSIX
 * and Linux calls. Functions that take a path first make it a C string with systemPath, and
 * failures are reported from errno through failWith. Removal and copying walk folders recursively,
 * and both take the entries from namesIn, which consumes the descriptor it is given. A copy sets
 * permissions and times after the contents, and copyItem calls removeItem to clear away what a
 * failed copy created.
 */
#include "platform/foundation/Files.h"

#include "platform/foundation/Memory.h"

#include "platform/foundation/FileSupport.h"
#include "platform/foundation/URL.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill::platform::foundation {

using detail::failWith;
using detail::FileDescriptor;
using detail::systemPath;
using detail::writeAll;

namespace {

// The path without trailing "/" so that a final symbolic link is the link itself, not its target.
std::string withoutTrailingSlashes(std::string path)
{
    // A lone "/" is kept, so the root does not become an empty path; "//" ends as "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

Date dateOf(std::int64_t seconds, std::uint32_t nanoseconds)
{
    return Date(static_cast<double>(seconds) + nanoseconds / 1e9);
}

// The names in an open folder, sorted; takes ownership of `fd`.
std::optional<std::vector<std::string>> namesIn(int fd, std::string_view shownPath, Error* error)
{
    DIR* dir = fdopendir(fd);
    if (!dir) {
        // errno is saved before close can change it. A failed fdopendir leaves the descriptor with
        // its caller, hence the explicit close.
        int code = errno;
        ::close(fd);
        failWith(error, code, "read the folder", shownPath);
        return std::nullopt;
    }
    std::vector<std::string> names;
    // readdir answers null both at the end and on an error, and errno alone tells them apart, so
    // it is cleared before each call.
    errno = 0;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    int code = errno;
    closedir(dir);
    if (code) {
        failWith(error, code, "read the folder", shownPath);
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Removes everything inside the open folder `fd` (owned), never following a link: entries are
// examined and opened relative to their folder with O_NOFOLLOW, so a link swapped in meanwhile
// fails instead of leading elsewhere.
bool removeContents(int fd, const std::string& shownPath, Error* error)
{
    FileDescriptor folder(fd);
    // namesIn closes the descriptor it gets, so it works on a duplicate while `folder` stays open
    // for the relative calls below.
    FileDescriptor listing(::dup(folder.get()));
    if (!listing)
        return failWith(error, errno, "remove", shownPath);
    // The names are collected before anything is removed, so the listing is not read while its
    // folder changes.
    auto names = namesIn(listing.release(), shownPath, error);
    if (!names)
        return false;
    for (const std::string& name : *names) {
        std::string shown = shownPath + "/" + name;
        struct stat st;
        if (fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return failWith(error, errno, "remove", shown);
        if (S_ISDIR(st.st_mode)) {
            int sub = openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                return failWith(error, errno, "remove", shown);
            if (!removeContents(sub, shown, error))
                return false;
            if (unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR) != 0)
                return failWith(error, errno, "remove", shown);
        } else if (unlinkat(folder.get(), name.c_str(), 0) != 0) {
            return failWith(error, errno, "remove", shown);
        }
    }
    return true;
}

bool copyFile(const std::string& from, const std::string& to, const struct stat& st, Error* error, bool* created)
{
    FileDescriptor in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in)
        return failWith(error, errno, "copy", from);
    // O_EXCL makes the open fail if something is already at `to`, so `created` is set only for a
    // file made here. Mode 0600 keeps other users out until the source's permissions are applied.
    FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out)
        return failWith(error, errno, "create", to);
    if (created)
        *created = true;
    bool writeFailed;
    if (!detail::copyAll(in.get(), out.get(), &writeFailed))
        return writeFailed ? failWith(error, errno, "write", to) : failWith(error, errno, "copy", from);
    // Set after the contents, since writing moves the modification time on. fchmod is not subject
    // to the umask, so the mode arrives unreduced.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (fchmod(out.get(), st.st_mode & 07777) != 0 || futimens(out.get(), times) != 0)
        return failWith(error, errno, "set the attributes of", to);
    // Closed here and not by the destructor, which would drop an error that close reports.
    if (!out.reset())
        return failWith(error, errno, "write", to);
    return true;
}

// Copies one item; `created` (top level only) tells whether `to` was made here, so that a
// failure cleans up only what this copy created.
bool copyRecursively(const std::string& from, const std::string& to, Error* error, bool* created = nullptr)
{
    struct stat st;
    if (lstat(from.c_str(), &st) != 0)
        return failWith(error, errno, "copy", from);
    if (S_ISREG(st.st_mode))
        return copyFile(from, to, st, error, created);
    if (S_ISLNK(st.st_mode)) {
        // One byte more than the target's length tells a complete read from a cut one: for "abc"
        // the buffer has 4 bytes, and an answer of 4 means that the link grew. A link whose size
        // is given as 0 gets 4097 bytes.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = readlink(from.c_str(), target.data(), target.size());
        if (n < 0)
            return failWith(error, errno, "copy", from);
        if (static_cast<std::size_t>(n) >= target.size())
            return failWith(error, ENAMETOOLONG, "copy", from, "the link changed while it was read");
        target.resize(static_cast<std::size_t>(n));
        if (symlink(target.c_str(), to.c_str()) != 0)
            return failWith(error, errno, "create", to);
        if (created)
            *created = true;
        return true;
    }
    if (!S_ISDIR(st.st_mode))
        return failWith(error, ENOTSUP, "copy", from, "not a file, folder or link");

    // The owner needs write access to fill the folder, so a source mode such as 0555 is applied
    // only after the entries are copied.
    if (mkdir(to.c_str(), 0700) != 0)
        return failWith(error, errno, "create", to);
    if (created)
        *created = true;
    FileDescriptor folder(::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return failWith(error, errno, "copy", from);
    auto names = namesIn(folder.release(), from, error);
    if (!names)
        return false;
    // `created` is not passed on: once the top folder is made here, removing it covers everything
    // below.
    for (const std::string& name : *names)
        if (!copyRecursively(from + "/" + name, to + "/" + name, error))
            return false;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (chmod(to.c_str(), st.st_mode & 07777) != 0 || utimensat(AT_FDCWD, to.c_str(), times, 0) != 0)
        return failWith(error, errno, "set the attributes of", to);
    return true;
}

} // namespace

std::optional<Data> readFile(std::string_view path, Error* error, std::size_t maxSize)
{
    auto p = systemPath(path, "read", error);
    if (!p)
        return std::nullopt;
    // Non-blocking so that a pipe without a writer or a terminal cannot hang the reader.
    FileDescriptor fd(::open(p->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        failWith(error, errno, "read", path);
        return std::nullopt;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0) {
        failWith(error, errno, "read", path);
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        failWith(error, EISDIR, "read", path);
        return std::nullopt;
    }
    const std::string tooLarge = "larger than the limit of " + std::to_string(maxSize) + " bytes";
    // For pipes and devices st_size does not tell how much can be read, so for them the limit is
    // enforced in the loop.
    std::size_t expected = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    if (expected > maxSize) {
        failWith(error, EFBIG, "read", path, tooLarge);
        return std::nullopt;
    }

    // The size from fstat is only a hint: files under /proc say 0 and a file may grow. Room for
    // the file and the read that finds its end, so that the string is not moved to a buffer
    // twice its size at the first read.
    Data data;
    reserveLarge(data, expected + (1 << 16) + 1);
    for (;;) {
        std::size_t used = data.size();
        // Asks for at least 64 KiB, or for the rest of the file plus one byte. For a file of 1 MiB
        // the first request is 1048577 bytes, and once all of it has arrived, the next request
        // finds the end.
        std::size_t want = std::max<std::size_t>(1 << 16, expected > used ? expected - used + 1 : 0);
        // One byte past the limit tells a source of exactly maxSize bytes from a longer one: with
        // maxSize 10, a pipe holding 11 bytes yields 11 and is refused below. `used` is at most
        // maxSize here.
        want = std::min(want, maxSize + 1 - used);
        data.resize(used + want);
        ssize_t n = ::read(fd.get(), data.data() + used, want);
        // Drops the room that was not filled. After a failed or interrupted read that is all of
        // the new room, so a retry starts at the same place.
        data.resize(used + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failWith(error, errno, "read", path);
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (data.size() > maxSize) {
            failWith(error, EFBIG, "read", path, tooLarge);
            return std::nullopt;
        }
    }
    return data;
}

// An invalid path or a failing stat, for example for want of access to a parent folder, counts as
// not there; so does a link whose target is missing.
bool fileExists(std::string_view path, bool* isDirectory)
{
    auto p = systemPath(path, "find", nullptr);
    struct stat st;
    bool exists = p && ::stat(p->c_str(), &st) == 0;
    if (isDirectory)
        *isDirectory = exists && S_ISDIR(st.st_mode);
    return exists;
}

bool createDirectory(std::string_view path, bool withIntermediateDirectories, Error* error)
{
    auto p = systemPath(path, "create the folder", error);
    if (!p)
        return false;
    if (!withIntermediateDirectories) {
        if (mkdir(p->c_str(), 0777) != 0)
            return failWith(error, errno, "create the folder", path);
        return true;
    }
    // Each prefix in turn; one that exists must be a folder.
    std::size_t end = 0;
    // For "/a/b/" the prefixes are "/a", "/a/b" and "/a/b/"; the last ends in a slash and is
    // skipped, as is the doubled slash in "a//b".
    while (end != std::string::npos) {
        end = p->find('/', end + 1);
        std::string prefix = p->substr(0, end);
        if (prefix.empty() || prefix.back() == '/')
            continue;
        if (mkdir(prefix.c_str(), 0777) == 0)
            continue;
        int code = errno;
        struct stat st;
        // mkdir is tried first and an existing item is looked at afterwards, so a folder that
        // another process creates meanwhile is accepted.
        if (code != EEXIST)
            return failWith(error, code, "create the folder", prefix);
        if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return failWith(error, ENOTDIR, "create the folder", prefix, "a file is in the way");
    }
    return true;
}

bool removeItem(std::string_view path, Error* error)
{
    auto given = systemPath(path, "remove", error);
    if (!given)
        return false;
    std::string p = withoutTrailingSlashes(*given);
    std::string last = lastPathComponent(p);
    // Checked before anything is touched: rmdir would refuse these names too, but by then the
    // contents would be gone.
    if (p == "/" || last == "." || last == "..")
        return failWith(error, EINVAL, "remove", path, "refusing to remove this folder");
    struct stat st;
    if (lstat(p.c_str(), &st) != 0)
        return failWith(error, errno, "remove", path);
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(p.c_str()) != 0)
            return failWith(error, errno, "remove", path);
        return true;
    }
    int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failWith(error, errno, "remove", path);
    if (!removeContents(fd, p, error))
        return false;
    if (::rmdir(p.c_str()) != 0)
        return failWith(error, errno, "remove", path);
    return true;
}

bool copyItem(std::string_view from, std::string_view to, Error* error)
{
    auto source = systemPath(from, "copy", error);
    auto destination = source ? systemPath(to, "copy to", error) : std::nullopt;
    if (!destination)
        return false;
    std::string src = withoutTrailingSlashes(*source);
    std::string dst = withoutTrailingSlashes(*destination);
    struct stat st, existing;
    if (lstat(src.c_str(), &st) != 0)
        return failWith(error, errno, "copy", from);
    if (lstat(dst.c_str(), &existing) == 0)
        return failWith(error, EEXIST, "copy to", to, "an item with that name already exists");
    // Copying "a" to "a/b" would create "a/b" before listing "a", then find it there and copy it
    // into itself again and again.
    if (S_ISDIR(st.st_mode) && isPathInside(dst, src))
        return failWith(error, EINVAL, "copy", from, "a folder cannot be copied into itself");
    // Stays false when creating `dst` itself fails, so an item that appeared there after the check
    // above is not removed.
    bool created = false;
    if (copyRecursively(src, dst, error, &created))
        return true;
    if (created)
        removeItem(dst, nullptr); // a partial copy must not pass for a whole one
    return false;
}

std::optional<std::vector<std::string>> contentsOfDirectory(std::string_view path, Error* error)
{
    auto p = systemPath(path, "read the folder", error);
    if (!p)
        return std::nullopt;
    int fd = ::open(p->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        failWith(error, errno, "read the folder", path);
        return std::nullopt;
    }
    return namesIn(fd, path, error);
}

std::string temporaryDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so `folder` has a last character to look at.
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::optional<FileAttributes> attributesOfItem(std::string_view path, Error* error)
{
    auto p = systemPath(path, "read the attributes of", error);
    if (!p)
        return std::nullopt;
    struct statx sx;
    // statx can tell the birth time, which stat cannot. Its answer mask says which fields were
    // filled, so a missing birth time leads to the modification date.
    if (statx(AT_FDCWD, p->c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        FileAttributes attributes;
        attributes.size = sx.stx_size;
        attributes.isDirectory = S_ISDIR(sx.stx_mode);
        attributes.modificationDate = dateOf(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
        attributes.creationDate = (sx.stx_mask & STATX_BTIME) ? dateOf(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                                              : attributes.modificationDate;
        return attributes;
    }
    // ENOSYS means that statx is not available, and plain stat takes over; other errors are final.
    if (errno != ENOSYS) {
        failWith(error, errno, "read the attributes of", path);
        return std::nullopt;
    }
    struct stat st;
    if (::stat(p->c_str(), &st) != 0) {
        failWith(error, errno, "read the attributes of", path);
        return std::nullopt;
    }
    FileAttributes attributes;
    attributes.size = static_cast<std::uint64_t>(st.st_size);
    attributes.isDirectory = S_ISDIR(st.st_mode);
    attributes.modificationDate = dateOf(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
    attributes.creationDate = attributes.modificationDate;
    return attributes;
}

} // namespace quill::platform::foundation
