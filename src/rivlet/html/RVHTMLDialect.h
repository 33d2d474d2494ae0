#pragma once

#include <string_view>

// The markup of the document HTML: the forms the HTML writer produces and the element tree
// reads, written once. "%@", "%d", "%ld" and "%f" are the places `format` fills.
namespace quill::RVHTMLDialect {

// Paragraphs, runs and text.
inline constexpr std::string_view ParagraphWrapperId = "paragraph"; // the div around the paragraphs
inline constexpr std::string_view ContentId = "content";            // the editable region
inline constexpr std::string_view EmptyParagraph = "<div style=\"%@\"><br/></div>";
inline constexpr std::string_view TabForm = "<span style=\"white-space:pre;\">\t</span>";
inline constexpr std::string_view LineSeparatorForm = "<br/>";
inline constexpr std::string_view AppleTabSpanClass = "Apple-tab-span";
inline constexpr std::string_view AppleConvertedSpaceClass = "Apple-converted-space";

// Lists: "list-style:%@;%@;width:%f%%;" then "padding-left:%.0fpx;".
inline constexpr std::string_view ListStyleForm = "list-style:%@;%@;width:%f%%;";
inline constexpr std::string_view ListPaddingForm = "padding-left:%.0fpx;";

// Block markers.
inline constexpr std::string_view PageBreakClass = "vellumix-pagebreak";
inline constexpr std::string_view PageBreakForm = "<hr class=\"vellumix-pagebreak\" style='page-break-before:always;'/>";
inline constexpr std::string_view PageBreakPrintForm = "<div style=\"page-break-before:always;\"></div>";
inline constexpr std::string_view HorizontalRuleForm = "<hr id=\"horizontalLine\" noshade color=\"#000000\" size=\"0.5\" \">";
inline constexpr std::string_view HorizontalRuleEpubForm = "<hr/>";

// Footnotes and comments.
inline constexpr std::string_view FootnoteClass = "footnote";
inline constexpr std::string_view AnnotationClass = "annotation";
inline constexpr std::string_view FootnoteIdPrefix = "footnote_";
inline constexpr std::string_view AnnotationIdPrefix = "note_";
inline constexpr std::string_view ContentAttribute = "data-content";
inline constexpr std::string_view AuthorAttribute = "data-author";
inline constexpr std::string_view FootnoteTableId = "divfootnotetable";
inline constexpr std::string_view FootnotePrintForm = "<sup>%ld</sup>";

// Images: the widest display width written, and the ePub wrapper.
inline constexpr double MaxImageDisplayWidth = 590;
inline constexpr std::string_view EpubImageWrapperForm =
    "<span style=\"display:inline-block;text-indent:0px;vertical-align:baseline;width:%.0fpx;height:%.0fpx;\">";

// Page elements outside the saved fragment.
inline constexpr std::string_view PageHeaderId = "pageHeader";
inline constexpr std::string_view PageFooterId = "pageFooter";
inline constexpr std::string_view BodyStyleId = "bodyStyle";

// CSS pixels are this many points larger than the rich text's font sizes; the print and ePub
// forms write sizes 2 pixels smaller.
inline constexpr int FontSizeOffset = 6;
inline constexpr int PrintFontSizeReduction = 2;

// Background colours of the editing pages' highlights, never taken as text backgrounds.
inline constexpr std::string_view IgnoredBackgroundColors[] = {
    "transparent", "#ffbd4b", "rgb(255, 189, 75)", "rgb(202, 222, 238)", "#cadeee",
};

} // namespace quill::RVHTMLDialect
