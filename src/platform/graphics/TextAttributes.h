#pragma once

#include <string_view>

// The text system's own attribute names for attributed strings. The strings are the text
// system's; only the names in code are what callers look for.
namespace quill::platform::graphics {

inline constexpr std::string_view kCTFontAttributeName = "NSFont";
inline constexpr std::string_view kCTForegroundColorAttributeName = "CTForegroundColor";
inline constexpr std::string_view NSBackgroundColorAttributeName = "NSBackgroundColor";
inline constexpr std::string_view kCTParagraphStyleAttributeName = "NSParagraphStyle";
inline constexpr std::string_view kCTUnderlineStyleAttributeName = "NSUnderline";
inline constexpr std::string_view kCTSuperscriptAttributeName = "NSSuperScript";
inline constexpr std::string_view kCTKernAttributeName = "NSKern";
inline constexpr std::string_view kCTRunDelegateAttributeName = "CTRunDelegate";
inline constexpr std::string_view kCTForegroundColorFromContextAttributeName = "CTForegroundColorFromContext";
inline constexpr std::string_view NSAttachmentAttributeName = "NSAttachment";
// A line through the text (an underline style value) and the colour of the underline.
inline constexpr std::string_view NSStrikethroughStyleAttributeName = "NSStrikethrough";
inline constexpr std::string_view NSUnderlineColorAttributeName = "NSUnderlineColor";

// Underline styles of the text system: the line kind plus a pattern.
enum UnderlineStyle : int {
    UnderlineStyleNone = 0,
    UnderlineStyleSingle = 1,
    UnderlineStyleThick = 2,
    UnderlineStyleDouble = 9,
    UnderlinePatternDot = 0x100,
    UnderlinePatternDash = 0x200,
    UnderlinePatternDashDot = 0x300,
    UnderlinePatternDashDotDot = 0x400,
};

} // namespace quill::platform::graphics
