/*
 * Shows the native file dialog without blocking and passes the answer to a callback, which travels
 * through the signal as a heap copy.
 */
#include "platform/ui/PictureFileChooser.h"

#include "platform/ui/Localization.h"

#include <gtk/gtk.h>

#include <memory>

namespace quill::platform::ui {

void choosePictureFile(GtkWindow* parent, const std::string& title, std::function<void(std::optional<std::string>)> done)
{
    using Answer = std::function<void(std::optional<std::string>)>;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), parent != nullptr);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, NSLocalizedString("Pictures", "").c_str());
    gtk_file_filter_add_mime_type(filter, "image/png");
    gtk_file_filter_add_mime_type(filter, "image/jpeg");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    // The chooser holds its own reference to the filter.
    g_object_unref(filter);
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                         // Takes ownership of the copy, so the handler may run only once per
                         // dialog.
                         std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
                         // Stays empty on cancel, and also when the chosen file has no local path,
                         // for which g_file_get_path returns null.
                         std::optional<std::string> path;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
                                 if (char* local = g_file_get_path(file)) {
                                     path = local;
                                     g_free(local);
                                 }
                                 g_object_unref(file);
                             }
                         }
                         // Drops the reference from gtk_file_chooser_native_new, which has kept
                         // the dialog alive since this function returned. The path was copied
                         // before, so the answer does not depend on the dialog.
                         g_object_unref(dialog);
                         (*answer)(path);
                     }),
                     new Answer(std::move(done)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    G_GNUC_END_IGNORE_DEPRECATIONS
}

} // namespace quill::platform::ui
