#pragma once

#include "platform/foundation/Error.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _PopplerDocument PopplerDocument;

namespace quill::platform::kestrin {

// The PDF viewer: a window that shows every page of a PDF file one below the other, drawn with
// poppler at the window's width. Closing it calls the close callback with the viewer (whose page
// view can still be drawn). Main thread only.
class KUIPDFViewController : public std::enable_shared_from_this<KUIPDFViewController> {
public:
    using CloseCallback = std::function<void(KUIPDFViewController& viewer)>;

    // Opens the file (no password) in a new window titled `title`; nullptr, with the reason, when
    // it is not a PDF that can be read or there is no display.
    static std::shared_ptr<KUIPDFViewController> open(const std::string& path, const std::string& title, CloseCallback onClose,
                                                      foundation::Error* error);
    ~KUIPDFViewController();

    GtkWindow* window() const { return window_; }
    GtkWidget* pageView() const { return pageView_; }
    int pageCount() const;
    const std::string& path() const { return path_; }
    // Marks the document as a document's preview rather than a PDF file of the browser.
    bool isPreview() const { return preview_; }
    void setPreview(bool preview) { preview_ = preview; }

    // The first page as the viewer shows it, `width` pixels wide, into a PNG file.
    bool writePageSnapshotToPNG(const std::string& pngPath, int width, foundation::Error* error) const;
    // Closes the window; the close callback runs once.
    void close();

    struct PassKey {
    private:
        friend class KUIPDFViewController;
        PassKey() = default;
    };
    KUIPDFViewController(PassKey) {}

private:
    static void drawPages(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer self);
    void resizePages(int width);

    std::string path_;
    PopplerDocument* document_ = nullptr;
    GtkWindow* window_ = nullptr;
    GtkWidget* pageView_ = nullptr;
    CloseCallback onClose_;
    bool preview_ = false;
    bool closed_ = false;
};

// Prints the pages of a PDF file with the desktop's print dialog (GtkPrintOperation), each page
// scaled to fit the paper. With GTK_PRINT_OPERATION_ACTION_EXPORT and `exportPath` it writes the
// printed pages to that PDF file without a dialog. The completion gets the failure, if any.
void printPDFDocument(const std::string& path, const std::string& printName, GtkWindow* parent, GtkPrintOperationAction action,
                      const std::string& exportPath, std::function<void(const std::optional<foundation::Error>&)> completion);

} // namespace quill::platform::kestrin
