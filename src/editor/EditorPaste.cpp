#include "editor/EditorPaste.h"

#include "editor/WebEditor.h"
#include "editor/html/HTMLSanitizer.h"
#include "editor/html/HTMLTextConversions.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIPasteboard.h"
#include "rivlet/html/RVHTMLWriter.h"
#include "rtf/KUIRTFReader.h"

#include <algorithm>
#include <cstdio>

namespace quill::editor {

namespace fd = platform::foundation;
namespace graphics = platform::graphics;

namespace {

// The page's scripts of paste, per editor: the content-editable page and the two rich-text
// component pages.
struct PasteScripts {
    const char* familyQuery;
    const char* colorQuery;
    const char* styledInsert; // family, size, colour, HTML
    const char* plainInsert;  // HTML
};

constexpr PasteScripts TextPageScripts = {
    "document.queryCommandValue('fontName').replace(/'/g,'')",
    "document.queryCommandValue('foreColor')",
    "document.execCommand('insertHTML','false','<span style=\"font-family:%@;font-size: %dpx; color: %@;\">%@</span>');",
    "document.execCommand('insertHTML','false','<span>%@</span>');",
};

constexpr PasteScripts ComponentPageScripts = {
    "tinymce.activeEditor.queryCommandValue('fontName').replace(/'/g,'')",
    "tinymce.activeEditor.getDoc().queryCommandValue('foreColor')",
    "tinymce.activeEditor.execCommand('insertHTML','false','<span style=\"font-family:%@;font-size: %dpx; color: %@;\">%@</span>');",
    "tinymce.activeEditor.execCommand('insertHTML','false','<span>%@</span>');",
};

const PasteScripts& scriptsFor(const WebEditor& page)
{
    return page.variant() == EditorVariant::Text ? TextPageScripts : ComponentPageScripts;
}

constexpr const char* HTMLType = "text/html";
constexpr const char* PNGType = "image/png";
constexpr const char* JPEGType = "image/jpeg";
constexpr const char* UTF8TextType = "text/plain;charset=utf-8";
constexpr const char* TextType = "text/plain";
constexpr const char* RTFType = "text/rtf";

// The comment marker of the page text: U+FEFF, "[", U+1F4AC, "]".
constexpr std::string_view CommentMarker = "\xEF\xBB\xBF[\xF0\x9F\x92\xAC]";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool startsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix)
{
    if (text.size() < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
        if (lower(text[i]) != lowerPrefix[i])
            return false;
    return true;
}

// Whether the HTML is a whole page rather than a copied fragment: after byte order marks and
// white space it begins with "<!DOCTYPE html" or an "html" start tag, in any case.
bool isWholePage(std::string_view html)
{
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    std::size_t at = 0;
    while (at < html.size()) {
        if (html.substr(at).starts_with(bom))
            at += bom.size();
        else if (html[at] == ' ' || html[at] == '\t' || html[at] == '\n' || html[at] == '\r' || html[at] == '\f')
            ++at;
        else
            break;
    }
    const std::string_view start = html.substr(at);
    if (startsWithIgnoringCase(start, "<!doctype html"))
        return true;
    if (!startsWithIgnoringCase(start, "<html"))
        return false;
    if (start.size() == 5)
        return true;
    const char after = start[5];
    return after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '\f' || after == '>' || after == '/';
}

// The text with "\r\n" and "\r" as "\n".
std::string withLineFeeds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            out += text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n')
            out += '\n';
    }
    return out;
}

// Text as HTML text, each line end a "<br>".
std::string htmlTextWithLineBreaks(std::string_view text)
{
    const std::string lines = withLineFeeds(text);
    std::string out;
    std::size_t start = 0;
    for (std::size_t end = lines.find('\n'); end != std::string::npos; end = lines.find('\n', start)) {
        out += fd::escapeHTMLText(std::string_view(lines).substr(start, end - start));
        out += "<br>";
        start = end + 1;
    }
    out += fd::escapeHTMLText(std::string_view(lines).substr(start));
    return out;
}

// The plain text of a copied whole page, made into HTML as a page's text is flattened: its
// characters as entities, line ends as "<br>", no tabs, no spaces at either end, and its web
// addresses as links. (The text is not read for tags: its "<" and ">" are text.)
std::string wholePageHTML(std::string_view text)
{
    return stringByLinkifyingURLs(flattenedText(withLineFeeds(text)));
}

std::string withoutCommentMarkers(std::string text)
{
    for (std::size_t at = text.find(CommentMarker); at != std::string::npos; at = text.find(CommentMarker, at))
        text.erase(at, CommentMarker.size());
    return text;
}

// Text as valid UTF-8 (ill-formed parts as U+FFFD).
std::string validUTF8(std::string_view bytes)
{
    return fd::isValidUtf8(bytes) ? std::string(bytes) : fd::utf8(fd::utf16(bytes));
}

// The settings an RTF parse leaves behind for the document it reads; the open document's
// values stay when a pasted RTF text is read.
constexpr const char* RTFReaderSettings[] = {
    "vellumixPageMarginLeft",  "vellumixPageMarginRight",        "vellumixPageMarginTop",
    "vellumixPageMarginBottom", "vellumixParagraphSpacing",      "vellumixParagraphSpacingBefore",
    "currentDocumentHeaderControl", "currentDocumentFooterControl",
};

std::string textOfRTF(std::string_view rtf)
{
    auto defaults = fd::UserDefaults::standardUserDefaults();
    std::vector<std::optional<fd::Value>> kept;
    for (const char* key : RTFReaderSettings)
        kept.push_back(defaults->objectForKey(key));
    const std::string text = fd::utf8(KUIRTFReader::parseRTFString(rtf).string());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i])
            defaults->setObject(*kept[i], RTFReaderSettings[i]);
        else
            defaults->removeObjectForKey(RTFReaderSettings[i]);
    }
    defaults->synchronize();
    return text;
}

// The general pasteboard as a paste source.
class ClipboardPasteSource final : public PasteSource {
public:
    std::vector<std::string> mimeTypes() const override
    {
        return platform::ui::UIPasteboard::generalPasteboard().mimeTypes();
    }
    std::function<void()> read(const std::string& mimeType, std::size_t maximumBytes, std::function<void(Bytes)> done) override
    {
        return platform::ui::UIPasteboard::generalPasteboard().readDataForMIMEType(mimeType, maximumBytes, std::move(done));
    }
};

} // namespace

std::shared_ptr<PasteSource> generalPasteSource()
{
    static const std::shared_ptr<PasteSource> source = std::make_shared<ClipboardPasteSource>();
    return source;
}

EditorPaste::EditorPaste(WebEditor& page, PasteEditor& editor) : page_(page), editor_(editor) {}

EditorPaste::~EditorPaste()
{
    *alive_ = false;
    stopReading();
    fd::cancelPreviousPerformRequests(this);
}

void EditorPaste::pasteRichText2() { start(Kind::Rich); }

void EditorPaste::paste2() { start(Kind::Plain); }

void EditorPaste::start(Kind kind)
{
    if (busy_) {
        if (waiting_.size() < MaximumWaiting)
            waiting_.push_back(kind);
        return;
    }
    if (!source_)
        source_ = generalPasteSource();
    busy_ = true;
    kind_ = kind;
    types_ = source_->mimeTypes();
    advance(kind == Kind::Rich ? Step::HTML : Step::Image);
}

bool EditorPaste::offers(const std::string& mimeType) const
{
    return std::find(types_.begin(), types_.end(), mimeType) != types_.end();
}

std::string EditorPaste::textType() const
{
    if (offers(UTF8TextType))
        return UTF8TextType;
    return offers(TextType) ? TextType : std::string();
}

// Reads the first representation on offer from `step` on: the web page's HTML (rich paste
// only), a picture, the plain text, the RTF text. With none, the paste ends having inserted
// nothing.
void EditorPaste::advance(Step step)
{
    switch (step) {
    case Step::HTML:
        if (kind_ == Kind::Rich && offers(HTMLType)) {
            read(HTMLType, [this](PasteSource::Bytes bytes) { takeHTML(std::move(bytes)); });
            return;
        }
        [[fallthrough]];
    case Step::Image:
        for (const char* type : {PNGType, JPEGType})
            if (offers(type)) {
                read(type, [this](PasteSource::Bytes bytes) { takeImage(std::move(bytes), Step::Text); });
                return;
            }
        [[fallthrough]];
    case Step::Text:
        if (std::string type = textType(); !type.empty()) {
            read(type, [this](PasteSource::Bytes bytes) { takeText(std::move(bytes)); });
            return;
        }
        [[fallthrough]];
    case Step::RTF:
        if (offers(RTFType)) {
            read(RTFType, [this](PasteSource::Bytes bytes) { takeRTF(std::move(bytes)); });
            return;
        }
        [[fallthrough]];
    case Step::Nothing:
        finish();
    }
}

// Reads one type within the time limit; `then` gets the bytes, or nothing when they did not
// come in time, failed or were too many.
void EditorPaste::read(const std::string& mimeType, std::function<void(PasteSource::Bytes)> then)
{
    auto alive = alive_;
    auto answered = std::make_shared<bool>(false);
    auto answer = [this, alive, answered, then](PasteSource::Bytes bytes, bool late) {
        if (!*alive || *answered)
            return;
        *answered = true;
        if (late)
            stopReading();
        else
            forgetReading();
        then(std::move(bytes));
    };
    cancelRead_ = source_->read(mimeType, MaximumBytes, [answer](PasteSource::Bytes bytes) { answer(std::move(bytes), false); });
    if (*answered) {
        cancelRead_ = nullptr; // answered at once
        return;
    }
    timeLimit_ = fd::Timer::scheduledTimer(readTimeLimit_, false, [answer](fd::Timer&) { answer(std::nullopt, true); });
}

// The reading under way ends: cancelled, and its time limit with it.
void EditorPaste::stopReading()
{
    auto cancel = std::move(cancelRead_);
    forgetReading();
    if (cancel)
        cancel();
}

// The reading under way has answered.
void EditorPaste::forgetReading()
{
    cancelRead_ = nullptr;
    if (timeLimit_) {
        timeLimit_->invalidate();
        timeLimit_.reset();
    }
}

void EditorPaste::takeHTML(PasteSource::Bytes bytes)
{
    if (!bytes) {
        advance(Step::Image);
        return;
    }
    std::string html = std::move(*bytes);
    if (!fd::isValidUtf8(html)) {
        advance(Step::Text);
        return;
    }
    if (!isWholePage(html)) {
        if (insertStyled(sanitizedPastedHTML(html)))
            finish();
        return;
    }
    // A whole page: its plain text, when the clipboard has it.
    if (std::string type = textType(); !type.empty()) {
        read(type, [this, html = std::move(html)](PasteSource::Bytes text) { takeWholePageText(std::move(text), html); });
        return;
    }
    if (insertStyled(sanitizedPastedHTML(html)))
        finish();
}

void EditorPaste::takeWholePageText(PasteSource::Bytes bytes, const std::string& html)
{
    if (insertStyled(bytes ? wholePageHTML(validUTF8(*bytes)) : sanitizedPastedHTML(html)))
        finish();
}

void EditorPaste::takeImage(PasteSource::Bytes bytes, Step onFailure)
{
    std::shared_ptr<const graphics::UIImage> image = bytes ? graphics::UIImage::imageWithData(*bytes) : nullptr;
    if (image)
        image = image->imageByScalingToFitSize(MaximumImageSize);
    if (!image) {
        advance(onFailure);
        return;
    }
    if (pageTakesInsert()) {
        editor_.insertImage(image, false);
        if (kind_ == Kind::Plain)
            editor_.documentIsDirty();
    }
    finish();
}

void EditorPaste::takeText(PasteSource::Bytes bytes)
{
    if (!bytes) {
        advance(Step::RTF);
        return;
    }
    if (insertPlain(validUTF8(*bytes)))
        finish();
}

void EditorPaste::takeRTF(PasteSource::Bytes bytes)
{
    if (!bytes || insertPlain(textOfRTF(*bytes)))
        finish();
}

bool EditorPaste::pageTakesInsert() const { return page_.webViewEditor() && !page_.isClosingDocument(); }

// The HTML in the font family, size and colour at the caret. False when the editor went while
// the page was asked (the run loop turns during a synchronous script).
bool EditorPaste::insertStyled(const std::string& html)
{
    if (!pageTakesInsert())
        return true;
    const PasteScripts& scripts = scriptsFor(page_);
    const int size = editor_.getBiggestRealFontSizeInPointsFromSelection();
    auto alive = alive_;
    std::string family = page_.evaluateSynchronously(scripts.familyQuery).value_or("");
    if (!*alive)
        return false;
    family.erase(std::remove(family.begin(), family.end(), '"'), family.end());
    const std::string color = page_.evaluateSynchronously(scripts.colorQuery).value_or("");
    if (!*alive)
        return false;
    if (!pageTakesInsert())
        return true;
    page_.evaluate(fd::format(scripts.styledInsert, fd::escapeJavaScriptString(fd::escapeHTMLAttribute(family)), size,
                              fd::escapeJavaScriptString(fd::escapeHTMLAttribute(color)),
                              fd::escapeJavaScriptString(html)));
    return true;
}

// Plain text: the rich paste writes it as the document's HTML (a paragraph a line); the plain
// paste inserts it as it is, line breaks as "<br>", without comment markers, and waits. False
// when the editor went meanwhile.
bool EditorPaste::insertPlain(const std::string& text)
{
    if (!pageTakesInsert())
        return true;
    const PasteScripts& scripts = scriptsFor(page_);
    if (kind_ == Kind::Rich) {
        std::string title;
        if (auto document = page_.textDocument())
            title = fd::stringByDeletingPathExtension(document->fileURL().lastPathComponent());
        const std::string html =
            htmlString(fd::AttributedString(std::string_view(withLineFeeds(text))), false, false, false, title, false);
        page_.evaluate(fd::format(scripts.plainInsert, fd::escapeJavaScriptString(html)));
        return true;
    }
    const std::string html = htmlTextWithLineBreaks(withoutCommentMarkers(text));
    auto alive = alive_;
    page_.evaluateSynchronously(fd::format(scripts.plainInsert, fd::escapeJavaScriptString(html)));
    return *alive;
}

void EditorPaste::finish()
{
    if (kind_ == Kind::Plain)
        editor_.updateContextualMenu();
    if (page_.wordCounterVisible)
        editor_.updateWordCounter();
    if (kind_ == Kind::Plain) {
        auto alive = alive_;
        fd::performAfterDelay(this, "updatePageUpDownControl", fd::Value(), 0.4, [this, alive] {
            if (*alive)
                editor_.updatePageUpDownControl();
        });
    } else {
        editor_.updatePageUpDownControl();
    }
    editor_.dismissProgressHUD();
    busy_ = false;
    if (!waiting_.empty()) {
        const Kind next = waiting_.front();
        waiting_.erase(waiting_.begin());
        start(next);
    }
}

graphics::Rect rectForSelectedText(const WebEditor& page)
{
    // "{{x, y}, {width, height}}", as the platform writes a rectangle.
    const std::string answer = page.evaluateSynchronously("getSelectionCoords()").value_or("");
    double x = 0, y = 0, width = 0, height = 0;
    if (std::sscanf(answer.c_str(), " {{%lf , %lf} , {%lf , %lf}}", &x, &y, &width, &height) != 4)
        return {};
    return {{x, y}, {width, height}};
}

} // namespace quill::editor
