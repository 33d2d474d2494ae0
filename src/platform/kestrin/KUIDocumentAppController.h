#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/kestrin/KUIAppController.h"
#include "platform/kestrin/KUIDocument.h"
#include "platform/kestrin/KUIDocumentController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UIMenu.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::platform::kestrin {

class KUIDocumentPickerViewController;

// The saving indicator of a document's bar: its state, and the spinner that shows it once the
// window system runs (made on first use).
class KUIActivityIndicator {
public:
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    const std::shared_ptr<ui::UIActivityIndicatorView>& view();

private:
    bool animating_ = false;
    std::shared_ptr<ui::UIActivityIndicatorView> view_;
};

// The framework's bar items of one document's screen.
struct KUIDocumentBarItems {
    std::shared_ptr<ui::UIBarButtonItem> close;
    std::shared_ptr<ui::UIBarButtonItem> compactClose;
    std::shared_ptr<ui::UIBarButtonItem> share;
    std::shared_ptr<ui::UIBarButtonItem> tools;
    std::shared_ptr<KUIActivityIndicator> savingIndicator;
};

// The framework's document application controller: the documents of KUIDocumentController
// with the window system. While the application runs it is its delegate: it shows the document
// browser and one window per open document, and closes every document in order before the
// application quits. Without the window system it opens, creates and closes documents alone.
// Main thread only; completions run on the main thread.
class KUIDocumentAppController : public KUIDocumentController, public KUIAppController, public ui::UIApplicationDelegate {
public:
    KUIDocumentAppController();
    ~KUIDocumentAppController() override;

    // The running one (see KUIAppController::controller), when it is a document controller.
    static KUIDocumentAppController* controller();

    // --- The application's hooks (see KUIDocumentController for the documents' own).
    void applicationDidReceiveMemoryWarning(ui::UIApplication* application) override { (void)application; }
    // The open document's window changed size.
    virtual void viewWillTransitionToSize(ui::CGSize size, const ui::UIViewControllerTransitionCoordinator* coordinator)
    {
        (void)size;
        (void)coordinator;
    }
    // A save of the open document begins and ends (the bar shows it).
    virtual void showAutoSavingIndicator() {}
    virtual void hideAutoSavingIndicator() {}
    // The editor a document is shown in; the default has none (the window then says so).
    virtual std::shared_ptr<KUIDocumentViewController> makeDocumentViewController(KUIDocument& document);
    // What the document's window shows; the default puts its view controller in a navigation
    // controller.
    virtual std::shared_ptr<ui::UIViewController> viewControllerToPresent(KUIDocument& document);
    // The menus of a document's "Tools" item and of its export command (`sender`: the item).
    virtual std::vector<std::shared_ptr<ui::UIMenuElement>> toolMenuActions(const void* sender);
    virtual std::vector<std::shared_ptr<ui::UIMenuElement>> exportMenuActions(const void* sender);
    // Opens the text-style menu for the open document's editor (`sender`: the item); nothing
    // until there is one.
    virtual void _showTextStyleMenu(const void* sender) { (void)sender; }
    // The entries of a document's "Share" item: the file to the desktop's application for it,
    // or to a new mail.
    std::vector<std::shared_ptr<ui::UIMenuElement>> shareMenuActions(const KUIDocument& document) const;

    // --- Documents (see KUIDocumentController).
    // Closes the open document; with windows, as `closeDocument(document, ...)` does.
    void closeDocument(std::function<void(bool success)> completion) override;

    // The action to run once launched (e.g. opening a file); nothing when cleared.
    void setLaunchAction(std::optional<std::string> action) { launchAction_ = std::move(action); }
    const std::optional<std::string>& launchAction() const { return launchAction_; }

    // --- Bar items of the open document's screen and its saving indicator.
    ui::UIBarButtonItem& closeDocumentBarButtonItem() { return *barItems().close; }
    ui::UIBarButtonItem& compactCloseDocumentBarButtonItem() { return *barItems().compactClose; }
    ui::UIBarButtonItem& shareDocumentBarButtonItem() { return *barItems().share; }
    ui::UIBarButtonItem& toolsBarButtonItem() { return *barItems().tools; }
    KUIActivityIndicator& savingIndicator() { return *barItems().savingIndicator; }
    // The bar items of a document's screen (made for it on first use).
    const KUIDocumentBarItems& barItemsForDocument(const KUIDocument* document);

    // --- The application with windows (KUIDocumentWindows.cpp).
    void applicationDidFinishLaunching(ui::UIApplication& application) override;
    void applicationOpenURLs(ui::UIApplication& application, const std::vector<foundation::URL>& urls) override;
    void applicationShouldTerminate(ui::UIApplication& application, std::function<void(bool)> reply) override;

    // The document browser's window (made on first use) and its controller.
    void showDocumentBrowser();
    std::shared_ptr<ui::UIWindow> documentBrowserWindow() const { return browserWindow_; }
    KUIDocumentPickerViewController* currentDocumentPicker() const { return picker_.get(); }

    // Opens the document at `url` in a window of its own (or brings its window to the front
    // when it is open already); a failure is shown as an alert naming the file.
    void openDocumentInWindow(const foundation::URL& url, DocumentCompletion completion = nullptr);
    // Creates a document of `kind` under a free name in the user's documents folder and opens
    // it in its window.
    void newDocumentInWindow(NewDocumentKind kind, DocumentCompletion completion = nullptr);
    // A free name for a new document of that kind in the documents folder ("Untitled.rtf",
    // "Untitled 2.rtf", ...); nothing, with the reason, when the folder cannot be had.
    std::optional<foundation::URL> newDocumentURL(NewDocumentKind kind, foundation::Error* error);
    // The close of a document with a window: its view controller hears `documentWillClose`,
    // unsaved changes are saved, and only when that save has succeeded do the document and its
    // window go. A failed save keeps both and asks (one alert naming the file) whether to close
    // without saving. The completion gets whether the document was closed.
    void closeDocument(const std::shared_ptr<KUIDocument>& document, std::function<void(bool closed)> completion);
    // Closes every open document that way, one after another; false when one stayed open.
    void closeAllDocuments(std::function<void(bool allClosed)> completion);
    std::vector<std::shared_ptr<KUIDocument>> openDocuments() const;
    std::shared_ptr<ui::UIWindow> windowForDocument(const KUIDocument* document) const;

    // Shows an alert with an OK button over `window` (nullptr: the window in use). Texts are
    // shown as plain text.
    void presentAlert(const std::string& title, const std::string& message, ui::UIWindow* window = nullptr);
    // The controller an alert or popover over `window` is presented from (the one on top).
    static ui::UIViewController* presenterForWindow(ui::UIWindow* window);

private:
    struct OpenDocument;
    KUIDocumentBarItems& barItems();
    OpenDocument* findOpen(const KUIDocument* document) const;
    void presentDocument(const std::shared_ptr<KUIDocument>& document);
    void finishClose(const std::shared_ptr<KUIDocument>& document, bool closeWithoutSaving, std::function<void(bool)> completion);
    void saveStateChanged(const std::shared_ptr<KUIDocument>& document, bool started, bool ok, const foundation::Error& error);

    std::optional<std::string> launchAction_;
    KUIDocumentBarItems detachedItems_; // when no document screen is open
    std::vector<std::unique_ptr<OpenDocument>> open_;
    std::shared_ptr<ui::UIWindow> browserWindow_;
    std::shared_ptr<KUIDocumentPickerViewController> picker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quill::platform::kestrin
