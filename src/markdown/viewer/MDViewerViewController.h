#pragma once

#include "markdown/viewer/TextView.h"
#include "platform/foundation/AttributedString.h"
#include "platform/ui/UIViewController.h"

#include <gtk/gtk.h>

#include <memory>

namespace quill {

// Shows an attributed text read-only under a navigation bar of its own, in the theme's
// colours. Main thread only; create with `initWithRTF`.
class MDViewerViewController : public platform::ui::UIViewController {
public:
    static std::shared_ptr<MDViewerViewController> initWithRTF(platform::foundation::AttributedString text);
    explicit MDViewerViewController(platform::foundation::AttributedString text);

    const platform::foundation::AttributedString& documentText() const { return documentText_; }

    void loadView() override;
    void viewDidLoad() override;

    // Made with the view.
    const std::shared_ptr<TextView>& textView() const { return textView_; }
    GtkWidget* viewerNavigationBar() const { return navigationBar_; }

private:
    platform::foundation::AttributedString documentText_;
    std::shared_ptr<TextView> textView_;
    GtkWidget* navigationBar_ = nullptr;
};

} // namespace quill
