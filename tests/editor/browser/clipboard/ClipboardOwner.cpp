// Another application that has copied something: it owns the display's clipboard with the
// types its arguments name and serves them to whoever pastes. Each argument is "MIME=FILE" (the
// file's bytes as that type) or "MIME=never" (a type on offer whose bytes never come). It
// prints "ready" once the clipboard is its own and keeps it until its standard input closes.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A content provider that offers one type and never writes it.
struct SilentProvider {
    GdkContentProvider parent;
    char* mime;
    GPtrArray* pending; // the writes asked for, never finished
};
struct SilentProviderClass {
    GdkContentProviderClass parent;
};

G_DEFINE_TYPE(SilentProvider, silent_provider, GDK_TYPE_CONTENT_PROVIDER)

GdkContentFormats* silentFormats(GdkContentProvider* provider)
{
    const char* mimes[] = {reinterpret_cast<SilentProvider*>(provider)->mime};
    return gdk_content_formats_new(mimes, 1);
}

void silentWrite(GdkContentProvider* provider, const char*, GOutputStream*, int, GCancellable* cancellable,
                 GAsyncReadyCallback callback, gpointer data)
{
    g_ptr_array_add(reinterpret_cast<SilentProvider*>(provider)->pending, g_task_new(provider, cancellable, callback, data));
}

gboolean silentFinish(GdkContentProvider*, GAsyncResult* result, GError** error)
{
    return g_task_propagate_boolean(G_TASK(result), error);
}

void silent_provider_init(SilentProvider* self) { self->pending = g_ptr_array_new_with_free_func(g_object_unref); }

void silent_provider_class_init(SilentProviderClass* klass)
{
    auto* provider = GDK_CONTENT_PROVIDER_CLASS(klass);
    provider->ref_formats = silentFormats;
    provider->write_mime_type_async = silentWrite;
    provider->write_mime_type_finish = silentFinish;
}

GdkContentProvider* silentProvider(const std::string& mime)
{
    auto* provider = static_cast<SilentProvider*>(g_object_new(silent_provider_get_type(), nullptr));
    provider->mime = g_strdup(mime.c_str());
    return GDK_CONTENT_PROVIDER(provider);
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init();
    std::vector<GdkContentProvider*> providers;
    for (int i = 1; i < argc; ++i) {
        const char* equals = std::strrchr(argv[i], '='); // a MIME type may hold "=" (charset=utf-8)
        if (!equals) {
            std::fprintf(stderr, "clipboard_owner: an argument is MIME=FILE or MIME=never, not %s\n", argv[i]);
            return 2;
        }
        const std::string mime(argv[i], static_cast<std::size_t>(equals - argv[i])), source(equals + 1);
        if (source == "never") {
            providers.push_back(silentProvider(mime));
            continue;
        }
        gchar* contents = nullptr;
        gsize length = 0;
        if (!g_file_get_contents(source.c_str(), &contents, &length, nullptr)) {
            std::fprintf(stderr, "clipboard_owner: cannot read %s\n", source.c_str());
            return 2;
        }
        GBytes* bytes = g_bytes_new_take(contents, length);
        providers.push_back(gdk_content_provider_new_for_bytes(mime.c_str(), bytes));
        g_bytes_unref(bytes);
    }
    GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
    GdkContentProvider* content = gdk_content_provider_new_union(providers.data(), providers.size());
    gdk_clipboard_set_content(clipboard, content);
    g_object_unref(content);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), [](GIOChannel* channel, GIOCondition, gpointer loop) -> gboolean {
        char buffer[64];
        gsize read = 0;
        if (g_io_channel_read_chars(channel, buffer, sizeof buffer, &read, nullptr) == G_IO_STATUS_NORMAL && read > 0)
            return TRUE;
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return FALSE;
    }, loop);
    // The clipboard is ours once the display has been told; a round trip makes sure.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::printf("ready\n");
    std::fflush(stdout);
    g_main_loop_run(loop);
    return 0;
}
