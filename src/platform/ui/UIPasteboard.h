#pragma once

#include "platform/foundation/Data.h"
#include "platform/graphics/UIImage.h"

#include <gdk/gdk.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::platform::ui {

// Posted (object: the pasteboard) when the clipboard's content changes, from here or elsewhere.
inline constexpr const char* UIPasteboardChangedNotification = "UIPasteboardChangedNotification";

// Pasteboard types, as the documents name them, and the clipboard formats they travel as.
inline constexpr const char* UIPasteboardTypeHTML = "public.html";
inline constexpr const char* UIPasteboardTypeRTF = "public.rtf";
inline constexpr const char* UIPasteboardTypeUTF8PlainText = "public.utf8-plain-text";
inline constexpr const char* UIPasteboardTypePNG = "public.png";
inline constexpr const char* UIPasteboardTypeJPEG = "public.jpeg";
// The MIME type of a pasteboard type; empty for a type the clipboard cannot carry.
std::string mimeTypeForPasteboardType(const std::string& type);

// The general pasteboard over the display's clipboard (GdkClipboard): one item of typed data
// (HTML, RTF, UTF-8 text, PNG, JPEG), offered to other programs in those formats (text also as
// plain text). Reading waits for the owner's answer while the run loop turns, at most
// `readTimeout` seconds. Main thread only.
class UIPasteboard {
public:
    static UIPasteboard& generalPasteboard();

    using Item = std::map<std::string, foundation::Data>; // pasteboard type -> bytes

    // Replaces the content with one item.
    void setItems(const std::vector<Item>& items);
    void setData(const foundation::Data& data, const std::string& type);
    void setString(const std::string& text);
    // PNG data of the image.
    void setImage(const graphics::UIImage& image);

    // The pasteboard types on offer now.
    std::vector<std::string> types() const;
    bool containsPasteboardType(const std::string& type) const;
    bool hasStrings() const;
    bool hasImages() const;
    std::optional<foundation::Data> dataForPasteboardType(const std::string& type) const;
    std::optional<std::string> string() const;
    std::shared_ptr<const graphics::UIImage> image() const;

    // --- Reading without waiting (paste), by MIME type.
    // The MIME types the clipboard can give now: those its owner offers and those GTK makes
    // of them ("text/plain;charset=utf-8" of a string).
    std::vector<std::string> mimeTypes() const;
    // Starts reading one MIME type; `done` runs once, later, on the main thread, with the
    // bytes, or nullopt when the clipboard cannot give the type, the owner fails or sends more
    // than `maximumBytes`. An owner that never answers never calls it: the caller sets its own
    // time limit. The answer cancels the reading; `done` then never runs.
    std::function<void()> readDataForMIMEType(const std::string& mimeType, std::size_t maximumBytes,
                                              std::function<void(std::optional<foundation::Data>)> done) const;

    // Counts the changes seen since start.
    std::int64_t changeCount() const { return changeCount_; }
    double readTimeout() const { return readTimeout_; }
    void setReadTimeout(double seconds) { readTimeout_ = seconds; }

    GdkClipboard* clipboard() const { return clipboard_; }

private:
    UIPasteboard();
    static void changed(GdkClipboard*, UIPasteboard* self);

    GdkClipboard* clipboard_;
    std::int64_t changeCount_ = 0;
    double readTimeout_ = 5;
};

} // namespace quill::platform::ui
