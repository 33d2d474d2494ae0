/*
 * Collects a stream piece by piece through asynchronous reads. One StreamReading holds the whole
 * state and passes from each read to its callback and on to the next read, so one read is pending
 * at a time.
 */
#include "platform/ui/Streams.h"

#include <memory>
#include <string>

namespace quill::platform::ui::detail {

namespace {

constexpr gsize PieceSize = 64 * 1024;

struct StreamReading {
    GInputStream* stream;
    GCancellable* cancellable;
    std::size_t maximumBytes;
    std::string bytes;
    std::function<void(std::optional<foundation::Data>)> done;

    // Runs on success, failure and overrun alike, after done has returned. The asynchronous close
    // keeps its own reference to the stream, so ours can go at once.
    ~StreamReading()
    {
        g_input_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
        g_object_unref(stream);
        if (cancellable)
            g_object_unref(cancellable);
    }
};

void readPiece(std::unique_ptr<StreamReading> reading)
{
    // GLib carries a raw pointer; the callback puts it back into a unique_ptr.
    StreamReading* r = reading.release();
    g_input_stream_read_bytes_async(
        r->stream, PieceSize, G_PRIORITY_DEFAULT, r->cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<StreamReading> reading(static_cast<StreamReading*>(data));
            GBytes* piece = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
            if (!piece) {
                reading->done(std::nullopt);
                return;
            }
            gsize size = 0;
            const char* p = static_cast<const char*>(g_bytes_get_data(piece, &size));
            // An empty piece marks the end of the stream, while null above means an error or a
            // cancellation.
            if (size == 0) {
                g_bytes_unref(piece);
                reading->done(foundation::Data(std::move(reading->bytes)));
                return;
            }
            // Subtracting avoids an overflow, as the bytes held never exceed the maximum. With 90
            // of 100 held, 10 more fit and 11 do not.
            const bool tooMany = size > reading->maximumBytes - reading->bytes.size();
            if (!tooMany)
                reading->bytes.append(p, size);
            g_bytes_unref(piece);
            if (tooMany) {
                reading->done(std::nullopt);
                return;
            }
            readPiece(std::move(reading));
        },
        r);
}

} // namespace

void readStreamAsync(GInputStream* stream, std::function<void(std::optional<foundation::Data>)> done,
                     std::size_t maximumBytes, GCancellable* cancellable)
{
    auto reading = std::make_unique<StreamReading>();
    reading->stream = G_INPUT_STREAM(g_object_ref(stream));
    reading->cancellable = cancellable ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr;
    reading->maximumBytes = maximumBytes;
    reading->done = std::move(done);
    readPiece(std::move(reading));
}

} // namespace quill::platform::ui::detail
