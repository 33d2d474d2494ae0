#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace quill::platform::kestrin {

// The framework's inspector: a popover with a stack of panes, each a titled column of slices
// (widgets), switched by a row of buttons when there is more than one. It points at a widget
// (a bar item) or at a rectangle of one, at the height asked for. Dismissed by the person (a
// click outside, Escape) or in code; `onDismiss` runs each time it closes. Main thread only.
class KUIInspector {
public:
    KUIInspector() = default;
    ~KUIInspector();
    KUIInspector(const KUIInspector&) = delete;
    KUIInspector& operator=(const KUIInspector&) = delete;

    // A pane of slices; the inspector takes the widgets.
    void addPane(const std::string& title, std::vector<GtkWidget*> slices);
    void removeAllPanes();
    std::size_t paneCount() const { return panes_.size(); }
    void showPane(std::size_t index);
    // The pane shown (0 before the first presentation).
    std::size_t visiblePane() const;
    // A tinted inspector draws its controls in the tint colour (red 0, green 0.47, blue 1).
    void setTinted(bool tinted);

    // Shows the inspector pointing at `anchor` (or at `rect` of it), `height` points tall at
    // most. Nothing happens when the anchor is in no window.
    void presentFromWidget(GtkWidget* anchor, int height, const GdkRectangle* rect = nullptr);
    void dismiss();
    // Leaves the anchor (before it goes).
    void detach();
    bool isVisible() const;
    GtkPopover* popover() const { return popover_; }

    std::function<void()> onDismiss;
    // Runs when the person switches panes with the buttons, with the pane's index.
    std::function<void(std::size_t)> onPaneChanged;

private:
    void build();
    static void anchorGone(gpointer data, GObject* anchor);
    struct Pane {
        std::string title;
        GtkWidget* box = nullptr;
    };
    std::vector<Pane> panes_;
    GtkPopover* popover_ = nullptr;
    GtkWidget* stack_ = nullptr;
    GtkWidget* switcher_ = nullptr;
    GtkWidget* scroller_ = nullptr;
    GtkWidget* anchor_ = nullptr;
    GtkWidget* heading_ = nullptr;
    bool tinted_ = false;
};

} // namespace quill::platform::kestrin
