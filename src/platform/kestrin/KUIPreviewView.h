#pragma once

#include "platform/ui/UIViewController.h"
#include "platform/web/DMWebView.h"
#include "platform/web/WebKitPageEngine.h"

#include <memory>
#include <string>

namespace quill::platform::kestrin {

// Makes `controller`'s view a web view that fills it, answering `delegate`; when no web view can
// be made, a label saying that the preview cannot be shown and why, and nothing is returned (the
// reason in `failure`).
std::shared_ptr<web::DMWebView> loadPreviewView(ui::UIViewController& controller, const web::WebKitPageOptions& options,
                                             web::DMWebViewDelegate* delegate, std::string* failure = nullptr);

} // namespace quill::platform::kestrin
