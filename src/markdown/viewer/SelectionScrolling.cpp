#include "markdown/viewer/SelectionScrolling.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

// The room kept around a selection brought into view.
constexpr double Margin = 66;

} // namespace

std::optional<double> scrollOffsetForSelection(VerticalSpan selection, VerticalSpan visible, double contentOffset)
{
    const double T = selection.top, h = selection.height;
    const double V = visible.top, H = visible.height;

    // The band to show, from A to B.
    double A = T, B = 0;
    if (T < V + Margin) {
        const double m = std::min(contentOffset, Margin);
        A = T - m;
        B = A + h + m;
    } else {
        B = T + h + std::min(H - h, Margin);
    }

    const bool startVisible = V <= A && A <= V + H;
    const bool endVisible = V <= B && B <= V + H;
    if (startVisible && endVisible)
        return std::nullopt;
    if (A <= V && B >= V + H)
        return std::nullopt;
    return std::abs(V - A) < std::abs((V + H) - B) ? A : B - H;
}

} // namespace quill
