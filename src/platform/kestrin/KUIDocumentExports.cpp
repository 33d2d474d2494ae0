/*
 * Runs one of the application's exports on a file item and reports the result. A request is first
 * checked against the entries offered for the item. An entry that names a file extension then
 * keeps its details in one static slot while a save chooser is open, and the chooser's answer
 * takes them out and starts the work; other entries start at once. Both ways end in perform, which
 * shows the HUD, runs the entry from a short timer and turns a failure into an alert.
 */
#include "platform/kestrin/KUIDocumentExports.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/kestrin/KUIDocumentAppController.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/ui/Localization.h"
#include "platform/ui/UIWindow.h"

namespace quill::platform::kestrin {

namespace fd = quill::platform::foundation;
using ui::NSLocalizedString;

namespace {

// A static inside the function is built on first use, so installing does not depend on the order
// in which source files are initialised. It holds null until install is called.
std::shared_ptr<KUIDocumentExports>& installedExports()
{
    static std::shared_ptr<KUIDocumentExports> exports;
    return exports;
}

// The save chooser on screen and what it was asked for.
struct PendingSave {
    // Holds the reference returned by gtk_file_chooser_native_new; exportSaveChooserResponded
    // drops it.
    GtkFileChooserNative* chooser = nullptr;
    std::string identifier;
    KDSFileItem item;
    // Weak, because the window can close while the chooser is open; the export then goes on
    // without a window.
    std::weak_ptr<ui::UIWindow> window;
};

PendingSave& pendingSave()
{
    static PendingSave pending;
    return pending;
}

// Turns a bare pointer into an owning one by searching the open windows. The address is compared
// before anything is read through it, so a pointer that is no longer in the list gives null.
std::shared_ptr<ui::UIWindow> sharedWindow(ui::UIWindow* window)
{
    for (auto* open : ui::UIWindow::windows())
        if (open == window)
            return std::static_pointer_cast<ui::UIWindow>(open->weak_from_this().lock());
    return nullptr;
}

void perform(const std::string& identifier, const KDSFileItem& item, const std::optional<std::string>& output, ui::UIWindow* window)
{
    // Captured by the timer below, which keeps this object alive even if another is installed
    // before the timer fires.
    auto exports = installedExports();
    if (!exports)
        return;
    std::weak_ptr<ui::UIWindow> weakWindow = window ? sharedWindow(window) : nullptr;
    std::string shown = item.name();
    if (auto shownWindow = weakWindow.lock())
        KUIProgressHUD::setCurrentWindow(shownWindow);
    KUIProgressHUD::showWithStatus(NSLocalizedString("Exporting", "") + " \u201C" + shown + "\u201D\u2026");
    // The work starts once the HUD has been drawn: a long export holds the main thread.
    fd::Timer::scheduledTimer(0.05, false, [exports, identifier, item, output, weakWindow, shown](fd::Timer&) {
        // The window is looked up again when the timer fires and once more in the completion,
        // since it may have closed in between; the alert then gets a null window.
        exports->performEntry(identifier, item, output, weakWindow.lock().get(), [weakWindow, output, shown](const std::optional<fd::Error>& failure) {
            if (failure) {
                KUIProgressHUD::dismiss();
                auto* controller = KUIDocumentAppController::controller();
                auto window = weakWindow.lock();
                if (controller)
                    controller->presentAlert("\u201C" + shown + "\u201D " + NSLocalizedString("cannot be exported", ""), failure->message,
                                             window.get());
                return;
            }
            if (output)
                KUIProgressHUD::showSuccessWithStatus(NSLocalizedString("Exported to", "") + " \u201C" + fd::lastPathComponent(*output) + "\u201D");
            else
                KUIProgressHUD::dismiss();
        });
    });
}

} // namespace

std::shared_ptr<KUIDocumentExports> KUIDocumentExports::installed() { return installedExports(); }

void KUIDocumentExports::install(std::shared_ptr<KUIDocumentExports> exports) { installedExports() = std::move(exports); }

GtkFileChooserNative* exportSaveChooser() { return pendingSave().chooser; }

void exportSaveChooserResponded(int response, const std::string& path)
{
    // The slot is emptied before the dialog is torn down, so anything that asks for the current
    // chooser from here on sees none, and an answer handled twice finds an empty identifier and
    // stops.
    PendingSave pending = std::move(pendingSave());
    pendingSave() = PendingSave{};
    if (pending.chooser) {
        g_signal_handlers_disconnect_matched(pending.chooser, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, nullptr, nullptr);
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(pending.chooser));
        g_object_unref(pending.chooser);
    }
    // Cancelling, closing the chooser and picking a place without a local path all end here with
    // nothing written.
    if (response != GTK_RESPONSE_ACCEPT || path.empty() || pending.identifier.empty())
        return;
    // The file being exported is never the output: the chooser would replace it with its export.
    if (fd::URL::fileURLWithPath(path).path() == pending.item.fileURL.path()) {
        if (auto* controller = KUIDocumentAppController::controller())
            controller->presentAlert("\u201C" + pending.item.name() + "\u201D " + NSLocalizedString("cannot be exported", ""),
                                     NSLocalizedString("The export cannot replace the document itself; choose another name.", ""),
                                     pending.window.lock().get());
        return;
    }
    perform(pending.identifier, pending.item, path, pending.window.lock().get());
}

void runExportEntry(const std::string& identifier, const KDSFileItem& item, ui::UIWindow* window)
{
    auto exports = installedExports();
    if (!exports)
        return;
    std::optional<KUIExportEntry> entry;
    for (auto& offered : exports->entriesForFileItem(item))
        if (offered.identifier == identifier)
            entry = std::move(offered);
    if (!entry)
        return;
    if (!entry->saveExtension)
        return perform(identifier, item, std::nullopt, window);

    // One chooser at a time: a new export replaces the question of the last.
    if (pendingSave().chooser)
        exportSaveChooserResponded(GTK_RESPONSE_CANCEL, "");
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        (NSLocalizedString("Export", "") + " \u201C" + item.name() + "\u201D").c_str(), window ? window->gtkWindow() : nullptr,
        GTK_FILE_CHOOSER_ACTION_SAVE, NSLocalizedString("Export", "").c_str(), NSLocalizedString("Cancel", "").c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // For an item named "Notes.rtf" and an entry that writes "pdf" the suggestion is "Notes.pdf";
    // a name whose stem comes out empty is kept whole in front of the new extension.
    std::string stem = fd::stringByDeletingPathExtension(item.name());
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), ((stem.empty() ? item.name() : stem) + "." + *entry->saveExtension).c_str());
    GFile* folder = g_file_new_for_path(fd::stringByDeletingLastPathComponent(item.fileURL.path()).c_str());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, nullptr);
    g_object_unref(folder);
    // GTK's save chooser asks before it replaces a file.
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer) {
                         std::string path;
                         if (response == GTK_RESPONSE_ACCEPT)
                             if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
                                 if (char* chosen = g_file_get_path(file)) {
                                     path = chosen;
                                     g_free(chosen);
                                 }
                                 g_object_unref(file);
                             }
                         exportSaveChooserResponded(response, path);
                     }),
                     nullptr);
    // Filled before the dialog is shown, because the response handler carries no data of its own
    // and finds the export through this slot.
    pendingSave() = PendingSave{chooser, identifier, item, window ? sharedWindow(window) : nullptr};
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

} // namespace quill::platform::kestrin
