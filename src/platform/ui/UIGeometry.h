#pragma once

#include "platform/graphics/Geometry.h"

namespace quill::platform::ui {

// Points, sizes and rectangles in points, y growing downwards, as the views use them.
using CGPoint = graphics::Point;
using CGSize = graphics::Size;
using CGRect = graphics::Rect;
using UIEdgeInsets = graphics::EdgeInsets;

inline CGRect CGRectMake(double x, double y, double width, double height) { return {{x, y}, {width, height}}; }
inline bool CGRectContainsPoint(const CGRect& r, const CGPoint& p)
{
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

} // namespace quill::platform::ui
