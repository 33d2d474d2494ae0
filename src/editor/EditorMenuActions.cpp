// The editor's menus: the insert, insert-image, alignment, size, miscellaneous-tools and tools
// menus, as UIMenus for the bar items and as GMenus over the "editor" action group.
#include "editor/EditorMenus.h"

#include "editor/WebEditorController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Signals.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIApplication.h"

namespace quill::editor {

namespace fd = platform::foundation;
namespace ui = platform::ui;
using platform::ui::NSLocalizedString;

namespace {

// Names what an insert entry does apart from where it stands, since the two tables below give the
// same position different meanings: index 2 is ScanQueued in the text table and Video in the
// other. Both scan values end in insertTextFromLiveTextScanner(); ScanQueued posts the call to the
// main queue, ScanNow makes it at once.
enum class Insert { Image, Photo, ScanQueued, ScanNow, Symbols, Header, Video, Table, Link, PageBreak, Rule, Date, DateShort, Location };

struct InsertEntry {
    const char* title;
    const char* image;
    Insert what;
    // Decides two things: whether the bar item is disabled while the keyboard is hidden, and which
    // of the two GActions, "insert-item-keyboard" or "insert-item", carries the entry in the
    // GMenu.
    bool needsKeyboard;
};

// Menu items carry just a position in the returned table, and insertItemSelected() looks that
// position up again by variant. Building a menu and handling its choice must therefore both go
// through this function. The tables are static, so the reference stays valid after the call.
const std::vector<InsertEntry>& insertEntries(EditorVariant variant)
{
    // insertImageItemSelected() counts on "Scan Text" being at index 2 here; moving it means
    // changing that call too.
    static const std::vector<InsertEntry> text = {
        {"Insert Image", "photo.on.rectangle.angled", Insert::Image, true},
        {"Take Photo", "camera", Insert::Photo, true},
        {"Scan Text", "text.viewfinder", Insert::ScanQueued, true},
        {"Insert Markers/Symbols", "sum", Insert::Symbols, true},
        {"Header & Footer", "line.horizontal.3.circle", Insert::Header, true},
    };
    static const std::vector<InsertEntry> lk = {
        {"Insert Image", "photo.on.rectangle.angled", Insert::Image, true},
        {"Take Photo", "camera", Insert::Photo, true},
        {"Video", "play.rectangle", Insert::Video, false},
        {"Scan Text", "text.viewfinder", Insert::ScanNow, true},
        {"Table", "tablecells", Insert::Table, false},
        {"Web Link", "link", Insert::Link, false},
        {"Symbols", "sum", Insert::Symbols, true},
        {"Page Break", "rectangle.grid.1x2", Insert::PageBreak, false},
        {"Horizontal Line", "minus.rectangle.portrait", Insert::Rule, false},
        {"Date & Time", "calendar", Insert::Date, false},
        {"Date & Time Short", "calendar.circle", Insert::DateShort, false},
        {"Current Location", "location", Insert::Location, false},
        {"Header & Footer", "menubar.rectangle", Insert::Header, true},
    };
    return variant == EditorVariant::Text ? text : lk;
}

struct AlignEntry {
    const char* title;
    const char* image;
    // The value handed to alignSelected(). It is not the row's position: "Left To Right" stands
    // first and has code 5.
    long code;
};

// Returned by value because the outline variant gets a shortened copy. Menus send the code rather
// than the index, so dropping rows doesn't shift the meaning of the ones that remain.
std::vector<AlignEntry> alignEntries(EditorVariant variant)
{
    std::vector<AlignEntry> entries = {{"Left To Right", "text.alignleft", 5}, {"Right To Left", "text.alignleft", 4}, {"Justify", "text.justify", 0},
                                       {"Center", "text.aligncenter", 1},     {"Right", "text.alignright", 2},       {"Left", "text.alignleft", 3}};
    // Removes the two writing-direction rows by position, so they have to stay first in the list
    // above. The outline variant is left with codes 0, 1, 2 and 3.
    if (variant == EditorVariant::LKOutline)
        entries.erase(entries.begin(), entries.begin() + 2);
    return entries;
}

// The title here is already localized text, unlike the keys in InsertEntry and AlignEntry. That is
// why the tools menu builds its actions directly and doesn't use EditorMenus::action(), which
// localizes what it is given.
struct ToolEntry {
    std::string title;
    const char* image;
    // The offset lets one number select between two handlers: 7 goes to toolsPickerRowSelected(7),
    // while 112 goes to toolsOptionSelected(12). Picker rows must stay below 100 for this to work.
    std::int64_t row; // a tools picker row, or 100 + a tools code
};

// The title names what choosing the item will do, so it is the opposite of the stored state: with
// "nightMode" set to true the item reads "Disable Sepia Mode".
std::string toggleTitle(const char* key, const char* enable, const char* disable)
{
    return NSLocalizedString(fd::UserDefaults::standardUserDefaults()->boolForKey(key) ? disable : enable, "");
}

// Built anew on each call, because the titles depend on the user defaults and on whether a reading
// is running. A menu that has already been built keeps its old titles. Read Aloud and its cancel
// form share row 3; just the title changes.
std::vector<ToolEntry> toolEntries(bool speaking)
{
    // The numbers are identifiers and not positions, so rows can be reordered freely. They also
    // have a gap, 115 being followed by 117, and can't be derived from a loop index.
    return {
        {NSLocalizedString("Take Snapshot", ""), "camera.viewfinder", 0},
        {NSLocalizedString("Show Statistics", ""), "chart.bar", 1},
        {NSLocalizedString("Find & Replace", ""), "magnifyingglass", 2},
        {NSLocalizedString(speaking ? "Cancel Read Aloud" : "Read Aloud", ""), "speaker.wave.2", 3},
        {NSLocalizedString("Typewriter Mode", ""), "keyboard", 4},
        {NSLocalizedString("Full Screen View", ""), "arrow.up.left.and.arrow.down.right", 5},
        {toggleTitle("zoomEnabled", "Enable Zoom Text", "Disable Zoom Text"), "textformat.size", 6},
        {toggleTitle("nightMode", "Enable Sepia Mode", "Disable Sepia Mode"), "sun.max", 7},
        {toggleTitle("wordCounterVisible", "Enable Word Counter", "Disable Word Counter"), "number", 8},
        {toggleTitle("autocorrectEnabled", "Enable Check Spelling", "Disable Check Spelling"), "textformat.abc.dottedunderline", 9},
        {toggleTitle("smartQuotesEnabled", "Enable Smart Quotes", "Disable Smart Quotes"), "quote.opening", 10},
        {toggleTitle("pageNumbersEnabled", "Enable Page Numbers", "Disable Page Numbers"), "number.square", 11},
        {NSLocalizedString("Web Research", ""), "globe", 12},
        {NSLocalizedString("Copy as HTML", ""), "doc.on.clipboard", 112},
        {NSLocalizedString("Copy as Plain Text", ""), "doc.on.doc", 113},
        {toggleTitle("darknightMode", "Enable Dark Mode", "Disable Dark Mode"), "moon", 114},
        {NSLocalizedString("Name Generator", ""), "person.text.rectangle", 115},
        {toggleTitle("typewriterSounds", "Enable Typewriter Sounds", "Disable Typewriter Sounds"), "speaker", 117},
    };
}

using Weak = std::weak_ptr<ui::UIResponder>;

// Gives null both when the editor is gone and when its document has closed, so callbacks need one
// test for the two cases. The static cast relies on the weak pointer having been taken from a
// WebEditorController. The returned pointer keeps the editor alive while the caller uses it.
std::shared_ptr<WebEditorController> lockEditor(const Weak& weak)
{
    auto self = std::static_pointer_cast<WebEditorController>(weak.lock());
    return self && !self->receivedDocumentDidClose() ? self : nullptr;
}

} // namespace

// Takes the title as a localization key and wraps run so that it is skipped once the editor is
// gone or its document closed. The action holds the editor weakly, so a menu that outlives the
// editor doesn't keep it in memory.
std::shared_ptr<ui::UIAction> EditorMenus::action(const std::string& title, const std::string& image, std::function<void(WebEditorController&)> run)
{
    Weak weak = editor_.weak_from_this();
    return ui::UIAction::actionWithTitle(NSLocalizedString(title, ""), image, "", [weak, run = std::move(run)](ui::UIAction&) {
        if (auto self = lockEditor(weak))
            run(*self);
    });
}

// ---- The UIMenus -----------------------------------------------------------------------------

std::vector<std::shared_ptr<ui::UIMenuElement>> EditorMenus::showInsertItemMenu(const std::shared_ptr<ui::UIBarButtonItem>&)
{
    std::vector<std::shared_ptr<ui::UIMenuElement>> items;
    const auto& entries = insertEntries(editor_.variant());
    // Read once for the whole menu. Items keep the enabled state they get here, so a menu built
    // while the keyboard was hidden has to be built again after the keyboard appears.
    const bool keyboard = editor_.isKeyboardVisible();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The index is captured by value and the menus object is reached through the locked
        // editor, not through this, which could be gone by the time the item is chosen.
        auto item = action(entries[i].title, entries[i].image, [i](WebEditorController& e) { e.menus().insertItemSelected(static_cast<std::int64_t>(i)); });
        // insertItemSelected() doesn't test the keyboard itself, so on this path the disabled
        // attribute is what holds back the entries that need it.
        if (entries[i].needsKeyboard && !keyboard)
            item->setAttributes(ui::UIMenuElementAttributesDisabled);
        items.push_back(item);
    }
    return items;
}

std::shared_ptr<ui::UIMenu> EditorMenus::showInsertImageMenu()
{
    std::vector<std::shared_ptr<ui::UIMenuElement>> items;
    // The position in this array is the index that insertImageItemSelected() switches on, and
    // menuModel() repeats the same three in the same order. All three places have to change
    // together.
    const char* titles[][2] = {{"Insert Image", "photo.on.rectangle.angled"}, {"Take Photo", "camera"}, {"Scan Text", "text.viewfinder"}};
    for (std::int64_t i = 0; i < 3; ++i)
        items.push_back(action(titles[i][0], titles[i][1], [i](WebEditorController& e) { e.menus().insertImageItemSelected(i); }));
    return ui::UIMenu::menuWithChildren(std::move(items));
}

std::shared_ptr<ui::UIMenu> EditorMenus::showAlignKeyMenuActions()
{
    std::vector<std::shared_ptr<ui::UIMenuElement>> items;
    for (const auto& entry : alignEntries(editor_.variant())) {
        // Copied out of the entry because the vector being looped over is a temporary that is
        // destroyed at the end of the loop, long before the item is chosen.
        long code = entry.code;
        items.push_back(action(entry.title, entry.image, [code](WebEditorController& e) { e.formatting().alignSelected(code); }));
    }
    return ui::UIMenu::menuWithChildren(std::move(items));
}

// The title "+1" is shown as it stands, without a localization lookup, so the action is built
// directly and does its own locking of the editor.
std::shared_ptr<ui::UIMenu> EditorMenus::showSizeOptionsMenu()
{
    // Handed over in reverse order, which for one item changes nothing.
    return ui::UIMenu::menuWithChildren({ui::UIAction::actionWithTitle("+1", "", "", [weak = Weak(editor_.weak_from_this())](ui::UIAction&) {
        if (auto self = lockEditor(weak))
            self->formatting().sizeSelected("+1");
    })});
}

std::shared_ptr<ui::UIMenu> EditorMenus::showMiscToolsMenu()
{
    std::vector<std::shared_ptr<ui::UIMenuElement>> items;
    const auto& entries = miscToolsEntries();
    // The table is shown last entry first. Each item captures its command and dirty flag instead
    // of an index, so the reversal can't make it run a different entry.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        Command command = entry->command;
        bool dirty = entry->markDirty;
        items.push_back(action(entry->title, entry->image, [command, dirty](WebEditorController& e) {
            // The command runs before the document is marked dirty, in the same order as the
            // "misc-tool" action below.
            e.menus().runCommand(command);
            if (dirty)
                e.documentIsDirty();
        }));
    }
    return ui::UIMenu::menuWithChildren(std::move(items));
}

// ---- Insert entries --------------------------------------------------------------------------

void EditorMenus::insertItemSelected(std::int64_t index)
{
    const auto& entries = insertEntries(editor_.variant());
    // Indexes also arrive from GAction targets, so the range is tested before the cast to size_t;
    // a negative value would otherwise become a huge index.
    if (!alive() || index < 0 || index >= static_cast<std::int64_t>(entries.size()))
        return;
    WebEditorController& e = editor_;
    switch (entries[static_cast<std::size_t>(index)].what) {
    case Insert::Image: e.insertions().imageOptionSelected(0); break;
    case Insert::Photo: e.insertions().imageOptionSelected(1); break;
    // The scanner opens on a later turn of the main queue, after the current menu handler has
    // returned. The document may close in between, so the editor is held weakly and tested again
    // when the block runs.
    case Insert::ScanQueued: {
        Weak weak = e.weak_from_this();
        fd::dispatchAsyncMain([weak] {
            if (auto self = lockEditor(weak))
                self->menus().insertTextFromLiveTextScanner();
        });
        break;
    }
    case Insert::ScanNow: insertTextFromLiveTextScanner(); break;
    case Insert::Symbols: e.insertions().showSpecialCharsMenu(e.insertItemBarButtonItem()); break;
    case Insert::Header: showHeaderInspector(); break;
    case Insert::Video: insertMedia(); break;
    case Insert::Table: e.insertions().insertTable(); break;
    case Insert::Link: e.insertions().showInsertLink(); break;
    case Insert::PageBreak: e.insertions().insertPageBreak(); break;
    case Insert::Rule: e.insertions().insertHorizontalLine(); break;
    case Insert::Date: e.insertions().insertDate(); break;
    case Insert::DateShort: e.insertions().insertDateShort(); break;
    case Insert::Location: currentLocation(); break;
    }
}

void EditorMenus::insertImageItemSelected(std::int64_t index)
{
    if (!alive())
        return;
    switch (index) {
    case 0: editor_.insertions().imageOptionSelected(0); break;
    case 1: editor_.insertions().imageOptionSelected(1); break;
    case 2:
        // The text variant passes through its insert table, where index 2 is ScanQueued, to get
        // the queued call. In the other table index 2 is Video, so those variants call the scanner
        // directly.
        if (editor_.variant() == EditorVariant::Text)
            insertItemSelected(2); // queued, as the insert menu's
        else
            insertTextFromLiveTextScanner();
        break;
    default: break;
    }
}

void EditorMenus::insertMedia()
{
    // The script below addresses TinyMCE, and the text variant has no Video entry, so the call
    // does nothing for that variant.
    if (!alive() || editor_.variant() == EditorVariant::Text)
        return;
    editor_.evaluate("tinymce.activeEditor.execCommand('mceMedia');");
    editor_.documentIsDirty();
}

// ---- GMenus over the editor's action group ----------------------------------------------------

namespace {

// Lives on the heap for as long as the signal connection; the closure's destroy callback deletes
// it when the action is finalized or disconnected.
struct ActionData {
    Weak editor;
    // A plain function pointer, so handlers can't capture anything and must get all their state
    // from the editor passed in.
    void (*run)(WebEditorController&, std::int64_t);
};

// Adds one action whose parameter is a 64-bit integer. The handler locks the editor on each
// activation, so an action still in the group after the document has closed does nothing.
void addIntAction(GActionMap* group, const char* name, Weak weak, void (*run)(WebEditorController&, std::int64_t))
{
    // Menu targets must be built with g_variant_new_int64, as menuModel() does. GTK leaves an item
    // insensitive when its target type differs from the action's parameter type.
    GSimpleAction* action = g_simple_action_new(name, G_VARIANT_TYPE_INT64);
    g_signal_connect_data(action, "activate", ui::detail::signalHandler(+[](GSimpleAction*, GVariant* value, gpointer p) {
                              auto* data = static_cast<ActionData*>(p);
                              if (auto self = lockEditor(data->editor))
                                  data->run(*self, g_variant_get_int64(value));
                          }),
                          new ActionData{std::move(weak), run}, +[](gpointer p, GClosure*) { delete static_cast<ActionData*>(p); },
                          GConnectFlags(0));
    // The map takes its own reference, so the one from g_simple_action_new is dropped right after.
    g_action_map_add_action(group, G_ACTION(action));
    g_object_unref(action);
}

} // namespace

// The handlers check their integers again because an action can be activated by name with a value
// that no menu offered. An index or code out of range is ignored.
void EditorMenus::addActions(GActionMap* group)
{
    // Stored without taking a reference, so the group has to stay alive until removeActions()
    // clears the pointer.
    group_ = group;
    Weak weak = editor_.weak_from_this();
    // Insert entries that work without the keyboard, and those that need it (enabled with it).
    addIntAction(group, "insert-item", weak, +[](WebEditorController& e, std::int64_t i) {
        const auto& entries = insertEntries(e.variant());
        // Both insert actions use the same index into the full table. This one turns down entries
        // that need the keyboard, so they can't get round the enabled state of the other action.
        if (i >= 0 && i < static_cast<std::int64_t>(entries.size()) && !entries[static_cast<std::size_t>(i)].needsKeyboard)
            e.menus().insertItemSelected(i);
    });
    addIntAction(group, "insert-item-keyboard", weak, +[](WebEditorController& e, std::int64_t i) {
        const auto& entries = insertEntries(e.variant());
        // The keyboard is tested again here because the action's enabled state dates from the last
        // refreshActionStates() and may be out of date.
        if (i >= 0 && i < static_cast<std::int64_t>(entries.size()) && entries[static_cast<std::size_t>(i)].needsKeyboard && e.isKeyboardVisible())
            e.menus().insertItemSelected(i);
    });
    addIntAction(group, "insert-image-item", weak, +[](WebEditorController& e, std::int64_t i) { e.menus().insertImageItemSelected(i); });
    addIntAction(group, "align", weak, +[](WebEditorController& e, std::int64_t code) {
        // Searching the variant's own list limits the codes to those it offers: 4 and 5 match
        // nothing in the outline variant and are dropped.
        for (const auto& entry : alignEntries(e.variant()))
            if (entry.code == code)
                e.formatting().alignSelected(static_cast<long>(code));
    });
    addIntAction(group, "size", weak, +[](WebEditorController& e, std::int64_t step) {
        if (step == 1)
            e.formatting().sizeSelected("+1");
    });
    addIntAction(group, "misc-tool", weak, +[](WebEditorController& e, std::int64_t i) {
        // The index counts in table order, although the menus show the table reversed; menuModel()
        // sends the unreversed index to match.
        const auto& entries = miscToolsEntries();
        if (i < 0 || i >= static_cast<std::int64_t>(entries.size()))
            return;
        const auto& entry = entries[static_cast<std::size_t>(i)];
        e.menus().runCommand(entry.command);
        if (entry.markDirty)
            e.documentIsDirty();
    });
    addIntAction(group, "magic-cursor", weak, +[](WebEditorController& e, std::int64_t code) { e.menus().magicCursorOptionSelected(code); });
    addIntAction(group, "misc-tools-picker", weak, +[](WebEditorController& e, std::int64_t code) { e.menus().miscToolsPickerOptionSelected(code); });
    addIntAction(group, "tool", weak, +[](WebEditorController& e, std::int64_t code) { e.menus().toolsOptionSelected(code); });
    addIntAction(group, "tools-row", weak, +[](WebEditorController& e, std::int64_t row) { e.menus().toolsPickerRowSelected(row); });
    addIntAction(group, "view-inspector", weak, +[](WebEditorController& e, std::int64_t) { e.menus().showViewInspector(); });
    addIntAction(group, "inspector", weak, +[](WebEditorController& e, std::int64_t code) {
        // The range is checked before the cast, so the inspector hook isn't handed a value outside
        // the enumeration.
        if (code >= 0 && code < InspectorCount)
            e.menus().showInspector(static_cast<Inspector>(code));
    });
    // A new GSimpleAction starts enabled, so the keyboard action has to be set to the current
    // state straight away.
    refreshActionStates();
}

// To be called when the keyboard shows or hides; menuModel() also calls it, so a new menu starts
// with the right state. Before addActions() and after removeActions() there is no group and it
// does nothing.
void EditorMenus::refreshActionStates()
{
    if (!group_)
        return;
    if (GAction* keyboard = g_action_map_lookup_action(group_, "insert-item-keyboard"))
        g_simple_action_set_enabled(G_SIMPLE_ACTION(keyboard), editor_.isKeyboardVisible() && alive());
}

void EditorMenus::runCloseHandlers()
{
    // The list is moved out first, so a handler can add to closeHandlers_ without upsetting the
    // loop, and a second call doesn't run the same handlers again. Both removeActions() and the
    // destructor call this. The clear() is there because a moved-from vector has no guaranteed
    // content.
    auto handlers = std::move(closeHandlers_);
    closeHandlers_.clear();
    for (auto& handler : handlers)
        handler();
}

void EditorMenus::removeActions()
{
    // The close handlers run while the action group is still attached to the widget and group_ is
    // still set.
    runCloseHandlers();
    // Inserting a null group under a name is how GTK removes it. The name "editor" is the prefix
    // that menuModel() puts before its action names.
    if (group_ && editor_.isViewLoaded() && editor_.view()->widget())
        gtk_widget_insert_action_group(editor_.view()->widget(), "editor", nullptr);
    group_ = nullptr;
}

// Returns a new model on each call, and the caller owns the reference. Items hold just an action
// name and an integer, so what a choice does is decided by the handlers in addActions().
GMenuModel* EditorMenus::menuModel(Menu which)
{
    refreshActionStates();
    GMenu* menu = g_menu_new();
    auto add = [&](const std::string& title, const char* action, std::int64_t value) {
        // GTK reads an underscore in a menu label as a mnemonic marker, so titles go through
        // mnemonicSafe() first. The action is left null here and set with its target on the next
        // line.
        GMenuItem* item = g_menu_item_new(ui::mnemonicSafe(title).c_str(), nullptr);
        // The new variant has a floating reference, which the menu item takes over, so it needs no
        // unref.
        g_menu_item_set_action_and_target_value(item, (std::string("editor.") + action).c_str(), g_variant_new_int64(value));
        g_menu_append_item(menu, item);
        g_object_unref(item);
    };
    switch (which) {
    case Menu::Insert: {
        const auto& entries = insertEntries(editor_.variant());
        for (std::size_t i = 0; i < entries.size(); ++i)
            add(NSLocalizedString(entries[i].title, ""), entries[i].needsKeyboard ? "insert-item-keyboard" : "insert-item", static_cast<std::int64_t>(i));
        break;
    }
    case Menu::InsertImage:
        add(NSLocalizedString("Insert Image", ""), "insert-image-item", 0);
        add(NSLocalizedString("Take Photo", ""), "insert-image-item", 1);
        add(NSLocalizedString("Scan Text", ""), "insert-image-item", 2);
        break;
    case Menu::Alignment:
        for (const auto& entry : alignEntries(editor_.variant()))
            add(NSLocalizedString(entry.title, ""), "align", entry.code);
        break;
    case Menu::Size: add("+1", "size", 1); break;
    case Menu::MiscTools: {
        const auto& entries = miscToolsEntries();
        // Counts down without letting the unsigned index wrap in the body: the test compares
        // before the decrement, so three entries give 2, 1, 0. The value sent is the entry's place
        // in the table, not in the menu.
        for (std::size_t i = entries.size(); i-- > 0;)
            add(NSLocalizedString(entries[i].title, ""), "misc-tool", static_cast<std::int64_t>(i));
        break;
    }
    case Menu::Tools:
        // Splits the row numbers as toolsMenuElements() does: 114 becomes "tool" with 14, and 7
        // becomes "tools-row" with 7.
        for (const auto& entry : toolEntries(editor_.isSpeaking()))
            add(entry.title, entry.row >= 100 ? "tool" : "tools-row", entry.row >= 100 ? entry.row - 100 : entry.row);
        break;
    }
    return G_MENU_MODEL(menu);
}

// Holds the same tools as Menu::Tools in menuModel(), followed by the inspectors and the About
// item. A tool added to toolEntries() therefore shows up in both menus.
std::vector<std::shared_ptr<ui::UIMenuElement>> EditorMenus::toolsMenuElements()
{
    std::vector<std::shared_ptr<ui::UIMenuElement>> items;
    for (const auto& entry : toolEntries(editor_.isSpeaking())) {
        std::int64_t row = entry.row;
        items.push_back(ui::UIAction::actionWithTitle(entry.title, entry.image, "", [weak = Weak(editor_.weak_from_this()), row](ui::UIAction&) {
            if (auto self = lockEditor(weak)) {
                if (row >= 100)
                    self->menus().toolsOptionSelected(row - 100);
                else
                    self->menus().toolsPickerRowSelected(row);
            }
        }));
    }
    // The inspector's View pane (text zoom), and the style and text-tools inspectors.
    items.push_back(ui::UIAction::actionWithTitle(NSLocalizedString("View", ""), "textformat.size", "", [weak = Weak(editor_.weak_from_this())](ui::UIAction&) {
        if (auto self = lockEditor(weak))
            self->menus().showViewInspector();
    }));
    const std::pair<const char*, Inspector> inspectors[] = {{"Style", Inspector::TextStyle}, {"Text Tools", Inspector::TextTools}};
    for (const auto& [title, which] : inspectors)
        items.push_back(ui::UIAction::actionWithTitle(NSLocalizedString(title, ""), "textformat", "", [weak = Weak(editor_.weak_from_this()), which](ui::UIAction&) {
            if (auto self = lockEditor(weak))
                self->menus().showInspector(which);
        }));
    // The About screen is the application's ("app.about").
    items.push_back(ui::UIAction::actionWithTitle(NSLocalizedString("About Quillaria", ""), "info.circle", "", [](ui::UIAction&) {
        // This item doesn't lock the editor, since the action belongs to the application and also
        // works after the document has closed.
        if (auto* application = ui::UIApplication::sharedApplication(); application && application->gtkApplication())
            g_action_group_activate_action(G_ACTION_GROUP(application->gtkApplication()), "about", nullptr);
    }));
    return items;
}

// ---- Scanner, header inspector and location ----------------------------------------------------

namespace {
// One set for the whole process, shared by all editors, which is why the hooks take the editor as
// an argument. An empty hook makes its command do nothing.
struct Hooks {
    EditorMenus::EditorHook scanner, header, view;
    EditorMenus::InspectorHook inspector;
    EditorMenus::LocationRequest location;
};
// The static inside the function is constructed on first use, so a hook can be set during start-up
// whatever the order in which other static objects are initialized.
Hooks& hooks()
{
    static Hooks h;
    return h;
}
} // namespace

void EditorMenus::setScannerHook(EditorHook hook) { hooks().scanner = std::move(hook); }
void EditorMenus::setHeaderInspectorHook(EditorHook hook) { hooks().header = std::move(hook); }
void EditorMenus::setViewInspectorHook(EditorHook hook) { hooks().view = std::move(hook); }

void EditorMenus::setInspectorHook(InspectorHook hook) { hooks().inspector = std::move(hook); }

void EditorMenus::showInspector(Inspector which)
{
    if (alive() && hooks().inspector)
        hooks().inspector(editor_, which);
}

void EditorMenus::showViewInspector()
{
    if (alive() && hooks().view)
        hooks().view(editor_);
}
void EditorMenus::setLocationRequest(LocationRequest request) { hooks().location = std::move(request); }

// Reached directly from the menus and also from the block queued for ScanQueued, so it checks for
// itself that the document is still open.
void EditorMenus::insertTextFromLiveTextScanner()
{
    if (alive() && hooks().scanner)
        hooks().scanner(editor_);
}

void EditorMenus::showHeaderInspector()
{
    if (alive() && hooks().header)
        hooks().header(editor_);
}

// The place text comes through the geocoder's callbacks; a status other than 0 or 3 (or no
// geocoder) ends the request silently.
void EditorMenus::currentLocation()
{
    // Both callbacks are needed: the first says whether to go on and the second delivers the
    // place. With either one unset the command ends here.
    auto& request = hooks().location;
    if (!alive() || !request.authStatus || !request.reverseGeocode)
        return;
    // The status is settled before the progress HUD appears, so a request that ends here leaves
    // nothing on screen.
    int status = request.authStatus();
    if (status != 0 && status != 3)
        return;
    platform::kestrin::KUIProgressHUD::showWithStatus(ui::localizedStringForKey("Getting current location...", "Getting current location...", "KestrinUIDocument"));
    Weak weak = editor_.weak_from_this();
    // The answer may come long after the request, so the editor is held weakly and the place is
    // dropped if the document has closed. An empty optional means the lookup failed and goes to
    // the error handler.
    request.reverseGeocode([weak](std::optional<EditorInsertions::Location> place) {
        auto self = lockEditor(weak);
        if (!self)
            return;
        if (place)
            self->insertions().gotUserPlacemarks(*place);
        else
            self->insertions().gotUserPlacemarksError();
    });
}

} // namespace quill::editor
