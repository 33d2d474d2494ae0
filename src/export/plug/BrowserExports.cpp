/*
 * Offers the document browser's export, print, send and preview entries for a file and carries out
 * the one that is picked. The menu is built from the file's type, and its identifier strings come
 * back to `performEntry`, which hands the work to a maker and reports through a completion.
 * Installing creates one shared delivery, passes it to the makers and registers the entries;
 * destroying the installation object undoes all three. The last part shows Markdown: the file's
 * text and the user's settings become one HTML page, which a sheet loads in a web view without
 * scripts or remote loads, and closing the sheet turns a picture of the page into the file's
 * preview.
 */
#include "export/plug/BrowserExports.h"

#include "document/AppController.h"
#include "editor/html/HTMLSanitizer.h"
#include "export/EPubExport.h"
#include "export/ExportRequests.h"
#include "export/ExportSources.h"
#include "export/RTFDExport.h"
#include "export/TextExports.h"
#include "export/pdf/DesktopExportDelivery.h"
#include "export/pdf/ExportDelivery.h"
#include "export/plug/ExportMakersPlug.h"
#include "markdown/QLMMarkdown.h"
#include "platform/kestrin/KUIPreviewView.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/kestrin/KUIDocumentAppController.h"
#include "platform/kestrin/KUIDocumentPickerViewController.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/kestrin/UIThemes.h"
#include "platform/ui/DesktopLaunch.h"
#include "platform/ui/Localization.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIWindow.h"
#include "platform/web/WebKitPageEngine.h"

#include <glib/gstdio.h>

namespace quill {

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;
namespace ui = quill::platform::ui;
namespace web = quill::platform::web;
using kestrin::KDSFileItem;
using kestrin::KUIExportEntry;
using ui::NSLocalizedString;

namespace {

// Null when there is no controller and also when the controller is of another class, so each
// caller tests the result before using it.
AppController* appController() { return dynamic_cast<AppController*>(kestrin::KUIDocumentAppController::controller()); }

// The desktop's deliveries, with the application controller's part in a preview: the flag that
// says a document's PDF preview is on screen.
class BrowserDelivery final : public DesktopExportDelivery {
public:
    using DesktopExportDelivery::DesktopExportDelivery;
    void presentPDFPreview(const std::string& path, const std::string& name) override
    {
        // The flag goes up before the base class puts the viewer on screen. The `viewerClosed`
        // hook set in `installBrowserExports` is the other end: it tells the same controller that
        // the viewer has gone.
        if (auto* controller = appController())
            controller->isDocumentPDFPreview = true;
        DesktopExportDelivery::presentPDFPreview(path, name);
    }
};

// The one delivery shared by the makers and by the PNG entries here. It is null before
// `installBrowserExports` and again after the installation object is destroyed, so code that runs
// later has to test it.
std::shared_ptr<BrowserDelivery>& delivery()
{
    static std::shared_ptr<BrowserDelivery> target;
    return target;
}

// Exact, case-sensitive match on the type identifier. A type listed here gets the short menu of
// print and PDF copy, without the preview, export and send entries.
bool isFileItselfPDF(const std::string& type)
{
    return type == "com.corvane.inknote" || type == "com.velmora.scb" || type == "com.adobe.pdf" || type == "com.velmora.rpdf" ||
           type == "com.velmora.pencilnote" || type == "com.velmora.skt";
}

// The file an export made in its own folder of the temporary folder, copied to `output`; that
// folder goes afterwards.
bool copyMadeFile(const std::string& made, const std::string& output, fd::Error* error)
{
    // The bytes must be in memory before the folder is removed, as the made file lies inside it.
    // The folder goes even when the read fails; the result is then false with the read's error.
    auto bytes = fd::readFile(made, error);
    const std::string folder = fd::stringByDeletingLastPathComponent(made);
    // The prefix limits the removal to export folders. A file made elsewhere, say in a folder
    // named `Documents`, is copied and its folder stays.
    if (fd::lastPathComponent(folder).starts_with("quillaria-"))
        fd::removeItem(folder, nullptr);
    return bytes && fd::writeFileAtomically(output, *bytes, error);
}

// Runs `work` and answers the completion with its failure, if any, on a later turn.
void answer(kestrin::KUIDocumentExports::Completion completion, std::optional<fd::Error> failure)
{
    // The later turn means `performEntry` has returned before the completion runs. Both captures
    // are held by value because the caller's variables are gone by then.
    fd::RunLoop::main().perform([completion = std::move(completion), failure = std::move(failure)] { completion(failure); });
}

// Guarantees a message to show: an error whose message is empty is replaced as a whole, domain and
// code included, by the fallback text under "Export" with code 1.
fd::Error failureOr(const fd::Error& error, const std::string& fallback)
{
    return error.message.empty() ? fd::Error{"Export", 1, fallback} : error;
}

} // namespace

// ---- Entries -----------------------------------------------------------------------------------

std::vector<KUIExportEntry> BrowserExports::entriesForFileItem(const KDSFileItem& item)
{
    // A folder has nothing to export, so its list is empty. For files, the first value of each
    // entry is the identifier that `performEntry` compares literally; renaming one here without
    // changing it there sends the entry to the final "not offered" answer.
    if (item.isDirectory)
        return {};
    if (isFileItselfPDF(item.fileType))
        return {{"print", NSLocalizedString("Print\u2026", ""), "", std::nullopt},
                {"convert-pdf", NSLocalizedString("Make a PDF Copy", ""), "", std::nullopt}};
    std::vector<KUIExportEntry> entries;
    entries.push_back({"preview-pdf", NSLocalizedString("Preview as PDF", ""), "", std::nullopt});
    // Must stay limited to Markdown: `performEntry` runs this entry by reading the file as
    // Markdown text, whatever its type.
    if (exportKindForType(item.fileType) == ExportKind::Markdown)
        entries.push_back({"preview-markdown", NSLocalizedString("Preview", ""), "", std::nullopt});
    entries.push_back({"print", NSLocalizedString("Print\u2026", ""), "", std::nullopt});
    entries.push_back({"convert-pdf", NSLocalizedString("Make a PDF Copy", ""), "", std::nullopt});
    const std::string exportAs = "Export As";
    // The last value, a file extension, is given to the `export-` entries alone, and those are the
    // ones `performEntry` refuses without an output path. The identifier's tail and the extension
    // can differ: `export-rtfd` goes with `rtfd.zip`.
    entries.push_back({"export-pdf", NSLocalizedString("PDF\u2026", ""), exportAs, "pdf"});
    entries.push_back({"export-html", NSLocalizedString("HTML\u2026", ""), exportAs, "html"});
    entries.push_back({"export-txt", NSLocalizedString("Plain Text\u2026", ""), exportAs, "txt"});
    entries.push_back({"export-png", NSLocalizedString("PNG Picture\u2026", ""), exportAs, "png"});
    entries.push_back({"export-rtfd", NSLocalizedString("RTFD Archive\u2026", ""), exportAs, "rtfd.zip"});
    entries.push_back({"export-epub", NSLocalizedString("ePub Book\u2026", ""), exportAs, "epub"});
    // The send entries share a second group and carry no extension, since they need no output path
    // from the user.
    const std::string send = "Send";
    entries.push_back({"send-pdf-mail", NSLocalizedString("PDF by Mail", ""), send, std::nullopt});
    entries.push_back({"send-pdf-app", NSLocalizedString("PDF to Another Application", ""), send, std::nullopt});
    entries.push_back({"send-png-mail", NSLocalizedString("Picture by Mail", ""), send, std::nullopt});
    entries.push_back({"send-png-photos", NSLocalizedString("Picture to the Pictures Folder", ""), send, std::nullopt});
    return entries;
}

// Each branch ends in the completion by one of two ways: failures and results known here go
// through `answer` on a later turn, while a maker that has started reports through the callback
// built by `whenMade`. `window` is used for the Markdown preview only.
void BrowserExports::performEntry(const std::string& identifier, const KDSFileItem& item, const std::optional<std::string>& outputPath,
                                  ui::UIWindow* window, Completion completion)
{
    fd::Error error;
    // A maker's answer: the failure, or the made file handled by `then`.
    auto whenMade = [completion](std::function<std::optional<fd::Error>(const std::string& path)> then) -> ExportCompletion {
        // The callback can run long after `performEntry` has returned, so it owns copies of the
        // completion and of `then`. What `then` returns is passed on as it is: an empty optional
        // means success.
        return [completion, then = std::move(then)](const std::optional<std::string>& path, const fd::Error& failure) {
            if (!path)
                return completion(failureOr(failure, "the export failed"));
            completion(then(*path));
        };
    };
    // Speaks only when the start failed; after a good start the completion belongs to the maker's
    // callback. Capturing `error` by reference works because the maker call is an argument and has
    // filled it before this body runs, all within `performEntry`.
    auto started = [&](bool ok) {
        if (!ok)
            answer(completion, failureOr(error, "the export could not start"));
    };
    // The made path is ignored in the callback, so reaching it with a path counts as success. The
    // code tells the maker what the PDF is for: 3 comes from the mail entry and 2 from the entry
    // for another application.
    auto pdfWithCode = [&](std::int64_t code) {
        started(documentPicker_PDFURLForFileItem(item, code, whenMade([](const std::string&) { return std::optional<fd::Error>(); }), &error));
    };
    // These codes are a separate series from the PDF ones: here 0 is the mail entry and 2 the
    // pictures folder, whereas 2 for a PDF means another application.
    auto pngWithCode = [&](std::int32_t code) {
        std::string name = item.name();
        if (auto* controller = appController()) {
            controller->setHTMLtoPNGAction(code);
            controller->PNGFileName = name;
        }
        // Code and name are captured by value, so a second PNG request that changes the
        // controller's fields does not alter where this picture goes or what it is called.
        started(exportPNGForFileItem(item, whenMade([code, name](const std::string& path) -> std::optional<fd::Error> {
                                         fd::Error failure;
                                         auto png = fd::readFile(path, &failure);
                                         // The picture is already in `png`, so its folder can go
                                         // before the delivery starts. It is removed after a
                                         // failed read too.
                                         fd::removeItem(fd::stringByDeletingLastPathComponent(path), nullptr);
                                         if (!png)
                                             return failure;
                                         // Looked up when the picture is ready rather than when
                                         // the export began, since the installation may have been
                                         // destroyed in between.
                                         if (delivery())
                                             deliverPNG(code, *png, name, *delivery());
                                         return std::nullopt;
                                     }),
                                     &error));
    };

    if (identifier == "preview-pdf" || identifier == "convert-pdf") {
        started(createPDFWithFileItem(item, identifier == "convert-pdf", whenMade([](const std::string&) { return std::optional<fd::Error>(); }),
                                      &error));
    } else if (identifier == "print") {
        started(printFileItem(item, whenMade([](const std::string&) { return std::optional<fd::Error>(); }), &error));
    } else if (identifier == "preview-markdown") {
        // The page is built at once, without a maker callback, so both the failure and the success
        // are answered from here.
        auto page = createHTMLWithFileItem(item, &error);
        if (!page)
            return answer(completion, failureOr(error, "the file cannot be read"));
        previewMarkdownInWebView(*page, item, window);
        answer(completion, std::nullopt);
    } else if (identifier == "send-pdf-mail") {
        pdfWithCode(3);
    } else if (identifier == "send-pdf-app") {
        pdfWithCode(2);
    } else if (identifier == "send-png-mail") {
        pngWithCode(0);
    } else if (identifier == "send-png-photos") {
        // The same number as `pdfWithCode(2)` but with another meaning, so the two helpers' codes
        // must not be swapped.
        pngWithCode(2);
    } else if (identifier.starts_with("export-") && outputPath) {
        // Skips the seven characters of `export-`, so `export-epub` gives `epub`. An `export-`
        // identifier without an output path does not enter this branch and ends in the "not
        // offered" answer.
        const std::string format = identifier.substr(7);
        const std::string output = *outputPath;
        // Holds its own copy of the output path because the PDF and PNG makers call it after this
        // function has returned. The RTFD and ePub results go through the same function directly.
        auto toOutput = [output](const std::string& made) -> std::optional<fd::Error> {
            fd::Error failure;
            if (!copyMadeFile(made, output, &failure))
                return failure;
            return std::nullopt;
        };
        if (format == "pdf")
            return started(documentPicker_PDFURLForFileItem(item, 0, whenMade(toOutput), &error));
        // Goes to the maker directly rather than through `pngWithCode`: the picture is only copied
        // to the output path, so the controller's PNG action stays untouched and nothing is
        // delivered.
        if (format == "png")
            return started(exportPNGForFileItem(item, whenMade(toOutput), &error));
        // At most one of the two gets a value: HTML and plain text come back as bytes, RTFD and
        // ePub as the path of a made file. A format matching none of the names leaves both empty.
        std::optional<fd::Data> bytes;
        std::optional<std::string> made;
        // These four makers run inside this call, so an allocation failure would otherwise leave
        // the function with the completion never called.
        try {
            if (format == "html")
                bytes = documentPicker_HTMLDataForFileItem(item, &error);
            else if (format == "txt")
                bytes = documentPicker_TXTDataForFileItem(item, &error);
            else if (format == "rtfd")
                made = documentPicker_RTFDURLForFileItem(item, &error);
            else if (format == "epub")
                made = documentPicker_ePubURLForFileItem(item, &error);
        } catch (const std::bad_alloc&) {
            return answer(completion, fd::Error{"Export", 1, "there is not enough memory to export the document"});
        }
        if (made)
            return answer(completion, toOutput(*made));
        // Reached with neither a file nor bytes, either because the maker failed or because the
        // format is unknown. The unknown format leaves no error message, so the fallback text is
        // what the user gets.
        if (!bytes)
            return answer(completion, failureOr(error, "the export failed"));
        if (!fd::writeFileAtomically(output, *bytes, &error))
            return answer(completion, error);
        answer(completion, std::nullopt);
    } else {
        answer(completion, fd::Error{"Export", 2, "this export is not offered on the file"});
    }
}

BrowserExportsInstallation::~BrowserExportsInstallation()
{
    // Taken down in the reverse of the order used by `installBrowserExports`: first the entries,
    // so no new export is asked for, then the makers, and last the delivery they were given.
    kestrin::KUIDocumentExports::install(nullptr);
    setExportMakers(nullptr);
    delivery().reset();
}

// The returned object must be kept for as long as the exports are wanted; letting it go runs its
// destructor, which uninstalls everything set here.
std::unique_ptr<BrowserExportsInstallation> installBrowserExports()
{
    // The hooks capture nothing and ask for the controller each time they run, so they hold no
    // pointer that could outlive it and do nothing useful, but no harm, when there is none.
    DesktopExportDelivery::Hooks hooks;
    hooks.insertNewItem = [](const std::string& path) {
        auto* controller = kestrin::KUIDocumentAppController::controller();
        auto* picker = controller ? controller->currentDocumentPicker() : nullptr;
        if (auto* scope = picker ? picker->selectedScopeViewController() : nullptr) {
            // The list is reloaded first because the new file is not among its items until then
            // and could not be selected by name.
            scope->reloadItems();
            scope->selectFileName(fd::lastPathComponent(path));
        }
    };
    hooks.hideProgressHUD = [] { kestrin::KUIProgressHUD::dismiss(); };
    hooks.parentWindow = []() -> GtkWindow* {
        auto* controller = kestrin::KUIDocumentAppController::controller();
        auto window = controller ? controller->currentWindow() : nullptr;
        // With no current window the browser's own window serves as the parent; null is returned
        // when that is missing too.
        if (!window && controller)
            window = controller->documentBrowserWindow();
        return window ? window->gtkWindow() : nullptr;
    };
    hooks.viewerClosed = [](kestrin::KUIPDFViewController& viewer) {
        if (auto* controller = appController())
            controller->pdfViewerDidClose(viewer);
    };
    hooks.report = [](const std::string& message) {
        if (auto* controller = kestrin::KUIDocumentAppController::controller())
            controller->presentAlert(NSLocalizedString("Export", ""), message);
    };
    delivery() = std::make_shared<BrowserDelivery>(std::move(hooks));
    installExportMakers(delivery());
    kestrin::KUIDocumentExports::install(std::make_shared<BrowserExports>());
    return std::make_unique<BrowserExportsInstallation>();
}

// ---- Markdown preview page ---------------------------------------------------------------------

MarkdownPreviewValues MarkdownPreviewValues::fromSettings()
{
    auto s = fd::UserDefaults::standardUserDefaults();
    // Asking for the key first keeps a stored 0 apart from a missing value: a top margin set to 0
    // stays 0, while one never set becomes 1.
    auto number = [&](const char* key, double fallback) { return s->hasKey(key) ? s->doubleForKey(key) : fallback; };
    MarkdownPreviewValues v;
    v.font = s->stringForKey("markdownDefaultFont").value_or(v.font);
    v.fontSize = number("markdownDefaultFontSize", v.fontSize);
    v.top = number("markdownPageMarginTop", 1);
    v.bottom = number("markdownPageMarginBottom", 1);
    v.left = number("markdownPageMarginLeft", 0.5);
    v.right = number("markdownPageMarginRight", 0.5);
    // Alignment, line spacing and indent are read without a fallback. `markdownPreviewPage` has
    // its own answer for a zero in the first two: left alignment and a line height of 1.61.
    v.alignment = int(s->integerForKey("markdownDefaultAlignment"));
    v.lineSpacing = s->doubleForKey("markdownDefaultLineSpacing");
    v.firstLineIndent = s->doubleForKey("markdownDefaultFirstLineIndent");
    return v;
}

std::string markdownPreviewPage(const std::string& markdown, const MarkdownPreviewValues& v)
{
    // Any number other than 1, 2 or 3 gives left alignment, so an unexpected stored value still
    // yields valid CSS.
    const char* align = v.alignment == 1 ? "center" : v.alignment == 2 ? "right" : v.alignment == 3 ? "justify" : "left";
    // Zero stands for "not set" and gives 1.61. Other values are scaled by 1.15, so a spacing of 1
    // becomes 1.15 and 2 becomes 2.30 in the style.
    const double lineHeight = v.lineSpacing == 0 ? 1.61 : v.lineSpacing * 1.15;
    // The font name is the user's text: a CSS string, inside the attribute.
    std::string style = fd::format("font-family: '%@';font-size: %fpx;margin-top: %.2fcm;margin-bottom: %.2fcm; margin-left:%.2fcm;  "
                                   "margin-right: %.2fcm;word-wrap: break-word;overflow-wrap: break-word; text-align:%@;line-height:%.2f;"
                                   "text-indent:%.2fcm",
                                   fd::escapeCSSString(v.font), v.fontSize, v.top, v.bottom, v.left, v.right, align, lineHeight, v.firstLineIndent);
    // The style is escaped twice for two readers: the font name first as a CSS string, then the
    // whole style as an attribute. The second step is needed even for a plain font name, since the
    // quotes around it are the same single quotes that delimit the attribute. The Markdown's HTML
    // goes through the sanitizer before it joins the page.
    return "<!DOCTYPE html><html><head><meta charset='UTF-8'><style type='text/css'>"
           "body {position: relative; margin: 0 auto;} img {padding: 20px;} "
           ".vellumix-pagebreak {border-color: #000; height: 3px; border-style: dotted none; page-break-after: always; border-width: 1px;}"
           "</style></head><body><div id='content' style='" +
           fd::escapeHTMLAttribute(style) + "'>" + editor::sanitizedMarkup(QLMMarkdown(markdown).html()) + "</div></body></html>";
}

std::optional<std::string> createHTMLWithFileItem(const KDSFileItem& item, fd::Error* error)
{
    auto text = readExportFile(item, error);
    if (!text)
        return std::nullopt;
    // Settings are read anew on each call, so a changed font or margin shows in the next preview.
    // An empty file still gives a full page with an empty `content` block; only a failed read
    // returns nothing.
    return markdownPreviewPage(*text, MarkdownPreviewValues::fromSettings());
}

// ---- Markdown preview controller ---------------------------------------------------------------

std::weak_ptr<MarkdownPagePreviewController>& MarkdownPagePreviewController::current()
{
    // Weak, so remembering the latest preview does not keep it alive; it expires by itself once
    // the sheet's owners let go.
    static std::weak_ptr<MarkdownPagePreviewController> shown;
    return shown;
}

MarkdownPagePreviewController::MarkdownPagePreviewController(std::string page, KDSFileItem item) : page_(std::move(page)), item_(std::move(item))
{
    setTitle(item_.name());
    setModalPresentationStyle(ui::UIModalPresentationStyle::PageSheet);
    setPreferredContentSize(ui::CGSize{760, 820});
}

MarkdownPagePreviewController::~MarkdownPagePreviewController()
{
    // The web view is shared and may outlive the controller, so the delegate is cleared to keep it
    // from calling a destroyed object.
    if (webView_)
        webView_->setDelegate(nullptr);
}

void MarkdownPagePreviewController::loadView()
{
    // The page is finished HTML and needs neither scripts nor the network, so both are off;
    // pictures at remote addresses therefore do not appear.
    web::WebKitPageOptions options;
    options.scriptsInMarkup = false;
    options.remoteLoads = false;
    webView_ = kestrin::loadPreviewView(*this, options, this);
}

void MarkdownPagePreviewController::viewDidLoad()
{
    // `loadView` can leave the web view empty, and then there is nothing to load the page into.
    if (!webView_)
        return;
    // The document's folder is the base: its pictures load, no other file does.
    std::string folder = fd::stringByDeletingLastPathComponent(item_.fileURL.path());
    // The base has to be marked as a folder: a relative address is resolved against everything up
    // to the base's last slash, so without it `a.png` would be looked for one level too high.
    webView_->loadHTMLString(page_, fd::URL::fileURLWithPath(folder, true).absoluteString());
}

bool MarkdownPagePreviewController::webView(web::DMWebView&, const web::URLRequest& request, web::NavigationType type)
{
    // A followed link opens in the desktop's browser; the preview stays.
    if (type == web::NavigationType::LinkClicked)
        ui::openURL(request.url, {"http", "https", "mailto"}, nullptr);
    // False for every kind of navigation, clicked or not, so nothing in the document can replace
    // the previewed page.
    return false;
}

void MarkdownPagePreviewController::webViewDidFinishLoad(web::DMWebView&) { loaded_ = true; }

void MarkdownPagePreviewController::close()
{
    // The picture of the page becomes the preview of the file it shows.
    std::optional<fd::Data> png = view() ? view()->snapshotPNGData() : std::nullopt;
    // Inside a navigation controller the whole sheet has to be dismissed, not just this page. The
    // cast gives both arms of the conditional one type.
    ui::UIViewController* presented = navigationController() ? static_cast<ui::UIViewController*>(navigationController()) : this;
    presented->dismissViewControllerAnimated(true, nullptr);
    if (auto* controller = appController()) {
        if (png) {
            // The item is the announcement's object: it lives until that has gone out.
            auto item = std::make_shared<KDSFileItem>(item_);
            // The controller gets a bare pointer, hence the shared copy of the item. The timer's
            // body is empty on purpose: its capture holds the copy for one second and then
            // releases it.
            controller->generatePreviewFromImage(png, item.get());
            fd::Timer::scheduledTimer(1.0, false, [item](fd::Timer&) {});
        }
        // Done with or without a picture, so the browser learns that the preview has closed even
        // when the snapshot failed.
        if (auto* picker = controller->currentDocumentPicker())
            if (auto* scope = picker->selectedScopeViewController())
                scope->nonRTFDocumentViewControllerDismissed();
    }
}

void previewMarkdownInWebView(const std::string& page, const KDSFileItem& item, ui::UIWindow* window)
{
    if (page.empty())
        return;
    auto preview = std::make_shared<MarkdownPagePreviewController>(page, item);
    auto navigation = std::make_shared<ui::UINavigationController>(preview);
    navigation->setModalPresentationStyle(ui::UIModalPresentationStyle::PageSheet);
    navigation->setPreferredContentSize(preview->preferredContentSize());
    kestrin::UIThemes::applyToNavigationBar(navigation->navigationBar());
    // The button belongs to the preview's own navigation item. A strong pointer in its handler
    // would make the preview own itself and never be freed.
    std::weak_ptr<MarkdownPagePreviewController> weak = preview;
    preview->navigationItem()->setRightBarButtonItem(
        ui::UIBarButtonItem::initWithBarButtonSystemItem(ui::UIBarButtonSystemItem::Done, [weak](ui::UIBarButtonItem&) {
            // The locked pointer also keeps the controller alive through `close`, which still
            // reads its item after asking for the dismissal.
            if (auto preview = weak.lock())
                preview->close();
        }));
    MarkdownPagePreviewController::current() = preview;
    ui::UIViewController* presenter = kestrin::KUIDocumentAppController::presenterForWindow(window);
    // Without a presenter for the given window, the browser's window is tried. If that fails too,
    // nothing is shown and the preview is freed when this function returns, as only local pointers
    // own it.
    if (!presenter)
        if (auto* controller = kestrin::KUIDocumentAppController::controller())
            if (auto browser = controller->documentBrowserWindow())
                presenter = kestrin::KUIDocumentAppController::presenterForWindow(browser.get());
    if (presenter)
        presenter->presentViewController(navigation, true, nullptr);
    kestrin::KUIProgressHUD::dismiss();
}

} // namespace quill
