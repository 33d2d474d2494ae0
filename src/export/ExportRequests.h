#pragma once

#include "export/ExportSources.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The PDF and PNG exports as requests: the HTML, its margins and page values, handed to the
// PDF maker or the PNG export that the application plugs in (ExportMakers).
namespace quill {

// Page margins in centimetres.
struct PageMargins {
    double top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const PageMargins&, const PageMargins&) = default;
};

struct PDFExportRequest {
    std::string html;
    std::string nameForPDF;
    std::optional<std::string> pathForPDF; // none: the maker gives the PDF's bytes
    PageMargins margins;
    std::int64_t action = 0;
    std::string fileType;
    // Read from this request's own source; a source without them gives none and white paper.
    std::optional<std::string> pageHeader;
    std::optional<std::string> pageFooter;
    std::string paperColor = "FFFFFF";
    // The first-line indent of an HTML document's editor ("LKFirstLineIndent").
    double LKFirstLineIndent = 0;
};

struct PNGExportRequest {
    std::string html;
    std::string paperColor = "FFFFFF";
    std::string name;
    std::string fileType;
    std::optional<std::string> outputPath; // none: the export's own place
};

// The finished file's path, or the failure.
using ExportCompletion = std::function<void(const std::optional<std::string>& path, const platform::foundation::Error& error)>;

// The PDF maker and the PNG export, as the library that builds them plugs them in. Each calls
// its completion once, on the main thread, with the file or the failure.
class ExportMakers {
public:
    virtual ~ExportMakers() = default;
    virtual void createPDF(const PDFExportRequest& request, ExportCompletion completion) = 0;
    virtual void createPNG(const PNGExportRequest& request, ExportCompletion completion) = 0;
};
// The makers in use; nullptr until one is plugged in.
std::shared_ptr<ExportMakers> exportMakers();
void setExportMakers(std::shared_ptr<ExportMakers> makers);

// The request of the browser's PDF export (`documentPicker:PDFURLForFileItem:forAction:error:`):
// output "<name>.pdf" in a folder of its own in the temporary folder.
std::optional<PDFExportRequest> PDFRequestForFileItem(const KDSFileItem& item, std::int64_t action,
                                                      platform::foundation::Error* error);
// The PDF data request: every file taken as RTF, no output path.
std::optional<PDFExportRequest> PDFDataRequestForFileItem(const KDSFileItem& item, std::int64_t action,
                                                          platform::foundation::Error* error);
// The preview and convert entries' request (`createPDFWithFileItem:shouldOpen:`): files only,
// never the open editor's content; the caller sets the output path and action.
std::optional<PDFExportRequest> PDFPreviewRequestForFileItem(const KDSFileItem& item, platform::foundation::Error* error);
// The PNG export's request (its source rules).
std::optional<PNGExportRequest> PNGRequestForFileItem(const KDSFileItem& item, platform::foundation::Error* error);

// Builds the request and hands it to the maker; false (with the reason) when the source
// cannot be read or no maker is plugged in, and then the completion is not called.
bool documentPicker_PDFURLForFileItem(const KDSFileItem& item, std::int64_t action, ExportCompletion completion,
                                      platform::foundation::Error* error);
bool exportPNGForFileItem(const KDSFileItem& item, ExportCompletion completion, platform::foundation::Error* error);

// Ink files: the file copied unchanged to "<name>.pdf" in a folder of its own in the temporary
// folder, the item marked selected; the completion gets the copy's URL, or nothing when the
// copy failed.
void documentPicker_PDFURLForInkFileItem(KDSFileItem& item,
                                         const std::function<void(const std::optional<platform::foundation::URL>&)>& completion);

} // namespace quill
