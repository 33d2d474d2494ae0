/*
 * Lists the documents of a folder as KDSFileItem values, and builds one item from a path alone.
 * documentsInFolder filters names with isDocumentFileName, reads each entry's attributes, fills in
 * the shown name and type, and sorts the result. Nothing is cached, so each call reads the folder
 * anew.
 */
#include "platform/kestrin/KDSFileItem.h"

#include "platform/foundation/Files.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill::platform::kestrin {

namespace fd = quill::platform::foundation;

std::string displayNameForFileName(const std::string& name)
{
    if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        return name;
    // GLib returns a newly allocated string, which is copied and then freed.
    char* valid = g_utf8_make_valid(name.data(), static_cast<gssize>(name.size()));
    std::string shown = valid;
    g_free(valid);
    return shown;
}

// Looks at what follows the last dot: "a.b.TXT" passes, while ".txt" (nothing before the dot),
// "notes." and "notes" do not.
bool isDocumentFileName(const std::string& name)
{
    static constexpr std::array<const char*, 8> extensions = {"rtf", "html", "lktext", "lkoutline", "md", "markdown", "tex", "txt"};
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return false;
    const char* extension = name.c_str() + dot + 1;
    return std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return ::strcasecmp(e, extension) == 0; });
}

std::optional<std::vector<KDSFileItem>> documentsInFolder(const std::string& folderPath, fd::Error* error)
{
    int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        // errno is copied first, because building the message may change it.
        int code = errno;
        fd::fail(error, fd::FileErrorDomain, code, "'" + folderPath + "': " + std::strerror(code));
        return std::nullopt;
    }
    // Once fdopendir succeeds, the stream owns the descriptor and closedir closes both. Only when
    // it fails is the descriptor closed by hand.
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(folder), &::closedir);
    if (!listing) {
        int code = errno;
        ::close(folder);
        fd::fail(error, fd::FileErrorDomain, code, "'" + folderPath + "': " + std::strerror(code));
        return std::nullopt;
    }
    std::vector<KDSFileItem> items;
    errno = 0;
    while (dirent* entry = ::readdir(listing.get())) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || !isDocumentFileName(name))
            continue;
        struct stat st;
        // Attributes of what the name leads to: a link to a document is a document. A dangling
        // link or an item that went away meanwhile is left out.
        if (::fstatat(::dirfd(listing.get()), entry->d_name, &st, 0) != 0)
            continue;
        bool directory = S_ISDIR(st.st_mode);
        // Sockets, pipes and devices are left out even when their name ends like a document's.
        if (!directory && !S_ISREG(st.st_mode))
            continue;
        KDSFileItem item;
        item.fileURL = fd::URL::fileURLWithPath(folderPath + "/" + name, directory);
        item.displayName = displayNameForFileName(name);
        // The name is moved out here, so the lines after this one read item.fileName instead.
        item.fileName = std::move(name);
        // Whole seconds plus the fraction: 5 s and 500000000 ns give 5.5.
        item.modificationDate = fd::Date(static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9);
        item.size = static_cast<std::uint64_t>(st.st_size);
        item.isDirectory = directory;
        item.fileType = typeIdentifierForFileName(item.fileName);
        items.push_back(std::move(item));
    }
    // Names within one folder are unique, so the name decides between equal times and the order is
    // the same on each listing.
    std::sort(items.begin(), items.end(), [](const KDSFileItem& a, const KDSFileItem& b) {
        if (a.modificationDate.timeIntervalSince1970() != b.modificationDate.timeIntervalSince1970())
            return a.modificationDate.timeIntervalSince1970() > b.modificationDate.timeIntervalSince1970();
        return a.fileName < b.fileName;
    });
    return items;
}

std::string typeIdentifierForFileName(const std::string& name)
{
    static const std::pair<const char*, const char*> Types[] = {
        {"html", "public.html"}, {"htm", "public.html"}, {"lktext", "com.velmora.lktext"},
        {"lkoutline", "com.velmora.lkoutline"}, {"md", "net.daringfireball.markdown"},
        {"markdown", "net.daringfireball.markdown"}, {"tex", "com.corvane.tex"}, {"txt", "public.text"},
    };
    // The extension is lowercased before the exact comparison below, so "A.HTML" gives
    // "public.html".
    const std::string extension = fd::lowercasePathExtension(name);
    for (const auto& [ext, type] : Types)
        if (extension == ext)
            return type;
    return "public.rtf";
}

// Works from the path's text and does not look the file up: date, size, isDirectory and the rest
// keep their defaults.
KDSFileItem KDSFileItem::itemWithPath(const std::string& path)
{
    KDSFileItem item;
    item.fileURL = fd::URL::fileURLWithPath(path);
    item.fileName = fd::lastPathComponent(path);
    item.displayName = displayNameForFileName(item.fileName);
    item.fileType = typeIdentifierForFileName(item.fileName);
    return item;
}

} // namespace quill::platform::kestrin
