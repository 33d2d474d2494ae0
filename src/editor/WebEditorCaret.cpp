#include "editor/WebEditorController.h"

#include "editor/EditorFormatting.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIMenuController.h"

#include <glib.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Caret steps and selection commands: each is one script in the page or one of the browser's
// editing commands. The pad, the arrow keys, the tools menu and the page's Tab end here.
namespace quill::editor {

namespace fd = quill::platform::foundation;

namespace {

// The word pattern's character class: letters, digits, hyphen, underscore, the three
// apostrophes and the Latin letters with diacritics.
constexpr const char* WordClass =
    "a-z0-9-_’'‘ÆÐƎƏƐƔĲŊŒẞÞǷȜæðǝəɛɣĳŋœĸſßþƿȝĄƁÇĐƊĘĦĮƘŁØƠŞȘŢȚŦŲƯY̨Ƴąɓçđɗęħįƙłøơşșţțŧųưy̨ƴÁÀÂÄǍĂĀÃÅǺĄÆǼǢƁĆĊĈČÇĎḌĐƊÐÉÈĖÊËĚĔĒĘẸƎƏƐĠĜǦĞĢƔáàâä"
    "ǎăāãåǻąæǽǣɓćċĉčçďḍđɗðéèėêëěĕēęẹǝəɛġĝǧğģɣĤḤĦIÍÌİÎÏǏĬĪĨĮỊĲĴĶƘĹĻŁĽĿʼNŃN̈ŇÑŅŊÓÒÔÖǑŎŌÕŐỌØǾƠŒĥḥħıíìiîïǐĭīĩįịĳĵķƙĸĺļłľŀŉńn̈ňñņŋóòôöǒŏōõőọøǿơœŔŘŖŚŜŠŞȘṢ"
    "ẞŤŢṬŦÞÚÙÛÜǓŬŪŨŰŮŲỤƯẂẀŴẄǷÝỲŶŸȲỸƳŹŻŽẒŕřŗſśŝšşșṣßťţṭŧþúùûüǔŭūũűůųụưẃẁŵẅƿýỳŷÿȳỹƴźżžẓ";

} // namespace

bool WebEditorController::evaluateCaretStep(const std::string& script)
{
    if (!webViewEditor())
        return false;
    return evaluateSynchronously(script, PageQueryTimeout).has_value();
}

void WebEditorController::cursorForward()
{
    evaluateCaretStep("var sel = window.getSelection();if(sel.isCollapsed) {sel.modify('move', 'forward', 'character');} else "
                      "{sel.modify('extend', 'forward', 'character');} scrollToView();");
}

void WebEditorController::cursorBack()
{
    evaluateCaretStep("var sel = window.getSelection();if(sel.isCollapsed) {sel.modify('move', 'backward', 'character');} else "
                      "{sel.modify('extend', 'backward', 'character');}scrollToView();");
}

void WebEditorController::cursorDown() { evaluateCaretStep("var sel = window.getSelection();sel.modify('move', 'forward', 'line');scrollToView();"); }

void WebEditorController::cursorUp() { evaluateCaretStep("var sel = window.getSelection();sel.modify('move', 'backward', 'line');scrollToView();"); }

// Left and right follow the writing direction: under right-to-left, left moves forward.
void WebEditorController::cursorFwd() { formatting().isRTLLanguage ? cursorBack() : cursorForward(); }

void WebEditorController::cursorBwd() { formatting().isRTLLanguage ? cursorForward() : cursorBack(); }

void WebEditorController::deleteForwardKey()
{
    evaluateCaretStep(std::string(dialect_.scripts.deleteForwardKey));
    updatePageUpDownControl();
    documentIsDirty();
}

void WebEditorController::moveToBeginOfDocument()
{
    evaluateCaretStep(std::string(dialect_.scripts.moveToBeginOfDocument));
    if (dialect_.counterAfterJumpToTop)
        updatePageUpDownControl();
}

void WebEditorController::jumpCaretToTop() { evaluateCaretStep("jumpCaretToTop();document.body.scrollTop =0;"); }

void WebEditorController::magicCursorLeft2Tap() { evaluateCaretStep("rangy.getSelection().move('word', -1);"); }

void WebEditorController::magicCursorRight2Tap() { evaluateCaretStep("rangy.getSelection().move('word', 1);"); }

void WebEditorController::selectWord()
{
    const std::string c = WordClass;
    evaluateCaretStep("var sel = window.getSelection();if(sel.isCollapsed) {rangy.getSelection().expand('word', {wordRegex: /[" + c + "]+(['\\-][" + c +
                      "]+)*/gi});scrollToView();} else {sel.collapseToStart();} scrollToView();");
}

void WebEditorController::magicCursor2Tap()
{
    if (formatting().hasSelection())
        selectWord();
    else
        evaluateCaretStep("var sel = window.getSelection();sel.collapseToStart(); scrollToView();");
    magicCursorButtonHighlighted = !magicCursorButtonHighlighted;
    if (magicCursorButtonHighlighted)
        showMenu();
}

void WebEditorController::increaseFontSizeKcommand() { formatting().increaseFontSizeKcommand(); }

void WebEditorController::decreaseFontSizeKcommand() { formatting().decreaseFontSizeKcommand(); }

// One of the browser's editing commands on the page; sent only when the browser says in time
// that it can run it now; false when it was not sent.
bool WebEditorController::sendEditingCommand(const char* command)
{
    auto view = webViewEditor();
    if (!view || !view->realWebView().canExecuteEditingCommand(command, 1.0) || !view->realWebView().executeEditingCommand(command))
        return false;
    sentEditingCommands.emplace_back(command);
    return true;
}

void WebEditorController::moveToEndOfDoc()
{
    if (!sendEditingCommand("MoveToEndOfDocument"))
        return;
    if (dialect_.counterAfterJumpToEnd)
        updatePageUpDownControl();
    dismissProgressHUD();
}

void WebEditorController::selectLine()
{
    if (sendEditingCommand("SelectLine"))
        showMenu();
}

void WebEditorController::selectParagraph()
{
    if (sendEditingCommand("SelectParagraph"))
        showMenu();
}

void WebEditorController::selectSentence()
{
    if (sendEditingCommand("SelectSentence"))
        showMenu();
}

void WebEditorController::selectToEndOfDoc() { sendEditingCommand("MoveToEndOfDocumentAndModifySelection"); }

void WebEditorController::selectToStartOfDoc()
{
    if (sendEditingCommand("MoveToBeginningOfDocumentAndModifySelection"))
        showMenu();
}

// The rich-text editor shows the menu and marks the document whether or not the tab went in;
// the LK pages report their own change.
void WebEditorController::insertTabKey()
{
    const bool sent = sendEditingCommand("InsertTab");
    if (!dialect_.tabMarksDirty)
        return;
    if (sent)
        showMenu();
    documentIsDirty();
}

void WebEditorController::showMenu()
{
    if (isTypewriterMode)
        return;
    fd::cancelPreviousPerformRequests(this, "showMenuTask", fd::Value());
    performLater("showMenuTask", 1.2, &WebEditorController::showMenuTask);
}

// The edit menu near the caret; nothing with only a caret.
void WebEditorController::showMenuTask()
{
    if (formatting().hasSelection())
        return;
    auto answer = evaluateSynchronously("getCaretEditorPosition()", PageQueryTimeout);
    double x = 0, y = 0;
    if (!answer || std::sscanf(answer->c_str(), " { %lf , %lf }", &x, &y) != 2)
        return;
    platform::ui::CGPoint point{x, y};
    if ((x > 712 && !isOrientationLandscape) || (x > 974 && isOrientationLandscape)) {
        point = {50, y};
    } else {
        point = y < 0 ? platform::ui::CGPoint{x + 8, 50} : platform::ui::CGPoint{x, y};
        if (point.x == 0)
            return;
    }
    lastMenuPoint = platform::ui::CGPoint{point.x, point.y + 8};
}

// A drag on the pad: one step per update in the drag's direction, when the drag is straight.
void WebEditorController::pan(double vx, double vy)
{
    auto cancelSteps = [this] {
        for (const char* selector : {"cursorFwd", "cursorBwd", "cursorUpp", "cursorDownn"})
            fd::cancelPreviousPerformRequests(this, selector, fd::Value());
    };
    if (vx > 0 && vy == 0) {
        cancelSteps();
        performLater("cursorFwd", 0.013, &WebEditorController::cursorFwd);
        lastPanX = vx;
        lastPanY = vy;
    } else if (vx < 0 && vy == 0) {
        cancelSteps();
        performLater("cursorBwd", 0.013, &WebEditorController::cursorBwd);
        lastPanX = vx;
        lastPanY = vy;
    } else if (vy > 0 && vx == 0) {
        cancelSteps();
        performLater("cursorDownn", 0.04, &WebEditorController::cursorDownn);
    } else if (vy < 0 && std::fabs(vx) <= 10) {
        cancelSteps();
        performLater("cursorUpp", 0.04, &WebEditorController::cursorUpp);
    } else {
        lastPanX = vx;
        lastPanY = vy;
    }
}

void WebEditorController::pan2(double translationX)
{
    evaluateCaretStep(translationX > lastPanX ? "rangy.getSelection().move('word', 1);" : "rangy.getSelection().move('word', -1);");
    lastPanX = translationX;
}

void WebEditorController::panningDismissKeyboard()
{
    if (isEditing())
        closeKeyboard();
}

// The page's spell checking, in the locale's language (the browser's dictionaries).
void WebEditorController::updateSCheck(bool enabled)
{
    auto view = webViewEditor();
    if (!view)
        return;
    std::string locale = "en_US";
    if (const char* const* names = g_get_language_names(); names && names[0]) {
        std::string name = names[0];
        name = name.substr(0, name.find_first_of(".@"));
        if (!name.empty() && name != "C" && name != "POSIX")
            locale = name;
    }
    view->realWebView().setSpellChecking(enabled, locale);
}

// The whole-document spell pass. The browser checks a word once the caret has left it, so the
// caret walks the text word by word (at most 50,000 steps) in one page call whose steps let the
// page's event loop turn between them; the editor waits for the walk's end, then puts the
// caret and the scroll position back.
void WebEditorController::checkDocSpelling()
{
    evaluateCaretStep("jumpCaretToTop();");
    auto text = evaluateSynchronously("document.getElementById('content').innerText", PageQueryTimeout);
    std::size_t words = 0;
    bool inWord = false;
    for (unsigned char c : text.value_or("")) {
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    const std::size_t steps = std::min<std::size_t>(words, 50000);
    if (steps > 0 &&
        evaluateCaretStep(fd::format("(function(n){var sel=window.getSelection();var pass=window.quillSpellPass={done:false,steps:0};"
                                     "function step(){if(pass.steps<n){sel.modify('move','forward','word');pass.steps++;setTimeout(step,0);}"
                                     "else{pass.done=true;}}step();return n;})(%ld)",
                                     static_cast<long>(steps)))) {
        // About 2 ms a step; the wait ends at the walk's end, or when the page stops answering.
        auto& loop = fd::RunLoop::main();
        const fd::Date deadline = loop.now().dateByAddingTimeInterval(5.0 + 0.01 * static_cast<double>(steps));
        while (loop.now() < deadline) {
            auto done = evaluateSynchronously("window.quillSpellPass ? window.quillSpellPass.done : true", PageQueryTimeout);
            if (!done || *done == "true")
                break;
            loop.runOnce(0.02);
        }
    }
    if (auto offset = evaluateSynchronously("window.pageYOffset", PageQueryTimeout); offset && webViewEditor())
        webViewEditor()->scrollView().setContentOffset(0, std::strtod(offset->c_str(), nullptr));
    if (dialect_.restoresCaretAfterSpelling)
        evaluateCaretStep("restoreCaretSelection ();");
    dismissProgressHUD();
}

} // namespace quill::editor
