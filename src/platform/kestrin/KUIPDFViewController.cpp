/*
 * Shows a PDF in a scrolled window, writes its first page to a PNG and prints PDF files, with
 * poppler doing the page drawing. A viewer owns its document and window; its drawing area is given
 * a height computed from the page sizes, and that height is computed again whenever the width
 * changes. Closing runs the callback and hides the window, while the widgets and the document last
 * until the viewer is destroyed. Printing opens its own copy of the document and needs no viewer.
 */
#include "platform/kestrin/KUIPDFViewController.h"

#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quill::platform::kestrin {

namespace fd = quill::platform::foundation;

namespace {

constexpr const char* ErrorDomain = "KUIPDFViewErrorDomain";
// Grey between the pages, as a viewer shows them.
constexpr double PageGap = 12;

// Poppler takes a URI, so the path is converted first, which fails for a relative path. Either
// step can set the error; the caller owns the document returned and must unref it.
PopplerDocument* openDocument(const std::string& path, fd::Error* error)
{
    GError* gerror = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &gerror);
    PopplerDocument* document = uri ? poppler_document_new_from_file(uri, nullptr, &gerror) : nullptr;
    g_free(uri);
    if (!document)
        fd::fail(error, ErrorDomain, 1, path + ": " + (gerror ? gerror->message : "not a PDF file"));
    if (gerror)
        g_error_free(gerror);
    return document;
}

// The height of all pages drawn `width` wide, with the gaps.
double pagesHeight(PopplerDocument* document, double width)
{
    // Must add up the same way as drawDocument, or the last page is cut off or followed by empty
    // space. For one 595 by 842 page at width 720 the scale is 696 / 595, so the total is 12 +
    // 984.9 + 12, about 1009.
    double total = PageGap;
    for (int i = 0, n = poppler_document_get_n_pages(document); i < n; ++i) {
        PopplerPage* page = poppler_document_get_page(document, i);
        double w = 1, h = 1;
        poppler_page_get_size(page, &w, &h);
        // Poppler hands out a new reference for each page, so it is released on every turn of the
        // loop.
        g_object_unref(page);
        total += h * (width - 2 * PageGap) / std::max(w, 1.0) + PageGap;
    }
    return total;
}

// Draws the pages one below the other, each as wide as `width` less the gaps.
void drawDocument(PopplerDocument* document, cairo_t* cr, double width)
{
    cairo_set_source_rgb(cr, 0.82, 0.82, 0.82);
    cairo_paint(cr);
    double y = PageGap;
    for (int i = 0, n = poppler_document_get_n_pages(document); i < n; ++i) {
        PopplerPage* page = poppler_document_get_page(document, i);
        double w = 1, h = 1;
        poppler_page_get_size(page, &w, &h);
        double scale = (width - 2 * PageGap) / std::max(w, 1.0);
        // Saved and restored around each page so that one page's offset and scale do not add to
        // the next one's.
        cairo_save(cr);
        cairo_translate(cr, PageGap, y);
        cairo_scale(cr, scale, scale);
        cairo_rectangle(cr, 0, 0, w, h);
        // Poppler draws just the page's content, so without this white sheet the grey would show
        // through.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        poppler_page_render(page, cr);
        cairo_restore(cr);
        g_object_unref(page);
        y += h * scale + PageGap;
    }
}

// One page of a print: the PDF page scaled to fit the printable area.
void drawPrintedPage(GtkPrintOperation*, GtkPrintContext* context, int index, gpointer data)
{
    auto* document = static_cast<PopplerDocument*>(data);
    PopplerPage* page = poppler_document_get_page(document, index);
    if (!page)
        return;
    double w = 1, h = 1;
    poppler_page_get_size(page, &w, &h);
    // The smaller ratio keeps the whole page on the paper. A 595 by 842 page on a 500 by 700 area
    // gets min(0.840, 0.831), so it fills the height and leaves a strip free at the right.
    double scale = std::min(gtk_print_context_get_width(context) / w, gtk_print_context_get_height(context) / h);
    cairo_t* cr = gtk_print_context_get_cairo_context(context);
    cairo_scale(cr, scale, scale);
    poppler_page_render_for_printing(page, cr);
    g_object_unref(page);
}

} // namespace

std::shared_ptr<KUIPDFViewController> KUIPDFViewController::open(const std::string& path, const std::string& title, CloseCallback onClose,
                                                                 fd::Error* error)
{
    // Checked before any widget is made, since GTK cannot create a window without a display. On
    // either failure return the close callback is not run.
    if (!gtk_is_initialized() && !gtk_init_check()) {
        fd::fail(error, ErrorDomain, 2, "cannot show the PDF: no display could be opened");
        return nullptr;
    }
    PopplerDocument* document = openDocument(path, error);
    if (!document)
        return nullptr;
    auto viewer = std::make_shared<KUIPDFViewController>(PassKey{});
    viewer->path_ = path;
    viewer->document_ = document;
    viewer->onClose_ = std::move(onClose);
    viewer->window_ = GTK_WINDOW(gtk_window_new());
    // A reference of the viewer's own, besides the one GTK keeps for a toplevel, so window_ stays
    // valid until the destructor drops it.
    g_object_ref_sink(viewer->window_);
    gtk_window_set_title(viewer->window_, title.c_str());
    gtk_window_set_default_size(viewer->window_, 720, 900);
    GtkWidget* scroller = gtk_scrolled_window_new();
    viewer->pageView_ = gtk_drawing_area_new();
    // The widgets get a plain pointer, not a shared one, so they do not keep the viewer alive. The
    // destructor has to take the window down for that reason.
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(viewer->pageView_), &KUIPDFViewController::drawPages, viewer.get(), nullptr);
    gtk_widget_set_hexpand(viewer->pageView_, TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), viewer->pageView_);
    gtk_window_set_child(viewer->window_, scroller);
    // Gives the scroller a height for the default width before the first layout; the "resize"
    // handler corrects it afterwards.
    viewer->resizePages(720);
    std::weak_ptr<KUIPDFViewController> weak = viewer;
    g_signal_connect(viewer->pageView_, "resize", G_CALLBACK(+[](GtkDrawingArea*, int width, int, gpointer data) {
                         static_cast<KUIPDFViewController*>(data)->resizePages(width);
                     }),
                     viewer.get());
    // The window's close button closes the viewer (the callback runs) and then the window.
    g_signal_connect(viewer->window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                         auto* self = static_cast<KUIPDFViewController*>(data);
                         if (!self->closed_) {
                             // The close callback may drop the last outside reference, so the
                             // viewer is held until the handler is done with it.
                             auto keep = self->shared_from_this();
                             self->close();
                         }
                         // TRUE stops GTK from destroying the window itself; close() has hidden it
                         // and the destructor destroys it.
                         return TRUE;
                     }),
                     viewer.get());
    gtk_window_present(viewer->window_);
    return viewer;
}

KUIPDFViewController::~KUIPDFViewController()
{
    if (window_) {
        // Handlers go first, so that destroying the window cannot call back into a viewer that is
        // being destroyed. The page view belongs to the window and must be handled before it.
        g_signal_handlers_disconnect_by_data(window_, this);
        if (pageView_)
            g_signal_handlers_disconnect_by_data(pageView_, this);
        gtk_window_destroy(window_);
        g_object_unref(window_);
    }
    if (document_)
        g_object_unref(document_);
}

int KUIPDFViewController::pageCount() const { return document_ ? poppler_document_get_n_pages(document_) : 0; }

void KUIPDFViewController::resizePages(int width)
{
    // The width request stays at -1, so the window can still be made narrower. A width of 0,
    // before there is a layout, is ignored.
    if (document_ && width > 0)
        gtk_widget_set_size_request(pageView_, -1, int(std::ceil(pagesHeight(document_, width))));
}

void KUIPDFViewController::drawPages(GtkDrawingArea*, cairo_t* cr, int width, int, gpointer self)
{
    auto* viewer = static_cast<KUIPDFViewController*>(self);
    if (viewer->document_)
        drawDocument(viewer->document_, cr, width);
}

bool KUIPDFViewController::writePageSnapshotToPNG(const std::string& pngPath, int width, fd::Error* error) const
{
    if (!document_ || poppler_document_get_n_pages(document_) == 0)
        return fd::fail(error, ErrorDomain, 3, path_ + ": the PDF has no page to show");
    PopplerPage* page = poppler_document_get_page(document_, 0);
    double w = 1, h = 1;
    poppler_page_get_size(page, &w, &h);
    // The height follows from the width: a 600 by 900 page at width 300 has scale 0.5 and gives a
    // 300 by 450 image. No window is involved.
    double scale = width / std::max(w, 1.0);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, std::max(1, int(std::ceil(h * scale))));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    poppler_page_render(page, cr);
    cairo_destroy(cr);
    g_object_unref(page);
    // A surface carries its error state, so a failure to create it is also reported here.
    cairo_status_t status = cairo_surface_write_to_png(surface, pngPath.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return fd::fail(error, ErrorDomain, 4, pngPath + ": " + cairo_status_to_string(status));
    return true;
}

void KUIPDFViewController::close()
{
    if (closed_)
        return;
    // Set before the callback, so a callback that calls close() again returns at once.
    closed_ = true;
    auto keep = shared_from_this();
    if (onClose_) {
        // Moved out so that whatever the callback captured is released once it has run.
        auto callback = std::move(onClose_);
        callback(*this);
    }
    // Hidden after the callback, which can therefore still use the window and the page view.
    if (window_)
        gtk_widget_set_visible(GTK_WIDGET(window_), FALSE);
}

void printPDFDocument(const std::string& path, const std::string& printName, GtkWindow* parent, GtkPrintOperationAction action,
                      const std::string& exportPath, std::function<void(const std::optional<fd::Error>&)> completion)
{
    fd::Error error;
    PopplerDocument* document = openDocument(path, &error);
    if (!document) {
        if (completion)
            completion(error);
        return;
    }
    GtkPrintOperation* operation = gtk_print_operation_new();
    gtk_print_operation_set_job_name(operation, printName.c_str());
    gtk_print_operation_set_n_pages(operation, poppler_document_get_n_pages(document));
    gtk_print_operation_set_embed_page_setup(operation, TRUE);
    if (!exportPath.empty())
        gtk_print_operation_set_export_filename(operation, exportPath.c_str());
    // The handler borrows the document, so it must stay alive until the run below has returned.
    // Asynchronous running is not turned on, so that call blocks until the printing is over.
    g_signal_connect(operation, "draw-page", G_CALLBACK(drawPrintedPage), document);
    GError* gerror = nullptr;
    GtkPrintOperationResult result = gtk_print_operation_run(operation, action, parent, &gerror);
    std::optional<fd::Error> failure;
    // A cancelled print is not an error: the completion then gets an empty value, as it does after
    // success.
    if (result == GTK_PRINT_OPERATION_RESULT_ERROR)
        failure = fd::Error{ErrorDomain, 5, path + ": printing failed: " + (gerror ? gerror->message : "unknown error")};
    if (gerror)
        g_error_free(gerror);
    g_object_unref(operation);
    g_object_unref(document);
    if (completion)
        completion(failure);
}

} // namespace quill::platform::kestrin
