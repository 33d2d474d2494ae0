#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform::foundation {

// File operations on local paths. Failures carry domain FileErrorDomain, the errno value as the
// code and a message that names the file and the reason. A path holding a NUL byte is refused.

inline constexpr const char* FileErrorDomain = "POSIX";

inline constexpr std::size_t DefaultReadLimit = std::size_t{1} << 30; // 1 GiB

// The whole contents of a file. Fails for a folder, for more than `maxSize` bytes (so that a
// device or a runaway file cannot take all memory) and for a source that would block (a
// terminal); a pipe with no writer reads as empty.
std::optional<Data> readFile(std::string_view path, Error* error, std::size_t maxSize = DefaultReadLimit);

// Writes a temporary file in the destination's folder, flushes it to disk and renames it over
// the destination, so that the destination holds either the old or the new contents. The new
// file keeps the permissions, owner and attributes of the one it replaces (else the usual ones
// for a new file). A symbolic link at the destination is replaced, not followed. The temporary
// is removed on failure. `replaceFile` (FileSaving.h) with no expected identity.
bool writeFileAtomically(std::string_view path, const Data& data, Error* error);

// Whether something is at `path` (following symbolic links).
bool fileExists(std::string_view path, bool* isDirectory = nullptr);

// Creates a folder. With intermediate folders, missing parents are created and an existing
// folder is success; without, an existing item is a failure.
bool createDirectory(std::string_view path, bool withIntermediateDirectories, Error* error);

// Removes a file, a link or a folder with everything in it. Symbolic links are never followed:
// a link to a folder is removed as a link and its target is left alone.
bool removeItem(std::string_view path, Error* error);

// Copies a file, a link (as a link) or a folder with its contents, keeping permissions and
// modification dates. Refuses an existing destination and a folder copied into itself; a
// partial copy is removed on failure.
bool copyItem(std::string_view from, std::string_view to, Error* error);

// The names in a folder ("." and ".." left out, hidden files kept), sorted bytewise.
std::optional<std::vector<std::string>> contentsOfDirectory(std::string_view path, Error* error);

// $TMPDIR, else "/tmp", always with a trailing "/".
std::string temporaryDirectory();

struct FileAttributes {
    std::uint64_t size = 0;
    Date modificationDate;
    Date creationDate; // the birth time where the file system records it, else the modification date
    bool isDirectory = false;
};

// The attributes of the item at `path` (following symbolic links).
std::optional<FileAttributes> attributesOfItem(std::string_view path, Error* error);

} // namespace quill::platform::foundation
