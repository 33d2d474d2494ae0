#pragma once

#include "platform/foundation/URL.h"
#include "platform/graphics/Geometry.h"
#include "rivlet/attachments/RVFolders.h"
#include "rivlet/entities/UIColorHTML.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quill {

class RVCSSStylesheet;
class RVHTMLElement;

// The options of one HTML-to-rich-text conversion. Every field is optional; an absent field
// takes the default named beside it. The builder reads most of them; the element tree and the
// attachments read `baseURL` and `maxImageSize`.
struct RVHTMLBuilderOptions {
    // IANA character-set name of the bytes; UTF-8 when absent.
    std::optional<std::string> textEncodingName;
    // Scale of every CSS size; 0 or absent is 1.
    std::optional<double> textSizeMultiplier;
    // Base for relative links, media and style-sheet links.
    std::optional<platform::foundation::URL> baseURL;
    // Merged into the copy of the default style sheet.
    std::shared_ptr<const RVCSSStylesheet> defaultStyleSheet;
    // Link colour; also the rule "a {color:#...;}".
    std::optional<RVColor> defaultLinkColor;
    // false adds the rule "a {text-decoration:none;}".
    std::optional<bool> defaultLinkDecoration;
    // Adds the rule "a:active {color:#...;}".
    std::optional<RVColor> defaultLinkHighlightColor;
    std::optional<double> defaultLineHeightMultiplier;
    std::optional<std::int64_t> defaultTextAlignment; // low 8 bits
    std::optional<std::int64_t> defaultFirstLineHeadIndent;
    std::optional<std::int64_t> defaultHeadIndent;
    // The base font: this family at `defaultFontSize` points; 12 points of the default family
    // when absent or empty.
    std::optional<std::string> defaultFontFamily;
    std::int64_t defaultFontSize = 0;
    // Text colour of the root style; black when absent.
    std::optional<RVColor> defaultTextColor;
    // Called with each top-level element just before its rich text is appended.
    std::function<void(const RVHTMLElement&)> willFlushBlockCallBack;
    // Upper bound of an attachment's display size; a zero side means none.
    platform::graphics::Size maxImageSize;
    // The folders pictures, linked style sheets and list images are read from; the standard
    // ones (RVFolders::standard) when absent.
    std::optional<RVFolders> folders;
};

} // namespace quill
