#pragma once

#include "platform/graphics/Geometry.h"
#include "rivlet/css/RVCSSStyle.h"
#include "rivlet/entities/UIColorHTML.h"

#include <string>
#include <string_view>
#include <vector>

// CSS readings of strings: style texts, lengths, edge insets, text shadows and the escapes of
// the content property (the CSS category of the platform's string).
namespace quill {

using RVEdgeInsets = platform::graphics::EdgeInsets;

struct RVCSSShadow {
    double offsetWidth = 0;
    double offsetHeight = 0;
    double blur = 0;
    RVColor color;
};

// The declarations of a style text ("color: red; font-size: 12px"), in order; a later
// declaration of a name replaces the earlier value. Scanning stops at the first declaration
// that cannot be read, keeping those before it.
RVCSSStyle dictionaryOfCSSStyles(std::string_view text);

// Whether the text begins with digits or "." followed by no unit letters or exactly "em",
// "px" or "pt".
bool isCSSLengthValue(std::string_view text);

// A CSS length in pixels: "%" and "em" relative to the current text size, "px" and "pt"
// scaled by the text scale, a bare number as it is. Never infinite or NaN (such a result is 0).
double pixelSizeOfCSSMeasureRelativeToCurrentTextSize(std::string_view text, double currentTextSize,
                                                     double textScale);

// One to four space-separated lengths in CSS order (top, right, bottom, left).
RVEdgeInsets RVEdgeInsetsRelativeToCurrentTextSize(std::string_view text, double currentTextSize,
                                                   double textScale);

// A text-shadow list; empty for "none" or when no shadow has both offsets.
std::vector<RVCSSShadow> arrayOfCSSShadowsWithCurrentTextSize(std::string_view text, double currentTextSize,
                                                             const RVColor& currentColor);

// CSS escapes of a content value: a backslash and up to four hexadecimal digits become that
// character (U+FFFD for 0 and surrogates), two backslashes one backslash.
std::string stringByDecodingCSSContentAttribute(std::string_view text);

} // namespace quill
