#pragma once

#include "export/pdf/PDFHeaderFooter.h"
#include "export/pdf/PDFPageTemplates.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/Geometry.h"
#include "platform/kestrin/DLPRRenderer.h"
#include "platform/web/DMWebView.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quill {

class PQHTMLtoPDF;

// Receives the outcome of a PDF. Both operations are optional.
class PQHTMLtoPDFDelegate {
public:
    virtual ~PQHTMLtoPDFDelegate() = default;
    virtual void HTMLtoPDFDidSucceed(PQHTMLtoPDF&) {}
    virtual void HTMLtoPDFDidFail(PQHTMLtoPDF&) {}
};

// What one request brings from its own source besides the HTML: the source's header and footer
// control strings and its paper colour. A source without them gets no header, no footer and
// white paper, whatever an earlier PDF had.
struct PDFRequestDecorations {
    std::optional<std::string> headerControl;
    std::optional<std::string> footerControl;
    std::optional<std::string> paperColor; // six hexadecimal digits, RRGGBB
    // The first-line indent of an HTML document's editor; none: the `LKFirstLineIndent` setting.
    std::optional<double> LKFirstLineIndent;
};

// The HTML-to-PDF maker: wraps one HTML string in the page of its kind, paginates it on the
// user's paper (`defaultPageSize`) in an off-screen web view and draws the page header and footer
// on every page. Scripts in the page do not run and the page reaches only its own folders.
// Main thread only; creation starts the job, the delegate hears of its end.
class PQHTMLtoPDF : public std::enable_shared_from_this<PQHTMLtoPDF>,
                    public platform::web::DMWebViewDelegate,
                    public platform::kestrin::DLPRRendererDataSource,
                    public platform::kestrin::DLPRRendererDelegate {
public:
    using Size = platform::graphics::Size;

    // Prepares the HTML, deletes any file at the path and starts the job. `pathForPDF` empty asks
    // for the bytes (`PDFData`). The caller's page size is not used: the paper is the user's.
    static std::shared_ptr<PQHTMLtoPDF> createPDFWithHTML(const std::string& HTML, const std::string& nameForPDF, const std::string& pathForPDF,
                                                          PQHTMLtoPDFDelegate* delegate, Size pageSize, PDFPageMargins margins,
                                                          std::int32_t forAction, const std::string& fileType,
                                                          PDFRequestDecorations decorations = {});
    // The same for a page at a URL (read as the HTML); the outline margins are not applied.
    static std::shared_ptr<PQHTMLtoPDF> createPDFWithURL(const std::string& URL, const std::string& nameForPDF, const std::string& pathForPDF,
                                                         PQHTMLtoPDFDelegate* delegate, Size pageSize, PDFPageMargins margins,
                                                         std::int32_t forAction, const std::string& fileType,
                                                         PDFRequestDecorations decorations = {});

    // Paper name to size in points by the page-size table, "A5 Landscape" included; 612 x 792 for
    // a name not in the table; 612 x 810 when there is no name.
    static Size sizeFromPageSize(const std::optional<std::string>& name);

    // Step 1 of creation: the hidden body style of an LK page read from disk.
    static PreparedPDFHTML prepareHTML(const std::string& HTML) { return prepareLKBodyStyle(HTML); }

    // The hidden page element of the header or footer built from a control string (or the
    // fixed disabled element when there is none).
    static std::string getCurrentPageHeaderControl(const std::optional<std::string>& control);
    static std::string getCurrentPageFooterControl(const std::optional<std::string>& control);

    // Makes the off-screen web views of the makers; the default runs WebKitGTK with the export
    // page's rules. Tests may install their own.
    using WebViewFactory = std::function<std::shared_ptr<platform::web::DMWebView>(platform::foundation::Error*)>;
    static void setWebViewFactory(WebViewFactory factory);
    static std::shared_ptr<platform::web::DMWebView> makeExportWebView(platform::foundation::Error* error);

    // Side values L and R (cm) of a request: 0.79 and 0.74 for the codes 13 to 16, the Markdown
    // margins for Markdown, 0 for HTML and LK pages, the RTF margins otherwise.
    static std::pair<double, double> sideValues(std::int32_t action, PDFPageKind kind);

    ~PQHTMLtoPDF() override;

    const std::string& URL() const { return URL_; }
    std::shared_ptr<platform::web::DMWebView> webview() const { return webview_; }
    PQHTMLtoPDFDelegate* delegate() const { return delegate_; }
    void setDelegate(PQHTMLtoPDFDelegate* delegate) { delegate_ = delegate; }
    std::int32_t PDFaction() const { return PDFaction_; }
    const std::string& PDFpath() const { return PDFpath_; }
    Size pageSize() const { return pageSize_; }
    PDFPageMargins pageMargins() const { return pageMargins_; }
    const std::string& fileType() const { return fileType_; }
    const std::string& PDFname() const { return PDFname_; }
    // The bytes of a PDF made without a path; nothing otherwise or before it is done.
    const std::optional<platform::foundation::Data>& PDFData() const { return PDFData_; }
    const std::string& HTML() const { return HTML_; }
    std::size_t pageCount() const { return pageCount_; }
    const std::optional<std::string>& headerText() const { return headerText_; }
    const std::optional<std::string>& footerText() const { return footerText_; }
    const PDFHeaderFooter& header() const { return header_; }
    const PDFHeaderFooter& footer() const { return footer_; }
    // Why the job failed, once it has.
    const std::optional<platform::foundation::Error>& error() const { return error_; }
    bool isFinished() const { return finished_; }

    // Fills the header or footer values and `headerText` / `footerText` from the request's
    // control string (RTF and Markdown) or from the loaded page (HTML and LK pages).
    void getCurrentHeaderData();
    void getCurrentFooterData();

    void drawHeaderForPageAtIndex(cairo_t* cr, std::size_t index, const std::string& text, double topMargin, int alignment, double fontSize,
                                  const std::string& fontName, const std::string& color, platform::graphics::Rect inRect);
    void drawFooterForPageAtIndex(cairo_t* cr, std::size_t index, const std::string& text, double bottomMargin, int alignment,
                                  double fontSize, const std::string& fontName, const std::string& color, platform::graphics::Rect inRect);

    // Ends the web view's part: no more calls from it, and the view is released.
    void terminateWebTask();

    // DLPRRendererDataSource
    std::shared_ptr<platform::kestrin::DLPRSourcePage> renderer(platform::kestrin::DLPRRenderer&, std::size_t pageAtIndex) override;
    std::string renderer_baseURLOfPageAtIndex(platform::kestrin::DLPRRenderer&, std::size_t index) override;
    bool renderer_hasReachedLastPageAtIndex(platform::kestrin::DLPRRenderer&, std::size_t index) override;
    // DLPRRendererDelegate
    void renderer_finishedWithData(platform::kestrin::DLPRRenderer&, const std::optional<platform::foundation::Data>& data,
                                   const std::string& file) override;
    void renderer_failedWithError(platform::kestrin::DLPRRenderer&, const platform::foundation::Error& error) override;
    void renderer_didLoadPageAtIndex(platform::kestrin::DLPRRenderer&, std::size_t index) override;

    struct PassKey {
    private:
        friend class PQHTMLtoPDF;
        PassKey() = default;
    };
    PQHTMLtoPDF(PassKey, std::string HTML, PQHTMLtoPDFDelegate* delegate, std::string name, std::string path, PDFPageMargins margins,
                std::int32_t action, std::string fileType, PDFRequestDecorations decorations);

private:
    void viewDidLoad();
    void fillHeaderFooter(bool footer);
    void drawPage(const platform::kestrin::DLPRRenderer::PageContext& page);
    void fail(const platform::foundation::Error& error);
    std::optional<std::string> evaluate(const std::string& script);

    std::string URL_;
    std::shared_ptr<platform::web::DMWebView> webview_;
    PQHTMLtoPDFDelegate* delegate_ = nullptr;
    std::int32_t PDFaction_ = 0;
    std::string PDFpath_;
    Size pageSize_{612, 810};
    PDFPageMargins pageMargins_;
    std::string fileType_;
    PDFPageKind kind_ = PDFPageKind::RTF;
    std::string PDFname_;
    std::optional<platform::foundation::Data> PDFData_;
    std::string HTML_;
    std::shared_ptr<platform::kestrin::DLPRRenderer> renderer_;
    std::size_t pageCount_ = 0;
    std::optional<std::string> headerText_;
    std::optional<std::string> footerText_;
    PDFHeaderFooter header_;
    PDFHeaderFooter footer_;
    std::string headerTemplate_;
    std::string footerTemplate_;
    double sideLeft_ = 0;
    double sideRight_ = 0;
    PDFRequestDecorations decorations_;
    std::optional<platform::foundation::Error> error_;
    bool finished_ = false;
};

} // namespace quill
