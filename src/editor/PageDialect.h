#pragma once

#include "editor/EditorVariant.h"

#include <string_view>

// What tells the three editors apart in their page handling: the counter and its buttons, the
// jump dialog, the ruler and paper margins, the size-change steps, the modes and read aloud.
// The scripts are exactly as the page takes them ("%ld", "%f", "%@" filled by the formatter in
// the C locale); the flags name the steps a variant adds or leaves out. The steps themselves are
// written once, in the editor core.
namespace quill::editor {

struct PageDialect {
    // --- Page counter and buttons.
    // The scroll answer "offset_height" (empty: the page reports its scrolling itself).
    std::string_view scrollNumbers;
    std::string_view scrollTo;         // the page buttons ("%ld")
    std::string_view unselect;         // the page buttons and the jump dialog
    std::string_view jumpScroll;       // the jump ("%ld")
    bool counterHidesFirst;            // the panel hidden before the checks
    bool counterPanelOnlyOnPad;        // the panel shown only on a pad
    bool counterHiddenOnPhone;         // hidden on a phone in either orientation (else only landscape)
    bool refreshesItemsBeforeHide;     // Undo and Redo follow the page on every refresh
    bool refreshesItemsWhenShown;      // ... only when the panel stays visible
    bool lkPageButtons;                // the image frame dropped, the scroll numbers asked again
    bool jumpAsksContentHeight;        // the dialog asks the page's content height
    bool jumpDismissesKeyboard;
    bool jumpSetsContentHeight;        // the page's height set before the jump
    bool jumpUnselectsWhenEditing;
    bool jumpIsAsynchronous;           // the jump waits for nothing and refreshes the counter after
    double jumpFrameY;
    // --- Ruler and paper margins.
    bool paperMarginsInInches;         // the popover's values are inches (else centimetres)
    bool paperMarginsStoreLeftRight;   // the LK left and right margins stored in the settings
    std::string_view paperMargin[4];   // LK: the body's margins ("%.2f")
    std::string_view rulerMarginStyle; // the ruler's margins on the page ("%.2f", "%.2f")
    bool jumpAlsoScrollsWindow;        // the jump's script is followed by the window's scroll
    bool rulerSetsBarItems;            // the LK ruler also sets the left bar items
    bool bannerFadesOut;               // the banner's alpha 0 when it ends
    // --- Size change.
    bool endsEditingOnResize;
    bool outlineWidthScripts;
    bool resizeShowsRuler;
    std::string_view resizeHeights;    // the page's heights after a resize
    bool resizeHeightsSynchronous;
    // --- Modes.
    std::string_view textSizeAdjust;   // "%ld%%"
    std::string_view readOnly;         // full screen
    std::string_view editable;         // leaving full screen
    std::string_view readOnlyRTF;      // leaving full screen with a read-only RTF document
    std::string_view typewriterHeights;
    double typewriterHeight;
    double typewriterExitY;
    std::string_view typewriterUnselect;
    std::string_view typewriterFocus;
    std::string_view bodyBackground;   // night modes ("%@")
    bool lkWordCounterBar;             // switching the counter also shows or hides the bar
    bool hasSmartQuotes;
    // --- Read aloud.
    std::string_view selectedText;
    std::string_view wholeText;
    std::string_view scrollPosition;
    std::string_view restoreScroll;    // "%ld"
    std::string_view removeSelection;
    bool selectionSplitsSentences;     // ". " becomes a line feed in a selection
    bool cursorTextLineFeedsStop;      // line feeds become full stops in a reading from the caret
    bool readingShowsMenu;             // the speech menu shown after queueing
};

const PageDialect& pageDialectFor(EditorVariant variant);

} // namespace quill::editor
