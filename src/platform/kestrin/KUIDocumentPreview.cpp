/*
 * Stores and finds preview PNGs on disk, each named by a hash of its file's path, size and
 * modification time. Storing and lookup build the same path from cacheFolder() and key(), so the
 * two must change together. Nothing is kept in memory, and images of earlier edits are not removed
 * here.
 */
#include "platform/kestrin/KUIDocumentPreview.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace quill::platform::kestrin {

namespace fd = quill::platform::foundation;

std::optional<KFFileEdit> KFFileEdit::initWithFileURL(const fd::URL& url, fd::Error* error)
{
    std::string path = url.path();
    struct stat info {};
    if (!url.isFileURL() || ::stat(path.c_str(), &info) != 0) {
        fd::fail(error, "KFFileEditErrorDomain", 1, path + ": the file cannot be found");
        return std::nullopt;
    }
    // Seconds and nanoseconds become one count: 5 s and 20 ns give 5000000020, so two saves within
    // one second can still differ.
    return KFFileEdit{path, std::uint64_t(info.st_size), std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::string KFFileEdit::key() const
{
    // The newlines keep the fields apart: without them, size 1 with time 23 and size 12 with time
    // 3 would both end in 123.
    std::string identity = path + '\n' + std::to_string(size) + '\n' + std::to_string(modificationNanoseconds);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fd::stableHash(identity)));
    return text;
}

std::optional<std::string> KUIDocumentPreview::cacheFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative or empty value is passed over, so the folder never depends on the working
    // directory.
    if (cache && cache[0] == '/')
        return std::string(cache) + "/quillaria/DocumentPreviews";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/quillaria/DocumentPreviews";
    return std::nullopt;
}

void KUIDocumentPreview::cachePreviewImages(const std::function<void(const CacheCallback&)>& block)
{
    if (!block)
        return;
    // The callback captures nothing, so it can outlive this call.
    block([](const std::optional<KFFileEdit>& edit, const fd::Data& png) {
        auto folder = cacheFolder();
        if (!edit || !folder || png.empty())
            return;
        fd::Error error;
        if (!fd::createDirectory(*folder, true, &error) || !fd::writeFileAtomically(*folder + "/" + edit->key() + ".png", png, &error))
            fd::NSLog("Could not store the preview of %@: %@", edit->path, error.message);
    });
}

std::optional<std::string> KUIDocumentPreview::previewImagePathForFileEdit(const KFFileEdit& edit)
{
    auto folder = cacheFolder();
    if (!folder)
        return std::nullopt;
    std::string path = *folder + "/" + edit.key() + ".png";
    return fd::fileExists(path) ? std::optional(path) : std::nullopt;
}

void KUIDocumentPreview::populateCacheForFileItems(const std::vector<KDSFileItem>&, std::function<void()> completion)
{
    // Runs before this function returns.
    if (completion)
        completion();
}

} // namespace quill::platform::kestrin
