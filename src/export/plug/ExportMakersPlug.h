#pragma once

#include "export/ExportRequests.h"
#include "export/pdf/ExportDelivery.h"

#include "platform/foundation/Date.h"
#include "platform/kestrin/KDSFileItem.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quill {

// The PDF maker and the PNG export behind the exports' requests: installs them as the export
// makers, with the export pages' styles (the LK export style sheets) and the fonts' folders. A
// delivery target, when given, receives every finished PDF by its action code (the command's
// code 0 delivers nothing). After every PDF the temporary folder's old files are cleaned up.
void installExportMakers(std::shared_ptr<ExportDeliveryTarget> delivery = nullptr);


// Where the preview and convert entries put a PDF and which action code it gets.
struct PDFPreviewPlan {
    std::string target;          // the output file
    std::int32_t action = 1;
    bool copiesTheFile = false;  // PDF and ink files: the file itself is the PDF (no page is made)
};
// `now` formats the "-Copy-HHmmssSSS" and "-mm-ss" names. A copy beside the file never replaces
// anything: when the name is taken, the next free one is used.
PDFPreviewPlan pdfPreviewPlan(const platform::kestrin::KDSFileItem& item, bool shouldOpen, platform::foundation::Date now,
                              const std::string& previewFolder);

// The preview (open NO) and convert (open YES) entries: the PDF is made from the file (never the
// open editor) and delivered by its code. False, with the reason, when it cannot start.
bool createPDFWithFileItem(const platform::kestrin::KDSFileItem& item, bool shouldOpen, ExportCompletion completion,
                           platform::foundation::Error* error);
// The print entry: PDF and ink files print as they are, every other kind is made into a PDF with
// the code 4, which prints it.
bool printFileItem(const platform::kestrin::KDSFileItem& item, ExportCompletion completion, platform::foundation::Error* error);

} // namespace quill
