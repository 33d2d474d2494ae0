/*
 * Shows the files of one folder as a list and lets the user open, create, rename, trash and export
 * them. reloadItems is the centre: it reads the folder into items_, and showList mirrors that
 * vector into the GTK string list, so a row's position is an index into items_. Row menus, keys
 * and the New menu go through the "browser" action group, and commands on a listed file look it up
 * by name before acting. The folder monitor, the view's appearance and finished commands lead back
 * to reloadItems. installActions has to run before the stack is given its action group.
 */
#include "platform/kestrin/KUIDocumentPickerViewController.h"

#include "platform/foundation/Files.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/kestrin/KUIDocumentAppController.h"
#include "platform/kestrin/KUIDocumentExports.h"
#include "platform/kestrin/UIThemes.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Signals.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIView.h"

#include <adwaita.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace quill::platform::kestrin {

namespace fd = quill::platform::foundation;
using ui::NSLocalizedString;

namespace {

// Seconds to wait after a change of the folder before listing it again, so that a burst of
// changes (a copy of many files) is one listing.
constexpr double ReloadDelay = 0.25;

// The text after the last dot, without the dot: "a.tar.gz" gives "gz". A leading dot does not
// count, so ".profile" gives an empty string, as does a name that ends in a dot.
std::string extensionOf(const std::string& name)
{
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::string kindTitle(const std::string& name)
{
    // Lower-cased with ASCII rules, so that "NOTES.MARKDOWN" matches and the result does not
    // change with the locale.
    std::string extension = extensionOf(name);
    for (char& c : extension)
        c = static_cast<char>(g_ascii_tolower(c));
    // Each choice carries one extension, so this longer spelling for Markdown files is matched by
    // hand.
    if (extension == "markdown")
        return "Markdown";
    for (const auto& choice : newDocumentChoices())
        if (extension == choice.extension)
            return choice.title;
    return "Document";
}

// Kind, local modification time and, for files, size, joined with middle dots. The time is left
// out when GLib cannot turn it into a date, and folders carry no size.
std::string detailFor(const KDSFileItem& item)
{
    std::string detail = item.isDirectory ? NSLocalizedString("Folder", "") : kindTitle(item.fileName);
    if (GDateTime* when = g_date_time_new_from_unix_local(static_cast<gint64>(item.modificationDate.timeIntervalSince1970()))) {
        if (char* text = g_date_time_format(when, "%e %b %Y, %H:%M")) {
            // %e pads a one-digit day with a space; g_strstrip removes it in place and returns the
            // same pointer, so text can still be freed.
            detail += " \u00B7 " + std::string(g_strstrip(text));
            g_free(text);
        }
        g_date_time_unref(when);
    }
    if (!item.isDirectory) {
        char* size = g_format_size(item.size);
        detail += " \u00B7 " + std::string(size);
        g_free(size);
    }
    return detail;
}

std::string quoted(const std::string& name) { return "\u201C" + name + "\u201D"; }

// The view of the list: a stack of the list and a status page, with the browser's actions.
class ScopeView : public ui::UIView {
public:
    explicit ScopeView(GtkWidget* content) { setContentWidget(content); }
};

// The parts of one row that bind fills in again each time GTK reuses the row for another item. The
// row owns this struct through its "quill-row" data.
struct RowWidgets {
    GtkWidget* icon;
    GtkWidget* name;
    GtkWidget* detail;
    GtkWidget* menu;
    // The raw name on disk, which the menu's actions carry, as opposed to the display name in the
    // label.
    std::string fileName; // of the item shown now
    KUIDocumentScopeViewController* scope = nullptr;
};

RowWidgets& rowWidgets(GtkWidget* row)
{
    return *static_cast<RowWidgets*>(g_object_get_data(G_OBJECT(row), "quill-row"));
}

// File names on Linux are bytes and need not be UTF-8, which a GVariant string must be, so they
// travel as byte strings. The variant is floating; the menu item that receives it takes it over.
GVariant* nameTarget(const std::string& fileName) { return g_variant_new_bytestring(fileName.c_str()); }

std::string nameFromTarget(GVariant* parameter)
{
    // A missing or wrongly typed parameter gives an empty name instead of a failed GLib check.
    if (!parameter || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_BYTESTRING))
        return {};
    return g_variant_get_bytestring(parameter);
}

} // namespace

// ---- Scope view controller ---------------------------------------------------------------------

KUIDocumentScopeViewController::KUIDocumentScopeViewController(fd::URL folderURL, KUIDocumentAppController* controller)
    : folderURL_(std::move(folderURL)), controller_(controller)
{
    // Widgets are left to loadView. controller_ is a bare pointer that the methods use without a
    // null check, so it has to be valid for as long as this object is used.
    setTitle(NSLocalizedString("Documents", ""));
}

// The chooser, monitor, row factory and list view have handlers that were given a bare this, and
// GTK or GLib may hold those objects longer than this controller lives, so the handlers go first.
// The chooser and the monitor are also references of this object and are released here; the list
// view belongs to the widget tree and is just disconnected.
KUIDocumentScopeViewController::~KUIDocumentScopeViewController()
{
    if (reloadTimer_)
        reloadTimer_->invalidate();
    if (chooser_) {
        g_signal_handlers_disconnect_by_data(chooser_, this);
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser_));
        g_object_unref(chooser_);
    }
    if (monitor_) {
        g_signal_handlers_disconnect_by_data(monitor_, this);
        g_file_monitor_cancel(monitor_);
        g_object_unref(monitor_);
    }
    if (listView_) {
        GtkListItemFactory* factory = gtk_list_view_get_factory(listView_);
        if (factory)
            g_signal_handlers_disconnect_by_data(factory, this);
        g_signal_handlers_disconnect_by_data(listView_, this);
    }
    if (actions_)
        g_object_unref(actions_);
}

void KUIDocumentScopeViewController::loadView()
{
    installActions();

    // The string list is there to give GTK a row count and change notices; bind takes what it
    // shows from items_ at the same position. Ownership passes along the chain from list to
    // selection to list view, so names_ and selection_ are borrowed pointers.
    names_ = gtk_string_list_new(nullptr);
    selection_ = gtk_single_selection_new(G_LIST_MODEL(names_)); // takes the list
    // Without this GTK would select the first row by itself, and F2 or Delete would then act on a
    // file the user had not chosen.
    gtk_single_selection_set_autoselect(selection_, FALSE);
    gtk_single_selection_set_can_unselect(selection_, TRUE);

    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    // Setup builds the empty widgets of a row once; bind, below, fills them and runs again
    // whenever the row is reused for another position.
    g_signal_connect(factory, "setup", ui::detail::signalHandler(+[](GtkListItemFactory*, GtkListItem* listItem, gpointer) {
                         GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
                         gtk_widget_set_margin_start(row, 12);
                         gtk_widget_set_margin_end(row, 6);
                         gtk_widget_set_margin_top(row, 6);
                         gtk_widget_set_margin_bottom(row, 6);
                         // Freed by the destroy function given with "quill-row" further down, so
                         // it lives as long as the row; that is why the menu callback can take it
                         // as plain data without a destroy function.
                         auto* widgets = new RowWidgets{gtk_image_new(), gtk_label_new(nullptr), gtk_label_new(nullptr),
                                                        gtk_menu_button_new()};
                         gtk_image_set_pixel_size(GTK_IMAGE(widgets->icon), 32);
                         GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
                         gtk_widget_set_hexpand(texts, TRUE);
                         gtk_widget_set_valign(texts, GTK_ALIGN_CENTER);
                         for (GtkWidget* label : {widgets->name, widgets->detail}) {
                             gtk_label_set_xalign(GTK_LABEL(label), 0);
                             // Cutting in the middle keeps both the start of a long name and its
                             // extension visible.
                             gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
                             gtk_box_append(GTK_BOX(texts), label);
                         }
                         gtk_widget_add_css_class(widgets->detail, "dim-label");
                         gtk_widget_add_css_class(widgets->detail, "caption");
                         gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(widgets->menu), "view-more-symbolic");
                         gtk_widget_add_css_class(widgets->menu, "flat");
                         gtk_widget_set_valign(widgets->menu, GTK_ALIGN_CENTER);
                         gtk_widget_set_tooltip_text(widgets->menu, NSLocalizedString("Document Menu", "").c_str());
                         gtk_box_append(GTK_BOX(row), widgets->icon);
                         gtk_box_append(GTK_BOX(row), texts);
                         gtk_box_append(GTK_BOX(row), widgets->menu);
                         // The row's menu is made when it opens (making one for every row that is
                         // bound would cost more than the rest of the list).
                         gtk_menu_button_set_create_popup_func(
                             GTK_MENU_BUTTON(widgets->menu),
                             +[](GtkMenuButton* button, gpointer data) {
                                 // Runs each time the menu opens, so it reads the name of the item
                                 // the row shows at that moment, not when the row was built.
                                 auto* widgets = static_cast<RowWidgets*>(data);
                                 GMenu* menu = g_menu_new();
                                 struct Entry {
                                     const char* title;
                                     const char* action;
                                 } entries[] = {{"Open", "browser.open"}, {"Rename\u2026", "browser.rename"}, {"Delete\u2026", "browser.delete"}};
                                 for (const auto& entry : entries) {
                                     GMenuItem* menuItem = g_menu_item_new(NSLocalizedString(entry.title, "").c_str(), nullptr);
                                     g_menu_item_set_action_and_target_value(menuItem, entry.action, nameTarget(widgets->fileName));
                                     g_menu_append_item(menu, menuItem);
                                     g_object_unref(menuItem);
                                 }
                                 // Null until the row has been bound for the first time.
                                 if (widgets->scope)
                                     widgets->scope->appendExportEntries(menu, widgets->fileName);
                                 gtk_menu_button_set_menu_model(button, G_MENU_MODEL(menu));
                                 g_object_unref(menu);
                             },
                             widgets, nullptr);
                         g_object_set_data_full(G_OBJECT(row), "quill-row", widgets, [](gpointer data) { delete static_cast<RowWidgets*>(data); });
                         gtk_list_item_set_child(listItem, row);
                     }),
                     nullptr);
    g_signal_connect(factory, "bind", ui::detail::signalHandler(+[](GtkListItemFactory*, GtkListItem* listItem, KUIDocumentScopeViewController* self) {
                         guint position = gtk_list_item_get_position(listItem);
                         // Guards the index, since items_ and the string list are two containers
                         // updated one after the other.
                         if (position >= self->items_.size())
                             return;
                         const KDSFileItem& item = self->items_[position];
                         RowWidgets& row = rowWidgets(gtk_list_item_get_child(listItem));
                         // The row keeps the name on disk for its actions, while the label shows
                         // displayName, which may differ from it.
                         row.fileName = item.fileName;
                         row.scope = self;
                         gtk_label_set_text(GTK_LABEL(row.name), item.displayName.c_str()); // plain text
                         gtk_label_set_text(GTK_LABEL(row.detail), detailFor(item).c_str());
                         gtk_image_set_from_icon_name(GTK_IMAGE(row.icon), item.isDirectory ? "folder-symbolic" : "x-office-document-symbolic");
                     }),
                     this);

    listView_ = GTK_LIST_VIEW(gtk_list_view_new(GTK_SELECTION_MODEL(selection_), factory)); // takes both
    // Opening takes a double click or Enter; a single click just selects, which F2 and Delete
    // need.
    gtk_list_view_set_single_click_activate(listView_, FALSE);
    gtk_widget_add_css_class(GTK_WIDGET(listView_), "navigation-sidebar");
    g_signal_connect_swapped(listView_, "activate", ui::detail::signalHandler(+[](KUIDocumentScopeViewController* self, guint position) {
                                 if (position < self->items_.size())
                                     self->openItem(self->items_[position].fileName);
                             }),
                             this);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(listView_));

    status_ = adw_status_page_new();
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(status_), "folder-documents-symbolic");

    stack_ = gtk_stack_new();
    gtk_stack_add_named(GTK_STACK(stack_), scroller, "list");
    gtk_stack_add_named(GTK_STACK(stack_), status_, "status");
    // The prefix makes the actions reachable as "browser.open" and so on from the stack and the
    // widgets inside it, row menus included.
    gtk_widget_insert_action_group(stack_, "browser", G_ACTION_GROUP(actions_));

    // Keys: Ctrl+N a rich-text document, Ctrl+O the file chooser, F2 and Delete on the selection.
    GtkEventController* keys = gtk_shortcut_controller_new();
    // Managed scope hands the shortcuts to the enclosing window, so they work while the focus is
    // outside the list.
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(keys), GTK_SHORTCUT_SCOPE_MANAGED);
    auto addKey = [&](const char* accelerator, const char* action, GVariant* target) {
        GtkShortcut* shortcut = gtk_shortcut_new(gtk_shortcut_trigger_parse_string(accelerator), gtk_named_action_new(action));
        if (target)
            gtk_shortcut_set_arguments(shortcut, target);
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys), shortcut);
    };
    // The target is the extension that the "new" action looks up in newDocumentChoices.
    addKey("<Control>n", "browser.new", g_variant_new_string("rtf"));
    addKey("<Control>o", "browser.open-file", nullptr);
    addKey("F2", "browser.rename-selected", nullptr);
    addKey("Delete", "browser.delete-selected", nullptr);
    addKey("F5", "browser.reload", nullptr);
    gtk_widget_add_controller(stack_, keys);

    setView(std::make_shared<ScopeView>(stack_));

    // The bar: "Open…" at the start, "New" with one entry per kind at the end.
    using ui::UIBarButtonItem, ui::UIBarButtonItemStyle;
    auto item = navigationItem();
    // Weak, because the bar items end up in this controller's own navigation item, and a shared
    // pointer in their handlers would keep the controller alive through itself. The pointer has
    // the type of the responder base, hence the cast in the handlers.
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    auto openItem = UIBarButtonItem::initWithTitle(NSLocalizedString("Open\u2026", ""), UIBarButtonItemStyle::Plain, [weak](UIBarButtonItem&) {
        if (auto self = std::dynamic_pointer_cast<KUIDocumentScopeViewController>(weak.lock()))
            self->showFileChooser();
    });
    std::vector<std::shared_ptr<ui::UIMenuElement>> kinds;
    for (const auto& choice : newDocumentChoices()) {
        std::string extension = choice.extension;
        // Each entry activates the same "new" action as Ctrl+N, so creation has one path. The
        // extension is copied into the handler and serves as the action's target.
        kinds.push_back(ui::UIAction::actionWithTitle(NSLocalizedString(choice.title, ""), "", std::string("new-") + extension,
                                                      [weak, extension](ui::UIAction&) {
                                                          if (auto self = std::dynamic_pointer_cast<KUIDocumentScopeViewController>(weak.lock()))
                                                              g_action_group_activate_action(self->actionGroup(), "new",
                                                                                             g_variant_new_string(extension.c_str()));
                                                      }));
    }
    auto newItem = UIBarButtonItem::initWithImage("plus", UIBarButtonItemStyle::Plain, nullptr);
    newItem->setTitle(NSLocalizedString("New", ""));
    newItem->setMenu(ui::UIMenu::menuWithTitle(NSLocalizedString("New Document", ""), "", "new", 0, std::move(kinds)));
    item->setLeftBarButtonItem(openItem);
    item->setRightBarButtonItem(newItem);

    // The folder is watched, so that the list follows what other programs do in it.
    GFile* folder = g_file_new_for_path(folderURL_.path().c_str());
    // Started before the first listing, so a file added between the two still causes a reload. If
    // the folder cannot be watched this is null, and the list is refreshed by F5, by appearing
    // again and by the browser's own commands.
    monitor_ = g_file_monitor_directory(folder, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(folder);
    if (monitor_)
        g_signal_connect_swapped(monitor_, "changed", ui::detail::signalHandler(+[](KUIDocumentScopeViewController* self) { self->scheduleReload(); }),
                                 this);
    reloadItems();
}

void KUIDocumentScopeViewController::installActions()
{
    actions_ = g_simple_action_group_new();
    // The table gives each action its parameter type; GLib refuses an activation whose target has
    // another type, so the handlers read their parameter directly.
    struct Entry {
        const char* name;
        const GVariantType* parameter;
        void (*run)(KUIDocumentScopeViewController* self, GVariant* parameter);
    };
    static const Entry entries[] = {
        {"open", G_VARIANT_TYPE_BYTESTRING, [](KUIDocumentScopeViewController* self, GVariant* p) { self->openItem(nameFromTarget(p)); }},
        {"rename", G_VARIANT_TYPE_BYTESTRING, [](KUIDocumentScopeViewController* self, GVariant* p) { self->renameItem(nameFromTarget(p)); }},
        {"delete", G_VARIANT_TYPE_BYTESTRING, [](KUIDocumentScopeViewController* self, GVariant* p) { self->deleteItem(nameFromTarget(p)); }},
        {"export", G_VARIANT_TYPE("(ays)"), [](KUIDocumentScopeViewController* self, GVariant* p) {
             // Both pointers are borrowed from the variant and stay valid during the call;
             // exportItem gets std::string copies.
             const char* fileName = nullptr;
             const char* entry = nullptr;
             g_variant_get(p, "(^&ay&s)", &fileName, &entry);
             self->exportItem(fileName, entry);
         }},
        {"rename-selected", nullptr, [](KUIDocumentScopeViewController* self, GVariant*) {
             if (std::string name = self->selectedFileName(); !name.empty())
                 self->renameItem(name);
         }},
        {"delete-selected", nullptr, [](KUIDocumentScopeViewController* self, GVariant*) {
             if (std::string name = self->selectedFileName(); !name.empty())
                 self->deleteItem(name);
         }},
        {"new", G_VARIANT_TYPE_STRING, [](KUIDocumentScopeViewController* self, GVariant* p) {
             std::string extension = g_variant_get_string(p, nullptr);
             for (const auto& choice : newDocumentChoices())
                 if (extension == choice.extension) {
                     std::weak_ptr<ui::UIResponder> weak = self->weak_from_this();
                     // Reloads whether or not creation succeeded, since the callback does not look
                     // at its arguments. The browser may be gone by then, hence the weak pointer.
                     self->controller_->newDocumentInWindow(choice.kind, [weak](std::shared_ptr<KUIDocument>, const fd::Error&) {
                         if (auto scope = std::dynamic_pointer_cast<KUIDocumentScopeViewController>(weak.lock()))
                             scope->reloadItems();
                     });
                 }
         }},
        {"open-file", nullptr, [](KUIDocumentScopeViewController* self, GVariant*) { self->showFileChooser(); }},
        {"reload", nullptr, [](KUIDocumentScopeViewController* self, GVariant*) { self->reloadItems(); }},
    };
    for (const auto& entry : entries) {
        GSimpleAction* action = g_simple_action_new(entry.name, entry.parameter);
        // The function pointer rides on the action, so that one signal handler serves the whole
        // table and its data argument stays free for self.
        g_object_set_data(G_OBJECT(action), "quill-run", reinterpret_cast<gpointer>(entry.run));
        g_signal_connect(action, "activate", ui::detail::signalHandler(+[](GSimpleAction* action, GVariant* parameter, KUIDocumentScopeViewController* self) {
                             auto run = reinterpret_cast<void (*)(KUIDocumentScopeViewController*, GVariant*)>(
                                 g_object_get_data(G_OBJECT(action), "quill-run"));
                             run(self, parameter);
                         }),
                         this);
        g_action_map_add_action(G_ACTION_MAP(actions_), G_ACTION(action));
        g_object_unref(action);
    }
}

void KUIDocumentScopeViewController::viewWillAppear(bool) { reloadItems(); }

// ---- Listing -----------------------------------------------------------------------------------

void KUIDocumentScopeViewController::reloadItems()
{
    // This listing covers whatever the pending timer was waiting for, so the timer is dropped.
    if (reloadTimer_) {
        reloadTimer_->invalidate();
        reloadTimer_.reset();
    }
    // Read before items_ changes, because the selection is a position in the old vector. The name
    // is looked up again afterwards, so the selection follows its file when the order shifts and
    // is lost when the file is gone.
    std::string selected = selectedFileName();
    fd::Error error;
    auto listed = documentsInFolder(folderURL_.path(), &error);
    items_ = listed ? std::move(*listed) : std::vector<KDSFileItem>();
    listingError_ = listed ? std::string() : error.message;
    showList();
    if (!selected.empty())
        selectFileName(selected);
    // One alert per run of failures: the flag stays set until a listing succeeds. Without a window
    // nothing is shown and the flag stays off, so a later reload can still report the error.
    if (!listed && !reportedListingError_ && view()->window()) {
        reportedListingError_ = true;
        controller_->presentAlert(NSLocalizedString("The documents folder cannot be read", ""), error.message, view()->window());
    }
    if (listed)
        reportedListingError_ = false;
}

void KUIDocumentScopeViewController::showList()
{
    // The string list exists from loadView on; before that there is nothing to fill.
    if (!names_)
        return;
    std::vector<const char*> names;
    names.reserve(items_.size() + 1);
    for (const auto& item : items_)
        names.push_back(item.fileName.c_str());
    // gtk_string_list_splice expects a null-terminated array and copies the strings. With no items
    // the array is just the terminator, which empties the list.
    names.push_back(nullptr);
    gtk_string_list_splice(names_, 0, g_list_model_get_n_items(G_LIST_MODEL(names_)), names.data());
    if (!items_.empty()) {
        gtk_stack_set_visible_child_name(GTK_STACK(stack_), "list");
        return;
    }
    AdwStatusPage* status = ADW_STATUS_PAGE(status_);
    // An empty list has two meanings, told apart by listingError_: the folder could not be read,
    // or it holds no documents.
    if (!listingError_.empty()) {
        adw_status_page_set_title(status, NSLocalizedString("The documents folder cannot be read", "").c_str());
        adw_status_page_set_description(status, nullptr);
        // The description is markup; the folder's name and the reason are shown as text.
        char* escaped = g_markup_escape_text(listingError_.c_str(), -1);
        adw_status_page_set_description(status, escaped);
        g_free(escaped);
    } else {
        adw_status_page_set_title(status, NSLocalizedString("No Documents", "").c_str());
        adw_status_page_set_description(status, NSLocalizedString("Create one with the New button, or open a file from elsewhere.", "").c_str());
    }
    gtk_stack_set_visible_child_name(GTK_STACK(stack_), "status");
}

void KUIDocumentScopeViewController::scheduleReload()
{
    // A waiting timer is left to run and is not restarted, so steady changes cannot put the
    // listing off for ever. Changes at 0, 0.1 and 0.2 seconds give one listing at 0.25; one at 0.3
    // starts the next wait.
    if (reloadTimer_ && reloadTimer_->isValid())
        return;
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    reloadTimer_ = fd::Timer::scheduledTimer(ReloadDelay, false, [weak](fd::Timer&) {
        if (auto self = std::dynamic_pointer_cast<KUIDocumentScopeViewController>(weak.lock())) {
            // Cleared first, so that reloadItems does not invalidate the timer it is running from.
            self->reloadTimer_.reset();
            self->reloadItems();
        }
    });
}

// The result points into items_ and is dead after the next reloadItems, so code that waits for an
// answer keeps the file name and looks it up again.
const KDSFileItem* KUIDocumentScopeViewController::itemNamed(const std::string& fileName) const
{
    for (const auto& item : items_)
        if (item.fileName == fileName)
            return &item;
    return nullptr;
}

std::string KUIDocumentScopeViewController::selectedFileName() const
{
    if (!selection_)
        return {};
    // With nothing selected GTK gives its invalid position, the largest guint, which fails the
    // range check and yields an empty name.
    guint position = gtk_single_selection_get_selected(selection_);
    return position < items_.size() ? items_[position].fileName : std::string();
}

void KUIDocumentScopeViewController::selectFileName(const std::string& fileName)
{
    if (!selection_)
        return;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].fileName == fileName) {
            gtk_single_selection_set_selected(selection_, static_cast<guint>(i));
            return;
        }
}

bool KUIDocumentScopeViewController::isOpen(const KDSFileItem& item) const
{
    // Open here means among the controller's documents, compared by path; a file open in another
    // program is not noticed.
    for (const auto& document : controller_->openDocuments())
        if (document->fileURL().path() == item.fileURL.path())
            return true;
    return false;
}

// ---- Commands ----------------------------------------------------------------------------------

void KUIDocumentScopeViewController::presentAlertController(std::shared_ptr<ui::UIViewController> alert)
{
    ui::UIViewController* presenter = KUIDocumentAppController::presenterForWindow(view()->window());
    (presenter ? presenter : this)->presentViewController(std::move(alert), true, nullptr);
}

void KUIDocumentScopeViewController::openItem(const std::string& fileName)
{
    const KDSFileItem* item = itemNamed(fileName);
    // The rename, delete and export commands also send a vanished name here, to share this message
    // and the reload.
    if (!item) {
        controller_->presentAlert(NSLocalizedString("The document is not in the folder", ""), quoted(fileName) + " " +
                                  NSLocalizedString("was moved or removed.", ""), view()->window());
        reloadItems();
        return;
    }
    if (item->isDirectory) {
        controller_->presentAlert(quoted(item->displayName) + " " + NSLocalizedString("cannot be opened", ""),
                                  NSLocalizedString("It is a folder, not a document.", ""), view()->window());
        return;
    }
    // A copy, since a reload would leave a pointer into items_ dangling.
    lastOpenedFileItem_ = *item;
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    controller_->openDocumentInWindow(item->fileURL, [weak](std::shared_ptr<KUIDocument> document, const fd::Error&) {
        auto self = std::dynamic_pointer_cast<KUIDocumentScopeViewController>(weak.lock());
        if (self && !document)
            self->reloadItems(); // it may have gone meanwhile
    });
}

void KUIDocumentScopeViewController::appendExportEntries(GMenu* menu, const std::string& fileName) const
{
    auto exports = KUIDocumentExports::installed();
    const KDSFileItem* item = itemNamed(fileName);
    if (!exports || !item || item->isDirectory)
        return;
    // Entries without a section title go inline; the others in a submenu named by it.
    GMenu* inlineSection = g_menu_new();
    // A vector and not a map, so submenus appear in the order their sections first occur. Sections
    // "", "Convert", "", "Convert" give two inline items followed by one Convert submenu with two
    // items.
    std::vector<std::pair<std::string, GMenu*>> submenus;
    for (const auto& entry : exports->entriesForFileItem(*item)) {
        GMenu* target = inlineSection;
        if (!entry.section.empty()) {
            auto found = std::find_if(submenus.begin(), submenus.end(), [&](const auto& s) { return s.first == entry.section; });
            if (found == submenus.end())
                found = submenus.insert(submenus.end(), {entry.section, g_menu_new()});
            target = found->second;
        }
        GMenuItem* menuItem = g_menu_item_new(entry.title.c_str(), nullptr);
        g_menu_item_set_action_and_target_value(menuItem, "browser.export",
                                                g_variant_new("(^ays)", fileName.c_str(), entry.identifier.c_str()));
        g_menu_append_item(target, menuItem);
        g_object_unref(menuItem);
    }
    for (auto& [title, submenu] : submenus) {
        g_menu_append_submenu(inlineSection, NSLocalizedString(title, "").c_str(), G_MENU_MODEL(submenu));
        g_object_unref(submenu);
    }
    if (g_menu_model_get_n_items(G_MENU_MODEL(inlineSection)) > 0)
        g_menu_append_section(menu, nullptr, G_MENU_MODEL(inlineSection));
    g_object_unref(inlineSection);
}

void KUIDocumentScopeViewController::exportItem(const std::string& fileName, const std::string& entry)
{
    const KDSFileItem* item = itemNamed(fileName);
    if (!item || item->isDirectory)
        return openItem(fileName); // says that it is gone, or what it is
    runExportEntry(entry, *item, view()->window());
}

void KUIDocumentScopeViewController::renameItem(const std::string& fileName)
{
    const KDSFileItem* item = itemNamed(fileName);
    if (!item)
        return openItem(fileName); // says that it is gone
    if (isOpen(*item)) {
        controller_->presentAlert(quoted(item->displayName) + " " + NSLocalizedString("is open", ""),
                                  NSLocalizedString("Close its window before renaming it.", ""), view()->window());
        return;
    }
    std::string stem = item->displayName;
    // The field offers the name without its document extension: "Report.md" shows "Report", and
    // renameItemTo puts ".md" back when the typed name has no document extension. Folder names and
    // unrecognised extensions are shown whole.
    if (!item->isDirectory && isDocumentFileName(stem))
        stem = stem.substr(0, stem.rfind('.'));
    auto alert = ui::UIAlertController::alertControllerWithTitle(NSLocalizedString("Rename Document", ""),
                                                                 NSLocalizedString("The new name of", "") + " " + quoted(item->displayName) + ":",
                                                                 ui::UIAlertControllerStyle::Alert);
    alert->addTextFieldWithConfigurationHandler([&](ui::UITextField& field) {
        field.setText(stem);
        field.setPlaceholder(NSLocalizedString("Name", ""));
    });
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    // Weak, so that the Rename action does not keep alive the alert that holds it.
    std::weak_ptr<ui::UIAlertController> weakAlert = alert;
    alert->addAction(ui::UIAlertAction::actionWithTitle(NSLocalizedString("Cancel", ""), ui::UIAlertActionStyle::Cancel, nullptr));
    alert->addAction(ui::UIAlertAction::actionWithTitle(NSLocalizedString("Rename", ""), ui::UIAlertActionStyle::Default,
                                                        [weak, weakAlert, fileName](ui::UIAlertAction&) {
                                                            auto self = std::dynamic_pointer_cast<KUIDocumentScopeViewController>(weak.lock());
                                                            auto alert = weakAlert.lock();
                                                            if (!self || !alert || alert->textFields().empty())
                                                                return;
                                                            fd::Error error;
                                                            if (!self->renameItemTo(fileName, alert->textFields().front()->text(), &error))
                                                                self->controller_->presentAlert(NSLocalizedString("The document cannot be renamed", ""),
                                                                                                error.message, self->view()->window());
                                                        }));
    presentAlertController(alert);
}

// Renames within the folder and reloads, or fills error and returns false. The name is trimmed,
// checked, given its extension and measured in that order, so the length limit applies to the
// final name.
bool KUIDocumentScopeViewController::renameItemTo(const std::string& fileName, const std::string& typed, fd::Error* error)
{
    const KDSFileItem* item = itemNamed(fileName);
    if (!item)
        return fd::fail(error, "KUIDocumentBrowser", ENOENT, quoted(fileName) + " was moved or removed.");
    if (isOpen(*item))
        return fd::fail(error, "KUIDocumentBrowser", EBUSY, quoted(item->displayName) + " is open; close its window first.");
    std::string name = typed;
    const char* spaces = " \t\r\n";
    // For blank input find_first_not_of gives npos, which erases everything; the second search
    // then gives npos as well, and npos + 1 wraps to 0, a valid position in an empty string.
    name.erase(0, name.find_first_not_of(spaces));
    name.erase(name.find_last_not_of(spaces) + 1);
    // A slash would move the file to another folder, a null byte would cut the path short at
    // c_str, and a leading dot would make a hidden file or stand for a directory, as "." and ".."
    // do.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name.front() == '.')
        return fd::fail(error, "KUIDocumentBrowser", EINVAL, quoted(name) + " is not a name a document can have.");
    // The kind of a document goes with its extension: a name without one keeps the old one.
    if (!item->isDirectory && !isDocumentFileName(name))
        name += "." + extensionOf(fileName);
    // 255 bytes is the usual limit for a Linux file name; size counts bytes, so accented letters
    // in UTF-8 count more than once. A 252-byte name that gains ".rtf" reaches 256 and is refused.
    if (name.size() > 255)
        return fd::fail(error, "KUIDocumentBrowser", ENAMETOOLONG, quoted(name) + " is too long for a file name.");
    // An unchanged name succeeds here; passed on, it would be refused as already taken.
    if (name == fileName)
        return true;
    const std::string folder = folderURL_.path();
    const std::string from = folder + "/" + fileName;
    const std::string to = folder + "/" + name;
    // Never over an existing file: the system refuses the rename when the name is taken.
    int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    // EINVAL and ENOSYS mean that the file system or the kernel lacks this kind of rename. Folders
    // stop here because they cannot be hard-linked.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS) && !item->isDirectory) {
        // A file system without that: a new link fails when the name is taken.
        result = ::link(from.c_str(), to.c_str());
        // The old name goes only after the new one exists, so the file keeps a name throughout.
        if (result == 0)
            ::unlink(from.c_str());
    }
    if (result != 0) {
        // Saved at once, because building the message may change errno.
        int code = errno;
        std::string reason = code == EEXIST ? quoted(name) + " already exists." : quoted(item->displayName) + ": " + std::strerror(code);
        return fd::fail(error, fd::FileErrorDomain, code, reason);
    }
    // The reload has to come first, since selectFileName searches the new items_.
    reloadItems();
    selectFileName(name);
    return true;
}

void KUIDocumentScopeViewController::deleteItem(const std::string& fileName)
{
    const KDSFileItem* item = itemNamed(fileName);
    if (!item)
        return openItem(fileName); // says that it is gone
    if (isOpen(*item)) {
        controller_->presentAlert(quoted(item->displayName) + " " + NSLocalizedString("is open", ""),
                                  NSLocalizedString("Close its window before deleting it.", ""), view()->window());
        return;
    }
    // The alert's handler runs later, when item may be dangling, so it gets copies of the names.
    std::string shown = item->displayName;
    auto alert = ui::UIAlertController::alertControllerWithTitle(NSLocalizedString("Delete", "") + " " + quoted(shown) + "?",
                                                                 NSLocalizedString("The document is moved to the trash.", ""),
                                                                 ui::UIAlertControllerStyle::Alert);
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    alert->addAction(ui::UIAlertAction::actionWithTitle(NSLocalizedString("Cancel", ""), ui::UIAlertActionStyle::Cancel, nullptr));
    alert->addAction(ui::UIAlertAction::actionWithTitle(
        NSLocalizedString("Delete", ""), ui::UIAlertActionStyle::Destructive, [weak, fileName, shown](ui::UIAlertAction&) {
            auto self = std::dynamic_pointer_cast<KUIDocumentScopeViewController>(weak.lock());
            if (!self)
                return;
            fd::Error error;
            if (!self->trashItem(fileName, &error))
                self->controller_->presentAlert(quoted(shown) + " " + NSLocalizedString("cannot be deleted", ""), error.message,
                                                self->view()->window());
        }));
    presentAlertController(alert);
}

bool KUIDocumentScopeViewController::trashItem(const std::string& fileName, fd::Error* error)
{
    const KDSFileItem* item = itemNamed(fileName);
    if (!item)
        return fd::fail(error, "KUIDocumentBrowser", ENOENT, quoted(fileName) + " was moved or removed.");
    // Asked again although deleteItem has checked, because the document may have been opened while
    // the alert was waiting.
    if (isOpen(*item))
        return fd::fail(error, "KUIDocumentBrowser", EBUSY, quoted(item->displayName) + " is open; close its window first.");
    GFile* file = g_file_new_for_path((folderURL_.path() + "/" + fileName).c_str());
    GError* gerror = nullptr;
    bool ok = g_file_trash(file, nullptr, &gerror);
    g_object_unref(file);
    if (!ok) {
        std::string reason = gerror ? gerror->message : "unknown error";
        if (gerror)
            g_error_free(gerror);
        return fd::fail(error, "KUIDocumentBrowser", EIO, reason);
    }
    reloadItems();
    return true;
}

void KUIDocumentScopeViewController::showFileChooser()
{
    // At most one chooser exists: a second request brings up the one already waiting.
    if (chooser_) {
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_));
        return;
    }
    ui::UIWindow* window = view()->window();
    chooser_ = gtk_file_chooser_native_new(NSLocalizedString("Open Document", "").c_str(), window ? window->gtkWindow() : nullptr,
                                           GTK_FILE_CHOOSER_ACTION_OPEN, NSLocalizedString("Open", "").c_str(),
                                           NSLocalizedString("Cancel", "").c_str());
    GtkFileFilter* documents = gtk_file_filter_new();
    gtk_file_filter_set_name(documents, NSLocalizedString("Documents", "").c_str());
    // This list is separate from newDocumentChoices, so an extension added there has to be added
    // here as well to pass the filter.
    for (const char* extension : {"rtf", "html", "lktext", "lkoutline", "md", "markdown", "tex", "txt"})
        gtk_file_filter_add_suffix(documents, extension);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, NSLocalizedString("All Files", "").c_str());
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser_), documents);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser_), all);
    g_object_unref(documents);
    g_object_unref(all);
    GFile* folder = g_file_new_for_path(folderURL_.path().c_str());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser_), folder, nullptr);
    g_object_unref(folder);
    g_signal_connect_swapped(chooser_, "response", ui::detail::signalHandler(+[](KUIDocumentScopeViewController* self, int response) {
                                 std::string path;
                                 if (response == GTK_RESPONSE_ACCEPT)
                                     if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(self->chooser_))) {
                                         // A file without a local path gives null, which leaves
                                         // path empty, and the answer is then treated like a
                                         // cancel.
                                         if (char* chosen = g_file_get_path(file)) {
                                             path = chosen;
                                             g_free(chosen);
                                         }
                                         g_object_unref(file);
                                     }
                                 self->fileChooserResponded(response, path);
                             }),
                             this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_));
}

void KUIDocumentScopeViewController::fileChooserResponded(int response, const std::string& path)
{
    GtkFileChooserNative* chooser = chooser_;
    // Cleared first, so that the next showFileChooser builds a new dialog and does not show this
    // destroyed one.
    chooser_ = nullptr;
    if (chooser) {
        g_signal_handlers_disconnect_by_data(chooser, this);
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
        g_object_unref(chooser);
    }
    // The file may lie outside the browsed folder, so it goes straight to the controller and not
    // through openItem, which knows only listed names.
    if (response == GTK_RESPONSE_ACCEPT && !path.empty())
        controller_->openDocumentInWindow(fd::URL::fileURLWithPath(path));
}

// ---- Picker ------------------------------------------------------------------------------------

KUIDocumentPickerViewController::KUIDocumentPickerViewController(fd::URL folderURL, KUIDocumentAppController* controller)
    : scope_(std::make_shared<KUIDocumentScopeViewController>(std::move(folderURL), controller))
{
    // The browser is the single root screen of this navigation controller. scope_ is made with
    // make_shared because its handlers rely on weak_from_this, which needs a shared owner.
    setViewControllers({scope_}, false);
}

void KUIDocumentPickerViewController::changeUIStyle() { UIThemes::applyToNavigationBar(navigationBar()); }

} // namespace quill::platform::kestrin
