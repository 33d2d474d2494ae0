#pragma once

#include "export/pdf/PDFPageTemplates.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/web/DMWebView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quill {

// The PNG export page around the content: 768 points wide, the side margins in centimetres.
std::string pngExportPage(const std::string& content, double leftMargin, double rightMargin, const PDFPageStyles& styles);
// The content on its paper colour ("<div style='background-color:#RRGGBB'>...</div>"), or as it is
// for none or white.
std::string pngContentOnPaper(const std::string& html, const std::optional<std::string>& paperColor);

// The script that measures the content: floats it to the left for a moment and answers its height.
extern const char* const PNGContentHeightScript;

// One PNG export: the page laid out in an off-screen WebKitGTK view exactly 768 points wide,
// measured, stretched to the content's height and snapshotted whole. Pages taller than 30000
// points are refused. Scripts in the page do not run; it reaches only its own folder and the
// fonts. Main thread only; the completion runs once, on the main thread.
class HTMLtoPNG : public std::enable_shared_from_this<HTMLtoPNG>, public platform::web::DMWebViewDelegate {
public:
    static constexpr double PageWidth = 768;
    static constexpr double HeightLimit = 30000;

    struct Result {
        std::optional<platform::foundation::Data> png;
        std::optional<platform::foundation::Error> error;
        bool tooTall = false;        // the page was over the limit: cancelled, no image
        double measuredHeight = 0;   // the content's height, points
    };
    using Completion = std::function<void(const Result&)>;

    // `page` is the full export page; `baseFolder` the folder its relative URLs resolve in.
    static std::shared_ptr<HTMLtoPNG> start(const std::string& page, const std::string& baseFolder, Completion completion);
    ~HTMLtoPNG() override;

    void webViewDidFinishLoad(platform::web::DMWebView&) override;
    void webView(platform::web::DMWebView&, const platform::foundation::Error& error) override;

    struct PassKey {
    private:
        friend class HTMLtoPNG;
        PassKey() = default;
    };
    HTMLtoPNG(PassKey, Completion completion);

private:
    void finish(Result result);
    void snapshot(double height);

    Completion completion_;
    std::shared_ptr<platform::web::DMWebView> webView_;
    void* window_ = nullptr; // the GtkWindow the view lays out in
    std::string scratchFolder_;
    double measured_ = 0;
    bool finished_ = false;
};

} // namespace quill
