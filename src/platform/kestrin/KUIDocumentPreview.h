#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quill::platform::kestrin {

struct KDSFileItem;

// One version of a file: its path, size and modification time when the edit was made.
struct KFFileEdit {
    std::string path;
    std::uint64_t size = 0;
    std::int64_t modificationNanoseconds = 0;

    // The edit of the file as it is now; nothing, with the reason, when it cannot be read.
    static std::optional<KFFileEdit> initWithFileURL(const foundation::URL& url, foundation::Error* error);
    // The cache's key: a stable hash of the three.
    std::string key() const;
    friend bool operator==(const KFFileEdit&, const KFFileEdit&) = default;
};

// The browser's preview images: PNG files under "$XDG_CACHE_HOME/quillaria/DocumentPreviews/",
// one per file edit, so a changed file has no preview until a new one is made. Main thread.
class KUIDocumentPreview {
public:
    // Calls the callback once with a file edit (or none) and a PNG image.
    using CacheCallback = std::function<void(const std::optional<KFFileEdit>& edit, const foundation::Data& png)>;

    // Runs `block` with the cache's callback; a preview given with no file edit is dropped.
    static void cachePreviewImages(const std::function<void(const CacheCallback&)>& block);
    // The stored preview of a file edit, if any.
    static std::optional<std::string> previewImagePathForFileEdit(const KFFileEdit& edit);
    // Reloads the previews of the items (here: nothing to load ahead) and calls the completion.
    static void populateCacheForFileItems(const std::vector<KDSFileItem>& items, std::function<void()> completion);
    // The folder of the previews; nothing when neither XDG_CACHE_HOME nor HOME is absolute.
    static std::optional<std::string> cacheFolder();
};

} // namespace quill::platform::kestrin
