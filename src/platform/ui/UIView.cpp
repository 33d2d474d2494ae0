/*
 * Implements a tree of rectangles over GTK widgets: each view owns one outer widget, and the order
 * of its subviews is mirrored in the order of that widget's children. A frame is stored here and
 * given to GTK when layout asks the view's Placement for it; the rectangle that was used comes
 * back through the same object, and frame() reports it where layout decides the size. Changes of
 * geometry or hierarchy queue a resize, so their layout follows with a later frame. Superviews own
 * their subviews through shared pointers, while superview_ is a raw pointer cleared on removal and
 * destruction.
 */
#include "platform/ui/UIView.h"
#include "platform/ui/Signals.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace quill::platform::ui {

namespace {

// The constructor stores the view on its widget under this key, as a plain pointer without
// ownership, and the destructor clears it.
const char* const kViewKey = "quill-view";

} // namespace

GdkRGBA gdkColor(const graphics::UIColor& color)
{
    double r = 0, g = 0, b = 0, a = 1;
    color.getRed(&r, &g, &b, &a);
    return GdkRGBA{static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a)};
}

std::string cssColor(const graphics::UIColor& color)
{
    GdkRGBA rgba = gdkColor(color);
    // GDK returns a newly allocated string, so it is copied before being freed.
    char* text = gdk_rgba_to_string(&rgba);
    std::string css = text;
    g_free(text);
    return css;
}

UIView* viewForWidget(GtkWidget* widget)
{
    return widget ? static_cast<UIView*>(g_object_get_data(G_OBJECT(widget), kViewKey)) : nullptr;
}

// The view's placement in its superview's view widget, asked at every layout.
class UIView::Placement final : public detail::ChildPlacement {
public:
    explicit Placement(UIView& view) : view_(view) {}

    graphics::Rect placementInParent(double parentWidth, double parentHeight) override
    {
        // frame_ is in the superview's coordinates, but the widget is placed from the superview
        // widget's corner, so the bounds origin is taken off. With y = 100 and a bounds origin of
        // 30, the widget goes to 70.
        CGRect frame = view_.frame_;
        if (UIView* superview = view_.superview_) {
            frame.origin.x -= superview->boundsOrigin_.x;
            frame.origin.y -= superview->boundsOrigin_.y;
        }
        // The width runs from the view's x to the recorded right margin: x = 10, margin 20 and a
        // parent 300 wide give 270. It uses the unshifted x from frame_, so changing the
        // superview's bounds origin moves the view without resizing it. A parent too narrow for
        // both gives 0, not a negative width.
        if (view_.autoresizingMask_ & UIViewAutoresizingFlexibleWidth)
            frame.size.width = std::max(0.0, parentWidth - view_.frame_.origin.x - view_.rightMargin_);
        // A flexible height takes precedence over a flexible top margin. With just the latter, the
        // height stays and y follows the bottom edge: parent 600, bottom margin 0 and height 44
        // give y = 556.
        if (view_.autoresizingMask_ & UIViewAutoresizingFlexibleHeight)
            frame.size.height = std::max(0.0, parentHeight - view_.frame_.origin.y - view_.bottomMargin_);
        else if (view_.autoresizingMask_ & UIViewAutoresizingFlexibleTopMargin)
            frame.origin.y = parentHeight - view_.bottomMargin_ - frame.size.height;
        return frame;
    }

    // Undoes the shift made in placementInParent, so laidOut_ is in the same coordinates as frame_
    // (70 becomes 100 again). This is also how a side sized by the content becomes known to
    // frame().
    void placed(const graphics::Rect& rect) override
    {
        CGRect frame = rect;
        if (UIView* superview = view_.superview_) {
            frame.origin.x += superview->boundsOrigin_.x;
            frame.origin.y += superview->boundsOrigin_.y;
        }
        view_.laidOut_ = frame;
    }

private:
    UIView& view_;
};

// Sinking the floating reference makes the view an owner of its widget, which therefore survives
// being unparented when the view changes superviews. Placement just stores the reference to the
// view, so it can be built before frame_ is set.
UIView::UIView(CGRect frame)
    : widget_(GTK_WIDGET(g_object_ref_sink(detail::viewWidgetNew()))), placement_(std::make_unique<Placement>(*this)),
      frame_(frame)
{
    g_object_set_data(G_OBJECT(widget_), kViewKey, this);
    detail::widgetSetPlacement(widget_, placement_.get());
}

UIView::~UIView()
{
    // The accessory goes first, while the widget, subviews and recognizers of this view are still
    // in place.
    inputAccessory_.reset();
    for (auto& interaction : interactions_) {
        // The interaction is told before its pointer is cleared, so view() still gives it the view
        // it is leaving.
        interaction->didMoveToView(nullptr);
        interaction->view_ = nullptr;
    }
    for (auto& recognizer : gestureRecognizers_)
        recognizer->detach();
    for (auto& subview : subviews_) {
        // Subviews may have other owners and outlive this view, so their back pointer is cleared.
        // GTK also needs the child widgets unparented before the parent widget is finalized.
        subview->superview_ = nullptr;
        gtk_widget_unparent(subview->widget_);
    }
    // Another reference may keep the widget alive after the view. Its pointers to the view and to
    // the placement are removed before either is destroyed.
    g_object_set_data(G_OBJECT(widget_), kViewKey, nullptr);
    detail::widgetSetPlacement(widget_, nullptr);
    // The widget may still sit in a parent, for example when GTK code outside the view hierarchy
    // placed it. Unparenting drops that parent's reference; the unref below drops the view's own.
    if (gtk_widget_get_parent(widget_))
        gtk_widget_unparent(widget_);
    g_object_unref(widget_);
}

void UIView::setContentWidget(GtkWidget* content)
{
    detail::viewWidgetSetContent(widget_, content);
    if (content)
        gtk_widget_set_can_target(content, userInteractionEnabled_);
}

// ---- Geometry ------------------------------------------------------------------------------

CGRect UIView::frame() const
{
    if (!superview_) {
        int width = gtk_widget_get_width(widget_), height = gtk_widget_get_height(widget_);
        if (width > 0 && height > 0 && gtk_widget_get_mapped(widget_))
            return {frame_.origin, {static_cast<double>(width), static_cast<double>(height)}};
        return frame_;
    }
    // A view with a fixed, positive size and no flexible side reports the frame it was given at
    // once. Others report the last layout's rectangle, and the stored frame until a layout has
    // run.
    bool sizedByLayout = (autoresizingMask_ & (UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight |
                                               UIViewAutoresizingFlexibleTopMargin)) ||
                         frame_.size.width <= 0 || frame_.size.height <= 0;
    if (sizedByLayout && laidOut_)
        return *laidOut_;
    return frame_;
}

void UIView::setFrame(CGRect frame)
{
    frame_ = frame;
    // The old layout result no longer applies; without the reset, a flexible view would go on
    // reporting its former rectangle until the next layout.
    laidOut_.reset();
    recordMargins();
    setNeedsLayout();
}

// Measures the distances that flexible sides keep. In a superview 320 wide, a frame with x = 10
// and width 290 ends at 300 and gets a right margin of 20. A frame reaching past the edge gets 0,
// and so does one whose superview has no size yet, so the view then stretches right up to the
// edge.
void UIView::recordMargins()
{
    rightMargin_ = bottomMargin_ = 0;
    if (!superview_)
        return;
    CGRect parent = superview_->bounds();
    if (parent.size.width > 0)
        rightMargin_ = std::max(0.0, parent.size.width - frame_.maxX());
    if (parent.size.height > 0)
        bottomMargin_ = std::max(0.0, parent.size.height - frame_.maxY());
}

CGRect UIView::bounds() const { return {boundsOrigin_, frame().size}; }

void UIView::setBounds(CGRect bounds)
{
    // The origin moves the subviews and not this view. Each of them is queued for layout because
    // its placement subtracts this origin, even if the size stays the same.
    boundsOrigin_ = bounds.origin;
    frame_.size = bounds.size;
    for (auto& subview : subviews_)
        subview->setNeedsLayout();
    setNeedsLayout();
}

CGPoint UIView::center() const
{
    CGRect f = frame();
    return {f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
}

// The margins are measured against the superview as it is at this call. Without a superview they
// are 0, and attachChild measures them again when a view with a mask is added.
void UIView::setAutoresizingMask(unsigned mask)
{
    autoresizingMask_ = mask;
    recordMargins();
    setNeedsLayout();
}

void UIView::setNeedsLayout() { gtk_widget_queue_resize(widget_); }

void UIView::layoutIfNeeded()
{
    GtkRoot* root = gtk_widget_get_root(widget_);
    // Returns without a layout when the view is in no window or the window is not mapped; frames
    // then stay as they were.
    if (!root || !gtk_widget_get_mapped(GTK_WIDGET(root)))
        return;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(root));
    if (!clock)
        return;
    // Layout runs on the window's frame clock: ask it for a frame and wait until that frame
    // has been painted (at most a second).
    bool painted = false;
    // The handler writes to a local variable, so it must be disconnected before this function
    // returns, also after a timeout.
    gulong handler = g_signal_connect_swapped(clock, "after-paint", detail::signalHandler(+[](bool* flag) { *flag = true; }),
                                              &painted);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
    gint64 deadline = g_get_monotonic_time() + G_USEC_PER_SEC;
    // This turns the main run loop from inside the call, so other main-thread work may run, and
    // may change the view tree, before it returns. The deadline is checked between turns.
    while (!painted && g_get_monotonic_time() < deadline)
        foundation::RunLoop::main().runOnce(0.05);
    g_signal_handler_disconnect(clock, handler);
}

// ---- Appearance ----------------------------------------------------------------------------

void UIView::setHidden(bool hidden)
{
    hidden_ = hidden;
    gtk_widget_set_visible(widget_, !hidden);
}

void UIView::setAlpha(double alpha)
{
    // NaN is replaced first because clamp's comparisons are false for it and would let it through.
    // 1.5 becomes 1 and -0.2 becomes 0.
    alpha_ = std::clamp(std::isnan(alpha) ? 1.0 : alpha, 0.0, 1.0);
    gtk_widget_set_opacity(widget_, alpha_);
}

void UIView::setBackgroundColor(std::optional<graphics::UIColor> color)
{
    backgroundColor_ = std::move(color);
    detail::viewWidgetSetBackground(widget_, backgroundColor_ ? gdkColor(*backgroundColor_) : GdkRGBA{0, 0, 0, 0});
}

graphics::UIColor UIView::tintColor() const
{
    // The nearest tint up the chain is looked up afresh at each call, so nothing has to be copied
    // down when a superview's tint changes.
    for (const UIView* view = this; view; view = view->superview_)
        if (view->tintColor_)
            return *view->tintColor_;
    return graphics::UIColor::colorWithRed(0, 122 / 255.0, 1); // the system blue
}

void UIView::setTintColor(std::optional<graphics::UIColor> color)
{
    tintColor_ = std::move(color);
    gtk_widget_queue_draw(widget_);
}

void UIView::setUserInteractionEnabled(bool enabled)
{
    userInteractionEnabled_ = enabled;
    gtk_widget_set_can_target(widget_, enabled);
}

// ---- Hierarchy -----------------------------------------------------------------------------

void UIView::addSubview(const std::shared_ptr<UIView>& view) { insertSubview(view, subviews_.size()); }

void UIView::insertSubview(const std::shared_ptr<UIView>& view, std::size_t index)
{
    // Adding a view to itself or to one of its own descendants would make a cycle, and the walks
    // up superview_ would not end.
    if (!view || view.get() == this || isDescendantOfView(view.get()))
        return;
    std::shared_ptr<UIView> keep = view; // removing it from its old superview may drop the last owner
    // For a move within this view, the index counts positions before the view is taken out. Moving
    // A in [A, B, C] to index 3 leaves [B, C] and lowers the index to 2, so A goes last; moving C
    // to 0 needs no correction.
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t old = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        if (index > old)
            --index;
    } else {
        view->removeFromSuperview();
    }
    // Passes on keep because view may refer to an element of subviews_ itself, as when called from
    // bringSubviewToFront, and the erase has changed what that slot holds. An index past the end
    // means on top.
    attachChild(keep, std::min(index, subviews_.size()));
}

// The order matters: recordMargins needs superview_ to be set, and placeWidget looks up the
// preceding sibling in a list that already holds the new view.
void UIView::attachChild(const std::shared_ptr<UIView>& view, std::size_t index)
{
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = this;
    if (view->autoresizingMask_)
        view->recordMargins();
    placeWidget(view.get(), index);
    setNeedsLayout();
}

// Puts the view's widget after the widget of the subview before it (or after the content).
void UIView::placeWidget(UIView* view, std::size_t index)
{
    // With index 0 and no content, previous is null, which GTK takes as the first position. Later
    // children are drawn over earlier ones, so this order is also the drawing order.
    GtkWidget* previous = index > 0 ? subviews_[index - 1]->widget_ : contentWidget();
    // A widget already in this parent is only reordered. Unparenting it would unroot it and lose
    // state such as the key focus.
    if (gtk_widget_get_parent(view->widget_) == widget_)
        gtk_widget_insert_after(view->widget_, widget_, previous);
    else {
        // GTK does not accept a widget that still has a different parent. The view's own reference
        // keeps it alive in between.
        if (gtk_widget_get_parent(view->widget_))
            gtk_widget_unparent(view->widget_);
        gtk_widget_insert_after(view->widget_, widget_, previous);
    }
}

// An unknown sibling puts the view on top. The index may count the view itself, which
// insertSubview corrects: A above B in [A, B, C] asks for 2, becomes 1 and gives [B, A, C].
void UIView::insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const UIView* sibling)
{
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
    insertSubview(view, it == subviews_.end() ? subviews_.size() : static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

// An unknown sibling puts the view at the back, the opposite of insertSubviewAboveSubview.
void UIView::insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const UIView* sibling)
{
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
    insertSubview(view, it == subviews_.end() ? 0 : static_cast<std::size_t>(it - subviews_.begin()));
}

void UIView::removeFromSuperview()
{
    UIView* superview = superview_;
    if (!superview)
        return;
    // Relies on the rule that a view with a superview_ is in that superview's list; the result is
    // used without a test for the end.
    auto it = std::find_if(superview->subviews_.begin(), superview->subviews_.end(),
                           [&](auto& v) { return v.get() == this; });
    std::shared_ptr<UIView> keep = *it; // this view may be destroyed by the erase otherwise
    superview->subviews_.erase(it);
    superview_ = nullptr;
    gtk_widget_unparent(widget_);
    superview->setNeedsLayout();
}

void UIView::bringSubviewToFront(const UIView* view)
{
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == view; });
    if (it != subviews_.end())
        insertSubview(*it, subviews_.size());
}

// Does nothing unless the view is a direct subview. Index 0 is the back among the subviews, still
// in front of the content widget.
void UIView::sendSubviewToBack(const UIView* view)
{
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == view; });
    if (it != subviews_.end())
        insertSubview(*it, 0);
}

// Tags start at 0, so a search for 0 returns this view itself if it was never given another tag.
UIView* UIView::viewWithTag(std::int64_t tag)
{
    if (tag_ == tag)
        return this;
    for (auto& subview : subviews_)
        if (UIView* found = subview->viewWithTag(tag))
            return found;
    return nullptr;
}

// A view counts as its own descendant, which insertSubview's cycle check allows for. A null view
// gives false.
bool UIView::isDescendantOfView(const UIView* view) const
{
    for (const UIView* v = this; v; v = v->superview_)
        if (v == view)
            return true;
    return false;
}

UIWindow* UIView::window() const
{
    const UIView* root = this;
    while (root->superview_)
        root = root->superview_;
    if (auto* window = dynamic_cast<UIWindow*>(const_cast<UIView*>(root)))
        return window;
    // A view inside a container's GTK widgets: the window whose GTK window holds it.
    GtkRoot* gtkRoot = gtk_widget_get_root(widget_);
    for (UIWindow* window : UIWindow::windows())
        if (gtkRoot && GTK_WIDGET(window->gtkWindow()) == GTK_WIDGET(gtkRoot))
            return window;
    return nullptr;
}

// The root view of a controller hands events to the controller, whose own nextResponder goes on to
// this view's superview, so the superview is still reached.
UIResponder* UIView::nextResponder() const
{
    if (viewController_)
        return viewController_;
    return superview_ ? static_cast<UIResponder*>(superview_) : hostResponder_;
}

// ---- Conversion ----------------------------------------------------------------------------

// The view's origin in the coordinates of the root of its superview chain.
CGPoint UIView::originInWindow() const
{
    // Adds up frame origins and takes off each superview's bounds origin. A view at (10, 20) in a
    // superview at (5, 100) with bounds origin (0, 30) is at (15, 90) in the root. The root's own
    // frame origin is not included.
    CGPoint origin{0, 0};
    for (const UIView* v = this; v->superview_; v = v->superview_) {
        CGRect f = v->frame();
        origin.x += f.origin.x - v->superview_->boundsOrigin_.x;
        origin.y += f.origin.y - v->superview_->boundsOrigin_.y;
    }
    return origin;
}

CGPoint UIView::convertPoint(CGPoint point, const UIView* toView) const
{
    const UIView* root = this;
    while (root->superview_)
        root = root->superview_;
    const UIView* otherRoot = toView;
    while (otherRoot && otherRoot->superview_)
        otherRoot = otherRoot->superview_;
    // GTK measures from the widget's corner, so this view's bounds origin is taken off on the way
    // in and the target's is added on the way out. When GTK finds no relation between the widgets,
    // the sum below is used, as if both roots had the same origin.
    if (toView && otherRoot != root) {
        // Views in different trees (a bar's item and an editor's view): ask GTK where they are.
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(point.x - boundsOrigin_.x),
                                                  static_cast<float>(point.y - boundsOrigin_.y));
        graphene_point_t out;
        if (gtk_widget_compute_point(widget_, toView->widget_, &in, &out))
            return {out.x + toView->boundsOrigin_.x, out.y + toView->boundsOrigin_.y};
    }
    // Goes through the root's coordinates: (3, 4) in a view at (15, 90), converted to one at (5,
    // 50), gives (13, 44) when both bounds origins are zero.
    CGPoint from = originInWindow();
    CGPoint to = toView ? toView->originInWindow() : CGPoint{0, 0};
    CGPoint toBounds = toView ? toView->boundsOrigin_ : CGPoint{0, 0};
    return {point.x - boundsOrigin_.x + from.x - to.x + toBounds.x, point.y - boundsOrigin_.y + from.y - to.y + toBounds.y};
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* fromView) const
{
    if (fromView)
        return fromView->convertPoint(point, this);
    // The reverse of convertPoint with a null target: the point is in root coordinates.
    CGPoint origin = originInWindow();
    return {point.x - origin.x + boundsOrigin_.x, point.y - origin.y + boundsOrigin_.y};
}

CGRect UIView::convertRect(CGRect rect, const UIView* toView) const
{
    return {convertPoint(rect.origin, toView), rect.size};
}

CGRect UIView::convertRectFromView(CGRect rect, const UIView* fromView) const
{
    return {convertPointFromView(rect.origin, fromView), rect.size};
}

// ---- Gestures ------------------------------------------------------------------------------

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer)
{
    if (!recognizer || recognizer->view() == this)
        return;
    // A recognizer belongs to one view at a time, so it is detached from the old one before it is
    // attached here.
    if (UIView* old = recognizer->view())
        old->removeGestureRecognizer(recognizer.get());
    gestureRecognizers_.push_back(recognizer);
    recognizer->attach(this);
}

void UIView::removeGestureRecognizer(const UIGestureRecognizer* recognizer)
{
    auto it = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                           [&](auto& r) { return r.get() == recognizer; });
    if (it == gestureRecognizers_.end())
        return;
    // Holds the recognizer until detach has run, since the list may have been its last owner.
    std::shared_ptr<UIGestureRecognizer> keep = *it;
    gestureRecognizers_.erase(it);
    keep->detach();
}

void UIView::addInteraction(const std::shared_ptr<UIInteraction>& interaction)
{
    if (!interaction || interaction->view_ == this)
        return;
    if (UIView* old = interaction->view_)
        old->removeInteraction(interaction.get());
    interactions_.push_back(interaction);
    // The pointer is set before the call here, and cleared after it in removeInteraction, so in
    // didMoveToView view() gives the view being joined or left.
    interaction->view_ = this;
    interaction->didMoveToView(this);
}

void UIView::removeInteraction(const UIInteraction* interaction)
{
    auto it = std::find_if(interactions_.begin(), interactions_.end(), [&](auto& i) { return i.get() == interaction; });
    if (it == interactions_.end())
        return;
    std::shared_ptr<UIInteraction> keep = *it;
    interactions_.erase(it);
    keep->didMoveToView(nullptr);
    keep->view_ = nullptr;
}

// ---- Snapshots -----------------------------------------------------------------------------

std::shared_ptr<const graphics::UIImage> UIView::snapshotImage() const
{
    int width = gtk_widget_get_width(widget_), height = gtk_widget_get_height(widget_);
    GtkNative* native = gtk_widget_get_native(widget_);
    if (!gtk_widget_get_mapped(widget_) || width <= 0 || height <= 0 || !native)
        return nullptr;
    GskRenderer* renderer = gtk_native_get_renderer(native);
    if (!renderer)
        return nullptr;
    GdkPaintable* paintable = gtk_widget_paintable_new(widget_);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
    g_object_unref(paintable);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);

    // Starts fully transparent. If the widget drew nothing there is no node, and the result is an
    // empty image of the right size instead of nullptr.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
    if (node) {
        // An explicit viewport keeps the texture aligned with the widget; without it GSK uses the
        // bounds of what was drawn, which can be smaller or offset.
        graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
        gsk_render_node_unref(node);
        if (!texture)
            return nullptr;
        int tw = gdk_texture_get_width(texture), th = gdk_texture_get_height(texture);
        std::vector<std::uint8_t> argb(static_cast<std::size_t>(tw) * th * 4);
        gdk_texture_download(texture, argb.data(), static_cast<gsize>(tw) * 4);
        g_object_unref(texture);
        // Cairo's premultiplied native-endian ARGB to straight RGBA.
        for (int y = 0; y < std::min(th, height); ++y)
            for (int x = 0; x < std::min(tw, width); ++x) {
                const std::uint8_t* p = &argb[(static_cast<std::size_t>(y) * tw + x) * 4];
                std::uint32_t pixel = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
                std::uint8_t a = pixel >> 24;
                std::uint8_t* q = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
                // Divides the alpha back out, rounding to nearest: 64 at alpha 128 gives (64 * 255
                // + 64) / 128 = 128. Alpha 0 gives 0 and avoids a division by zero, and the limit
                // of 255 catches a component larger than its alpha.
                auto straight = [a](std::uint32_t c) {
                    return static_cast<std::uint8_t>(a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0);
                };
                q[0] = straight((pixel >> 16) & 0xff);
                q[1] = straight((pixel >> 8) & 0xff);
                q[2] = straight(pixel & 0xff);
                q[3] = a;
            }
    }
    return graphics::UIImage::imageWithPixels(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                              std::move(rgba));
}

std::optional<foundation::Data> UIView::snapshotPNGData() const
{
    auto image = snapshotImage();
    return image ? image->dataForPNGRepresentation() : std::nullopt;
}

bool UIView::writeSnapshotToPNG(const std::string& path) const
{
    auto png = snapshotPNGData();
    return png && foundation::writeFileAtomically(path, *png, nullptr);
}

} // namespace quill::platform::ui
