/*
 * Makes one PDF from HTML: it wraps the HTML in the page template of its kind, loads it in an
 * export web view and has a DLPRRenderer write the pages to a file. The create functions build the
 * object and start it through viewDidLoad; after that the renderer drives it by callbacks for the
 * source page, the loaded page, each page's header and footer, and the outcome. Headers and
 * footers come from control strings before loading, or, for the LK kinds, from the loaded page.
 * Both outcomes go through terminateWebTask, and finished_ lets only the first one reach the
 * delegate.
 */
#include "export/pdf/PQHTMLtoPDF.h"

#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/PaperSizes.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/web/WebKitPageEngine.h"

#include <mutex>
#include <utility>

namespace quill {

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;
namespace web = quill::platform::web;

namespace {

constexpr const char* ErrorDomain = "PQHTMLtoPDFErrorDomain";
// An inch is 72 points and 2.54 cm, so 1 cm is about 28.35 points. The header and footer code uses
// its own factors, 72 and 30, instead.
constexpr double CentimetresToPoints = 72 / 2.54;
constexpr double PageScriptTimeout = 10;

std::shared_ptr<fd::UserDefaults> settings() { return fd::UserDefaults::standardUserDefaults(); }

// Tells a stored 0 apart from a key that was never set; only the latter gives `fallback`.
double settingOr(const std::string& key, double fallback)
{
    auto s = settings();
    return s->hasKey(key) ? s->doubleForKey(key) : fallback;
}

std::mutex& factoryLock()
{
    static std::mutex lock;
    return lock;
}

PQHTMLtoPDF::WebViewFactory& factory()
{
    static PQHTMLtoPDF::WebViewFactory f;
    return f;
}

// Writes the hidden element that headerFooterFromPage later reads from the loaded page. The ids,
// the data-enabled attribute and the margin attribute names must therefore match on both sides.
// The element is invisible on the page, but its style and text can still be read by script.
std::string pageElement(const std::optional<std::string>& control, bool footer)
{
    const char* id = footer ? "pageFooter" : "pageHeader";
    const char* marginAttribute = footer ? "data-bottomMargin" : "data-topMargin";
    // Without a control string the element still exists but is switched off: truthValue reads "NO"
    // as false, so the sample text is not drawn.
    if (!control)
        return fd::format("<div id='%@' style='visibility:hidden;height:1.0;overflow: hidden; font-family:Helvetica;font-size:12;text-align:right; "
                          "color:black;' %@='0.5' data-enabled='NO'>%@</div>",
                          id, marginAttribute,
                          footer ? "Footer Author: Page Author [title] - Page [pagenumber] of [totalpages]"
                                 : "Header Author: Page Author [date] - Page [pagenumber] of [totalpages]");
    std::vector<std::string> fields;
    std::string_view rest = *control;
    for (int i = 0; i < 6; ++i) {
        auto separator = rest.find("::");
        if (separator == std::string_view::npos)
            break;
        fields.emplace_back(rest.substr(0, separator));
        rest.remove_prefix(separator + 2);
    }
    fields.emplace_back(rest);
    // A control string with too few fields is padded with empty ones. This differs from
    // headerFooterFromControl, which treats such a string as disabled. Here "Arial::12" gives an
    // empty data-enabled, which also reads as disabled.
    fields.resize(7);
    auto a = [](const std::string& v) { return fd::escapeHTMLAttribute(v); };
    // Fields 0 to 5 land inside single-quoted attributes and field 6 between tags, hence the two
    // kinds of escaping.
    return fd::format("<div id='%@' style='visibility:hidden;height:1.0;overflow: hidden; font-family:%@;font-size:%@;text-align:%@; color:%@;' "
                      "%@='%@' data-enabled='%@'>%@</div>",
                      id, a(fields[0]), a(fields[1]), a(fields[2]), a(fields[3]), marginAttribute, a(fields[4]), a(fields[5]),
                      fd::escapeHTMLText(fields[6]));
}

} // namespace

PQHTMLtoPDF::Size PQHTMLtoPDF::sizeFromPageSize(const std::optional<std::string>& name)
{
    if (!name)
        return Size{612, 810};
    return platform::graphics::sizeFromPageSize(std::string_view(*name));
}

std::string PQHTMLtoPDF::getCurrentPageHeaderControl(const std::optional<std::string>& control) { return pageElement(control, false); }
std::string PQHTMLtoPDF::getCurrentPageFooterControl(const std::optional<std::string>& control) { return pageElement(control, true); }

void PQHTMLtoPDF::setWebViewFactory(WebViewFactory f)
{
    std::lock_guard guard(factoryLock());
    factory() = std::move(f);
}

std::shared_ptr<web::DMWebView> PQHTMLtoPDF::makeExportWebView(fd::Error* error)
{
    WebViewFactory f;
    {
        // Copied under the lock and called outside it, so a factory may itself call
        // setWebViewFactory without locking the mutex twice.
        std::lock_guard guard(factoryLock());
        f = factory();
    }
    // An installed factory replaces everything below, including the script and folder options.
    if (f)
        return f(error);
    auto styles = currentPDFPageStyles();
    web::WebKitPageOptions options;
    // An export page shows the document: its scripts and handlers never run, and it reaches only
    // its own folder, the page resources and the fonts.
    options.scriptsInMarkup = false;
    options.pageFolders = styles.pageFolders;
    if (auto root = kestrin::KDSLocalDirectoryScope::richEditorJSFolderDirectoryURL())
        options.pageFolders.push_back(root->path());
    options.fontFolders = styles.fontFolders;
    auto engine = web::WebKitPageEngine::create(std::move(options), error);
    // The engine's creation has been given `error` to fill in. viewDidLoad turns the null view
    // into a failure of the job.
    if (!engine)
        return nullptr;
    return std::make_shared<web::DMWebView>(web::Rect{{0, 0}, {1, 1}}, engine);
}

std::pair<double, double> PQHTMLtoPDF::sideValues(std::int32_t action, PDFPageKind kind)
{
    // These actions use fixed side values for every kind of page, before any setting is looked at.
    if (action >= 13 && action <= 16)
        return {0.79, 0.74};
    auto s = settings();
    if (kind == PDFPageKind::Markdown)
        return {s->doubleForKey("markdownPageMarginLeft"), s->doubleForKey("markdownPageMarginRight")};
    // The LK pages get 0 here because their side margins are part of their own HTML. With 0, the
    // header and footer box spans the full paper width.
    if (isLKPageKind(kind))
        return {0, 0};
    return {s->doubleForKey("vellumixPageMarginLeft"), s->doubleForKey("vellumixPageMarginRight")};
}

std::shared_ptr<PQHTMLtoPDF> PQHTMLtoPDF::createPDFWithHTML(const std::string& HTML, const std::string& nameForPDF, const std::string& pathForPDF,
                                                         PQHTMLtoPDFDelegate* delegate, Size pageSize, PDFPageMargins margins,
                                                         std::int32_t forAction, const std::string& fileType, PDFRequestDecorations decorations)
{
    (void)pageSize; // the paper is the user's
    // Runs before the maker exists, because the body style can change the margins and the paper
    // colour that the constructor receives.
    auto prepared = prepareHTML(HTML);
    if (prepared.hasBodyStyle) {
        if (prepared.margins)
            margins = *prepared.margins;
        // The kept body style has its own background.
        decorations.paperColor.reset();
    }
    // An earlier file at this path is removed before the job starts, so a failed job does not
    // leave an old PDF that looks like its result.
    if (!pathForPDF.empty() && fd::fileExists(pathForPDF))
        fd::removeItem(pathForPDF, nullptr);
    auto maker = std::make_shared<PQHTMLtoPDF>(PassKey{}, std::move(prepared.html), delegate, nameForPDF, pathForPDF, margins, forAction, fileType,
                                               std::move(decorations));
    // Called only after make_shared has returned: weak_from_this and shared_from_this do not work
    // inside a constructor. The callbacks set up there hold the maker weakly, so the caller has to
    // keep the returned pointer until the delegate is called.
    maker->viewDidLoad();
    return maker;
}

std::shared_ptr<PQHTMLtoPDF> PQHTMLtoPDF::createPDFWithURL(const std::string& URL, const std::string& nameForPDF, const std::string& pathForPDF,
                                                        PQHTMLtoPDFDelegate* delegate, Size pageSize, PDFPageMargins margins,
                                                        std::int32_t forAction, const std::string& fileType, PDFRequestDecorations decorations)
{
    (void)pageSize;
    std::string html;
    // Only a file URL is read. With any other URL, or an unreadable file, the HTML stays empty and
    // the job runs with an empty document.
    if (auto url = fd::URL::URLWithString(URL); url && url->isFileURL())
        if (auto bytes = fd::readFile(url->path(), nullptr))
            html = *bytes;
    if (!pathForPDF.empty() && fd::fileExists(pathForPDF))
        fd::removeItem(pathForPDF, nullptr);
    // The HTML does not pass through prepareHTML here, so a kept body style changes neither the
    // given margins nor the paper colour.
    auto maker = std::make_shared<PQHTMLtoPDF>(PassKey{}, std::move(html), delegate, nameForPDF, pathForPDF, margins, forAction, fileType,
                                               std::move(decorations));
    maker->URL_ = URL;
    maker->viewDidLoad();
    return maker;
}

PQHTMLtoPDF::PQHTMLtoPDF(PassKey, std::string HTML, PQHTMLtoPDFDelegate* delegate, std::string name, std::string path, PDFPageMargins margins,
                         std::int32_t action, std::string fileType, PDFRequestDecorations decorations)
    : delegate_(delegate), PDFaction_(action), PDFpath_(std::move(path)), pageMargins_(margins), fileType_(std::move(fileType)),
      PDFname_(std::move(name)), HTML_(std::move(HTML)), decorations_(std::move(decorations))
{
    // Uses the member, since the parameter `fileType` has been moved from by now.
    kind_ = pdfPageKindOfFileType(fileType_);
    // An outline has 1.5 cm margins whatever was passed in, even when the margins came from its
    // body style.
    if (kind_ == PDFPageKind::LKOutline)
        pageMargins_ = {1.5, 1.5, 1.5, 1.5};
    pageSize_ = sizeFromPageSize(settings()->stringForKey("defaultPageSize"));
}

PQHTMLtoPDF::~PQHTMLtoPDF()
{
    // The renderer and the view hold this object as a plain pointer, so both must let go of it
    // before it is destroyed. The delegate is cleared only if it is still this object, leaving
    // another owner's in place.
    if (renderer_)
        renderer_->cancel();
    if (webview_ && webview_->delegate() == this)
        webview_->setDelegate(nullptr);
}

void PQHTMLtoPDF::viewDidLoad()
{
    // Must come before the switch, as the RTF page uses both values; drawPage needs them later for
    // every kind.
    std::tie(sideLeft_, sideRight_) = sideValues(PDFaction_, kind_);
    auto styles = currentPDFPageStyles();
    const auto& paper = decorations_.paperColor;
    switch (kind_) {
    case PDFPageKind::Markdown: {
        auto s = settings();
        MarkdownPageValues values;
        values.font = s->stringForKey("markdownDefaultFont").value_or(values.font);
        values.fontSize = settingOr("markdownDefaultFontSize", values.fontSize);
        // In field order: top, left, bottom, right. A margin that was never set falls back to 1 cm
        // at top and bottom and 0.5 cm at the sides.
        values.margins = {settingOr("markdownPageMarginTop", 1), settingOr("markdownPageMarginLeft", 0.5), settingOr("markdownPageMarginBottom", 1),
                          settingOr("markdownPageMarginRight", 0.5)};
        values.alignment = int(s->integerForKey("markdownDefaultAlignment"));
        values.lineSpacing = s->doubleForKey("markdownDefaultLineSpacing");
        values.firstLineIndent = s->doubleForKey("markdownDefaultFirstLineIndent");
        HTML_ = markdownPDFPage(HTML_, values, styles, paper);
        header_.enabled = footer_.enabled = false;
        break;
    }
    case PDFPageKind::HTML:
    case PDFPageKind::LKText: 
        // An indent given with the request goes before the stored setting.
        HTML_ = lkPDFPage(HTML_, pageMargins_, decorations_.LKFirstLineIndent.value_or(settings()->doubleForKey("LKFirstLineIndent")), styles, paper);
        break;
    case PDFPageKind::LKOutline: HTML_ = lkOutlinePDFPage(HTML_, styles, paper); break;
    case PDFPageKind::RTF: HTML_ = rtfPDFPage(HTML_, sideLeft_, sideRight_, styles, paper); break;
    }
    pageCount_ = 0;
    fd::Error error;
    webview_ = makeExportWebView(&error);
    // At this point the create function has not returned, so the caller does not hold the maker
    // yet. A direct call would reach the delegate before the caller knows which job failed.
    if (!webview_) {
        // Reported on the run loop's next turn, as every other outcome is.
        std::weak_ptr<PQHTMLtoPDF> weak = weak_from_this();
        fd::RunLoop::main().perform([weak, error] {
            if (auto self = weak.lock())
                self->fail(error);
        });
        return;
    }
    renderer_ = kestrin::DLPRRenderer::initWithWebView(webview_, this, this);
    // Control strings are known before loading, so these kinds read them now. The LK kinds have to
    // wait for renderer_didLoadPageAtIndex, because their values are in the page.
    if (!isLKPageKind(kind_)) {
        headerText_ = std::string();
        footerText_ = std::string();
        getCurrentHeaderData();
        getCurrentFooterData();
        // The template keeps "[pagenumber]" and "[totalpages]" in place. headerText_ is
        // overwritten on each page, so it could not serve as the source for the next one.
        headerTemplate_ = headerText_.value_or("");
        footerTemplate_ = footerText_.value_or("");
    }
    if (auto color = paperColorToShow(paper)) {
        // stoul cannot throw here, as paperColorToShow returns exactly six hexadecimal digits.
        // "FF8000" gives red 255/255 = 1, green 128/255 = 0.5 and blue 0.
        unsigned value = std::stoul(*color, nullptr, 16);
        renderer_->setPaperColor(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0);
    }
    // The maker owns the renderer and the renderer owns this callback. A shared pointer in it
    // would form a cycle that keeps both alive.
    std::weak_ptr<PQHTMLtoPDF> weak = weak_from_this();
    renderer_->setPageCallbackBlock([weak](const kestrin::DLPRRenderer::PageContext& page) {
        if (auto self = weak.lock())
            self->drawPage(page);
    });
    // Comes last: the paper colour, the templates and the drawing callback have to be in place
    // before the first page is drawn.
    renderer_->renderToFile(PDFpath_, std::nullopt);
}

std::optional<std::string> PQHTMLtoPDF::evaluate(const std::string& script)
{
    // Gives nothing once terminateWebTask has dropped the view, which the readers treat like an
    // absent value.
    return webview_ ? webview_->stringByEvaluatingJavaScript(script, PageScriptTimeout) : std::nullopt;
}

void PQHTMLtoPDF::fillHeaderFooter(bool footer)
{
    auto& part = footer ? footer_ : header_;
    auto& text = footer ? footerText_ : headerText_;
    if (isLKPageKind(kind_))
        part = headerFooterFromPage([this](const std::string& script) { return evaluate(script); }, footer);
    else
        part = headerFooterFromControl(footer ? decorations_.footerControl : decorations_.headerControl);
    // A disabled part has no text at all rather than an empty one; the template made from it is
    // then "".
    if (!part.enabled) {
        text.reset();
        return;
    }
    // Page numbers are left out here, because the number of pages is not known until the renderer
    // draws.
    text = fillTitleAndDate(part.text, PDFname_, currentShortDate(), currentLongDate());
}

void PQHTMLtoPDF::getCurrentHeaderData() { fillHeaderFooter(false); }
void PQHTMLtoPDF::getCurrentFooterData() { fillHeaderFooter(true); }

void PQHTMLtoPDF::drawHeaderForPageAtIndex(cairo_t* cr, std::size_t, const std::string& text, double topMargin, int alignment, double fontSize,
                                           const std::string& fontName, const std::string& color, platform::graphics::Rect inRect)
{
    PDFHeaderFooter part{true, fontName, fontSize, "", alignment, color, topMargin, text};
    // The rectangle's width is passed as the right edge, an x position, so it must not hold the
    // distance between the edges. For a header, the height passed here has no effect.
    drawHeaderFooter(cr, part, text, false, inRect.origin.x, inRect.size.width, inRect.size.height);
}

void PQHTMLtoPDF::drawFooterForPageAtIndex(cairo_t* cr, std::size_t, const std::string& text, double bottomMargin, int alignment,
                                           double fontSize, const std::string& fontName, const std::string& color,
                                           platform::graphics::Rect inRect)
{
    PDFHeaderFooter part{true, fontName, fontSize, "", alignment, color, bottomMargin, text};
    // Here the rectangle's height matters: it is the page height from which the footer's margin is
    // measured upwards, so it has to be the full paper height.
    drawHeaderFooter(cr, part, text, true, inRect.origin.x, inRect.size.width, inRect.size.height);
}

void PQHTMLtoPDF::drawPage(const kestrin::DLPRRenderer::PageContext& page)
{
    pageCount_ = page.count;
    double x = sideLeft_ * 30;
    // Despite its name this is the x of the right edge. On paper 612 wide with side values 0.79
    // and 0.74, x is 23.7 and this is 612 - 22.2 = 589.8, which leaves 566.1 points for the text.
    double width = page.paperSize.width - sideRight_ * 30;
    if (header_.enabled) {
        // Filled anew from the template for each page: index 0 of 3 turns
        // "[pagenumber]/[totalpages]" into "1/3".
        headerText_ = fillPageNumbers(headerTemplate_, page.index, page.count);
        drawHeaderForPageAtIndex(page.cr, page.index, *headerText_, header_.margin, header_.desiredAlignment, header_.fontSize, header_.fontName,
                                 header_.textColor, {{x, header_.margin}, {width, 100}});
    }
    if (footer_.enabled) {
        footerText_ = fillPageNumbers(footerTemplate_, page.index, page.count);
        drawFooterForPageAtIndex(page.cr, page.index, *footerText_, footer_.margin, footer_.desiredAlignment, footer_.fontSize, footer_.fontName,
                                 footer_.textColor, {{x, 0}, {width, page.paperSize.height}});
    }
}

void PQHTMLtoPDF::terminateWebTask()
{
    if (renderer_)
        renderer_->cancel();
    if (webview_)
        webview_->setDelegate(nullptr);
    // A second call ends here, so this can run from both outcomes and from outside without harm.
    if (!webview_ && !renderer_)
        return;
    // The renderer and its view may be inside one of their own callbacks: they go on the run
    // loop's next turn, so nothing of the web view outlives the job.
    fd::RunLoop::main().perform([view = std::move(webview_), renderer = std::move(renderer_)]() mutable {
        renderer.reset();
        view.reset();
    });
    webview_ = nullptr;
    renderer_ = nullptr;
}

std::shared_ptr<kestrin::DLPRSourcePage> PQHTMLtoPDF::renderer(kestrin::DLPRRenderer&, std::size_t)
{
    auto page = kestrin::DLPRSourcePage::initWithSource(HTML_, pageSize_);
    // The order is top, bottom and then two zeros for the sides, which the HTML sets itself. A top
    // margin of 1.5 cm becomes about 42.5 points.
    page->setMargins(kestrin::DLPRPageMarginsMake(pageMargins_.top * CentimetresToPoints, pageMargins_.bottom * CentimetresToPoints, 0, 0));
    return page;
}

std::string PQHTMLtoPDF::renderer_baseURLOfPageAtIndex(kestrin::DLPRRenderer&, std::size_t)
{
    auto folder = kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL();
    // The address is made as a folder's, so relative links start inside it and the "../re/" style
    // sheets of lkPDFPage are looked for beside it. If there is no folder, the base is empty and
    // those links have nothing to resolve against.
    return folder ? fd::URL::fileURLWithPath(folder->path(), true).absoluteString() : std::string();
}

// The whole document is one source page, which the renderer spreads over as many paper pages as it
// needs.
bool PQHTMLtoPDF::renderer_hasReachedLastPageAtIndex(kestrin::DLPRRenderer&, std::size_t) { return true; }

void PQHTMLtoPDF::renderer_didLoadPageAtIndex(kestrin::DLPRRenderer&, std::size_t)
{
    if (!isLKPageKind(kind_))
        return;
    // Only now can the scripts find pageHeader and pageFooter. The templates are copied straight
    // after, before drawPage starts to overwrite the texts.
    getCurrentHeaderData();
    getCurrentFooterData();
    headerTemplate_ = headerText_.value_or("");
    footerTemplate_ = footerText_.value_or("");
    // The kept style belongs to a division, so its background would end with the content; copying
    // it to the body covers the rest of the page. A page without a bodyStyle element gives no
    // answer and stays as it is.
    auto background = evaluate("document.getElementById('bodyStyle').style.backgroundColor;");
    if (background && !background->empty())
        evaluate("document.body.style.backgroundColor ='" + fd::escapeJavaScriptString(*background) + "'");
}

void PQHTMLtoPDF::renderer_finishedWithData(kestrin::DLPRRenderer&, const std::optional<fd::Data>& data, const std::string&)
{
    // The delegate may drop its last pointer to this object during the call below. The local one
    // keeps the object alive until the function returns.
    auto keep = shared_from_this();
    terminateWebTask();
    if (finished_)
        return;
    // Set before the delegate is called, so that anything the delegate triggers cannot report a
    // second outcome. The data is stored first too, because the delegate is handed only the maker
    // and reads the result from it.
    finished_ = true;
    PDFData_ = data;
    if (delegate_)
        delegate_->HTMLtoPDFDidSucceed(*this);
}

void PQHTMLtoPDF::renderer_failedWithError(kestrin::DLPRRenderer&, const fd::Error& error) { fail(error); }

void PQHTMLtoPDF::fail(const fd::Error& error)
{
    auto keep = shared_from_this();
    // The renderer is cancelled before the partial file is removed, so the removal does not
    // compete with a running job.
    terminateWebTask();
    if (finished_)
        return;
    finished_ = true;
    error_ = error;
    // With an empty path the name would be just ".partial" in the current folder, so nothing is
    // removed then.
    if (!PDFpath_.empty())
        fd::removeItem(PDFpath_ + ".partial", nullptr);
    if (delegate_)
        delegate_->HTMLtoPDFDidFail(*this);
}

} // namespace quill
