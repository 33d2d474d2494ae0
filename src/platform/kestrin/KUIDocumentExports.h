#pragma once

#include "platform/foundation/Error.h"
#include "platform/kestrin/KDSFileItem.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::platform::ui {
class UIWindow;
}

namespace quill::platform::kestrin {

// One export the browser offers on a file: preview, print, convert, export to a file, hand over.
struct KUIExportEntry {
    std::string identifier; // the entry's name for the application ("export-pdf", "print", ...)
    std::string title;      // as the menu shows it
    std::string section;    // entries of one section are shown together, in order
    // The extension of the file the entry writes where the user picks ("pdf", "rtfd.zip", ...);
    // nothing when the entry needs no place.
    std::optional<std::string> saveExtension;
};

// The exports of the application, offered by the document browser on each file and by a
// document's window on its own file. The application makes them (they are above the framework)
// and installs them once. Main thread only.
class KUIDocumentExports {
public:
    virtual ~KUIDocumentExports() = default;
    // The entries offered on `item`, in order.
    virtual std::vector<KUIExportEntry> entriesForFileItem(const KDSFileItem& item) = 0;
    // Runs the entry on `item`; `outputPath` is where the user picked for an entry that writes a
    // file. The completion is called once, on the main thread, with nothing or the failure.
    using Completion = std::function<void(const std::optional<foundation::Error>& failure)>;
    virtual void performEntry(const std::string& identifier, const KDSFileItem& item, const std::optional<std::string>& outputPath,
                              ui::UIWindow* window, Completion completion) = 0;

    static std::shared_ptr<KUIDocumentExports> installed();
    static void install(std::shared_ptr<KUIDocumentExports> exports);
};

// Runs an export entry from a window: an entry that writes a file first asks where (a save
// chooser over `window`, starting in the file's folder with the file's name and the entry's
// extension); a failure is shown as an alert over `window`, a finished file in the progress HUD.
// Nothing happens when no exports are installed or the entry is not offered on the item.
void runExportEntry(const std::string& identifier, const KDSFileItem& item, ui::UIWindow* window);
// The save chooser runExportEntry shows now, if any, and its answer as the chooser's response
// signal gives it (tests answer it in place of a person).
GtkFileChooserNative* exportSaveChooser();
void exportSaveChooserResponded(int response, const std::string& path);

} // namespace quill::platform::kestrin
