// quill_page_view FILE [SECONDS]: opens a rich-text, LK text, HTML or LK outline document in
// its editing page in a bare WebKitGTK window, prints each operation the page asks of the
// editor, and saves the document when the window closes (or after SECONDS) if it changed. A
// person edits the page as in the application; the editors' bars and panels are not there.
#include "editor/PageResources.h"
#include "editor/RecordingEditor.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <iostream>

namespace fd = quill::platform::foundation;
namespace editor = quill::editor;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: quill_page_view FILE [SECONDS]\n";
        return 2;
    }
    // Zero means no time limit. `atof` also gives 0 for an argument that is not a number, so such
    // a window stays open until it is closed.
    double seconds = argc > 2 ? std::atof(argv[2]) : 0;
    fd::Error error;
    if (!quill::platform::web::startWebKit(&error)) {
        std::cerr << "quill_page_view: " << error.message << "\n";
        return 1;
    }
    auto path = std::filesystem::absolute(argv[1]).string();
    auto document = std::make_shared<quill::TextDocument>(fd::URL::fileURLWithPath(path));
    // Empty until the handler has run, then its result. The wait below therefore works whether the
    // handler is called at once or in a later turn of the run loop.
    std::optional<bool> opened;
    document->openWithCompletionHandler([&](bool ok, const fd::Error& e) {
        opened = ok;
        if (!ok)
            std::cerr << "quill_page_view: " << path << ": " << e.message << "\n";
    });
    while (!opened)
        fd::RunLoop::main().runOnce(0.05);
    if (!*opened)
        return 1;
    // An HTML document shares the LK text page. The outline is tested next, and whatever is left
    // gets the rich-text page.
    auto variant = document->isLKTextDocument() || document->isHTMLDocument() ? editor::EditorVariant::LKText
                   : document->isLKOutlineDocument()                          ? editor::EditorVariant::LKOutline
                                                                              : editor::EditorVariant::Text;
    auto engine = quill::platform::web::WebKitPageEngine::create(editor::editingPageOptions(), &error);
    if (!engine) {
        std::cerr << "quill_page_view: " << error.message << "\n";
        return 1;
    }
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), path.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
    gtk_window_set_child(GTK_WINDOW(window), engine->widget());
    bool closed = false;
    g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer flag) -> gboolean {
                         *static_cast<bool*>(flag) = true;
                         // TRUE stops GTK from destroying the window on the close request. It only
                         // sets the flag, so the window and its page are still there during the
                         // save, and the window is destroyed at the end.
                         return TRUE;
                     }),
                     &closed);
    gtk_window_present(GTK_WINDOW(window));

    auto page = std::make_shared<RecordingEditor>(variant);
    // The same 900 by 700 as the window's default size and the web view's rectangle; change them
    // together.
    page->viewWidth = 900;
    page->viewHeight = 700;
    page->setWebViewEditor(std::make_shared<quill::platform::web::DMWebView>(quill::platform::web::Rect{0, 0, 900, 700}, engine));
    page->setDocument(document);
    auto editorClass = variant == editor::EditorVariant::Text     ? quill::EditorClass::TextViewController
                       : variant == editor::EditorVariant::LKText ? quill::EditorClass::LKTextViewController
                                                                  : quill::EditorClass::LKOutlineViewController;
    // Registered before the document is asked for its view controller, so that the maker hands it
    // this page, already joined to the web view. The class must match the `make` call chosen
    // below.
    quill::setEditorMaker(editorClass, [page](quill::TextDocument&) { return page; });
    if (variant == editor::EditorVariant::Text)
        document->makeViewController();
    else if (variant == editor::EditorVariant::LKText)
        document->makeLKTextViewController();
    else
        document->makeLKOutlineViewController();
    if (!page->loadHTMLDocument(&error)) {
        std::cerr << "quill_page_view: " << error.message << "\n";
        return 1;
    }
    // The time limit counts from here, after the load was asked for, so any loading still to be
    // done uses up part of SECONDS.
    auto start = std::chrono::steady_clock::now();
    std::size_t printed = 0;
    // The flag and the limit are looked at once per turn, so a close or the end of the time may be
    // noticed about 0.1 seconds late.
    while (!closed && (seconds <= 0 || std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds))) {
        fd::RunLoop::main().runOnce(0.1);
        // `printed` keeps its place between turns, so each call is written once. `std::endl`
        // flushes, which lets a reader on a pipe see the calls as they happen.
        for (; printed < page->calls.size(); ++printed)
            std::cout << page->calls[printed] << std::endl;
    }
    if (document->hasUnsavedChanges()) {
        std::optional<bool> saved;
        document->saveToURL(document->fileURL(), quill::platform::kestrin::UIDocumentSaveOperation::ForOverwriting, [&](bool ok, const fd::Error& e) {
            saved = ok;
            if (!ok)
                std::cerr << "quill_page_view: " << path << ": " << e.message << "\n";
        });
        // The run loop is kept turning until the handler has answered; leaving earlier could end
        // the process with the save unfinished, and the handler writes to `saved` on this stack.
        while (!saved)
            fd::RunLoop::main().runOnce(0.05);
        std::cout << (*saved ? "saved " : "not saved ") << path << std::endl;
    }
    gtk_window_destroy(GTK_WINDOW(window));
    return 0;
}
