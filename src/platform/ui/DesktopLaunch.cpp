/*
 * Checks a link or a file path and then hands it to the desktop as a URI. Both public functions
 * end in launch, which starts the default application asynchronously, or in refuse, which reports
 * the reason. Either way the completion is called later, from the main loop.
 */
#include "platform/ui/DesktopLaunch.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/Toolkit.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace quill::platform::ui {

namespace {

// Posted instead of called directly, so that the caller's code does not run before openURL or
// openFileWithDefaultApplication has returned.
void refuse(LaunchCompletion completion, std::string reason)
{
    if (completion)
        foundation::dispatchAsyncMain([completion = std::move(completion), reason = std::move(reason)] { completion(false, reason); });
}

void launch(const std::string& uri, LaunchCompletion completion)
{
    // Without an initialised toolkit or a display the launch goes ahead with a null context.
    GdkDisplay* display = isToolkitInitialized() ? gdk_display_get_default() : nullptr;
    GAppLaunchContext* context = display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), context, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            // Takes back the heap copy that was passed as user data, so it is freed when the
            // callback ends.
            std::unique_ptr<LaunchCompletion> completion(static_cast<LaunchCompletion*>(data));
            GError* error = nullptr;
            bool launched = g_app_info_launch_default_for_uri_finish(result, &error);
            std::string reason = error ? error->message : "";
            if (error)
                g_error_free(error);
            if (*completion)
                (*completion)(launched, reason);
        },
        new LaunchCompletion(std::move(completion)));
    if (context)
        g_object_unref(context);
}

} // namespace

void openURL(const std::string& url, const std::vector<std::string>& allowedSchemes, LaunchCompletion completion)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
    // control characters.
    bool wellFormed = !url.empty() && std::none_of(url.begin(), url.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
    });
    GUri* parsed = wellFormed ? g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr) : nullptr;
    if (!parsed) {
        refuse(std::move(completion), "cannot open the link: it is not a valid URL");
        return;
    }
    // Copied because the string belongs to the parsed URI, which is released next.
    std::string scheme = g_uri_get_scheme(parsed);
    g_uri_unref(parsed);
    bool allowed = std::any_of(allowedSchemes.begin(), allowedSchemes.end(),
                               [&](const std::string& s) { return g_ascii_strcasecmp(s.c_str(), scheme.c_str()) == 0; });
    if (!allowed) {
        refuse(std::move(completion), "cannot open the link: links of the kind \"" + scheme + ":\" are not opened");
        return;
    }
    launch(url, std::move(completion));
}

void openFileWithDefaultApplication(const std::string& path, LaunchCompletion completion)
{
    std::error_code error;
    // With an error_code the lookup answers false where it would otherwise throw, for example on
    // an unreadable folder.
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        refuse(std::move(completion), "cannot open " + path + ": " +
                                          (std::filesystem::exists(path, error) ? "it is not a document file" : "no such file"));
        return;
    }
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    g_object_unref(file);
    std::string fileURI = uri;
    g_free(uri);
    launch(fileURI, std::move(completion));
}

} // namespace quill::platform::ui
