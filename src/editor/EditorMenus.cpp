/*
 * Registers the editor's text commands, decides which edit-menu commands apply at a given moment,
 * and opens that menu from a secondary click, a menu key or the caret. The triggers turn their
 * position into a point in the editor's view and hand it to presentEditMenu(), which shows the
 * menu controller shared by the whole process. Because that controller is shared, its items are
 * set again around each showing, while canPerformAction() judges single commands from the editor's
 * state. The rest closes popovers and keeps the flag that says whether an inspector or menu is
 * open.
 */
#include "editor/EditorMenus.h"

#include "editor/WebEditorController.h"
#include "document/TextDocument.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Signals.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIMenuController.h"
#include "platform/ui/UIPasteboard.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>

namespace quill::editor {

namespace fd = platform::foundation;
namespace ui = platform::ui;
using platform::ui::NSLocalizedString;

// The edit menu's commands. Cut, copy and paste go through the browser's own editing commands
// (paste through the editor's rich paste); the others are the formatting and speech commands.
EditorMenus::EditorMenus(WebEditorController& editor) : editor_(editor)
{
    // The returned handlers keep the name as a bare pointer, so it has to be a string literal.
    // They also capture this, so the registered actions must not be run after this object is
    // destroyed.
    auto command = [this](const char* name) {
        return [this, name](const void*) {
            if (alive() && editor_.webViewEditor())
                editor_.webViewEditor()->realWebView().executeEditingCommand(name);
        };
    };
    editor.registerAction("cut:", command("Cut"));
    editor.registerAction("copy:", command("Copy"));
    editor.registerAction("selectAll:", command("SelectAll"));
    // Takes a function pointer, which the captureless lambdas below convert to. The document check
    // is thus written once for all of these commands.
    auto run = [this](void (*step)(WebEditorController&)) {
        return [this, step](const void*) {
            if (alive())
                step(editor_);
        };
    };
    // Plain paste and rich paste run the same step, so a paste from either command gives the same
    // result.
    editor.registerAction("paste:", run([](WebEditorController& e) { e.pasteRichText(); }));
    editor.registerAction("pasteRichText:", run([](WebEditorController& e) { e.pasteRichText(); }));
    editor.registerAction("boldExecCommand:", run([](WebEditorController& e) { e.formatting().boldExecCommand(); }));
    editor.registerAction("italicExecCommand:", run([](WebEditorController& e) { e.formatting().italicExecCommand(); }));
    editor.registerAction("underlineExecCommand:", run([](WebEditorController& e) { e.formatting().underlineExecCommand(); }));
    editor.registerAction("highlightYellowTextSelection:", run([](WebEditorController& e) { e.formatting().highlightYellowTextSelection(); }));
    editor.registerAction("speakSelectedText:", run([](WebEditorController& e) { e.speakSelectedText(); }));
}

// The flag is cleared before the close handlers run, so whatever shares it already sees this
// object as going away.
EditorMenus::~EditorMenus()
{
    *alive_ = false;
    runCloseHandlers();
}

// Tells whether the document is still open, by asking the editor. It doesn't read alive_, which
// the destructor clears, so it can't be used to find out whether this object still exists.
bool EditorMenus::alive() const { return !editor_.receivedDocumentDidClose(); }

// ---- Validation ------------------------------------------------------------------------------

const std::vector<std::string>& EditorMenus::imageCommands()
{
    // Names are compared exactly, trailing colon included. "settingsImage:" isn't in the list, and
    // canPerformAction() handles it separately.
    static const std::vector<std::string> commands = {"copyImage:", "deleteImage:", "editImage:", "cropImage:", "borderImage:", "leftImage:",
                                                      "rightImage:", "centerImage:", "replaceImage:", "wrapLeftImage:", "wrapRightImage:",
                                                      "wrapNoneImage:"};
    return commands;
}

// Reduces a CSS font list to one family name that can be looked up: "'Courier New', monospace"
// gives Courier New. An empty or blank first entry gives an empty string, which the caller takes
// as no font.
std::string EditorMenus::firstFontFamily(const std::string& list)
{
    // Without a comma find() returns npos, and substr() then takes the whole string.
    std::string family = list.substr(0, list.find(','));
    family.erase(std::remove(family.begin(), family.end(), '"'), family.end());
    family.erase(std::remove(family.begin(), family.end(), '\''), family.end());
    auto first = family.find_first_not_of(" \t\n");
    auto last = family.find_last_not_of(" \t\n");
    family = first == std::string::npos ? std::string() : family.substr(first, last - first + 1);
    std::string lower = family;
    // The lower-case copy is for the comparison alone; a family that isn't generic is returned in
    // its own case. The unsigned char parameter matters because tolower() is undefined for
    // negative values, which bytes of non-ASCII names can be.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    static const char* const Generic[] = {"serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui"};
    if (std::find_if(std::begin(Generic), std::end(Generic), [&](const char* g) { return lower == g; }) == std::end(Generic))
        return family;
    // A generic name is the face fontconfig gives for it.
    std::string resolved = family;
    // "system-ui" is looked up as sans-serif. If parsing or matching fails, the generic name
    // itself is returned.
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(lower == "system-ui" ? "sans-serif" : lower.c_str()))) {
        // Fontconfig requires both substitutions on a pattern before FcFontMatch() for the match
        // to be right.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* name = nullptr;
            // The name points into the match pattern, so it is copied into the string before the
            // pattern is destroyed.
            if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
                resolved = reinterpret_cast<const char*>(name);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    return resolved;
}

// The first test that applies decides, so the order is part of the behaviour: outline rules, a
// running reading, fonts, popover, cropper, selected image, and last the platform's own answer.
// Moving a test changes what is offered whenever two of these states hold together.
bool EditorMenus::canPerformAction(const std::string& action, bool platformAnswer) const
{
    const EditorVariant variant = editor_.variant();
    const bool outline = variant == EditorVariant::LKOutline;
    // These answers come before the reading test, so in the outline variant highlighting and
    // speaking depend on editing even while a reading runs.
    if (outline) {
        if (action == "sagewhirlActionFromContextualMenu:" || action == "highlightYellowTextSelection:")
            return !editor_.isEditing();
        if (action == "speakSelectedText:")
            return editor_.existVoiceForLanguage && !editor_.isEditing();
    }
    // A reading offers only its own commands (Pause while it runs, Resume while it is paused).
    if (editor_.synthesizer && (editor_.synthesizer->isSpeaking() || editor_.synthesizer->isPaused())) {
        // While paused, resume and cancel are offered; while speaking, pause and cancel. Every
        // other command that gets this far is refused.
        const bool paused = editor_.synthesizer->isPaused();
        return (action == "pauseSpeak:" && !paused) || (action == "resumeSpeak:" && paused) || action == "cancelSpeak:";
    }
    if (action == "pauseSpeak:" || action == "resumeSpeak:" || action == "cancelSpeak:")
        return false;
    // Asks the page for the font at the selection and waits for the answer, up to the timeout. No
    // answer, an empty name or a family that can't be loaded all lead to false.
    if (action == "boldExecCommand:" || action == "italicExecCommand:") {
        auto answer = editor_.evaluateSynchronously(variant == EditorVariant::Text ? "document.queryCommandValue('fontName').replace(/'/g,'')"
                                                                                    : "tinymce.activeEditor.queryCommandValue('fontName').replace(/'/g,'')",
                                                    WebEditorController::PageQueryTimeout);
        std::string family = firstFontFamily(answer.value_or(""));
        auto font = family.empty() ? std::nullopt : platform::graphics::UIFont::fontWithName(family, 12);
        if (!font)
            return false;
        return action == "boldExecCommand:" ? EditorFormatting::canBeBold(*font) : EditorFormatting::canBeItalic(*font);
    }
    if (action == "speakSelectedText:")
        return editor_.existVoiceForLanguage;
    if (action == "highlightYellowTextSelection:" || action == "pasteRichText:")
        return true;
    // Commands answered above, such as highlighting and rich paste, stay available while the
    // annotation popover is open; whatever gets this far is refused.
    if (editor_.insertions().annotationPopover())
        return false;
    // While the cropper is open just two commands pass: carrying out the crop and leaving it, the
    // latter under a different name in the text variant.
    if (cropperOpen)
        return action == "executeCropImage:" || action == (variant == EditorVariant::Text ? "removeImageEditing" : "removeResizableView");
    const auto& images = imageCommands();
    const bool imageCommand = std::find(images.begin(), images.end(), action) != images.end();
    if (editor_.imageBeingEdited) {
        if (variant == EditorVariant::Text)
            return imageCommand;
        if (!imageCommand && action != "settingsImage:")
            return false;
        // Answered before the page is queried, since its answer doesn't depend on whether the
        // image is a sketch.
        if (action == "settingsImage:")
            return true;
        // The script's last expression is its result, which comes back as text. A missing answer
        // counts as no sketch: editing is then refused, and the outline variant still offers crop
        // and border.
        auto sketch = editor_.evaluateSynchronously(
            "var element = tinymce.activeEditor.getDoc().getElementById('imageSelected_555');element.hasAttribute('data-sketch');",
            WebEditorController::PageQueryTimeout);
        const bool isSketch = sketch && *sketch == "true";
        if (action == "editImage:")
            return isSketch;
        if (outline && (action == "cropImage:" || action == "borderImage:"))
            return !isSketch;
        return true;
    }
    // Reached with no image selected, where commands that act on an image have no target.
    if (imageCommand)
        return false;
    // The default answers: cut and copy need a range, paste something on the clipboard.
    if (platformAnswer && (action == "cut:" || action == "copy:"))
        return !editor_.formatting().hasSelection();
    if (platformAnswer && action == "paste:") {
        // The clipboard belongs to the display, so without an initialized toolkit paste is refused
        // before the pasteboard is touched.
        if (!ui::isToolkitInitialized())
            return false;
        auto& board = ui::UIPasteboard::generalPasteboard();
        return board.hasStrings() || board.hasImages();
    }
    return platformAnswer;
}

// ---- The edit menu ---------------------------------------------------------------------------

void EditorMenus::updateContextualMenu()
{
    // Leaves the menu's current items in place while the cropper is open.
    if (cropperOpen)
        return;
    // The writing assistant needs a service that does not exist here: its item is left out.
    std::vector<ui::UIMenuItem> items{{NSLocalizedString("Bold", ""), "boldExecCommand:"},
                                      {NSLocalizedString("Italic", ""), "italicExecCommand:"},
                                      {NSLocalizedString("Underline", ""), "underlineExecCommand:"},
                                      {NSLocalizedString("Highlight", ""), "highlightYellowTextSelection:"},
                                      {NSLocalizedString("Read Aloud", ""), "speakSelectedText:"}};
    // A reading keeps its items (set by whichever editor reads; validation offers only them
    // while it runs).
    auto& menu = ui::UIMenuController::sharedMenuController();
    // setMenuItems() replaces the whole list, so the reading commands are copied over from the old
    // one first. Without this, rebuilding the menu during a reading would lose the way to pause or
    // cancel it.
    for (const auto& item : menu.menuItems())
        if (item.action == "pauseSpeak:" || item.action == "resumeSpeak:" || item.action == "cancelSpeak:")
            items.push_back(item);
    menu.setMenuItems(std::move(items));
}

void EditorMenus::contextualMenuWillShow()
{
    if (!alive())
        return;
    if (platform::kestrin::KUIProgressHUD::isVisible())
        platform::kestrin::KUIProgressHUD::dismiss();
    // With an image selected the items already set are kept, so the text commands don't replace
    // them just before the menu shows.
    if (!editor_.imageBeingEdited)
        updateContextualMenu();
    if (editor_.wordCounterVisible)
        editor_.wordCounterRefresh();
}

void EditorMenus::contextualMenuDidHide()
{
    if (!alive())
        return;
    if (editor_.wordCounterVisible)
        editor_.wordCounterRefresh();
    // Unlike before showing, the text items are restored here even if an image is still marked as
    // being edited.
    updateContextualMenu();
}

void EditorMenus::presentEditMenu(double x, double y)
{
    // The menu is placed relative to the view, so the view must be loaded and already in a window.
    if (!alive() || !editor_.isViewLoaded() || !ui::isToolkitInitialized() || !editor_.view()->window())
        return;
    // The coordinates are in the editor's view, and the menu points at a one-unit square there.
    ui::UIMenuController::sharedMenuController().showMenuFromView(editor_.view(), ui::CGRectMake(x, y, 1, 1));
}

// Connects the page widget's secondary click and menu keys to the edit menu. Both handlers hold
// the editor weakly, so the widget may outlive it.
void EditorMenus::installEditMenuTriggers(GtkWidget* page)
{
    // Each connection has its own heap copy of the weak pointer, because each closure deletes its
    // data when it goes. Sharing one between the click and the key handler would free it twice.
    auto* holder = new std::weak_ptr<ui::UIResponder>(editor_.weak_from_this());
    auto destroy = +[](gpointer p, GClosure*) { delete static_cast<std::weak_ptr<ui::UIResponder>*>(p); };
    // WebKit's own menu never shows (our edit menu takes its place).
    if (g_signal_lookup("context-menu", G_OBJECT_TYPE(page)))
        g_signal_connect(page, "context-menu", G_CALLBACK(+[](GtkWidget*, gpointer, gpointer) -> gboolean { return TRUE; }), nullptr);
    GtkGesture* secondary = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
    // In the capture phase the gesture sees the click before the web view inside can handle it.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(secondary), GTK_PHASE_CAPTURE);
    g_signal_connect_data(secondary, "pressed", ui::detail::signalHandler(+[](GtkGestureClick* gesture, int, double x, double y, gpointer p) {
                              // The click is claimed before the editor is looked up, so it is
                              // consumed even when the editor is gone.
                              gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
                              auto self = std::static_pointer_cast<WebEditorController>(static_cast<std::weak_ptr<ui::UIResponder>*>(p)->lock());
                              if (!self)
                                  return;
                              // The page's point in the editor's view.
                              GtkWidget* page = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
                              graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y)), out = in;
                              // If the two widgets have no common ancestor the conversion fails,
                              // and the page's own coordinates are used.
                              if (!gtk_widget_compute_point(page, self->view()->widget(), &in, &out))
                                  out = in;
                              self->menus().presentEditMenu(out.x, out.y);
                          }),
                          holder, destroy, GConnectFlags(0));
    // The widget takes ownership of the controller, so there is no unref here; the same holds for
    // the key controller below.
    gtk_widget_add_controller(page, GTK_EVENT_CONTROLLER(secondary));

    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect_data(keys, "key-pressed",
                          G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer p) -> gboolean {
                              // Either the Menu key or Shift+F10 opens the menu, F10 alone does
                              // not.
                              const bool menuKey = keyval == GDK_KEY_Menu || (keyval == GDK_KEY_F10 && (state & GDK_SHIFT_MASK));
                              // Returning FALSE passes all other keys on, which ordinary typing in
                              // the page depends on.
                              if (!menuKey)
                                  return FALSE;
                              auto self = std::static_pointer_cast<WebEditorController>(static_cast<std::weak_ptr<ui::UIResponder>*>(p)->lock());
                              if (self)
                                  self->menus().presentEditMenuAtCaret();
                              return TRUE;
                          }),
                          new std::weak_ptr<ui::UIResponder>(editor_.weak_from_this()), destroy, GConnectFlags(0));
    gtk_widget_add_controller(page, keys);
}

void EditorMenus::presentEditMenuAtCaret()
{
    if (!alive())
        return;
    // The page is asked synchronously, so the menu is shown within this call, after waiting at
    // most the query timeout.
    auto answer = editor_.evaluateSynchronously("getCaretEditorPosition()", WebEditorController::PageQueryTimeout);
    double x = 0, y = 0;
    // Both numbers must be read. "{12, 30}" gives 12 and 30, whatever the spacing; if just one can
    // be read, both are replaced by 50, so the menu isn't placed from half an answer.
    if (!answer || std::sscanf(answer->c_str(), " { %lf , %lf }", &x, &y) != 2) {
        x = 50;
        y = 50;
    }
    // Negative values are clamped before the 8 is added to put the menu below the caret: y = -20
    // gives 8, and y = 30 gives 38.
    presentEditMenu(std::max(x, 0.0), std::max(y, 0.0) + 8);
}

// ---- Popovers --------------------------------------------------------------------------------

void EditorMenus::dismissAllPopoverWithCompletion(const std::function<void(bool)>& completion)
{
    if (editor_.isFindOnPageVisible())
        editor_.hideFindOnPage();
    // Presented controllers are left alone when the editor was in the background; the find bar,
    // the flag and the completion are handled either way.
    if (!editor_.wasInBackground) {
        auto document = editor_.textDocument();
        auto navigation = document ? document->viewControllerToPresent() : nullptr;
        if (navigation && navigation->presentedViewController())
            navigation->dismissViewControllerAnimated(false, nullptr);
        if (editor_.presentedViewController())
            editor_.dismissViewControllerAnimated(false, nullptr);
    }
    // Cleared before the completion runs, so the completion already sees the editor as having
    // nothing open. The completion is called on every path.
    editor_.isAnyInspectorOrMenuVisible = false;
    if (completion)
        completion(true);
}

void EditorMenus::dismissAllPopover()
{
    // Controllers are dismissed before the registered handlers run, and the edit menu is hidden
    // last.
    dismissAllPopoverWithCompletion(nullptr);
    // Copies: a handler may close what adds another.
    auto handlers = dismissHandlers_;
    for (auto& handler : handlers)
        handler();
    // The edit menu of this editor goes too.
    auto& menu = ui::UIMenuController::sharedMenuController();
    if (menu.isMenuVisible() && editor_.isViewLoaded() && ui::isToolkitInitialized())
        menu.hideMenu();
}

// The flag is set on a later turn of the main queue, so a caller that reads it straight after this
// call still sees the old value. The block does nothing if the editor is gone by then.
void EditorMenus::menuIsVisible(bool visible)
{
    std::weak_ptr<ui::UIResponder> weak = editor_.weak_from_this();
    fd::dispatchAsyncMain([weak, visible] {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
            self->isAnyInspectorOrMenuVisible = visible;
    });
}

bool EditorMenus::anyMenuVisible() const
{
    // Variants other than the text one report false here even when the flag is set.
    if (editor_.variant() != EditorVariant::Text)
        return false;
    return editor_.isAnyInspectorOrMenuVisible;
}

} // namespace quill::editor
