#pragma once

#include "rivlet/css/RVCSSStyle.h"

// Expansion of the CSS shorthand properties that the rich-text conversion understands.
namespace quill {

// Replaces "list-style", "font", "margin", "padding" and "background" by the longhand
// properties they stand for, in that order. A "list-style" of "inherit" ends the expansion
// there. Margins and paddings already given by their longhands are kept.
void expandCSSShorthands(RVCSSStyle& style);

} // namespace quill
