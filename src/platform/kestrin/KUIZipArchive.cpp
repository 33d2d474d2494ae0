/*
 * Packs folders into zip archives with libzip. Both public calls open the archive, let addFolder
 * queue the files that collect lists, and end in finish. libzip reads the queued files and writes
 * the archive only as it is closed, so the source folders must stay in place until finish returns.
 * A failure before that drops the queued changes with zip_discard.
 */
#include "platform/kestrin/KUIZipArchive.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/URL.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quill::platform::kestrin {

namespace fd = platform::foundation;
namespace fs = std::filesystem;

namespace {

constexpr const char* Domain = "KUIZipArchive";

bool zipFailure(fd::Error* error, const std::string& path, const std::string& reason)
{
    return fd::fail(error, Domain, 1, "'" + path + "': " + reason);
}

// Returns a copy, since libzip's text belongs to the archive; callers must fetch it before
// zip_discard.
std::string archiveError(zip_t* archive) { return zip_strerror(archive); }

// The regular files and folders below `folder`, as paths relative to it, sorted so that an
// archive of the same folder always lists its entries in the same order. Links are left out.
bool collect(const fs::path& folder, std::vector<std::pair<std::string, bool>>* entries, std::string* problem)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Looks at a link itself, not its target, so a link is neither a folder nor a regular file
        // and falls through both tests.
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            break;
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        if (fs::is_directory(status))
            entries->emplace_back(relative, true);
        else if (fs::is_regular_file(status))
            entries->emplace_back(relative, false);
    }
    // The error_code forms report instead of throwing. A failed step ends the loop and lands here,
    // so an unreadable folder fails the archive rather than being skipped.
    if (ec) {
        *problem = ec.message();
        return false;
    }
    // Plain order by path: a folder comes before its contents, but "a.txt" falls between "a" and
    // "a/b", as a dot sorts before a slash.
    std::sort(entries->begin(), entries->end());
    return true;
}

// Adds the folder's contents under `prefix` ("NAME/"); `withFolders` adds an entry for each folder.
bool addFolder(zip_t* archive, const std::string& folder, const std::string& prefix, bool withFolders, std::string* problem)
{
    std::vector<std::pair<std::string, bool>> entries;
    if (!collect(folder, &entries, problem))
        return false;
    // zip_dir_add fails when the name is already taken, so two wrappers with the same preferred
    // name make createZipFile fail.
    if (withFolders && zip_dir_add(archive, prefix.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
        *problem = archiveError(archive);
        return false;
    }
    for (const auto& [relative, isFolder] : entries) {
        const std::string name = prefix + relative;
        if (isFolder) {
            if (withFolders && zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
                *problem = archiveError(archive);
                return false;
            }
            continue;
        }
        const std::string file = fd::stringByAppendingPathComponent(folder, relative);
        zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
        if (!source) {
            *problem = archiveError(archive);
            return false;
        }
        // On success the archive owns the source; only after a failure must it be freed here. The
        // overwrite flag lets a file replace an entry of the same name, where the call would
        // otherwise fail.
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            *problem = archiveError(archive);
            return false;
        }
        // Fast compression: the text of a long document is most of an archive's time.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    return true;
}

bool finish(zip_t* archive, const std::string& path, fd::Error* error)
{
    // A failed zip_close leaves the archive open, so it still has to be discarded, after its
    // message is copied.
    if (zip_close(archive) < 0) {
        const std::string reason = archiveError(archive);
        zip_discard(archive);
        return zipFailure(error, path, reason);
    }
    return true;
}

} // namespace

std::optional<KUIFileWrapper> KUIFileWrapper::directoryWrapperWithPath(const std::string& path, fd::Error* error)
{
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(path, ec))) {
        zipFailure(error, path, "not a folder");
        return std::nullopt;
    }
    // "/tmp/book/" is named "book"; the size test keeps "/" from being emptied.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    return KUIFileWrapper{path, fd::lastPathComponent(trimmed)};
}

// What libzip says of an archive it could not open.
static std::string openFailure(int code)
{
    zip_error_t reason;
    zip_error_init_with_code(&reason, code);
    // Copied before zip_error_fini releases the text.
    std::string message = zip_error_strerror(&reason);
    zip_error_fini(&reason);
    return message;
}

bool KUIZipArchive::createZipFile(const std::string& path, const std::vector<KUIFileWrapper>& fileWrappers, fd::Error* error)
{
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive)
        return zipFailure(error, path, openFailure(code));
    for (const auto& wrapper : fileWrappers) {
        std::string problem;
        // A slash would spread the folder over several levels, and "." or ".." would not name a
        // folder of its own.
        if (wrapper.preferredFilename.empty() || wrapper.preferredFilename.find('/') != std::string::npos ||
            wrapper.preferredFilename == "." || wrapper.preferredFilename == "..") {
            zip_discard(archive);
            return zipFailure(error, path, "the name '" + wrapper.preferredFilename + "' cannot be an entry's");
        }
        if (!addFolder(archive, wrapper.path, wrapper.preferredFilename + "/", true, &problem)) {
            zip_discard(archive);
            return zipFailure(error, path, problem);
        }
    }
    return finish(archive, path, error);
}

bool KUIZipArchive::createAppendZipFile(const std::string& path, const std::vector<std::string>& folderPaths, fd::Error* error)
{
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), 0, &code);
    if (!archive)
        return zipFailure(error, path, openFailure(code));
    for (const auto& folder : folderPaths) {
        std::string trimmed = folder;
        while (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.pop_back();
        std::string problem;
        // Without folder entries an empty folder leaves no trace. "/tmp/OPS/" gives the prefix
        // "OPS/", so its "a.xhtml" replaces an existing "OPS/a.xhtml".
        if (!addFolder(archive, trimmed, fd::lastPathComponent(trimmed) + "/", false, &problem)) {
            zip_discard(archive);
            return zipFailure(error, path, problem);
        }
    }
    return finish(archive, path, error);
}

} // namespace quill::platform::kestrin
