#pragma once

#include "document/TextDocument.h"
#include "markdown/editor/ZMMarkdownTextView.h"
#include "platform/kestrin/KUIDocumentViewController.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIMenu.h"
#include "platform/ui/UINavigationItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill {

class DocumentContentsZoomInspectorSliceMD;
namespace platform::kestrin {
class KUIInspector;
}

// What the editor's bar opens that is built elsewhere: the text-style menu of its "paintbrush"
// item, given the editor to present from. Without one the item opens the editor's own text
// format inspector.
struct MarkdownEditorTools {
    std::function<void(platform::ui::UIViewController& presenter, platform::ui::UIBarButtonItem& item)> showTextStyleMenu;
};

// The document view controller of Markdown, TeX and plain-text documents: it owns the Markdown
// text view, builds the bar, keeps the document's text in step with the view (so that the
// document autosaves), and runs the editor's tools: copy as HTML or plain text, statistics,
// the name generator, find and replace, the word counter, the web research browser, a
// snapshot (a PNG of the document's page) and the preview of the converted HTML.
class MDTextViewController : public platform::kestrin::KUIDocumentViewController, private platform::ui::UITextViewDelegate {
public:
    MDTextViewController();
    ~MDTextViewController() override;
    // Keeps the document weakly, copies its TeX flag and makes its text view (TeX rules and key
    // row for TeX documents).
    static std::shared_ptr<MDTextViewController> initWithDocument(const std::shared_ptr<TextDocument>& document);

    std::shared_ptr<TextDocument> textDocument() const;
    const std::shared_ptr<ZMMarkdownTextView>& mdTextView() const { return mdTextView_; }
    std::shared_ptr<platform::ui::UIView> textView() const override { return mdTextView_; }
    bool isTeXDocument() const { return isTeXDocument_; }
    double scale() const { return scale_; }
    void setScale(double scale) override;
    bool forPreviewGeneration() const { return forPreviewGeneration_; }
    void setForPreviewGeneration(bool preview) { forPreviewGeneration_ = preview; }
    bool receivedDocumentDidClose() const { return receivedDocumentDidClose_; }

    // The HTML of the view's text, as the converter makes it.
    std::string html() const;

    // View life.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    std::shared_ptr<platform::ui::UINavigationItem> navigationItem() override;

    // Document hooks.
    void documentIsDirty();
    void documentWillSave() override;
    void documentDidClose() override;
    void documentWillClose() override { willCloseDocument(); }
    void willCloseDocument();
    void closeDocument();
    // The words of a Markdown file's plain-text form; 0 for a file that is not UTF-8 text.
    static std::int64_t countWordsOfFile(const std::string& path);

    // Tools: the code of the tools menu's entries (see the .cpp's table).
    void toolsOptionSelected(std::int64_t code);
    void showStatistics();
    void showNameGenerator();
    void toggleWordCounterVisible();
    void copyHTMLToPasteboard();
    void copyPlainTextToPasteboard();
    void showWebResearchBrowser();
    void takeSnapshot();
    // The preview of the HTML, in a web view (not for TeX).
    void showPreview();
    const std::shared_ptr<platform::ui::UIViewController>& previewController() const { return preview_; }
    const std::shared_ptr<platform::ui::UIViewController>& webResearchController() const { return webResearch_; }
    // The menu elements the tools item shows: the framework's, then the editor's tools.
    std::vector<std::shared_ptr<platform::ui::UIMenuElement>> toolsMenuElements();
    void regenerateToolsMenu();

    // The writing assistant (an online service, not offered here): what it would insert.
    // Type 1 inserts at the selection's start, the caret after; type 2 replaces the selection;
    // others insert nothing. The document's text follows in every case.
    void AI_LarkspurViewController_insertText(const std::string& text, const std::string& htmlText, int insertionType);
    // Inserts the assistant's text left in the temporary folder; a missing file inserts nothing.
    void addContentFromSagewhirl();

    // Undo and redo of the bar.
    void undoAction();
    void redoAction();
    const std::shared_ptr<platform::ui::UIBarButtonItem>& undoMDBarButtonItem() const { return undoItem_; }
    const std::shared_ptr<platform::ui::UIBarButtonItem>& redoMDBarButtonItem() const { return redoItem_; }
    const std::shared_ptr<platform::ui::UIBarButtonItem>& previewMDDocumentBarButtonItem() const { return previewItem_; }
    const std::shared_ptr<platform::ui::UIBarButtonItem>& textStyleBarButtonItem() const { return textStyleItem_; }

    // The editor interface's operations that have nothing to do here.
    void removeCustomKeyboard() {}
    void hidePageUpDownButtons() {}
    void dismissAllPopover() {}
    void hideStatistics() {}
    bool shouldForceDirtyDocument() const { return false; }
    bool anyMenuVisible() const { return false; }
    bool isSpeaking() const { return false; }
    void savePendingAnnotationsWithCompletion(const std::function<void()>& completion)
    {
        if (completion)
            completion();
    }
    // The text format inspector from the text-style item: its "Layout" pane with the zoom slice
    // (the document's display scale). A second call while it is shown closes it.
    void showTextStyleInspector(platform::ui::UIBarButtonItem& item);
    const std::shared_ptr<platform::kestrin::KUIInspector>& textFormatInspector() const { return textFormatInspector_; }
    DocumentContentsZoomInspectorSliceMD* zoomSlice() const { return zoomSlice_.get(); }

    // The text view's font: the named font at the size in use; the size as "%f".
    void setNewFont(const std::string& fontName);
    std::string getTextValueCurrentFontSize() const;

    static void setTools(MarkdownEditorTools tools);
    static const MarkdownEditorTools& tools();

private:
    void textViewDidChange(platform::ui::UITextView& view) override;
    void textViewDidChangeSelection(platform::ui::UITextView& view) override;
    void syncDocumentText();
    // What the editor's screens and alerts are presented from: the document's presenter.
    platform::ui::UIViewController& presenter();
    void updateUndoItems();
    void buildBarItems();
    std::string copyAlertMessage(bool html) const;
    void showCopyAlert(const std::string& message);

    std::weak_ptr<TextDocument> document_;
    std::shared_ptr<ZMMarkdownTextView> mdTextView_;
    bool isTeXDocument_ = false;
    double scale_ = 1.0;
    bool forPreviewGeneration_ = false;
    bool receivedDocumentDidClose_ = false;
    bool textSyncPending_ = false;
    std::shared_ptr<platform::ui::UINavigationItem> documentNavigationItem_;
    std::shared_ptr<platform::ui::UIBarButtonItem> previewItem_;
    std::shared_ptr<platform::ui::UIBarButtonItem> undoItem_;
    std::shared_ptr<platform::ui::UIBarButtonItem> redoItem_;
    std::shared_ptr<platform::ui::UIBarButtonItem> textStyleItem_;
    std::shared_ptr<platform::ui::UIViewController> preview_;
    std::shared_ptr<platform::ui::UIViewController> webResearch_;
    std::shared_ptr<platform::kestrin::KUIInspector> textFormatInspector_;
    std::unique_ptr<DocumentContentsZoomInspectorSliceMD> zoomSlice_;
};

// Installs the Markdown editor as the editor of Markdown, TeX and text documents.
void installMDTextViewController();

} // namespace quill
