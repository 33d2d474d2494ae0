#include "platform/foundation/FileSaving.h"

#include "platform/foundation/FileSupport.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/URL.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace quill::platform::foundation {

using detail::failWith;
using detail::FileDescriptor;
using detail::reason;
using detail::systemPath;
using detail::writeAll;

namespace {

FileIdentity identityOf(const struct stat& st)
{
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                        static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

bool changedSinceOpened(Error* error, std::string_view path)
{
    return fail(error, FileErrorDomain, ESTALE, changedSinceOpenedMessage(path));
}

struct Location {
    std::string folder;
    std::string name;
};

Location locationOf(const std::string& path)
{
    Location location{stringByDeletingLastPathComponent(path), lastPathComponent(path)};
    if (location.folder.empty())
        location.folder = ".";
    return location;
}

// The temporary files of saves of `name` are hidden names beside it; the name is cut so that
// the whole stays a legal name. mkostemp fills in the last six characters.
std::string temporaryPrefix(const std::string& name)
{
    std::string prefix = ".";
    prefix.append(name, 0, 200).append(".tmp-");
    return prefix;
}
constexpr std::size_t TemporarySuffixLength = 6;

// A new temporary file beside a file being saved, locked for as long as it exists: the lock is
// how a later save tells a running save's temporary file from one that a killed save left.
class LockedTemporary {
public:
    LockedTemporary() = default;
    LockedTemporary(const LockedTemporary&) = delete;
    LockedTemporary& operator=(const LockedTemporary&) = delete;
    ~LockedTemporary() { discard(); }

    // `action` names what failed in a message ("write", "copy").
    bool create(const Location& beside, std::string_view action, std::string_view shownPath, Error* error)
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            std::string candidate = stringByAppendingPathComponent(beside.folder, temporaryPrefix(beside.name) + "XXXXXX");
            FileDescriptor fd(mkostemp(candidate.data(), O_CLOEXEC));
            if (!fd) {
                int code = errno;
                return failWith(error, code, action, shownPath, "cannot create a temporary file: " + reason(code));
            }
            // Where the file system has no locks, no save removes the file as left over.
            bool locked = flock(fd.get(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
            struct stat st;
            // A save tidying up may have taken the file for a left-over in the instant before it was
            // locked; that save removes it, and this one starts again.
            if (locked && fstat(fd.get(), &st) == 0 && st.st_nlink > 0) {
                fd_.adopt(fd.release());
                path_ = std::move(candidate);
                return true;
            }
        }
        return failWith(error, EAGAIN, action, shownPath, "cannot create a temporary file");
    }

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    // The file has its final name (or must be kept): it is no longer removed, only closed.
    void keep() { path_.clear(); }
    // Removes the file, then closes it, so that it is never seen unlocked under its name.
    void discard()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
        path_.clear();
        fd_.reset();
    }

private:
    FileDescriptor fd_;
    std::string path_;
};

// Copies every extended attribute that `list` names and `get` reads onto the open file `to`;
// false when one could not be read or set. A file system without attributes has none to copy.
template <class List, class Get> bool copyExtendedAttributes(List list, Get get, int to)
{
    ssize_t size = list(nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = list(names.data(), names.size());
    if (size < 0)
        return false;
    names.resize(static_cast<std::size_t>(size));
    bool all = true;
    for (std::size_t start = 0; start < names.size();) {
        const std::string name = names.c_str() + start;
        start += name.size() + 1;
        if (name.empty())
            continue;
        ssize_t valueSize = get(name.c_str(), nullptr, 0);
        std::string value(static_cast<std::size_t>(std::max<ssize_t>(valueSize, 0)), '\0');
        if (valueSize >= 0)
            valueSize = get(name.c_str(), value.data(), value.size());
        if (valueSize < 0 || fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(valueSize), 0) != 0)
            all = false;
    }
    return all;
}

// Gives the open file `to` the owner and group, then the permissions, of `st`; false when the
// user may not (only the owner's own groups can be given without privileges).
bool copyOwnerAndMode(int to, const struct stat& st)
{
    struct stat own;
    bool all = fstat(to, &own) == 0;
    if (all && (own.st_uid != st.st_uid || own.st_gid != st.st_gid) && fchown(to, st.st_uid, st.st_gid) != 0)
        all = false;
    // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
    if (fchmod(to, st.st_mode & 07777) != 0)
        all = false;
    return all;
}

bool pwriteAll(int fd, const Data& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void syncFolder(const std::string& folder)
{
    if (FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
        fsync(dir.get());
}

// Writes `data` over the file `named` describes, in place, once the same contents are safe in
// `temporary`; every name of the file then sees them.
bool writeInPlace(const std::string& path, std::string_view shown, const Data& data, const struct stat& named,
                  const std::optional<FileIdentity>& expected, LockedTemporary& temporary, FileIdentity* written, Error* error)
{
    FileDescriptor target(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!target)
        return failWith(error, errno, "write", shown);
    struct stat st;
    if (fstat(target.get(), &st) != 0)
        return failWith(error, errno, "write", shown);
    if (st.st_dev != named.st_dev || st.st_ino != named.st_ino || (expected && identityOf(st) != *expected))
        return changedSinceOpened(error, shown);
    // Room for the new contents is taken first, so that a full disk stops the save before the
    // old text is touched.
    if (data.size() > static_cast<std::size_t>(st.st_size) &&
        fallocate(target.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(data.size())) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        return failWith(error, errno, "write", shown);
    if (!pwriteAll(target.get(), data) || ftruncate(target.get(), static_cast<off_t>(data.size())) != 0 ||
        fsync(target.get()) != 0) {
        int code = errno;
        std::string kept = temporary.path();
        temporary.keep(); // the only whole copy of the new text now
        return failWith(error, code, "write", shown, reason(code) + "; the new text is in \"" + kept + "\"");
    }
    if (written && fstat(target.get(), &st) == 0)
        *written = identityOf(st);
    if (!target.reset())
        return failWith(error, errno, "write", shown);
    return true;
}

} // namespace

std::string changedSinceOpenedMessage(std::string_view path)
{
    return "'" + std::string(path) + "': changed by another program since it was opened";
}

std::optional<FileIdentity> identityOfRegularFile(std::string_view path, Error* error)
{
    auto p = systemPath(path, "open", error);
    if (!p)
        return std::nullopt;
    struct stat st;
    if (::stat(p->c_str(), &st) != 0) {
        failWith(error, errno, "open", path);
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        failWith(error, EISDIR, "open", path);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        failWith(error, EINVAL, "open", path, "not a regular file");
        return std::nullopt;
    }
    return identityOf(st);
}

bool writeFileAtomically(std::string_view path, const Data& data, Error* error)
{
    return replaceFile(path, data, std::nullopt, nullptr, error);
}

bool replaceFile(std::string_view path, const Data& data, const std::optional<FileIdentity>& expected, FileIdentity* written,
                 Error* error)
{
    auto p = systemPath(path, "write", error);
    if (!p)
        return false;
    if (p->back() == '/')
        return failWith(error, EISDIR, "write", path);
    const Location location = locationOf(*p);
    removeStaleTemporaryFiles(*p);

    struct stat existing;
    const bool exists = ::lstat(p->c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        return failWith(error, errno, "write", path);
    struct stat current;
    auto stillExpected = [&] { return !expected || (::stat(p->c_str(), &current) == 0 && identityOf(current) == *expected); };
    if (!stillExpected())
        return changedSinceOpened(error, path);
    const bool replacesFile = exists && S_ISREG(existing.st_mode);
    if (exists && S_ISDIR(existing.st_mode))
        return failWith(error, EISDIR, "write", path);
    if (exists && !replacesFile && !S_ISLNK(existing.st_mode))
        return failWith(error, EINVAL, "write", path, "not a regular file");
    if (replacesFile && faccessat(AT_FDCWD, p->c_str(), W_OK, AT_EACCESS) != 0)
        return failWith(error, errno, "write", path);

    LockedTemporary temporary;
    if (!temporary.create(location, "write", path, error))
        return false;
    if (!writeAll(temporary.fd(), data.data(), data.size()) || fsync(temporary.fd()) != 0)
        return failWith(error, errno, "write", path);

    bool inPlace = false;
    if (replacesFile) {
        bool carried = copyOwnerAndMode(temporary.fd(), existing);
        carried = copyExtendedAttributes([&](char* list, std::size_t size) { return llistxattr(p->c_str(), list, size); },
                                         [&](const char* name, void* value, std::size_t size) {
                                             return lgetxattr(p->c_str(), name, value, size);
                                         },
                                         temporary.fd()) &&
                  carried;
        inPlace = existing.st_nlink > 1 || !carried;
    } else if (fchmod(temporary.fd(), detail::newFileMode()) != 0) {
        return failWith(error, errno, "write", path);
    }

    if (inPlace) {
        if (!writeInPlace(*p, path, data, existing, expected, temporary, written, error))
            return false;
        temporary.discard();
        return true;
    }
    // As late as can be: the file may have changed while the contents were written.
    if (!stillExpected())
        return changedSinceOpened(error, path);
    if (::rename(temporary.path().c_str(), p->c_str()) != 0)
        return failWith(error, errno, "replace", path);
    temporary.keep();
    struct stat st;
    if (written && fstat(temporary.fd(), &st) == 0)
        *written = identityOf(st);
    temporary.discard(); // closes; the lock goes with it
    // Make the rename itself durable.
    syncFolder(location.folder);
    return true;
}

std::optional<std::string> copyFileToFreeName(std::string_view path, const std::optional<FileIdentity>& expected,
                                              const std::function<std::string(int)>& candidate, int maxCandidates,
                                              Error* error)
{
    auto p = systemPath(path, "copy", error);
    if (!p)
        return std::nullopt;
    FileDescriptor in(::open(p->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (!in || fstat(in.get(), &st) != 0) {
        failWith(error, errno, "copy", path);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        failWith(error, EINVAL, "copy", path, "not a regular file");
        return std::nullopt;
    }
    if (expected && identityOf(st) != *expected) {
        changedSinceOpened(error, path);
        return std::nullopt;
    }

    const Location location = locationOf(*p);
    LockedTemporary temporary;
    if (!temporary.create(location, "copy", path, error))
        return std::nullopt;
    bool writeFailed;
    if (!detail::copyAll(in.get(), temporary.fd(), &writeFailed)) {
        failWith(error, errno, "copy", path);
        return std::nullopt;
    }
    struct stat after;
    if (fstat(in.get(), &after) != 0 || identityOf(after) != identityOf(st)) {
        changedSinceOpened(error, path);
        return std::nullopt;
    }
    // What the user may not set (another owner, some attributes) is left as a new file has it.
    copyOwnerAndMode(temporary.fd(), st);
    copyExtendedAttributes([&](char* list, std::size_t size) { return flistxattr(in.get(), list, size); },
                           [&](const char* name, void* value, std::size_t size) { return fgetxattr(in.get(), name, value, size); },
                           temporary.fd());
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(temporary.fd(), times) != 0 || fsync(temporary.fd()) != 0) {
        failWith(error, errno, "copy", path);
        return std::nullopt;
    }

    for (int index = 0; index < maxCandidates; ++index) {
        const std::string target = candidate(index);
        // Takes the name only when it is free, in one step.
        if (renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            temporary.keep();
            syncFolder(location.folder);
            return target;
        }
        int code = errno;
        if (code == EINVAL || code == ENOSYS) {
            // No such rename on this file system: a new link never replaces anything either.
            if (::link(temporary.path().c_str(), target.c_str()) == 0) {
                syncFolder(location.folder);
                return target; // the temporary name goes with `temporary`
            }
            code = errno;
        }
        if (code != EEXIST) {
            failWith(error, code, "create", target);
            return std::nullopt;
        }
    }
    failWith(error, EEXIST, "copy", path, "no free name for its copy");
    return std::nullopt;
}

int removeStaleTemporaryFiles(std::string_view path)
{
    auto p = systemPath(path, "tidy", nullptr);
    if (!p)
        return 0;
    const Location location = locationOf(*p);
    const std::string prefix = temporaryPrefix(location.name);
    FileDescriptor folder(::open(location.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return 0;
    std::vector<std::string> names;
    if (DIR* dir = fdopendir(::dup(folder.get()))) {
        while (dirent* entry = readdir(dir)) {
            std::string_view name = entry->d_name;
            if (name.size() == prefix.size() + TemporarySuffixLength && name.starts_with(prefix))
                names.emplace_back(name);
        }
        closedir(dir);
    }
    int removed = 0;
    for (const std::string& name : names) {
        FileDescriptor file(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat held, named;
        if (!file || fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode))
            continue;
        // A running save holds its lock; a killed one's went with its process.
        if (flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (fstatat(folder.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino && unlinkat(folder.get(), name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

} // namespace quill::platform::foundation
