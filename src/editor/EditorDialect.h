#pragma once

#include "editor/EditorVariant.h"

#include <string_view>

// What tells the three editors apart: the page commands of their life cycle, bar and history
// (each exactly as the page takes it; "%@", "%f" and "%ld" are filled by the one formatter in
// the C locale), the constants that differ, and named flags for the steps a variant adds or
// leaves out. The editor core runs every step once and reads this table; no step is written
// once per editor.
namespace quill::editor {

// The page commands of the editor's own steps.
struct EditorScripts {
    // Background: the caret saved and the reading position read.
    std::string_view saveCaretAndReadPosition;
    // Foreground: the focus and the caret given back to the page.
    std::string_view restoreFocus;
    // Close: the reading position.
    std::string_view readPosition;
    // Close in dark-night mode: the page back to white ("%@": the colour).
    std::string_view lightFilter;
    std::string_view bodyBackground;
    // After the close: the page's own tear-down, in this order (LK pages).
    std::string_view teardown[3];
    // Whether the page can undo or redo, and the commands.
    std::string_view canUndo;
    std::string_view canRedo;
    std::string_view undo;
    std::string_view redo;
    // Whether the page holds changes not yet reported (LK pages; empty: the page cannot tell).
    std::string_view pageIsDirty;
    // The font at the caret (LK pages; the rich-text page reads its style row).
    std::string_view currentFontName;
    // `closeKeyboard`: the page's height ("%f").
    std::string_view contentHeight;
    // A double tap on the page counter: the selection cleared.
    std::string_view unselect;
    // Find: the page's own search dialog (LK pages; empty: the editor's find bar), the page
    // colour when nothing is found (empty: left alone), and a replacement put in place of the
    // selected match ("%@": the HTML-escaped text) or, for an empty replacement, the match removed.
    std::string_view pageSearchDialog;
    std::string_view noMatchBackground;
    std::string_view insertReplacement;
    std::string_view deleteMatch;
    // Caret steps that differ between the pages.
    std::string_view deleteForwardKey;
    std::string_view moveToBeginOfDocument;
};

// The timer an editor runs while it is in the foreground.
enum class EditorTimer { StyleMonitor, PageCounter };

struct EditorDialect {
    EditorVariant variant;
    // The class, and the interface file its view is named after.
    std::string_view className;
    // The prefix of the bar groups' customization identifiers ("Text", "LKText", "LKOutline").
    std::string_view customizationPrefix;
    // How much larger the page's font sizes are than the sizes shown (FONTSIZEOFFSET).
    int fontSizeOffset;
    // The web view's top in the editor's view.
    double webViewY;
    // The page-counter panel: its distance from the right edge and its top in each orientation.
    double pageCounterInset;
    double pageCounterYLandscape;
    double pageCounterYPortrait;
    // The tools item's title.
    std::string_view toolsTitle;
    // The style item exists (the outline editor has none).
    bool hasStyleItem;
    // The compact close item's symbol size on phones.
    double compactCloseSymbolSize;
    EditorTimer timer;
    EditorScripts scripts;

    // --- Steps a variant adds or leaves out.
    // View load.
    bool writesSmartQuotesOff;         // the setting smartQuotesEnabled becomes NO
    bool hidesPhoneRows;               // the phone key rows hidden on phones
    bool topAlertBarHidden;            // the word-counter bar hidden at load
    bool labelsWebView;                // the web view is labelled "Editor" for accessibility
    bool pagesWebView;                 // the web view's scroll view pages without bouncing
    bool timerEvenForPreviews;         // the timer runs for a preview editor too
    bool rulerOnNarrowPads;            // the ruler follows the window on the iPad split widths
    bool styleRowsFollowTheme;         // the style rows take the dark or light look
    bool doubleTapOnPageCounter;       // a double tap on the page counter goes to the start
    bool itemsDisabledAtLoad;          // undo, redo and insert disabled once the page is asked for
    bool firesStyleMonitorAtLoad;      // the style-state poll runs once at load
    bool barLayoutAfterObservers;      // the bar laid out with the observers (not before)
    bool processWideZoom;              // the text zoom is one value for every editor of the class
    // Appearance.
    bool rulerOnAppearance;            // the ruler's margins applied again when the view appears
    bool hudUntilPageReady;            // the progress HUD shown until the page is ready
    bool resetsExportMenuFlag;         // the export-menu flag cleared when the view appears
    // Background and foreground.
    bool closesPanelsInBackground;     // popovers closed and the sizes set when going away
    bool restoresRulerInForeground;    // the bookmark and the ruler given back on return
    // Close.
    bool endsEditingFirst;             // the page's editing ended before anything else
    bool removesStyleRows;             // the style and key rows taken out of the view
    bool endsEditingLast;              // the page's editing ended after the panels close
    bool deletesDataFolder;            // the document's picture folder removed after the close
    bool releasesSynthesizer;          // `closeDocument` lets the speech synthesizer go
    // History.
    bool removesResizableViewOnUndo;   // the image frame dropped before an undo
    bool refreshesItemsAfterUndo;      // the Undo and Redo items follow the page after each
    bool refreshesItemsAfterChange;    // a refresh of the items 3 s after a change
    // Caret and keys.
    bool counterAfterJumpToTop;        // the page counter refreshed after the jump to the start
    bool counterAfterJumpToEnd;        // the page counter refreshed after the jump to the end
    bool tabMarksDirty;                // Tab shows the edit menu and marks the document itself
    bool restoresCaretAfterSpelling;   // the spell pass gives the caret back at its end
};

const EditorDialect& dialectFor(EditorVariant variant);

} // namespace quill::editor
