/*
 * Defines one constant table per editor variant and hands out the matching one by reference. The
 * Text and LKText tables are written out in full, with LKText taking its page commands from
 * LKScripts; the outline table is a copy of LKText with some fields replaced. A change to
 * LKScripts or LKTextDialect therefore reaches the outline editor too, unless the field is
 * replaced there. The tables are compile-time constants made of numbers, flags and views of string
 * literals, so they need no set-up at run time and stay valid for the whole program.
 */
#include "editor/EditorDialect.h"

namespace quill::editor {

namespace {

// The content-editable page.
constexpr EditorDialect TextDialect{
    .variant = EditorVariant::Text,
    .className = "TextViewController",
    .customizationPrefix = "Text",
    .fontSizeOffset = 6,
    .webViewY = 30,
    .pageCounterInset = 48,
    .pageCounterYLandscape = 510,
    .pageCounterYPortrait = 570,
    .toolsTitle = "Tools",
    .hasStyleItem = true,
    .compactCloseSymbolSize = 16,
    .timer = EditorTimer::StyleMonitor,
    .scripts =
        {
            .saveCaretAndReadPosition = "saveCaretSelection ();document.getElementById('content').scrollTop;",
            .restoreFocus = "document.getElementById('content').focus();restoreCaretSelection ();",
            .readPosition = "document.getElementById('content').scrollTop",
            .lightFilter = "addcss('html,img,object {-webkit-filter: invert(0) hue-rotate(360deg);}');",
            .bodyBackground = "document.body.style.backgroundColor ='%@'",
            .teardown = {},
            .canUndo = "document.queryCommandEnabled('undo')",
            .canRedo = "document.queryCommandEnabled('redo')",
            .undo = "document.execCommand('undo');",
            .redo = "document.execCommand('redo');",
            .pageIsDirty = "",
            .currentFontName = "",
            .contentHeight = "document.getElementById('content').style.height=%f",
            .unselect = "document.execCommand('unselect')",
            .pageSearchDialog = "",
            .noMatchBackground = "document.body.style.backgroundColor='white';",
            .insertReplacement = "document.execCommand('insertHTML',false,'%@')",
            .deleteMatch = "document.execCommand('delete',false,null)",
            .deleteForwardKey = "var sel = window.getSelection();sel.modify('extend', 'forward', 'character'); document.execCommand('delete');  scrollToView();",
            .moveToBeginOfDocument = "jumpCaretToTop();document.getElementById('content').scrollTop =0;",
        },
    .writesSmartQuotesOff = true,
    .hidesPhoneRows = true,
    .topAlertBarHidden = false,
    .labelsWebView = true,
    .pagesWebView = true,
    .timerEvenForPreviews = false,
    .rulerOnNarrowPads = true,
    .styleRowsFollowTheme = true,
    .doubleTapOnPageCounter = true,
    .itemsDisabledAtLoad = false,
    .firesStyleMonitorAtLoad = true,
    .barLayoutAfterObservers = false,
    .processWideZoom = true,
    .rulerOnAppearance = true,
    .hudUntilPageReady = false,
    .resetsExportMenuFlag = true,
    .closesPanelsInBackground = true,
    .restoresRulerInForeground = true,
    .endsEditingFirst = true,
    .removesStyleRows = true,
    .endsEditingLast = false,
    .deletesDataFolder = true,
    .releasesSynthesizer = true,
    .removesResizableViewOnUndo = false,
    .refreshesItemsAfterUndo = false,
    .refreshesItemsAfterChange = false,
    .counterAfterJumpToTop = false,
    .counterAfterJumpToEnd = false,
    .tabMarksDirty = true,
    .restoresCaretAfterSpelling = true,
};

// The rich-text component's scripts, shared by the two LK pages.
constexpr EditorScripts LKScripts{
    .saveCaretAndReadPosition = "tinymce.DOM.getViewPort(tinymce.activeEditor.getWin()).y",
    .restoreFocus = "tinymce.activeEditor.focus();",
    .readPosition = "tinymce.DOM.getViewPort(tinymce.activeEditor.getWin()).y",
    .lightFilter = "addcss('html,img,object {-webkit-filter: invert(0) hue-rotate(360deg);}');",
    .bodyBackground = "tinymce.activeEditor.getBody().style.backgroundColor ='%@'",
    .teardown =
        {
            "tinymce.activeEditor.windowManager.close();",
            "var el = document.getElementsByClassName('tox tox-silver-sink tox-tinymce-aux tox-platform-touch')[0]; if (el) "
            "el.style.visibility='hidden'; var tables = tinymce.activeEditor.getDoc().getElementsByTagName('table');for(var i=0; i< "
            "tables.length; i++){tables[i].style.outline='#FFFFFF solid 0px';};",
            "tinymce.activeEditor.undoManager.clear();tinymce.activeEditor.dom.destroy();",
        },
    .canUndo = "tinymce.activeEditor.undoManager.hasUndo();",
    .canRedo = "tinymce.activeEditor.undoManager.hasRedo();",
    .undo = "tinymce.activeEditor.execCommand('undo');",
    .redo = "tinymce.activeEditor.execCommand('redo');",
    .pageIsDirty = "tinymce.activeEditor.isDirty()",
    .currentFontName = "tinymce.activeEditor.queryCommandValue('fontName').replace(/'/g,'')",
    .contentHeight = "",
    .unselect = "tinymce.activeEditor.execCommand('unselect')",
    .pageSearchDialog = "tinymce.activeEditor.execCommand('SearchReplace');",
    // The LK save writes the body's colour as the paper colour: a search leaves it alone.
    .noMatchBackground = "",
    .insertReplacement = "tinymce.activeEditor.execCommand('insertHTML',false,'%@')",
    .deleteMatch = "tinymce.activeEditor.execCommand('Delete')",
    .deleteForwardKey = "var sel = window.getSelection();sel.modify('extend', 'forward', 'character'); tinymce.activeEditor.execCommand('delete');  scrollToView();",
    .moveToBeginOfDocument = "tinymce.activeEditor.getBody().firstChild.scrollIntoView();",
};

// The designated initialisers must follow the order of the struct's declaration. A field left out
// would silently become false, zero or empty, so a new flag should be set here and in TextDialect.
// With a font offset of 0 a shown size of 12 is also 12 in the page, where the Text page's offset
// of 6 makes it 18.
constexpr EditorDialect LKTextDialect{
    .variant = EditorVariant::LKText,
    .className = "LKTextViewController",
    .customizationPrefix = "LKText",
    .fontSizeOffset = 0,
    .webViewY = 24,
    .pageCounterInset = 48,
    .pageCounterYLandscape = 410,
    .pageCounterYPortrait = 510,
    .toolsTitle = "Text Tools",
    .hasStyleItem = true,
    .compactCloseSymbolSize = 16,
    .timer = EditorTimer::PageCounter,
    .scripts = LKScripts,
    .writesSmartQuotesOff = false,
    .hidesPhoneRows = false,
    .topAlertBarHidden = true,
    .labelsWebView = false,
    .pagesWebView = false,
    .timerEvenForPreviews = false,
    .rulerOnNarrowPads = false,
    .styleRowsFollowTheme = false,
    .doubleTapOnPageCounter = false,
    .itemsDisabledAtLoad = true,
    .firesStyleMonitorAtLoad = false,
    .barLayoutAfterObservers = true,
    .processWideZoom = false,
    .rulerOnAppearance = false,
    .hudUntilPageReady = true,
    .resetsExportMenuFlag = false,
    .closesPanelsInBackground = false,
    .restoresRulerInForeground = false,
    .endsEditingFirst = false,
    .removesStyleRows = false,
    .endsEditingLast = true,
    .deletesDataFolder = false,
    .releasesSynthesizer = true,
    .removesResizableViewOnUndo = true,
    .refreshesItemsAfterUndo = true,
    .refreshesItemsAfterChange = false,
    .counterAfterJumpToTop = true,
    .counterAfterJumpToEnd = true,
    .tabMarksDirty = false,
    .restoresCaretAfterSpelling = false,
};

// The lambda is called on the spot, which lets the table be built by statements and still be a
// compile-time constant. It depends on both tables above, so it has to stay below them.
constexpr EditorDialect LKOutlineDialect = [] {
    // Every field not assigned below keeps its LKText value, so a change to LKTextDialect has to
    // be right for the outline editor or be replaced here.
    EditorDialect dialect = LKTextDialect;
    // Without this line the copy would still call itself LKText, and code that chooses by the
    // table's variant would treat the outline page as the text page.
    dialect.variant = EditorVariant::LKOutline;
    dialect.className = "LKOutlineViewController";
    dialect.customizationPrefix = "LKOutline";
    // The counter panel stands 36 from the right edge instead of 48, which is 12 closer; its tops
    // of 410 and 510 are inherited.
    dialect.pageCounterInset = 36;
    dialect.hasStyleItem = false;
    dialect.compactCloseSymbolSize = 14;
    // Only the preview rule changes. The kind of timer stays PageCounter, as in the LKText table.
    dialect.timerEvenForPreviews = true;
    // The outline editor is the one variant whose closeDocument keeps the speech synthesizer.
    dialect.releasesSynthesizer = false;
    // Set for this variant alone. The refresh after an undo is inherited, so the outline's items
    // are updated on both occasions.
    dialect.refreshesItemsAfterChange = true;
    // The jump uses the Text page's command, so the outline page must provide jumpCaretToTop and
    // an element with the id "content". The scripts here are a copy, so LKScripts keeps its own
    // command for LKText. Editing the Text command changes the outline's jump as well.
    dialect.scripts.moveToBeginOfDocument = TextDialect.scripts.moveToBeginOfDocument;
    // Both counter refreshes are switched off again, which leaves LKText as the only variant that
    // updates the page counter after a jump to the start or the end.
    dialect.counterAfterJumpToTop = false;
    dialect.counterAfterJumpToEnd = false;
    return dialect;
}();

} // namespace

// The reference is to a constant that lives as long as the program, so a caller may keep it
// instead of asking again.
const EditorDialect& dialectFor(EditorVariant variant)
{
    // There is no default label, so a compiler that checks enum switches can warn when a new
    // variant has no case.
    switch (variant) {
    case EditorVariant::LKText: return LKTextDialect;
    case EditorVariant::LKOutline: return LKOutlineDialect;
    case EditorVariant::Text: break;
    }
    // Text arrives here through its break. A value outside the enum would land here too, so the
    // function returns a valid table on every path.
    return TextDialect;
}

} // namespace quill::editor
