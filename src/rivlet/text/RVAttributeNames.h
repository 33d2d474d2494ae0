#pragma once

#include "platform/graphics/TextAttributes.h"

#include <string_view>

// The attribute names of the rich-text model: what the HTML and RTF readers write into an
// attributed string and its writers read back. A key that is absent means the property is not
// set; no producer writes an empty value.
namespace quill {

using platform::graphics::kCTFontAttributeName;
using platform::graphics::kCTForegroundColorAttributeName;
using platform::graphics::kCTForegroundColorFromContextAttributeName;
using platform::graphics::kCTKernAttributeName;
using platform::graphics::kCTParagraphStyleAttributeName;
using platform::graphics::kCTRunDelegateAttributeName;
using platform::graphics::kCTSuperscriptAttributeName;
using platform::graphics::kCTUnderlineStyleAttributeName;
using platform::graphics::NSAttachmentAttributeName;
using platform::graphics::NSBackgroundColorAttributeName;

inline constexpr std::string_view RVLinkAttribute = "NSLink";                   // URL object
inline constexpr std::string_view RVGUIDAttribute = "RVGUID";                   // string, one per link element
inline constexpr std::string_view RVAnchorAttribute = "RVAnchor";               // anchor name
inline constexpr std::string_view RVLinkHighlightColorAttribute = "RVLinkHighlightColor"; // colour
inline constexpr std::string_view RVStrikeOutAttribute = "RVStrikethrough";     // boolean number
inline constexpr std::string_view RVHeaderLevelAttribute = "RVHeaderLevel";     // integer 1 to 6
inline constexpr std::string_view RVTextListsAttribute = "RVTextLists";         // list styles, outermost first
inline constexpr std::string_view RVTextIsListAttribute = "RVIsList";           // list styles, innermost last
inline constexpr std::string_view RVTextEndOfListAttribute = "RVEndOfList";     // the string "RVEndOfList"
inline constexpr std::string_view RVTextEndOfAllOpenedLists = "RVTextEndOfAllOpenedLists"; // the same string
inline constexpr std::string_view RVFieldAttribute = "RVField";                 // the string "RVField"
inline constexpr std::string_view RVListEndAttribute = "LISTEND";               // "1"
inline constexpr std::string_view RVListSublevelEndAttribute = "LIST_SUBLEVEL_END"; // "1"
inline constexpr std::string_view RVTextBlocksAttribute = "RVTextBlocks";       // text blocks, outermost first
inline constexpr std::string_view RVPageBreakAttribute = "RVPageBreak";         // boolean number YES
inline constexpr std::string_view RVHorizontalRuleStyleAttribute = "RVHorizontalRuleStyle"; // boolean YES
inline constexpr std::string_view RVTextIsFootnoteTableAttribute = "RVBeginFootnoteTable"; // "1" or "-1"
inline constexpr std::string_view RVShadowsAttribute = "RVShadows";             // shadows of text-shadow
inline constexpr std::string_view RVAttachmentParagraphSpacingAttribute = "RVAttachmentParagraphSpacing";
inline constexpr std::string_view RVBackgroundStrokeColorAttribute = "RVBackgroundStrokeColor";
inline constexpr std::string_view RVBackgroundStrokeWidthAttribute = "RVBackgroundStrokeWidth";
inline constexpr std::string_view RVBackgroundCornerRadiusAttribute = "RVBackgroundCornerRadius";
inline constexpr std::string_view RVCustomAttributesAttribute = "RVCustomAttributes"; // HTML name -> value

// Table keys of RTF runs (integer numbers; the writer tests them for presence only).
inline constexpr std::string_view RVIsTableAttribute = "RVIsTable";
inline constexpr std::string_view RVIsTableRowAttribute = "RVIsTableRow";
inline constexpr std::string_view RVIsEndTableCellAttribute = "RVIsEndTableCell";
inline constexpr std::string_view RVTableCellWidthAttribute = "RVTableCellWidth";
inline constexpr std::string_view RVIsBeginTableCellAttribute = "RVIsBeginTableCell";
inline constexpr std::string_view RVIsEndTableRowAttribute = "RVIsEndTableRow";
inline constexpr std::string_view RVIsEndTableAttribute = "RVIsEndTable";

// Keys of an attachment's own attribute dictionary.
inline constexpr std::string_view RVAttachmentTypeKey = "attachmentType";       // "footnote" or "annotation"
inline constexpr std::string_view RVAnnotationAuthorKey = "annotationAuthor";

// Document-wide values, as string attributes of the first character, read by the RTF writer.
inline constexpr std::string_view RVDocumentPaperColorAttribute = "papercolor";   // "FFFFFF"
inline constexpr std::string_view RVDocumentLeftMarginAttribute = "docLeftMargin"; // centimetres
inline constexpr std::string_view RVDocumentRightMarginAttribute = "docRightMargin"; // ruler position
inline constexpr std::string_view RVDocumentTopMarginAttribute = "docTopMargin";
inline constexpr std::string_view RVDocumentBottomMarginAttribute = "docBottomMargin";
inline constexpr std::string_view RVDocumentPageHeaderAttribute = "pageHeader";   // control string
inline constexpr std::string_view RVDocumentPageFooterAttribute = "pageFooter";
inline constexpr std::string_view RVDocumentBookmarkAttribute = "xebookmark";

} // namespace quill
