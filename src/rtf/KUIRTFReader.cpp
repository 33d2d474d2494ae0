#include "rtf/KUIRTFReader.h"

#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "rtf/RTFReaderParser.h"

#include <cstdio>

namespace quill {

namespace fd = platform::foundation;

namespace {

// The page values go to the settings, which the editors and the PDF maker read after the
// document is open. The header and footer belong to the document read: one that has none must
// not show the previous document's.
void applyPageValues(const RTFReadResult& found, fd::UserDefaults& defaults)
{
    defaults.removeObjectForKey("currentDocumentHeaderControl");
    defaults.removeObjectForKey("currentDocumentFooterControl");
    for (const auto& [key, value] : found.numbers)
        defaults.setDouble(value, std::string(key));
    if (found.pageHeader)
        defaults.setString(*found.pageHeader, "currentDocumentHeaderControl");
    if (found.pageFooter)
        defaults.setString(*found.pageFooter, "currentDocumentFooterControl");
    defaults.synchronize();
}

// The annotations sidecar is saved as "<name>.annotations" in the folder "Doc_temp" of the
// documents folder, replacing an earlier one.
void writeAnnotationsSidecar(const std::string& documentName, std::string bytes, const std::string& documentsFolder)
{
    const std::string folder = fd::stringByAppendingPathComponent(documentsFolder, "Doc_temp");
    // The name comes from outside: one safe component, so the file lands only in the folder.
    const std::string base = fd::stringByDeletingPathExtension(fd::lastPathComponent(documentName));
    const std::string path = fd::stringByAppendingPathComponent(folder, fd::safeFileName(base + ".annotations"));
    if (!fd::isPathInside(path, folder))
        return;

    fd::Error error;
    bool isDirectory = false;
    if (fd::fileExists(folder, &isDirectory) && isDirectory) {
        if (fd::fileExists(path) && !fd::removeItem(path, &error))
            std::fprintf(stderr, "%s\n", fd::format("Unable to delete file: %@", error.message).c_str());
    } else if (!fd::createDirectory(folder, true, &error)) {
        std::fprintf(stderr, "%s\n", fd::format("Unable to create folder: %@", error.message).c_str());
        return;
    }
    if (!fd::writeFileAtomically(path, fd::Data(std::move(bytes)), &error))
        std::fprintf(stderr, "%s\n", fd::format("Unable to write file: %@", error.message).c_str());
}

} // namespace

platform::foundation::AttributedString KUIRTFReader::parseRTFString(std::string_view rtf,
                                                                    std::optional<std::string> documentName)
{
    if (rtf.empty())
        return {};
    RTFReaderParser parser(rtf, documentName);
    RTFReadResult found = parser.parse();
    applyPageValues(found, *fd::UserDefaults::standardUserDefaults());
    if (found.annotations && documentName) {
        if (auto documents = platform::kestrin::KDSLocalDirectoryScope::userDocumentsDirectoryURL())
            writeAnnotationsSidecar(*documentName, std::move(*found.annotations), documents->path());
    }
    return std::move(found.text);
}

} // namespace quill
