#pragma once

#include "document/RichTextConversion.h"
#include "document/WebEditorViewController.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/TextFileEncoding.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/UIColor.h"
#include "platform/kestrin/KUIDocument.h"
#include "platform/ui/UINavigationController.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill {

class TextDocument;

// The editors a document can present. The editor layer installs a maker for each.
enum class EditorClass { TextViewController, LKTextViewController, LKOutlineViewController, RTFTextViewController, MDTextViewController };
using EditorMaker = std::function<std::shared_ptr<platform::kestrin::KUIDocumentViewController>(TextDocument& document)>;
void setEditorMaker(EditorClass editorClass, EditorMaker maker);

// The navigation controller that presents a document's editor, with the look of its bar and
// view (applied when its view is made).
class DocumentNavigationController : public platform::ui::UINavigationController {
public:
    using UINavigationController::UINavigationController;
    ~DocumentNavigationController() override;
    void loadView() override;

    int barStyle = 0; // 1: black (light text on the bar)
    bool translucent = true;
    std::optional<platform::graphics::UIColor> barBackgroundColor;
    std::optional<platform::graphics::UIColor> barTintColor;
    std::optional<platform::graphics::UIColor> tintColor;
    std::optional<platform::graphics::UIColor> viewBackgroundColor;
    bool viewOpaque = false;

private:
    GtkCssProvider* barStyle_ = nullptr;
};

// The application's one document class: every file the user opens or creates. It reads and
// writes every kind (rich text as RTF, HTML, LK text, LK outline, Markdown, TeX, plain text)
// and makes the editor that shows it.
//
// `text` holds HTML for the rich kinds (RTF, HTML, LK text, LK outline) and plain text for
// Markdown, TeX and text documents. A rich-text editor empties it once its page holds the
// content; saving then pulls the content from the page.
class TextDocument : public platform::kestrin::KUIDocument {
public:
    explicit TextDocument(platform::foundation::URL fileURL);
    ~TextDocument() override;

    // The browser's preview of a file that has none yet: one image for every file and area.
    static std::string placeholderPreviewImageNameForFileURL(const platform::foundation::URL& url, const std::string& area);
    // The open editor's view, snapshotted at its size, stored as the preview of the document's
    // current version; the editor is marked as making a preview only while the snapshot is taken.
    // The completion, if any, runs on the main queue. Main thread.
    static void writePreviewsForDocument(TextDocument& document, std::function<void()> completionHandler);

    // A template, when given, is copied to `saveURL` (a failed copy is ignored); without one the
    // document starts empty with margins of 2.54 cm and scale 1. The type is not used.
    bool initWithContentsOfTemplateAtURL(const std::optional<platform::foundation::URL>& templateURL,
                                         const platform::foundation::URL& saveURL, platform::foundation::Error* error) override;
    bool initWithContentsOfTemplateAtURL(const std::optional<platform::foundation::URL>& templateURL,
                                         const platform::foundation::URL& saveURL, const std::string& fileType,
                                         platform::foundation::Error* error);

    // --- Model. Setters keep the current value when the new one is equal.
    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const std::string& RTFtext() const { return rtfText_; }
    void setRTFtext(const std::string& text);
    const std::optional<std::string>& paperColor() const { return paperColor_; }
    void setPaperColor(std::optional<std::string> color) { paperColor_ = std::move(color); }
    const std::optional<std::string>& docLeftMargin() const { return docLeftMargin_; }
    const std::optional<std::string>& docRightMargin() const { return docRightMargin_; }
    const std::optional<std::string>& docTopMargin() const { return docTopMargin_; }
    const std::optional<std::string>& docBottomMargin() const { return docBottomMargin_; }
    void setDocLeftMargin(std::optional<std::string> v) { docLeftMargin_ = std::move(v); }
    void setDocRightMargin(std::optional<std::string> v) { docRightMargin_ = std::move(v); }
    void setDocTopMargin(std::optional<std::string> v) { docTopMargin_ = std::move(v); }
    void setDocBottomMargin(std::optional<std::string> v) { docBottomMargin_ = std::move(v); }
    const std::string& scrollOffsetBookmark() const { return scrollOffsetBookmark_; }
    void setScrollOffsetBookmark(std::string v) { scrollOffsetBookmark_ = std::move(v); }
    double scale() const { return scale_; }
    // Keeps the scale and passes it to the presented editor.
    void setScale(double scale);

    bool isRTFDocument() const { return isRTFDocument_; } // a rich-text file with tables
    bool isMDDocument() const { return isMDDocument_; }
    bool isTeXDocument() const { return isTeXDocument_; }
    bool isTXTDocument() const { return isTXTDocument_; }
    bool isLKTextDocument() const { return isLKTextDocument_; }
    bool isHTMLDocument() const { return isHTMLDocument_; }
    bool isLKOutlineDocument() const { return isLKOutlineDocument_; }

    // --- Editors. Each factory makes a new editor with the maker installed for its class
    // (nullptr when there is none yet).
    std::shared_ptr<platform::kestrin::KUIDocumentViewController> makeViewController();
    std::shared_ptr<platform::kestrin::KUIDocumentViewController> makeLKTextViewController();
    std::shared_ptr<platform::kestrin::KUIDocumentViewController> makeHTMLViewController();
    std::shared_ptr<platform::kestrin::KUIDocumentViewController> makeLKOutlineViewController();
    std::shared_ptr<platform::kestrin::KUIDocumentViewController> makeRTFViewController();
    // Not kept as the current editor: held process-wide.
    std::shared_ptr<platform::kestrin::KUIDocumentViewController> makeMDViewController();
    std::shared_ptr<platform::kestrin::KUIDocumentViewController> currentTextViewController() const;

    // The navigation controller that presents the editor, made on first use.
    std::shared_ptr<DocumentNavigationController> viewControllerToPresent();
    void updateViewControllerToPresent();
    // After the framework's close: tells the editor (not the native rich-text view) and drops
    // the navigation controller.
    void didClose() override;
    // Asks the editor to write what the page holds into the document (`documentWillSave`).
    void updateHTMLcontent();
    // The device size class: 0 when the device is not a phone (a desktop window is not); on a
    // phone 1 for a small screen and 2 for a large one.
    int getDeviceScreenSize() const;
    std::shared_ptr<TextDocument> newEmptyInkNoteDocument() const { return nullptr; }

    // Reads the page header and footer into `attributes` ("pageHeader", "pageFooter"); an
    // empty one (or no page) removes its settings key instead. Never on the main thread.
    DocumentAttributes& addPageHeaderAndFooter(DocumentAttributes& attributes);

    // --- Reading and writing (see TextDocumentIO.cpp).
    bool readFromURL(const platform::foundation::URL& url, platform::foundation::Error* error) override;
    std::optional<platform::foundation::Data> contentsForType(const std::string& typeName, platform::foundation::Error* error) override;
    // The rich-text page's content as HTML for the HTML reader; nothing when there is no page
    // or it did not answer. Never on the main thread.
    std::optional<std::string> prepareHTML();

    // Files larger than this are refused rather than read into memory.
    static constexpr std::size_t MaximumFileSize = std::size_t{256} << 20;
    // How long saving waits for the page to answer one script.
    static constexpr double PageTimeout = 30.0;

private:
    // The Markdown editor, held process-wide rather than by its document.
    static std::shared_ptr<platform::kestrin::KUIDocumentViewController>& markdownEditor();
    std::shared_ptr<WebEditorViewController> webEditor() const;
    std::optional<std::string> pullPageContent();
    // readFromURL and contentsForType, which turn a failed allocation into an error.
    bool readContentsOfURL(const platform::foundation::URL& url, platform::foundation::Error* error);
    std::optional<platform::foundation::Data> makeContents(const std::string& typeName, platform::foundation::Error* error);
    std::optional<platform::foundation::Data> richTextContents(bool blank, platform::foundation::Error* error);
    std::optional<platform::foundation::Data> unEditedContents(const std::string& typeName, platform::foundation::Error* error);
    std::shared_ptr<platform::kestrin::KUIDocumentViewController> keep(EditorClass editorClass);
    void clearKindFlags();

    std::string text_;
    std::string rtfText_;
    std::optional<std::string> paperColor_;
    std::optional<std::string> docLeftMargin_, docRightMargin_, docTopMargin_, docBottomMargin_;
    std::string scrollOffsetBookmark_;
    double scale_ = 0;
    bool isRTFDocument_ = false, isMDDocument_ = false, isTeXDocument_ = false, isTXTDocument_ = false;
    bool isLKTextDocument_ = false, isHTMLDocument_ = false, isLKOutlineDocument_ = false;

    // The encoding of a Markdown, TeX, text or HTML file as read: saving writes it back so.
    platform::foundation::TextEncoding textEncoding_;
    // The bytes of a rich-text file with tables: saved back as they are.
    std::optional<platform::foundation::Data> originalRTF_;
    std::shared_ptr<platform::kestrin::KUIDocumentViewController> textViewController_;
    bool textViewControllerIsNativeView_ = false;
    std::shared_ptr<DocumentNavigationController> navigationController_;
    std::atomic<bool> isSavingDocument_ = false;
};

} // namespace quill
