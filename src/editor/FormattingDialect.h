#pragma once

#include "editor/EditorVariant.h"

#include <array>
#include <string_view>

// The page commands of the formatting code, one table per editor: the rich-text page takes the
// browser's own editing commands, the LK pages those of their editing component. Every string
// is exactly what the page gets ("%@", "%d", "%ld", "%f" and "%.2f" are filled by the one
// formatter in the C locale, every text argument escaped for a single-quoted JS string first).
// The formatting steps are written once and read their commands here.
namespace quill::editor {

// The scripts of one style command of the other-style list (after the clearing it may start
// with); empty when the command has none.
struct StyleCodeScripts {
    bool removesStyleFirst;
    std::string_view script;
};

struct FormattingScripts {
    // Character formatting.
    std::string_view fontNameQuery;      // the font at the caret, single quotes taken out
    std::string_view fontNameCommand;    // "%@": the font name
    std::string_view collapsedQuery;     // answers 1/true for a caret, 0/false for a range
    std::string_view foreColorCommand;   // "%@": the colour, then 60 blanks
    std::string_view backColorCommand;   // "%@": the highlight colour
    std::string_view paperColorCommand;  // "%@": the paper colour
    std::string_view foreColorQuery;
    std::string_view backColorQuery;     // the highlight at the caret
    std::string_view sizeCommand;        // "%d": the page size
    std::string_view pageFontSizeQuery;  // the page's size at the caret
    std::string_view queryStatePrefix;   // "…queryCommandState('" + name + "')"
    // Paragraphs.
    std::array<std::string_view, 6> alignments; // codes 0..5 (4 and 5 change the direction)
    std::string_view rtlWholeText;       // the whole text right-aligned (keyboard language)
    std::string_view restoreBeforeAlignment; // empty: none
    std::string_view lineSpacing;        // "%.2f" (rich text) or "%f" (LK)
    std::string_view paragraphSpacing;   // "%.2f" or "%f"
    std::string_view leftIndent;         // "%ld"; LK: the indent command (positive values)
    std::string_view leftOutdent;        // LK: values of 0 or less; empty on the rich-text page
    std::string_view firstLineIndent;    // setter: "%.1f" or "%f"
    std::string_view userStyleIndent;    // user and default style: "%.2f"
    std::string_view userStyleLineSpacing; // "%@" (formatted) or "%f"
    std::string_view userStyleParagraphSpacing; // "%@" (formatted) or "%f"
    bool userStyleSpacingBefore;         // the style's spacing before is applied
    bool userStylePlaceholder;           // the empty-selection placeholder runs first
    bool userStyleAsync;                 // the default style's commands go without waiting
    // Clearing and the style codes.
    std::string_view removeFormat;       // LK: the whole clearing; rich text: its step 5
    std::string_view highlightRemoval;   // transparent highlight
    std::string_view insertHTMLPrefix;   // "document.execCommand(" or "tinymce.activeEditor.execCommand("
    std::array<StyleCodeScripts, 19> styleCodes;
    std::array<std::string_view, 3> highlightSet; // codes 6, 7, 8
};

const FormattingScripts& formattingScriptsFor(EditorVariant variant);

// The page's answer for the highlight colours of codes 6, 7 and 8.
inline constexpr std::array<std::string_view, 3> HighlightAnswers{"rgb(255, 255, 0)", "rgb(152, 251, 152)", "rgb(255, 0, 0)"};

// The empty-selection placeholder: with nothing selected, an empty span is put at the caret
// and selected, so that what follows formats the text typed next.
inline constexpr std::string_view EmptySelectionPlaceholder =
    "var sel = window.getSelection();if(sel.isCollapsed) {document.execCommand('insertHTML','false','<span>\xEF\xBB\xBF</span>');"
    "sel.modify('extend', 'backward', 'character');scrollToView();}";

} // namespace quill::editor
