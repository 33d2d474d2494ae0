/*
 * Decides between light and dark and colours the navigation bars to match. An explicit choice in
 * chosenTheme wins over the desktop's preference. Bars only carry a style class; one CSS provider
 * for the display colours them, so rewriting its sheet in updateBarStyle recolours them together.
 */
#include "platform/kestrin/UIThemes.h"

#include "platform/ui/Signals.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIView.h"

#include <adwaita.h>

#include <atomic>
#include <string>

namespace quill::platform::kestrin {

namespace {

// 0: as the desktop prefers; 1: light; 2: dark.
std::atomic<int> chosenTheme = 0;

// Null until applyToNavigationBar first themes a bar, then kept for the rest of the run.
GtkCssProvider* barProvider = nullptr;

// The bars' colours, for every themed bar of the display at once.
void updateBarStyle()
{
    if (!barProvider)
        return;
    std::string css = ".quill-themed-bar { background: " + ui::cssColor(UIThemes::KUIDocumentViewTopToolBarBackgroundColor()) +
                      "; }\n.quill-themed-bar button { color: " + ui::cssColor(UIThemes::KUIPickerNavigationBarTintColor()) +
                      "; }\n.quill-themed-bar windowcontrols button { color: inherit; }\n";
    // Loading replaces the provider's earlier sheet, so the whole text is built anew each time.
    gtk_css_provider_load_from_data(barProvider, css.c_str(), -1);
}

} // namespace

bool UIThemes::isDarkTheme()
{
    if (int chosen = chosenTheme.load())
        return chosen == 2;
    return ui::isToolkitInitialized() && adw_style_manager_get_dark(adw_style_manager_get_default());
}

void UIThemes::setDarkTheme(bool dark)
{
    // Stored first, since updateBarStyle picks its colours through isDarkTheme. Before the toolkit
    // runs, bars themed later still find the choice here.
    chosenTheme = dark ? 2 : 1;
    if (ui::isToolkitInitialized())
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
    updateBarStyle();
}

graphics::UIColor UIThemes::KUIDocumentViewTopToolBarBackgroundColor()
{
    return isDarkTheme() ? graphics::UIColor::colorWithRed(0.11, 0.11, 0.118) : graphics::UIColor::colorWithRed(0.97, 0.97, 0.97);
}

graphics::UIColor UIThemes::KUIPickerNavigationBarTintColor()
{
    return isDarkTheme() ? graphics::UIColor::whiteColor() : graphics::UIColor::colorWithRed(0.0, 0.478, 1.0);
}

void UIThemes::applyToNavigationBar(GtkWidget* header)
{
    if (!header || !ui::isToolkitInitialized())
        return;
    if (!barProvider) {
        barProvider = gtk_css_provider_new();
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(barProvider),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // Connected once, with the provider; it catches changes of the desktop's preference, which
        // do not pass through setDarkTheme.
        g_signal_connect(adw_style_manager_get_default(), "notify::dark", ui::detail::signalHandler(+[] { updateBarStyle(); }), nullptr);
        updateBarStyle();
    }
    gtk_widget_add_css_class(header, "quill-themed-bar");
}

} // namespace quill::platform::kestrin
