#pragma once

#include "document/TextDocument.h"
#include "document/WebEditorViewController.h"
#include "editor/EditorVariant.h"
#include "editor/PageEvents.h"
#include "platform/graphics/UIColor.h"
#include "platform/web/DMWebView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quill::editor {

// What the three rich-text editors share about their editing page: building and loading it,
// the bridge (the page's messages, the readiness handshake, synchronous scripts, the reading
// position) and the set-up once the page is ready. Each editor derives from it with its
// variant and implements the operations below that the page calls on it; they belong to the
// editor's formatting, insertion, layout and tool code. Main thread only.
class WebEditor : public WebEditorViewController, public platform::web::DMWebViewDelegate {
public:
    explicit WebEditor(EditorVariant variant);
    ~WebEditor() override;

    EditorVariant variant() const { return variant_; }
    bool isLKTextViewController() const override { return variant_ == EditorVariant::LKText; }
    bool isLKOutlineViewController() const override { return variant_ == EditorVariant::LKOutline; }
    // FONTSIZEOFFSET: how much larger the page's sizes are than the sizes shown.
    int getCurrentFONTSIZEOFFSET() const { return variant_ == EditorVariant::Text ? 6 : 0; }

    std::shared_ptr<platform::web::DMWebView> webViewEditor() const override { return webView_; }
    // The web view that hosts the page; the editor becomes its delegate.
    void setWebViewEditor(std::shared_ptr<platform::web::DMWebView> view);
    std::shared_ptr<TextDocument> textDocument() const;

    // --- The page (templates).
    // Builds the page and loads it; false, with the reason, when it cannot be built.
    bool loadHTMLDocument(platform::foundation::Error* error = nullptr);
    std::string getCurrentPageHeaderControl() const;
    std::string getCurrentPageFooterControl() const;
    void setDefaultTextEditorSizeValues();
    const std::string& fontCSS() const { return fontCSS_; }

    // --- The bridge.
    bool webView(platform::web::DMWebView& view, const platform::web::URLRequest& request, platform::web::NavigationType type) override;
    void webViewDidFinishLoad(platform::web::DMWebView& view) override;
    void webView(platform::web::DMWebView& view, const std::shared_ptr<platform::web::DMWebViewJSBridge>& bridge) override;
    void processMessageFromWebViewEditor(const std::string& url);
    void _loadingStatusChanged();
    void _finishedLoading();
    void scrollToBookmark();
    static std::optional<std::string> getImagePathFromTemporaryDirectory(const std::string& name);
    void setContentInTextBox();
    // The page's answer to a script, waited for while the run loop turns; nothing when the page
    // gives none within `timeout` seconds.
    std::optional<std::string> evaluateSynchronously(const std::string& script, double timeout = 10.0) const;
    // Runs a script with no completion.
    void evaluate(const std::string& script) const;

    // --- The set-up once the page is ready.
    void _DOMLoaded();

    // --- Formatting and insertion operations with their bodies here.
    // The view and the page take the paper colour (a CSS colour name or "#" and hex digits).
    virtual void setPaperColor(const std::string& color);
    // The text escaped for a single-quoted string of a page command.
    static std::string escapeString(const std::string& text);
    // A tab at the caret through the browser's editing command, then the document is dirty.
    virtual void insertTabKey();
    // The assistant's file ("pondrix-temp.text" in the temporary folder, an HTML fragment)
    // inserted at the caret, sanitised; the document is dirty when the page took it.
    virtual void addContentFromSagewhirl();
    static constexpr std::size_t AssistantFileLimit = 1 << 20;
    static std::optional<std::string> readAssistantFile(const std::string& path);

    std::string viewBackgroundColorHex() const override;

    // --- State the page reports or the set-up writes (the Parts' names).
    bool isDOOMLoaded() const { return isDOOMLoaded_; }
    bool isClosingDocument() const { return isClosingDocument_; }
    void setIsClosingDocument(bool v) { isClosingDocument_ = v; }
    bool isEditing() const { return isEditing_; }
    bool isEditorScrollingView() const { return isEditorScrollingView_; }
    std::int64_t webViewLoads() const { return webViewLoads_; }
    std::int64_t editorScrollOffset() const { return editorScrollOffset_; }
    std::int64_t editorscrollHeight() const { return editorscrollHeight_; }
    std::int64_t bodyHeight() const { return bodyHeight_; }
    std::int64_t contentHeight() const { return contentHeight_; }
    double webViewEditorHeightPortrait() const { return heightPortrait_; }
    double webViewEditorHeightLandscape() const { return heightLandscape_; }
    std::int64_t currentDocumentTextZoomPercent() const { return *zoomPercent_; }
    std::int64_t previousDocumentTextZoomPercent() const { return previousZoomPercent_; }
    const std::optional<platform::graphics::UIColor>& viewBackgroundColor() const { return viewBackgroundColor_; }
    // The page's scroll numbers and scrolling flag (as the page's scroll events set them).
    void setEditorScroll(std::int64_t offset, std::int64_t height)
    {
        editorScrollOffset_ = offset;
        editorscrollHeight_ = height;
    }
    void setEditorScrolling(bool scrolling) { isEditorScrollingView_ = scrolling; }
    void setPreviousDocumentTextZoomPercent(std::int64_t percent) { previousZoomPercent_ = percent; }
    // The current text zoom, kept in one place: the editor's own, or its class's when the class
    // shares one zoom among its editors (`keepZoomPercentIn`).
    std::int64_t& documentTextZoomPercentSlot() { return *zoomPercent_; }
    void keepZoomPercentIn(std::int64_t& slot) { zoomPercent_ = &slot; }
    // The last window height seen in an orientation.
    void setStoredEditorHeight(bool landscape, double height) { (landscape ? heightLandscape_ : heightPortrait_) = height; }

    // Set by the editor's view code.
    bool wordCounterVisible = false;
    bool isInForeground = true;
    bool isInMultitaskingMode = false;
    bool isOrientationLandscape = false;
    bool isTypewriterMode = false;
    bool typeWriterSoundModeActivated = false;
    bool isPhone = false;
    // Characters with spaces counted by the word counter.
    std::int64_t totalCharsWithSpaces = 0;
    // The editor exists to draw a preview.
    bool forPreviewGeneration = false;
    // The editor view's size in points.
    double viewWidth = 768;
    double viewHeight = 1024;
    // The ruler's values (centimetres from the page's left edge).
    double rulerLowerValue = 0;
    double rulerUpperValue = 21.59;

protected:
    // --- What the page calls on the editor; each editor implements them.
    virtual void documentIsDirty() = 0;
    virtual void removeFormBar() = 0;
    virtual void updateWordCounter() = 0;
    virtual void setTextDirection() = 0;
    // Ends the editing of an image, when one is being edited.
    virtual void removeImageIfVisible() = 0;
    virtual void delayedTapInImage() = 0;
    virtual void showAnnotationWithId(const std::string& elementId, double x, double y) = 0;
    virtual void showFootnoteWithId(const std::string& elementId, double x, double y) = 0;
    virtual void insertDrawing() = 0;
    virtual void closeKeyboard() = 0;
    virtual void checkifWasSpeakingMode() = 0;
    virtual void paste() = 0;
    virtual void updatePageUpDownControl() = 0;
    virtual void updateEditorPageSize() = 0;
    virtual void updateRulerMarginValues() = 0;
    virtual void hideMenu() = 0;
    virtual void showMenu() = 0;
    virtual void dismissProgressHUD() = 0;
    virtual void playTypewriterSound(int player) = 0;
    // The action resignFirstResponder sent to no target through the application (the focus leaves
    // whatever has it).
    virtual void sendResignFirstResponderAction() = 0;
    virtual void accessoryNeedUpdateState() = 0;
    // The in-app browser (a tapped link of the page, or a link the page navigated to).
    virtual void openInWebViewWithPath(const std::string& url) = 0;
    // The link viewer for a link event.
    virtual void openLinkInViewer(const std::string& url) = 0;
    virtual void presentAlert(const std::string& title, const std::string& message, const std::string& button) = 0;
    // The pasteboard gets one item: the copy item's web archive and its plain text.
    virtual void setPasteboardItem(const std::string& webArchivePlist, const std::string& text) = 0;
    virtual void setViewBackgroundColor(const std::optional<platform::graphics::UIColor>& color);
    // View details of the set-up; nothing by default.
    virtual void setTopAlertBarTextWhite() {}
    virtual void hideZoomEnabledButton() {}
    virtual void hideJumpToLastPositionButton() {}
    // The LK set-up: double-tap recognisers off the page, the page's scroll view delegate saved.
    virtual void adoptPageScrollView() {}
    // The document's path that names its reading position ("%@_lastposition").
    virtual std::string documentRelativePath() const;

    // The settings key of the reading position.
    std::string lastPositionKey() const;
    // The keyboard's handlers and the page's key focus say whether the page is being edited.
    void setEditing(bool editing) { isEditing_ = editing; }

private:
    void performPageEvent(PageAction action, const std::string& url);
    void textSetUp(bool newBlank);
    void lkTextSetUp();
    void lkOutlineSetUp();
    void lkBodyStyleAndDarkMode(bool outline);
    void lkPaperColorAndSizes(bool newBlank);
    void lkNewBlankMargins(bool outline);
    void afterSetUpCommon();
    void scheduleSagewhirl(double delay);
    void copySelection(bool cut);
    double currentEditorHeight() const;

    EditorVariant variant_;
    std::shared_ptr<platform::web::DMWebView> webView_;
    std::shared_ptr<platform::web::DMWebViewJSBridge> bridge_;
    std::optional<platform::graphics::UIColor> viewBackgroundColor_;
    std::string fontCSS_;
    bool isDOOMLoaded_ = false;
    bool isClosingDocument_ = false;
    bool testedDOM1_ = false;
    bool isEditing_ = false;
    bool isEditorScrollingView_ = false;
    bool firsTime_ = true;
    std::int64_t webViewLoads_ = 0;
    std::int64_t editorScrollOffset_ = 0;
    std::int64_t editorscrollHeight_ = 0;
    std::int64_t bodyHeight_ = 0;
    std::int64_t contentHeight_ = 0;
    double heightPortrait_ = 0;
    double heightLandscape_ = 0;
    std::int64_t ownZoomPercent_ = 100;
    std::int64_t* zoomPercent_ = &ownZoomPercent_;
    std::int64_t previousZoomPercent_ = 80;
    unsigned soundSeed_ = 1;
};

} // namespace quill::editor
