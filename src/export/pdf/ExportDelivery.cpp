/*
 * Maps the action code of an export to calls on an ExportDeliveryTarget. A PDF comes as a path and
 * is read into a FileWrapper just for the codes that hand over bytes, while a PNG arrives as bytes
 * already. The two code tables are separate: 1 previews a PDF but opens a PNG in an application.
 */
#include "export/pdf/ExportDelivery.h"

#include "platform/foundation/Files.h"

namespace quill {

namespace fd = quill::platform::foundation;

namespace {

std::optional<FileWrapper> wrapperOfFile(const std::string& path, std::string preferredFilename)
{
    // The shift is done in size_t because 1 << 31 does not fit a 32-bit int.
    auto bytes = fd::readFile(path, nullptr, std::size_t(1) << 31);
    if (!bytes)
        return std::nullopt;
    return FileWrapper{std::move(*bytes), std::move(preferredFilename)};
}

} // namespace

void deliverPDF(std::int32_t code, const std::string& path, const std::string& name, ExportDeliveryTarget& target)
{
    // The name arrives without an extension: "Plan" is handed over as "Plan.pdf", while preview,
    // print and mail get "Plan".
    const std::string withExtension = name + ".pdf";
    using Send = void (ExportDeliveryTarget::*)(const FileWrapper&, const std::string&);
    // Takes the target's method as a pointer so that the cloud and WebDAV codes share one read of
    // the file.
    auto send = [&](Send method) {
        if (auto wrapper = wrapperOfFile(path, withExtension))
            (target.*method)(*wrapper, PDFTypeIdentifier);
    };
    switch (code) {
    case 1:
    case 13: target.presentPDFPreview(path, name); break;
    case 2:
        if (auto wrapper = wrapperOfFile(path, withExtension))
            target.sendPDFDocumenttoApp(*wrapper);
        break;
    case 3:
    case 14:
        // Mail offers the attachment under the bare name.
        if (auto wrapper = wrapperOfFile(path, name)) {
            target.hideProgressHUD();
            target.sendEmailWithFileWrapper(*wrapper, PDFTypeIdentifier);
        }
        break;
    case 4:
    case 15: target.printPDFDocumentFromURL(path, name); break;
    case 6: send(&ExportDeliveryTarget::sendDropboxWithFileWrapper); break;
    case 7: send(&ExportDeliveryTarget::sendGoogleDriveWithFileWrapper); break;
    case 12:
    case 16: target.hideProgressHUD(); break;
    case 20: send(&ExportDeliveryTarget::sendiCloudDriveWithFileWrapper); break;
    case 22: send(&ExportDeliveryTarget::sendWebDavWithFileWrapper); break;
    case 55: target.insertNewItemWithFilePath(path); break;
    default: break; // 0, 5 and every other code: the file is made, nothing more
    }
}

void deliverPNG(std::int32_t code, const fd::Data& png, const std::string& name, ExportDeliveryTarget& target)
{
    FileWrapper wrapper{png, name + ".png"};
    switch (code) {
    case 0: target.sendEmailWithFileWrapper(wrapper, PNGTypeIdentifier); break;
    case 1: target.sendJPEGDocumenttoApp(wrapper); break;
    case 2:
        // Without this check an empty snapshot would be passed on to be saved as a picture file
        // without content.
        if (!png.empty())
            target.saveImageToPhotos(png, name);
        break;
    // The storage services get the plain word "png" here, while mail gets the type identifier.
    case 8: target.sendDropboxWithFileWrapper(wrapper, "png"); break;
    case 9: target.sendGoogleDriveWithFileWrapper(wrapper, "png"); break;
    case 21: target.sendiCloudDriveWithFileWrapper(wrapper, "png"); break;
    case 23: target.sendWebDavWithFileWrapper(wrapper, "png"); break;
    default: break;
    }
}

} // namespace quill
