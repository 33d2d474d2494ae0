/*
 * Works out where the editing pages' files are, keeps an installed copy of the rich-text
 * component, and sets up the web engine that shows the pages. The path functions build on
 * pagesStagePath and on folders that KDSLocalDirectoryScope reports. editingPageOptions gathers
 * those paths into the folders a page may use, and the factory set by installWebKitPages calls it
 * for each new engine. installRichEditorFolder compares stamps to decide whether the copy under
 * the rich-editor root must be replaced; it is a separate step that the factory does not run.
 */
#include "editor/PageResources.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/web/DMWebView.h"

#include <cstdlib>
#include <mutex>

namespace quill::editor {

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;

namespace {

// A missing or unreadable stamp comes back as an empty string, so callers need only one test for
// both.
std::string readStamp(const std::string& folder)
{
    auto bytes = fd::readFile(fd::stringByAppendingPathComponent(folder, ".stamp"), nullptr, 4096);
    return bytes ? std::string(*bytes) : std::string();
}

} // namespace

std::string pagesStagePath()
{
    const char* variable = std::getenv("QUILLARIA_PAGES");
    // A relative path is passed over, since its meaning would change with the working directory.
    if (variable && variable[0] == '/')
        return variable;
    return QUILL_PAGES_DIR;
}

std::string pageTemplatesPath() { return fd::stringByAppendingPathComponent(kestrin::bundleResourcesPath(), "pages"); }
std::string helpersScriptPath() { return fd::stringByAppendingPathComponent(pagesStagePath(), "helpers.js"); }
std::string applicationFontsPath() { return fd::stringByAppendingPathComponent(pagesStagePath(), "fonts"); }

std::optional<std::string> customFontsFolderPath()
{
    auto url = kestrin::KDSLocalDirectoryScope::documentCustomFontsFolderDirectoryURL();
    return url ? std::optional<std::string>(url->path()) : std::nullopt;
}

std::optional<std::string> customFontFilesPath()
{
    auto folder = customFontsFolderPath();
    return folder ? std::optional<std::string>(fd::stringByAppendingPathComponent(*folder, "CustomFonts")) : std::nullopt;
}

const std::map<std::string, std::string>& cssFontsTable()
{
    // Built on the first call and kept for the life of the process, including an empty table after
    // a failed read. Entries whose value is not a string are left out.
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> entries;
        auto path = kestrin::pathForResource("CSSFonts", "plist");
        auto bytes = path ? fd::readFile(*path, nullptr) : std::nullopt;
        auto plist = bytes ? fd::readPropertyList(*bytes, nullptr) : std::nullopt;
        if (plist && plist->isDictionary())
            for (const auto& [key, value] : *plist->dictionary())
                if (value.isString())
                    entries[key] = *value.string();
        return entries;
    }();
    return table;
}

std::optional<std::string> installRichEditorFolder(fd::Error* error)
{
    auto root = kestrin::KDSLocalDirectoryScope::richEditorJSFolderDirectoryURL();
    if (!root) {
        fd::fail(error, "QuillEditorErrorDomain", 3, "the rich-editor folder is unknown: neither XDG_DATA_HOME nor HOME is an absolute path");
        return std::nullopt;
    }
    std::string staged = fd::stringByAppendingPathComponent(pagesStagePath(), "js/richEditor");
    std::string installed = fd::stringByAppendingPathComponent(root->path(), "js/richEditor");
    std::string stamp = readStamp(staged);
    // This test must come before the comparison below: two folders without stamps would both read
    // as empty and so count as equal.
    if (stamp.empty()) {
        fd::fail(error, "QuillEditorErrorDomain", 4, staged + ": the page components are not staged (run scripts/build)");
        return std::nullopt;
    }
    // Keeps two threads of this process from removing and copying the same folders at once. The
    // stamp is compared under the lock, so a thread that waited finds the finished copy and
    // returns it.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    bool isDirectory = false;
    if (fd::fileExists(installed, &isDirectory) && isDirectory && readStamp(installed) == stamp)
        return installed;
    // A fresh copy beside the old one, then swapped in, so that a page never loads a half copy.
    std::string fresh = installed + ".new";
    // An earlier run may have stopped halfway and left this folder behind; the copy has to start
    // from nothing.
    fd::removeItem(fresh, nullptr);
    if (!fd::createDirectory(fd::stringByAppendingPathComponent(root->path(), "js"), true, error) || !fd::copyItem(staged, fresh, error))
        return std::nullopt;
    // The old folder goes first because rename does not replace a directory that has content. It
    // is removed only once the fresh copy is complete, so a failed copy leaves the old one in
    // place.
    fd::removeItem(installed, nullptr);
    if (std::rename(fresh.c_str(), installed.c_str()) != 0) {
        fd::fail(error, "QuillEditorErrorDomain", 5, installed + ": the page components could not be put in place");
        return std::nullopt;
    }
    return installed;
}

platform::web::WebKitPageOptions editingPageOptions()
{
    platform::web::WebKitPageOptions options;
    options.pageFolders.push_back(pagesStagePath());
    if (auto root = kestrin::KDSLocalDirectoryScope::richEditorJSFolderDirectoryURL())
        options.pageFolders.push_back(root->path());
    options.fontFolders.push_back(applicationFontsPath());
    if (auto custom = customFontFilesPath())
        options.fontFolders.push_back(*custom);
    return options;
}

bool installWebKitPages(fd::Error* error)
{
    // Starting comes first, so a failure leaves the default engine factory as it was.
    if (!platform::web::startWebKit(error))
        return false;
    // The editors' pages share one web process: a document opens without starting one.
    platform::web::DMWebView::setDefaultEngineFactory([]() -> std::shared_ptr<platform::web::PageEngine> {
        // The options are worked out for each engine, so a folder path that changes later reaches
        // the next page.
        auto options = editingPageOptions();
        options.shareProcess = true;
        return platform::web::WebKitPageEngine::create(options);
    });
    return true;
}

} // namespace quill::editor
