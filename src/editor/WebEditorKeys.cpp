#include "editor/WebEditorController.h"

#include "editor/EditorMenus.h"
#include "editor/ZMToolbarButton.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIDevice.h"
#include "platform/web/WebKitPageEngine.h"

#include <gtk/gtk.h>

#include <map>
#include <utility>

// The key rows under the rich-text page: the style toolbar with the caret pad and two rows of
// custom keys, one of them in front; the custom keys insert the user's texts in the caret's
// font, size and colour, and a long press redefines a key. The LK editors' accessory is their
// page component's own and takes no room here.
namespace quill::editor {

namespace fd = quill::platform::foundation;
namespace ui = quill::platform::ui;
using platform::ui::NSLocalizedString;

namespace {

std::shared_ptr<fd::UserDefaults> settings() { return fd::UserDefaults::standardUserDefaults(); }

bool deviceIsPad() { return ui::UIDevice::currentDevice().userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Pad; }

// The keys' titles before the user redefines them (the hint key aside).
constexpr const char* DefaultKeyTitles[WebEditorController::CustomKeyCount] = {
    "\u201C", "\u201D", "\u2018", "\u2019", "\u2014", "\u2013", "\u2026", "\u2022", "\u00AB", "\u00BB", "\u00A7", "\u00B6", "\u00A9",
    "\u00AE", "\u2122", "\u00B0", "\u20AC", "\u00A3", "\u00A5", "\u00B1", "\u00D7", "\u00F7", "\u00BD", "\u00BC", "\u2192", "\u2190"};

// Keys of the first row, then of the second.
constexpr int KeysPerRow = 13;

// A font name goes into the span's style as it is when it is a plain name, else as a CSS string.
std::string cssFontFamily(const std::string& font)
{
    bool plain = true;
    for (unsigned char c : font)
        plain = plain && (std::isalnum(c) || c == ' ' || c == '-' || c == '_');
    return plain ? font : "'" + fd::escapeCSSString(font) + "'";
}

// A colour as the page reports it: "rgb(…)", "rgba(…)", "#hex" or a name. Anything else is
// left out of the span.
bool readableColour(const std::string& colour)
{
    auto all = [&](std::size_t from, std::size_t to, auto allowed) {
        for (std::size_t i = from; i < to; ++i)
            if (!allowed(static_cast<unsigned char>(colour[i])))
                return false;
        return true;
    };
    if (colour.empty() || colour.size() > 64)
        return false;
    for (const char* prefix : {"rgb(", "rgba("}) {
        const std::size_t n = std::char_traits<char>::length(prefix);
        if (colour.rfind(prefix, 0) == 0 && colour.back() == ')')
            return all(n, colour.size() - 1, [](unsigned char c) { return std::isdigit(c) || c == '.' || c == ',' || c == ' ' || c == '%'; });
    }
    if (colour[0] == '#')
        return colour.size() >= 4 && colour.size() <= 9 && all(1, colour.size(), [](unsigned char c) { return std::isxdigit(c) != 0; });
    return colour.size() <= 30 && all(0, colour.size(), [](unsigned char c) { return std::isalpha(c) != 0; });
}

// The button's own click gesture (it claims the press at once, which would deny a long press
// beside it).
GtkGesture* clickGestureOf(GtkWidget* button)
{
    GListModel* controllers = gtk_widget_observe_controllers(button);
    GtkGesture* click = nullptr;
    for (guint i = 0; !click && i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_GESTURE_CLICK(controller))
            click = GTK_GESTURE(controller);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return click;
}

// A long press on a key button: it shares the button's press. With `callOffClick`, once
// recognised the button's click is called off, so that the release taps nothing (calling it off
// ends the gestures grouped with it too).
void addLongPress(GtkWidget* button, GtkGesture* press, bool callOffClick = true)
{
    gtk_widget_add_controller(button, GTK_EVENT_CONTROLLER(press));
    if (GtkGesture* click = clickGestureOf(button)) {
        gtk_gesture_group(click, press);
        if (callOffClick)
            g_signal_connect(press, "pressed", G_CALLBACK(+[](GtkGestureLongPress*, double, double, gpointer data) {
                                 gtk_event_controller_reset(GTK_EVENT_CONTROLLER(data));
                             }),
                             click);
    }
}

} // namespace

// A custom key's long press: the editor and the key's number.
using KeyTarget = std::pair<std::weak_ptr<platform::ui::UIResponder>, int>;

struct WebEditorController::KeyRowWidgets {
    GtkWidget* stack = nullptr;
    std::array<std::shared_ptr<ZMKeyRow>, 3> rows;
    // Custom keys by number (index 0 unused: key 1 is index 1).
    std::array<std::shared_ptr<ZMToolbarButton>, CustomKeyCount + 1> keys;
    std::map<std::string, std::shared_ptr<ZMToolbarButton>> named;
    // The menus of the alignment, picture and tools keys, by key name (popovers over the
    // editor's "editor" actions, made once with the row).
    std::map<std::string, GtkWidget*> menus;
    // The pad's drag: the last update's offset and time.
    double lastX = 0, lastY = 0;
    guint32 lastTime = 0;

    ~KeyRowWidgets()
    {
        for (auto& [name, popover] : menus)
            gtk_widget_unparent(popover);
    }
};

std::string WebEditorController::customKeyHint()
{
    return NSLocalizedString(" Tap  <br><b>These buttons are customizable! Just long press a key to redefine it with your own characters! </b><br>", "");
}

int WebEditorController::customKeyHintIndex() const { return deviceIsPad() ? 10 : 17; }

std::optional<WebEditorController::KeyToolbar> WebEditorController::frontKeyToolbar() const
{
    for (auto it = keyRowOrder.rbegin(); it != keyRowOrder.rend(); ++it)
        if (!keyToolbarHidden[static_cast<std::size_t>(*it)])
            return *it;
    return std::nullopt;
}

GtkWidget* WebEditorController::keyRowWidget() const { return keyRowWidgets_ ? keyRowWidgets_->stack : nullptr; }

// ---- Building the keys ------------------------------------------------------------------------

void WebEditorController::initCustomButtons()
{
    if (dialect_.variant != EditorVariant::Text)
        return;
    customButtons.assign(CustomKeyCount + 1, std::string());
    for (int n = 1; n <= CustomKeyCount; ++n)
        customButtons[static_cast<std::size_t>(n)] = DefaultKeyTitles[n - 1];
    customButtons[static_cast<std::size_t>(customKeyHintIndex())] = customKeyHint();
    // Index 0 is key 1 again: its stored title comes first, key 1's own after it.
    auto defaults = settings();
    for (int index = 0; index <= CustomKeyCount; ++index)
        if (auto title = defaults->stringForKey("customKey" + std::to_string(index))) {
            customButtons[static_cast<std::size_t>(index)] = *title;
            if (index <= 1)
                customButtons[0] = customButtons[1] = *title;
        }
    customButtons[0] = customButtons[1];
    buildKeyRows();
}

void WebEditorController::buildKeyRows()
{
    if (keyRowWidgets_ || !rowSlot_ || customButtons.empty())
        return;
    auto w = std::make_shared<KeyRowWidgets>();
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    auto key = [&](const std::string& name, const std::string& title, std::function<void()> block) {
        auto button = ZMToolbarButton::buttonWithTitle(title, std::move(block), ui::UIControlEventTouchUpInside);
        w->named[name] = button;
        return button;
    };
    auto styleKey = [&](const std::string& name, const std::string& title, StyleButton style) {
        return key(name, title, [weak, style] {
            if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
                self->formatting().styleToolbarButtonPressed(style);
        });
    };
    // A menu key opens its menu (made below, once the keys exist).
    auto menuKey = [&](const std::string& name, const std::string& title) {
        return key(name, title, [weak, name] {
            if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
                self->showKeyRowMenu(name);
        });
    };
    // An arrow key steps on a tap; once its long press is recognised the release that ends the
    // hold is no tap (the hold steps by itself, below).
    std::map<std::string, std::shared_ptr<bool>> tapTakenByHold;
    auto arrowKey = [&](const std::string& name, const std::string& title, void (WebEditorController::*step)()) {
        auto tapTaken = tapTakenByHold[name] = std::make_shared<bool>(false);
        return key(name, title, [weak, step, tapTaken] {
            if (std::exchange(*tapTaken, false))
                return;
            if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
                (self.get()->*step)();
        });
    };
    auto switchKey = [&](const std::string& name, int tag) {
        return key(name, "\u2328", [weak, tag] {
            if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
                self->toogleKeyboardToolbar(tag);
        });
    };

    // The style toolbar: formatting buttons, the menus, the caret pad and the switch to key row 1.
    std::vector<std::shared_ptr<ZMToolbarButton>> style = {
        styleKey("bold", "B", StyleButton::Bold),
        styleKey("italic", "I", StyleButton::Italic),
        styleKey("underline", "U", StyleButton::Underline),
        styleKey("strike", "S", StyleButton::Strike),
        styleKey("subscript", "x\u2082", StyleButton::Subscript),
        styleKey("superscript", "x\u00B2", StyleButton::Superscript),
        menuKey("alignLeft", "\u2261"),
        menuKey("alignCenter", "\u2630"),
        menuKey("alignRight", "\u2263"),
        menuKey("alignFull", "\u2637"),
        menuKey("image", "\u25A3"),
        menuKey("tools", "\u22EF"),
        arrowKey("left", "\u25C0", &WebEditorController::magicCursorLeftTap),
        arrowKey("down", "\u25BC", &WebEditorController::magicCursorDownTap),
        key("pad", "\u271B", nullptr),
        arrowKey("up", "\u25B2", &WebEditorController::magicCursorUpTap),
        arrowKey("right", "\u25B6", &WebEditorController::magicCursorRightTap),
        switchKey("switch", 1),
    };
    w->named["pad"]->setKeyWidth(54, 2);
    std::array<std::vector<std::shared_ptr<ZMToolbarButton>>, 2> keyRows;
    for (int n = 1; n <= CustomKeyCount; ++n) {
        auto button = key(std::to_string(n), customButtons[static_cast<std::size_t>(n)], [weak, n] {
            // The release that ends the long press which opened the redefine alert taps nothing.
            if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()); self && !self->isDisplayingAlert)
                self->insertKeyFromKeyboardToolbar(n);
        });
        button->setTag(n);
        button->setKeyWidth(52, 4);
        w->keys[static_cast<std::size_t>(n)] = button;
        keyRows[n <= KeysPerRow ? 0 : 1].push_back(button);
    }
    keyRows[0].push_back(switchKey("switch1", 2));
    keyRows[1].push_back(switchKey("switch2", 3));
    w->rows[0] = std::make_shared<ZMKeyRow>(std::move(style));
    w->rows[1] = std::make_shared<ZMKeyRow>(std::move(keyRows[0]));
    w->rows[2] = std::make_shared<ZMKeyRow>(std::move(keyRows[1]));
    w->stack = gtk_stack_new();
    gtk_stack_set_transition_type(GTK_STACK(w->stack), GTK_STACK_TRANSITION_TYPE_NONE);
    gtk_stack_set_hhomogeneous(GTK_STACK(w->stack), FALSE);
    for (const char* name : {"style", "keys1", "keys2"}) {
        auto& row = w->rows[static_cast<std::size_t>(name[0] == 's' ? 0 : name[4] - '0')];
        gtk_stack_add_named(GTK_STACK(w->stack), row->widget(), name);
    }
    gtk_widget_set_visible(w->stack, FALSE);
    gtk_box_append(GTK_BOX(rowSlot_), w->stack);
    keyRowWidgets_ = w;

    // The keys' menus: alignment on the four alignment keys, the insert-image menu on the picture
    // key, the miscellaneous tools on the tools key. Their items are the editor's actions, so
    // each acts on this window's editor and does nothing once it has closed.
    for (auto [name, menu] : std::initializer_list<std::pair<const char*, EditorMenus::Menu>>{
             {"alignLeft", EditorMenus::Menu::Alignment},
             {"alignCenter", EditorMenus::Menu::Alignment},
             {"alignRight", EditorMenus::Menu::Alignment},
             {"alignFull", EditorMenus::Menu::Alignment},
             {"image", EditorMenus::Menu::InsertImage},
             {"tools", EditorMenus::Menu::MiscTools}}) {
        GMenuModel* model = menus().menuModel(menu);
        GtkWidget* popover = gtk_popover_menu_new_from_model(model);
        g_object_unref(model);
        gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_TOP);
        gtk_widget_set_parent(popover, w->named[name]->widget());
        w->menus[name] = popover;
    }

    // A long press on a custom key redefines it (0.5 s); the tap that began it inserts nothing.
    for (int n = 1; n <= CustomKeyCount; ++n) {
        GtkGesture* press = gtk_gesture_long_press_new();
        g_signal_connect_data(press, "pressed", G_CALLBACK(+[](GtkGestureLongPress* gesture, double, double, gpointer data) {
                                  auto* target = static_cast<KeyTarget*>(data);
                                  (void)gesture;
                                  if (auto self = std::static_pointer_cast<WebEditorController>(target->first.lock())) {
                                      self->longPressInCustomKey(target->second);
                                  }
                              }),
                              new KeyTarget(weak, n),
                              [](gpointer data, GClosure*) { delete static_cast<KeyTarget*>(data); },
                              GConnectFlags(0));
        addLongPress(w->keys[static_cast<std::size_t>(n)]->contentWidget(), press);
    }
    installPadGestures(w->named["pad"]->contentWidget());
    // The arrows repeat while held: from 0.3 s on, on each move and on release.
    for (auto [name, step] : std::initializer_list<std::pair<const char*, void (WebEditorController::*)()>>{
             {"left", &WebEditorController::magicCursorLeftTap},
             {"right", &WebEditorController::magicCursorRightTap},
             {"up", &WebEditorController::magicCursorUpTap},
             {"down", &WebEditorController::magicCursorDownTap}}) {
        struct Held {
            std::weak_ptr<ui::UIResponder> editor;
            void (WebEditorController::*step)();
            std::shared_ptr<bool> tapTaken;
            bool recognised = false;
            void run()
            {
                if (auto self = std::static_pointer_cast<WebEditorController>(editor.lock()))
                    (self.get()->*step)();
            }
        };
        auto* held = new Held{weak, step, tapTakenByHold[name]};
        GtkWidget* target = w->named[name]->contentWidget();
        GtkGesture* press = gtk_gesture_long_press_new();
        g_object_set(press, "delay-factor", 0.6, nullptr);
        g_signal_connect(press, "pressed", G_CALLBACK(+[](GtkGestureLongPress*, double, double, gpointer data) {
                             auto* h = static_cast<Held*>(data);
                             h->recognised = true;
                             *h->tapTaken = true;
                             h->run();
                         }),
                         held);
        // The pointer's own events (no gesture: the button's click claims the press, which would
        // end a gesture here): a new press starts afresh, each move of a recognised hold steps,
        // and so does its release.
        GtkEventController* pointer = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(pointer, GTK_PHASE_CAPTURE);
        g_signal_connect_data(pointer, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) -> gboolean {
                                  auto* h = static_cast<Held*>(data);
                                  switch (gdk_event_get_event_type(event)) {
                                  case GDK_BUTTON_PRESS:
                                      h->recognised = false;
                                      *h->tapTaken = false;
                                      break;
                                  case GDK_MOTION_NOTIFY:
                                      if (h->recognised && (gdk_event_get_modifier_state(event) & GDK_BUTTON1_MASK))
                                          h->run();
                                      break;
                                  case GDK_BUTTON_RELEASE:
                                      if (std::exchange(h->recognised, false))
                                          h->run();
                                      break;
                                  default:
                                      break;
                                  }
                                  return FALSE;
                              }),
                              held, [](gpointer data, GClosure*) { delete static_cast<Held*>(data); }, GConnectFlags(0));
        gtk_widget_add_controller(target, pointer);
        addLongPress(target, press, false);
    }
    syncKeyRows();
}

// The pad: a drag moves the caret by the speed of its successive updates; a double tap selects
// the word or collapses the selection.
void WebEditorController::installPadGestures(GtkWidget* pad)
{
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    auto* holder = new std::weak_ptr<ui::UIResponder>(weak);
    auto release = [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<ui::UIResponder>*>(data); };
    auto editorOf = [](gpointer data) { return std::static_pointer_cast<WebEditorController>(static_cast<std::weak_ptr<ui::UIResponder>*>(data)->lock()); };
    (void)editorOf;
    GtkGesture* drag = gtk_gesture_drag_new();
    g_signal_connect_data(drag, "drag-begin", G_CALLBACK(+[](GtkGestureDrag* gesture, double, double, gpointer data) {
                              auto self = std::static_pointer_cast<WebEditorController>(static_cast<std::weak_ptr<ui::UIResponder>*>(data)->lock());
                              if (!self || !self->keyRowWidgets_)
                                  return;
                              self->keyRowWidgets_->lastX = self->keyRowWidgets_->lastY = 0;
                              self->keyRowWidgets_->lastTime = gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(gesture));
                          }),
                          holder, release, GConnectFlags(0));
    g_signal_connect_data(drag, "drag-update", G_CALLBACK(+[](GtkGestureDrag* gesture, double x, double y, gpointer data) {
                              auto self = std::static_pointer_cast<WebEditorController>(static_cast<std::weak_ptr<ui::UIResponder>*>(data)->lock());
                              if (!self || !self->keyRowWidgets_)
                                  return;
                              auto& kw = *self->keyRowWidgets_;
                              const guint32 now = gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(gesture));
                              const double seconds = std::max(0.001, static_cast<double>(now - kw.lastTime) / 1000.0);
                              const double vx = (x - kw.lastX) / seconds;
                              const double vy = (y - kw.lastY) / seconds;
                              kw.lastX = x;
                              kw.lastY = y;
                              kw.lastTime = now;
                              self->pan(vx, vy);
                          }),
                          new std::weak_ptr<ui::UIResponder>(weak), release, GConnectFlags(0));
    gtk_widget_add_controller(pad, GTK_EVENT_CONTROLLER(drag));
    GtkGesture* taps = gtk_gesture_click_new();
    g_signal_connect_data(taps, "pressed", G_CALLBACK(+[](GtkGestureClick*, int count, double, double, gpointer data) {
                              auto self = std::static_pointer_cast<WebEditorController>(static_cast<std::weak_ptr<ui::UIResponder>*>(data)->lock());
                              if (self && count == 2)
                                  self->magicCursor2Tap();
                          }),
                          new std::weak_ptr<ui::UIResponder>(weak), release, GConnectFlags(0));
    gtk_widget_add_controller(pad, GTK_EVENT_CONTROLLER(taps));
}

// The widgets show the state: the front toolbar in the row's place, unless find is open there.
void WebEditorController::syncKeyRows()
{
    if (!keyRowWidgets_)
        return;
    auto& w = *keyRowWidgets_;
    for (int n = 1; n <= CustomKeyCount; ++n)
        if (w.keys[static_cast<std::size_t>(n)]->title() != customButtons[static_cast<std::size_t>(n)])
            w.keys[static_cast<std::size_t>(n)]->setTitle(customButtons[static_cast<std::size_t>(n)]);
    auto front = frontKeyToolbar();
    if (front)
        gtk_stack_set_visible_child(GTK_STACK(w.stack), w.rows[static_cast<std::size_t>(*front)]->widget());
    gtk_widget_set_visible(w.stack, front.has_value() && !shared().isFindOnPageVisible);
}

// ---- Installing the row -----------------------------------------------------------------------

void WebEditorController::removeFormBar()
{
    if (dialect_.variant != EditorVariant::Text) {
        if (!inputAccessory) {
            const double width = viewWidth;
            inputAccessory = InputAccessory{dialect_.variant == EditorVariant::LKText ? "SunEditorInputAccessory" : "OutlineEditorInputAccessory",
                                            ui::CGRectMake(0, 0, width, width > 600 ? 50 : 40), true, 0};
        }
        return;
    }
    if (isRemovingFormBar)
        return;
    isRemovingFormBar = true;
    if (isInMultitaskingMode) {
        keyRowOrder.clear();
    } else {
        ++keyRowsInstalled;
        keyRowOrder.clear();
        if (!insertions().isHTMLObjectPopoverVisible)
            keyRowOrder = {KeyToolbar::Style, KeyToolbar::Keys1, KeyToolbar::Keys2};
        bringCustomKeyboardToFront();
    }
    buildKeyRows();
    syncKeyRows();
    isRemovingFormBar = false;
}

// The chosen toolbar in front: adding a toolbar that is in the row already brings it forward.
void WebEditorController::bringCustomKeyboardToFront()
{
    if (dialect_.variant != EditorVariant::Text)
        return;
    if (isInMultitaskingMode) {
        keyRowOrder.clear();
        syncKeyRows();
        return;
    }
    if (keyRowsInstalled == 0)
        return;
    auto add = [this](KeyToolbar toolbar) {
        std::erase(keyRowOrder, toolbar);
        keyRowOrder.push_back(toolbar);
    };
    switch (settings()->integerForKey("customKeysToolbarSelected")) {
    case 1:
        add(KeyToolbar::Style), add(KeyToolbar::Keys2), add(KeyToolbar::Keys1);
        break;
    case 2:
        add(KeyToolbar::Keys1), add(KeyToolbar::Style), add(KeyToolbar::Keys2);
        break;
    default:
        add(KeyToolbar::Keys2), add(KeyToolbar::Keys1), add(KeyToolbar::Style);
        break;
    }
    syncKeyRows();
}

void WebEditorController::showStyleToolBar()
{
    keyToolbarHidden = {false, false, false};
    syncKeyRows();
}

void WebEditorController::hideStyleToolBar()
{
    keyToolbarHidden = {true, true, true};
    syncKeyRows();
}

void WebEditorController::toogleKeyboardToolbar(int tag)
{
    switch (tag) {
    case 1:
        keyToolbarHidden = {true, false, true};
        break;
    case 2:
        keyToolbarHidden = {true, true, false};
        break;
    case 3:
        keyToolbarHidden = {false, true, true};
        break;
    default:
        break;
    }
    settings()->setInteger(tag, "customKeysToolbarSelected");
    syncKeyRows();
}

// ---- Custom keys ------------------------------------------------------------------------------

// The key's text in a span of the caret's font, size, colour and style. The text is HTML-escaped
// (the untouched hint keeps its markup), the font CSS- then attribute-escaped, an unreadable
// colour left out; each part is escaped for the command's string.
std::string WebEditorController::customKeyScript(int tag)
{
    const bool lk = dialect_.variant != EditorVariant::Text;
    const int size = getBiggestRealFontSizeInPointsFromSelection();
    std::string font = evaluateSynchronously(lk ? "tinymce.activeEditor.queryCommandValue('fontName').replace(/'/g,'')"
                                                : "document.queryCommandValue('fontName').replace(/'/g,'')",
                                             PageQueryTimeout)
                           .value_or("");
    std::erase(font, '"');
    const std::string colour =
        evaluateSynchronously(lk ? "tinymce.activeEditor.getDoc().queryCommandValue('foreColor')" : "document.queryCommandValue('foreColor')", PageQueryTimeout)
            .value_or("");
    auto& row = formatting().styleRow();
    std::string styleText;
    if (row.styleBold.isHighlighted())
        styleText += "font-weight:bold; ";
    if (row.styleItalic.isHighlighted())
        styleText += "font-style:italic; ";
    if (row.styleUnderline.isHighlighted())
        styleText += "text-decoration:underline; ";
    const std::size_t index = tag >= 0 && tag <= CustomKeyCount && static_cast<std::size_t>(tag) < customButtons.size() ? static_cast<std::size_t>(tag) : 0;
    const std::string title = index < customButtons.size() ? customButtons[index] : std::string();
    const bool hint = tag == customKeyHintIndex() && title == customKeyHint();
    const std::string text = escapeString(hint ? title : fd::escapeHTMLText(title));
    std::string style = formatting().isRTLLanguage ? "direction:rtl;" : "";
    style += "font-family:" + escapeString(fd::escapeHTMLAttribute(cssFontFamily(font))) + ";font-size: " + std::to_string(size) + "px; " + styleText;
    if (readableColour(colour))
        style += " color: " + colour + ";";
    return std::string(lk ? "tinymce.activeEditor.execCommand" : "document.execCommand") + "('insertHTML','false','<span style=\"" + style + "\">" + text +
           "</span>');scrollToView();";
}

void WebEditorController::insertKeyFromKeyboardToolbar(int tag)
{
    if (!webViewEditor())
        return;
    evaluateSynchronously(customKeyScript(tag), PageQueryTimeout);
    documentIsDirty();
}

void WebEditorController::longPressInCustomKey(int tag)
{
    // The alert is a dialog: without a display there is none to show.
    if (isDisplayingAlert || tag < 1 || tag > CustomKeyCount || !ui::isToolkitInitialized())
        return;
    isDisplayingAlert = true;
    auto alert = ui::UIAlertController::alertControllerWithTitle(NSLocalizedString("Update custom button", ""),
                                                                 NSLocalizedString("Write or copy&paste the new character(s)", ""),
                                                                 ui::UIAlertControllerStyle::Alert);
    const std::string current = static_cast<std::size_t>(tag) < customButtons.size() ? customButtons[static_cast<std::size_t>(tag)] : std::string();
    alert->addTextFieldWithConfigurationHandler([current, tag](ui::UITextField& field) {
        field.setText(current);
        field.setTag(tag);
    });
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    std::weak_ptr<ui::UIAlertController> weakAlert = alert;
    alert->addAction(ui::UIAlertAction::actionWithTitle(NSLocalizedString("Cancel", ""), ui::UIAlertActionStyle::Cancel, [weak](ui::UIAlertAction&) {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock())) {
            self->isDisplayingAlert = false;
            self->customKeyAlert_.reset();
        }
    }));
    alert->addAction(ui::UIAlertAction::actionWithTitle(NSLocalizedString("OK", ""), ui::UIAlertActionStyle::Default, [weak, weakAlert](ui::UIAlertAction&) {
        auto self = std::static_pointer_cast<WebEditorController>(weak.lock());
        if (!self)
            return;
        if (auto shown = weakAlert.lock(); shown && !shown->textFields().empty()) {
            const auto& field = shown->textFields().front();
            if (!field->text().empty())
                self->setNewCustomKey(static_cast<long>(field->tag()), field->text());
        }
        // The page takes the keys again.
        if (self->dialect_.variant == EditorVariant::Text)
            self->evaluate("document.getElementById('content').focus();");
        else
            self->evaluate("tinymce.activeEditor.focus();");
        // Now, and once the dialog's window has gone (the window gives the focus back then).
        auto focusPage = [weak] {
            auto editor = std::static_pointer_cast<WebEditorController>(weak.lock());
            auto view = editor ? editor->webViewEditor() : nullptr;
            if (auto* engine = view ? dynamic_cast<platform::web::WebKitPageEngine*>(&view->realWebView()) : nullptr)
                gtk_widget_grab_focus(engine->widget());
        };
        focusPage();
        fd::performAfterDelay(self.get(), "focusPageAfterAlert", fd::Value(), 0.2, focusPage);
        self->isDisplayingAlert = false;
        self->customKeyAlert_.reset();
    }));
    customKeyAlert_ = alert;
    ui::UIViewController* presenter = navigationController() ? static_cast<ui::UIViewController*>(navigationController()) : this;
    if (ui::isToolkitInitialized() && presenter->presentationWindow())
        presenter->presentViewController(alert, true, nullptr);
}

void WebEditorController::setNewCustomKey(long index, const std::string& text)
{
    if (index < 0 || index > CustomKeyCount || customButtons.empty())
        return;
    customButtons[static_cast<std::size_t>(index)] = text;
    if (index <= 1)
        customButtons[0] = customButtons[1] = text;
    settings()->setString(text, fd::format("customKey%ld", index));
    isDisplayingAlert = false;
    removeFormBar();
}

GtkWidget* WebEditorController::keyRowButtonWidget(const std::string& name) const
{
    if (!keyRowWidgets_)
        return nullptr;
    auto it = keyRowWidgets_->named.find(name);
    return it == keyRowWidgets_->named.end() ? nullptr : it->second->contentWidget();
}

void WebEditorController::showKeyRowMenu(const std::string& name)
{
    if (!keyRowWidgets_ || receivedDocumentDidClose())
        return;
    auto found = keyRowWidgets_->menus.find(name);
    if (found == keyRowWidgets_->menus.end())
        return;
    for (auto& [other, popover] : keyRowWidgets_->menus)
        if (other != name)
            gtk_popover_popdown(GTK_POPOVER(popover));
    gtk_popover_popup(GTK_POPOVER(found->second));
}

GtkPopover* WebEditorController::keyRowMenu(const std::string& name) const
{
    if (!keyRowWidgets_)
        return nullptr;
    auto found = keyRowWidgets_->menus.find(name);
    return found == keyRowWidgets_->menus.end() ? nullptr : GTK_POPOVER(found->second);
}

bool WebEditorController::pressKeyRowButton(const std::string& name)
{
    if (!keyRowWidgets_)
        return false;
    auto it = keyRowWidgets_->named.find(name);
    if (it == keyRowWidgets_->named.end())
        return false;
    it->second->press();
    return true;
}

} // namespace quill::editor
