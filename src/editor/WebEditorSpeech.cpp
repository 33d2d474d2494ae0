// Read aloud: the selection or the text from the caret, cleaned of the page's invisible markers,
// cut at full stops and spoken piece by piece in the keyboard's language; the bar shows each word
// as it is spoken and the speech menu offers pause, resume and cancel.
#include "editor/EditorInsertions.h"
#include "editor/PageDialect.h"
#include "editor/WebEditorController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Localization.h"
#include "platform/ui/UIMenuController.h"

#include <algorithm>

namespace quill::editor {

namespace fd = platform::foundation;
namespace media = platform::media;
namespace ui = platform::ui;
using platform::ui::NSLocalizedString;

namespace {

// The comment marker (U+FEFF, "[", U+1F4AC, "]") and U+FEFF become spaces.
void removeMarkers(std::string& text)
{
    // The longer marker has to go first. If U+FEFF were replaced before it, "[", the balloon and
    // "]" would no longer match and would be left in the text to be spoken.
    fd::replaceOccurrences(text, "\xEF\xBB\xBF[\xF0\x9F\x92\xAC]", " ");
    fd::replaceOccurrences(text, "\xEF\xBB\xBF", " ");
}

// The UTF-16 range of a UTF-8 text as UTF-8 bytes (clamped to the text).
std::string substringUTF16(const std::string& text, std::int64_t location, std::int64_t length)
{
    // Both ends start at the text's size, which also stands for "not found", so a location past
    // the end gives an empty string. In "a", U+1F4AC, "b" the units before each character are 0, 1
    // and 3, so location 3 with length 1 yields "b", which is byte 5 of 6.
    std::size_t units = 0, begin = text.size(), end = text.size();
    for (std::size_t i = 0; i <= text.size();) {
        if (units == static_cast<std::size_t>(std::max<std::int64_t>(0, location)) && begin == text.size())
            begin = i;
        // The test runs only at character starts, so a range that ends inside a surrogate pair
        // takes in the whole character and never cuts its bytes.
        if (units >= static_cast<std::size_t>(std::max<std::int64_t>(0, location + length))) {
            end = i;
            break;
        }
        if (i == text.size())
            break;
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length. A stray continuation byte counts as
        // one byte, so the loop still moves forward on malformed text.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // Only four-byte sequences lie beyond U+FFFF and need two UTF-16 units.
        units += n == 4 ? 2 : 1;
        i = std::min(text.size(), i + n);
    }
    return begin < end ? text.substr(begin, end - begin) : std::string();
}

} // namespace

// Carries the synthesizer's callbacks back to the editor that owns this object. It holds only a
// reference, so it must not be called after the editor is gone.
class WebEditorController::SpeechDelegate : public media::AVSpeechSynthesizerDelegate {
public:
    explicit SpeechDelegate(WebEditorController& editor) : editor_(editor) {}
    void speechSynthesizerWillSpeakRange(media::AVSpeechSynthesizer&, media::SpeechRange range, const media::AVSpeechUtterance& utterance) override
    {
        editor_.topAlertBarAlpha = 1;
        editor_.topAlertBarHidden = false;
        // The range counts from the start of this piece, not of the whole text, so the word is cut
        // from the utterance's own text.
        editor_.topAlertBarText = substringUTF16(utterance.text, range.location, range.length);
        editor_.syncPageViews();
    }
    void speechSynthesizerDidFinishSpeechUtterance(media::AVSpeechSynthesizer& synthesizer, const media::AVSpeechUtterance&) override
    {
        ++editor_.completedUtterances;
        // The comparison is "at least" because hideSpeakMenu lowers the total to the completed
        // count. After a cancel with one of three pieces done, a late finish makes it 2 against 1
        // and still ends the reading.
        if (editor_.completedUtterances >= editor_.totalUtterances) {
            editor_.speakMenuItems.clear();
            ui::UIMenuController::sharedMenuController().hideMenu();
            synthesizer.stopSpeaking();
            editor_.topAlertBarText.clear();
            editor_.regenerateToolsMenu();
            editor_.syncPageViews();
            editor_.reportReadingToPage();
        }
    }

private:
    WebEditorController& editor_;
};

std::string WebEditorController::primaryLanguage() const { return media::AVSpeechSynthesizer::inputLanguage(); }

void WebEditorController::speakSelectedText()
{
    const auto& pages = pageDialectFor(dialect_.variant);
    // A query without an answer is treated like an empty selection: both lead to reading from the
    // caret.
    auto selection = evaluateSynchronously(std::string(pages.selectedText), PageQueryTimeout);
    if (!selection || selection->empty()) {
        readAloudFromCursorToEnd();
        return;
    }
    if (synthesizer && synthesizer->isSpeaking())
        synthesizer->stopSpeaking();
    std::string text = *selection;
    removeMarkers(text);
    // readAloudText cuts at full stops only, so a carriage return must become one to end a piece.
    // Where the dialect takes the else branch below, line feeds do the same: "One\nTwo" becomes
    // "One.Two" and is spoken as two pieces.
    fd::replaceOccurrences(text, "\r", ".");
    if (pages.selectionSplitsSentences)
        fd::replaceOccurrences(text, ". ", "\n");
    else
        fd::replaceOccurrences(text, "\n", ".");
    fd::replaceOccurrences(text, "\"", " ");
    selectedSpeakText = text;
    readAloudText(text);
}

void WebEditorController::readAloudFromCursorToEnd()
{
    const auto& pages = pageDialectFor(dialect_.variant);
    // The scroll position is taken before the selection is stretched to the end of the document,
    // since that can move the page. It is put back once the text has been read.
    auto position = evaluateSynchronously(std::string(pages.scrollPosition), PageQueryTimeout);
    std::optional<std::string> text;
    if (isEditing()) {
        // The order matters: the selection must reach the end before its text is fetched, and is
        // removed only afterwards. Outside editing there is no caret to start from, so the whole
        // text is taken.
        evaluate("selectToEndOfDoc();");
        text = evaluateSynchronously(std::string(pages.selectedText), PageQueryTimeout);
        evaluate(std::string(pages.removeSelection));
    } else {
        text = evaluateSynchronously(std::string(pages.wholeText), PageQueryTimeout);
    }
    // A missing or non-numeric answer gives 0, and a fraction is dropped: "120.5" restores 120.
    std::int64_t offset = position ? std::strtoll(position->c_str(), nullptr, 10) : 0;
    evaluate(fd::format(pages.restoreScroll, offset));
    std::string cleaned = text.value_or("");
    removeMarkers(cleaned);
    fd::replaceOccurrences(cleaned, "\r", ".");
    if (pages.cursorTextLineFeedsStop)
        fd::replaceOccurrences(cleaned, "\n", ".");
    fd::replaceOccurrences(cleaned, "\"", " ");
    selectedSpeakText = cleaned;
    readAloudText(cleaned);
}

// Starts a new reading with its own synthesizer and delegate, replacing one that is under way. The
// text must already be cleaned, for it is cut here as it stands.
void WebEditorController::readAloudText(const std::string& text)
{
    const auto& pages = pageDialectFor(dialect_.variant);
    if (synthesizer)
        synthesizer->stopSpeaking();
    synthesizer = std::make_shared<media::AVSpeechSynthesizer>();
    // setDelegate receives a bare pointer, so the member has to keep the delegate alive for as
    // long as the synthesizer may call it.
    speechDelegate_ = std::make_shared<SpeechDelegate>(*this);
    synthesizer->setDelegate(speechDelegate_.get());
    textUterances.clear();
    // The stops themselves are dropped and empty pieces are kept: "One.Two." gives "One", "Two"
    // and "", and an empty text gives one empty piece. Any full stop cuts, so "3.5" becomes "3"
    // and "5".
    for (std::size_t start = 0;;) {
        std::size_t stop = text.find('.', start);
        textUterances.push_back(text.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
        if (stop == std::string::npos)
            break;
        start = stop + 1;
    }
    // Both counts are set before the first piece is queued, because the delegate compares them
    // whenever a piece finishes. Empty pieces count too.
    totalUtterances = textUterances.size();
    completedUtterances = 0;
    auto defaults = fd::UserDefaults::standardUserDefaults();
    std::optional<double> rate;
    // Without a stored speed the rate stays unset, which is not the same as a rate of zero.
    if (defaults->objectForKey("SpeechSpeed"))
        rate = defaults->doubleForKey("SpeechSpeed");
    std::string language = primaryLanguage();
    auto voices = media::AVSpeechSynthesizer::voiceLanguages();
    bool hasVoice = std::find(voices.begin(), voices.end(), language) != voices.end();
    for (const auto& piece : textUterances) {
        media::AVSpeechUtterance utterance;
        utterance.text = piece;
        utterance.rate = rate;
        // The language must match an installed voice's exactly; otherwise the utterance names
        // none.
        utterance.voiceLanguage = hasVoice ? language : std::string();
        utterance.postUtteranceDelay = 0.3;
        synthesizer->speakUtterance(std::move(utterance));
    }
    reportReadingToPage();
    if (pages.readingShowsMenu) {
        showSpeakMenu();
        regenerateToolsMenu();
    }
}

// The speech menu is the shared edit menu with the reading's two items, shown over the top
// middle of the editor's view.
void WebEditorController::setSpeakMenuItems(bool paused)
{
    std::vector<ui::UIMenuItem> items{{NSLocalizedString(paused ? "Resume" : "Pause", ""), paused ? "resumeSpeak:" : "pauseSpeak:"},
                                      {NSLocalizedString("Cancel", ""), "cancelSpeak:"}};
    // The titles are copied before the items are moved away. A non-empty list also tells
    // presentSpeakMenu that there is a menu to show.
    speakMenuItems = {items[0].title, items[1].title};
    ui::UIMenuController::sharedMenuController().setMenuItems(std::move(items));
}

void WebEditorController::registerSpeechActions()
{
    // These names must match the action strings in setSpeakMenuItems, colon included, or the menu
    // items would find no handler.
    registerAction("pauseSpeak:", [this](const void*) { pauseSpeak(); });
    registerAction("resumeSpeak:", [this](const void*) { resumeSpeak(); });
    registerAction("cancelSpeak:", [this](const void*) { cancelSpeak(); });
}

// The edit menu's validation (a reading offers only its own items): EditorMenus.
bool WebEditorController::canPerformAction(const std::string& action, const void* sender) const
{
    // While a picture is being cropped, the crop menu's two commands are all there is.
    if (insertions_->cropper())
        return action == "executeCropImage:" || action == "removeImageEditing" || action == "removeResizableView" || action == "removeCropEditing";
    // The base class's answer is passed in, and the menus make the final decision with it.
    return menus_->canPerformAction(action, WebEditor::canPerformAction(action, sender));
}

void WebEditorController::showSpeakMenu()
{
    sendResignFirstResponderAction();
    // The items must be set before presenting, since presentSpeakMenu does nothing while the list
    // is empty.
    setSpeakMenuItems(false);
    presentSpeakMenu();
}

void WebEditorController::presentSpeakMenu()
{
    // The anchor is 200 wide and centred at the top edge: in a view 600 wide it runs from 200 to
    // 400.
    if (!speakMenuItems.empty() && isViewLoaded() && view()->window())
        ui::UIMenuController::sharedMenuController().showMenuFromView(view(), ui::CGRectMake(view()->bounds().size.width / 2 - 100, 0, 200, 20));
}

// The menu shows the new items: updated in place, or shown again at the next turn when choosing
// an item closed it (else a paused reading could not be resumed).
void WebEditorController::refreshSpeakMenu()
{
    auto& menu = ui::UIMenuController::sharedMenuController();
    if (menu.isMenuVisible()) {
        menu.update();
        return;
    }
    // A show that is still waiting is dropped first, so quick pause and resume choices leave just
    // one pending.
    fd::cancelPreviousPerformRequests(this, "presentSpeakMenu", fd::Value());
    performLater("presentSpeakMenu", 0, &WebEditorController::presentSpeakMenu);
}

void WebEditorController::pauseSpeak()
{
    setSpeakMenuItems(true);
    refreshSpeakMenu();
    // Calling this while already paused only rebuilds the menu with Resume and reports again;
    // checkifWasSpeakingMode relies on that.
    if (synthesizer && !synthesizer->isPaused())
        synthesizer->pauseSpeaking();
    reportReadingToPage();
}

void WebEditorController::resumeSpeak()
{
    setSpeakMenuItems(false);
    refreshSpeakMenu();
    if (synthesizer && synthesizer->isPaused())
        synthesizer->continueSpeaking();
    reportReadingToPage();
}

void WebEditorController::cancelSpeak() { hideSpeakMenu(); }

void WebEditorController::hideSpeakMenu()
{
    if (!synthesizer || (!synthesizer->isSpeaking() && !synthesizer->isPaused()))
        return;
    // A paused synthesizer is set going first, so that the stop does not reach it in the paused
    // state.
    if (synthesizer->isPaused())
        synthesizer->continueSpeaking();
    synthesizer->stopSpeaking();
    totalUtterances = completedUtterances;
    topAlertBarText.clear();
    regenerateToolsMenu();
    // With the list empty, a presentSpeakMenu still waiting from refreshSpeakMenu will not bring
    // the menu back.
    speakMenuItems.clear();
    ui::UIMenuController::sharedMenuController().hideMenu();
    syncPageViews();
    reportReadingToPage();
}

void WebEditorController::stopSpeakingImmediately()
{
    // Only the voice is stopped here; the menu, the bar's text and the counts are left to
    // hideSpeakMenu or the delegate.
    if (synthesizer && (synthesizer->isSpeaking() || synthesizer->isPaused()))
        synthesizer->stopSpeaking();
    reportReadingToPage();
}

// The page's speechSynthesis answers this reading's state (its helpers define it).
void WebEditorController::reportReadingToPage()
{
    bool paused = synthesizer && synthesizer->isPaused();
    // A paused reading still counts as speaking, as in the Web Speech API, so a pause reports
    // (true,true) and the end (false,false).
    bool speaking = synthesizer && (synthesizer->isSpeaking() || paused);
    evaluate(fd::format("if(window.setReadingAloud)setReadingAloud(%@,%@);", std::string(speaking ? "true" : "false"), std::string(paused ? "true" : "false")));
}

bool WebEditorController::pageSaysSpeaking() const
{
    auto answer = evaluateSynchronously("speechSynthesis.speaking", PageQueryTimeout);
    // A query that gets no answer counts as not speaking.
    return answer && *answer == "true";
}

void WebEditorController::checkifWasSpeakingMode()
{
    if (!webViewEditor() || !synthesizer)
        return;
    // A running reading gets its menu with Pause; a paused one goes through pauseSpeak to get
    // Resume instead.
    if (synthesizer->isSpeaking() && !synthesizer->isPaused())
        showSpeakMenu();
    else if (synthesizer->isPaused())
        pauseSpeak();
}

void WebEditorController::speakAppWillEnterForeground()
{
    // A reading found on return to the foreground is held, and waits for the user to choose
    // Resume.
    if (synthesizer && (synthesizer->isSpeaking() || synthesizer->isPaused()))
        pauseSpeak();
}

void WebEditorController::checkIfSpeechCompatible()
{
    auto voices = media::AVSpeechSynthesizer::voiceLanguages();
    // This is the same exact lookup as in readAloudText, so the flag tells whether a reading would
    // name a voice. It is as fresh as the last call.
    existVoiceForLanguage = std::find(voices.begin(), voices.end(), primaryLanguage()) != voices.end();
}

} // namespace quill::editor
