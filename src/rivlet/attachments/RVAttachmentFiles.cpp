/*
 * Decides which picture files may be read, reads them through one cache, and turns a document's
 * file name into the name of its picture folder. A path is checked as text first, then placed in
 * the document data folder if relative, and comes back only if it lies in one of the two given
 * folders. Overloads without folders use the standard ones. Loading is a separate step:
 * cachedImageAtPath does no path check itself, so callers check first.
 */
#include "rivlet/attachments/RVTextAttachment.h"
#include "rivlet/attachments/RVTextAttachmentSupport.h"

#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/ApplicationFolders.h"

#include <unicode/uchar.h>

#include <list>
#include <mutex>
#include <unordered_map>

namespace quill {

namespace fd = platform::foundation;
using platform::graphics::UIImage;
using namespace attachment_detail;

namespace {

// Images read from files, by path, shared by all attachments. Bounded, oldest out first.
class ImageCache {
public:
    // The file is read with the lock released, so a slow read does not hold up other threads. Two
    // threads that miss on one path may both read it; the first to insert fills the cache and the
    // other returns its own copy.
    std::shared_ptr<const UIImage> imageAtPath(const std::string& path)
    {
        {
            std::lock_guard guard(lock_);
            if (auto it = images_.find(path); it != images_.end())
                return it->second;
        }
        auto image = UIImage::imageWithContentsOfFile(path);
        std::lock_guard guard(lock_);
        // The path joins order_ only when the insert took place, which keeps one list entry per
        // map key. Hits do not move a path, so the 65th new path drops the one inserted first,
        // however recently it was used.
        if (images_.emplace(path, image).second) {
            order_.push_back(path);
            if (order_.size() > Capacity) {
                images_.erase(order_.front());
                order_.pop_front();
            }
        }
        return image;
    }

private:
    static constexpr std::size_t Capacity = 64;
    std::mutex lock_;
    std::unordered_map<std::string, std::shared_ptr<const UIImage>> images_;
    std::list<std::string> order_;
};

ImageCache& imageCache()
{
    // Never deleted, so code that runs during static destruction can still use the cache.
    static ImageCache* cache = new ImageCache;
    return *cache;
}

bool hasDotDotComponent(std::string_view path)
{
    // Compares whole components: "a/../b" matches, "a..b" does not.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

namespace attachment_detail {

std::shared_ptr<const UIImage> cachedImageAtPath(const std::string& path) { return imageCache().imageAtPath(path); }

} // namespace attachment_detail

// Keeps letters, digits, spaces and a few ASCII signs, then trims spaces at both ends: "Plan
// #2?.rtf" gives "Plan 2". Reading and writing must agree on this result, or a document loses
// sight of its pictures.
std::string imageFolderName(std::string_view fileName)
{
    std::string base = fd::stringByDeletingPathExtension(fd::lastPathComponent(fileName));
    std::u16string text = fd::utf16(base);
    std::u16string kept;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = text[i];
        std::size_t width = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. Both units are then
            // kept or dropped together, so no half pair reaches the UTF-8 conversion.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            width = 2;
        }
        // "?" would end the path of a picture's `src` address: it is left out too.
        bool keep = u_isalnum(static_cast<UChar32>(c)) || c == u' ' || (c < 0x80 && std::string_view("()$&@-").find(static_cast<char>(c)) != std::string_view::npos);
        if (keep)
            kept.append(text, i, width);
        i += width;
    }
    std::string result = fd::utf8(kept);
    auto first = result.find_first_not_of(' ');
    auto last = result.find_last_not_of(' ');
    return fd::safeFileName(first == std::string::npos ? std::string() : result.substr(first, last - first + 1));
}

// ---- Allowed paths ---------------------------------------------------------------------------

RVFolders RVFolders::standard()
{
    // With no data root documentData stays empty, and relative paths are then refused.
    RVFolders folders;
    if (auto root = fd::applicationDataRoot())
        folders.documentData =
            fd::URL::fileURLWithPath(fd::stringByAppendingPathComponent(*root, "DocumentData"), true).path();
    folders.resources = fd::applicationResourcesPath();
    return folders;
}

std::optional<std::string> RVAllowedImagePath(std::string_view path) { return RVAllowedImagePath(path, RVFolders::standard()); }

std::optional<std::string> RVAllowedImagePath(std::string_view path, const RVFolders& folders)
{
    // A NUL is refused because file calls that take C strings would stop there and open a shorter
    // path than the one checked.
    if (path.empty() || path.find('\0') != std::string_view::npos || hasDotDotComponent(path))
        return std::nullopt;
    const std::string& dataFolder = folders.documentData;
    const std::string& resources = folders.resources;
    std::string absolute;
    if (path.front() == '/') {
        absolute = std::string(path);
    } else {
        if (dataFolder.empty())
            return std::nullopt;
        absolute = fd::stringByAppendingPathComponent(dataFolder, path);
    }
    // An empty folder is skipped before the comparison, so a missing setting does not widen what
    // is allowed.
    if ((!dataFolder.empty() && fd::isPathInside(absolute, dataFolder)) ||
        (!resources.empty() && fd::isPathInside(absolute, resources)))
        return absolute;
    return std::nullopt;
}

std::shared_ptr<const UIImage> RVNamedImage(std::string_view name) { return RVNamedImage(name, fd::applicationResourcesPath()); }

std::shared_ptr<const UIImage> RVNamedImage(std::string_view name, const std::string& resources)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return nullptr;
    // The name is tried as given, and ".png" only when it has no extension: "bullet" may find
    // "bullet.png", but "bullet.gif" gets no second try.
    std::optional<std::string> path = fd::pathForResourceInFolder(resources, std::string(name), "");
    if (!path && fd::lowercasePathExtension(name).empty())
        path = fd::pathForResourceInFolder(resources, std::string(name), "png");
    return path ? cachedImageAtPath(*path) : nullptr;
}
} // namespace quill
