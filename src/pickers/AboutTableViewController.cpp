/*
 * Builds the about panel: lists of captions with their values, where the rows of section 1 open
 * web addresses. caption and detail supply the two texts of a row from the same section and row
 * numbers, and loadView asks both for each row it lays out. Activating a row leads to
 * didSelectRow, which opens an address if there is one and then clears the selection.
 * installAboutScreen registers the application action that presents the panel.
 */
#include "pickers/AboutTableViewController.h"

#include "pickers/ToolPanels.h"
#include "platform/ui/DesktopLaunch.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Signals.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"

#include "BuildInfo.h"

#include <webkit/webkit.h>

#include <cstdio>

namespace quill {

namespace ui = platform::ui;

namespace {

// Made on first use and shared by all instances of the controller. While it is empty, addresses go
// to the desktop's own opener.
AboutTableViewController::Opener& opener()
{
    static AboutTableViewController::Opener o;
    return o;
}

} // namespace

void AboutTableViewController::setOpener(Opener o) { opener() = std::move(o); }

std::string AboutTableViewController::caption(int section, int row) const
{
    // Section and row fold into one number, so section 1, row 1 is case 3. This holds only while a
    // section has at most two rows: a third row in section 0 would also give 2, the number of
    // section 1, row 0. detail uses the same numbering, so the two switches must change together.
    switch (section * 2 + row) {
    case 0: return ui::localizedStringForKey("app_version_caption", "Version", "");
    case 1: return ui::localizedStringForKey("build_version_caption", "Build", "");
    case 2: return ui::NSLocalizedString("Website", "");
    case 3: return ui::NSLocalizedString("License (BSD 3-Clause)", "");
    case 4: return ui::NSLocalizedString("Toolkit", "");
    case 5: return ui::NSLocalizedString("Web Engine", "");
    default: return {};
    }
}

std::string AboutTableViewController::detail(int section, int row) const
{
    char version[64];
    switch (section * 2 + row) {
    case 0: return QUILL_VERSION;
    case 1: return QUILL_BUILD;
    case 2: return OrganisationAddress;
    case 3: return LicenceAddress;
    case 4:
        // These calls report the library loaded at run time, which can be newer than the headers
        // the program was built with.
        std::snprintf(version, sizeof version, "GTK %u.%u.%u", gtk_get_major_version(), gtk_get_minor_version(), gtk_get_micro_version());
        return version;
    case 5:
        std::snprintf(version, sizeof version, "WebKitGTK %u.%u.%u", webkit_get_major_version(), webkit_get_minor_version(),
                      webkit_get_micro_version());
        return version;
    default: return {};
    }
}

void AboutTableViewController::didSelectRow(int section, int row)
{
    // Rows of the other sections open nothing and are only deselected below.
    if (section == 1) {
        std::string address = row == 0 ? OrganisationAddress : LicenceAddress;
        // A replacement opener receives the address as it is and takes the place of the desktop
        // launch entirely, including its https restriction and error output.
        if (opener())
            opener()(address);
        else
            ui::openURL(address, {"https"}, [](bool, const std::string& error) {
                // The success flag is ignored; only an error that comes with a text is printed.
                if (!error.empty())
                    std::fprintf(stderr, "%s\n", error.c_str());
            });
    }
    // Every choice is deselected (the lists keep no selection).
    if (isViewLoaded())
        if (GtkWidget* content = view()->contentWidget())
            for (GtkWidget* list = gtk_widget_get_first_child(content); list; list = gtk_widget_get_next_sibling(list))
                if (GTK_IS_LIST_BOX(list))
                    gtk_list_box_unselect_all(GTK_LIST_BOX(list));
}

void AboutTableViewController::loadView()
{
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    gtk_widget_set_margin_start(column, 18);
    gtk_widget_set_margin_end(column, 18);
    gtk_widget_set_margin_top(column, 18);
    gtk_widget_set_margin_bottom(column, 18);
    // At least 420 wide; -1 leaves the height to the content.
    gtk_widget_set_size_request(column, 420, -1);
    for (int section = 0; section < numberOfSections(); ++section) {
        GtkWidget* list = gtk_list_box_new();
        gtk_widget_add_css_class(list, "boxed-list");
        gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_SINGLE);
        for (int row = 0; row < numberOfRows(section); ++row) {
            GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
            gtk_widget_set_margin_start(line, 12);
            gtk_widget_set_margin_end(line, 12);
            gtk_widget_set_margin_top(line, 10);
            gtk_widget_set_margin_bottom(line, 10);
            GtkWidget* title = gtk_label_new(caption(section, row).c_str());
            gtk_label_set_xalign(GTK_LABEL(title), 0);
            gtk_widget_set_hexpand(title, TRUE);
            GtkWidget* value = gtk_label_new(detail(section, row).c_str());
            gtk_widget_add_css_class(value, "dim-label");
            // Only the values of section 0 can be selected with the pointer, for copying.
            gtk_label_set_selectable(GTK_LABEL(value), section == 0);
            gtk_box_append(GTK_BOX(line), title);
            gtk_box_append(GTK_BOX(line), value);
            // GTK wraps the line in a list row of its own, so the row's index in the list equals
            // the loop's row number, which the handler below relies on.
            gtk_list_box_append(GTK_LIST_BOX(list), line);
        }
        // The handler learns only the list and the row, so the list carries its section number.
        // Section 0 is stored as a null pointer and reads back as 0, the same as no data.
        g_object_set_data(G_OBJECT(list), "quill-section", GINT_TO_POINTER(section));
        g_signal_connect(list, "row-activated", ui::detail::signalHandler(+[](GtkListBox* list, GtkListBoxRow* row, AboutTableViewController* self) {
                             self->didSelectRow(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(list), "quill-section")), gtk_list_box_row_get_index(row));
                         }),
                         this);
        gtk_box_append(GTK_BOX(column), list);
    }
    setView(std::make_shared<ToolPanelView>(column));
}

void installAboutScreen()
{
    ui::UIApplication::addApplicationAction("about", [] {
        ui::UIWindow* window = ui::UIWindow::keyWindow();
        // Follows the chain of presented controllers to the topmost one, so the panel opens above
        // whatever is already showing. Without a key window or a root controller the action does
        // nothing.
        ui::UIViewController* presenter = window ? window->rootViewController().get() : nullptr;
        while (presenter && presenter->presentedViewController())
            presenter = presenter->presentedViewController().get();
        if (!presenter)
            return;
        auto about = std::make_shared<AboutTableViewController>();
        // The closing callback holds the panel weakly, so the callback itself never keeps it
        // alive, and closing does nothing once the panel is gone.
        std::weak_ptr<AboutTableViewController> weak = about;
        presentToolPanel(*presenter, about, "About", [weak] {
            if (auto panel = weak.lock())
                dismissToolPanel(*panel);
        });
    });
}

} // namespace quill
