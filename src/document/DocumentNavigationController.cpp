#include "document/TextDocument.h"

#include "platform/ui/UIView.h"

#include <atomic>
#include <string>

namespace quill {

DocumentNavigationController::~DocumentNavigationController()
{
    if (barStyle_) {
        gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(barStyle_));
        g_object_unref(barStyle_);
    }
}

// The bar's colours go to this bar alone (a class of its own), its buttons included.
void DocumentNavigationController::loadView()
{
    UINavigationController::loadView();
    if (viewBackgroundColor)
        view()->setBackgroundColor(viewBackgroundColor);
    std::optional<platform::graphics::UIColor> background = barTintColor ? barTintColor : barBackgroundColor;
    if (!background && !tintColor)
        return;
    static std::atomic<int> counter = 0;
    std::string name = "quill-document-bar-" + std::to_string(++counter);
    std::string css;
    if (background)
        css += "headerbar." + name + " { background: " + platform::ui::cssColor(*background) + "; }\n";
    if (tintColor)
        css += "headerbar." + name + " button { color: " + platform::ui::cssColor(*tintColor) + "; }\n";
    barStyle_ = gtk_css_provider_new();
    gtk_css_provider_load_from_data(barStyle_, css.c_str(), -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(barStyle_),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    gtk_widget_add_css_class(navigationBar(), name.c_str());
}

} // namespace quill
