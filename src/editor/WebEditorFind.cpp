#include "editor/WebEditorController.h"

#include "platform/foundation/Escape.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/ui/Localization.h"

#include <cstdlib>

// Find and replace: the find bar's state and steps. The page's search object (JSL) finds,
// highlights and selects the matches; the editor keeps the counts, debounces typing and runs
// the replacements. Every text from the bar reaches the page escaped.
namespace quill::editor {

namespace fd = quill::platform::foundation;
using platform::ui::NSLocalizedString;

namespace {
constexpr std::int64_t TooManyMatches = 9999;
// How long one page call of a search or a replacement may take.
constexpr double SearchTimeout = 10.0;
} // namespace

void WebEditorController::showFindOnPage()
{
    if (!dialect_.scripts.pageSearchDialog.empty()) {
        evaluate(std::string(dialect_.scripts.pageSearchDialog));
        return;
    }
    removedFormBar = false;
    shared().isFindOnPageVisible = true;
    findBar_.findText.clear();
    scaledSlider.hidden = true;
    topAlertBarHidden = true;
    addFindOnPageBarToKeyboard();
    findFieldDidBeginEditing();
    evaluate(fd::format("document.getElementById('content').style.height=%f;document.body.style.height=%f",
                        webViewEditorHeightPortrait() + 66, webViewEditorHeightPortrait() + 66));
}

void WebEditorController::showFindAndReplace() { showFindOnPage(); }

void WebEditorController::addFindOnPageBarToKeyboard()
{
    if (isDisplayingAlert)
        return;
    if (!findBar_.loaded) {
        findBar_.loaded = true;
        buildFindBar();
    }
    syncFindBar();
}

void WebEditorController::findFieldDidBeginEditing()
{
    lowerKeyboardButtonPressed = false;
    evaluateSynchronously("if (!searchCodeLoaded) JSL.main();", SearchTimeout);
    findOnPage({});
}

void WebEditorController::findOnPageLater(const std::string& text, double delay)
{
    fd::cancelPreviousPerformRequests(this, "findOnPage:", fd::Value(text));
    std::weak_ptr<platform::ui::UIResponder> weak = weak_from_this();
    const auto generation = searchGeneration_;
    fd::performAfterDelay(this, "findOnPage:", fd::Value(text), delay, [weak, text, generation] {
        auto self = std::static_pointer_cast<WebEditorController>(weak.lock());
        if (self && self->searchGeneration_ == generation)
            self->findOnPage(text);
    });
}

// Typing searches 2 s after the last change.
void WebEditorController::findFieldTextChanged(const std::string& text)
{
    fd::cancelPreviousPerformRequests(this, "findOnPage:", fd::Value(findBar_.findText));
    findBar_.findText = text;
    findOnPageLater(text, 2.0);
}

// Return in the find or the replace field searches for the find field's text.
void WebEditorController::fieldShouldReturn()
{
    lowerKeyboardButtonPressed = false;
    findOnPageLater(findBar_.findText, 0.1);
}

void WebEditorController::findFieldShouldClear()
{
    // A search still waiting for the typing to pause is dropped with the text.
    ++searchGeneration_;
    fd::cancelPreviousPerformRequests(this, "findOnPage:", fd::Value(findBar_.findText));
    findBar_.replaceEnabled = findBar_.replaceAllEnabled = false;
    findBar_.findText.clear();
    findOnPage({});
}

void WebEditorController::fieldDidEndEditing()
{
    if (lowerKeyboardButtonPressed)
        hideFindOnPage();
}

void WebEditorController::findOnPage(const std::string& text)
{
    nTotalReplacements = 0;
    findBar_.spinning = true;
    syncFindBar();
    std::weak_ptr<platform::ui::UIResponder> weak = weak_from_this();
    const auto generation = searchGeneration_;
    fd::performAfterDelay(this, "doFindOnPageTask:", fd::Value(text), 0, [weak, text, generation] {
        auto self = std::static_pointer_cast<WebEditorController>(weak.lock());
        if (self && self->searchGeneration_ == generation)
            self->doFindOnPageTask(text);
    });
}

void WebEditorController::doFindOnPageTask(const std::string& text)
{
    if (text.empty()) {
        findBar_.spinning = false;
        findBar_.countText = "0/0";
        findBar_.controlEnabled = false;
        evaluate("JSL.clear();");
        dismissProgressHUD();
        syncFindBar();
        return;
    }
    auto answer = evaluateSynchronously("JSL.setKW('" + escapeString(text) + "');", SearchTimeout);
    // No answer in time counts as a page that cannot search.
    nTotalResults1 = answer && !answer->empty() ? std::strtoll(answer->c_str(), nullptr, 10) : -1;
    findBar_.controlEnabled = true;
    if (nTotalResults1 == TooManyMatches) {
        findBar_.countText = "+999";
        findBar_.replaceEnabled = findBar_.replaceAllEnabled = true;
    } else if (nTotalResults1 < 0) {
        findBar_.spinning = false;
        findBar_.replaceEnabled = findBar_.replaceAllEnabled = false;
        syncFindBar();
        return;
    } else if (nTotalResults1 == 0) {
        findBar_.countText = "0/0";
        findBar_.controlEnabled = false;
        shakeView();
        findBar_.replaceEnabled = findBar_.replaceAllEnabled = false;
        if (!dialect_.scripts.noMatchBackground.empty())
            evaluate(std::string(dialect_.scripts.noMatchBackground));
    } else {
        findBar_.countText = "1/" + std::to_string(nTotalResults1);
        findBar_.replaceEnabled = findBar_.replaceAllEnabled = true;
    }
    resultsIndex1 = 0;
    findBar_.spinning = false;
    dismissProgressHUD();
    syncFindBar();
}

void WebEditorController::nextprevResultsFindOnPage(int segment)
{
    if (nTotalResults1 <= 0 || !findBar_.acceptsInput)
        return;
    std::int64_t shown = resultsIndex1 + 1;
    if (segment == 2) {
        const auto old = resultsIndex1;
        resultsIndex1 = old + 1;
        if (old >= 9998 || resultsIndex1 >= nTotalResults1)
            resultsIndex1 = 0;
        shown = resultsIndex1 + 1;
        evaluate("JSL.next(1,true);");
    } else if (segment == 0) {
        const auto old = resultsIndex1;
        resultsIndex1 = old - 1;
        if (old < 1 || old > nTotalResults1) {
            resultsIndex1 = nTotalResults1 - 1;
            shown = nTotalResults1;
        } else {
            shown = old;
        }
        evaluate("JSL.next(-1,true);");
    }
    findBar_.countText = nTotalReplacements >= 1 ? fd::format("%ld/%ld %ldR", shown, nTotalResults1, nTotalReplacements)
                                                  : fd::format("%ld/%ld", shown, nTotalResults1);
    // Stepping keeps Replace as the count allows it (never enabled without a match).
    findBar_.replaceEnabled = findBar_.replaceAllEnabled = nTotalResults1 > 0;
    syncFindBar();
}

// The replacement in the page's command: HTML-escaped, then escaped for the script string. No
// element is wrapped round it, so the spaces next to the match stay as they were.
std::string WebEditorController::replacementScript(const std::string& text) const
{
    if (text.empty())
        return std::string(dialect_.scripts.deleteMatch);
    return fd::format(std::string(dialect_.scripts.insertReplacement), escapeString(fd::escapeHTMLText(text)));
}

// Selects the current match and puts the replacement in its place; false when the page had no
// current match or did not answer.
bool WebEditorController::replaceCurrentMatch()
{
    auto selected = evaluateSynchronously("JSL.replace('" + escapeString(findBar_.replaceText) + "');", SearchTimeout);
    if (!selected || *selected != "true")
        return false;
    auto inserted = evaluateSynchronously(replacementScript(findBar_.replaceText) + ";true", SearchTimeout);
    return inserted && *inserted == "true";
}

void WebEditorController::replaceOnPage()
{
    if (nTotalResults1 <= 0 || !findBar_.acceptsInput)
        return;
    if (!replaceCurrentMatch())
        return;
    documentIsDirty();
    nTotalResults1 -= 1;
    nTotalReplacements += 1;
    if (resultsIndex1 <= 48 && resultsIndex1 < nTotalResults1) {
        findBar_.countText = fd::format("%ld/%ld %ldR", resultsIndex1 + 1, nTotalResults1, nTotalReplacements);
        evaluate("JSL.nextReplace(1);");
        syncFindBar();
        return;
    }
    findBar_.replaceEnabled = findBar_.replaceAllEnabled = false;
    findBar_.lastAlert = fd::format(NSLocalizedString("%ld items replaced.", ""), nTotalReplacements);
    presentAlert("Find", findBar_.lastAlert, "OK");
    findOnPage({});
}

void WebEditorController::replaceAll()
{
    if (!findBar_.acceptsInput || nTotalResults1 < 1)
        return;
    findBar_.spinning = true;
    findBar_.acceptsInput = false;
    syncFindBar();
    if (nTotalResults1 > 50)
        platform::kestrin::KUIProgressHUD::showWithStatus(NSLocalizedString("Replacing All...", ""));
    performLater("doReplaceAllTask", 0, &WebEditorController::doReplaceAllTask);
}

// One replacement per match (at most 9999); stops at the first page call that fails or takes
// too long, or when the document closes, keeping what was replaced.
void WebEditorController::doReplaceAllTask()
{
    findBar_.acceptsInput = true;
    if (nTotalResults1 < 1) {
        findBar_.spinning = false;
        dismissProgressHUD();
        syncFindBar();
        return;
    }
    auto self = shared_from_this(); // the loop turns the run loop; the editor stays until it ends
    replacingAll_ = true;
    findBar_.acceptsInput = false;
    std::int64_t replaced = 0;
    const std::int64_t total = std::min<std::int64_t>(nTotalResults1, TooManyMatches);
    for (std::int64_t i = 0; i < total; ++i) {
        if (isClosingDocument() || receivedDocumentDidClose() || !replaceCurrentMatch())
            break;
        ++replaced;
        evaluate("JSL.next(1,true);");
    }
    replacingAll_ = false;
    findBar_.acceptsInput = true;
    if (replaced > 0)
        documentIsDirty();
    if (isClosingDocument() || receivedDocumentDidClose()) {
        dismissProgressHUD();
        return;
    }
    findOnPage({});
    findBar_.replaceEnabled = findBar_.replaceAllEnabled = false;
    findBar_.lastAlert = fd::format(NSLocalizedString("%ld items replaced.", ""), replaced);
    presentAlert("Find", findBar_.lastAlert, "Dismiss");
    findBar_.spinning = false;
    dismissProgressHUD();
    syncFindBar();
}

void WebEditorController::hideFindOnPage()
{
    shared().isFindOnPageVisible = false;
    // Searches still waiting are dropped; the page's highlights go.
    ++searchGeneration_;
    fd::cancelPreviousPerformRequests(this, "findOnPage:", fd::Value(findBar_.findText));
    removedFormBar = false;
    findBar_.findText.clear();
    findBar_.replaceText.clear();
    findBar_.countText = "0/0";
    findBar_.controlEnabled = findBar_.replaceEnabled = findBar_.replaceAllEnabled = false;
    findBar_.spinning = false;
    nTotalResults1 = resultsIndex1 = nTotalReplacements = 0;
    if (webViewEditor())
        evaluate("if (typeof JSL === 'object') JSL.clear();");
    syncFindBar();
    if (webViewEditor() && !isClosingDocument())
        documentIsDirty();
}

} // namespace quill::editor
