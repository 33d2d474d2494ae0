/*
 * Wraps GTK widgets as views whose changes by a person come back as control events. A GTK signal
 * handler calls sendActionsForControlEvents, which runs the stored actions whose mask matches;
 * setters called from code change the same widgets inside quietly, and the handlers stay silent
 * while syncing_ is set. Switch, slider and stepper keep their value in the GTK widget alone,
 * whereas buttons and segmented controls also hold state of their own that must agree with what
 * GTK shows. Labels, spinners, image views and toolbars send no control events and only pass their
 * settings to the widget.
 */
#include "platform/ui/UIControls.h"
#include "platform/ui/Signals.h"

#include "platform/ui/SystemSymbols.h"

#include <algorithm>

namespace quill::platform::ui {

namespace {

// Runs `body` with `flag` set, so that the GTK signals it causes are known to come from code.
template <class Body> void quietly(bool& flag, Body body)
{
    // The old value is put back rather than false, so a quiet call nested in another one does not
    // end the outer one's silence early.
    bool old = flag;
    flag = true;
    body();
    flag = old;
}

// Returns a new reference that the caller must release, or nullptr when the image has no pixels.
GdkTexture* textureOf(const graphics::UIImage& image)
{
    if (!image.hasPixels())
        return nullptr;
    const auto& pixels = image.pixels();
    // g_bytes_new copies the pixels, so the texture does not depend on the image staying alive.
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
    // Rows are tightly packed at four bytes a pixel with alpha not premultiplied: an image 10
    // pixels wide has a stride of 40 bytes, and the buffer must hold that for every row.
    GdkTexture* texture = gdk_memory_texture_new(static_cast<int>(image.pixelWidth()), static_cast<int>(image.pixelHeight()),
                                                 GDK_MEMORY_R8G8B8A8, bytes, image.pixelWidth() * 4);
    // The texture holds its own reference to the bytes, so this one can go.
    g_bytes_unref(bytes);
    return texture;
}

} // namespace

// ---- UIControl -----------------------------------------------------------------------------

void UIControl::addTarget(Action action, unsigned events)
{
    // An empty std::function would throw when called, and a mask of 0 could match no event, so
    // neither is stored.
    if (action && events)
        targets_.emplace_back(events, std::move(action));
}

void UIControl::sendActionsForControlEvents(unsigned events)
{
    // Tested once, before the loop: an action that disables the control does not stop the
    // remaining actions of this round.
    if (!enabled_)
        return;
    // An action may drop the last outside reference to this control; this one keeps it alive until
    // the loop ends.
    std::shared_ptr<UIControl> keep = sharedAs<UIControl>();
    // Because the loop walks a copy, a target removed by an earlier action still runs this time,
    // and one added now waits for the next event.
    auto targets = targets_; // an action may add or remove targets
    for (auto& [mask, action] : targets)
        if (mask & events)
            action(*this);
}

void UIControl::setEnabled(bool enabled)
{
    // The flag stops actions from being sent, while the widget's sensitivity stops input and greys
    // it out; both have to change together.
    enabled_ = enabled;
    if (GtkWidget* content = contentWidget())
        gtk_widget_set_sensitive(content, enabled);
}

unsigned UIControl::state() const
{
    // The bits add up: highlighted and selected together give 1 | 4 = 5. UIButton uses this number
    // as an exact key into its titles and images.
    unsigned state = UIControlStateNormal;
    if (highlighted_)
        state |= UIControlStateHighlighted;
    if (!enabled_)
        state |= UIControlStateDisabled;
    if (selected_)
        state |= UIControlStateSelected;
    return state;
}

// ---- UILabel -------------------------------------------------------------------------------

UILabel::UILabel(CGRect frame) : UIView(frame)
{
    GtkWidget* label = gtk_label_new(nullptr);
    // Matches the initial lines_ of 1: a single line cut off at its end. setNumberOfLines changes
    // both together.
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    // GTK centres label text by default; 0 puts it at the left, as setTextAlignment does for
    // Natural.
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    setContentWidget(label);
    // A label takes no pointer events, so a click on one lying over the page reaches the page.
    setUserInteractionEnabled(false);
}

void UILabel::setText(std::string text)
{
    text_ = std::move(text);
    gtk_label_set_text(label(), text_.c_str()); // plain text: no markup, no mnemonics
    // The text's natural size may have changed, so the layout has to be worked out again.
    setNeedsLayout();
}

void UILabel::setTextColor(const graphics::UIColor& color)
{
    // The provider is made on the first call and reused after that. Loading new CSS replaces its
    // old rule, so repeated colour changes do not pile up providers.
    if (!colorProvider_) {
        colorProvider_ = gtk_css_provider_new();
        // The provider is attached to this widget's own style context, so the "*" rule below
        // colours this label and not others. That call is deprecated in GTK, hence the silenced
        // warnings.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_add_provider(gtk_widget_get_style_context(contentWidget()), GTK_STYLE_PROVIDER(colorProvider_),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_set_data_full(G_OBJECT(contentWidget()), "quill-color", colorProvider_, g_object_unref);
    }
    // The "#" is added here, so htmlHexString has to supply bare hex digits.
    std::string css = "* { color: #" + color.htmlHexString() + "; }";
    gtk_css_provider_load_from_data(colorProvider_, css.c_str(), -1);
}

void UILabel::setTextAlignment(NSTextAlignment alignment)
{
    alignment_ = alignment;
    // Justified, Natural and Left all give 0. xalign places the text block within the label, while
    // the justify setting below lines up the rows of a wrapped text with one another; Center and
    // Right need both.
    float x = alignment == NSTextAlignment::Center ? 0.5f : alignment == NSTextAlignment::Right ? 1.0f : 0.0f;
    gtk_label_set_xalign(label(), x);
    gtk_label_set_justify(label(), alignment == NSTextAlignment::Center  ? GTK_JUSTIFY_CENTER
                                   : alignment == NSTextAlignment::Right ? GTK_JUSTIFY_RIGHT
                                   : alignment == NSTextAlignment::Justified ? GTK_JUSTIFY_FILL
                                                                              : GTK_JUSTIFY_LEFT);
}

void UILabel::setNumberOfLines(int lines)
{
    // Negative counts become 0, meaning no limit. So -3 wraps, passes -1 (GTK's "no limit") and
    // turns the ellipsis off; 1 does not wrap; 3 wraps and cuts the third line with an ellipsis.
    lines_ = std::max(0, lines);
    gtk_label_set_wrap(label(), lines_ != 1);
    gtk_label_set_lines(label(), lines_ == 0 ? -1 : lines_);
    // GTK honours a line limit only on a label that both wraps and ellipsizes, so the ellipsis
    // must stay on for counts above 1.
    gtk_label_set_ellipsize(label(), lines_ == 0 ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
    setNeedsLayout();
}

// ---- UIButton ------------------------------------------------------------------------------

UIButton::UIButton(CGRect frame) : UIControl(frame)
{
    // A toggle button is used because it can stay pressed in, which is how selection is shown.
    GtkWidget* button = gtk_toggle_button_new();
    setContentWidget(button);
    g_signal_connect_swapped(button, "clicked", detail::signalHandler(+[](UIButton* self) {
                                 // A target registered for either event hears the click.
                                 if (!self->syncing_)
                                     self->sendActionsForControlEvents(UIControlEventTouchUpInside |
                                                                       UIControlEventPrimaryActionTriggered);
                             }),
                             this);
    // Selection is the button's state in code, not a toggle by click.
    g_signal_connect_swapped(button, "toggled", detail::signalHandler(+[](UIButton* self) {
                                 // A click flips the GTK toggle by itself. If an unselected button
                                 // becomes active, this sets it back to isSelected(), that is
                                 // false; the "toggled" signal from that correction arrives with
                                 // syncing_ set and returns at once.
                                 GtkToggleButton* toggle = GTK_TOGGLE_BUTTON(self->contentWidget());
                                 if (self->syncing_ || gtk_toggle_button_get_active(toggle) == self->isSelected())
                                     return;
                                 quietly(self->syncing_, [&] { gtk_toggle_button_set_active(toggle, self->isSelected()); });
                             }),
                             this);
}

// Both handlers carry a raw pointer to this object, so they are removed here in case the widget
// outlives it. The content widget must still exist at this point.
UIButton::~UIButton() { g_signal_handlers_disconnect_by_data(contentWidget(), this); }

void UIButton::setTitle(std::string title, unsigned state)
{
    // One title is kept per exact state value, and setting it again replaces the old one. The
    // refresh is needed because the new title may be the one now showing.
    titles_[state] = std::move(title);
    refresh();
}

std::string UIButton::titleForState(unsigned state) const
{
    // Only an exact match counts before falling back to normal. With titles for 0 and 4
    // (selected), a button both selected and highlighted asks for 5 and gets the title for 0, not
    // the one for 4. Without a normal title the result is empty.
    auto it = titles_.find(state);
    if (it == titles_.end())
        it = titles_.find(UIControlStateNormal);
    return it == titles_.end() ? "" : it->second;
}

void UIButton::setImage(std::string symbol, unsigned state)
{
    images_[state] = std::move(symbol);
    refresh();
}

void UIButton::setEnabled(bool enabled)
{
    // The base class must store the flag first, since refresh picks title and image from state().
    UIControl::setEnabled(enabled);
    refresh();
}

void UIButton::setSelected(bool selected)
{
    UIControl::setSelected(selected);
    // The "toggled" handler must not treat this change as a click to be undone, so it is made
    // quietly.
    quietly(syncing_, [&] { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(contentWidget()), selected); });
    refresh();
}

void UIButton::setHighlighted(bool highlighted)
{
    UIControl::setHighlighted(highlighted);
    refresh();
}

// Brings the GTK button in line with the current state. Every setter that can change the title,
// the image or the state ends here.
void UIButton::refresh()
{
    GtkButton* button = GTK_BUTTON(contentWidget());
    std::string title = currentTitle();
    // The same lookup as for titles: the exact state, then normal.
    auto image = images_.find(state());
    if (image == images_.end())
        image = images_.find(UIControlStateNormal);
    std::string icon = image == images_.end() ? "" : iconNameForSymbol(image->second);
    // An icon wins over the title, but only if it is installed; otherwise the title is shown, so a
    // missing icon does not leave a titled button blank. With an icon, the title moves to the
    // tooltip.
    if (!icon.empty() && isIconInstalled(icon)) {
        gtk_button_set_icon_name(button, icon.c_str());
        gtk_widget_set_tooltip_text(GTK_WIDGET(button), title.empty() ? nullptr : title.c_str());
    } else {
        gtk_button_set_label(button, title.c_str());
        // Without this an underscore could be taken as a mnemonic mark; a title such as "my_file"
        // must show as written.
        gtk_button_set_use_underline(button, FALSE);
    }
    setNeedsLayout();
}

void UIButton::press()
{
    // Emitting the signal directly bypasses GTK's own sensitivity check, so the enabled state is
    // tested here. The emission is synchronous: the actions have run by the time this returns.
    if (isEnabled())
        g_signal_emit_by_name(contentWidget(), "clicked");
}

// ---- UISegmentedControl --------------------------------------------------------------------

UISegmentedControl::UISegmentedControl(std::vector<std::string> items) : UIControl({}), titles_(std::move(items))
{
    // titles_ and buttons_ run in parallel, one entry per segment, and the set of segments is
    // fixed from here on. The first button leads the group the others join, so GTK keeps at most
    // one of them active.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(box, "linked");
    setContentWidget(box);
    GtkToggleButton* group = nullptr;
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        GtkWidget* button = gtk_toggle_button_new_with_label(titles_[i].c_str());
        gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
        if (group)
            gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(button), group);
        else
            group = GTK_TOGGLE_BUTTON(button);
        // The index travels as pointer data on the button. Segment 0 is stored as a null pointer,
        // which reads back as 0, so it works like the rest.
        g_object_set_data(G_OBJECT(button), "quill-segment", GSIZE_TO_POINTER(i));
        g_signal_connect(button, "toggled", detail::signalHandler(+[](GtkToggleButton* button, UISegmentedControl* self) {
                             // Moving from segment 0 to 2 toggles two buttons. The one going off
                             // is ignored here, so selected_ changes and the event is sent once,
                             // for the one going on.
                             if (self->syncing_ || !gtk_toggle_button_get_active(button))
                                 return;
                             self->selected_ = static_cast<long>(
                                 GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), "quill-segment")));
                             self->sendActionsForControlEvents(UIControlEventValueChanged);
                         }),
                         this);
        gtk_box_append(GTK_BOX(box), button);
        buttons_.push_back(button);
    }
}

std::string UISegmentedControl::titleForSegmentAtIndex(std::size_t index) const
{
    return index < titles_.size() ? titles_[index] : "";
}

void UISegmentedControl::setTitle(std::string title, std::size_t segment)
{
    // An index out of range is ignored, just as titleForSegmentAtIndex answers it with an empty
    // string.
    if (segment >= titles_.size())
        return;
    titles_[segment] = std::move(title);
    gtk_button_set_label(GTK_BUTTON(buttons_[segment]), titles_[segment].c_str());
}

void UISegmentedControl::setSelectedSegmentIndex(long index)
{
    // The size is cast to signed so that -1 is not turned into a huge unsigned number. -1 is valid
    // and clears the selection; anything else out of range leaves it as it was.
    if (index < -1 || index >= static_cast<long>(buttons_.size()))
        return;
    // Set here directly, because the "toggled" handler that normally records the selection returns
    // early during the quiet update.
    selected_ = index;
    quietly(syncing_, [&] {
        // For -1 no index matches, so every button is switched off.
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(buttons_[i]), static_cast<long>(i) == index);
    });
}

// Affects one segment only and leaves isEnabled() and the selection alone. This overload hides the
// one-argument setEnabled of UIControl for calls made through this class.
void UISegmentedControl::setEnabled(bool enabled, std::size_t segment)
{
    if (segment < buttons_.size())
        gtk_widget_set_sensitive(buttons_[segment], enabled);
}

void UISegmentedControl::pressSegment(std::size_t index)
{
    // Sensitivity in GTK includes the parents', so this also refuses when the whole control is
    // disabled, not just the segment.
    if (index < buttons_.size() && gtk_widget_is_sensitive(buttons_[index]))
        g_signal_emit_by_name(buttons_[index], "clicked");
}

// ---- UISwitch ------------------------------------------------------------------------------

UISwitch::UISwitch(CGRect frame) : UIControl(frame)
{
    GtkWidget* toggle = gtk_switch_new();
    // Start and centre alignment keep the switch at its natural size instead of stretching it
    // across the view.
    gtk_widget_set_halign(toggle, GTK_ALIGN_START);
    gtk_widget_set_valign(toggle, GTK_ALIGN_CENTER);
    setContentWidget(toggle);
    g_signal_connect_swapped(toggle, "notify::active", detail::signalHandler(+[](UISwitch* self) {
                                 if (!self->syncing_)
                                     self->sendActionsForControlEvents(UIControlEventValueChanged);
                             }),
                             this);
}

bool UISwitch::isOn() const { return gtk_switch_get_active(GTK_SWITCH(contentWidget())); }

// The second parameter is ignored: the caller gets no choice about animation. No value-changed
// event is sent.
void UISwitch::setOn(bool on, bool)
{
    quietly(syncing_, [&] { gtk_switch_set_active(GTK_SWITCH(contentWidget()), on); });
}

// ---- UISlider ------------------------------------------------------------------------------

UISlider::UISlider(CGRect frame) : UIControl(frame)
{
    // The range is 0 to 1 in steps of 0.01 until the bounds are changed.
    GtkWidget* scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 1, 0.01);
    gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
    setContentWidget(scale);
    g_signal_connect_swapped(scale, "value-changed", detail::signalHandler(+[](UISlider* self) {
                                 if (!self->syncing_)
                                     self->sendActionsForControlEvents(UIControlEventValueChanged);
                             }),
                             this);
}

double UISlider::value() const { return gtk_range_get_value(GTK_RANGE(contentWidget())); }

void UISlider::setValue(double value, bool)
{
    // GTK clamps the value to the current bounds: 1.5 becomes 1 with the default range. Set the
    // bounds before a value that lies outside the old ones.
    quietly(syncing_, [&] { gtk_range_set_value(GTK_RANGE(contentWidget()), value); });
}

double UISlider::minimumValue() const { return gtk_adjustment_get_lower(gtk_range_get_adjustment(GTK_RANGE(contentWidget()))); }

void UISlider::setMinimumValue(double value)
{
    // The bounds live in the scale's adjustment, with no copy here. The change is quiet so that a
    // value signal it may cause sends no action.
    quietly(syncing_, [&] { gtk_adjustment_set_lower(gtk_range_get_adjustment(GTK_RANGE(contentWidget())), value); });
}

double UISlider::maximumValue() const { return gtk_adjustment_get_upper(gtk_range_get_adjustment(GTK_RANGE(contentWidget()))); }

void UISlider::setMaximumValue(double value)
{
    quietly(syncing_, [&] { gtk_adjustment_set_upper(gtk_range_get_adjustment(GTK_RANGE(contentWidget())), value); });
}

// ---- UIStepper -----------------------------------------------------------------------------

UIStepper::UIStepper(CGRect frame) : UIControl(frame)
{
    // Starts with a range of 0 to 100 and a step of 1.
    GtkWidget* spin = gtk_spin_button_new_with_range(0, 100, 1);
    setContentWidget(spin);
    g_signal_connect_swapped(spin, "value-changed", detail::signalHandler(+[](UIStepper* self) {
                                 if (!self->syncing_)
                                     self->sendActionsForControlEvents(UIControlEventValueChanged);
                             }),
                             this);
}

double UIStepper::value() const { return gtk_spin_button_get_value(GTK_SPIN_BUTTON(contentWidget())); }

void UIStepper::setValue(double value)
{
    quietly(syncing_, [&] { gtk_spin_button_set_value(GTK_SPIN_BUTTON(contentWidget()), value); });
}

double UIStepper::minimumValue() const
{
    double min = 0, max = 0;
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(contentWidget()), &min, &max);
    return min;
}

void UIStepper::setMinimumValue(double value)
{
    // GTK takes both ends at once, so the other one is read back and passed again. A value outside
    // the new range is moved into it: 3 becomes 5 when the minimum is set to 5, and no action is
    // sent. To move 0–100 up to 200–300, set the maximum first, or the call would pass 200 and
    // 100.
    quietly(syncing_, [&] { gtk_spin_button_set_range(GTK_SPIN_BUTTON(contentWidget()), value, maximumValue()); });
}

double UIStepper::maximumValue() const
{
    double min = 0, max = 0;
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(contentWidget()), &min, &max);
    return max;
}

void UIStepper::setMaximumValue(double value)
{
    quietly(syncing_, [&] { gtk_spin_button_set_range(GTK_SPIN_BUTTON(contentWidget()), minimumValue(), value); });
}

double UIStepper::stepValue() const
{
    double step = 0, page = 0;
    gtk_spin_button_get_increments(GTK_SPIN_BUTTON(contentWidget()), &step, &page);
    return step;
}

void UIStepper::setStepValue(double step)
{
    // Zero, negative and NaN steps are ignored. The larger page increment follows at ten times the
    // step, so 0.5 gives 5.
    if (step > 0)
        gtk_spin_button_set_increments(GTK_SPIN_BUTTON(contentWidget()), step, step * 10);
}

bool UIStepper::wraps() const { return gtk_spin_button_get_wrap(GTK_SPIN_BUTTON(contentWidget())); }

void UIStepper::setWraps(bool wraps) { gtk_spin_button_set_wrap(GTK_SPIN_BUTTON(contentWidget()), wraps); }

// An amount of 0 makes GTK use the configured step. This is not wrapped in quietly, so a change
// sends the value-changed event like a click on the button. At 100 with the default range nothing
// changes, unless wrapping is on, which goes round to 0.
void UIStepper::increment() { gtk_spin_button_spin(GTK_SPIN_BUTTON(contentWidget()), GTK_SPIN_STEP_FORWARD, 0); }

void UIStepper::decrement() { gtk_spin_button_spin(GTK_SPIN_BUTTON(contentWidget()), GTK_SPIN_STEP_BACKWARD, 0); }

// ---- UIActivityIndicatorView ---------------------------------------------------------------

UIActivityIndicatorView::UIActivityIndicatorView(CGRect frame) : UIView(frame)
{
    setContentWidget(gtk_spinner_new());
    // A new spinner is stopped and hidesWhenStopped_ starts as true, so it begins hidden.
    setHidden(true);
}

void UIActivityIndicatorView::startAnimating()
{
    gtk_spinner_start(GTK_SPINNER(contentWidget()));
    // Shown whatever hidesWhenStopped_ says, since an earlier stop may have hidden it.
    setHidden(false);
}

void UIActivityIndicatorView::stopAnimating()
{
    gtk_spinner_stop(GTK_SPINNER(contentWidget()));
    if (hidesWhenStopped_)
        setHidden(true);
}

bool UIActivityIndicatorView::isAnimating() const { return gtk_spinner_get_spinning(GTK_SPINNER(contentWidget())); }

void UIActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    hidesWhenStopped_ = hides;
    // While stopped, the new setting takes effect at once, so false makes the idle spinner
    // visible. While spinning, it waits for stopAnimating.
    if (!isAnimating())
        setHidden(hides);
}

// ---- UIImageView ---------------------------------------------------------------------------

UIImageView::UIImageView(std::shared_ptr<const graphics::UIImage> image) : UIView(CGRect{})
{
    setContentWidget(gtk_picture_new());
    setImage(std::move(image));
}

void UIImageView::setImage(std::shared_ptr<const graphics::UIImage> image)
{
    image_ = std::move(image);
    GdkTexture* texture = image_ ? textureOf(*image_) : nullptr;
    // Without an image, or with one that has no pixels, this clears the picture rather than
    // leaving the old one up.
    gtk_picture_set_paintable(GTK_PICTURE(contentWidget()), texture ? GDK_PAINTABLE(texture) : nullptr);
    // The picture takes its own reference, so the one from textureOf is released here.
    if (texture)
        g_object_unref(texture);
    setNeedsLayout();
}

// ---- UIToolbar -----------------------------------------------------------------------------

UIToolbar::UIToolbar(CGRect frame) : UIView(frame)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_add_css_class(box, "toolbar");
    setContentWidget(box);
}

// The items are shared and may outlive the toolbar, so their widgets are taken out of the box
// while it still exists.
UIToolbar::~UIToolbar() { setItems({}); }

void UIToolbar::setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool)
{
    GtkWidget* box = contentWidget();
    // Must run before items_ is replaced, as it needs the old items. An item since placed in
    // another toolbar has a different parent and is left there.
    for (auto& item : items_)
        if (gtk_widget_get_parent(item->widget()) == box)
            gtk_box_remove(GTK_BOX(box), item->widget());
    items_ = std::move(items);
    for (auto& item : items_) {
        // GTK accepts only a widget without a parent, so an item shown elsewhere is moved here.
        // The same applies to a repeated item: A, B, A shows as B, A, though items() lists three.
        // Items must not be null.
        if (gtk_widget_get_parent(item->widget()))
            gtk_widget_unparent(item->widget());
        gtk_box_append(GTK_BOX(box), item->widget());
    }
    setNeedsLayout();
}

} // namespace quill::platform::ui
