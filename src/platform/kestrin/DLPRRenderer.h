#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/Geometry.h"
#include "platform/web/DMWebView.h"

#include <cairo.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quill::platform::kestrin {

// Page margins of a source page, in points.
struct DLPRPageMargins {
    double top = 0;
    double bottom = 0;
    double left = 0;
    double right = 0;
};
inline DLPRPageMargins DLPRPageMarginsMake(double top, double bottom, double left, double right) { return {top, bottom, left, right}; }

// One HTML document that the renderer paginates onto paper of one size.
class DLPRSourcePage {
public:
    static std::shared_ptr<DLPRSourcePage> initWithSource(std::string html, graphics::Size paperSize)
    {
        auto page = std::make_shared<DLPRSourcePage>();
        page->source_ = std::move(html);
        page->paperSize_ = paperSize;
        return page;
    }
    void setMargins(DLPRPageMargins margins) { margins_ = margins; }
    const std::string& source() const { return source_; }
    graphics::Size paperSize() const { return paperSize_; }
    DLPRPageMargins margins() const { return margins_; }

private:
    std::string source_;
    graphics::Size paperSize_;
    DLPRPageMargins margins_;
};

class DLPRRenderer;

class DLPRRendererDataSource {
public:
    virtual ~DLPRRendererDataSource() = default;
    // renderer:pageAtIndex:
    virtual std::shared_ptr<DLPRSourcePage> renderer(DLPRRenderer& renderer, std::size_t pageAtIndex) = 0;
    // renderer:baseURLOfPageAtIndex: -- a directory URL ("file:///.../"), or empty for none.
    virtual std::string renderer_baseURLOfPageAtIndex(DLPRRenderer& renderer, std::size_t index) = 0;
    // renderer:hasReachedLastPageAtIndex:
    virtual bool renderer_hasReachedLastPageAtIndex(DLPRRenderer& renderer, std::size_t index) = 0;
};

class DLPRRendererDelegate {
public:
    virtual ~DLPRRendererDelegate() = default;
    // The whole job is done: `data` holds the PDF when no file was asked for, else `file` names it.
    virtual void renderer_finishedWithData(DLPRRenderer&, const std::optional<foundation::Data>& data, const std::string& file) = 0;
    virtual void renderer_failedWithError(DLPRRenderer&, const foundation::Error& error) = 0;
    virtual void renderer_failedPageAtIndex(DLPRRenderer&, std::size_t index) { (void)index; }
    virtual void renderer_finishedPageAtIndex(DLPRRenderer&, std::size_t index) { (void)index; }
    // The source page has loaded and laid out, before it is printed: the page's values can be read
    // and its style set now.
    virtual void renderer_didLoadPageAtIndex(DLPRRenderer&, std::size_t index) { (void)index; }
};

// The paging renderer: loads a source page into a WebKitGTK web view, prints it to PDF on the
// page's paper with its top and bottom margins (sides 0, backgrounds printed), then copies every
// printed page onto a PDF page of the exact paper size and hands each page to the page callback,
// which draws over it (headers, footers). CSS lengths print as on a 96 dpi screen: 1 px = 0.75 pt.
//
// The printed page box is whole points (WebKit rounds it); the copy puts the content at the top
// left of the exact paper. Main thread only; one job per renderer.
class DLPRRenderer {
public:
    struct PageContext {
        cairo_t* cr;               // drawing on the page, origin at the top left, in points
        std::size_t index;         // from 0
        std::size_t count;         // pages in the document
        graphics::Size paperSize;  // the page's exact size
    };
    using PageCallback = std::function<void(const PageContext&)>;

    // The web view must run on a WebKitGTK engine; neither the data source nor the delegate is
    // owned (their owner owns the renderer).
    static std::shared_ptr<DLPRRenderer> initWithWebView(std::shared_ptr<web::DMWebView> webView, DLPRRendererDataSource* dataSource,
                                                         DLPRRendererDelegate* delegate);
    ~DLPRRenderer();

    void setPageCallbackBlock(PageCallback callback) { pageCallback_ = std::move(callback); }
    // The paper's colour under every page (red, green, blue from 0 to 1); none: the page's own.
    void setPaperColor(double red, double green, double blue) { paperColor_ = {red, green, blue}; }
    // Starts the job; the delegate hears of its end. An empty path asks for the bytes.
    void renderToFile(const std::string& path, const std::optional<std::string>& documentInfo = std::nullopt);
    // Drops the delegate: a job under way ends without a word.
    void cancel();

    struct Job;
    DLPRRenderer(std::shared_ptr<web::DMWebView> webView, DLPRRendererDataSource* dataSource, DLPRRendererDelegate* delegate);

private:
    std::shared_ptr<web::DMWebView> webView_;
    DLPRRendererDataSource* dataSource_;
    DLPRRendererDelegate* delegate_;
    PageCallback pageCallback_;
    std::optional<std::array<double, 3>> paperColor_;
    std::shared_ptr<Job> job_;
};

// Copies every page of the PDF at `printedPath` onto a new PDF of exactly `paperSize` points at
// `outputPath` (written beside it and moved into place), calling `callback` on each page after
// the copy. False, with the reason, when the printed file cannot be read or the output written.
bool copyPagesOntoPaper(const std::string& printedPath, const std::string& outputPath, graphics::Size paperSize,
                        const DLPRRenderer::PageCallback& callback, std::size_t* pageCount, foundation::Error* error,
                        const std::optional<std::array<double, 3>>& paperColor = std::nullopt);

} // namespace quill::platform::kestrin
