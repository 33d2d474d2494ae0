/*
 * Shows one or more panes of controls in a popover that is built on first use and then moved from
 * anchor to anchor. Panes may be added before or after that: until build() has made the stack the
 * inspector owns each box itself, and from then on the stack does. presentFromWidget builds,
 * attaches and opens the popover, and detach takes it off its anchor. A weak reference clears
 * anchor_ when the anchor widget goes first. onPaneChanged and onDismiss carry the popover's
 * signals back to the owner.
 */
#include "platform/kestrin/KUIInspector.h"

#include "platform/ui/Signals.h"

namespace quill::platform::kestrin {

KUIInspector::~KUIInspector()
{
    // Cleared before dismiss(), so that closing the popover does not call back into an owner that
    // may itself be going away.
    onDismiss = nullptr;
    dismiss();
    // A box without a parent was never handed to a stack, so the reference taken in addPane is
    // still held and is given back here.
    for (auto& pane : panes_)
        if (pane.box && !gtk_widget_get_parent(pane.box))
            g_object_unref(pane.box);
    if (popover_) {
        // The handlers carry `this` as their data and must be gone before the widgets are taken
        // apart, or a late signal would reach a destroyed inspector.
        g_signal_handlers_disconnect_by_data(popover_, this);
        g_signal_handlers_disconnect_by_data(stack_, this);
        detach();
        g_object_unref(popover_);
    }
}

void KUIInspector::addPane(const std::string& title, std::vector<GtkWidget*> slices)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_start(box, 12);
    gtk_widget_set_margin_end(box, 12);
    gtk_widget_set_margin_top(box, 12);
    gtk_widget_set_margin_bottom(box, 12);
    for (GtkWidget* slice : slices)
        gtk_box_append(GTK_BOX(box), slice);
    Pane pane{title, box};
    // With no stack yet, sinking the floating reference makes the inspector the owner of the box;
    // build() or removeAllPanes gives that reference up.
    if (stack_)
        gtk_stack_add_titled(GTK_STACK(stack_), box, title.c_str(), title.c_str());
    else
        g_object_ref_sink(box);
    panes_.push_back(pane);
    if (switcher_)
        gtk_widget_set_visible(switcher_, panes_.size() > 1);
    if (heading_) {
        gtk_label_set_text(GTK_LABEL(heading_), panes_.front().title.c_str());
        gtk_widget_set_visible(heading_, panes_.size() == 1 && !panes_.front().title.empty());
    }
}

void KUIInspector::removeAllPanes()
{
    for (auto& pane : panes_) {
        // Removing a box from the stack drops the stack's reference. A box that is not in the
        // stack is released through the inspector's own.
        if (stack_ && gtk_widget_get_parent(pane.box) == stack_)
            gtk_stack_remove(GTK_STACK(stack_), pane.box);
        else
            g_object_unref(pane.box);
    }
    panes_.clear();
}

void KUIInspector::build()
{
    if (popover_)
        return;
    // The inspector keeps its own reference, so the popover survives being unparented when it
    // moves to another anchor.
    popover_ = GTK_POPOVER(g_object_ref_sink(gtk_popover_new()));
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    stack_ = gtk_stack_new();
    gtk_stack_set_transition_type(GTK_STACK(stack_), GTK_STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
    switcher_ = gtk_stack_switcher_new();
    gtk_stack_switcher_set_stack(GTK_STACK_SWITCHER(switcher_), GTK_STACK(stack_));
    gtk_widget_set_halign(switcher_, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(switcher_, 6);
    gtk_box_append(GTK_BOX(column), switcher_);
    // A single pane shows its title instead of the switcher.
    heading_ = gtk_label_new(nullptr);
    gtk_widget_add_css_class(heading_, "title-4");
    gtk_widget_set_margin_top(heading_, 6);
    gtk_box_append(GTK_BOX(column), heading_);
    GtkWidget* scroller = scroller_ = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), stack_);
    gtk_box_append(GTK_BOX(column), scroller);
    gtk_popover_set_child(popover_, column);
    // Add first, then release: in the other order the box would lose its last reference before the
    // stack had taken one.
    for (auto& pane : panes_) {
        gtk_stack_add_titled(GTK_STACK(stack_), pane.box, pane.title.c_str(), pane.title.c_str());
        g_object_unref(pane.box); // the stack holds it now
    }
    gtk_widget_set_visible(switcher_, panes_.size() > 1);
    gtk_widget_set_visible(heading_, panes_.size() == 1 && !panes_.front().title.empty());
    if (!panes_.empty())
        gtk_label_set_text(GTK_LABEL(heading_), panes_.front().title.c_str());
    // A tint chosen before the popover existed was only remembered; this applies it.
    setTinted(tinted_);
    // Connected after the panes are in, because the stack selects its first child by itself and
    // that should not count as a change of pane.
    g_signal_connect_swapped(stack_, "notify::visible-child", ui::detail::signalHandler(+[](KUIInspector* self) {
                                 if (self->onPaneChanged)
                                     self->onPaneChanged(self->visiblePane());
                             }),
                             this);
    g_signal_connect_swapped(popover_, "closed", ui::detail::signalHandler(+[](KUIInspector* self) {
                                 if (self->onDismiss)
                                     self->onDismiss();
                             }),
                             this);
}

// Zero is also the answer before build() and when there are no panes, so it does not prove that a
// pane exists.
std::size_t KUIInspector::visiblePane() const
{
    GtkWidget* shown = stack_ ? gtk_stack_get_visible_child(GTK_STACK(stack_)) : nullptr;
    for (std::size_t i = 0; i < panes_.size(); ++i)
        if (panes_[i].box == shown)
            return i;
    return 0;
}

void KUIInspector::setTinted(bool tinted)
{
    tinted_ = tinted;
    if (!popover_)
        return;
    // The provider applies to the whole display, so it is installed once and shared by all
    // inspectors. Its rules match only popovers with the "tinted" class, which is switched for
    // each inspector below.
    static GtkCssProvider* tint = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, "popover.tinted button label, popover.tinted switch:checked { color: rgb(0, 120, 255); }"
                                                  "popover.tinted switch:checked { background-color: rgb(0, 120, 255); color: white; }", -1);
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return provider;
    }();
    (void)tint;
    if (tinted)
        gtk_widget_add_css_class(GTK_WIDGET(popover_), "tinted");
    else
        gtk_widget_remove_css_class(GTK_WIDGET(popover_), "tinted");
}

// The weak reference is used up when this runs, so clearing the pointer also keeps detach() from
// removing it a second time.
void KUIInspector::anchorGone(gpointer data, GObject*) { static_cast<KUIInspector*>(data)->anchor_ = nullptr; }

// Has no effect before the first presentFromWidget, as there is no stack yet, nor for an index
// past the last pane.
void KUIInspector::showPane(std::size_t index)
{
    if (stack_ && index < panes_.size())
        gtk_stack_set_visible_child(GTK_STACK(stack_), panes_[index].box);
}

void KUIInspector::presentFromWidget(GtkWidget* anchor, int height, const GdkRectangle* rect)
{
    // A widget that is not in a window has no root, and a popover cannot be shown from it.
    if (!anchor || !gtk_widget_get_root(anchor))
        return;
    build();
    if (anchor_ != anchor) {
        detach();
        gtk_widget_set_parent(GTK_WIDGET(popover_), anchor);
        anchor_ = anchor;
        g_object_weak_ref(G_OBJECT(anchor), &KUIInspector::anchorGone, this);
    }
    if (rect)
        gtk_popover_set_pointing_to(popover_, rect);
    gtk_widget_set_size_request(stack_, 320, -1);
    // `height` is a ceiling, not a fixed size: with 400, content 250 high gives a scroller of
    // about 250, and content 900 high scrolls within 400.
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller_), height);
    gtk_popover_popup(popover_);
}

// The popover leaves its anchor (an owner closing with its editor calls this before the anchor goes).
void KUIInspector::detach()
{
    if (anchor_) {
        g_object_weak_unref(G_OBJECT(anchor_), &KUIInspector::anchorGone, this);
        anchor_ = nullptr;
    }
    // Tested apart from anchor_, which may already have been cleared by anchorGone while the
    // popover still has a parent.
    if (popover_ && gtk_widget_get_parent(GTK_WIDGET(popover_)))
        gtk_widget_unparent(GTK_WIDGET(popover_));
}

void KUIInspector::dismiss()
{
    if (popover_ && gtk_widget_get_visible(GTK_WIDGET(popover_)))
        gtk_popover_popdown(popover_);
}

bool KUIInspector::isVisible() const { return popover_ && gtk_widget_get_visible(GTK_WIDGET(popover_)); }

} // namespace quill::platform::kestrin
