/*
 * Carries what the user picks in an editor's option pickers and text-style popover to that
 * editor's formatting and menu commands. A tapped row runs the closure made in showEditorPicker,
 * which hands it to answerPickerRow, and that switches on the picker's kind. The popover is filled
 * from the caret's style before it is shown and then acts as its own delegate. Callbacks hold the
 * editor weakly and do nothing once it is gone or its document has closed. installEditorPickers
 * has to run before the editors' hooks lead to these screens.
 */
#include "pickers/EditorPickers.h"

#include "pickers/AboutTableViewController.h"
#include "pickers/InspectorPanes.h"
#include "pickers/LiveTextScanner.h"
#include "pickers/ZoomInspectorSlices.h"
#include "pickers/TextStylePicker.h"
#include "pickers/ToolPanels.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIPopoverPresentationController.h"

namespace quill {

namespace ui = platform::ui;

namespace {
// The handler is a function-local static, built on first use, so it can be set or read at any
// point of start-up.
OtherPickerRows& otherRows()
{
    static OtherPickerRows handler;
    return handler;
}
} // namespace

// One handler serves all editors, and a later call replaces the earlier one. An empty function
// makes the remaining kinds do nothing.
void setOtherPickerRows(OtherPickerRows handler) { otherRows() = std::move(handler); }

// Only the font-size picker goes by the label; the other kinds pass the row's index on as the
// command's code. The order of a picker's rows is therefore part of the contract: row 2 of the
// alignment picker becomes alignSelected(2).
void answerPickerRow(editor::WebEditorController& editor, OptionPickerKind kind, std::size_t row, const std::string& label)
{
    switch (kind) {
    case OptionPickerKind::FontSize: editor.formatting().sizeSelected(label); break;
    case OptionPickerKind::Other: editor.formatting().optionSelected(static_cast<long>(row)); break;
    case OptionPickerKind::Align: editor.formatting().alignSelected(static_cast<long>(row)); break;
    case OptionPickerKind::Tools: editor.menus().toolsPickerRowSelected(static_cast<std::int64_t>(row)); break;
    case OptionPickerKind::MagicCursor: editor.menus().magicCursorOptionSelected(static_cast<std::int64_t>(row)); break;
    case OptionPickerKind::MiscTools: editor.menus().miscToolsPickerOptionSelected(static_cast<std::int64_t>(row)); break;
    default:
        // Calling an empty std::function throws, so the test is needed for as long as no handler
        // has been set.
        if (otherRows())
            otherRows()(editor, kind, row);
        break;
    }
}

std::shared_ptr<OptionPickerController> showEditorPicker(editor::WebEditorController& editor, OptionPickerKind kind,
                                                         const std::shared_ptr<ui::UIView>& sourceView)
{
    // An editor that no shared_ptr owns gives an empty weak pointer here, and its taps would then
    // do nothing.
    std::weak_ptr<ui::UIResponder> weak = editor.weak_from_this();
    auto tapped = [weak, kind](std::size_t row, const std::string& label) {
        auto self = std::static_pointer_cast<editor::WebEditorController>(weak.lock());
        if (!self || self->receivedDocumentDidClose())
            return;
        // The other-style picker goes before its command runs; the others stay until the editor closes them.
        if (kind == OptionPickerKind::Other && self->presentedViewController()) {
            // The editor is looked up again in the completion, because it can close or go away
            // while the dismissal runs. Row and label are captured by value, as the tap's own
            // arguments are gone by then.
            self->dismissViewControllerAnimated(true, [weak, row, label] {
                if (auto again = std::static_pointer_cast<editor::WebEditorController>(weak.lock()); again && !again->receivedDocumentDidClose())
                    answerPickerRow(*again, OptionPickerKind::Other, row, label);
            });
            return;
        }
        answerPickerRow(*self, kind, row, label);
    };
    editor.isAnyInspectorOrMenuVisible = true;
    // The tools row's reading label follows the page's answer.
    std::function<bool()> speaking;
    // For the other kinds the function stays empty, which tells the picker that there is no
    // speaking state to ask for.
    if (kind == OptionPickerKind::Tools)
        speaking = [weak] {
            auto self = std::static_pointer_cast<editor::WebEditorController>(weak.lock());
            return self && self->pageSaysSpeaking();
        };
    return presentOptionPicker(editor, kind, std::move(tapped), sourceView, std::move(speaking));
}

} // namespace quill

namespace quill {

namespace {

// The popover whose changes go to one editor's formatting commands (the editor held weakly).
class EditorTextStylePicker : public CMTextStylePickerViewController, public CMTextStylePickerViewControllerDelegate {
public:
    // shared_from_this throws when no shared_ptr owns the editor, so the picker can't be made from
    // an editor's constructor.
    explicit EditorTextStylePicker(editor::WebEditorController& editor) : editor_(std::static_pointer_cast<editor::WebEditorController>(editor.shared_from_this()))
    {
        // Picker and delegate are one object, so the delegate lives exactly as long as the picker
        // that calls it.
        delegate = this;
    }

    void userSelectedFont(CMTextStylePickerViewController&, const platform::graphics::UIFont& font) override
    {
        with([&](editor::EditorFormatting& f) { f.userSelectedFont(font); });
    }
    void userSelectedTextColor(CMTextStylePickerViewController& picker, const std::string& colour) override
    {
        // The picker's own colour is updated inside the callback, so it changes only when an open
        // editor has received the new colour.
        with([&](editor::EditorFormatting& f) {
            f.userSelectedTextColor(colour);
            picker.setSelectedTextColour(colour);
        });
    }
    void userSelectedBackgroundColor(CMTextStylePickerViewController&, const std::string& colour) override
    {
        with([&](editor::EditorFormatting& f) { f.userSelectedBackgroundColor(colour); });
    }
    void fontSizeChanged(CMTextStylePickerViewController&, const platform::graphics::UIFont& font) override
    {
        with([&](editor::EditorFormatting& f) { f.fontSizeChanged(font); });
    }
    void lineSpacingChanged(CMTextStylePickerViewController&, double value) override
    {
        with([&](editor::EditorFormatting& f) { f.setCurrenLineSpacing(value); });
    }
    void paragraphSpacingChanged(CMTextStylePickerViewController&, double value) override
    {
        with([&](editor::EditorFormatting& f) { f.setCurrenParagraphSpacing(value); });
    }
    void paragraphSpacingBeforeChanged(CMTextStylePickerViewController&, double value) override
    {
        with([&](editor::EditorFormatting& f) { f.paragraphSpacingBeforeChanged(value); });
    }
    void firstLineIndentChanged(CMTextStylePickerViewController&, double value) override
    {
        with([&](editor::EditorFormatting& f) { f.firstLineIndentChanged(value); });
    }
    void paperSizeChanged(CMTextStylePickerViewController&) override
    {
        with([&](editor::EditorFormatting& f) { f.paperSizeChanged(); });
    }
    void paperMarginChanged(long index, double inches) override
    {
        with([&](editor::EditorFormatting& f) { f.paperMarginChanged(index, inches); });
    }
    void selectedDefaultStyle(CMTextStylePickerViewController&) override
    {
        with([&](editor::EditorFormatting& f) { f.selectedDefaultStyle(); });
    }
    // Done (the full-window form) closes the popover.
    void isDone(CMTextStylePickerViewController&) override
    {
        // This goes past with(), as it needs a presenting controller and not the formatting
        // commands.
        if (auto self = editor_.lock(); self && self->presentedViewController())
            self->dismissViewControllerAnimated(true, nullptr);
    }

private:
    // Runs f on the formatting commands of an open editor and otherwise drops the change. The
    // locked pointer keeps the editor alive for the length of the call, so f must not store the
    // reference it is given.
    template <typename F>
    void with(F&& f)
    {
        if (auto self = editor_.lock(); self && !self->receivedDocumentDidClose())
            f(self->formatting());
    }
    std::weak_ptr<editor::WebEditorController> editor_;
};

} // namespace

std::shared_ptr<CMTextStylePickerViewController> showEditorTextStylePicker(editor::WebEditorController& editor,
                                                                          const std::shared_ptr<ui::UIBarButtonItem>& item)
{
    auto picker = std::make_shared<EditorTextStylePicker>(editor);
    // All values come from one reading, so font, colours and margins belong to the same caret
    // position. They are set before the picker is presented.
    auto values = editor.formatting().textStylePopoverValues();
    picker->isVellumixNote = values.isNote;
    picker->selectedFont = platform::graphics::UIFont::createWithName(values.fontName, values.fontSize);
    picker->selectedTextColour = values.textColour;
    picker->selectedBackgroundColour = values.paperColour;
    picker->selectedPageSize = values.pageSize;
    picker->selectedLineSpacing = values.lineSpacing;
    picker->selectedParagraphSpacing = values.paragraphSpacing;
    picker->selectedParagraphSpacingBefore = values.paragraphSpacingBefore;
    picker->selectedFirstLineIndent = values.firstLineIndent;
    picker->selectedPageMarginLeft = values.marginLeft;
    picker->selectedPageMarginRight = values.marginRight;
    picker->selectedPageMarginTop = values.marginTop;
    picker->selectedPageMarginBottom = values.marginBottom;

    auto navigation = std::make_shared<ui::UINavigationController>(picker);
    // A phone shows the picker over the full window, with no outside to click on, which is where
    // isDone matters. Elsewhere it is a popover of 320 by 560.
    bool phone = ui::UIDevice::currentDevice().userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Phone;
    navigation->setModalPresentationStyle(phone ? ui::UIModalPresentationStyle::FullScreen : ui::UIModalPresentationStyle::Popover);
    navigation->setPreferredContentSize({320, 560});
    // Without an item the popover is left with no bar button to point at.
    if (auto* popover = navigation->popoverPresentationController(); popover && item)
        popover->setBarButtonItem(item);
    editor.isAnyInspectorOrMenuVisible = true;
    // The cast gives both branches of the conditional one pointer type. An editor outside a
    // navigation controller presents the popover itself.
    ui::UIViewController* presenter = editor.navigationController() ? static_cast<ui::UIViewController*>(editor.navigationController()) : &editor;
    presenter->presentViewController(navigation, true, nullptr);
    return picker;
}

void installEditorPickers()
{
    // These hooks are static and shared by all editors, so one call at start-up is enough.
    editor::WebEditorController::setTextStylePresenter(
        [](editor::WebEditorController& editor, const std::shared_ptr<ui::UIBarButtonItem>& item) { showEditorTextStylePicker(editor, item); });
    editor::EditorMenus::setScreenPresenters([](ui::UIViewController& presenter, std::string text) { presentStatistics(presenter, std::move(text)); },
                                             [](ui::UIViewController& presenter) { presentNameGenerator(presenter); });
    installAboutScreen();
    installLiveTextScanner();
    installInspectorPanes();
    editor::EditorMenus::setViewInspectorHook([](editor::WebEditorController& editor) {
        auto item = editor.toolsBarButtonItem();
        GtkWidget* anchor = item ? item->widget() : nullptr;
        // The tools item can lack a widget or have one that sits in no window. The editor's view
        // then stands in, and the anchor is null while that view isn't loaded.
        if (!anchor || !gtk_widget_get_root(anchor))
            anchor = editor.isViewLoaded() ? editor.view()->widget() : nullptr;
        showViewInspector(editor, anchor);
    });
}

} // namespace quill
