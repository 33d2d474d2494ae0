/*
 * Places the web editor in a GTK view and carries out natively what the page and its menus ask
 * for. loadView creates the host view, has the page views built and then publishes the editing
 * operations as GTK actions. Delayed steps, timers, notifications and signal handlers set up here
 * hold only a weak pointer to the controller and lock it when they fire, so one that comes too
 * late does nothing. Keys are counted on the native side and compared with the page's own count,
 * which lets a caller wait until typed text has arrived. The last function registers a maker for
 * each editor class.
 */
#include "editor/WebEditorController.h"

#include "document/TextDocument.h"
#include "editor/PageResources.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Signals.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIMenuController.h"
#include "platform/ui/UIPasteboard.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"
#include "platform/web/WebKitPageEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace quill::editor {

namespace fd = quill::platform::foundation;
namespace ui = quill::platform::ui;
namespace web = quill::platform::web;
using ui::NSLocalizedString;

namespace {

// The editor's view: the page fills it; the editor's other views lie over it.
class EditorView : public ui::UIView {
public:
    void showContent(GtkWidget* content) { setContentWidget(content); }
};

} // namespace

// One state per variant, shared by all editors of that variant for the life of the process. The
// enum value is the index, so the variants must keep the values 0 to 2 or the array must grow with
// them.
EditorClassState& classState(EditorVariant variant)
{
    static EditorClassState states[3];
    return states[static_cast<int>(variant)];
}

WebEditorController::WebEditorController(EditorVariant variant) : WebEditor(variant), dialect_(dialectFor(variant))
{
    // The rich-text editors share one text zoom per process; the LK editors keep their own.
    if (dialect_.processWideZoom)
        keepZoomPercentIn(shared().currentDocumentTextZoomPercent);
}

WebEditorController::~WebEditorController()
{
    // What the editor owns goes with it; nothing it scheduled runs after it.
    cancelPendingTasks();
    // Without a selector this drops the requests still queued for this object, whatever their
    // name.
    fd::cancelPreviousPerformRequests(this);
    removeObservers();
    stopTimer();
    // The web view can outlive this editor or already have another delegate, so the link is
    // cleared only while it still points here. Otherwise the view would keep a dangling pointer,
    // or the new delegate would be cut off.
    if (auto view = webViewEditor(); view && view->delegate() == this)
        view->setDelegate(nullptr);
    // g_object_unref does not accept null, and the color may never have been created.
    if (barColor_)
        g_object_unref(barColor_);
}

// ---- Delayed steps, timers and observers ------------------------------------------------------

void WebEditorController::performLater(const std::string& selector, double delay, void (WebEditorController::*step)())
{
    // The controller must already be owned by a shared_ptr. In a constructor weak_from_this() is
    // still empty, and the step would be dropped silently when due. An earlier request under the
    // same selector is not cancelled here; callers that want a single run cancel it first, as
    // showMenu does.
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    fd::performAfterDelay(this, selector, fd::Value(), delay, [weak, step] {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
            (self.get()->*step)();
    });
}

std::shared_ptr<fd::Timer> WebEditorController::repeatingTimer(double interval, void (WebEditorController::*step)())
{
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    return fd::Timer::scheduledTimer(interval, true, [weak, step](fd::Timer& timer) {
        auto self = std::static_pointer_cast<WebEditorController>(weak.lock());
        // A repeating timer would go on firing after its controller is gone, so the first tick
        // that finds none stops it.
        if (!self) {
            timer.invalidate();
            return;
        }
        (self.get()->*step)();
    });
}

void WebEditorController::observe(const char* name, void (WebEditorController::*handler)())
{
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    // The handler takes no arguments, so whatever the notification carries is dropped and the
    // handler has to read the current state itself.
    fd::NotificationCenter::defaultCenter().addObserver(this, name, nullptr, [weak, handler](const fd::Notification&) {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
            (self.get()->*handler)();
    });
    observed_.emplace_back(name);
}

// ---- Views ------------------------------------------------------------------------------------

void WebEditorController::loadView()
{
    // The host is stored before the page views are made, because makeWebView casts it back to
    // EditorView and shows nothing without it. The actions come last, since they need the view's
    // widget.
    auto view = std::make_shared<EditorView>();
    webHost_ = view;
    setView(view);
    makePageViews();
    installEditorActions();
}

// The editor's operations as actions of its view's "editor" group, for the menus and the keys.
void WebEditorController::installEditorActions()
{
    // Without the toolkit or a widget there is nothing to attach the actions to, and the editor
    // goes on without them.
    if (!ui::isToolkitInitialized() || !view()->widget())
        return;
    struct Entry {
        const char* name;
        void (EditorInsertions::*operation)();
    };
    // The table is static because the signal handlers keep pointers to its entries long after this
    // method has returned.
    static constexpr Entry Entries[] = {
        {"insert-footnote", &EditorInsertions::insertNewFootnote},
        {"insert-comment", &EditorInsertions::insertNewAnnotation},
        {"insert-footnote-table", &EditorInsertions::insertFootnoteTable},
        {"insert-horizontal-line", &EditorInsertions::insertHorizontalLine},
        {"insert-page-break", &EditorInsertions::insertPageBreak},
        {"insert-link", &EditorInsertions::showInsertLink},
        {"insert-link-in-text", &EditorInsertions::insertLinkInText},
        {"unlink", &EditorInsertions::unLinkText},
        {"insert-table", &EditorInsertions::insertTable},
        {"insert-date", &EditorInsertions::insertDate},
        {"insert-date-short", &EditorInsertions::insertDateShort},
        {"insert-image", &EditorInsertions::attachImage},
    };
    GSimpleActionGroup* group = g_simple_action_group_new();
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    for (const auto& entry : Entries) {
        // The Text variant gets no insert-table action at all, rather than one that does nothing.
        if (entry.operation == &EditorInsertions::insertTable && variant() == EditorVariant::Text)
            continue;
        GSimpleAction* action = g_simple_action_new(entry.name, nullptr);
        // The handler owns this pair. The destroy callback given at connection deletes it when the
        // handler goes away, which happens at the latest with the action itself.
        auto* data = new std::pair<std::weak_ptr<ui::UIResponder>, const Entry*>(weak, &entry);
        g_signal_connect_data(action, "activate", ui::detail::signalHandler(+[](GSimpleAction*, GVariant*, gpointer p) {
                                  auto* data = static_cast<std::pair<std::weak_ptr<ui::UIResponder>, const Entry*>*>(p);
                                  if (auto self = std::static_pointer_cast<WebEditorController>(data->first.lock()))
                                      (self->insertions().*(data->second->operation))();
                              }),
                              data, +[](gpointer p, GClosure*) { delete static_cast<std::pair<std::weak_ptr<ui::UIResponder>, const Entry*>*>(p); },
                              GConnectFlags(0));
        // The group takes its own reference, so the one from creation is released right after.
        g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
        g_object_unref(action);
    }
    // Text or a keyword, as the special-character picker sends it.
    GSimpleAction* text = g_simple_action_new("insert-special", G_VARIANT_TYPE_STRING);
    auto* holder = new std::weak_ptr<ui::UIResponder>(weak);
    // The action is declared with a string parameter, so each activation brings a string variant
    // that g_variant_get_string can read.
    g_signal_connect_data(text, "activate", ui::detail::signalHandler(+[](GSimpleAction*, GVariant* value, gpointer p) {
                              if (auto self = std::static_pointer_cast<WebEditorController>(static_cast<std::weak_ptr<ui::UIResponder>*>(p)->lock()))
                                  self->insertions().specialCharsOptionSelected(g_variant_get_string(value, nullptr), false);
                          }),
                          holder, +[](gpointer p, GClosure*) { delete static_cast<std::weak_ptr<ui::UIResponder>*>(p); }, GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(text));
    g_object_unref(text);
    GSimpleAction* picker = g_simple_action_new("special-characters", nullptr);
    auto* pickerHolder = new std::weak_ptr<ui::UIResponder>(weak);
    // The picker is shown from the insert button of the bar, which is looked up at activation and
    // not stored here.
    g_signal_connect_data(picker, "activate", ui::detail::signalHandler(+[](GSimpleAction*, GVariant*, gpointer p) {
                              if (auto self = std::static_pointer_cast<WebEditorController>(static_cast<std::weak_ptr<ui::UIResponder>*>(p)->lock()))
                                  self->insertions().showSpecialCharsMenu(self->insertItemBarButtonItem());
                          }),
                          pickerHolder, +[](gpointer p, GClosure*) { delete static_cast<std::weak_ptr<ui::UIResponder>*>(p); }, GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(picker));
    g_object_unref(picker);
    // The menus add their own actions to the same group before it is attached, so all of them are
    // reached under one prefix, as in "editor.insert-link".
    menus_->addActions(G_ACTION_MAP(group));
    gtk_widget_insert_action_group(view()->widget(), "editor", G_ACTION_GROUP(group));
    g_object_unref(group);
}

// The web view that hosts the page: the one the editor was given, else a new one; its engine's
// widget fills the editor's view. Without an engine the view says why.
void WebEditorController::makeWebView()
{
    fd::Error error;
    if (!webViewEditor()) {
        auto frame = web::Rect{0, 22, ui::UIScreen::mainScreen().bounds().size.width, webViewEditorHeightPortrait() + 20};
        auto view = web::DMWebView::initWithFrame(frame);
        // The first attempt fails when no page engine is installed. Installing the WebKit one
        // allows a second try; if that fails as well, the error's message ends up in the label
        // below.
        if (!view && installWebKitPages(&error))
            view = web::DMWebView::initWithFrame(frame);
        if (view)
            setWebViewEditor(view);
    }
    // Before loadView there is no host. The web view has been created and stored by then, but it
    // is not shown.
    auto* host = dynamic_cast<EditorView*>(webHost_.get());
    if (!host)
        return;
    auto view = webViewEditor();
    // There are three outcomes: a WebKit page is shown, a missing view is explained by a label,
    // and a view with some other engine is left without a widget here.
    if (auto* engine = view ? dynamic_cast<web::WebKitPageEngine*>(&view->realWebView()) : nullptr) {
        GtkWidget* page = engine->widget();
        if (dialect_.labelsWebView)
            gtk_accessible_update_property(GTK_ACCESSIBLE(page), GTK_ACCESSIBLE_PROPERTY_LABEL, NSLocalizedString("Editor", "").c_str(), -1);
        // The page, and under it the row where the find bar goes while find is open.
        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        // The page takes all the spare height. The row below it is empty at first and needs no
        // height until something is put in it.
        gtk_widget_set_vexpand(page, TRUE);
        gtk_box_append(GTK_BOX(column), page);
        rowSlot_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_append(GTK_BOX(column), rowSlot_);
        host->showContent(column);
        countKeysGivenTo(page);
        installKeyCommands(column, page);
        installPageGestures(page);
        menus_->installEditMenuTriggers(page);
    } else if (!view) {
        GtkWidget* label = gtk_label_new(nullptr);
        gtk_label_set_text(GTK_LABEL(label), (NSLocalizedString("The editing page cannot be shown: ", "") + error.message).c_str());
        gtk_label_set_wrap(GTK_LABEL(label), TRUE);
        host->showContent(label);
    }
}

// Every key the page's view takes (before it goes to the page) is counted; modifier keys alone
// reach no page.
void WebEditorController::countKeysGivenTo(GtkWidget* page)
{
    GtkEventController* keys = gtk_event_controller_key_new();
    // The capture phase sees the key before the page's widget can consume it; in a later phase,
    // keys the page handled would be missed and the count would fall behind.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect_data(keys, "key-pressed",
                          G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data) -> gboolean {
                              // The ranges rely on the order of the GDK key values. Control_L lies
                              // between Shift_L and Hyper_R, and ISO_Level3_Shift lies in the
                              // second range, so neither is counted.
                              bool modifier = (keyval >= GDK_KEY_Shift_L && keyval <= GDK_KEY_Hyper_R) ||
                                              (keyval >= GDK_KEY_ISO_Lock && keyval <= GDK_KEY_ISO_Level5_Lock) ||
                                              keyval == GDK_KEY_Mode_switch || keyval == GDK_KEY_Num_Lock;
                              auto self = std::static_pointer_cast<WebEditorController>(static_cast<std::weak_ptr<ui::UIResponder>*>(data)->lock());
                              if (self && !modifier)
                                  ++self->keysGiven_;
                              // FALSE passes the key on. Returning TRUE would stop it here and the
                              // page would receive no typing.
                              return FALSE;
                          }),
                          new std::weak_ptr<ui::UIResponder>(weak_from_this()),
                          [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<ui::UIResponder>*>(data); }, GConnectFlags(0));
    gtk_widget_add_controller(page, keys);
}

void WebEditorController::webViewDidFinishLoad(web::DMWebView& view)
{
    // A newly loaded page starts with fresh script state, so this side has to start again too.
    // With an old count of 40 the page would seem to lag behind, and the wait below would run to
    // its limit.
    keysGiven_ = 0;
    WebEditor::webViewDidFinishLoad(view);
}

// Blocks until the page has counted as many keys as were given to it. With 5 keys given, an answer
// of 3 leads to another round and an answer of 5 ends the wait. The run loop turns meanwhile, so
// other pending work can run before this returns.
void WebEditorController::waitForThePageToTakeItsKeys()
{
    if (keysGiven_ == 0 || !webViewEditor())
        return;
    auto& loop = fd::RunLoop::main();
    const fd::Date deadline = loop.now().dateByAddingTimeInterval(2.0);
    // The limit is tested only between queries, and each query has a timeout of its own, so a slow
    // page can hold the caller for longer than two seconds.
    while (loop.now() < deadline) {
        auto taken = evaluateSynchronously("typeof quillKeyCount === 'number' ? quillKeyCount : -1", 2.0);
        // A page without a counter answers -1, and a missing answer is treated the same. There is
        // nothing to wait for then, so the method returns at once.
        long long count = taken ? std::strtoll(taken->c_str(), nullptr, 10) : -1;
        if (count < 0 || static_cast<std::uint64_t>(count) >= keysGiven_)
            return;
        loop.runOnce(0.01);
    }
}

void WebEditorController::setViewBackgroundColor(const std::optional<platform::graphics::UIColor>& color)
{
    // Before the view is loaded only the base class receives the color; no view is touched for it.
    WebEditor::setViewBackgroundColor(color);
    if (isViewLoaded())
        view()->setBackgroundColor(color);
}

// ---- What the page calls ----------------------------------------------------------------------

void WebEditorController::removeImageIfVisible()
{
    if (!imageBeingEdited)
        return;
    if (dialect_.variant == EditorVariant::Text)
        removeImageEditing();
    else
        removeResizableView();
}

std::string WebEditorController::currentStyleFontName()
{
    // A dialect without a font script uses the title held on the native side and spares the wait
    // for the page. Otherwise a page that does not answer gives an empty name.
    if (dialect_.scripts.currentFontName.empty())
        return styleFontNameTitle;
    return evaluateSynchronously(std::string(dialect_.scripts.currentFontName), PageQueryTimeout).value_or("");
}

void WebEditorController::hideMenu()
{
    if (ui::isToolkitInitialized())
        ui::UIMenuController::sharedMenuController().hideMenu();
}

// The edit menu after a tab: a touch screen's habit; on the desktop the menu opens where the
// person asks for it.


void WebEditorController::dismissProgressHUD() { platform::kestrin::KUIProgressHUD::dismiss(); }

void WebEditorController::playTypewriterSound(int player)
{
    // The page event passes 0 to 5, but fewer sounds may be loaded and an entry may be null. The
    // key is then silent.
    if (player >= 0 && player < static_cast<int>(audioPlayers_.size()) && audioPlayers_[player])
        audioPlayers_[player]->play();
}

// Whatever has the key focus in the editor's window lets it go.
void WebEditorController::sendResignFirstResponderAction()
{
    if (!isViewLoaded() || !ui::isToolkitInitialized())
        return;
    // The root is null while the view is in no window. Clearing the focus applies to the whole
    // window, not just to the page.
    if (GtkRoot* root = gtk_widget_get_root(view()->widget()))
        gtk_root_set_focus(root, nullptr);
}

void WebEditorController::presentAlert(const std::string& title, const std::string& message, const std::string& button)
{
    auto document = textDocument();
    // The navigation controller presents the alert when there is one, otherwise the editor does.
    // The choice comes before the window test, because it is the presenter's window that counts.
    ui::UIViewController* presenter = navigationController() ? static_cast<ui::UIViewController*>(navigationController()) : this;
    if (!ui::isToolkitInitialized() || !presenter->presentationWindow()) {
        // With no window to show it in, the message goes to standard error as it was passed in,
        // untranslated.
        std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
        return;
    }
    // Title, message and button are lookup keys for the translation, so callers pass the
    // untranslated text.
    auto alert = ui::UIAlertController::alertControllerWithTitle(NSLocalizedString(title, ""), NSLocalizedString(message, ""),
                                                                 ui::UIAlertControllerStyle::Alert);
    alert->addAction(ui::UIAlertAction::actionWithTitle(NSLocalizedString(button, ""), ui::UIAlertActionStyle::Default, nullptr));
    presenter->presentViewController(alert, true, nullptr);
}

// The copy item: the selection as HTML (the web archive's main resource) and as text.
void WebEditorController::setPasteboardItem(const std::string& webArchivePlist, const std::string& text)
{
    if (!ui::isToolkitInitialized())
        return;
    std::string html;
    // Undoes the packing of webArchiveOf. Each level is checked before the next is read, and a
    // list that cannot be parsed or lacks a key just leaves the HTML empty.
    if (auto archive = fd::readPropertyList(webArchivePlist, nullptr); archive && archive->dictionary()) {
        auto main = archive->dictionary()->find("WebMainResource");
        if (main != archive->dictionary()->end() && main->second.dictionary()) {
            auto data = main->second.dictionary()->find("WebResourceData");
            if (data != main->second.dictionary()->end() && data->second.data())
                html = *data->second.data();
        }
    }
    // Plain text is set even when it is empty, HTML only when there is some. Both belong to one
    // item, so the program that pastes can choose the form it wants.
    ui::UIPasteboard::Item item{{ui::UIPasteboardTypeUTF8PlainText, fd::Data(text)}};
    if (!html.empty())
        item[ui::UIPasteboardTypeHTML] = fd::Data(html);
    ui::UIPasteboard::generalPasteboard().setItems({item});
}

// ---- Operations of the layout and page-counter code --------------------------------------------

// The LK timer's step: while the document is open, in the foreground and nothing is under way,
// the scroll numbers are asked again and the page counter (and with it the Undo and Redo items)
// follows the page.
void WebEditorController::updatePageUpDownCounterTimer()
{
    if (!textDocument() || platform::kestrin::KUIProgressHUD::isVisible() || isClosingDocument() || !isInForeground)
        return;
    // The scroll numbers are fetched first so that the counter is worked out from the page's
    // present position.
    updateEditorScrollHeightAndOffset();
    updatePageUpDownControl();
}

std::vector<std::shared_ptr<ui::UIMenuElement>> WebEditorController::showInsertItemMenu(const void*)
{
    // The argument is ignored, and the menu code gets null in its place.
    return menus_->showInsertItemMenu(nullptr);
}

// ---- The classes and their factories ----------------------------------------------------------

std::shared_ptr<TextViewController> TextViewController::sharedManager()
{
    // Created at the first call and kept until the program ends. It must be made as a shared_ptr,
    // because the delayed steps and timers depend on weak_from_this().
    static std::shared_ptr<TextViewController> shared = std::make_shared<TextViewController>();
    return shared;
}

std::shared_ptr<LKTextViewController> LKTextViewController::sharedManager()
{
    static std::shared_ptr<LKTextViewController> shared = std::make_shared<LKTextViewController>();
    return shared;
}

std::shared_ptr<LKOutlineViewController> LKOutlineViewController::sharedManager()
{
    static std::shared_ptr<LKOutlineViewController> shared = std::make_shared<LKOutlineViewController>();
    return shared;
}

void installWebEditors()
{
    // Each maker returns a new editor at every call and does not use the document it is given.
    // These editors are separate from the ones sharedManager() returns.
    setEditorMaker(EditorClass::TextViewController, [](TextDocument&) { return std::make_shared<TextViewController>(); });
    setEditorMaker(EditorClass::LKTextViewController, [](TextDocument&) { return std::make_shared<LKTextViewController>(); });
    setEditorMaker(EditorClass::LKOutlineViewController, [](TextDocument&) { return std::make_shared<LKOutlineViewController>(); });
}

} // namespace quill::editor
