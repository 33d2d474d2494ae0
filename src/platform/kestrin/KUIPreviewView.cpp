/*
 * Fills a view controller with a web page view, or with a label giving the reason when the page
 * engine cannot be created. The engine's widget is wrapped in a plain view for the controller,
 * while the web view that drives the same engine goes back to the caller.
 */
#include "platform/kestrin/KUIPreviewView.h"

#include "platform/ui/Localization.h"
#include "platform/ui/UIControls.h"

namespace quill::platform::kestrin {

namespace {

class PageView : public ui::UIView {
public:
    explicit PageView(GtkWidget* content) { setContentWidget(content); }
};

} // namespace

std::shared_ptr<web::DMWebView> loadPreviewView(ui::UIViewController& controller, const web::WebKitPageOptions& options,
                                             web::DMWebViewDelegate* delegate, std::string* failure)
{
    foundation::Error error;
    std::shared_ptr<web::WebKitPageEngine> engine = web::WebKitPageEngine::create(options, &error);
    if (!engine) {
        if (failure)
            *failure = error.message;
        auto label = std::make_shared<ui::UILabel>();
        label->setText(ui::NSLocalizedString("The preview cannot be shown: ", "") + error.message);
        controller.setView(label);
        return nullptr;
    }
    GtkWidget* widget = engine->widget();
    gtk_widget_set_hexpand(widget, TRUE);
    gtk_widget_set_vexpand(widget, TRUE);
    auto webView = std::make_shared<web::DMWebView>(web::Rect{}, engine);
    webView->setDelegate(delegate);
    // The controller gets the wrapped widget and not the web view, so the caller should keep the
    // returned pointer for as long as it needs the web view.
    controller.setView(std::make_shared<PageView>(widget));
    return webView;
}

} // namespace quill::platform::kestrin
