#include "platform/ui/Signals.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"

#include <algorithm>

// The keyboard accessory row of a view. There is no on-screen keyboard here, so the row stands
// where the keyboard's own row would be: along the bottom of the window, over what is there,
// while the view (or a widget inside it, a web view or a text view) has the key focus.

namespace quill::platform::ui {

class UIView::InputAccessory {
public:
    InputAccessory(UIView& owner, std::shared_ptr<UIView> row) : owner_(owner), row_(std::move(row))
    {
        // Nothing in the row takes the focus: a click on a key leaves the editor focused.
        gtk_widget_set_can_focus(row_->widget(), FALSE);
        focus_ = gtk_event_controller_focus_new();
        // GTK tells of a focus change before the window's focus widget is the new one: look at the
        // next turn.
        auto changed = detail::signalHandler(+[](InputAccessory* self) {
            foundation::dispatchAsyncMain([alive = self->alive_] {
                if (*alive)
                    (*alive)->update();
            });
        });
        g_signal_connect_swapped(focus_, "enter", changed, this);
        g_signal_connect_swapped(focus_, "leave", changed, this);
        gtk_widget_add_controller(owner_.widget(), focus_); // the widget owns it
    }

    ~InputAccessory()
    {
        *alive_ = nullptr;
        g_signal_handlers_disconnect_by_data(focus_, this);
        gtk_widget_remove_controller(owner_.widget(), focus_);
        hide();
    }

    const std::shared_ptr<UIView>& row() const { return row_; }

    // The window's focus widget decides, not whether the window is active: the row stays while
    // a person looks at another window.
    void update()
    {
        GtkRoot* root = gtk_widget_get_root(owner_.widget());
        GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
        if (focus && (focus == owner_.widget() || gtk_widget_is_ancestor(focus, owner_.widget())))
            show();
        else
            hide();
    }

private:
    void show()
    {
        UIWindow* window = owner_.window();
        if (!window)
            return;
        CGRect bounds = window->bounds();
        double height = row_->frame_.size.height;
        if (height <= 0) {
            int natural = 0;
            gtk_widget_measure(row_->widget(), GTK_ORIENTATION_VERTICAL, -1, nullptr, &natural, nullptr, nullptr);
            height = natural;
        }
        if (row_->superview() == window) {
            window->bringSubviewToFront(row_.get());
            return;
        }
        row_->removeFromSuperview();
        row_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
        row_->setFrame(CGRectMake(0, std::max(0.0, bounds.size.height - height), bounds.size.width, height));
        window->addSubview(row_);
        shownIn_ = window;
    }

    void hide()
    {
        if (shownIn_ && row_->superview() == shownIn_)
            row_->removeFromSuperview();
        shownIn_ = nullptr;
    }

    UIView& owner_;
    std::shared_ptr<UIView> row_;
    GtkEventController* focus_;
    UIWindow* shownIn_ = nullptr;
    std::shared_ptr<InputAccessory*> alive_ = std::make_shared<InputAccessory*>(this);
};

void UIView::InputAccessoryDeleter::operator()(InputAccessory* accessory) const { delete accessory; }

const std::shared_ptr<UIView>& UIView::inputAccessoryView() const
{
    static const std::shared_ptr<UIView> none;
    return inputAccessory_ ? inputAccessory_->row() : none;
}

void UIView::setInputAccessoryView(std::shared_ptr<UIView> view)
{
    if (view == inputAccessoryView())
        return;
    inputAccessory_.reset();
    if (view && view.get() != this) {
        inputAccessory_.reset(new InputAccessory(*this, std::move(view)));
        inputAccessory_->update();
    }
}

void UIView::reloadInputViews()
{
    if (inputAccessory_)
        inputAccessory_->update();
}

} // namespace quill::platform::ui
