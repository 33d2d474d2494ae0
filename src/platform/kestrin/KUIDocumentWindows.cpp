// The document application controller with windows: the document browser, one window per open
// document, the close of a document with its window, and quitting.

#include "platform/kestrin/KUIDocumentAppController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/kestrin/KDSFileItem.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/kestrin/KUIDocumentExports.h"
#include "platform/kestrin/KUIDocumentNavigationItem.h"
#include "platform/kestrin/KUIDocumentPickerViewController.h"
#include "platform/kestrin/KUIOpenDocument.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/kestrin/UIThemes.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Signals.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UINavigationController.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <cerrno>

namespace quill::platform::kestrin {

namespace fd = quill::platform::foundation;
using ui::NSLocalizedString;

namespace {

std::string quoted(const std::string& name) { return "\u201C" + name + "\u201D"; }

// What a document's window shows when the application has no editor for it.
class PlaceholderViewController : public KUIDocumentViewController {
public:
    void loadView() override
    {
        auto label = std::make_shared<ui::UILabel>();
        label->setText(NSLocalizedString("There is no editor for this kind of document yet.", ""));
        label->setTextAlignment(ui::NSTextAlignment::Center);
        setView(label);
    }
    std::shared_ptr<ui::UINavigationItem> navigationItem() override
    {
        // Built on the first request and kept, so every later call returns the same item.
        // document() is read at that moment, so the document has to be set before anyone asks for
        // the item.
        if (!item_)
            item_ = KUIDocumentNavigationItem::initWithDocument(document());
        return item_;
    }

private:
    std::shared_ptr<ui::UINavigationItem> item_;
};

// The default size of a new window, and its smallest.
constexpr ui::CGSize BrowserSize{760, 560};
constexpr ui::CGSize DocumentSize{920, 720};

} // namespace

// ---- Launch and quit -------------------------------------------------------------------------

void KUIDocumentAppController::applicationDidFinishLaunching(ui::UIApplication&)
{
    presentsEditors_ = true;
    showDocumentBrowser();
}

void KUIDocumentAppController::applicationOpenURLs(ui::UIApplication&, const std::vector<fd::URL>& urls)
{
    // No result is looked at here: a file that cannot be opened gets its own alert from
    // openDocumentInWindow, and the loop goes on to the next URL.
    for (const auto& url : urls)
        openDocumentInWindow(url);
}

void KUIDocumentAppController::applicationShouldTerminate(ui::UIApplication&, std::function<void(bool)> reply)
{
    // The reply is true only once closeAllDocuments has found open_ empty. A user who chooses Keep
    // Open for one document makes it false, which keeps the application running.
    closeAllDocuments(std::move(reply));
}

// ---- The browser -----------------------------------------------------------------------------

void KUIDocumentAppController::showDocumentBrowser()
{
    // browserWindow_ can still hold a window that was just closed, because its release waits for
    // the next main-loop turn. Hence the isVisible() test: such a window is replaced below instead
    // of being raised.
    if (browserWindow_ && browserWindow_->isVisible()) {
        browserWindow_->makeKeyAndVisible();
        return;
    }
    // The documents folder is the application's own: it is made when it is missing.
    fd::Error error;
    // Trouble with the folder does not stop the browser from appearing. It is only noted in
    // `error` here and told after the window is on screen.
    std::optional<fd::URL> folder = KDSLocalDirectoryScope::userDocumentsDirectoryURL();
    if (!folder)
        error = fd::Error{"KUIDocumentAppController", ENOENT, "There is no home folder (HOME and XDG_DATA_HOME are not set)."};
    else if (!KDSLocalDirectoryScope::ensureDirectory(*folder, &error))
        error.message = "'" + folder->path() + "': " + error.message;
    // The picker needs some URL even when there is no home folder, so it then gets a placeholder
    // path.
    picker_ = std::make_shared<KUIDocumentPickerViewController>(folder.value_or(fd::URL::fileURLWithPath("/nonexistent", true)), this);
    picker_->changeUIStyle();
    auto window = std::make_shared<ui::UIWindow>();
    window->setTitle(NSLocalizedString("Quillaria", ""));
    window->setContentSize(BrowserSize);
    // This is the lower limit when the user shrinks the window, not its opening size, which is the
    // 760 by 560 of BrowserSize.
    gtk_widget_set_size_request(GTK_WIDGET(window->gtkWindow()), 360, 300);
    window->setRootViewController(picker_);
    // The closures in this class capture a raw `this`. Each one that holds this weak copy tests it
    // first, and once it has expired no member may be touched.
    std::weak_ptr<bool> alive = alive_;
    window->setCloseRequestHandler([this, alive] {
        // The window closes now; it is let go at the next turn, outside its own signal.
        fd::dispatchAsyncMain([this, alive] {
            // The visibility is tested again because showDocumentBrowser may have put a new window
            // into browserWindow_ before this turn came; that one must stay.
            if (!alive.expired() && browserWindow_ && !browserWindow_->isVisible())
                browserWindow_.reset();
        });
        return true;
    });
    browserWindow_ = window;
    window->makeKeyAndVisible();
    // The alert comes after makeKeyAndVisible because presentAlert finds its presenter through the
    // window's root controller. Both failures above leave a message that is not empty, so the
    // message alone also tells whether something went wrong.
    if (!folder || !error.message.empty())
        presentAlert(NSLocalizedString("The documents folder cannot be used", ""), error.message, window.get());
}

// ---- Opening ---------------------------------------------------------------------------------

void KUIDocumentAppController::openDocumentInWindow(const fd::URL& url, DocumentCompletion completion)
{
    // A file that is already open is not opened a second time: its window comes forward and the
    // caller gets the existing document with an empty error. The match is on the path text of the
    // document's current URL, not the one it was opened with.
    for (const auto& open : open_)
        if (open->document->fileURL().path() == url.path()) {
            // presentDocument puts the record into open_ before it has made the window, so a
            // record without one is possible.
            if (open->window)
                open->window->makeKeyAndVisible();
            document_ = open->document;
            if (completion)
                completion(open->document, fd::Error{});
            return;
        }
    std::weak_ptr<bool> alive = alive_;
    // The window is presented before `completion` runs, so a caller can rely on the document
    // having its record and window by then. On failure the user gets the alert and the caller
    // still gets the null document with the error.
    openDocumentAtURL(url, [this, alive, url, completion](std::shared_ptr<KUIDocument> document, const fd::Error& error) {
        if (alive.expired())
            return;
        if (!document) {
            std::string reason = error.message.empty() ? NSLocalizedString("The file could not be read.", "") : error.message;
            presentAlert(quoted(displayNameForFileName(url.lastPathComponent())) + " " + NSLocalizedString("cannot be opened", ""), reason,
                         browserWindow_ ? browserWindow_.get() : nullptr);
        } else {
            presentDocument(document);
        }
        if (completion)
            completion(document, error);
    });
}

// Finds a free name in the documents folder without creating the file. Nothing is reserved: the
// name was free when it was looked up, and newDocumentAtURL does the rest. With no result, the
// reason is passed through `error`.
std::optional<fd::URL> KUIDocumentAppController::newDocumentURL(NewDocumentKind kind, fd::Error* error)
{
    std::optional<fd::URL> folder = KDSLocalDirectoryScope::userDocumentsDirectoryURL();
    if (!folder) {
        fd::fail(error, "KUIDocumentAppController", ENOENT, "There is no home folder (HOME and XDG_DATA_HOME are not set).");
        return std::nullopt;
    }
    if (!KDSLocalDirectoryScope::ensureDirectory(*folder, error))
        return std::nullopt;
    // "rtf" stands for a kind that newDocumentChoices() does not list. The loop does not stop at a
    // match, so the last matching choice would win.
    std::string extension = "rtf";
    for (const auto& choice : newDocumentChoices())
        if (choice.kind == kind)
            extension = choice.extension;
    const std::string untitled = NSLocalizedString("Untitled", "");
    // The first name carries no number: i = 1 gives "Untitled.rtf", i = 2 gives "Untitled 2.rtf",
    // and the last one tried is "Untitled 9999.rtf".
    for (int i = 1; i < 10000; ++i) {
        std::string name = untitled + (i > 1 ? " " + std::to_string(i) : "") + "." + extension;
        std::string path = folder->path() + "/" + name;
        struct stat st;
        // lstat looks at the entry itself, so a symbolic link whose target is missing still counts
        // as a taken name. Only ENOENT proves a name free; another failure, such as a refused
        // permission, moves on to the next number.
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
            return fd::URL::fileURLWithPath(path);
    }
    fd::fail(error, "KUIDocumentAppController", EEXIST, "'" + folder->path() + "': no free name for a new document");
    return std::nullopt;
}

// The counterpart of openDocumentInWindow for a file that does not exist yet. A failure to find a
// name and a failure to make the document give the same alert title, and both reach `completion`
// with a null document.
void KUIDocumentAppController::newDocumentInWindow(NewDocumentKind kind, DocumentCompletion completion)
{
    fd::Error error;
    std::optional<fd::URL> url = newDocumentURL(kind, &error);
    if (!url) {
        presentAlert(NSLocalizedString("A new document cannot be made", ""), error.message, browserWindow_ ? browserWindow_.get() : nullptr);
        if (completion)
            completion(nullptr, error);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    newDocumentAtURL(kind, *url, [this, alive, completion](std::shared_ptr<KUIDocument> document, const fd::Error& error) {
        if (alive.expired())
            return;
        if (!document)
            presentAlert(NSLocalizedString("A new document cannot be made", ""), error.message, browserWindow_ ? browserWindow_.get() : nullptr);
        else
            presentDocument(document);
        if (completion)
            completion(document, error);
    });
}

// The document's window: what the document presents under the framework's bar items.
void KUIDocumentAppController::presentDocument(const std::shared_ptr<KUIDocument>& document)
{
    auto open = std::make_unique<OpenDocument>();
    open->document = document;
    open->items = makeDocumentBarItems();
    // The raw pointer survives the move into open_, since only the unique_ptr moves and the
    // OpenDocument stays where it is. It is valid until finishClose takes the record out.
    OpenDocument* record = open.get();
    // The record has to be in open_ before the menus are made: toolMenuActions and
    // exportMenuActions find their document by searching open_ for the tools item. Without it they
    // would fall back on document_.
    open_.push_back(std::move(open));
    document_ = document;

    // Bar items, observers and the window store closures that outlive this call. They hold the
    // document weakly so that none of them keeps it alive after it has closed.
    std::weak_ptr<KUIDocument> weak = document;
    std::weak_ptr<bool> alive = alive_;
    auto close = [this, alive, weak](ui::UIBarButtonItem&) {
        if (auto document = weak.lock(); document && !alive.expired())
            closeDocument(document, nullptr);
    };
    // The regular and the compact close item share one action, and it takes the same path as the
    // window's own close button, so unsaved changes are handled alike in each case.
    record->items.close->setAction(close);
    record->items.compactClose->setAction(close);

    record->items.share->setMenu(ui::UIMenu::menuWithChildren(shareMenuActions(*document)));
    std::vector<std::shared_ptr<ui::UIMenuElement>> tools = toolMenuActions(record->items.tools.get());
    std::vector<std::shared_ptr<ui::UIMenuElement>> exports = exportMenuActions(record->items.tools.get());
    // exportMenuActions answers an empty list when no exports are installed; the Export submenu is
    // then left out instead of being shown empty.
    if (!exports.empty())
        tools.push_back(ui::UIMenu::menuWithTitle(NSLocalizedString("Export", ""), "square.and.arrow.up", "export", 0, std::move(exports)));
    record->items.tools->setMenu(ui::UIMenu::menuWithChildren(std::move(tools)));

    // Saves show in the bar; a failed save that is not part of a close is told at once.
    auto& center = fd::NotificationCenter::defaultCenter();
    record->saveBegan = center.addObserverForName(KUIDocumentSaveDidBeginNotification, document.get(), [this, weak](const fd::Notification&) {
        if (auto document = weak.lock())
            saveStateChanged(document, true, true, fd::Error{});
    });
    record->saveEnded = center.addObserverForName(KUIDocumentSaveDidEndNotification, document.get(), [this, weak](const fd::Notification& n) {
        auto document = weak.lock();
        if (!document)
            return;
        // A notification without a "success" entry counts as a failed save. An "error" entry that
        // is missing or not a string leaves the message empty.
        auto success = n.userInfo.find("success");
        auto reason = n.userInfo.find("error");
        fd::Error error;
        if (reason != n.userInfo.end())
            if (const std::string* text = reason->second.string())
                error.message = *text;
        saveStateChanged(document, false, success != n.userInfo.end() && success->second.boolValue(), error);
    });

    // A document that already has a view controller keeps it. Otherwise one is made and handed
    // over before viewControllerToPresent is called, so that call finds a controller in the
    // document whatever its kind.
    if (!document->documentViewController()) {
        std::shared_ptr<KUIDocumentViewController> editor = makeDocumentViewController(*document);
        if (!editor)
            editor = std::make_shared<PlaceholderViewController>();
        document->setDocumentViewController(editor);
    }
    record->presented = viewControllerToPresent(*document);
    // Only a navigation controller has a bar to theme; anything else that is presented is left as
    // it is.
    if (auto* navigation = dynamic_cast<ui::UINavigationController*>(record->presented.get()))
        UIThemes::applyToNavigationBar(navigation->navigationBar());

    auto window = std::make_shared<ui::UIWindow>();
    window->setTitle(displayNameForDocument(*document));
    window->setContentSize(DocumentSize);
    gtk_widget_set_size_request(GTK_WIDGET(window->gtkWindow()), 360, 300);
    window->setRootViewController(record->presented);
    // Closing the window is the close of the document: the window goes once that is done.
    window->setCloseRequestHandler([this, alive, weak] {
        if (auto document = weak.lock(); document && !alive.expired())
            closeDocument(document, nullptr);
        // False keeps the window on screen, unlike the browser's handler, which lets it close.
        // finishClose later removes this handler and closes the window itself.
        return false;
    });
    // The document whose window has the focus is the open document.
    g_signal_connect_data(window->gtkWindow(), "notify::is-active", ui::detail::signalHandler(+[](GtkWindow* gtkWindow, GParamSpec*, gpointer data) {
                              // The handler is a plain function and can capture nothing, so its
                              // data is a weak_ptr on the heap. The connection owns that pointer,
                              // and the destroy function below deletes it when the handler goes.
                              auto* weakDocument = static_cast<std::weak_ptr<KUIDocument>*>(data);
                              // Asking for the controller here, with a null test, takes the place
                              // of the `alive` flag the other closures use.
                              KUIDocumentAppController* controller = KUIDocumentAppController::controller();
                              auto document = weakDocument->lock();
                              // The property also changes when the window loses the focus, so
                              // gtk_window_is_active picks out the gain. findOpen keeps a closing
                              // window from making its document the open one again, since
                              // finishClose drops the record before it closes the window.
                              if (controller && document && gtk_window_is_active(gtkWindow) && controller->findOpen(document.get()))
                                  controller->document_ = document;
                          }),
                          new std::weak_ptr<KUIDocument>(weak), [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<KUIDocument>*>(data); },
                          GConnectFlags(0));
    // Stored before the window is shown, so that code reached from showing it already finds the
    // window in the record.
    record->window = window;
    window->makeKeyAndVisible();
    // Makes this window the current one, both for the controller, whose presentAlert falls back on
    // currentWindow() when given no window, and for the progress display.
    setCurrentWindow(window);
    KUIProgressHUD::setCurrentWindow(window);
}

// Runs at both ends of a save; `ok` and `error` count only when `started` is false. A document
// without a record in open_ is ignored, so saves of one opened without a window show nothing here.
void KUIDocumentAppController::saveStateChanged(const std::shared_ptr<KUIDocument>& document, bool started, bool ok, const fd::Error& error)
{
    OpenDocument* open = findOpen(document.get());
    if (!open)
        return;
    // The hooks act on the bar of the document whose save this is.
    std::shared_ptr<KUIDocument> inUse = document_;
    // The two indicator calls take no document, so document_ is exchanged for the length of the
    // call.
    document_ = document;
    // The end of one save does not hide the indicator while the document still reports that it is
    // saving.
    if (started)
        showAutoSavingIndicator();
    else if (!document->isSaving())
        hideAutoSavingIndicator();
    // Put back at once. Otherwise the save of a document in the background would make it the open
    // document although another window has the focus.
    document_ = inUse;
    // While a close is under way closeDocument shows its own alert, with the choice to keep the
    // document open; a second one from here would tell the same failure twice.
    if (!started && !ok && !open->closing)
        presentAlert(quoted(displayNameForDocument(*document)) + " " + NSLocalizedString("could not be saved", ""), error.message,
                     open->window.get());
}

// ---- Closing ---------------------------------------------------------------------------------

void KUIDocumentAppController::closeDocument(const std::shared_ptr<KUIDocument>& document, std::function<void(bool)> completion)
{
    // `completion` gets true when the document is no longer open and false when it stays open or
    // another close already has it in hand. closeAllDocuments relies on this difference to decide
    // whether to go on.
    OpenDocument* open = findOpen(document.get());
    if (!open) {
        if (document && document == document_ && !document->isClosed()) {
            closeDocument(std::move(completion)); // opened without a window
            return;
        }
        // A document with no record that is not the open one, or is closed already, has nothing
        // left to close, so the answer is true.
        if (completion)
            completion(true);
        return;
    }
    // A second click on Close during the save, or while the failure alert is up, ends here;
    // without this test two saves and two closes would run for one document.
    if (open->closing) {
        if (completion)
            completion(false); // a close is under way; it answers its own caller
        return;
    }
    // Set before the save starts, because the save's end notification runs saveStateChanged, which
    // reads it. It goes back to false only when the user chooses Keep Open; otherwise the record
    // itself goes away.
    open->closing = true;
    // A save still running also takes the longer way, even without new changes, so that the
    // document is closed only after a save has answered.
    if (!document->hasUnsavedChanges() && !document->isSaving()) {
        finishClose(document, false, std::move(completion));
        return;
    }
    // Unsaved changes are saved first; the document and its window go only once that has
    // succeeded, so that a failed save loses nothing.
    std::shared_ptr<ui::UIWindow> window = open->window;
    KUIProgressHUD::setCurrentWindow(window);
    KUIProgressHUD::showWithStatus(NSLocalizedString("Saving\u2026", ""));
    std::weak_ptr<bool> alive = alive_;
    document->saveToURL(document->fileURL(), UIDocumentSaveOperation::ForOverwriting,
                        [this, alive, document, window, completion](bool ok, const fd::Error& error) {
                            if (alive.expired())
                                return;
                            // The progress display goes first, so that it does not lie over the
                            // alert that may follow.
                            KUIProgressHUD::dismiss();
                            OpenDocument* open = findOpen(document.get());
                            if (!open)
                                return;
                            if (ok) {
                                finishClose(document, false, completion);
                                return;
                            }
                            // Nothing has been given up at this point: the document, its changes
                            // and its window are all still there. `closing` stays true while the
                            // alert waits, so further requests to close are answered with false.
                            auto alert = ui::UIAlertController::alertControllerWithTitle(
                                quoted(displayNameForDocument(*document)) + " " + NSLocalizedString("could not be saved", ""),
                                error.message + "\n\n" + NSLocalizedString("Keep it open to try again, or close it and lose the changes since it was last saved.", ""),
                                ui::UIAlertControllerStyle::Alert);
                            // Clearing `closing` lets a later close start afresh and lets failed
                            // saves be told again. The false answer is what stops
                            // closeAllDocuments, and with it a quit.
                            alert->addAction(ui::UIAlertAction::actionWithTitle(
                                NSLocalizedString("Keep Open", ""), ui::UIAlertActionStyle::Cancel, [this, alive, document, completion](ui::UIAlertAction&) {
                                    if (alive.expired())
                                        return;
                                    if (OpenDocument* open = findOpen(document.get()))
                                        open->closing = false;
                                    if (completion)
                                        completion(false);
                                }));
                            // This is the one path that gives up changes, by passing true for
                            // closeWithoutSaving.
                            alert->addAction(ui::UIAlertAction::actionWithTitle(
                                NSLocalizedString("Close Without Saving", ""), ui::UIAlertActionStyle::Destructive,
                                [this, alive, document, completion](ui::UIAlertAction&) {
                                    if (!alive.expired())
                                        finishClose(document, true, completion);
                                }));
                            if (ui::UIViewController* presenter = presenterForWindow(window.get()))
                                presenter->presentViewController(alert, true, nullptr);
                        });
}

// The last stage of a close, reached once there is nothing left to save or the user has chosen to
// lose the changes. Record, window and document_ are put in order only in the completion handler,
// after the document has answered.
void KUIDocumentAppController::finishClose(const std::shared_ptr<KUIDocument>& document, bool closeWithoutSaving,
                                           std::function<void(bool)> completion)
{
    // Clearing the change count before the close marks the document as having nothing unsaved, so
    // the close does not start another attempt to write what the user gave up.
    if (closeWithoutSaving)
        document->updateChangeCount(UIDocumentChangeKind::Cleared);
    std::weak_ptr<bool> alive = alive_;
    document->closeWithCompletionHandler([this, alive, document, completion](bool ok) {
        if (alive.expired())
            return;
        // Searched for only now, since open_ may have changed while the document was closing. The
        // record is moved to a local before the erase, which keeps its window alive for the steps
        // below while findOpen no longer finds the document.
        auto it = std::find_if(open_.begin(), open_.end(), [&](const auto& open) { return open->document == document; });
        std::unique_ptr<OpenDocument> open;
        if (it != open_.end()) {
            open = std::move(*it);
            open_.erase(it);
        }
        // The most recently presented of the remaining documents takes over: with A, B and C open,
        // closing C while it is the open document makes it B. If another document was the open
        // one, it stays so.
        if (document_ == document)
            document_ = open_.empty() ? nullptr : open_.back()->document;
        if (open && open->window) {
            // The handler answers false to every close request, so it has to go before close() is
            // called or the window would stay.
            open->window->setCloseRequestHandler(nullptr);
            open->window->close();
        }
        if (picker_)
            picker_->selectedScopeViewController()->nonRTFDocumentViewControllerDismissed();
        // The document's own window is closed by now, so the alert goes to the browser, or to
        // whatever window presentAlert finds when there is no browser.
        if (!ok)
            presentAlert(quoted(displayNameForDocument(*document)) + " " + NSLocalizedString("could not be saved", ""),
                         NSLocalizedString("Its last changes were not written.", ""), browserWindow_ ? browserWindow_.get() : nullptr);
        // True even when `ok` is false: the document and its window are gone either way, and
        // closeAllDocuments can move on to the next one.
        if (completion)
            completion(true);
    });
}

// Closes one document at a time, so that at most one save alert is open. Each successful close has
// removed its record, and the call from the completion takes the new front until open_ is empty.
// With A, B and C open, Keep Open for B ends the run with false: A is closed, and C was not
// touched.
void KUIDocumentAppController::closeAllDocuments(std::function<void(bool)> completion)
{
    if (open_.empty()) {
        if (completion)
            completion(true);
        return;
    }
    std::shared_ptr<KUIDocument> next = open_.front()->document;
    std::weak_ptr<bool> alive = alive_;
    closeDocument(next, [this, alive, completion](bool closed) {
        if (alive.expired())
            return;
        if (!closed) {
            if (completion)
                completion(false);
            return;
        }
        closeAllDocuments(completion);
    });
}

// ---- Menus and alerts ------------------------------------------------------------------------

// Share: the file goes to the desktop's application for it, or to a new mail; no shell.
std::vector<std::shared_ptr<ui::UIMenuElement>> KUIDocumentAppController::shareMenuActions(const KUIDocument& document) const
{
    // URL and name are copied when the menu is built, and the actions keep no reference to the
    // document. The export actions differ: they read the document's URL when they are chosen.
    const fd::URL fileURL = document.fileURL();
    const std::string name = displayNameForDocument(document);
    auto launch = [](const fd::URL& url) {
        if (ui::UIApplication* application = ui::UIApplication::sharedApplication())
            application->openURL(url, nullptr);
    };
    // Name and path are percent-encoded because a character such as & in a file name would
    // otherwise begin a new field of the mail address.
    std::string mail = "mailto:?subject=" + fd::percentEncode(name, fd::URLCharacterSet::Component) +
                       "&attach=" + fd::percentEncode(fileURL.path(), fd::URLCharacterSet::Component);
    std::optional<fd::URL> mailURL = fd::URL::URLWithString(mail);
    return {
        ui::UIAction::actionWithTitle(NSLocalizedString("Open in Default Application", ""), "", "open-default",
                                      [launch, fileURL](ui::UIAction&) { launch(fileURL); }),
        ui::UIAction::actionWithTitle(NSLocalizedString("Send by Mail", ""), "envelope", "mail",
                                      [launch, mailURL](ui::UIAction&) {
                                          // An address that could not be parsed leaves mailURL
                                          // empty, and choosing the entry then does nothing.
                                          if (mailURL)
                                              launch(*mailURL);
                                      }),
    };
}

// `sender` is only compared by address and is never read through, which is why an untyped pointer
// is enough.
std::vector<std::shared_ptr<ui::UIMenuElement>> KUIDocumentAppController::toolMenuActions(const void* sender)
{
    // The document whose tools item this is; for another item (an editor's own), the open one.
    std::shared_ptr<KUIDocument> document;
    for (const auto& open : open_)
        if (open->items.tools.get() == sender)
            document = open->document;
    if (!document)
        document = document_;
    if (!document)
        return {};
    fd::URL folder = document->fileURL().URLByDeletingLastPathComponent();
    return {ui::UIAction::actionWithTitle(NSLocalizedString("Show in Folder", ""), "folder", "show-in-folder", [folder](ui::UIAction&) {
        if (ui::UIApplication* application = ui::UIApplication::sharedApplication())
            application->openURL(folder, nullptr);
    })};
}

// The document's file handed to the desktop, then the application's exports of it.
std::vector<std::shared_ptr<ui::UIMenuElement>> KUIDocumentAppController::exportMenuActions(const void* sender)
{
    // Unlike toolMenuActions, this accepts the share item as the sender as well as the tools item.
    std::shared_ptr<KUIDocument> document;
    for (const auto& open : open_)
        if (open->items.tools.get() == sender || open->items.share.get() == sender)
            document = open->document;
    if (!document)
        document = document_;
    auto exports = KUIDocumentExports::installed();
    if (!document || !exports)
        return {};
    std::vector<std::shared_ptr<ui::UIMenuElement>> elements = shareMenuActions(*document);
    const KDSFileItem item = KDSFileItem::itemWithPath(document->fileURL().path());
    std::vector<std::shared_ptr<ui::UIMenuElement>> inlineEntries;
    // A vector of pairs instead of a map keeps the sections in the order in which they first
    // appear. Entries of sections A, B, A give submenu A with two children, then submenu B with
    // one.
    std::vector<std::pair<std::string, std::vector<std::shared_ptr<ui::UIMenuElement>>>> submenus;
    std::weak_ptr<KUIDocument> weak = document;
    std::weak_ptr<bool> alive = alive_;
    for (const auto& entry : exports->entriesForFileItem(item)) {
        // The action keeps only the identifier and a weak document. The file item and the window
        // are looked up when the entry is chosen, so the export works on the file's path at that
        // time.
        auto action = ui::UIAction::actionWithTitle(entry.title, "", "export-" + entry.identifier,
                                                    [this, alive, weak, identifier = entry.identifier](ui::UIAction&) {
                                                        auto document = weak.lock();
                                                        if (!document || alive.expired())
                                                            return;
                                                        auto window = windowForDocument(document.get());
                                                        runExportEntry(identifier, KDSFileItem::itemWithPath(document->fileURL().path()),
                                                                       window.get());
                                                    });
        if (entry.section.empty()) {
            inlineEntries.push_back(std::move(action));
            continue;
        }
        auto found = std::find_if(submenus.begin(), submenus.end(), [&](const auto& s) { return s.first == entry.section; });
        if (found == submenus.end())
            found = submenus.insert(submenus.end(), {entry.section, {}});
        found->second.push_back(std::move(action));
    }
    // The submenus follow the entries that have no section. The shown title is localized, while
    // the identifier is built from the raw section name and so stays the same in each language.
    for (auto& [title, children] : submenus)
        inlineEntries.push_back(ui::UIMenu::menuWithTitle(NSLocalizedString(title, ""), "", "export-" + title, 0, std::move(children)));
    // With the inline option the untitled menu appears as a separate group in its parent, not as a
    // submenu to open.
    if (!inlineEntries.empty())
        elements.push_back(ui::UIMenu::menuWithTitle("", "", "exports", ui::UIMenuOptionsDisplayInline, std::move(inlineEntries)));
    return elements;
}

// Follows the chain of presented controllers to its end, since one that is already presenting
// cannot present another: if the root presents X and X presents Y, the result is Y. The pointer is
// not owned, so use it at once. Null means no window or no root controller.
ui::UIViewController* KUIDocumentAppController::presenterForWindow(ui::UIWindow* window)
{
    if (!window)
        return nullptr;
    ui::UIViewController* presenter = window->rootViewController().get();
    while (presenter && presenter->presentedViewController())
        presenter = presenter->presentedViewController().get();
    return presenter;
}

// Without a given window the alert goes to the current window if it is visible, and otherwise to
// the key window.
void KUIDocumentAppController::presentAlert(const std::string& title, const std::string& message, ui::UIWindow* window)
{
    if (!window) {
        auto current = currentWindow();
        window = current && current->isVisible() ? current.get() : ui::UIWindow::keyWindow();
    }
    ui::UIViewController* presenter = presenterForWindow(window);
    // With nothing to present on, the text goes to standard error, so the failure still leaves a
    // trace.
    if (!presenter || !ui::isToolkitInitialized()) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
        return;
    }
    auto alert = ui::UIAlertController::alertControllerWithTitle(title, message, ui::UIAlertControllerStyle::Alert);
    alert->addAction(ui::UIAlertAction::actionWithTitle(NSLocalizedString("OK", ""), ui::UIAlertActionStyle::Default, nullptr));
    presenter->presentViewController(alert, true, nullptr);
}

} // namespace quill::platform::kestrin
