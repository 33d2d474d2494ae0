/*
 * Connects the web page with the native editor. The page sends its messages by navigating to
 * custom addresses, so the navigation hook catches them, has them matched to a page action for the
 * editor's variant and runs that action. In the other direction, scripts evaluated in the page
 * read the selection, move the scroll position and set the focus. Once the document is closing,
 * navigations are refused and page messages are dropped. Work that a later event may replace or
 * call off is scheduled under a selector name and cancelled by that same name.
 */
#include "editor/WebEditor.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <filesystem>

namespace quill::editor {

namespace fd = quill::platform::foundation;
namespace web = quill::platform::web;

namespace {

// The readiness poller injected after the first finished load.
constexpr const char* ReadinessPoller =
    "if(!_SSWebViewDOMLoadTimer){var _SSWebViewDOMLoadTimer=setInterval(function(){if(/loaded|complete/.test(document.readyState))"
    "{clearInterval(_SSWebViewDOMLoadTimer);location.href='x-twwebview://dom-loaded'}},10);}";

// The copy item's web archive: an XML property list holding the selection's HTML.
std::string webArchiveOf(const std::string& html)
{
    // The HTML goes in as raw data under WebResourceData inside WebMainResource, the two keys
    // setPasteboardItem reads back. If either is renamed on one side only, copies lose their HTML
    // and keep just the plain text.
    fd::Dictionary resource{
        {"WebResourceData", fd::Value(fd::Data(html))},
        {"WebResourceFrameName", fd::Value(std::string())},
        {"WebResourceMIMEType", fd::Value(std::string("text/html"))},
        {"WebResourceTextEncodingName", fd::Value(std::string("UTF-8"))},
        {"WebResourceURL", fd::Value(std::string("about:blank"))},
    };
    return fd::writePropertyList(fd::Value(fd::Dictionary{{"WebMainResource", fd::Value(std::move(resource))}}));
}

} // namespace

// The result says whether the page may go to the address. The custom schemes are tested before any
// layout work, so a message never resizes the view.
bool WebEditor::webView(web::DMWebView& view, const web::URLRequest& request, web::NavigationType type)
{
    if (isClosingDocument_)
        return false;
    const std::string& url = request.url;
    // The message is handled completely inside this call, and the false result keeps the page
    // where it is instead of loading the address.
    if (web::urlBeginsWith(url, "rte:")) {
        processMessageFromWebViewEditor(url);
        return false;
    }
    if (web::urlBeginsWith(url, "x-twwebview:")) {
        // Text starts at once and LKOutline half a second later. LKText does nothing here; its
        // start comes through the DOMLoaded page action below.
        if (web::urlBeginsWith(url, "x-twwebview://dom-loaded")) {
            if (variant_ == EditorVariant::Text)
                _DOMLoaded();
            else if (variant_ == EditorVariant::LKOutline)
                fd::performAfterDelay(this, "_DOMLoaded:", fd::Value(), 0.5, [this] { _DOMLoaded(); });
        }
        return true;
    }
    auto frame = view.frame();
    // Any other navigation lays the view out again, even a link click that is then refused. The x
    // origin is kept and the height is 20 more than the editor's: an editor height of 600 gives a
    // view of 620.
    view.setFrame({frame.origin.x, variant_ == EditorVariant::Text ? 30.0 : 24.0, viewWidth, currentEditorHeight() + 20});
    if (type != web::NavigationType::LinkClicked)
        return true;
    if (variant_ != EditorVariant::LKText)
        evaluateSynchronously(fd::format("document.getElementById('content').style.height=%f", currentEditorHeight()));
    // A clicked link never replaces the editing page. It opens in the other web view if a
    // browsable address can be made from it; otherwise the click has no effect.
    if (auto address = browsableAddress(url))
        openInWebViewWithPath(*address);
    return false;
}

void WebEditor::webView(web::DMWebView&, const std::shared_ptr<web::DMWebViewJSBridge>& bridge)
{
    // A null bridge is stored too and so replaces the earlier one. The handler has an empty body,
    // so a page call to jsCallIOS changes nothing here.
    bridge_ = bridge;
    if (bridge_)
        bridge_->registerHandler("jsCallIOS", [](const std::string&) {});
}

void WebEditor::webViewDidFinishLoad(web::DMWebView&)
{
    auto defaults = fd::UserDefaults::standardUserDefaults();
    defaults->setInteger(0, "WebKitCacheModelPreferenceKey");
    // Cancelling before scheduling merges loads that finish close together: loads ending at 0 and
    // 0.2 seconds lead to one check, at 0.5 seconds.
    fd::cancelPreviousPerformRequests(this, "_loadingStatusChanged:", fd::Value());
    fd::performAfterDelay(this, "_loadingStatusChanged:", fd::Value(), 0.3, [this] { _loadingStatusChanged(); });
    if (!testedDOM1_) {
        testedDOM1_ = true;
        evaluate(ReadinessPoller);
    }
    // The counter is raised only after this test, so 0 stands for the first load. Later loads
    // leave the progress display alone.
    if (variant_ != EditorVariant::LKText && webViewLoads_ == 0 && !forPreviewGeneration)
        dismissProgressHUD();
    ++webViewLoads_;
}

void WebEditor::_loadingStatusChanged()
{
    // Another load may have begun during the 0.3 seconds. In that case nothing is done now,
    // because that load schedules its own check when it finishes.
    if (webView_ && !webView_->isLoading())
        _finishedLoading();
}

void WebEditor::_finishedLoading()
{
    if (variant_ == EditorVariant::LKText)
        evaluate("var selectedElements = tinymce.activeEditor.getDoc().querySelectorAll('[data-selected=\"1\"]');"
                 "selectedElements.forEach(function(element) {element.setAttribute('data-selected', '0');});");
}

void WebEditor::processMessageFromWebViewEditor(const std::string& url)
{
    // performPageEvent uses the document without testing it for null, so a message without a
    // document has to stop here.
    if (isClosingDocument_ || url.empty() || !textDocument())
        return;
    auto action = pageActionFor(variant_, url, isDOOMLoaded_);
    if (!action)
        return;
    performPageEvent(*action, url);
}

// The LK variants refresh their accessory bar after nearly every event, Text after none. A break
// inside a case leaves only the switch, so the refresh at the end still runs for events that were
// otherwise ignored.
void WebEditor::performPageEvent(PageAction action, const std::string& url)
{
    const bool lk = variant_ != EditorVariant::Text;
    auto document = textDocument();
    bool tellAccessory = lk;
    switch (action) {
    case PageAction::DOMLoaded:
        if (variant_ == EditorVariant::LKOutline)
            fd::performAfterDelay(this, "setContentInTextBox", fd::Value(), 0, [this] { setContentInTextBox(); });
        else
            _DOMLoaded();
        break;
    case PageAction::KeyPress:
        isEditorScrollingView_ = false;
        isEditing_ = true;
        if (wordCounterVisible) {
            // The pending count is dropped at each key, so the words are counted once, 1.5 seconds
            // after the last key of a run.
            fd::cancelPreviousPerformRequests(this, "updateWordCounter", fd::Value());
            fd::performAfterDelay(this, "updateWordCounter", fd::Value(), 1.5, [this] { updateWordCounter(); });
        }
        if (typeWriterSoundModeActivated) {
            // A linear congruential step picks one of six players, 0 to 5. The upper bits are used
            // because the low bits of such a generator repeat quickly. A seed of 1 becomes
            // 1103527590; shifted by 16 that is 16838, and modulo 6 it gives player 2.
            soundSeed_ = soundSeed_ * 1103515245u + 12345u;
            playTypewriterSound(static_cast<int>((soundSeed_ >> 16) % 6));
        }
        // The rich-text page marks the first change of a run; the LK pages every one. The
        // background does not stop it: what is typed there is kept as well.
        if (lk || !document->hasUnsavedChanges())
            documentIsDirty();
        break;
    case PageAction::LongPress:
    case PageAction::MathLive:
        break;
    case PageAction::NoImageTouched:
        removeImageIfVisible();
        break;
    case PageAction::Dirty:
        documentIsDirty();
        break;
    case PageAction::DrawCommand:
        insertDrawing();
        break;
    case PageAction::ImagesInserted:
        if (url.find('#') != std::string::npos)
            documentIsDirty();
        break;
    case PageAction::LinkTouched: {
        auto address = linkEventAddress(url);
        auto browsable = address ? browsableAddress(*address) : std::nullopt;
        if (!browsable)
            break;
        if (!lk)
            closeKeyboard();
        openLinkInViewer(*browsable);
        break;
    }
    case PageAction::ShowAnnotation:
    case PageAction::ShowFootnote:
        // The prefix turns the bare identifier into the one the show methods take: 7 becomes
        // "note_7" or "footnote_7". An address without a readable point shows nothing.
        if (auto point = notePointOf(url)) {
            if (action == PageAction::ShowAnnotation)
                showAnnotationWithId("note_" + point->identifier, point->x, point->y);
            else
                showFootnoteWithId("footnote_" + point->identifier, point->x, point->y);
        }
        break;
    case PageAction::CopyList:
    case PageAction::CutList:
        copySelection(action == PageAction::CutList);
        break;
    case PageAction::Cut:
        documentIsDirty();
        break;
    case PageAction::StartScroll:
        isEditorScrollingView_ = true;
        // A touch that turns into a scroll must not open the image under it, so the tap still
        // waiting is called off.
        fd::cancelPreviousPerformRequests(this, "delayedTapInImage:", fd::Value());
        checkifWasSpeakingMode();
        break;
    case PageAction::BodyScroll:
        if (webView_)
            webView_->scrollView().setScrollEnabled(false);
        break;
    case PageAction::EndScroll:
        if (auto position = scrollPositionOf(url)) {
            editorScrollOffset_ = position->first;
            editorscrollHeight_ = position->second;
            if (lk)
                isEditorScrollingView_ = false;
            if (!isInMultitaskingMode)
                updatePageUpDownControl();
        }
        break;
    case PageAction::ImageTouched:
        // Image taps are refused on a phone in landscape and during a scroll. Only the landscape
        // case also holds back the accessory refresh.
        if ((isPhone && isOrientationLandscape) || isEditorScrollingView_) {
            tellAccessory = tellAccessory && !(isPhone && isOrientationLandscape);
            break;
        }
        if (lk)
            sendResignFirstResponderAction();
        fd::cancelPreviousPerformRequests(this, "delayedTapInImage:", fd::Value());
        // The delay leaves time for a starting scroll to cancel the tap, and a second tap replaces
        // the first.
        fd::performAfterDelay(this, "delayedTapInImage:", fd::Value(), lk ? 0.5 : 0.4, [this] { delayedTapInImage(); });
        break;
    case PageAction::Paste:
        paste();
        break;
    case PageAction::InsertTab:
        insertTabKey();
        // Marked here for every variant, since insertTabKey marks the document only where the
        // dialect asks for it.
        documentIsDirty();
        break;
    case PageAction::EndSpeech:
        hideMenu();
        break;
    }
    if (tellAccessory)
        accessoryNeedUpdateState();
}

void WebEditor::copySelection(bool cut)
{
    // Both reads wait for the page and come before the delete, after which no selection would be
    // left to read. A missing answer counts as empty text.
    auto text = evaluateSynchronously("window.getSelection().toString()").value_or("");
    auto html = evaluateSynchronously("getSelectionHtml()").value_or("");
    setPasteboardItem(webArchiveOf(html), text);
    if (cut)
        evaluate(variant_ == EditorVariant::Text ? "document.execCommand('delete', false, null)"
                                                 : "tinymce.activeEditor.execCommand('delete', false, null)");
}

void WebEditor::scrollToBookmark()
{
    hideJumpToLastPositionButton();
    auto position = fd::UserDefaults::standardUserDefaults()->integerForKey(lastPositionKey());
    if (position == 0)
        return;
    // The scrolling part differs: Text scrolls its content element, the LK variants the window of
    // the tinymce frame.
    if (variant_ == EditorVariant::Text)
        evaluate(fd::format("document.getElementById('content').scrollTop = %ld;", static_cast<long>(position)));
    else
        evaluate(fd::format("tinymce.activeEditor.getWin().scrollTo(0, %ld);", static_cast<long>(position)));
}

std::optional<std::string> WebEditor::getImagePathFromTemporaryDirectory(const std::string& name)
{
    std::string temporary = fd::temporaryDirectory();
    std::error_code error;
    // The error-code forms are used so that a folder that cannot be read ends the search with no
    // result instead of throwing.
    std::filesystem::recursive_directory_iterator it(temporary, std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::string relative = it->path().lexically_relative(temporary).string();
        // The end of the relative path is compared, so a name may include folders: "img/a.png"
        // finds "doc1/img/a.png". The first match wins. The result is joined with a single slash
        // whether the temporary directory ends in one or not.
        if (relative.ends_with(name))
            return (temporary.ends_with("/") ? temporary.substr(0, temporary.size() - 1) : temporary) + "/" + relative;
    }
    return std::nullopt;
}

void WebEditor::setContentInTextBox()
{
    evaluate("tinymce.activeEditor.focus();");
    _DOMLoaded();
}

} // namespace quill::editor
