/*
 * Makes PDF and PNG files from export requests and hands finished PDFs to the desktop.
 * installExportMakers registers one Makers object and stores the delivery target, which the
 * preview and print functions share through installedDelivery. A PDF runs asynchronously:
 * createPDF files the maker with its completion, and the success or failure callback takes that
 * entry out, delivers by action code and queues the completion. The file item functions either use
 * a file that is already a PDF as it stands or build a request for the makers.
 */
#include "export/plug/ExportMakersPlug.h"

#include "editor/PageResources.h"
#include "export/ExportSources.h"
#include "export/ExportStaging.h"
#include "export/pdf/HTMLtoPNG.h"
#include "export/pdf/PQHTMLtoPDF.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "export/pdf/DesktopExportDelivery.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"

#include <map>

namespace quill {

namespace fd = quill::platform::foundation;

namespace kestrin = quill::platform::kestrin;

namespace {

// Null until installExportMakers runs, and also when it was given no target, so callers test it
// before use.
std::shared_ptr<ExportDeliveryTarget>& installedDelivery()
{
    static std::shared_ptr<ExportDeliveryTarget> target;
    return target;
}

// The PDF makers get a plain pointer to this object as their delegate, so it has to outlive the
// ones that may still call back.
class Makers final : public ExportMakers, public PQHTMLtoPDFDelegate {
public:
    explicit Makers(std::shared_ptr<ExportDeliveryTarget> delivery) : delivery_(std::move(delivery)) {}

    void createPDF(const PDFExportRequest& request, ExportCompletion completion) override
    {
        // No path in the request becomes an empty one. When the maker then succeeds with data but
        // no path, HTMLtoPDFDidSucceed writes the file itself.
        std::string path = request.pathForPDF.value_or("");
        PDFRequestDecorations decorations{request.pageHeader, request.pageFooter, request.paperColor, request.LKFirstLineIndent};
        PDFPageMargins margins{request.margins.top, request.margins.left, request.margins.bottom, request.margins.right};
        auto maker = PQHTMLtoPDF::createPDFWithHTML(request.html, request.nameForPDF, path, this, {612, 810}, margins,
                                                    std::int32_t(request.action), request.fileType, std::move(decorations));
        // The callbacks find their completion by the maker's address, so this relies on the maker
        // calling back only after it has been filed here.
        pending_[maker.get()] = Pending{maker, std::move(completion)};
    }

    void createPNG(const PNGExportRequest& request, ExportCompletion completion) override
    {
        auto settings = fd::UserDefaults::standardUserDefaults();
        // Each margin setting is scaled by 0.7 for the picture: a stored 20 becomes 14.
        std::string page = pngExportPage(pngContentOnPaper(request.html, request.paperColor), settings->doubleForKey("vellumixPageMarginLeft") * 0.7,
                                         settings->doubleForKey("vellumixPageMarginRight") * 0.7, currentPDFPageStyles());
        fd::Error error;
        // A failure here calls the completion before createPNG returns; the later outcomes reach
        // it on a turn of the main loop.
        auto folder = makeExportFolder("png", &error);
        if (!folder)
            return completion(std::nullopt, error);
        std::string output = request.outputPath.value_or(fd::stringByAppendingPathComponent(*folder, "vellumixdoctmp.png"));
        // The job keeps itself until the turn after its completion.
        auto slot = std::make_shared<std::shared_ptr<HTMLtoPNG>>();
        *slot = HTMLtoPNG::start(page, *folder, [slot, output, completion](const HTMLtoPNG::Result& result) {
            fd::Error failure;
            bool written = false;
            if (result.tooTall)
                failure = {"Export", 3, "the page is taller than 30000 points: no picture was made"};
            else if (result.error)
                failure = *result.error;
            else if (result.png)
                written = fd::writeFileAtomically(output, *result.png, &failure);
            // The job and its web view go first; the completion follows on the same turn, so a
            // caller that stops turning the loop then leaves no web view behind.
            fd::RunLoop::main().perform([slot] { slot->reset(); });
            // Everything is captured by copy, because the result handed to the callback need not
            // exist any more when this runs.
            fd::RunLoop::main().perform([completion, written, output, failure] {
                if (written)
                    completion(output, fd::Error{});
                else
                    completion(std::nullopt, failure);
            });
        });
    }

    void HTMLtoPDFDidSucceed(PQHTMLtoPDF& maker) override
    {
        // Cleans up before a folder is made below, so the file written there is not among those
        // looked at.
        removeOldTemporaryFiles(fd::temporaryDirectory(), fd::Date::now());
        // Taking the entry out first means that a completion runs at most once, while last_ keeps
        // the maker valid for the rest of this method.
        auto pending = take(maker);
        std::string path = maker.PDFpath();
        if (path.empty() && maker.PDFData()) {
            fd::Error error;
            auto folder = makeExportFolder("pdf", &error);
            // An empty path stands for a folder that could not be made, so the next test covers
            // both failures and error holds the reason for either. Nothing is delivered then.
            path = folder ? fd::stringByAppendingPathComponent(*folder, exportFileName(maker.PDFname(), ".pdf")) : "";
            if (path.empty() || !fd::writeFileAtomically(path, *maker.PDFData(), &error)) {
                if (pending.completion)
                    pending.completion(std::nullopt, error);
                return;
            }
        }
        // Delivery comes before the queued completion, so the target has already been called when
        // the requester hears of the file.
        if (delivery_)
            deliverPDF(maker.PDFaction(), path, maker.PDFname(), *delivery_);
        // After the maker's web view has gone (terminateWebTask queued that first).
        if (pending.completion)
            fd::RunLoop::main().perform([completion = pending.completion, path] { completion(path, fd::Error{}); });
    }

    // The completion gets the maker's own error, or a general one when the maker gives none.
    void HTMLtoPDFDidFail(PQHTMLtoPDF& maker) override
    {
        auto pending = take(maker);
        if (delivery_)
            delivery_->hideProgressHUD();
        if (pending.completion)
            fd::RunLoop::main().perform([completion = pending.completion,
                                         error = maker.error().value_or(fd::Error{"Export", 4, "the PDF could not be made"})] {
                completion(std::nullopt, error);
            });
    }

private:
    struct Pending {
        std::shared_ptr<PQHTMLtoPDF> maker;
        ExportCompletion completion;
    };

    // Gives an empty Pending for a maker that is not filed, which is why the callbacks test the
    // completion before calling it.
    Pending take(PQHTMLtoPDF& maker)
    {
        auto it = pending_.find(&maker);
        if (it == pending_.end())
            return {};
        Pending pending = std::move(it->second);
        pending_.erase(it);
        // The maker stays alive until the next PDF, as the application controller keeps it.
        last_ = pending.maker;
        return pending;
    }

    std::shared_ptr<ExportDeliveryTarget> delivery_;
    // The entry owns the maker whose address is its key, so that address cannot be reused by
    // another maker while the entry exists.
    std::map<PQHTMLtoPDF*, Pending> pending_;
    std::shared_ptr<PQHTMLtoPDF> last_;
};

} // namespace

void installExportMakers(std::shared_ptr<ExportDeliveryTarget> delivery)
{
    // Installed as a function, so the style sheets and the custom font folder are looked up
    // whenever it is called and not fixed at installation.
    setPDFPageStylesProvider([] {
        PDFPageStyles styles;
        styles.lkTextStyleSheet = lkExportStyleSheet(false);
        styles.lkOutlineStyleSheet = lkExportStyleSheet(true);
        styles.fontFolders.push_back(editor::applicationFontsPath());
        if (auto custom = editor::customFontFilesPath())
            styles.fontFolders.push_back(*custom);
        return styles;
    });
    // The copy has to come before the move in the next line, which leaves delivery empty.
    installedDelivery() = delivery;
    setExportMakers(std::make_shared<Makers>(std::move(delivery)));
}

namespace {

bool isFileItselfPDF(const std::string& type)
{
    return type == "com.corvane.inknote" || type == "com.velmora.scb" || type == "com.adobe.pdf" || type == "com.velmora.rpdf";
}

std::string formatted(fd::Date date, const char* pattern)
{
    fd::DateFormatter formatter;
    formatter.setDateFormat(pattern);
    return formatter.stringFromDate(date);
}

} // namespace

// For a file Notes.vellumix at 09:15:02.123, a preview goes to previewFolder with action 13. With
// shouldOpen it becomes Notes-Copy-091502123.pdf in the file's own folder with action 16.
PDFPreviewPlan pdfPreviewPlan(const kestrin::KDSFileItem& item, bool shouldOpen, fd::Date now, const std::string& previewFolder)
{
    PDFPreviewPlan plan;
    const std::string path = item.fileURL.path();
    const std::string folder = fd::stringByDeletingLastPathComponent(path);
    const std::string name = item.name();
    const std::string bare = fd::stringByDeletingPathExtension(name);
    plan.copiesTheFile = isFileItselfPDF(item.fileType);
    // The suffix has 9 characters; the size test keeps the subtraction from wrapping on a shorter
    // path. The comparison is case-sensitive.
    const bool vellumix = path.size() >= 9 && path.compare(path.size() - 9, 9, ".vellumix") == 0;
    // Files that are copied skip this branch even for a preview, so their copy lands beside the
    // original.
    if (!shouldOpen && !plan.copiesTheFile) {
        plan.target = fd::stringByAppendingPathComponent(previewFolder, exportFileName(name, ".pdf"));
        plan.action = vellumix ? 13 : 1;
        return plan;
    }
    plan.target = fd::stringByAppendingPathComponent(folder, fd::safeFileName(bare + "-Copy-" + formatted(now, "HHmmssSSS") + ".pdf"));
    // The fallback keeps the original extension in its stem, as in Notes.vellumix-15-02, before
    // unusedFileName looks for a free name.
    if (fd::fileExists(plan.target))
        plan.target = unusedFileName(folder, name + "-" + formatted(now, "mm-ss"), ".pdf");
    // Only a page made from a .vellumix file gets 16. For a copied file the code goes unused,
    // since createPDFWithFileItem returns before any request is made.
    plan.action = plan.copiesTheFile ? 12 : (vellumix ? 16 : 12);
    return plan;
}

// True means that the outcome goes to the completion, not that a file exists: a failed copy also
// returns true and completes without a path.
bool createPDFWithFileItem(const kestrin::KDSFileItem& item, bool shouldOpen, ExportCompletion completion, fd::Error* error)
{
    auto folder = makeExportFolder("preview", error);
    if (!folder)
        return false;
    auto plan = pdfPreviewPlan(item, shouldOpen, fd::Date::now(), *folder);
    auto delivery = installedDelivery();
    if (plan.copiesTheFile) {
        // The file is its own flattened PDF: copied beside it (errors ignored, as a failed copy
        // shows nothing), then the HUD goes.
        fd::Error ignored;
        bool copied = fd::copyItem(item.fileURL.path(), plan.target, &ignored);
        if (delivery)
            delivery->hideProgressHUD();
        if (completion)
            completion(copied ? std::optional(plan.target) : std::nullopt, ignored);
        return true;
    }
    auto makers = exportMakers();
    if (!makers)
        return fd::fail(error, "Export", 2, "PDF export is not available in this build");
    auto request = PDFPreviewRequestForFileItem(item, error);
    if (!request)
        return false;
    // The plan's target and action replace whatever the request was built with.
    request->pathForPDF = plan.target;
    request->action = plan.action;
    makers->createPDF(*request, std::move(completion));
    return true;
}

bool printFileItem(const kestrin::KDSFileItem& item, ExportCompletion completion, fd::Error* error)
{
    // Two more types print directly here than pdfPreviewPlan copies. The completion gets the
    // source file's own path, at once and even when no delivery target is installed.
    if (isFileItselfPDF(item.fileType) || item.fileType == "com.velmora.pencilnote" || item.fileType == "com.velmora.skt") {
        if (auto delivery = installedDelivery())
            delivery->printPDFDocumentFromURL(item.fileURL.path(), item.name());
        if (completion)
            completion(item.fileURL.path(), fd::Error{});
        return true;
    }
    return documentPicker_PDFURLForFileItem(item, 4, std::move(completion), error);
}

} // namespace quill
