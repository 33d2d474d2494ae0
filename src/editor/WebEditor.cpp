/*
 * Builds the editing page from the settings and the document, loads it into the web view, and
 * sizes and scripts that page afterwards. The variant chosen at construction decides the page
 * template, the base address and the script dialect: plain document calls for Text, mostly TinyMCE
 * calls for the others. A web view and a text document must be set before loadHTMLDocument, which
 * otherwise fails. Scripts go out either without an answer or with a wait for one, and the second
 * way is used where the result decides what happens next.
 */
#include "editor/WebEditor.h"

#include "editor/EditingPages.h"
#include "editor/FontFaceList.h"
#include "editor/PageResources.h"
#include "editor/html/HTMLSanitizer.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "rivlet/entities/UIColorHTML.h"

#include <unicode/locid.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace quill::editor {

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;

namespace {

std::shared_ptr<fd::UserDefaults> settings() { return fd::UserDefaults::standardUserDefaults(); }

// Only the language part of the ICU default locale, so pt_BR gives "pt".
std::string languageCode() { return icu::Locale::getDefault().getLanguage(); }

// Start-of-page values: the default style for a new blank document with a default font,
// otherwise Helvetica 12, black on white.
struct StartValues {
    std::string font = "Helvetica";
    int size = 12;
    std::string color = "Black";
    std::string paper = "White";
};

StartValues startValues()
{
    StartValues values;
    auto defaults = settings();
    auto font = defaults->stringForKey("defaultFont");
    // Without both the flag and a stored font, the other stored values are ignored too, so a page
    // never mixes the built-in font with a stored size. The size loses its fraction: 13.5 becomes
    // 13.
    if (defaults->boolForKey("isNewBlankDocument") && font) {
        values.font = *font;
        values.size = static_cast<int>(defaults->doubleForKey("defaultFontSize"));
        values.color = defaults->stringForKey("defaultFontColor").value_or(values.color);
        values.paper = defaults->stringForKey("defaultPaperColor").value_or("White");
    }
    return values;
}

} // namespace

WebEditor::WebEditor(EditorVariant variant) : variant_(variant)
{
    if (variant_ != EditorVariant::Text)
        previousZoomPercent_ = 96;
}

WebEditor::~WebEditor()
{
    // Delayed calls aimed at this object must be cancelled before it goes, or one could run on a
    // destroyed editor. The web view is shared and may live longer; its delegate is cleared only
    // if it is still this editor, so that another editor's claim survives.
    fd::cancelPreviousPerformRequests(this);
    if (webView_ && webView_->delegate() == this)
        webView_->setDelegate(nullptr);
}

void WebEditor::setWebViewEditor(std::shared_ptr<platform::web::DMWebView> view)
{
    // The old view lets go of this editor before it is replaced, so it can send no more callbacks
    // here. Passing null simply detaches.
    if (webView_ && webView_->delegate() == this)
        webView_->setDelegate(nullptr);
    webView_ = std::move(view);
    if (webView_)
        webView_->setDelegate(this);
}

// Null when there is no document or when it is of another type; callers test for it.
std::shared_ptr<TextDocument> WebEditor::textDocument() const { return std::dynamic_pointer_cast<TextDocument>(document()); }

std::optional<std::string> WebEditor::evaluateSynchronously(const std::string& script, double timeout) const
{
    return webView_ ? webView_->stringByEvaluatingJavaScript(script, timeout) : std::nullopt;
}

void WebEditor::evaluate(const std::string& script) const
{
    if (webView_)
        webView_->realWebView().evaluateJavaScript(script, nullptr);
}

std::string WebEditor::escapeString(const std::string& text) { return fd::escapeJavaScriptString(text); }

void WebEditor::setViewBackgroundColor(const std::optional<platform::graphics::UIColor>& color) { viewBackgroundColor_ = color; }

std::string WebEditor::viewBackgroundColorHex() const
{
    auto hex = (viewBackgroundColor_ ? *viewBackgroundColor_ : platform::graphics::UIColor::whiteColor()).htmlHexString();
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (auto& c : hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

void WebEditor::setPaperColor(const std::string& color)
{
    // The native view is coloured first and needs no page. The script then colours the document
    // body, or the body inside the TinyMCE editor; escaping keeps a quote in the colour from
    // ending the script's string.
    setViewBackgroundColor(platform::graphics::colorWithHTMLName(color));
    if (variant_ == EditorVariant::Text)
        evaluate("document.body.style.backgroundColor ='" + escapeString(color) + "'");
    else
        evaluate("tinymce.activeEditor.getBody().style.backgroundColor ='" + escapeString(color) + "'");
}

void WebEditor::insertTabKey()
{
    // The menu is shown only when the browser reports that the command ran.
    if (webView_ && webView_->realWebView().executeEditingCommand("InsertText", "\t"))
        showMenu();
    documentIsDirty();
}

// The assistant's file, read only when it is our own regular file (not a link, a pipe or
// another user's), at most 1 MB of valid UTF-8.
std::optional<std::string> WebEditor::readAssistantFile(const std::string& path)
{
    // O_NOFOLLOW refuses a link as the last path component, and O_NONBLOCK keeps the open from
    // waiting for a writer when the path is a pipe.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status {};
    std::string bytes;
    // The checks use the open descriptor, not the path, so they hold for the very file that is
    // read even if the path is replaced meanwhile. A size of exactly 1048576 bytes is still
    // accepted.
    bool ok = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
              status.st_size <= static_cast<off_t>(AssistantFileLimit);
    if (ok) {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        // A read may return fewer bytes than asked, so it repeats until the size found by fstat is
        // reached. If a file of 5000 bytes shrinks to 3000 on the way, the resize below drops the
        // 2000 unused zero bytes.
        while (done < bytes.size()) {
            ssize_t n = ::read(descriptor, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
    }
    ::close(descriptor);
    if (!ok || !fd::isValidUtf8(bytes))
        return std::nullopt;
    return bytes;
}

// The assistant's HTML goes through the paste sanitiser, then into the page's command as a
// single-quoted string. The document is marked only when the page took it, and the file goes
// once it is in.
void WebEditor::addContentFromSagewhirl()
{
    // The name is appended without a separator, so the folder's path has to end with one.
    const std::string path = fd::temporaryDirectory() + "pondrix-temp.text";
    auto bytes = readAssistantFile(path);
    if (!bytes || bytes->empty())
        return;
    // Escaping comes last because it must cover the sanitiser's output; the other way round, the
    // sanitiser would parse backslashes as part of the HTML.
    const std::string html = escapeString(sanitizedPastedHTML(*bytes));
    std::optional<std::string> answer;
    switch (variant_) {
    case EditorVariant::Text: answer = evaluateSynchronously(fd::format("document.execCommand('insertHTML',false,'%@')", html)); break;
    case EditorVariant::LKText: answer = evaluateSynchronously(fd::format("tinymce.activeEditor.execCommand('mceInsertContent','false','%@')", html)); break;
    // The outline's command answers nothing of its own: true says that it ran.
    case EditorVariant::LKOutline: answer = evaluateSynchronously(fd::format("leftSortable.addNewBranchWithContent('%@');true", html)); break;
    }
    // With no answer in time, or any answer but "true", the file stays in place and a later call
    // can try again.
    if (!answer || *answer != "true")
        return;
    fd::removeItem(path, nullptr);
    documentIsDirty();
}

std::string WebEditor::documentRelativePath() const
{
    auto document = textDocument();
    return document ? document->fileURL().path() : std::string();
}

// Goes through the virtual path, so an editor that overrides it changes the key as well. A path of
// "/notes/a" gives "/notes/a_lastposition".
std::string WebEditor::lastPositionKey() const { return documentRelativePath() + "_lastposition"; }

std::string WebEditor::getCurrentPageHeaderControl() const
{
    // The flag that tells header from footer is the first argument here but the last one in
    // pageHeaderMarkup below.
    if (variant_ != EditorVariant::Text)
        return lkPageHeaderMarkup(false, variant_ == EditorVariant::LKOutline);
    return pageHeaderMarkup(settings()->stringForKey("currentDocumentHeaderControl"), false);
}

std::string WebEditor::getCurrentPageFooterControl() const
{
    if (variant_ != EditorVariant::Text)
        return lkPageHeaderMarkup(true, variant_ == EditorVariant::LKOutline);
    return pageHeaderMarkup(settings()->stringForKey("currentDocumentFooterControl"), true);
}

double WebEditor::currentEditorHeight() const { return isOrientationLandscape ? heightLandscape_ : heightPortrait_; }

void WebEditor::setDefaultTextEditorSizeValues()
{
    // Typewriter mode keeps the heights and frame it already has.
    if (isTypewriterMode)
        return;
    firsTime_ = false;
    const double margin = variant_ == EditorVariant::Text ? 60 : variant_ == EditorVariant::LKText ? 30 : 44;
    // Both orientations are computed from the current one by swapping the sides. A Text view of
    // 768 by 1024 in portrait gives 964 and 708, and the same view turned to 1024 by 768 gives the
    // same pair.
    heightPortrait_ = (isOrientationLandscape ? viewWidth : viewHeight) - margin;
    heightLandscape_ = (isOrientationLandscape ? viewHeight : viewWidth) - margin;
    const double height = currentEditorHeight();
    if (webView_) {
        auto frame = webView_->frame();
        // Views narrower than 768 fill the width; wider ones keep the frame's width. In the
        // portrait example the frame is 966 high and the content element 942.
        webView_->setFrame({frame.origin.x, variant_ == EditorVariant::Text ? 30.0 : 24.0, viewWidth < 768 ? viewWidth : frame.size.width, height + 2});
    }
    if (variant_ == EditorVariant::Text)
        evaluate(fd::format("document.getElementById('content').style.height=%f;document.body.style.height=%f", height - 22, height));
    else
        evaluate(fd::format("tinymce.activeEditor.dom.setStyle(tinymce.activeEditor.getContentAreaContainer(),'height', '%fpx');", height));
}

bool WebEditor::loadHTMLDocument(fd::Error* error)
{
    auto document = textDocument();
    if (!webView_ || !document)
        return fd::fail(error, "QuillEditorErrorDomain", 6, "the editor has no web view or no document");
    auto defaults = settings();
    const std::string nonce = newPageNonce();
    std::optional<std::string> page;
    std::string baseURL;

    if (variant_ == EditorVariant::Text) {
        StartValues start = startValues();
        // The document's own paper colour, exactly as stored (the page and the saved file keep it).
        if (auto paper = document->paperColor(); paper && platform::graphics::colorWithHexString(*paper))
            start.paper = "#" + *paper;
        // The paper is settled in rising priority: start values, the document's own colour, then
        // night mode. With only darknightMode on, the page still receives its paper colour but the
        // native view is left alone.
        if (defaults->boolForKey("nightMode")) {
            start.paper = "#f5efdc";
            setPaperColor(start.paper);
        } else if (!defaults->boolForKey("darknightMode")) {
            setPaperColor(start.paper);
        }
        fontCSS_ = fontFaceList(variant_, currentFontFaceSources());
        TextPageValues values;
        values.fontFaces = fontCSS_;
        values.helpersURL = fd::URL::fileURLWithPath(helpersScriptPath()).absoluteString();
        values.paper = start.paper;
        values.bodyHeight = bodyHeight_;
        values.contentHeight = contentHeight_;
        values.header = getCurrentPageHeaderControl();
        values.footer = getCurrentPageFooterControl();
        values.fontFamily = start.font;
        // Text pages use sizes 6 larger than those shown, so a shown 12 is written as 18.
        values.fontSize = getCurrentFONTSIZEOFFSET() + start.size;
        values.fontColor = start.color;
        values.text = document->text();
        page = buildTextPage(values, nonce, error);
        // The data folder becomes the base address for relative links in the page, so it is
        // created before loading.
        auto data = kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL();
        if (!data || !kestrin::KDSLocalDirectoryScope::ensureDirectory(*data, error))
            return false;
        baseURL = data->absoluteString();
    } else {
        auto folder = installRichEditorFolder(error);
        if (!folder)
            return false;
        baseURL = fd::URL::fileURLWithPath(*folder, true).absoluteString();
        if (defaults->boolForKey("nightMode"))
            setPaperColor("#f5efdc");
        if (variant_ == EditorVariant::LKText) {
            // This template takes only the font and size from the start values, without an offset.
            StartValues start = startValues();
            LKTextPageValues values;
            values.tinymceURL = fd::URL::fileURLWithPath(fd::stringByAppendingPathComponent(*folder, "tinymce.min.js")).absoluteString();
            values.fontSize = start.size;
            values.fontFamily = start.font;
            fontCSS_ = fontFaceList(variant_, currentFontFaceSources());
            values.fontFaces = fontCSS_;
            values.language = languageCode();
            values.text = document->text();
            page = buildLKTextPage(values, nonce, error);
        } else {
            // The outline page takes no font values, and fontCSS_ keeps its earlier content.
            LKOutlinePageValues values;
            values.text = document->text();
            values.language = languageCode();
            values.appLanguage = languageCode();
            page = buildLKOutlinePage(values, nonce, error);
        }
    }
    // Both branches meet here: if building failed, the web view keeps the page it had.
    if (!page)
        return false;
    webView_->loadHTMLString(*page, baseURL);
    auto& scroll = webView_->scrollView();
    // The web view's own scrolling, bouncing and paging are set on each load, after the page is
    // handed over.
    scroll.setScrollEnabled(false);
    scroll.setBounces(false);
    scroll.setPagingEnabled(true);
    removeFormBar();
    if (variant_ != EditorVariant::Text) {
        scroll.setContentOffset(0, 0);
        if (variant_ == EditorVariant::LKText)
            scroll.setScrollsToTop(true);
    }
    // True means that the page was handed to the web view, not that it is ready; the delegate
    // callbacks report that later.
    return true;
}

} // namespace quill::editor
