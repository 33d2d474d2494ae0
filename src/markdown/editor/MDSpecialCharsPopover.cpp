/*
 * Shows the controller's view in a GTK popover and hands chosen cells to the callback from the
 * latest presentation. The popover is built when first presented, kept across dismissals, and
 * rebuilt when a different row widget asks for it.
 */
#include "markdown/editor/MDSpecialCharsPopover.h"

#include "platform/ui/Toolkit.h"
#include "platform/ui/UIView.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace quill {

namespace ui = platform::ui;

MDSpecialCharsPopover::MDSpecialCharsPopover()
    : controller_(std::make_shared<editor::MDSpecialCharsPickerController>(editor::MDSpecialCharsPickerController::Kind::Markdown))
{
    controller_->setDelegate(this);
}

MDSpecialCharsPopover::~MDSpecialCharsPopover()
{
    // The controller is held by shared pointer and may outlive this object, so its delegate is
    // cleared first.
    controller_->setDelegate(nullptr);
    removePopover();
}

void MDSpecialCharsPopover::presentFromView(ui::UIView& row, ui::CGRect anchor, std::function<void(const std::string&, bool)> insert)
{
    insert_ = std::move(insert);
    if (!ui::isToolkitInitialized() || !row.widget())
        return;
    GtkWidget* content = controller_->view()->widget();
    if (popover_ && gtk_widget_get_parent(GTK_WIDGET(popover_)) != row.widget())
        removePopover();
    if (!popover_) {
        popover_ = GTK_POPOVER(gtk_popover_new());
        // Turns the floating reference into one owned here, which removePopover releases.
        g_object_ref_sink(popover_);
        gtk_popover_set_child(popover_, content);
        gtk_widget_set_parent(GTK_WIDGET(popover_), row.widget());
        gtk_popover_set_position(popover_, GTK_POS_TOP);
    }
    // Fractions are cut off and each side is at least 1: a width of 0.6 becomes 0, then 1.
    GdkRectangle pointing{static_cast<int>(anchor.origin.x), static_cast<int>(anchor.origin.y), std::max(1, static_cast<int>(anchor.size.width)),
                          std::max(1, static_cast<int>(anchor.size.height))};
    gtk_popover_set_pointing_to(popover_, &pointing);
    gtk_popover_popup(popover_);
}

void MDSpecialCharsPopover::dismiss()
{
    if (popover_)
        gtk_popover_popdown(popover_);
}

bool MDSpecialCharsPopover::isShowing() const { return popover_ && gtk_widget_get_visible(GTK_WIDGET(popover_)); }

void MDSpecialCharsPopover::specialCharsOptionSelected(const std::string& value, bool isEmoji)
{
    if (insert_)
        insert_(value, isEmoji);
}

void MDSpecialCharsPopover::removePopover()
{
    if (!popover_)
        return;
    // Detaches the controller's widget first, so that it can go into the next popover.
    gtk_popover_set_child(popover_, nullptr);
    gtk_widget_unparent(GTK_WIDGET(popover_));
    g_object_unref(popover_);
    popover_ = nullptr;
}

} // namespace quill
