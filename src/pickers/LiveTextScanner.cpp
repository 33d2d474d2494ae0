/*
 * Lets a person pick a picture of text, recognises its paragraphs in the background, and inserts
 * the ones they click into an open web editor. The screen draws a frame around each recognised
 * paragraph and turns a click back into picture coordinates to find the paragraph under it. A
 * clicked paragraph goes to the editor side, which collects text in a buffer and inserts it only
 * when the screen is done. The two sides refer to each other weakly, so each locks its pointer
 * before use. The buffer exists only between opening the scanner and that final hand-over.
 */
#include "pickers/LiveTextScanner.h"

#include "document/TextDocument.h"
#include "editor/WebEditorController.h"
#include "pickers/ToolPanels.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/ui/Localization.h"
#include "platform/ui/PictureFileChooser.h"
#include "platform/ui/Signals.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIPasteboard.h"

#include <algorithm>

namespace quill {

namespace ui = platform::ui;
namespace fd = platform::foundation;
namespace vision = platform::vision;
using platform::kestrin::KUIProgressHUD;
using platform::ui::NSLocalizedString;

namespace {

// One chooser shared by all screens, created on first use. While it is empty, choosePicture opens
// the toolkit's file dialog instead.
ScanTextViewController::FileChooser& fileChooser()
{
    static ScanTextViewController::FileChooser chooser;
    return chooser;
}

// The largest size at which a picture is first laid out; showPicture scales larger ones down to
// fit both limits.
constexpr double MaxShownWidth = 640, MaxShownHeight = 480;

} // namespace

// ---- The screen ---------------------------------------------------------------------------------

struct ScanTextViewController::Widgets {
    // All three stay null until loadView runs, which is why the other methods test them first and
    // can work without a view.
    GtkWidget* status = nullptr;
    GtkWidget* picture = nullptr;
    GtkWidget* frames = nullptr;
};

void ScanTextViewController::setFileChooser(FileChooser chooser) { fileChooser() = std::move(chooser); }

ScanTextViewController::ScanTextViewController() : widgets_(std::make_unique<Widgets>()) {}

// Clears the shared flag that pending chooser and recognition callbacks test, so that an answer
// arriving later does not reach a destroyed screen.
ScanTextViewController::~ScanTextViewController()
{
    *alive_ = false;
    if (task_)
        task_->cancel();
}

void ScanTextViewController::loadView()
{
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_start(column, 18);
    gtk_widget_set_margin_end(column, 18);
    gtk_widget_set_margin_top(column, 12);
    gtk_widget_set_margin_bottom(column, 18);
    GtkWidget* choose = gtk_button_new_with_label(NSLocalizedString("Choose Picture\u2026", "").c_str());
    gtk_widget_set_halign(choose, GTK_ALIGN_START);
    std::weak_ptr<bool> alive = alive_;
    g_signal_connect(choose, "clicked", ui::detail::signalHandler(+[](GtkButton*, ScanTextViewController* self) { self->choosePicture(); }), this);
    widgets_->status = gtk_label_new(NSLocalizedString("Choose a picture of printed text.", "").c_str());
    gtk_label_set_wrap(GTK_LABEL(widgets_->status), TRUE);
    gtk_label_set_xalign(GTK_LABEL(widgets_->status), 0);

    // The frames lie in a drawing area on top of the picture, and both get the same size request,
    // so one scale and offset serve for drawing and for clicks.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_widget_set_halign(overlay, GTK_ALIGN_CENTER);
    widgets_->picture = gtk_picture_new();
    gtk_picture_set_can_shrink(GTK_PICTURE(widgets_->picture), TRUE);
    gtk_overlay_set_child(GTK_OVERLAY(overlay), widgets_->picture);
    widgets_->frames = gtk_drawing_area_new();
    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(widgets_->frames),
        +[](GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer data) {
            auto* self = static_cast<ScanTextViewController*>(data);
            // Refitted at every draw, because the area's real size may differ from the one
            // requested; the result is kept in the members that clickAt also uses.
            self->fitPicture(width, height);
            cairo_set_source_rgba(cr, 1.0, 0.84, 0.0, 1.0);
            cairo_set_line_width(cr, 2.5);
            for (const auto& p : self->paragraphs_) {
                // Paragraph boxes are in picture pixels, and the margin of 3 is added after
                // scaling, so it looks the same at any zoom. With scale 0.5 and offset 0, a box at
                // x 100 with width 200 is drawn from 47 with width 106.
                cairo_rectangle(cr, self->pictureX_ + p.x * self->pictureScale_ - 3, self->pictureY_ + p.y * self->pictureScale_ - 3,
                                p.width * self->pictureScale_ + 6, p.height * self->pictureScale_ + 6);
                cairo_stroke(cr);
            }
        },
        this, nullptr);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), widgets_->frames);
    GtkGesture* click = gtk_gesture_click_new();
    g_signal_connect(click, "released", ui::detail::signalHandler(+[](GtkGestureClick*, int, double x, double y, ScanTextViewController* self) {
                         self->clickAt(x, y);
                     }),
                     this);
    gtk_widget_add_controller(widgets_->frames, GTK_EVENT_CONTROLLER(click));

    gtk_box_append(GTK_BOX(column), choose);
    gtk_box_append(GTK_BOX(column), widgets_->status);
    gtk_box_append(GTK_BOX(column), overlay);
    gtk_widget_set_size_request(column, static_cast<int>(MaxShownWidth) + 36, -1);
    setView(std::make_shared<ToolPanelView>(column));
}

// The text is stored even when no label exists, so the status can be followed without a loaded
// view.
void ScanTextViewController::showStatus(const std::string& text)
{
    status_ = text;
    if (widgets_->status)
        gtk_label_set_text(GTK_LABEL(widgets_->status), text.c_str());
}

void ScanTextViewController::choosePicture()
{
    std::weak_ptr<bool> alive = alive_;
    // The answer may come after the screen is gone, hence the flag is checked before `this` is
    // used. An answer without a path changes nothing.
    auto answer = [this, alive](std::optional<std::string> path) {
        if (auto a = alive.lock(); a && *a && path)
            pictureChosen(*path);
    };
    if (fileChooser()) {
        fileChooser()(std::move(answer));
        return;
    }
    GtkWindow* parent = nullptr;
    if (isViewLoaded() && view()->widget())
        parent = GTK_WINDOW(gtk_widget_get_root(view()->widget()));
    ui::choosePictureFile(parent, NSLocalizedString("Choose a Picture of Text", ""), std::move(answer));
}

void ScanTextViewController::showPicture(const std::string& path)
{
    auto image = platform::graphics::UIImage::imageWithContentsOfFile(path);
    if (!image || !widgets_->picture)
        return;
    pictureWidth_ = static_cast<int>(image->pixelWidth());
    pictureHeight_ = static_cast<int>(image->pixelHeight());
    // The cap of 1.0 keeps small pictures at their own size, and max(1, ...) avoids dividing by
    // zero. A 1600 x 1200 picture gets min(1, 0.4, 0.4) = 0.4 and is shown at 640 x 480; a 2000 x
    // 500 one gets 0.32 and is shown at 640 x 160.
    pictureScale_ = std::min({1.0, MaxShownWidth / std::max(1, pictureWidth_), MaxShownHeight / std::max(1, pictureHeight_)});
    gtk_picture_set_filename(GTK_PICTURE(widgets_->picture), path.c_str());
    // Truncation could bring a very thin picture down to 0, so each side is at least 1.
    const int w = std::max(1, static_cast<int>(pictureWidth_ * pictureScale_)), h = std::max(1, static_cast<int>(pictureHeight_ * pictureScale_));
    gtk_widget_set_size_request(widgets_->picture, w, h);
    gtk_widget_set_size_request(widgets_->frames, w, h);
}

// Where the picture is drawn in an area of this size: scaled to fit and centred, as the
// picture widget draws it.
void ScanTextViewController::fitPicture(int width, int height)
{
    // With an empty area or no picture, the last scale and offsets stay as they were.
    if (width <= 0 || height <= 0 || pictureWidth_ <= 0 || pictureHeight_ <= 0)
        return;
    // The smaller ratio makes the whole picture fit, and the space left over is split evenly. A
    // 1000 x 500 picture in a 640 x 480 area gets scale 0.64, x offset 0 and y offset (480 - 320)
    // / 2 = 80.
    pictureScale_ = std::min(static_cast<double>(width) / pictureWidth_, static_cast<double>(height) / pictureHeight_);
    pictureX_ = (width - pictureWidth_ * pictureScale_) / 2;
    pictureY_ = (height - pictureHeight_ * pictureScale_) / 2;
}

void ScanTextViewController::pictureChosen(const std::string& path)
{
    // A new picture replaces the one being read. The old paragraphs go at once too, so that their
    // frames are neither drawn nor clickable over the new picture.
    if (task_)
        task_->cancel();
    paragraphs_.clear();
    if (widgets_->frames)
        gtk_widget_queue_draw(widgets_->frames);
    fd::Error error;
    // The picture is checked here (readable, within the limits) before any work starts.
    auto image = platform::graphics::UIImage::imageWithContentsOfFile(path, &error);
    if (!image || !image->hasPixels() || image->pixelWidth() > vision::TextRecognizer::MaxSide ||
        image->pixelHeight() > vision::TextRecognizer::MaxSide) {
        // With no image at all, the loader's own error is shown instead of the size message.
        showStatus(image ? NSLocalizedString("The picture is too large to read (more than 10,000 pixels a side).", "") : error.message);
        return;
    }
    if (ui::isToolkitInitialized())
        showPicture(path);
    showStatus(NSLocalizedString("Reading the text\u2026", ""));
    std::weak_ptr<bool> alive = alive_;
    task_ = vision::TextRecognizer::recognizeFileAsync(path, [this, alive](auto paragraphs, const fd::Error& failure) {
        if (auto a = alive.lock(); a && *a)
            recognized(std::move(paragraphs), failure);
    });
}

void ScanTextViewController::recognized(std::optional<std::vector<vision::RecognizedParagraph>> paragraphs, const fd::Error& error)
{
    task_.reset();
    // No value means that recognition failed; an empty list means that it worked but found no
    // text.
    if (!paragraphs) {
        showStatus(error.message);
        return;
    }
    paragraphs_ = std::move(*paragraphs);
    showStatus(paragraphs_.empty() ? NSLocalizedString("No text was found in the picture.", "")
                                   : NSLocalizedString("Click a yellow frame to copy its text.", ""));
    if (widgets_->frames)
        gtk_widget_queue_draw(widgets_->frames);
}

// Passes a paragraph on, followed by a blank line, so clicking "A" and then "B" collects them as
// separate paragraphs. It answers false only for an index out of range, and true even if the
// receiver is gone.
bool ScanTextViewController::tapParagraph(std::size_t index)
{
    if (index >= paragraphs_.size())
        return false;
    if (auto receiver = delegate.lock())
        receiver->visionKitDataScannerDidRecognizeText(paragraphs_[index].transcript() + "\n\n");
    return true;
}

bool ScanTextViewController::clickAt(double x, double y)
{
    // The scale is a divisor below, so it must be positive.
    if (pictureScale_ <= 0)
        return false;
    // The area may have been resized since the last draw, so the fit is computed again before the
    // click is mapped.
    if (widgets_->frames)
        fitPicture(gtk_widget_get_width(widgets_->frames), gtk_widget_get_height(widgets_->frames));
    // Undoes the drawing's offset and scale. With scale 0.64, x offset 0 and y offset 80, a click
    // at (320, 240) is picture point (500, 250).
    const double px = (x - pictureX_) / pictureScale_, py = (y - pictureY_) / pictureScale_;
    for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
        const auto& p = paragraphs_[i];
        // Boxes are widened by 4 picture pixels on each side, so near misses count. Where boxes
        // overlap, the first paragraph in the list wins.
        if (px >= p.x - 4 && px <= p.x + p.width + 4 && py >= p.y - 4 && py <= p.y + p.height + 4)
            return tapParagraph(i);
    }
    return false;
}

void ScanTextViewController::didTapDoneButton()
{
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    // Locked before the panel is dismissed, because the panel's callback may hold the last strong
    // reference to the receiver, which must still be told afterwards.
    auto receiver = delegate.lock();
    dismissToolPanel(*this);
    if (receiver)
        receiver->visionKitDataScannerDismissedViewController();
}

// ---- The editors' side ---------------------------------------------------------------------------

EditorLiveTextScanner::EditorLiveTextScanner(editor::WebEditorController& editor) : editor_(editor.weak_from_this()) {}

// Opens the scanner for one editor. Returns nullptr when the document has closed or when
// recognition is unavailable, the latter after an alert.
std::shared_ptr<EditorLiveTextScanner> EditorLiveTextScanner::insertTextFromLiveTextScanner(editor::WebEditorController& editor)
{
    if (editor.receivedDocumentDidClose())
        return nullptr;
    // There is no camera here, so no camera permission to ask for: the check passes.
    if (!vision::TextRecognizer::isAvailable()) {
        auto kestrinText = [](const char* key) { return ui::localizedStringForKey(key, key, "KestrinUIDocument"); };
        editor.presentEditorAlert(kestrinText("Not Supported"), kestrinText("Sorry, live text scanner is not support on this device."),
                                  kestrinText("OK"));
        return nullptr;
    }
    auto scanner = std::make_shared<EditorLiveTextScanner>(editor);
    auto screen = std::make_shared<ScanTextViewController>();
    screen->delegate = scanner;
    scanner->screen_ = screen;
    // The caret is saved before the keyboard closes and the panel opens, so that the text can
    // later go in where the person was writing.
    if (editor.variant() != editor::EditorVariant::LKOutline)
        editor.evaluate("saveCaretSelection ();");
    editor.closeKeyboard();
    // An empty string, unlike no value, marks the scan as open; without it, recognised text would
    // be dropped.
    scanner->buffer_ = std::string();
    ui::UIViewController* presenter = &editor;
    if (auto document = editor.textDocument())
        if (auto navigation = document->viewControllerToPresent())
            presenter = navigation.get();
    std::weak_ptr<EditorLiveTextScanner> weak = scanner;
    // Without a toolkit no panel is made, and the returned pointer is the only thing that keeps
    // the scanner alive.
    if (ui::isToolkitInitialized()) {
        // The screen keeps its editor side while it is shown.
        presentToolPanel(*presenter, screen, "Scan Text", [screen = std::weak_ptr<ScanTextViewController>(screen), scanner] {
            if (auto shown = screen.lock())
                shown->didTapDoneButton();
        });
        // Each button captures the scanner weakly and copies the member pointer, so a press after
        // the scanner is gone does nothing.
        auto item = [&](const char* symbol, void (EditorLiveTextScanner::*action)()) {
            auto button = ui::UIBarButtonItem::initWithImage(symbol, ui::UIBarButtonItemStyle::Plain, [weak, action](ui::UIBarButtonItem&) {
                if (auto self = weak.lock())
                    ((*self).*action)();
            });
            button->setSymbolPointSize(18);
            return button;
        };
        screen->navigationItem()->setLeftBarButtonItems({item("info.circle", &EditorLiveTextScanner::infoLiveTextAction),
                                                          item("arrow.up.doc.on.clipboard", &EditorLiveTextScanner::copyLiveTextAction),
                                                          item("text.badge.xmark", &EditorLiveTextScanner::clearLiveTextAction)});
    }
    return scanner;
}

void EditorLiveTextScanner::visionKitDataScannerDidRecognizeText(const std::string& text)
{
    if (!buffer_)
        return;
    buffer_->append(text);
    KUIProgressHUD::showSuccessWithStatus(NSLocalizedString("Copied", ""));
}

void EditorLiveTextScanner::visionKitDataScannerDismissedViewController()
{
    auto editor = std::static_pointer_cast<editor::WebEditorController>(editor_.lock());
    std::optional<std::string> text = std::move(buffer_);
    // Moving from an optional leaves it holding a value, so the reset is what ends the scan. A
    // second call then finds no text and inserts nothing twice.
    buffer_.reset();
    if (!editor || editor->receivedDocumentDidClose() || !text || text->empty())
        return;
    // Only the Text variant gets its saved caret back, and focus comes first so that the restored
    // selection is the one that stands. Other variants just focus their active editor.
    if (editor->variant() == editor::EditorVariant::Text) {
        editor->evaluate("document.getElementById('content').focus();");
        editor->evaluate("restoreCaretSelection ();");
    } else {
        editor->evaluate("tinymce.activeEditor.focus();");
    }
    // The text goes in as text: the insertion escapes it for the page's script and as HTML.
    editor->insertions().insertTextInDocument(*text);
    editor->closeKeyboard();
}

void EditorLiveTextScanner::infoLiveTextAction()
{
    auto screen = screen_.lock();
    if (!screen || !ui::isToolkitInitialized())
        return;
    auto alert = ui::UIAlertController::alertControllerWithTitle(NSLocalizedString("Scan Text", ""), NSLocalizedString(InfoMessage, ""),
                                                                 ui::UIAlertControllerStyle::Alert);
    alert->addAction(ui::UIAlertAction::actionWithTitle(NSLocalizedString("OK", ""), ui::UIAlertActionStyle::Default, nullptr));
    screen->presentViewController(alert, true, nullptr);
}

void EditorLiveTextScanner::copyLiveTextAction()
{
    KUIProgressHUD::showSuccessWithStatus(NSLocalizedString("Copied to Clipboard", ""));
    // The buffer is only read here, so the same text still goes into the document when the screen
    // is done. With no scan open, an empty string is put on the clipboard.
    if (ui::isToolkitInitialized())
        ui::UIPasteboard::generalPasteboard().setString(buffer_.value_or(""));
}

void EditorLiveTextScanner::clearLiveTextAction()
{
    KUIProgressHUD::showSuccessWithStatus(NSLocalizedString("Cancelled", ""));
    // Empties the text but keeps the buffer itself, so paragraphs clicked afterwards are still
    // collected.
    if (buffer_)
        buffer_->clear();
}

void installLiveTextScanner()
{
    // The returned scanner is dropped here; from then on, the callback given to the panel is what
    // holds it.
    editor::EditorMenus::setScannerHook([](editor::WebEditorController& editor) { EditorLiveTextScanner::insertTextFromLiveTextScanner(editor); });
}

} // namespace quill
