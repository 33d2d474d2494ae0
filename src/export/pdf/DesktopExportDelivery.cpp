/*
 * Carries out finished exports on the desktop, where a PDF or picture is mailed, opened, printed,
 * previewed or saved. Mail and the application hand-overs first write a temporary file through
 * writeWrapper, the cloud and WebDAV calls share one save dialog, and pictures get an unused name
 * in a folder. Failures are told through report. Launches, the save dialog and printing finish
 * later in callbacks that hold a plain `this`, so this object has to outlive them.
 */
#include "export/pdf/DesktopExportDelivery.h"

#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/ui/DesktopLaunch.h"

#include <gtk/gtk.h>

namespace quill {

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;

std::string unusedFileName(const std::string& folder, const std::string& name, const std::string& extension)
{
    std::string base = fd::safeFileName(name);
    std::string candidate = fd::stringByAppendingPathComponent(folder, base + extension);
    // With "a.png" and "a 2.png" present, n = 2 builds "a 2.png", which exists, and n = 3 builds
    // "a 3.png", which ends the loop. Counting starts at 2 because the bare name stands for the
    // first.
    for (int n = 2; fd::fileExists(candidate) && n < 100000; ++n)
        candidate = fd::stringByAppendingPathComponent(folder, base + " " + std::to_string(n) + extension);
    return candidate;
}

void DesktopExportDelivery::report(const std::string& message) const
{
    // Without a hook the message goes to the log. It is passed as an argument and not as the
    // format, so a percent sign in a file name is not read as a directive.
    if (hooks_.report)
        hooks_.report(message);
    else
        fd::NSLog("%@", message);
}

// A fresh folder for each call lets the file keep its preferred name without meeting an earlier
// export of the same name. The file stays in place on return, because the receiving program opens
// it later. An empty result means the user has already been told why, so callers just stop.
std::optional<std::string> DesktopExportDelivery::writeWrapper(const FileWrapper& wrapper)
{
    GError* error = nullptr;
    gchar* folder = g_dir_make_tmp("quill-share-XXXXXX", &error);
    if (!folder) {
        report(std::string("The file could not be handed over: ") + (error ? error->message : "no temporary folder"));
        if (error)
            g_error_free(error);
        return std::nullopt;
    }
    std::string path = fd::stringByAppendingPathComponent(folder, fd::safeFileName(wrapper.preferredFilename));
    g_free(folder);
    fd::Error failure;
    if (!fd::writeFileAtomically(path, wrapper.contents, &failure)) {
        report("The file could not be handed over: " + failure.message);
        return std::nullopt;
    }
    return path;
}

void DesktopExportDelivery::sendEmailWithFileWrapper(const FileWrapper& wrapper, const std::string&)
{
    auto path = writeWrapper(wrapper);
    if (!path)
        return;
    // Slashes stay readable and the rest is escaped, non-ASCII letters included: "/tmp/a & b.pdf"
    // becomes "/tmp/a%20%26%20b.pdf". A bare "&" would end the attach parameter and cut the path
    // short.
    gchar* escaped = g_uri_escape_string(path->c_str(), "/", FALSE);
    std::string uri = std::string("mailto:?attach=") + escaped;
    g_free(escaped);
    platform::ui::openURL(uri, {"mailto"}, [this](bool launched, const std::string& error) {
        if (!launched)
            report("No mail program took the file: " + error);
    });
}

void DesktopExportDelivery::sendPDFDocumenttoApp(const FileWrapper& wrapper)
{
    if (auto path = writeWrapper(wrapper))
        platform::ui::openFileWithDefaultApplication(*path, [this](bool launched, const std::string& error) {
            if (!launched)
                report("No application took the file: " + error);
        });
}

// Nothing in the hand-over depends on the format, since the wrapper's file name brings its own
// extension.
void DesktopExportDelivery::sendJPEGDocumenttoApp(const FileWrapper& wrapper) { sendPDFDocumenttoApp(wrapper); }

void DesktopExportDelivery::sendDropboxWithFileWrapper(const FileWrapper& wrapper, const std::string&) { saveCopyWherePicked(wrapper); }
void DesktopExportDelivery::sendGoogleDriveWithFileWrapper(const FileWrapper& wrapper, const std::string&) { saveCopyWherePicked(wrapper); }
void DesktopExportDelivery::sendiCloudDriveWithFileWrapper(const FileWrapper& wrapper, const std::string&) { saveCopyWherePicked(wrapper); }
void DesktopExportDelivery::sendWebDavWithFileWrapper(const FileWrapper& wrapper, const std::string&) { saveCopyWherePicked(wrapper); }

// Shows the dialog and returns at once; the writing happens in the response handler. Any answer
// but accept closes the dialog without writing.
void DesktopExportDelivery::saveCopyWherePicked(const FileWrapper& wrapper)
{
    GtkWindow* parent = hooks_.parentWindow ? hooks_.parentWindow() : nullptr;
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new("Save a Copy", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), fd::safeFileName(wrapper.preferredFilename).c_str());
    // The wrapper is copied because the caller's may be a local, as in deliverPDF, that is gone
    // long before the user answers.
    struct Pending {
        DesktopExportDelivery* self;
        FileWrapper wrapper;
    };
    g_signal_connect_data(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                              auto* pending = static_cast<Pending*>(data);
                              if (response == GTK_RESPONSE_ACCEPT) {
                                  GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
                                  char* path = file ? g_file_get_path(file) : nullptr;
                                  fd::Error error;
                                  // The chooser has asked before replacing a file.
                                  if (path && !fd::writeFileAtomically(path, pending->wrapper.contents, &error))
                                      pending->self->report("The copy could not be saved: " + error.message);
                                  g_free(path);
                                  if (file)
                                      g_object_unref(file);
                              }
                              gtk_native_dialog_destroy(dialog);
                              // A native dialog is not owned by the toolkit, so this releases the
                              // reference taken at creation. With the dialog goes its signal
                              // closure, whose notify function deletes the Pending; nothing may
                              // use it after this point.
                              g_object_unref(dialog);
                          }),
                          new Pending{this, wrapper}, +[](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void DesktopExportDelivery::printPDFDocumentFromURL(const std::string& path, const std::string& printName)
{
    GtkWindow* parent = hooks_.parentWindow ? hooks_.parentWindow() : nullptr;
    kestrin::printPDFDocument(path, printName, parent, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, "",
                              [this](const std::optional<fd::Error>& error) {
                                  if (error)
                                      report(error->message);
                              });
}

void DesktopExportDelivery::insertNewItemWithFilePath(const std::string& path)
{
    if (hooks_.insertNewItem)
        hooks_.insertNewItem(path);
}

void DesktopExportDelivery::presentPDFPreview(const std::string& path, const std::string& name)
{
    fd::Error error;
    // The hook is copied out so that the viewer's callback does not go through `this` and still
    // works if the viewer closes after this object is gone.
    auto closed = hooks_.viewerClosed;
    viewer_ = kestrin::KUIPDFViewController::open(path, name, [closed](kestrin::KUIPDFViewController& viewer) {
        if (closed)
            closed(viewer);
    }, &error);
    // The member was assigned even if opening failed, so viewer() then gives null and not the
    // preview before it.
    if (!viewer_)
        return report(error.message);
    viewer_->setPreview(true);
}

void DesktopExportDelivery::hideProgressHUD()
{
    if (hooks_.hideProgressHUD)
        hooks_.hideProgressHUD();
}

void DesktopExportDelivery::saveImageToPhotos(const fd::Data& png, const std::string& name)
{
    std::string folder = picturesFolder_;
    if (folder.empty()) {
        // GLib returns null when the desktop has no Pictures folder configured, and the home
        // folder's "Pictures" takes its place.
        const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
        folder = pictures ? pictures : fd::stringByAppendingPathComponent(g_get_home_dir(), "Pictures");
    }
    fd::Error error;
    // The folder has to exist before a name is sought in it and the file is written.
    if (!fd::createDirectory(folder, true, &error))
        return report("The picture could not be saved: " + error.message);
    std::string path = unusedFileName(folder, name, ".png");
    if (!fd::writeFileAtomically(path, png, &error))
        return report("The picture could not be saved: " + error.message);
    // Set only after a successful write, so after a failure it still names the picture saved
    // before.
    lastSavedPicture_ = path;
}

} // namespace quill
