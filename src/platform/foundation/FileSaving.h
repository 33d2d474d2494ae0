#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quill::platform::foundation {

// Saving a file so that nothing is lost: not over another program's changes, not over a file
// the user may not write, keeping what the file was (permissions, owner, extended attributes,
// its other names), never leaving a half-written file under a real name, and tidying up after
// saves that were killed. Failures are File errors (see Files.h), one line naming the file.

// What tells whether a file is still the one that was read: which file (device and inode) and
// the state of its contents (size and modification time).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The message of a save refused because the file is no longer the one that was read.
std::string changedSinceOpenedMessage(std::string_view path);

// The identity of the regular file at `path` (links followed). Fails for a folder ("Is a
// directory") and for anything else that is not a regular file (a pipe, a device: "not a
// regular file"), so that only files are read as documents.
std::optional<FileIdentity> identityOfRegularFile(std::string_view path, Error* error);

// Replaces the contents of the file at `path`, or creates it.
// - With `expected`, writes nothing unless the file is still that one (not replaced, written
//   to or removed since): the error then says "changed by another program since it was opened".
// - Refuses a file the user may not write and anything that is neither a regular file nor a
//   symbolic link (a link at `path` is replaced, not followed).
// - The new contents go to a temporary file beside the file, flushed to disk, which then
//   replaces the file in one step, so that it holds either the old or the new contents. The new
//   file keeps the permissions, owner and group (as far as the user may set them) and extended
//   attributes of the old one.
// - A file with more than one name (hard links), or one whose owner or attributes a new file
//   could not carry, is written in place once the new contents are safe in the temporary file,
//   so that every name sees the new text and the file stays what it was.
// - First removes the temporary files that earlier saves of this file left when they were killed.
// `written`, when given, receives the identity of the file as saved.
bool replaceFile(std::string_view path, const Data& data, const std::optional<FileIdentity>& expected, FileIdentity* written,
                 Error* error);

// Copies the regular file at `path` to the first of `candidate(0)`, `candidate(1)`, ... (paths in
// the same folder) that is free, up to `maxCandidates`, and answers that path. The copy is
// written like a saved file (temporary file, then a rename that never replaces anything), so a
// killed copy never leaves a partial file under a candidate's name and copies made at the same
// time take different names. It keeps the permissions, modification date and, as far as the
// user may set them, owner, group and extended attributes. With `expected`, copies nothing
// unless the file is still that one.
std::optional<std::string> copyFileToFreeName(std::string_view path, const std::optional<FileIdentity>& expected,
                                              const std::function<std::string(int index)>& candidate, int maxCandidates,
                                              Error* error);

// Removes the temporary files (".NAME.tmp-XXXXXX" beside it) that saves of the file at `path`
// left behind and that no running save holds; answers how many were removed. A save holds a
// lock on its temporary file until it is done; the system drops the lock when the process
// ends, however it ends.
int removeStaleTemporaryFiles(std::string_view path);

} // namespace quill::platform::foundation
