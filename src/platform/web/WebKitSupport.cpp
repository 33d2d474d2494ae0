/*
 * Supplies a web view with the pieces it needs around page loading: file access rules, font
 * requests, script answers as text, snapshots and PDF output. Folders become escaped "file:"
 * prefixes, the prefixes become rules in JSON, and WebKit compiles that JSON into a filter that is
 * then kept in a map for the process. URLs are normalized by the same GLib conversion that makes
 * the prefixes, so both spell a path with the same escapes. The asynchronous operations pass a
 * heap-allocated record through the callback's data pointer, and the callback that ends the
 * operation takes it over, frees it and reports the outcome.
 */
#include "platform/web/WebKitSupport.h"

#include "platform/foundation/Files.h"
#include "platform/web/DMWebView.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

namespace quill::platform::web {

namespace fd = quill::platform::foundation;

namespace {

// A folder as the prefix of the file: URLs inside it, ending in "/".
std::string folderURLPrefix(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // The conversion returns null for a path that is not absolute; the prefix is then empty, and
    // callers must check for that.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string prefix = uri ? uri : "";
    g_free(uri);
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    return prefix;
}

// The URL prefix as a content-blocker pattern: the pattern language's special characters
// are escaped, and the JSON string's own characters too.
std::string rulePattern(const std::string& prefix)
{
    std::string pattern = "^";
    for (char c : prefix) {
        if (std::string_view(".*+?()[]{}|^$\\").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    std::string json;
    for (char c : pattern) {
        if (c == '\\' || c == '"')
            json += '\\';
        json += c;
    }
    return json;
}

std::string rulesCachePath()
{
    // The string behind the fallback's c_str() is a temporary that lasts until the end of this
    // statement, long enough to be copied into `path`.
    const char* base = g_get_user_cache_dir();
    std::string path = std::string(base ? base : fd::temporaryDirectory().c_str()) + "/quillaria/page-rules";
    g_mkdir_with_parents(path.c_str(), 0700);
    return path;
}

WebKitUserContentFilterStore* rulesStore()
{
    // Made on first use and kept for the life of the process, so saves that are still running can
    // rely on it.
    static WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(rulesCachePath().c_str());
    return store;
}

// Filters by rule-set name. The map holds the reference that came with each compiled filter, so
// callers receive a borrowed pointer.
std::map<std::string, WebKitUserContentFilter*>& compiledRules()
{
    static std::map<std::string, WebKitUserContentFilter*> rules;
    return rules;
}

} // namespace

bool isPageMessageURL(std::string_view url) { return urlBeginsWith(url, "rte:") || urlBeginsWith(url, "x-twwebview:"); }

// The comparison is exact, including case: "about:blank#top" does not count.
bool isFrameInternalURL(std::string_view url) { return url == "about:blank" || url == "about:srcdoc"; }

ScriptResult scriptResultOf(JSCValue* value, const GError* error)
{
    // An error wins over a value, and stays the caller's to free.
    if (error)
        return {std::nullopt, fd::Error{"WebKitErrorDomain", error->code, error->message ? error->message : "the script failed"}};
    // The empty result has neither text nor error; a script that answers "" gives an empty string
    // instead, so the two can be told apart.
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value))
        return {};
    gchar* text = nullptr;
    // Strings must not go through JSON, which would put quotes around them and escape their
    // contents.
    if (jsc_value_is_string(value) || jsc_value_is_number(value) || jsc_value_is_boolean(value))
        text = jsc_value_to_string(value);
    else
        text = jsc_value_to_json(value, 0);
    if (!text)
        return {};
    std::string answer(text);
    g_free(text);
    return {std::move(answer), std::nullopt};
}

std::string terminationCause(WebKitWebProcessTerminationReason reason)
{
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "the page's web process crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "the page's web process ran out of memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "the page's web process was ended";
    }
    // Reached for a reason without a case above. With no default label, the compiler can still
    // warn about an enumerator that is not handled.
    return "the page's web process ended";
}

std::optional<std::string> baseFolderOfURL(const std::string& url)
{
    if (!urlBeginsWith(url, "file:"))
        return std::nullopt;
    // Percent escapes are decoded here, so the folder is a plain path; a URL that GLib cannot
    // convert gives nothing.
    gchar* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
    if (!path)
        return std::nullopt;
    std::string folder = path;
    g_free(path);
    if (url.back() != '/') {
        auto slash = folder.rfind('/');
        folder = slash == 0 ? "/" : folder.substr(0, slash);
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string normalizedURL(const std::string& url)
{
    // A folder URL is rebuilt from its path and keeps its closing slash. Reading the last
    // character is valid because a folder was found only if the URL begins with "file:".
    if (auto folder = baseFolderOfURL(url); folder && url.back() == '/')
        return folderURLPrefix(*folder);
    if (urlBeginsWith(url, "file:")) {
        // Decoding before encoding keeps existing escapes from being escaped again: "%20" becomes
        // a space and then "%20", not "%2520".
        gchar* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
        if (path) {
            gchar* again = g_filename_to_uri(path, nullptr, nullptr);
            std::string normal = again ? again : url;
            g_free(again);
            g_free(path);
            return normal;
        }
    }
    // Other URLs, and file: URLs that cannot be converted, come back unchanged.
    return url;
}

std::string fileAccessRulesJSON(const std::vector<std::string>& folders, bool blockRemoteLoads)
{
    // Order carries the meaning: the blocks come first, and each folder's "ignore-previous-rules"
    // lifts them for URLs that match it. A folder rule placed before the blocks would have no
    // effect.
    std::string json = R"([{"trigger":{"url-filter":"^file:"},"action":{"type":"block"}})";
    if (blockRemoteLoads) {
        // The rule language has no alternation: one rule per scheme.
        for (const char* scheme : {"^https?:", "^wss?:", "^ftp:"})
            json += std::string(R"(,{"trigger":{"url-filter":")") + scheme + R"("},"action":{"type":"block"}})";
    }
    for (const auto& folder : folders) {
        std::string prefix = folderURLPrefix(folder);
        // A folder without a URL must be skipped: its pattern would be just "^", which matches
        // every URL and would lift all the blocks.
        if (prefix.empty())
            continue;
        json += R"(,{"trigger":{"url-filter":")" + rulePattern(prefix) + R"("},"action":{"type":"ignore-previous-rules"}})";
    }
    return json + "]";
}

void withFileAccessRules(const std::vector<std::string>& folders, bool blockRemoteLoads,
                         std::function<void(WebKitUserContentFilter*, const std::string&)> ready)
{
    // `ready` may run before this function returns, when the rules are already compiled, or later
    // from the main loop. Callers must cope with both.
    std::string json = fileAccessRulesJSON(folders, blockRemoteLoads);
    // Rules are stored under a name made from their text, so that a set made once is found again.
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, json.c_str(), -1);
    // The name depends on the order of the folders too, since the digest is taken over the JSON
    // text.
    std::string name = std::string("rules-") + digest;
    g_free(digest);
    if (auto it = compiledRules().find(name); it != compiledRules().end()) {
        ready(it->second, {});
        return;
    }
    struct Call {
        std::string name;
        std::function<void(WebKitUserContentFilter*, const std::string&)> ready;
    };
    // g_bytes_new copies the text, so `json` may go out of scope while the save is still running.
    GBytes* bytes = g_bytes_new(json.data(), json.size());
    webkit_user_content_filter_store_save(
        rulesStore(), name.c_str(), bytes, nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
            // Taking ownership at once frees the record on both the failure and the success path.
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            GError* error = nullptr;
            WebKitUserContentFilter* rules = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
            if (!rules) {
                std::string failure = error ? error->message : "unknown error";
                if (error)
                    g_error_free(error);
                call->ready(nullptr, failure);
                return;
            }
            compiledRules()[call->name] = rules; // kept for the process
            call->ready(rules, {});
        },
        new Call{name, std::move(ready)});
    g_bytes_unref(bytes);
}

bool isFontFileData(std::string_view bytes)
{
    if (bytes.size() < 4)
        return false;
    std::string_view tag = bytes.substr(0, 4);
    // The first tag needs its explicit length: it begins with a zero byte, at which a view made
    // from the bare literal would end.
    return tag == std::string_view("\x00\x01\x00\x00", 4) || tag == "OTTO" || tag == "true" || tag == "typ1" || tag == "ttcf"
        || tag == "wOFF" || tag == "wOF2";
}

void registerFontScheme(std::function<std::vector<std::string>(WebKitWebView*)> foldersOfView)
{
    // The scheme stays registered for the life of the process, and so does its handler.
    static std::function<std::vector<std::string>(WebKitWebView*)> folders;
    folders = std::move(foldersOfView);
    // A C callback cannot capture, so the function object travels by address. Being static, it
    // outlives this call.
    auto* handler = &folders;
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(
        context, "myfont",
        [](WebKitURISchemeRequest* request, gpointer data) {
            auto& folders = *static_cast<std::function<std::vector<std::string>(WebKitWebView*)>*>(data);
            std::string url = webkit_uri_scheme_request_get_uri(request);
            // The folders are asked for at each request and for the view that made it, so views
            // can have different font folders.
            auto path = DMWebView::fontFilePathForURL(url, folders(webkit_uri_scheme_request_get_web_view(request)));
            std::optional<fd::Data> bytes;
            if (path)
                bytes = fd::readFile(*path, nullptr, std::size_t{64} << 20);
            // A missing path, an unreadable file and a file that is not a font end in the same "no
            // such font" error.
            if (!bytes || !isFontFileData(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
                GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s: no such font", url.c_str());
                webkit_uri_scheme_request_finish_error(request, error);
                g_error_free(error);
                return;
            }
            // The data moves to the heap so that the GBytes can point at it without a copy; the
            // free function deletes it when the last reference goes, which may be after this
            // callback.
            auto* copy = new fd::Data(std::move(*bytes));
            auto size = static_cast<gint64>(copy->size());
            GBytes* body = g_bytes_new_with_free_func(copy->data(), copy->size(), [](gpointer d) { delete static_cast<fd::Data*>(d); }, copy);
            GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
            g_bytes_unref(body);
            WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
            webkit_uri_scheme_response_set_content_type(response, "font/ttf");
            // The response takes over the headers, so they are not released here.
            SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
            // Browsers load fonts under the cross-origin rules, and the page's origin differs from
            // this scheme, so the answer has to allow it.
            soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
            webkit_uri_scheme_response_set_http_headers(response, headers);
            webkit_uri_scheme_request_finish_with_response(request, response);
            g_object_unref(response);
            g_object_unref(stream);
        },
        handler, nullptr);
    // The scheme takes part in cross-origin requests, yet counts as local, so that pages from
    // non-local origins cannot use it.
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "myfont");
    webkit_security_manager_register_uri_scheme_as_local(security, "myfont");
}

void snapshotToPNG(WebKitWebView* view, const std::string& pngPath, PageEngine::Done done)
{
    struct Call {
        std::string path;
        PageEngine::Done done;
    };
    // The full-document region takes in what is scrolled out of view.
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            GError* error = nullptr;
            GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, &error);
            std::optional<fd::Error> failure;
            // At most one failure is set: saving is tried only when there is a texture. The
            // error's fields are read behind a null check, with a fallback text.
            if (!texture)
                failure = fd::Error{"WebKitErrorDomain", error ? error->code : 0, call->path + ": " + (error ? error->message : "no snapshot")};
            else if (!gdk_texture_save_to_png(texture, call->path.c_str()))
                failure = fd::Error{"WebKitErrorDomain", 0, call->path + ": the snapshot could not be written"};
            if (texture)
                g_object_unref(texture);
            if (error)
                g_error_free(error);
            // Called last, after the texture and the error are released; an empty callback is
            // allowed.
            if (call->done)
                call->done(failure);
        },
        new Call{pngPath, std::move(done)});
}

void printViewToPDF(WebKitWebView* view, const std::string& pdfPath, double widthPoints, double heightPoints, PageEngine::Done done)
{
    struct Call {
        std::string path;
        PageEngine::Done done;
        // Set by "failed" and read by "finished", which WebKit emits after a failure as well.
        std::optional<fd::Error> failure;
    };
    auto* call = new Call{pdfPath, std::move(done), std::nullopt};
    GtkPrintSettings* settings = gtk_print_settings_new();
    // Selects GTK's file printer, so that the output goes to the URI below, without a dialog.
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gchar* uri = g_filename_to_uri(pdfPath.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri ? uri : "");
    g_free(uri);
    // Sizes are in points, 72 to the inch: 612 by 792 is a sheet of 8.5 by 11 inches.
    GtkPaperSize* paper = gtk_paper_size_new_custom("quill", "quill", widthPoints, heightPoints, GTK_UNIT_POINTS);
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_paper_size(setup, paper);
    for (auto side : {&gtk_page_setup_set_top_margin, &gtk_page_setup_set_bottom_margin, &gtk_page_setup_set_left_margin, &gtk_page_setup_set_right_margin})
        (*side)(setup, 0, GTK_UNIT_POINTS);
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    webkit_print_operation_set_print_settings(operation, settings);
    webkit_print_operation_set_page_setup(operation, setup);
    // The lambdas are stored as plain function pointers because G_CALLBACK is a cast, which a
    // lambda object does not accept.
    void (*failed)(WebKitPrintOperation*, GError*, gpointer) = [](WebKitPrintOperation*, GError* error, gpointer data) {
        auto* c = static_cast<Call*>(data);
        c->failure = fd::Error{"WebKitErrorDomain", error->code, c->path + ": " + error->message};
    };
    void (*finished)(WebKitPrintOperation*, gpointer) = [](WebKitPrintOperation* op, gpointer data) {
        // "finished" is the one place that frees the record; "failed" must leave it alone, as it
        // is still needed here.
        std::unique_ptr<Call> c(static_cast<Call*>(data));
        if (c->done)
            c->done(c->failure);
        // Printing goes on after printViewToPDF has returned, so the operation's first reference
        // is held until this point.
        g_object_unref(op);
    };
    // Both signals are connected before printing starts, so that neither can be missed.
    g_signal_connect(operation, "failed", G_CALLBACK(failed), call);
    g_signal_connect(operation, "finished", G_CALLBACK(finished), call);
    webkit_print_operation_print(operation);
    gtk_paper_size_free(paper);
    g_object_unref(setup);
    g_object_unref(settings);
}

} // namespace quill::platform::web
