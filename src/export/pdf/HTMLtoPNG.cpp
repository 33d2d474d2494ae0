/*
 * Renders an HTML page in a web view inside a window of its own and hands back PNG bytes through a
 * completion. The start function loads the page; once loaded, its content is measured, the view is
 * resized to fit, and a snapshot is written to a scratch folder, cropped and read back. Content
 * above the height limit gives a result without an image. Every outcome goes through finish, which
 * runs the completion at most once. The caller must hold the returned job until then, because the
 * pending callbacks keep only weak references.
 */
#include "export/pdf/HTMLtoPNG.h"

#include "export/pdf/PQHTMLtoPDF.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/web/WebKitPageEngine.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <cmath>
#include <filesystem>

namespace quill {

namespace fd = quill::platform::foundation;
namespace web = quill::platform::web;

// A floated block grows to enclose floated children, which a plain block leaves out of its height.
// The earlier float value is put back after measuring, so the snapshot shows the normal layout.
const char* const PNGContentHeightScript =
    "(function () { var e = document.getElementById('content'); var f = e.style.cssFloat; e.style.cssFloat = 'left';"
    " var h = e.offsetHeight; e.style.cssFloat = f; return h; })()";

namespace {

constexpr const char* ErrorDomain = "HTMLtoPNGErrorDomain";
// Room below the content, as the page has always had.
constexpr double BottomRoom = 44;

// Cuts the snapshot to the page's width: content wider than the page (a wide picture or table)
// makes the document wider than the view, and the image is the page's width whatever it holds.
bool cropToWidth(const std::string& path, int width)
{
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    // Cairo returns an error surface and not null when the file cannot be read, so the status is
    // what tells, and that surface is released too.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return false;
    }
    bool ok = true;
    // A narrower or equal image stays as written. With a width of 800, an image 1200 wide keeps
    // its columns 0 to 799 and its full height.
    if (cairo_image_surface_get_width(image) > width) {
        cairo_surface_t* cropped = cairo_image_surface_create(cairo_image_surface_get_format(image), width, cairo_image_surface_get_height(image));
        cairo_t* cr = cairo_create(cropped);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        // The source was fully loaded into memory, so writing over the same path is possible, and
        // the caller reads one file whether or not it was cropped.
        ok = cairo_surface_write_to_png(cropped, path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(cropped);
    }
    cairo_surface_destroy(image);
    return ok;
}

} // namespace

// The id 'content' is what PNGContentHeightScript looks up, so the two must change together. The
// stylesheet links are relative and resolve against the base folder given to start. The document's
// HTML goes in as a format argument, so its percent signs stay text; a margin of 2 becomes
// "2.00cm".
std::string pngExportPage(const std::string& content, double leftMargin, double rightMargin, const PDFPageStyles& styles)
{
    std::string head = std::string("<html><head><meta charset='UTF-8'>"
                                   "<link rel='stylesheet' href='../../re/js/richEditor/mathlive-static.css'>"
                                   "<link rel='stylesheet' href='../../re/js/richEditor/mathlive-fonts.css'><style>")
        + styles.fontFaceList + "body{position:relative;margin:0 auto;}p{margin:0;}li span{position:relative;left:10px;}img{padding:20px;}"
        + PageBreakRule + "</style></head>";
    return head
        + "<body style='height:480px;border:1px solid rgba(0, 255, 255, 0.0); margin-bottom: 0;margin-right: 0;margin-top:0;margin-left: "
          "0;margin-bottom:40;background-color: #FFFFFF;'>"
        + fd::format("<div id='content' contenteditable=true style=' border:1px solid rgba(255, 255, 155, 0.0); margin-top: 0; margin: 0; "
                     "margin-left:%.2fcm; margin-bottom: 40; margin-right: %.2fcm; padding-bottom:0; padding-top:22;'>%@</div>",
                     leftMargin, rightMargin, content)
        + "</body></html>";
}

std::string pngContentOnPaper(const std::string& html, const std::optional<std::string>& paperColor)
{
    // The colour comes without its leading "#", which is added here; with no colour to show the
    // HTML is returned unwrapped.
    auto color = paperColorToShow(paperColor);
    return color ? fd::format("<div style='background-color:#%@'>%@</div>", *color, html) : html;
}

std::shared_ptr<HTMLtoPNG> HTMLtoPNG::start(const std::string& page, const std::string& baseFolder, Completion completion)
{
    auto job = std::make_shared<HTMLtoPNG>(PassKey{}, std::move(completion));
    std::weak_ptr<HTMLtoPNG> weak = job;
    // Early failures are posted to the main loop, so the completion does not run before start has
    // returned the job. If the caller has dropped the job by then, nothing is called.
    auto failLater = [weak](fd::Error error) {
        fd::RunLoop::main().perform([weak, error] {
            if (auto self = weak.lock())
                self->finish(Result{std::nullopt, error, false, 0});
        });
    };
    fd::Error error;
    job->webView_ = PQHTMLtoPDF::makeExportWebView(&error);
    if (!job->webView_) {
        failLater(error);
        return job;
    }
    auto* engine = dynamic_cast<web::WebKitPageEngine*>(&job->webView_->realWebView());
    if (!engine) {
        failLater(fd::Error{ErrorDomain, 1, "the web view's engine cannot take snapshots"});
        return job;
    }
    // The view lays out at its real width only inside a window: unmapped, it measures wrong.
    GtkWidget* window = gtk_window_new();
    // Takes a reference of the job's own, so window_ stays a valid pointer until the destructor
    // even if the window is destroyed earlier.
    g_object_ref_sink(window);
    gtk_window_set_title(GTK_WINDOW(window), "PNG export");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), int(PageWidth), 480);
    gtk_widget_set_size_request(engine->widget(), int(PageWidth), 480);
    // Exactly the page's width, whatever width the window takes (a theme may widen it).
    gtk_widget_set_halign(engine->widget(), GTK_ALIGN_START);
    gtk_widget_set_valign(engine->widget(), GTK_ALIGN_START);
    gtk_widget_set_hexpand(engine->widget(), FALSE);
    gtk_window_set_child(GTK_WINDOW(window), engine->widget());
    gtk_window_present(GTK_WINDOW(window));
    job->window_ = window;
    job->webView_->setFrame({{0, 0}, {PageWidth, 480}});
    // Set before loading so that no load callback is missed. The view gets a raw pointer, which is
    // why finish and the destructor both clear it.
    job->webView_->setDelegate(job.get());
    std::string base = baseFolder.empty() ? std::string() : fd::URL::fileURLWithPath(baseFolder, true).absoluteString();
    job->webView_->loadHTMLString(page, base);
    return job;
}

HTMLtoPNG::HTMLtoPNG(PassKey, Completion completion) : completion_(std::move(completion)) {}

HTMLtoPNG::~HTMLtoPNG()
{
    // Cleared first, so that tearing down the view cannot call back into a job that is half gone.
    if (webView_)
        webView_->setDelegate(nullptr);
    webView_.reset();
    if (window_) {
        gtk_window_destroy(GTK_WINDOW(window_));
        g_object_unref(window_);
    }
    if (!scratchFolder_.empty()) {
        // The overload with an error code is used so that a failed delete does not throw out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(scratchFolder_, ignored);
    }
}

void HTMLtoPNG::webView(web::DMWebView&, const fd::Error& error) { finish(Result{std::nullopt, error, false, 0}); }

void HTMLtoPNG::webViewDidFinishLoad(web::DMWebView& view)
{
    if (finished_)
        return;
    // Waiting for the script can let other callbacks run, which may end the job or drop the
    // caller's reference. This keeps the object alive here and through snapshot, and finished_ is
    // checked again after the wait.
    auto keep = shared_from_this();
    auto answer = view.stringByEvaluatingJavaScript(PNGContentHeightScript);
    if (finished_)
        return;
    if (!answer)
        return finish(Result{std::nullopt, fd::Error{ErrorDomain, 2, "the page's content could not be measured"}, false, 0});
    // Text that is not a number reads as 0, which leaves a view of just the bottom room.
    double height = std::floor(std::strtod(answer->c_str(), nullptr));
    measured_ = height;
    // A height equal to the limit is still drawn. Above it the result holds neither image nor
    // error, only the flag and the measured height.
    if (height > HeightLimit)
        return finish(Result{std::nullopt, std::nullopt, true, height});
    snapshot(height);
}

void HTMLtoPNG::snapshot(double height)
{
    auto* engine = dynamic_cast<web::WebKitPageEngine*>(&webView_->realWebView());
    // A content height of 500 gives a view of 544. The lower bound of 1 keeps the size positive.
    // Widget, window and frame below all get this same height.
    int viewHeight = int(std::max(1.0, height + BottomRoom));
    gtk_widget_set_size_request(engine->widget(), int(PageWidth), viewHeight);
    gtk_window_set_default_size(GTK_WINDOW(window_), int(PageWidth), viewHeight);
    webView_->setFrame({{0, 0}, {PageWidth, double(viewHeight)}});
    GError* gerror = nullptr;
    gchar* folder = g_dir_make_tmp("quill-png-XXXXXX", &gerror);
    if (!folder) {
        std::string message = gerror ? gerror->message : "unknown error";
        if (gerror)
            g_error_free(gerror);
        return finish(Result{std::nullopt, fd::Error{ErrorDomain, 3, "cannot make a folder for the snapshot: " + message}, false, measured_});
    }
    scratchFolder_ = folder;
    g_free(folder);
    std::string path = scratchFolder_ + "/snapshot.png";
    std::weak_ptr<HTMLtoPNG> weak = weak_from_this();
    // The new size is laid out on the next turns of the main loop; the snapshot follows.
    auto& loop = fd::RunLoop::main();
    loop.runUntilDate(loop.now().dateByAddingTimeInterval(0.1));
    // Callbacks may have run during that wait, and one of them may have finished the job.
    if (finished_)
        return;
    webView_->realWebView().takeSnapshot(path, [weak, path](const std::optional<fd::Error>& error) {
        // Locking keeps the job, and with it the scratch folder, alive until the file has been
        // cropped and read.
        auto self = weak.lock();
        if (!self)
            return;
        if (error)
            return self->finish(Result{std::nullopt, error, false, self->measured_});
        if (!cropToWidth(path, int(PageWidth)))
            return self->finish(Result{std::nullopt, fd::Error{ErrorDomain, 4, "the snapshot could not be read back"}, false, self->measured_});
        fd::Error readError;
        auto bytes = fd::readFile(path, &readError, std::size_t(1) << 30);
        if (!bytes)
            return self->finish(Result{std::nullopt, readError, false, self->measured_});
        self->finish(Result{std::move(bytes), std::nullopt, false, self->measured_});
    });
}

void HTMLtoPNG::finish(Result result)
{
    if (finished_)
        return;
    // Set before the completion runs, so a late load error or a nested call returns at once.
    finished_ = true;
    // The completion may drop the caller's last reference; this one delays destruction until the
    // function ends.
    auto keep = shared_from_this();
    if (webView_)
        webView_->setDelegate(nullptr);
    // Moved out so that whatever the completion captured is released after the call and does not
    // stay with the job.
    auto completion = std::move(completion_);
    if (completion)
        completion(result);
}

} // namespace quill
