/*
 * Shows an attributed text below a header bar of its own. The constructor only stores the text;
 * loadView builds the bar and an empty text view and stacks them in one box, and viewDidLoad then
 * fills the view. That order matters, because viewDidLoad uses the two members loadView creates.
 */
#include "markdown/viewer/MDViewerViewController.h"

#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/kestrin/UIThemes.h"

#include <adwaita.h>

namespace quill {

namespace fd = quill::platform::foundation;
namespace ui = quill::platform::ui;
namespace kestrin = quill::platform::kestrin;

namespace {

// The viewer's view: its bar above the text, as GTK lays them out.
class ViewerView : public ui::UIView {
public:
    ViewerView(GtkWidget* bar, const std::shared_ptr<ui::UIView>& text)
    {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_append(GTK_BOX(box), bar);
        // Only the text expands vertically, so the bar keeps its natural height.
        gtk_widget_set_vexpand(text->widget(), TRUE);
        gtk_box_append(GTK_BOX(box), text->widget());
        text->setHostResponder(this);
        setContentWidget(box);
    }
};

} // namespace

std::shared_ptr<MDViewerViewController> MDViewerViewController::initWithRTF(fd::AttributedString text)
{
    return std::make_shared<MDViewerViewController>(std::move(text));
}

MDViewerViewController::MDViewerViewController(fd::AttributedString text) : documentText_(std::move(text)) {}

void MDViewerViewController::loadView()
{
    textView_ = std::make_shared<TextView>();
    navigationBar_ = adw_header_bar_new();
    GtkWidget* title = gtk_label_new(nullptr);
    // The title is read once, here, so it has to be set before the view loads to appear in the
    // bar.
    gtk_label_set_text(GTK_LABEL(title), this->title().c_str());
    gtk_widget_add_css_class(title, "title");
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(navigationBar_), title);
    setView(std::make_shared<ViewerView>(navigationBar_, textView_));
}

void MDViewerViewController::viewDidLoad()
{
    textView_->setAttributedText(documentText_);
    kestrin::UIThemes::applyToNavigationBar(navigationBar_);
    kestrin::KUIProgressHUD::dismiss();
}

} // namespace quill
