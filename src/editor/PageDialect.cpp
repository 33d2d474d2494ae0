/*
 * Builds the table of page scripts and step flags for the three editor variants. text() fills the
 * entry for the content-editable page, and lk() fills both TinyMCE entries, with its argument
 * switching the points where the outline page differs. pageDialectFor picks the finished entry by
 * variant. The scripts are format strings, so a caller has to supply values that fit the
 * placeholders of the entry it got.
 */
#include "editor/PageDialect.h"

namespace quill::editor {

namespace {

// Takes two numbers, for the content element and for the body, while LKContainerHeight takes one.
// Both kinds of script are stored in resizeHeights and typewriterHeights, so the number of
// placeholders there depends on the variant.
constexpr std::string_view ContentHeights = "document.getElementById('content').style.height=%f;document.body.style.height=%f";
constexpr std::string_view ContentScroll = "document.getElementById('content').scrollTop =%ld;";
constexpr std::string_view LKScroll = "tinymce.activeEditor.getWin().scrollTo(0, %ld);";
constexpr std::string_view LKUnselect = "tinymce.activeEditor.execCommand('unselect')";
constexpr std::string_view LKContainerHeight =
    "tinymce.activeEditor.dom.setStyle(tinymce.activeEditor.getContentAreaContainer(),'height', '%fpx');";
constexpr std::string_view ContentMarginStyle =
    "document.getElementById('content').style.marginLeft='%.2fcm';document.getElementById('content').style.marginRight='%.2fcm';";
// The LK pages have no `content` element: their ruler styles the editing component's body, as
// their paper-margin callback does.
constexpr std::string_view LKMarginStyle =
    "tinymce.activeEditor.getBody().style.marginLeft ='%.2fcm';tinymce.activeEditor.getBody().style.marginRight ='%.2fcm';";

// Fields set from `outline` or `!outline` are where the two TinyMCE pages part; the rest are the
// same for both. A new difference between them belongs in this function as such a field.
PageDialect lk(bool outline)
{
    PageDialect d{};
    // Joins two numbers into one string: a scroll offset of 120 and a body height of 3400 give
    // "120_3400".
    d.scrollNumbers = "tinymce.DOM.getViewPort(tinymce.activeEditor.getWin()).y +'_'+ tinymce.activeEditor.getBody().scrollHeight;";
    d.scrollTo = LKScroll;
    d.unselect = LKUnselect;
    d.jumpScroll = outline ? ContentScroll : LKScroll;
    // The outline page scrolls in the editing component's window, as its page buttons and its
    // counter's numbers do: the jump counts the pages of that window's height too and also
    // scrolls that window, or it would not move.
    d.jumpAlsoScrollsWindow = outline;
    d.counterHidesFirst = outline;
    d.counterPanelOnlyOnPad = !outline;
    d.counterHiddenOnPhone = true;
    d.refreshesItemsBeforeHide = !outline;
    d.refreshesItemsWhenShown = outline;
    d.lkPageButtons = true;
    d.jumpAsksContentHeight = outline;
    d.jumpDismissesKeyboard = outline;
    d.jumpSetsContentHeight = outline;
    d.jumpUnselectsWhenEditing = !outline;
    d.jumpIsAsynchronous = !outline;
    d.jumpFrameY = 24;
    d.paperMarginsInInches = false;
    d.paperMarginsStoreLeftRight = !outline;
    // The array order is left, right, top, bottom. Each script takes one value in centimetres, so
    // 2.5 is sent as '2.50cm', in keeping with paperMarginsInInches being false.
    d.paperMargin[0] = "tinymce.activeEditor.getBody().style.marginLeft ='%.2fcm'";
    d.paperMargin[1] = "tinymce.activeEditor.getBody().style.marginRight ='%.2fcm'";
    d.paperMargin[2] = "tinymce.activeEditor.getBody().style.marginTop ='%.2fcm'";
    d.paperMargin[3] = "tinymce.activeEditor.getBody().style.marginBottom ='%.2fcm'";
    d.rulerMarginStyle = LKMarginStyle;
    d.rulerSetsBarItems = true;
    d.bannerFadesOut = true;
    d.endsEditingOnResize = false;
    d.outlineWidthScripts = outline;
    d.resizeShowsRuler = false;
    d.resizeHeights = LKContainerHeight;
    d.resizeHeightsSynchronous = true;
    // The doubled percent sign becomes a single one when formatted: 120 gives '120%'.
    d.textSizeAdjust = "tinymce.activeEditor.getBody().style.webkitTextSizeAdjust='%ld%%'";
    d.readOnly = "tinymce.activeEditor.mode.set('readonly');";
    d.editable = "tinymce.activeEditor.mode.set('design');";
    // Here a read-only RTF document gets the same design mode as any other on leaving full screen;
    // text() instead sets contentEditable to false for it.
    d.readOnlyRTF = d.editable;
    d.typewriterHeights = LKContainerHeight;
    d.typewriterHeight = 108.0;
    d.typewriterExitY = 0;
    d.typewriterUnselect = LKUnselect;
    d.typewriterFocus = "tinymce.activeEditor.focus();";
    d.bodyBackground = "tinymce.activeEditor.getBody().style.backgroundColor ='%@'";
    d.lkWordCounterBar = true;
    d.hasSmartQuotes = true;
    d.selectedText = "tinymce.activeEditor.selection.getContent({format : 'text'});";
    d.wholeText = "tinymce.activeEditor.getContent({ format: 'text' })";
    d.scrollPosition = "tinymce.DOM.getViewPort(tinymce.activeEditor.getWin()).y";
    d.restoreScroll = LKScroll;
    d.removeSelection = "tinymce.activeEditor.execCommand('unselect');";
    d.selectionSplitsSentences = outline;
    d.cursorTextLineFeedsStop = !outline;
    d.readingShowsMenu = !outline;
    return d;
}

PageDialect text()
{
    // The braces set each field to false, zero or an empty view, and text() relies on that for
    // what it does not assign. An empty scrollNumbers means there is no script to ask for the
    // scroll position, and the four paperMargin scripts stay empty too.
    PageDialect d{};
    d.scrollTo = ContentScroll;
    d.unselect = "document.execCommand('unselect')";
    d.jumpScroll = ContentScroll;
    d.counterHidesFirst = true;
    d.jumpAsksContentHeight = true;
    d.jumpDismissesKeyboard = true;
    d.jumpSetsContentHeight = true;
    d.jumpFrameY = 30;
    d.paperMarginsInInches = true;
    d.rulerMarginStyle = ContentMarginStyle;
    d.endsEditingOnResize = true;
    d.resizeShowsRuler = true;
    d.resizeHeights = ContentHeights;
    d.textSizeAdjust = "document.getElementById('content').style.webkitTextSizeAdjust='%ld%%'";
    d.readOnly = "document.getElementById('content').contentEditable=false";
    d.editable = "document.getElementById('content').contentEditable=true";
    d.readOnlyRTF = "document.getElementById('content').contentEditable=false";
    d.typewriterHeights = ContentHeights;
    d.typewriterHeight = 130.0;
    d.typewriterExitY = 30;
    d.typewriterUnselect = "document.execCommand('unselect')";
    d.typewriterFocus = "document.getElementById('content').focus();";
    d.bodyBackground = "document.body.style.backgroundColor ='%@'";
    // A script's value is that of its last statement, so this yields the selected text and not the
    // selection object.
    d.selectedText = "var sel = window.getSelection();sel.toString();";
    d.wholeText = "document.body.innerText";
    d.scrollPosition = "document.getElementById('content').scrollTop";
    d.restoreScroll = "document.getElementById('content').scrollTop = %ld;";
    d.removeSelection = "document.execCommand('unselect');";
    d.selectionSplitsSentences = true;
    return d;
}

} // namespace

const PageDialect& pageDialectFor(EditorVariant variant)
{
    // Built once, on the first call. The views point at string literals, so the returned reference
    // and its scripts stay valid for the life of the program. The variant's number is used as the
    // index without a check: the enumerators must run 0, 1, 2 in the order text, LK text, LK
    // outline, and reordering them means reordering this list.
    static const PageDialect dialects[3] = {text(), lk(false), lk(true)};
    return dialects[static_cast<int>(variant)];
}

} // namespace quill::editor
