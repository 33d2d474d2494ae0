#pragma once

#include "platform/ui/UIViewController.h"
#include "platform/vision/TextRecognizer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill {

namespace editor {
class WebEditorController;
}

// What receives the scanner's text: each tapped paragraph, and the screen's closing.
class VisionDataScannerViewControllerDelegate {
public:
    virtual ~VisionDataScannerViewControllerDelegate() = default;
    virtual void visionKitDataScannerDidRecognizeText(const std::string& text) = 0;
    virtual void visionKitDataScannerDismissedViewController() = 0;
};

// The "Scan Text" screen. There is no camera here: the person picks a PNG or JPEG picture, its
// text is recognised on a worker thread (cancelled when the screen closes), and every paragraph
// of text gets a yellow frame; a click on a frame is a tap on that text: its lines joined by
// spaces and "\n\n" go to the delegate. Done closes the screen.
class ScanTextViewController : public platform::ui::UIViewController {
public:
    ScanTextViewController();
    ~ScanTextViewController() override;

    void loadView() override;
    // Asks for a picture (the toolkit's file chooser, or the test's answer) and reads it.
    void choosePicture();
    // Reads the picture at `path`; the frames appear when its text is known.
    void pictureChosen(const std::string& path);
    // A tap on the paragraph at `index` (in reading order); false when there is none.
    bool tapParagraph(std::size_t index);
    // A click at (x, y) of the picture as shown: the paragraph under it, if any.
    bool clickAt(double x, double y);
    // Done: recognition stops, the screen closes, the delegate hears of it.
    void didTapDoneButton();

    const std::vector<platform::vision::RecognizedParagraph>& paragraphs() const { return paragraphs_; }
    bool isRecognizing() const { return task_ != nullptr; }
    const std::string& statusText() const { return status_; }

    std::weak_ptr<VisionDataScannerViewControllerDelegate> delegate;

    // Who answers the picture chooser (tests): the answer is a path or nothing.
    using FileChooser = std::function<void(std::function<void(std::optional<std::string>)>)>;
    static void setFileChooser(FileChooser chooser);

private:
    void showStatus(const std::string& text);
    void showPicture(const std::string& path);
    void recognized(std::optional<std::vector<platform::vision::RecognizedParagraph>> paragraphs, const platform::foundation::Error& error);

    std::vector<platform::vision::RecognizedParagraph> paragraphs_;
    std::shared_ptr<platform::vision::TextRecognizer::Task> task_;
    std::string status_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    struct Widgets;
    std::unique_ptr<Widgets> widgets_;
    void fitPicture(int width, int height);
    double pictureScale_ = 1, pictureX_ = 0, pictureY_ = 0;
    int pictureWidth_ = 0, pictureHeight_ = 0;
};

// The editors' side of the scanner: opening it, the collected text and its insertion at the
// caret when the screen closes.
class EditorLiveTextScanner : public VisionDataScannerViewControllerDelegate, public std::enable_shared_from_this<EditorLiveTextScanner> {
public:
    explicit EditorLiveTextScanner(editor::WebEditorController& editor);

    // "Scan Text": opens the screen over the editor's document (or the "Not Supported" alert).
    static std::shared_ptr<EditorLiveTextScanner> insertTextFromLiveTextScanner(editor::WebEditorController& editor);

    void visionKitDataScannerDidRecognizeText(const std::string& text) override;
    void visionKitDataScannerDismissedViewController() override;
    void infoLiveTextAction();
    void copyLiveTextAction();
    void clearLiveTextAction();

    const std::optional<std::string>& scannedLiveTextBuffer() const { return buffer_; }
    std::shared_ptr<ScanTextViewController> screen() const { return screen_.lock(); }
    static constexpr const char* InfoMessage =
        "You can insert text read from a picture (in English). Choose a PNG or JPEG picture of printed text.\n"
        "After the yellow frame appears around detected text, click on it to copy it. Repeat to continue adding more text.";

private:
    std::weak_ptr<platform::ui::UIResponder> editor_;
    std::optional<std::string> buffer_;
    // The shown screen owns this side (through its Done item), not the other way round.
    std::weak_ptr<ScanTextViewController> screen_;
};

// The editors' "Scan Text" entries open the scanner.
void installLiveTextScanner();

} // namespace quill
