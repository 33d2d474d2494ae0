#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/kestrin/KDSFileItem.h"
#include "platform/ui/UINavigationController.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::platform::kestrin {

class KUIDocumentAppController;

// The document browser's list of one folder (a scope): its documents, newest first, each with
// its kind, date and size, and a menu to open, rename or delete it; a bar with "Open…" (a file
// chooser for any file) and "New" (one entry per kind). It lists the folder again when the
// folder changes. Listing and opening never change a file.
//
// The commands are the actions of the group "browser" (inserted into the view): "open",
// "rename" and "delete" take the file name, "new" the kind's extension, "export" the file name
// and an export entry's identifier, "open-file" and "reload" nothing; menus, keys and tests
// activate them.
class KUIDocumentScopeViewController : public ui::UIViewController {
public:
    KUIDocumentScopeViewController(foundation::URL folderURL, KUIDocumentAppController* controller);
    ~KUIDocumentScopeViewController() override;

    const foundation::URL& folderURL() const { return folderURL_; }
    const std::vector<KDSFileItem>& items() const { return items_; }
    // Why the folder could not be listed; empty when it was.
    const std::string& listingError() const { return listingError_; }
    // Lists the folder again (it also happens by itself when the folder changes). The first
    // failure to read the folder is shown as an alert naming it.
    void reloadItems();

    // The item opened last from this list.
    const std::optional<KDSFileItem>& lastOpenedFileItem() const { return lastOpenedFileItem_; }
    void setLastOpenedFileItem(std::optional<KDSFileItem> item) { lastOpenedFileItem_ = std::move(item); }
    // A document shown in a viewer of its own was closed: the list may have changed.
    void nonRTFDocumentViewControllerDismissed() { reloadItems(); }

    // The commands on the item named `fileName` (as listed): open it in its window; ask for a
    // new name; ask, then move it to the trash. An item that is open is neither renamed nor
    // deleted.
    void openItem(const std::string& fileName);
    void renameItem(const std::string& fileName);
    void deleteItem(const std::string& fileName);
    // Runs the export entry named `entry` (see KUIDocumentExports) on the item named `fileName`.
    void exportItem(const std::string& fileName, const std::string& entry);
    // Adds the exports offered on the item named `fileName` to its menu (the action
    // "browser.export" with the name and the entry's identifier).
    void appendExportEntries(GMenu* menu, const std::string& fileName) const;
    // Renames without asking. `newName` without a document extension keeps the old one; an
    // existing name is never replaced. False, with the reason, when it could not be done.
    bool renameItemTo(const std::string& fileName, const std::string& newName, foundation::Error* error);
    // Moves the item to the trash without asking.
    bool trashItem(const std::string& fileName, foundation::Error* error);
    // Shows the file chooser to open any file.
    void showFileChooser();
    GtkFileChooserNative* fileChooser() const { return chooser_; }
    // The chooser's answer (as its response signal gives it, with the chosen file's path):
    // it goes, and an accepted file opens in its window.
    void fileChooserResponded(int response, const std::string& path);

    // The widgets (once the view is loaded): the action group, the list and its selection.
    GActionGroup* actionGroup() const { return G_ACTION_GROUP(actions_); }
    GtkListView* listView() const { return listView_; }
    std::string selectedFileName() const;
    void selectFileName(const std::string& fileName);

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    const KDSFileItem* itemNamed(const std::string& fileName) const;
    void showList();
    void scheduleReload();
    void installActions();
    void presentAlertController(std::shared_ptr<ui::UIViewController> alert);
    bool isOpen(const KDSFileItem& item) const;

    foundation::URL folderURL_;
    KUIDocumentAppController* controller_; // not owned; outlives the browser
    std::vector<KDSFileItem> items_;
    std::string listingError_;
    bool reportedListingError_ = false;
    std::optional<KDSFileItem> lastOpenedFileItem_;

    GSimpleActionGroup* actions_ = nullptr;
    GtkStringList* names_ = nullptr;
    GtkSingleSelection* selection_ = nullptr;
    GtkListView* listView_ = nullptr;
    GtkWidget* stack_ = nullptr;
    GtkWidget* status_ = nullptr;
    GFileMonitor* monitor_ = nullptr;
    GtkFileChooserNative* chooser_ = nullptr;
    std::shared_ptr<foundation::Timer> reloadTimer_;
};

// The document browser: a navigation bar over the list of the user's documents folder.
class KUIDocumentPickerViewController : public ui::UINavigationController {
public:
    KUIDocumentPickerViewController(foundation::URL folderURL, KUIDocumentAppController* controller);

    KUIDocumentScopeViewController* selectedScopeViewController() const { return scope_.get(); }
    // Applies the colour theme to the browser's bar.
    void changeUIStyle();

private:
    std::shared_ptr<KUIDocumentScopeViewController> scope_;
};

} // namespace quill::platform::kestrin
