/*
 * Keeps the script text of each formatting action as data, so that the code running an action
 * picks a table instead of branching on the editor. One table drives the browser through
 * document.execCommand and the page's own helper functions; the other goes mostly through
 * tinymce.activeEditor. The caller gets a table by variant, takes a field, fills its placeholder
 * if it has one and hands the result to the page. An empty string means that this editor has no
 * such step. Nothing here checks a script, so a typing slip shows only when the page runs it.
 */
#include "editor/FormattingDialect.h"

namespace quill::editor {
namespace {

// This has to be a macro: the compiler joins adjacent string literals, but a constexpr string_view
// could not be appended this way inside the tables. The blanks come after the closing semicolon,
// where JavaScript ignores them, so a colour command does the same with or without them. They
// still count in the length of the view, so comparing a filled command with the bare text would
// fail.
#define BLANKS60 "                                                            "

// Designated initialisers have to follow the declaration order of FormattingScripts, while the
// arrays go by position alone: an entry inserted into the middle of styleCodes shifts the code of
// those behind it. Index 4 starts an ordered list, and index 10 sets bold with font size 7 on
// HTML's scale of 1 to 7. highlightSet has to stay in step with HighlightAnswers: its first entry
// sets yellow, which the page reports as rgb(255, 255, 0). In sizeCommand, styleWithCSS is off
// just while changeFont runs. rtlWholeText saves the caret first, because selectAll replaces the
// selection.
constexpr FormattingScripts TextScripts{
    .fontNameQuery = "document.queryCommandValue('fontName').replace(/'/g,'')",
    .fontNameCommand = "document.execCommand('fontName', false, '%@')",
    .collapsedQuery = "var sel = window.getSelection();if(sel.isCollapsed) {1} else {0}",
    .foreColorCommand = "document.execCommand('foreColor', false, '%@');" BLANKS60,
    .backColorCommand = "document.execCommand('backColor', false, '%@');" BLANKS60,
    .paperColorCommand = "document.body.style.backgroundColor ='%@'",
    .foreColorQuery = "document.queryCommandValue('foreColor')",
    .backColorQuery = "document.queryCommandValue('backColor')",
    .sizeCommand = "document.execCommand('styleWithCSS', false, false);changeFont(%d);document.execCommand('styleWithCSS', false, true);",
    .pageFontSizeQuery = "getCurrentFontSize();",
    .queryStatePrefix = "document.queryCommandState('",
    .alignments = {"whiteSpacePreWrapOff ();document.execCommand('justifyfull');",
                   "document.execCommand('justifycenter')",
                   "document.execCommand('justifyright')",
                   "document.execCommand('justifyleft')",
                   "document.getElementById('content').style.direction='rtl';document.getElementById('paragraph').style.direction='rtl';"
                   "document.execCommand('justifyright');",
                   "document.getElementById('content').style.direction='ltr';document.getElementById('paragraph').style.direction='ltr';"
                   "document.execCommand('justifyleft');"},
    .rtlWholeText = "saveCaretSelection();document.execCommand('selectAll');document.execCommand('justifyright');"
                    "document.execCommand('unselect');restoreCaretSelection();",
    .restoreBeforeAlignment = "restoreCaretSelection ();",
    .lineSpacing = "modifyLineSpacing(%.2f);",
    .paragraphSpacing = "modifyParagraphSpacing(%.2f);",
    .leftIndent = "modifyLeftIndent(%ld)",
    .leftOutdent = "",
    .firstLineIndent = "modifyFirstLineIndent(%.1f);scrollToView();",
    .userStyleIndent = "modifyFirstLineIndent(%.2f);scrollToView();",
    .userStyleLineSpacing = "modifyLineSpacing(%@);scrollToView();",
    .userStyleParagraphSpacing = "modifyParagraphSpacing(%@);scrollToView();",
    .userStyleSpacingBefore = true,
    .userStylePlaceholder = true,
    .userStyleAsync = true,
    .removeFormat = "document.execCommand('removeFormat')",
    .highlightRemoval = "document.execCommand('backColor', false, 'transparent');",
    .insertHTMLPrefix = "document.execCommand(",
    .styleCodes = {{
        {true, ""},
        {true, ""},
        {true, ""},
        {true, ""},
        {false, "document.execCommand('insertHTML','false','<br>');document.execCommand('insertOrderedList');scrollToView();"},
        {false, "document.execCommand('insertHTML','false','<br>');document.execCommand('insertUnorderedList');scrollToView();"},
        {false, ""},
        {false, ""},
        {false, ""},
        {false, ""},
        {true, "document.execCommand('bold');document.execCommand('fontSize',false,7)"},
        {true, "document.execCommand('fontSize',false,6)"},
        {true, "document.execCommand('bold');document.execCommand('fontSize',false,5)"},
        {true, "document.execCommand('bold');document.execCommand('fontSize',false,4)"},
        {true, "document.execCommand('fontSize',false,3)"},
        {true, "document.execCommand('fontSize',false,2)"},
        {true, "document.execCommand('fontSize',false,1)"},
        {true, "makeObjectsEditable ('true');document.execCommand('justifyCenter');document.execCommand('italic');"
               "document.execCommand('fontSize',false,5);makeObjectsEditable ('false');"},
        {true, ""},
    }},
    .highlightSet = {"document.execCommand('backColor', false, 'yellow')", "document.execCommand('backColor', false, 'PaleGreen')",
                     "document.execCommand('backColor', false, 'red')"},
};

// The fields match TextScripts, but placeholders and answers differ, so code that fills or reads
// them has to suit both. collapsedQuery gives a boolean here and 1 or 0 there, and pageTruth
// accepts either form. userStyleLineSpacing takes a number through %f here and ready text through
// %@ there, so a changed placeholder needs a changed argument. Sizes carry a unit: 14 put into
// sizeCommand gives '14pt'. The indent commands carry a direction and no amount, so leftOutdent is
// filled here, while the rich-text page passes the amount to one function.
constexpr FormattingScripts LKScripts{
    .fontNameQuery = "tinymce.activeEditor.queryCommandValue('fontName').replace(/'/g,'')",
    .fontNameCommand = "tinymce.activeEditor.execCommand('fontName', false, '%@')",
    .collapsedQuery = "tinymce.activeEditor.selection.isCollapsed();",
    .foreColorCommand = "tinymce.activeEditor.execCommand('foreColor', false, '%@');" BLANKS60,
    .backColorCommand = "tinymce.activeEditor.execCommand('backColor', false, '%@');",
    .paperColorCommand = "tinymce.activeEditor.getBody().style.backgroundColor ='%@'",
    .foreColorQuery = "tinymce.activeEditor.getDoc().queryCommandValue('foreColor')",
    .backColorQuery = "tinymce.activeEditor.getDoc().queryCommandValue('backColor')",
    .sizeCommand = "tinymce.activeEditor.execCommand('FontSize', false, '%dpt');",
    .pageFontSizeQuery = "tinymce.activeEditor.queryCommandValue('fontsize')",
    .queryStatePrefix = "tinymce.activeEditor.queryCommandState('",
    .alignments = {"whiteSpacePreWrapOff ();tinymce.activeEditor.execCommand('justifyfull');",
                   "tinymce.activeEditor.execCommand('justifycenter')",
                   "tinymce.activeEditor.execCommand('justifyright')",
                   "tinymce.activeEditor.execCommand('justifyleft')",
                   "document.getElementById('content').style.direction='rtl';document.getElementById('paragraph').style.direction='rtl';"
                   "tinymce.activeEditor.execCommand('justifyright');",
                   "document.getElementById('content').style.direction='ltr';document.getElementById('paragraph').style.direction='ltr';"
                   "tinymce.activeEditor.execCommand('justifyleft');"},
    .rtlWholeText = "saveCaretSelection();tinymce.activeEditor.execCommand('selectAll');tinymce.activeEditor.execCommand('justifyright');"
                    "tinymce.activeEditor.execCommand('unselect');",
    .restoreBeforeAlignment = "",
    .lineSpacing = "tinymce.activeEditor.execCommand('LineHeight', false, '%f');",
    .paragraphSpacing = "tinymce.activeEditor.dom.setStyle(tinymce.activeEditor.selection.getNode(),'marginBottom', '%fpt');",
    .leftIndent = "tinymce.activeEditor.execCommand('indent',false,false);",
    .leftOutdent = "tinymce.activeEditor.execCommand('outdent',false,false);",
    .firstLineIndent = "tinymce.activeEditor.dom.setStyle(tinymce.activeEditor.getBody(),'textIndent', '%fcm');",
    .userStyleIndent = "tinymce.activeEditor.getBody().style.textIndent='%.2fcm'",
    .userStyleLineSpacing = "tinymce.activeEditor.execCommand('LineHeight', false, '%f');",
    .userStyleParagraphSpacing = "tinymce.activeEditor.dom.setStyle(tinymce.activeEditor.selection.getNode(),'marginBottom', '%fpt');",
    .userStyleSpacingBefore = false,
    .userStylePlaceholder = false,
    .userStyleAsync = true,
    .removeFormat = "tinymce.activeEditor.execCommand('removeFormat',false,false);",
    .highlightRemoval = "tinymce.activeEditor.execCommand('backColor', false, 'transparent');",
    .insertHTMLPrefix = "tinymce.activeEditor.execCommand(",
    .styleCodes = {{
        {true, ""},
        {true, ""},
        {true, ""},
        {true, ""},
        {false, "tinymce.activeEditor.execCommand('insertOrderedList');"},
        {false, "tinymce.activeEditor.execCommand('insertUnorderedList');"},
        {false, ""},
        {false, ""},
        {false, ""},
        {false, ""},
        {true, "tinymce.activeEditor.execCommand('bold');tinymce.activeEditor.execCommand('fontSize',false,'32pt')"},
        {true, "tinymce.activeEditor.execCommand('fontSize',false,'30px')"},
        {true, "tinymce.activeEditor.execCommand('bold');tinymce.activeEditor.execCommand('fontSize',false,'26pt')"},
        {true, "tinymce.activeEditor.execCommand('bold');tinymce.activeEditor.execCommand('fontSize',false,'24pt')"},
        {true, "tinymce.activeEditor.execCommand('fontSize',false,'20pt')"},
        {true, "tinymce.activeEditor.execCommand('fontSize',false,'18pt')"},
        {true, "tinymce.activeEditor.execCommand('fontSize',false,'10pt')"},
        {true, "tinymce.activeEditor.execCommand('justifyCenter');tinymce.activeEditor.execCommand('italic');"
               "tinymce.activeEditor.execCommand('fontSize',false,'24pt');"},
        {true, ""},
    }},
    .highlightSet = {"tinymce.activeEditor.execCommand('backcolor', false, 'yellow')",
                     "tinymce.activeEditor.execCommand('backColor', false, 'PaleGreen')",
                     "tinymce.activeEditor.execCommand('backColor', false, 'red')"},
};

} // namespace

// The tables have static storage, so the returned reference, and the views read from it, stay
// valid for the whole run and need no copy.
const FormattingScripts& formattingScriptsFor(EditorVariant variant)
{
    // Only Text is tested and every other variant gets LKScripts. A value added to EditorVariant
    // therefore lands there silently until it gets a case of its own.
    return variant == EditorVariant::Text ? TextScripts : LKScripts;
}

} // namespace quill::editor
