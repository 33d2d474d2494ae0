#pragma once

#include <optional>

namespace quill {

// A vertical stretch of a text view's content: where it starts and how tall it is, in points.
struct VerticalSpan {
    double top = 0;
    double height = 0;
};

// How far a text view scrolls to bring its selection into view with some room around it: the
// new vertical content offset, or nothing when the view stays where it is.
//
// `selection` is the selection's bounds and `visible` the view's bounds (the visible stretch),
// both in content coordinates; `contentOffset` is the current vertical content offset.
//  - A selection in the top 66 pt of the visible stretch is shown with up to 66 pt above it (no
//    more than the offset, so never above the content's start); any other with up to 66 pt
//    below it (no more than the view has beside the selection).
//  - Nothing moves when that band is already wholly visible, or when it starts at or above the
//    visible stretch and covers it whole (a selection taller than the view).
//  - Otherwise the band's nearer edge is brought to the matching edge of the view: its top to
//    the top when that is the shorter move, else its bottom to the bottom.
std::optional<double> scrollOffsetForSelection(VerticalSpan selection, VerticalSpan visible, double contentOffset);

} // namespace quill
