#pragma once

#include "export/pdf/ExportDelivery.h"
#include "platform/kestrin/KUIPDFViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace quill {

// The deliveries on this desktop: mail and "open in another app" hand the file to the desktop's
// applications (a "mailto:" URI, or the file itself); the cloud and WebDAV codes save a copy where
// the user picks (there are no such services here); print shows the print dialog; Photos saves
// into the Pictures folder; the preview opens the PDF viewer. Main thread only.
class DesktopExportDelivery : public ExportDeliveryTarget {
public:
    struct Hooks {
        std::function<void(const std::string& path)> insertNewItem; // the browser lists the new file
        std::function<void()> hideProgressHUD;
        std::function<GtkWindow*()> parentWindow;
        // The viewer of a preview closed (the browser learns of it).
        std::function<void(platform::kestrin::KUIPDFViewController&)> viewerClosed;
        // One line for the user when a hand-over failed.
        std::function<void(const std::string& message)> report;
    };
    explicit DesktopExportDelivery(Hooks hooks) : hooks_(std::move(hooks)) {}

    void sendEmailWithFileWrapper(const FileWrapper& wrapper, const std::string& forExportType) override;
    void sendPDFDocumenttoApp(const FileWrapper& wrapper) override;
    void sendJPEGDocumenttoApp(const FileWrapper& wrapper) override;
    void sendDropboxWithFileWrapper(const FileWrapper& wrapper, const std::string& forExportType) override;
    void sendGoogleDriveWithFileWrapper(const FileWrapper& wrapper, const std::string& forExportType) override;
    void sendiCloudDriveWithFileWrapper(const FileWrapper& wrapper, const std::string& forExportType) override;
    void sendWebDavWithFileWrapper(const FileWrapper& wrapper, const std::string& forExportType) override;
    void printPDFDocumentFromURL(const std::string& path, const std::string& printName) override;
    void insertNewItemWithFilePath(const std::string& path) override;
    void presentPDFPreview(const std::string& path, const std::string& name) override;
    void hideProgressHUD() override;
    void saveImageToPhotos(const platform::foundation::Data& png, const std::string& name) override;

    // Where Photos saves: the user's Pictures folder unless set.
    void setPicturesFolder(std::string folder) { picturesFolder_ = std::move(folder); }
    // The file Photos saved last.
    const std::string& lastSavedPicture() const { return lastSavedPicture_; }
    std::shared_ptr<platform::kestrin::KUIPDFViewController> viewer() const { return viewer_; }

private:
    // The wrapper as a file of its own in a fresh folder of the temporary folder.
    std::optional<std::string> writeWrapper(const FileWrapper& wrapper);
    void saveCopyWherePicked(const FileWrapper& wrapper);
    void report(const std::string& message) const;

    Hooks hooks_;
    std::string picturesFolder_;
    std::string lastSavedPicture_;
    std::shared_ptr<platform::kestrin::KUIPDFViewController> viewer_;
};

// A file name in `folder` for `name` + `extension` that nothing has yet: "name.png", then
// "name 2.png", "name 3.png", ... The name goes through the file-name escaper.
std::string unusedFileName(const std::string& folder, const std::string& name, const std::string& extension);

} // namespace quill
