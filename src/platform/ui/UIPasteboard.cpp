/*
 * Carries typed data between the program and the display's clipboard, translating pasteboard types
 * to MIME types through one table. Writes end in setItems, which offers one content provider per
 * format as a union; the clipboard's "changed" signal then advances the count and posts the
 * notification. Reads take two forms: dataForPasteboardType turns the main run loop until the
 * bytes arrive or the time limit passes, while readDataForMIMEType returns at once and reports
 * through a callback. Both keep their state in a shared_ptr that the pending GDK callback co-owns,
 * so an answer that comes late still finds it alive.
 */
#include "platform/ui/UIPasteboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Signals.h"
#include "platform/ui/Streams.h"

#include <gtk/gtk.h>

#include <chrono>

namespace quill::platform::ui {

namespace {

struct TypeFormat {
    const char* type;
    const char* mime;
};

// types() reports in this order. A type missing here is skipped when writing and gives nullopt
// when read by pasteboard type.
constexpr TypeFormat kFormats[] = {
    {UIPasteboardTypeHTML, "text/html"},
    {UIPasteboardTypeRTF, "text/rtf"},
    {UIPasteboardTypeUTF8PlainText, "text/plain;charset=utf-8"},
    {UIPasteboardTypePNG, "image/png"},
    {UIPasteboardTypeJPEG, "image/jpeg"},
};

// Reads one format of the clipboard into memory, waiting while the run loop turns.
std::optional<foundation::Data> readFormat(GdkClipboard* clipboard, const char* mime, double timeout)
{
    struct Read {
        bool done = false;
        std::optional<foundation::Data> data;
    };
    // Shared with the callbacks because the wait can time out while the read is still pending; a
    // late answer then writes here and not into a stack frame that is gone.
    auto read = std::make_shared<Read>();
    const char* mimes[] = {mime, nullptr};
    // GDK passes only a raw pointer, so a heap copy of the shared_ptr carries the ownership. The
    // callback wraps it in a unique_ptr, which frees it on both of its paths.
    auto* holder = new std::shared_ptr<Read>(read);
    gdk_clipboard_read_async(
        clipboard, mimes, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Read>> read(static_cast<std::shared_ptr<Read>*>(data));
            GInputStream* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
            // A failed read is marked done without data, which ends the wait at once instead of
            // letting it run to the deadline.
            if (!stream) {
                (*read)->done = true;
                return;
            }
            // The owner may be this process, which writes while the main loop turns.
            detail::readStreamAsync(stream, [read = *read](std::optional<foundation::Data> bytes) {
                read->data = std::move(bytes);
                read->done = true;
            });
            g_object_unref(stream);
        },
        holder);
    // The steady clock keeps the limit independent of changes to the wall clock. A timeout of 0
    // skips the loop and gives nullopt.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    // The answer is delivered through the main loop, so the loop has to turn here. Other handlers
    // can run meanwhile, and callers must expect state to change across this call.
    while (!read->done && std::chrono::steady_clock::now() < deadline)
        foundation::RunLoop::main().runOnce(0.01);
    // A timeout and a failed read look the same to the caller: nullopt.
    return read->data;
}

} // namespace

std::string mimeTypeForPasteboardType(const std::string& type)
{
    for (const auto& format : kFormats)
        if (type == format.type)
            return format.mime;
    return {};
}

UIPasteboard& UIPasteboard::generalPasteboard()
{
    // The "changed" handler holds a raw pointer to this object and is not disconnected, so the
    // object must not be destroyed. GTK has to be initialised before the first call, because the
    // default display's clipboard is fetched once and kept.
    static UIPasteboard* pasteboard = new UIPasteboard; // lives as long as the display
    return *pasteboard;
}

UIPasteboard::UIPasteboard() : clipboard_(gdk_display_get_clipboard(gdk_display_get_default()))
{
    g_signal_connect(clipboard_, "changed", G_CALLBACK(&UIPasteboard::changed), this);
}

void UIPasteboard::changed(GdkClipboard*, UIPasteboard* self)
{
    // Counted before posting, so an observer that reads changeCount() sees the new value.
    ++self->changeCount_;
    foundation::NotificationCenter::defaultCenter().postNotification(UIPasteboardChangedNotification, self);
}

void UIPasteboard::setItems(const std::vector<Item>& items)
{
    // Only the first item is written; further ones are ignored, and so are types without a MIME
    // type.
    std::vector<GdkContentProvider*> providers;
    if (!items.empty())
        for (const auto& [type, data] : items.front()) {
            std::string mime = mimeTypeForPasteboardType(type);
            if (mime.empty())
                continue;
            GBytes* bytes = g_bytes_new(data.data(), data.size());
            providers.push_back(gdk_content_provider_new_for_bytes(mime.c_str(), bytes));
            // Text goes out under two names for programs that ask without a charset: a single text
            // entry gives two providers over the same bytes.
            if (type == UIPasteboardTypeUTF8PlainText)
                providers.push_back(gdk_content_provider_new_for_bytes("text/plain", bytes));
            // Each provider holds its own reference to the bytes.
            g_bytes_unref(bytes);
        }
    // With no usable format the clipboard is cleared, not left with its former content.
    if (providers.empty()) {
        gdk_clipboard_set_content(clipboard_, nullptr);
        return;
    }
    // The union takes over the references to the providers, so they are not released here. The
    // clipboard takes its own reference to the union, and the local one is dropped below.
    GdkContentProvider* union_ = gdk_content_provider_new_union(providers.data(), providers.size());
    gdk_clipboard_set_content(clipboard_, union_);
    g_object_unref(union_);
}

void UIPasteboard::setData(const foundation::Data& data, const std::string& type) { setItems({Item{{type, data}}}); }

void UIPasteboard::setString(const std::string& text)
{
    setData(foundation::Data(text), UIPasteboardTypeUTF8PlainText);
}

void UIPasteboard::setImage(const graphics::UIImage& image)
{
    // If the image yields no PNG data, the clipboard keeps what it had.
    if (auto png = image.dataForPNGRepresentation())
        setData(*png, UIPasteboardTypePNG);
}

std::vector<std::string> UIPasteboard::types() const
{
    std::vector<std::string> types;
    GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard_);
    for (const auto& format : kFormats) {
        bool offered = gdk_content_formats_contain_mime_type(formats, format.mime);
        // Text counts as offered in any of three forms: with the charset, as "text/plain", or as a
        // GLib string value. The std::string makes this a comparison of characters, not of
        // pointers.
        if (!offered && std::string(format.type) == UIPasteboardTypeUTF8PlainText)
            offered = gdk_content_formats_contain_mime_type(formats, "text/plain") ||
                      gdk_content_formats_contain_gtype(formats, G_TYPE_STRING);
        if (offered)
            types.emplace_back(format.type);
    }
    return types;
}

bool UIPasteboard::containsPasteboardType(const std::string& type) const
{
    for (const auto& t : types())
        if (t == type)
            return true;
    return false;
}

bool UIPasteboard::hasStrings() const { return containsPasteboardType(UIPasteboardTypeUTF8PlainText); }

bool UIPasteboard::hasImages() const
{
    return containsPasteboardType(UIPasteboardTypePNG) || containsPasteboardType(UIPasteboardTypeJPEG);
}

std::optional<foundation::Data> UIPasteboard::dataForPasteboardType(const std::string& type) const
{
    std::string mime = mimeTypeForPasteboardType(type);
    if (mime.empty())
        return std::nullopt;
    // Checking the offered formats first answers at once for an absent type, without starting a
    // read and waiting.
    GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard_);
    if (type == UIPasteboardTypeUTF8PlainText && !gdk_content_formats_contain_mime_type(formats, mime.c_str()))
        mime = "text/plain"; // what other programs offer
    if (!gdk_content_formats_contain_mime_type(formats, mime.c_str()))
        return std::nullopt;
    return readFormat(clipboard_, mime.c_str(), readTimeout_);
}

std::optional<std::string> UIPasteboard::string() const
{
    auto data = dataForPasteboardType(UIPasteboardTypeUTF8PlainText);
    if (!data)
        return std::nullopt;
    return std::string(*data);
}

std::shared_ptr<const graphics::UIImage> UIPasteboard::image() const
{
    // JPEG is tried when PNG is absent, fails or does not decode. Each attempt has its own time
    // limit, so with both offered and the default of 5 seconds this can wait about 10.
    for (const char* type : {UIPasteboardTypePNG, UIPasteboardTypeJPEG})
        if (auto data = dataForPasteboardType(type))
            if (auto image = graphics::UIImage::imageWithData(*data))
                return image;
    return nullptr;
}

std::vector<std::string> UIPasteboard::mimeTypes() const
{
    // The union call consumes the reference it is given, while the clipboard only lends its
    // formats; hence the extra ref.
    GdkContentFormats* formats =
        gdk_content_formats_union_serialize_mime_types(gdk_content_formats_ref(gdk_clipboard_get_formats(clipboard_)));
    gsize count = 0;
    const char* const* mimes = gdk_content_formats_get_mime_types(formats, &count);
    // The strings belong to `formats`, so they are copied before it is released.
    std::vector<std::string> types(mimes, mimes + count);
    gdk_content_formats_unref(formats);
    return types;
}

std::function<void()> UIPasteboard::readDataForMIMEType(const std::string& mimeType, std::size_t maximumBytes,
                                                        std::function<void(std::optional<foundation::Data>)> done) const
{
    // State shared by the GDK callback, the stream reader and the returned cancel function; the
    // last of them to go releases the cancellable.
    struct Reading {
        bool cancelled = false;
        std::size_t maximumBytes;
        std::function<void(std::optional<foundation::Data>)> done;
        GCancellable* cancellable = g_cancellable_new();
        ~Reading() { g_object_unref(cancellable); }
        void finish(std::optional<foundation::Data> bytes)
        {
            // Cancelling makes the pending operation end with an error, which would otherwise
            // reach `done` as nullopt.
            if (!cancelled)
                done(std::move(bytes));
        }
    };
    auto reading = std::make_shared<Reading>();
    reading->maximumBytes = maximumBytes;
    reading->done = std::move(done);
    const char* mimes[] = {mimeType.c_str(), nullptr};
    gdk_clipboard_read_async(
        clipboard_, mimes, G_PRIORITY_DEFAULT, reading->cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Reading>> holder(static_cast<std::shared_ptr<Reading>*>(data));
            std::shared_ptr<Reading> reading = *holder;
            GInputStream* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
            if (!stream) {
                reading->finish(std::nullopt);
                return;
            }
            // The same cancellable serves both stages, so cancelling works while waiting for the
            // owner and while the bytes arrive.
            detail::readStreamAsync(
                stream, [reading](std::optional<foundation::Data> bytes) { reading->finish(std::move(bytes)); },
                reading->maximumBytes, reading->cancellable);
            g_object_unref(stream);
        },
        new std::shared_ptr<Reading>(reading));
    // The flag is set first, so whatever the cancellation sets off already finds it. The function
    // owns the state, so it can be called after the read has ended; keeping it also keeps `done`
    // and its captures alive.
    return [reading] {
        reading->cancelled = true;
        g_cancellable_cancel(reading->cancellable);
    };
}

} // namespace quill::platform::ui
