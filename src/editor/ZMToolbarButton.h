#pragma once

#include "platform/graphics/UIColor.h"
#include "platform/ui/UIControls.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quill {

// A key of the Markdown key rows: a small button with a title, an image or a background image,
// that runs its block when tapped. Every key is 34 x 44 points. Its look is chosen when it is
// made (the background image wins over the image):
// - menu key (a background image): the title in black, 16 pt, over the image, no border;
// - image key (an image): the image;
// - plain key: the title in black, 16 pt, on its background colour (white when none), corners
//   of 6, a border 1 pt wide of white 0.8.
// Images are the application's resources, by name; a missing one gives the plain look.
class ZMToolbarButton : public platform::ui::UIControl {
public:
    using Block = std::function<void()>;
    enum class Look { Menu, Image, Plain };

    static std::shared_ptr<ZMToolbarButton> buttonWithTitle(std::string title);
    static std::shared_ptr<ZMToolbarButton> buttonWithTitle(std::string title, std::string image);
    static std::shared_ptr<ZMToolbarButton> buttonWithTitle_andBackgroundImage(std::string title, std::string backgroundImage);
    static std::shared_ptr<ZMToolbarButton> buttonWithTitle(std::string title, platform::graphics::UIColor backgroundColor);
    // The same, then `addEventHandler`.
    static std::shared_ptr<ZMToolbarButton> buttonWithTitle(std::string title, Block block, unsigned events);
    static std::shared_ptr<ZMToolbarButton> buttonWithTitle(std::string title, std::string image, Block block, unsigned events);
    static std::shared_ptr<ZMToolbarButton> buttonWithTitle_andBackgroundImage(std::string title, std::string backgroundImage,
                                                                              Block block, unsigned events);
    static std::shared_ptr<ZMToolbarButton> buttonWithTitle(std::string title, platform::graphics::UIColor backgroundColor,
                                                            Block block, unsigned events);

    ZMToolbarButton(std::string title, std::string image, std::string backgroundImage,
                    std::optional<platform::graphics::UIColor> backgroundColor);
    ~ZMToolbarButton() override;

    const std::string& title() const { return title_; }
    const std::string& image() const { return image_; }
    const std::string& bkgImage() const { return bkgImage_; }
    const std::optional<platform::graphics::UIColor>& bkgColor() const { return bkgColor_; }
    Look look() const { return look_; }
    // A plain key's new title (shown at once); a key with an image keeps its picture.
    void setTitle(std::string title);
    // A wider key, whose title may take `characters` before it is cut short.
    void setKeyWidth(double width, int characters);

    // Keeps `block` and runs it on the events given (a tap: UIControlEventTouchUpInside).
    void addEventHandler(Block block, unsigned events);
    const Block& buttonPressBlock() const { return block_; }
    void buttonPressed();
    // As a tap does.
    void press();

    GtkButton* button() const { return GTK_BUTTON(contentWidget()); }

private:
    std::string title_;
    std::string image_;
    std::string bkgImage_;
    std::optional<platform::graphics::UIColor> bkgColor_;
    Look look_ = Look::Plain;
    Block block_;
    GtkCssProvider* colour_ = nullptr;
};

// The row that carries the keys: one horizontally scrolling row of buttons, shown under the
// text while it has the key focus. Its scrolling offset is what the menus anchor by.
class ZMKeyRow : public platform::ui::UIView {
public:
    explicit ZMKeyRow(std::vector<std::shared_ptr<ZMToolbarButton>> keys);
    ~ZMKeyRow() override;

    const std::vector<std::shared_ptr<ZMToolbarButton>>& keys() const { return keys_; }
    // How far the row is scrolled to the left.
    double contentOffsetX() const;
    void setContentOffsetX(double offset);
    // A key's frame in the row's content (x from the row's start, as laid out).
    platform::ui::CGRect frameOfKey(const ZMToolbarButton& key) const;

    static constexpr double KeyWidth = 34;
    static constexpr double KeyHeight = 44;

private:
    std::vector<std::shared_ptr<ZMToolbarButton>> keys_;
    GtkWidget* scroller_ = nullptr;
    GtkWidget* box_ = nullptr;
};

} // namespace quill
