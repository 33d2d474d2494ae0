#pragma once

#include "document/DocumentHooks.h"
#include "platform/foundation/Data.h"
#include "platform/graphics/Geometry.h"
#include "platform/kestrin/KDSFileItem.h"
#include "platform/kestrin/KUIDocumentAppController.h"
#include "platform/kestrin/KUIPDFViewController.h"
#include "platform/web/DMWebView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quill {

// The application delegate: answers the framework's questions (which document class, which
// type identifier for each kind of new file: DocumentHooks) and forwards a few events to the
// open editor.
// Main thread only.
class AppController : public DocumentHooks<platform::kestrin::KUIDocumentAppController> {
public:
    static void initialize() {}

    // The web view of the open rich-text editor; nullptr when none is open.
    std::shared_ptr<platform::web::DMWebView> documentUIWebView() const;
    // Shows the progress HUD and asks the open editor to save; when that is done (at once when
    // nothing is open) dismisses the HUD and calls `completion`, if any.
    void updateHTMLContentCurrentDocument(std::function<void()> completion);
    // The text view of that document's editor.
    std::shared_ptr<platform::ui::UIView> pickerAnimationViewForTarget(const platform::kestrin::KUIDocument* document) const;
    void showAutoSavingIndicator() override;
    void hideAutoSavingIndicator() override;
    void updateTopAlertBar(const std::string&) {}
    void removeCustomKeyboard() {}
    void addCustomKeyboard() {}
    void applicationDidReceiveMemoryWarning(platform::ui::UIApplication* application) override;
    void viewWillTransitionToSize(platform::ui::CGSize size, const platform::ui::UIViewControllerTransitionCoordinator* coordinator) override;

    // The editor of a document: the factory that fits its kind; until an editor of that kind
    // exists, a read-only view of its text that says so.
    std::shared_ptr<platform::kestrin::KUIDocumentViewController> makeDocumentViewController(platform::kestrin::KUIDocument& document) override;
    // The document's own presenter (TextDocument::viewControllerToPresent).
    std::shared_ptr<platform::ui::UIViewController> viewControllerToPresent(platform::kestrin::KUIDocument& document) override;

    // Previews of the browser's files. Images are PNG bytes; an item or image that is missing
    // changes nothing. The PDF form stores at once under the item's file edit and announces it;
    // the others give the item a fresh file edit (any thread), store on the main queue and
    // announce 0.3 s later.
    void generatePDFPreviewFromImage(const std::optional<platform::foundation::Data>& image, platform::kestrin::KDSFileItem* item);
    void generatePreviewFromImage(const std::optional<platform::foundation::Data>& image, platform::kestrin::KDSFileItem* item);
    // The same for the browser's last opened file.
    void generatePreviewFromImage(const std::optional<platform::foundation::Data>& image);
    // Posts "KUIDocumentPreviewsUpdatedForFileItemNotification" with the item.
    void updatePreview(const platform::kestrin::KDSFileItem* item);
    // The image drawn into a bitmap of `size` with a one-point grey frame along its bounds.
    static std::optional<platform::foundation::Data> imageWithImage(const platform::foundation::Data& image, platform::graphics::Size scaledToSize);
    // The PDF viewer's close: a browser PDF's page becomes its file's preview; the browser is told.
    void pdfViewerDidClose(platform::kestrin::KUIPDFViewController& viewer);

    // The open editor's page as plain text (innerText) or HTML source (innerHTML) on the
    // pasteboard, without the pages' U+FEFF, and an alert that says so when the editor is on
    // screen. Answers what was copied; nothing when no rich-text editor is open or it did not answer.
    std::optional<std::string> copyPlainTextToPasteboard();
    std::optional<std::string> copyHTMLToPasteboard();

    // State of previews and exports.
    bool isDocumentPDFPreview = false;
    std::string PNGFileName;
    std::int32_t HTMLtoPNGAction() const { return htmlToPNGAction_; }
    void setHTMLtoPNGAction(std::int32_t action) { htmlToPNGAction_ = action; }

private:
    std::shared_ptr<platform::kestrin::KUIDocumentViewController> openViewController() const;
    std::optional<std::string> copyPageToPasteboard(const std::string& script, const std::string& title, const std::string& message);
    std::int32_t htmlToPNGAction_ = 0;
    std::mutex previewLock_;
};

} // namespace quill
