/*
 * Turns one HTML source page into a paginated PDF. renderToFile makes a Job, sets it as the web
 * view's delegate and loads the HTML; when the load ends, the Job prints through WebKitGTK to a
 * scratch file, and copyPagesOntoPaper redraws that file's pages with cairo at the exact paper
 * size. Load, print and timer events come later from the main loop, so the timer and print
 * callbacks hold the Job weakly, and its ended flag lets through one outcome at most. The renderer
 * owns the Job; the Job points back without owning.
 */
#include "platform/kestrin/DLPRRenderer.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/WebKitPageEngine.h"

#include <cairo-pdf.h>
#include <glib/gstdio.h>
#include <poppler.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <utility>

namespace quill::platform::kestrin {

namespace fd = quill::platform::foundation;

namespace {

// Codes 1 to 10 go with this domain, one for each place below that reports a failure of its own.
constexpr const char* ErrorDomain = "DLPRRendererErrorDomain";
// WebKit prints a CSS pixel as 0.8 pt; this print scale brings it to the screen's 0.75 pt.
constexpr double PrintScalePercent = 93.75;
// A page that has not loaded and printed by then has failed.
constexpr double JobTimeLimit = 300;

// Frees the GLib error on every way out of a function. GLib leaves the pointer null on success,
// and message() then falls back to a fixed text.
struct GErrorHolder {
    GError* error = nullptr;
    ~GErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
    std::string message() const { return error ? error->message : "unknown error"; }
};

} // namespace

// State of one run, held by the renderer's job_ until the next renderToFile or the renderer's end.
// The scratch files last only as long as the Job does.
struct DLPRRenderer::Job : web::DMWebViewDelegate {
    DLPRRenderer* renderer = nullptr;
    std::string outputPath;  // empty: the bytes are asked for
    std::string scratchFolder;
    std::shared_ptr<DLPRSourcePage> page;
    std::shared_ptr<fd::Timer> timeLimit;
    // Set on failure, success or cancel(). Later load, print and timer events check it and return,
    // so the delegate does not hear of the same job's end twice.
    bool ended = false;

    ~Job() override
    {
        if (timeLimit)
            timeLimit->invalidate();
        if (!scratchFolder.empty()) {
            // The error_code overload reports file errors without throwing; an exception leaving a
            // destructor would end the program.
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder, ignored);
        }
    }

    void webViewDidFinishLoad(web::DMWebView&) override
    {
        if (ended)
            return;
        auto* delegate = renderer->delegate_;
        if (delegate)
            delegate->renderer_didLoadPageAtIndex(*renderer, 0);
        // Checked again because the delegate may have called cancel() in the callback just made.
        if (!ended)
            print();
    }

    void webView(web::DMWebView&, const fd::Error& error) override { fail(error); }

    void fail(const fd::Error& error)
    {
        if (ended)
            return;
        // Set before the delegate is called, so a second failure raised from inside its callback
        // is dropped.
        ended = true;
        auto* self = renderer;
        if (auto* delegate = self->delegate_)
            delegate->renderer_failedWithError(*self, error);
    }

    void print();
    void printed(std::optional<fd::Error> failure);
};

// Starts printing the loaded page to printed.pdf in a new scratch folder, without a dialog. The
// result comes later through the "finished" handler, which calls printed().
void DLPRRenderer::Job::print()
{
    // The print operation needs the WebKitWebView widget, which is reached through the WebKit
    // engine; with another engine the job fails with code 1.
    auto* engine = dynamic_cast<web::WebKitPageEngine*>(&renderer->webView_->realWebView());
    if (!engine)
        return fail(fd::Error{ErrorDomain, 1, "the web view's engine cannot print"});
    GErrorHolder error;
    gchar* folder = g_dir_make_tmp("quill-print-XXXXXX", &error.error);
    if (!folder)
        return fail(fd::Error{ErrorDomain, 2, "cannot make a folder to print in: " + error.message()});
    // Stored at once, so that the Job's destructor removes the folder however the job ends.
    scratchFolder = folder;
    g_free(folder);
    std::string printedPath = scratchFolder + "/printed.pdf";

    auto* view = WEBKIT_WEB_VIEW(engine->widget());
    webkit_settings_set_print_backgrounds(webkit_web_view_get_settings(view), TRUE);

    auto paper = page->paperSize();
    auto margins = page->margins();
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gchar* uri = g_filename_to_uri(printedPath.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri ? uri : "");
    g_free(uri);
    gtk_print_settings_set_scale(settings, PrintScalePercent);
    GtkPaperSize* paperSize = gtk_paper_size_new_custom("quill-paper", "quill-paper", paper.width, paper.height, GTK_UNIT_POINTS);
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_paper_size(setup, paperSize);
    gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
    // The print scale shrinks the margins with the content; they are given enlarged by as much.
    double unscale = 100.0 / PrintScalePercent;
    // A 72 pt margin is handed over as 72 * 100 / 93.75 = 76.8 pt, and the print scale brings it
    // back to 76.8 * 0.9375 = 72 pt.
    gtk_page_setup_set_top_margin(setup, margins.top * unscale, GTK_UNIT_POINTS);
    gtk_page_setup_set_bottom_margin(setup, margins.bottom * unscale, GTK_UNIT_POINTS);
    gtk_page_setup_set_left_margin(setup, margins.left * unscale, GTK_UNIT_POINTS);
    gtk_page_setup_set_right_margin(setup, margins.right * unscale, GTK_UNIT_POINTS);
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    webkit_print_operation_set_print_settings(operation, settings);
    webkit_print_operation_set_page_setup(operation, setup);
    // The setup copies the paper size, and the operation holds its own references to the setup and
    // settings, so the local ones are released here.
    gtk_paper_size_free(paperSize);
    g_object_unref(setup);
    g_object_unref(settings);

    struct Call {
        std::weak_ptr<Job> job;
        std::optional<fd::Error> failure;
    };
    // Handler data on the heap, since printing outlasts this function. The weak pointer lets the
    // renderer and its Job go away while WebKit still prints; the "finished" handler frees the
    // record.
    auto* call = new Call{renderer->job_, std::nullopt};
    void (*failed)(WebKitPrintOperation*, GError*, gpointer) = [](WebKitPrintOperation*, GError* e, gpointer data) {
        auto* c = static_cast<Call*>(data);
        // WebKit emits "finished" after "failed" too, so the error is only kept here and reported
        // once from there.
        c->failure = fd::Error{ErrorDomain, 3, std::string("printing failed: ") + (e ? e->message : "unknown error")};
    };
    void (*finished)(WebKitPrintOperation*, gpointer) = [](WebKitPrintOperation* op, gpointer data) {
        std::unique_ptr<Call> c(static_cast<Call*>(data));
        // Both handlers carry this record as their data, so they are disconnected before it is
        // freed on return. The unref then drops the reference taken when the operation was made.
        g_signal_handlers_disconnect_by_data(op, data);
        g_object_unref(op);
        if (auto job = c->job.lock())
            job->printed(c->failure);
    };
    g_signal_connect(operation, "failed", G_CALLBACK(failed), call);
    g_signal_connect(operation, "finished", G_CALLBACK(finished), call);
    webkit_print_operation_print(operation);
}

// Second half of the job: copies the printed pages onto exact paper, reads the bytes back if no
// path was given, then reports to the delegate.
void DLPRRenderer::Job::printed(std::optional<fd::Error> failure)
{
    if (ended)
        return;
    if (failure)
        return fail(*failure);
    std::string printedPath = scratchFolder + "/printed.pdf";
    // With no path asked for, the result goes into the scratch folder and must be read into memory
    // before the Job, and the folder with it, is destroyed.
    std::string target = outputPath.empty() ? scratchFolder + "/paged.pdf" : outputPath;
    std::size_t count = 0;
    fd::Error error;
    if (!copyPagesOntoPaper(printedPath, target, page->paperSize(), renderer->pageCallback_, &count, &error, renderer->paperColor_))
        return fail(error);
    std::optional<fd::Data> data;
    if (outputPath.empty()) {
        data = fd::readFile(target, &error, std::size_t(1) << 31);
        if (!data)
            return fail(error);
    }
    // From here the job counts as done, so the time limit firing later cannot turn it into a
    // failure.
    ended = true;
    auto* self = renderer;
    if (auto* delegate = self->delegate_) {
        for (std::size_t i = 0; i < count && self->delegate_; ++i)
            delegate->renderer_finishedPageAtIndex(*self, i);
        // The delegate may end the renderer; nothing runs after it.
        delegate->renderer_finishedWithData(*self, data, outputPath);
    }
}

std::shared_ptr<DLPRRenderer> DLPRRenderer::initWithWebView(std::shared_ptr<web::DMWebView> webView, DLPRRendererDataSource* dataSource,
                                                            DLPRRendererDelegate* delegate)
{
    return std::make_shared<DLPRRenderer>(std::move(webView), dataSource, delegate);
}

DLPRRenderer::DLPRRenderer(std::shared_ptr<web::DMWebView> webView, DLPRRendererDataSource* dataSource, DLPRRendererDelegate* delegate)
    : webView_(std::move(webView)), dataSource_(dataSource), delegate_(delegate)
{
}

// The web view is shared and may outlive the renderer, so its raw delegate pointer to the Job has
// to be cleared first.
DLPRRenderer::~DLPRRenderer() { cancel(); }

// A print under way is not stopped; its result is dropped when printed() sees ended. The delegate
// is not put back, so a job started after this reports to nobody.
void DLPRRenderer::cancel()
{
    delegate_ = nullptr;
    if (job_) {
        job_->ended = true;
        if (webView_ && webView_->delegate() == job_.get())
            webView_->setDelegate(nullptr);
    }
}

void DLPRRenderer::renderToFile(const std::string& path, const std::optional<std::string>& documentInfo)
{
    (void)documentInfo; // the PDF carries no document information
    // The assignment below can destroy the previous Job, and the web view must not keep a pointer
    // to it. A delegate set by someone else is left alone.
    if (job_ && webView_ && webView_->delegate() == job_.get())
        webView_->setDelegate(nullptr);
    job_ = std::make_shared<Job>();
    job_->renderer = this;
    job_->outputPath = path;
    auto job = job_;
    std::weak_ptr<Job> weak = job;
    // A job that cannot start fails on the run loop's next turn, as one that starts would.
    auto failLater = [weak](fd::Error error) {
        // Deferring the failure means the delegate is not called from inside renderToFile, before
        // its caller has the control back.
        fd::RunLoop::main().perform([weak, error] {
            if (auto j = weak.lock())
                j->fail(error);
        });
    };
    if (!webView_ || !dataSource_)
        return failLater(fd::Error{ErrorDomain, 4, "there is no web view or no page to print"});
    job->page = dataSource_->renderer(*this, 0);
    if (!job->page)
        return failLater(fd::Error{ErrorDomain, 5, "there is no page to print"});
    // One source page holds the whole document; the data source is asked for the sake of form.
    dataSource_->renderer_hasReachedLastPageAtIndex(*this, 0);
    std::string base = dataSource_->renderer_baseURLOfPageAtIndex(*this, 0);
    // One limit covers loading and printing together. It starts before the load, so a page that
    // never finishes loading also ends the job, with code 6.
    job->timeLimit = fd::Timer::scheduledTimer(JobTimeLimit, false, [weak](fd::Timer&) {
        if (auto j = weak.lock())
            j->fail(fd::Error{ErrorDomain, 6, "the page did not load and print within " + std::to_string(int(JobTimeLimit)) + " seconds"});
    });
    // The delegate is set before the load starts, so that the end of the load reaches this Job.
    webView_->setDelegate(job.get());
    webView_->loadHTMLString(job->page->source(), base);
}

bool copyPagesOntoPaper(const std::string& printedPath, const std::string& outputPath, graphics::Size paperSize,
                        const DLPRRenderer::PageCallback& callback, std::size_t* pageCount, fd::Error* error,
                        const std::optional<std::array<double, 3>>& paperColor)
{
    GErrorHolder gerror;
    // Poppler opens documents by URI, and GLib makes one from an absolute path only; a relative
    // path fails here with code 7.
    gchar* uri = g_filename_to_uri(printedPath.c_str(), nullptr, &gerror.error);
    if (!uri)
        return fd::fail(error, ErrorDomain, 7, printedPath + ": " + gerror.message());
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, &gerror.error);
    g_free(uri);
    if (!document)
        return fd::fail(error, ErrorDomain, 8, printedPath + ": the printed pages cannot be read: " + gerror.message());
    int count = poppler_document_get_n_pages(document);
    // Written beside the target and moved into place, so a failure leaves no half file.
    std::string partial = outputPath + ".partial";
    cairo_surface_t* surface = cairo_pdf_surface_create(partial.c_str(), paperSize.width, paperSize.height);
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < count; ++i) {
        PopplerPage* page = poppler_document_get_page(document, i);
        if (!page)
            continue;
        // Save and restore keep the page's transforms and clips from reaching the callback, and
        // the callback's from reaching the next page.
        cairo_save(cr);
        // Painted before the page is rendered, so the colour lies beneath the content and shows
        // wherever the page draws nothing.
        if (paperColor) {
            cairo_set_source_rgb(cr, (*paperColor)[0], (*paperColor)[1], (*paperColor)[2]);
            cairo_paint(cr);
        }
        poppler_page_render_for_printing(page, cr);
        cairo_restore(cr);
        g_object_unref(page);
        if (callback) {
            cairo_save(cr);
            callback(DLPRRenderer::PageContext{cr, std::size_t(i), std::size_t(count), paperSize});
            cairo_restore(cr);
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    // A cairo surface keeps its first error, and finishing it writes out what is left, so one
    // check here covers the writing of all the pages.
    cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    g_object_unref(document);
    if (status != CAIRO_STATUS_SUCCESS) {
        g_remove(partial.c_str());
        return fd::fail(error, ErrorDomain, 9, outputPath + ": the PDF cannot be written: " + cairo_status_to_string(status));
    }
    if (g_rename(partial.c_str(), outputPath.c_str()) != 0) {
        g_remove(partial.c_str());
        return fd::fail(error, ErrorDomain, 10, outputPath + ": the PDF cannot be put in place: " + g_strerror(errno));
    }
    if (pageCount)
        *pageCount = std::size_t(count);
    return true;
}

} // namespace quill::platform::kestrin
