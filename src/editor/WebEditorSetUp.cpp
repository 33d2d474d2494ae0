/*
 * Prepares a page once it has loaded: the editor variant picks one of three set-up routines, which
 * style the page with scripts and fill the editor's size, zoom and ruler state from the saved
 * settings. The "isNewBlankDocument" flag steers them: a new document takes the default fonts,
 * colours, spacing and margins, and each routine clears the flag after reading it. The two LK
 * routines share helpers, and the saved body style must go on before their other styles because it
 * replaces the body's inline style.
 */
#include "editor/WebEditor.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "rivlet/entities/UIColorHTML.h"


namespace quill::editor {

namespace fd = quill::platform::foundation;

namespace {

std::shared_ptr<fd::UserDefaults> settings() { return fd::UserDefaults::standardUserDefaults(); }

// A setting that holds a value whose number is not 0 (read as text, then as a number).
std::optional<double> nonZeroSetting(const std::string& key)
{
    auto text = settings()->stringForKey(key);
    if (!text)
        return std::nullopt;
    double value = settings()->doubleForKey(key);
    // Negative values pass, unlike in marginSetting: an indent of -0.5 reaches the page as
    // -0.50cm.
    return value == 0 ? std::nullopt : std::optional<double>(value);
}

// A page margin in centimetres: the setting, or 2.54 when it is 0 or less.
double marginSetting(const std::string& key)
{
    double value = settings()->doubleForKey(key);
    return value > 0 ? value : 2.54;
}

void writeSetting(const std::string& key, fd::Value value)
{
    settings()->setObject(std::move(value), key);
    settings()->synchronize();
}

// The filter inverts the whole page and then images and objects once more, so pictures come out
// close to their own colours. The closing semicolon lets callers append another statement.
constexpr const char* DarkModeCSS = "addcss('html,img,object {-webkit-filter: invert(1) hue-rotate(180deg);}');";

} // namespace

void WebEditor::_DOMLoaded()
{
    // textSetUp and lkNewBlankMargins use the document without testing it, so set-up must stop
    // here when there is none.
    if (!textDocument())
        return;
    switch (variant_) {
    case EditorVariant::Text: textSetUp(settings()->boolForKey("isNewBlankDocument")); break;
    case EditorVariant::LKText: lkTextSetUp(); break;
    case EditorVariant::LKOutline: lkOutlineSetUp(); break;
    }
}

void WebEditor::textSetUp(bool newBlank)
{
    auto document = textDocument();
    auto defaults = settings();
    if (document->isRTFDocument()) {
        // Runs synchronously so that the page is locked before the alert appears. Set-up still
        // goes on, as the document has to be laid out for reading.
        evaluateSynchronously("document.getElementById('content').contentEditable=false");
        presentAlert("Read Only Document",
                     "Oops! Sorry, this document cannot be edited because tables are not supported yet. We will fix it very soon! Thanks!", "OK");
    }
    if (defaults->boolForKey("darknightMode")) {
        // Under the filter this light grey shows dark: 255 - 208 = 47 in each channel, and the hue
        // rotation leaves greys alone.
        evaluate(std::string(DarkModeCSS) + "document.body.style.backgroundColor ='#d0d0d0'");
        setTopAlertBarTextWhite();
    }
    *zoomPercent_ = 100;
    previousZoomPercent_ = 80;
    // Makes later formatting commands write style attributes instead of tags such as font.
    evaluate("document.execCommand('styleWithCSS', false, true);");
    document->setText("");
    setDefaultTextEditorSizeValues();
    // Both heights start equal, and only contentHeight_ is trimmed below. With an editor height of
    // 1000 and size class 1, bodyHeight_ is 1020 and contentHeight_ is 990 in landscape or 996 in
    // portrait.
    bodyHeight_ = contentHeight_ = static_cast<std::int64_t>(currentEditorHeight() + 20);
    int sizeClass = document->getDeviceScreenSize();
    if (isOrientationLandscape)
        contentHeight_ -= sizeClass == 1 ? 30 : sizeClass == 2 ? 20 : 0;
    else if (sizeClass == 1 || sizeClass == 2)
        contentHeight_ -= 24;

    // The stored spacing counts only for a new document with a default font stored; otherwise it
    // is 1. A stored 0 also becomes 1, since a line height of 0 would pile the lines on each
    // other.
    double lineSpacing = newBlank && defaults->stringForKey("defaultFont") ? defaults->doubleForKey("defaultLineSpacing") : 1;
    if (lineSpacing == 0)
        lineSpacing = 1;
    // CSS 'normal' follows the font's own spacing, which is usually looser than the number 1, so 1
    // is not sent as a number.
    if (lineSpacing == 1) {
        evaluate("document.getElementById('paragraph').style.lineHeight='normal'");
    } else {
        evaluate(fd::format("document.getElementById('content').style.lineHeight=%.2f", lineSpacing));
        evaluate(fd::format("document.getElementById('paragraph').style.lineHeight=%.2f", lineSpacing));
    }
    const std::string bottom = "document.getElementById('paragraph').style.marginBottom=%.2f";
    const std::string top = "document.getElementById('paragraph').style.marginTop=%.2f;document.getElementById('paragraph').style.paddingTop=%.2f";
    if (newBlank) {
        if (auto indent = nonZeroSetting("defaultFirstLineIndent"))
            evaluate(fd::format("document.getElementById('content').style.textIndent='%.2fcm'", *indent));
        if (auto spacing = nonZeroSetting("defaultParagraphSpacing"))
            evaluate(fd::format(bottom, *spacing));
        if (auto before = nonZeroSetting("defaultParagraphSpacingBefore"))
            evaluate(fd::format(top, *before, *before));
        // This setting and the next serve one document only. Their scripts follow those of the
        // defaults and so have the last word, and writing 0 makes nonZeroSetting skip them next
        // time.
        if (auto spacing = nonZeroSetting("vellumixParagraphSpacing")) {
            evaluate(fd::format(bottom, *spacing));
            writeSetting("vellumixParagraphSpacing", fd::Value(std::int64_t{0}));
        }
        if (auto before = nonZeroSetting("vellumixParagraphSpacingBefore")) {
            evaluate(fd::format(top, *before, *before));
            writeSetting("vellumixParagraphSpacingBefore", fd::Value(std::int64_t{0}));
        }
    }
    // Cancels the browser's own paste and turns it into a navigation to a custom scheme, which the
    // app can pick up from the web view.
    evaluate("document.getElementById('content').onpaste=function(event){event.preventDefault();window.location='rte://pasteEvent';}");
    evaluate("stripRTFfromObjects();");
    updateEditorPageSize();
    if (totalCharsWithSpaces < 1 || newBlank) {
        double left = defaults->doubleForKey("defaultPageMarginLeft");
        double right = defaults->doubleForKey("defaultPageMarginRight");
        // The upper ruler value is a position from the left edge, not a width: on a page 21.59 cm
        // wide, 19.05 leaves a right margin of 2.54 cm.
        rulerLowerValue = left > 0 ? left : 2.54;
        rulerUpperValue = right > 0 ? right : 19.05;
        document->setDocTopMargin(fd::format("%.2f", marginSetting("vellumixPageMarginTop")));
        document->setDocBottomMargin(fd::format("%.2f", marginSetting("vellumixPageMarginBottom")));
        if (newBlank)
            evaluate("document.getElementById('content').focus();");
    }
    updateRulerMarginValues();
    if (wordCounterVisible)
        updateWordCounter();
    evaluate("updateFootnoteIndex();");
    fd::cancelPreviousPerformRequests(this, "updatePageUpDownControl", fd::Value());
    scrollToBookmark();
    hideZoomEnabledButton();
    if (defaults->boolForKey("smartQuotesEnabled"))
        evaluate("smartQuotesEnabled = true;");
    // Raised only after updateRulerMarginValues, because applyRuler marks the document changed
    // once the page counts as loaded, and the ruler pass during set-up is not an edit.
    isDOOMLoaded_ = true;
    setTextDirection();
    // Must stay below updateRulerMarginValues, which reads the same flag to keep the ruler values
    // set above instead of loading the stored ones.
    writeSetting("isNewBlankDocument", fd::Value(false));
    scheduleSagewhirl(1.0);
}

// Dark mode and the body style the document saved (LK steps 1 and 2).
void WebEditor::lkBodyStyleAndDarkMode(bool outline)
{
    if (settings()->boolForKey("darknightMode")) {
        evaluate(std::string(DarkModeCSS) + "tinymce.activeEditor.getBody().style.backgroundColor ='#d0d0d0'");
        setTopAlertBarTextWhite();
    }
    // A page without the saved style gives no result; the read is wrapped so that its
    // failure is not reported as an error of the page.
    auto style = evaluateSynchronously("try{tinymce.activeEditor.dom.get('bodyStyle').getAttribute('style');}catch(e){}");
    if (!style)
        return;
    // The saved style sits on a hidden span, and these declarations would hide the whole body if
    // they were copied with the rest.
    std::vector<std::string> removed = {"visibility: hidden;", "display: none;"};
    if (outline) {
        removed.push_back("-webkit-text-size-adjust: 150%;");
        removed.push_back("-webkit-text-size-adjust: 200%;");
    }
    std::string body = *style;
    // Each search starts again from the front, so repeated pieces go too: "visibility:
    // hidden;display: none;color: red;" ends as "color: red;".
    for (const auto& piece : removed)
        for (auto at = body.find(piece); at != std::string::npos; at = body.find(piece))
            body.erase(at, piece.size());
    if (body.empty())
        return;
    // Assigning style replaces the body's entire inline style, so fonts, colours and margins have
    // to be set after this. The span is removed once its style has moved to the body.
    evaluate("var bodyed = tinymce.activeEditor.getBody();bodyed.style='" + escapeString(body)
             + "';tinymce.activeEditor.dom.remove(tinymce.activeEditor.dom.get('bodyStyle'));");
}

// LK steps 4 to 8: gestures, paper colour, zoom, scroll view and sizes.
void WebEditor::lkPaperColorAndSizes(bool newBlank)
{
    adoptPageScrollView();
    auto defaults = settings();
    if (newBlank) {
        std::string paper = defaults->stringForKey("defaultPaperColor").value_or("");
        if (paper.empty())
            paper = "white";
        // A name that gives no colour leaves the view white, while the page still receives the
        // name itself.
        auto color = platform::graphics::colorWithHTMLName(paper);
        setViewBackgroundColor(color ? color : platform::graphics::UIColor::whiteColor());
        evaluate("tinymce.activeEditor.getBody().style.backgroundColor ='" + escapeString(paper) + "'");
        if (auto color = defaults->stringForKey("defaultFontColor"))
            evaluate("tinymce.activeEditor.execCommand('foreColor', false, '" + escapeString(*color) + "');");
        if (auto color = defaults->stringForKey("defaultBackgroundFontColor"))
            evaluate("tinymce.activeEditor.execCommand('backColor', false, '" + escapeString(*color) + "');");
    } else {
        // For an existing document the page is the source of the colour, and the read is
        // synchronous because the view's background depends on the answer.
        auto paper = evaluateSynchronously("tinymce.activeEditor.getBody().style.backgroundColor;");
        if (paper && !paper->empty()) {
            setViewBackgroundColor(platform::graphics::colorWithHTMLName(*paper));
            evaluate("tinymce.activeEditor.getBody().style.backgroundColor ='" + escapeString(*paper) + "'");
        }
    }
    *zoomPercent_ = 100;
    previousZoomPercent_ = 96;
    setDefaultTextEditorSizeValues();
    // The two heights stay equal here, without the trimming by size class that textSetUp does.
    bodyHeight_ = contentHeight_ = static_cast<std::int64_t>(currentEditorHeight() + 20);
    updateEditorPageSize();
}

// The page margins of a new blank LK document. The page shows the margins the document
// keeps: a margin stored as 0 (or not at all) is 2.54 cm on both.
void WebEditor::lkNewBlankMargins(bool outline)
{
    auto document = textDocument();
    double top = marginSetting("LKdefaultPageMarginTop");
    double bottom = marginSetting("LKdefaultPageMarginBottom");
    // The document keeps a bare number such as "2.54", while the page needs the unit, as in
    // '2.54cm'.
    document->setDocTopMargin(fd::format("%.2f", top));
    document->setDocBottomMargin(fd::format("%.2f", bottom));
    evaluate(fd::format("tinymce.activeEditor.getBody().style.marginTop='%.2fcm'", top));
    evaluate(fd::format("tinymce.activeEditor.getBody().style.marginBottom='%.2fcm'", bottom));
    // The outline page gets no side margins here; lkOutlineSetUp gives its body a fixed width
    // instead.
    if (outline)
        return;
    evaluate(fd::format("tinymce.activeEditor.getBody().style.marginRight='%.2fcm'", marginSetting("LKdefaultPageMarginRight")));
    evaluate(fd::format("tinymce.activeEditor.getBody().style.marginLeft='%.2fcm'", marginSetting("LKdefaultPageMarginLeft")));
}

// The closing steps of both LK routines, run after the sizes and margins are set so that the
// bookmark scroll meets the final layout.
void WebEditor::afterSetUpCommon()
{
    if (wordCounterVisible)
        updateWordCounter();
    fd::cancelPreviousPerformRequests(this, "updatePageUpDownControl", fd::Value());
    scrollToBookmark();
    hideZoomEnabledButton();
}

void WebEditor::lkTextSetUp()
{
    auto defaults = settings();
    lkBodyStyleAndDarkMode(false);
    // Kept in a local because the setting is cleared further down, before the last step that
    // depends on it.
    bool newBlank = defaults->boolForKey("isNewBlankDocument");
    // The cast drops fractions, so a stored size of 12.5 becomes 12pt.
    if (newBlank)
        evaluate(fd::format("tinymce.activeEditor.getBody().style.fontSize = '%ldpt';tinymce.activeEditor.getBody().style.fontFamily = '%@'",
                            static_cast<long>(defaults->doubleForKey("defaultFontSize")),
                            escapeString(defaults->stringForKey("defaultFont").value_or(""))));
    lkPaperColorAndSizes(newBlank);
    if (newBlank) {
        if (defaults->stringForKey("defaultFont") && defaults->doubleForKey("defaultLineSpacing") != 0)
            evaluate(fd::format("tinymce.activeEditor.execCommand('LineHeight', false, '%f');", defaults->doubleForKey("defaultLineSpacing")));
        // An indent of exactly 0.63 is passed over like 0 or an unset one, though textSetUp would
        // apply it.
        if (auto indent = nonZeroSetting("defaultFirstLineIndent"); indent && *indent != 0.63)
            evaluate(fd::format("tinymce.activeEditor.getBody().style.textIndent='%.2fcm'", *indent));
        // Set on the node at the caret and not on the body, because CSS margins are not inherited
        // by the paragraphs inside.
        if (auto spacing = nonZeroSetting("defaultParagraphSpacing"))
            evaluate(fd::format("tinymce.activeEditor.dom.setStyle(tinymce.activeEditor.selection.getNode(),'marginBottom', '%fpt');", *spacing));
        lkNewBlankMargins(false);
    }
    afterSetUpCommon();
    isDOOMLoaded_ = true;
    setTextDirection();
    writeSetting("isNewBlankDocument", fd::Value(false));
    dismissProgressHUD();
    // Gives the new page the hidden element that lkBodyStyleAndDarkMode looks up by its id.
    if (newBlank)
        evaluateSynchronously("tinymce.activeEditor.getBody().insertAdjacentHTML('beforeend', '<span id=\"bodyStyle\" style=\"visibility: "
                              "hidden;display: none;\"></span>');tinymce.activeEditor.focus();");
    scheduleSagewhirl(1.0);
}

void WebEditor::lkOutlineSetUp()
{
    bool newBlank = settings()->boolForKey("isNewBlankDocument");
    // Cleared even when the routine returns early below, so the value has to be read first.
    writeSetting("isNewBlankDocument", fd::Value(false));
    // The outline page announces itself twice; the second announcement finds it set up.
    if (isDOOMLoaded_)
        return;
    // Raised before any script runs, not near the end as in the other two routines, so that an
    // announcement arriving during set-up is turned away.
    isDOOMLoaded_ = true;
    lkBodyStyleAndDarkMode(true);
    // Fixed for every outline, whatever the default font settings say. It follows the saved body
    // style, which would otherwise overwrite it.
    evaluate(fd::format("tinymce.activeEditor.getBody().style.fontFamily = '%@';tinymce.activeEditor.getBody().style.fontSize = '%ldpt';", "Arial", 14L));
    // Leaves 32 points of the view free: a view 768 wide gives a body of 736px.
    evaluate(fd::format("tinymce.activeEditor.getBody().style.width = '%fpx';", viewWidth - 32));
    lkPaperColorAndSizes(newBlank);
    if (newBlank)
        lkNewBlankMargins(true);
    afterSetUpCommon();
    setTextDirection();
    if (newBlank) {
        evaluate("tinymce.activeEditor.getBody().insertAdjacentHTML('beforeend', '<span id=\"bodyStyle\" style=\"visibility: hidden;display: none;\"></span>');");
        evaluate("tinymce.activeEditor.dom.get('1').focus();");
    }
    dismissProgressHUD();
    scheduleSagewhirl(2.5);
}

void WebEditor::scheduleSagewhirl(double delay)
{
    // The flag asks for one insertion. It is cleared when the call is queued, not when it runs, so
    // a second set-up within the delay queues nothing more.
    if (!settings()->boolForKey("insertTextFromSagewhirl"))
        return;
    fd::performAfterDelay(this, "addContentFromSagewhirl", fd::Value(), delay, [this] { addContentFromSagewhirl(); });
    writeSetting("insertTextFromSagewhirl", fd::Value(false));
}

} // namespace quill::editor
