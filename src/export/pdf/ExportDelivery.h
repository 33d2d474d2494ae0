#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quill {

// A regular file wrapper: bytes under a preferred file name.
struct FileWrapper {
    platform::foundation::Data contents;
    std::string preferredFilename;
};

// What a finished export asks of the browser and the desktop. The codes of an export say which.
class ExportDeliveryTarget {
public:
    virtual ~ExportDeliveryTarget() = default;
    virtual void sendEmailWithFileWrapper(const FileWrapper& wrapper, const std::string& forExportType) = 0;
    virtual void sendPDFDocumenttoApp(const FileWrapper& wrapper) = 0;
    virtual void sendJPEGDocumenttoApp(const FileWrapper& wrapper) = 0;
    virtual void sendDropboxWithFileWrapper(const FileWrapper& wrapper, const std::string& forExportType) = 0;
    virtual void sendGoogleDriveWithFileWrapper(const FileWrapper& wrapper, const std::string& forExportType) = 0;
    virtual void sendiCloudDriveWithFileWrapper(const FileWrapper& wrapper, const std::string& forExportType) = 0;
    virtual void sendWebDavWithFileWrapper(const FileWrapper& wrapper, const std::string& forExportType) = 0;
    virtual void printPDFDocumentFromURL(const std::string& path, const std::string& printName) = 0;
    virtual void insertNewItemWithFilePath(const std::string& path) = 0;
    // Opens the PDF viewer on a document's PDF preview.
    virtual void presentPDFPreview(const std::string& path, const std::string& name) = 0;
    virtual void hideProgressHUD() = 0;
    virtual void saveImageToPhotos(const platform::foundation::Data& png, const std::string& name) = 0;
};

// The type identifiers the deliveries name.
inline constexpr const char* PDFTypeIdentifier = "com.adobe.pdf";
inline constexpr const char* PNGTypeIdentifier = "public.png";

// Delivers a finished PDF at `path` named `name` by its action code. A wrapper that cannot be
// made (the file is missing) skips the hand-over silently; any code without a meaning does nothing.
void deliverPDF(std::int32_t code, const std::string& path, const std::string& name, ExportDeliveryTarget& target);
// Delivers a PNG snapshot by its action code.
void deliverPNG(std::int32_t code, const platform::foundation::Data& png, const std::string& name, ExportDeliveryTarget& target);

} // namespace quill
