/*
 * Builds the keys of a toolbar as GTK buttons and lays them out in a row that scrolls sideways. A
 * key settles its look once, at construction, from the artwork it can load, and later title and
 * width changes depend on that look because each one has a different child widget. Clicks and
 * programmatic presses both become the same control event, which runs the key's stored block. The
 * row shares ownership of its keys and makes itself their host responder for as long as it lives.
 */
#include "editor/ZMToolbarButton.h"

#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/ui/Signals.h"

#include <filesystem>

namespace quill {

namespace gr = platform::graphics;
namespace ui = platform::ui;

namespace {

// Used both by the box and by frameOfKey's estimate, so the two stay in step.
constexpr double KeySpacing = 4;

// The key look shared by every key; a plain key's own colour comes on top.
void installKeyStyle()
{
    // The static's initializer runs once per process, on the first key. The style is attached to
    // the default display, so GTK must have been initialized by then. The display keeps its own
    // reference to the provider, which is why ours can be dropped.
    static bool installed = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider,
                                        "button.zm-key { min-width: 0; min-height: 0; padding: 0; margin: 0; color: black;"
                                        " font-size: 16px; box-shadow: none; }"
                                        "button.zm-key.plain { background: white; border-radius: 6px;"
                                        " border: 1px solid rgb(204,204,204); }"
                                        "button.zm-key.menu, button.zm-key.image { background: none; border: none; }"
                                        "button.zm-key.menu label { color: black; }"
                                        "button.zm-key label { letter-spacing: -1px; }"
                                        "button.zm-key:active { filter: brightness(0.85); }",
                                        -1);
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(provider);
        return true;
    }();
    (void)installed;
}

// A resource image by its name ("tabKey.png", "grayEmptyButton"); nothing when it is missing.
GdkTexture* textureNamed(const std::string& name)
{
    // "tabKey.png" splits into "tabKey" and "png", with substr(1) dropping the dot.
    // "grayEmptyButton" has no extension and is looked up as a png.
    std::filesystem::path path(name);
    std::string stem = path.stem().string();
    std::string extension = path.has_extension() ? path.extension().string().substr(1) : "png";
    auto file = platform::kestrin::pathForResource(stem, extension);
    if (!file)
        return nullptr;
    // The artwork is drawn at twice the key's size; the key shows it at its own.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(file->c_str(), static_cast<int>(ZMKeyRow::KeyWidth),
                                                          static_cast<int>(ZMKeyRow::KeyHeight), FALSE, nullptr);
    if (!pixbuf)
        return nullptr;
    // The caller owns the returned texture and must release it.
    GdkTexture* texture = gdk_texture_new_for_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    return texture;
}

GtkWidget* picture(GdkTexture* texture)
{
    // The picture takes its own reference to the texture, so the caller still has to release the
    // one it holds.
    GtkWidget* widget = gtk_picture_new_for_paintable(GDK_PAINTABLE(texture));
    gtk_picture_set_can_shrink(GTK_PICTURE(widget), TRUE);
    gtk_picture_set_keep_aspect_ratio(GTK_PICTURE(widget), FALSE);
    return widget;
}

GtkWidget* titleLabel(const std::string& title, bool fitted)
{
    GtkWidget* label = gtk_label_new(title.c_str());
    // Titles are literal text: with markup and mnemonics off, "<", "&" and "_" appear as typed.
    gtk_label_set_use_markup(GTK_LABEL(label), FALSE);
    gtk_label_set_use_underline(GTK_LABEL(label), FALSE);
    // The key keeps its size whatever the font: a title wider than a plain key is cut short (a
    // menu key's title lies over its image and may reach past it).
    if (fitted) {
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_label_set_max_width_chars(GTK_LABEL(label), 2);
    }
    return label;
}

} // namespace

// The look is chosen by what actually loads: the background image wins, then the image, then a
// plain titled key. A name whose file is missing therefore falls through to the next choice
// instead of leaving an empty key.
ZMToolbarButton::ZMToolbarButton(std::string title, std::string image, std::string backgroundImage,
                                 std::optional<gr::UIColor> backgroundColor)
    : UIControl(ui::CGRectMake(0, 0, ZMKeyRow::KeyWidth, ZMKeyRow::KeyHeight)), title_(std::move(title)), image_(std::move(image)),
      bkgImage_(std::move(backgroundImage)), bkgColor_(std::move(backgroundColor))
{
    installKeyStyle();
    GtkWidget* button = gtk_button_new();
    // A key must not take the keyboard focus when pressed, or typing would leave the place the key
    // is meant to act on.
    gtk_widget_set_focusable(button, FALSE);
    gtk_widget_set_focus_on_click(button, FALSE);
    gtk_widget_set_size_request(button, static_cast<int>(ZMKeyRow::KeyWidth), static_cast<int>(ZMKeyRow::KeyHeight));
    gtk_widget_add_css_class(button, "zm-key");
    GdkTexture* background = bkgImage_.empty() ? nullptr : textureNamed(bkgImage_);
    GdkTexture* picture_ = !background && !image_.empty() ? textureNamed(image_) : nullptr;
    if (background) {
        look_ = Look::Menu;
        GtkWidget* overlay = gtk_overlay_new();
        gtk_overlay_set_child(GTK_OVERLAY(overlay), picture(background));
        // The label must remain the overlay's last child, because setTitle finds it by that
        // position.
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), titleLabel(title_, false));
        gtk_button_set_child(GTK_BUTTON(button), overlay);
        gtk_widget_add_css_class(button, "menu");
        g_object_unref(background);
    } else if (picture_) {
        look_ = Look::Image;
        gtk_button_set_child(GTK_BUTTON(button), picture(picture_));
        gtk_widget_add_css_class(button, "image");
        g_object_unref(picture_);
    } else {
        look_ = Look::Plain;
        gtk_button_set_child(GTK_BUTTON(button), titleLabel(title_, true));
        gtk_widget_add_css_class(button, "plain");
        // White needs no provider of its own, since the shared style already paints plain keys
        // white.
        if (bkgColor_ && !(*bkgColor_ == gr::UIColor::whiteColor())) {
            colour_ = gtk_css_provider_new();
            std::string css = "button.zm-key.plain { background: " + ui::cssColor(*bkgColor_) + "; }";
            gtk_css_provider_load_from_data(colour_, css.c_str(), -1);
            // The provider is attached to this button's own style context, so the colour reaches
            // no other key. Its selector equals the shared one, and the priority one step higher
            // makes it win.
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gtk_style_context_add_provider(gtk_widget_get_style_context(button), GTK_STYLE_PROVIDER(colour_),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
    }
    // Null removes the tooltip, so an untitled key shows none rather than an empty bubble.
    gtk_widget_set_tooltip_text(button, title_.empty() ? nullptr : title_.c_str());
    setContentWidget(button);
    // The outer widget gets the same size request as the button; setKeyWidth has to change both as
    // well.
    gtk_widget_set_size_request(widget(), static_cast<int>(ZMKeyRow::KeyWidth), static_cast<int>(ZMKeyRow::KeyHeight));
    gtk_widget_set_valign(widget(), GTK_ALIGN_CENTER);
    // The handler holds a bare pointer to this key, so the destructor must disconnect it.
    g_signal_connect_swapped(button, "clicked", ui::detail::signalHandler(+[](ZMToolbarButton* self) {
        self->sendActionsForControlEvents(ui::UIControlEventTouchUpInside);
    }), this);
}

ZMToolbarButton::~ZMToolbarButton()
{
    // The disconnect matches on the pointer given at connection. Without it, a button still
    // referenced elsewhere could call into a destroyed key.
    g_signal_handlers_disconnect_by_data(contentWidget(), this);
    if (colour_)
        g_object_unref(colour_);
}

std::shared_ptr<ZMToolbarButton> ZMToolbarButton::buttonWithTitle(std::string title)
{
    return std::make_shared<ZMToolbarButton>(std::move(title), "", "", gr::UIColor::whiteColor());
}

std::shared_ptr<ZMToolbarButton> ZMToolbarButton::buttonWithTitle(std::string title, std::string image)
{
    return std::make_shared<ZMToolbarButton>(std::move(title), std::move(image), "", gr::UIColor::whiteColor());
}

std::shared_ptr<ZMToolbarButton> ZMToolbarButton::buttonWithTitle_andBackgroundImage(std::string title, std::string backgroundImage)
{
    // The clear colour matters only when the artwork cannot be loaded: the key then turns plain,
    // with a transparent background in place of white.
    return std::make_shared<ZMToolbarButton>(std::move(title), "", std::move(backgroundImage), gr::UIColor::clearColor());
}

std::shared_ptr<ZMToolbarButton> ZMToolbarButton::buttonWithTitle(std::string title, gr::UIColor backgroundColor)
{
    return std::make_shared<ZMToolbarButton>(std::move(title), "", "", backgroundColor);
}

std::shared_ptr<ZMToolbarButton> ZMToolbarButton::buttonWithTitle(std::string title, Block block, unsigned events)
{
    // The variants with a block build the key through their plain counterpart and then attach the
    // block, so the look is decided in one place.
    auto key = buttonWithTitle(std::move(title));
    key->addEventHandler(std::move(block), events);
    return key;
}

std::shared_ptr<ZMToolbarButton> ZMToolbarButton::buttonWithTitle(std::string title, std::string image, Block block, unsigned events)
{
    auto key = buttonWithTitle(std::move(title), std::move(image));
    key->addEventHandler(std::move(block), events);
    return key;
}

std::shared_ptr<ZMToolbarButton> ZMToolbarButton::buttonWithTitle_andBackgroundImage(std::string title, std::string backgroundImage,
                                                                                    Block block, unsigned events)
{
    auto key = buttonWithTitle_andBackgroundImage(std::move(title), std::move(backgroundImage));
    key->addEventHandler(std::move(block), events);
    return key;
}

std::shared_ptr<ZMToolbarButton> ZMToolbarButton::buttonWithTitle(std::string title, gr::UIColor backgroundColor, Block block,
                                                                  unsigned events)
{
    auto key = buttonWithTitle(std::move(title), backgroundColor);
    key->addEventHandler(std::move(block), events);
    return key;
}

void ZMToolbarButton::setTitle(std::string title)
{
    title_ = std::move(title);
    gtk_widget_set_tooltip_text(contentWidget(), title_.empty() ? nullptr : title_.c_str());
    // An image key has no label, so its title lives on only in the member and the tooltip.
    if (look_ == Look::Image)
        return;
    GtkWidget* child = gtk_button_get_child(button());
    // For a menu key the button's child is the overlay, and the title label is the last thing in
    // it.
    if (look_ == Look::Menu)
        child = gtk_widget_get_last_child(child);
    if (GTK_IS_LABEL(child))
        gtk_label_set_text(GTK_LABEL(child), title_.c_str());
}

void ZMToolbarButton::setKeyWidth(double width, int characters)
{
    // Fractions are cut off, so 48.9 becomes 48. The height stays that of a standard key.
    const int w = static_cast<int>(width), h = static_cast<int>(ZMKeyRow::KeyHeight);
    gtk_widget_set_size_request(contentWidget(), w, h);
    gtk_widget_set_size_request(widget(), w, h);
    // Only a plain key has the label directly as its child. Menu and image keys change width but
    // have no character limit to adjust.
    if (GtkWidget* child = gtk_button_get_child(button()); GTK_IS_LABEL(child))
        gtk_label_set_max_width_chars(GTK_LABEL(child), characters);
}

void ZMToolbarButton::addEventHandler(Block block, unsigned events)
{
    // A key holds one block, so a later call replaces the earlier one for every event already
    // registered.
    block_ = std::move(block);
    // The control passed in is the key the target was added to, which is what makes the downcast
    // valid.
    addTarget([](ui::UIControl& control) { static_cast<ZMToolbarButton&>(control).buttonPressed(); }, events);
}

void ZMToolbarButton::buttonPressed()
{
    if (block_) {
        Block run = block_; // the block may replace itself
        run();
    }
}

// Takes the same route as a real click, so a block registered only for other events does not run.
void ZMToolbarButton::press() { sendActionsForControlEvents(ui::UIControlEventTouchUpInside); }

// ---- The row -------------------------------------------------------------------------------

ZMKeyRow::ZMKeyRow(std::vector<std::shared_ptr<ZMToolbarButton>> keys)
    : UIView(ui::CGRectMake(0, 0, 0, KeyHeight + 8)), keys_(std::move(keys))
{
    // The margins of 6 and 4 are repeated in frameOfKey's estimate, and the 4 above and below make
    // up the 8 added to KeyHeight in the row's frame. Change them together.
    box_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, static_cast<int>(KeySpacing));
    gtk_widget_set_margin_start(box_, 6);
    gtk_widget_set_margin_end(box_, 6);
    gtk_widget_set_margin_top(box_, 4);
    gtk_widget_set_margin_bottom(box_, 4);
    for (const auto& key : keys_) {
        gtk_box_append(GTK_BOX(box_), key->widget());
        // The key stores a pointer back to this row, so it must be cleared before the row goes
        // away.
        key->setHostResponder(this);
    }
    scroller_ = gtk_scrolled_window_new();
    // Keys that do not fit are reached by scrolling sideways; vertical scrolling is off.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_AUTOMATIC, GTK_POLICY_NEVER);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller_), box_);
    gtk_widget_add_css_class(scroller_, "toolbar");
    setContentWidget(scroller_);
    setBackgroundColor(gr::UIColor::colorWithWhite(0.82));
}

ZMKeyRow::~ZMKeyRow()
{
    // The keys are shared and may outlive the row, and would otherwise keep pointing at a
    // destroyed responder.
    for (const auto& key : keys_)
        key->setHostResponder(nullptr);
}

double ZMKeyRow::contentOffsetX() const
{
    return gtk_adjustment_get_value(gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroller_)));
}

void ZMKeyRow::setContentOffsetX(double offset)
{
    // GTK clamps the value to the scrollable range, so contentOffsetX may afterwards return less
    // than was asked for.
    gtk_adjustment_set_value(gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroller_)), offset);
}

ui::CGRect ZMKeyRow::frameOfKey(const ZMToolbarButton& key) const
{
    graphene_rect_t bounds;
    // The bounds are relative to the box, which starts inside its margins. Adding them gives a
    // position in the scrolled content, independent of the current offset.
    if (gtk_widget_compute_bounds(key.widget(), box_, &bounds))
        return ui::CGRectMake(bounds.origin.x + gtk_widget_get_margin_start(box_), bounds.origin.y + gtk_widget_get_margin_top(box_),
                              bounds.size.width, bounds.size.height);
    // Not laid out yet: where the row puts it.
    std::size_t index = 0;
    // A key that is not in the row ends with the index equal to the number of keys, and so gets
    // the place after the last one.
    while (index < keys_.size() && keys_[index].get() != &key)
        ++index;
    // The estimate counts each earlier key at the standard width. The third key has index 2, so
    // its x is 6 + 2 * (KeyWidth + 4), or 14 plus two key widths.
    return ui::CGRectMake(6 + static_cast<double>(index) * (KeyWidth + KeySpacing), 4, KeyWidth, KeyHeight);
}

} // namespace quill
