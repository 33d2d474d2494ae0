#include "platform/ui/Streams.h"

#include <memory>
#include <string>

namespace quill::platform::ui::detail {

void readStreamAsync(GInputStream* stream, std::function<void(std::optional<foundation::Data>)> done)
{
    using Done = std::function<void(std::optional<foundation::Data>)>;
    GOutputStream* memory = g_memory_output_stream_new_resizable();
    g_output_stream_splice_async(
        memory, stream, GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
        G_PRIORITY_DEFAULT, nullptr,
        [](GObject* target, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            std::optional<foundation::Data> bytes;
            if (g_output_stream_splice_finish(G_OUTPUT_STREAM(target), result, nullptr) >= 0) {
                GBytes* stolen = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(target));
                gsize size = 0;
                const char* p = static_cast<const char*>(g_bytes_get_data(stolen, &size));
                bytes = foundation::Data(std::string(p ? p : "", size));
                g_bytes_unref(stolen);
            }
            (*done)(std::move(bytes));
        },
        new Done(std::move(done)));
    g_object_unref(memory);
}

} // namespace quill::platform::ui::detail
