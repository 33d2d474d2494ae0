// Reading and writing every kind of document.

#include "document/DocumentTextEncoding.h"
#include "document/PaperColorScan.h"
#include "document/TextDocument.h"

#include "platform/foundation/Compression.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Encodings.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"

#include <array>
#include <new>
#include <string_view>
#include <vector>

namespace quill {

namespace fd = quill::platform::foundation;

namespace {

constexpr const char* ErrorDomain = "TextDocument";
// The codes count up from 1, so `NotEnoughMemory` is 7; inserting one in the middle renumbers
// those after it.
enum ErrorCode { Unreadable = 1, NotUTF8, NotAvailable, NoContent, NotEdited, MissingResource, NotEnoughMemory };

// Readers return this result directly as their own failure; functions that return an optional
// ignore it and return `std::nullopt` themselves.
bool documentError(fd::Error* error, ErrorCode code, const fd::URL& url, const std::string& reason)
{
    return fd::fail(error, ErrorDomain, code, "'" + url.path() + "': " + reason);
}

// Turns CR LF and lone CR into LF: "a\r\nb\rc" becomes "a\nb\nc". The output is never longer than
// the input, so the one reservation is enough.
std::string normalizeLineEndings(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Accepts exact type identifiers as well as any name with a matching ending; the comparison is
// case-sensitive.
bool isTextKind(const std::string& type)
{
    return type == "net.daringfireball.markdown" || type == "com.corvane.tex" || type == "public.text" || type.ends_with(".markdown") ||
           type == "public.plain-text" || type.ends_with(".md") || type.ends_with(".tex") || type.ends_with(".txt") ||
           type.ends_with(".latex");
}

// Maps a document type to the bundled file that serves as its empty document.
struct UneditedKind {
    const char* type;
    const char* resource;
    const char* extension;
};
// The size must match the rows: with fewer rows the rest would hold null `type` pointers, which
// the string comparisons in the loops over this table cannot take.
constexpr std::array<UneditedKind, 7> UneditedKinds = {{
    {"com.velmora.pencilnote", "empty", "pencilnote"},
    {"com.velmora.rpdf", "EmptyRPDF", "rpdf"},
    {"com.velmora.scb", "empty", "scb"},
    {"com.velmora.skt", "Sketch", "pdf"},
    {"com.corvane.inknote", "EmptyPDF", "pdf"},
    {"com.adobe.pdf", "EmptyPDF", "pdf"},
    {"com.corvane.drawing", "EmptyPDF", "pdf"},
}};

// The content of a new LK outline document: the date line and one empty branch.
std::string outlineSkeleton()
{
    fd::DateFormatter formatter;
    formatter.setLocalizedDateFormatFromTemplate("MMMd'h',yyyy");
    // The localised date is escaped because it is inserted into markup, at the single `%@` below.
    std::string date = fd::escapeHTMLText(formatter.stringFromDate(fd::Date::now()));
    return fd::format(
        "<div id='noteDate' style='font-family: Cousine, Arial,sans-serif; font-size: 18pt;'>&nbsp;&nbsp;&nbsp;%@</div>"
        "<ul id='left-tree'>"
        "<li class='tree-branch branch-level-1' data-id='1' data-parent='0' data-level='1' "
        "style='z-index: 10; --tree-sortable-branch-left-shift: 0px; --tree-sortable-children-left-shift: 0px;'>"
        "  <div class='contents'>"
        "    <span class='branch-path' style='display: none;'></span>"
        "    <div class='branch-wrapper'>"
        "      <div class='left-sidebar'>"
        "        <div class='branch-drag-handler ui-sortable-handle' contenteditable=false>\u25CF</div>"
        "      </div>"
        "      <div class='branch-title' id='1'></div>"
        "    </div>"
        "  </div>"
        "  <span class='children-bus' style='height:1px;'></span>"
        "</li>"
        "</ul>",
        date);
}

} // namespace

// Called before each kind is decided, so a document read again does not keep the flag of its
// former kind.
void TextDocument::clearKindFlags()
{
    isRTFDocument_ = isMDDocument_ = isTeXDocument_ = isTXTDocument_ = false;
    isLKTextDocument_ = isHTMLDocument_ = isLKOutlineDocument_ = false;
}

bool TextDocument::readFromURL(const fd::URL& url, fd::Error* error)
{
    // A document larger than the memory left is refused with a reason, as any other document
    // that cannot be read; nothing of it is kept.
    try {
        return readContentsOfURL(url, error);
    } catch (const std::bad_alloc&) {
        // The failed read may already have set a kind flag, which would otherwise steer a later
        // save.
        clearKindFlags();
        return documentError(error, NotEnoughMemory, url, "there is not enough memory to open the document");
    }
}

// Chooses the format by the lower-cased file extension, not by content. Text, compressed and HTML
// kinds return early; whatever is left is treated as RTF.
bool TextDocument::readContentsOfURL(const fd::URL& url, fd::Error* error)
{
    const std::string extension = fd::lowercasePathExtension(url.path());
    if (extension == "pdf" || extension == "scb")
        return documentError(error, Unreadable, url, "PDF and scribble files are not opened as text documents");

    // The limit is 256 << 20, that is 268,435,456 bytes.
    auto bytes = fd::readFile(url.path(), error, MaximumFileSize);
    if (!bytes)
        return false;

    // Reached only once the bytes are in hand, so a refused or unreadable file leaves the former
    // kind in place.
    clearKindFlags();
    isTeXDocument_ = extension == "tex";
    isTXTDocument_ = extension == "txt";

    // Kinds that record no encoding below must not inherit one from an earlier read.
    textEncoding_ = {};
    if (extension == "markdown" || extension == "md" || isTeXDocument_ || isTXTDocument_) {
        DocumentText decoded = decodeDocumentText(*bytes, false);
        // Line endings are unified for the plain-text kinds only; HTML further down keeps its own.
        text_ = normalizeLineEndings(decoded.text);
        textEncoding_ = std::move(decoded.encoding);
        // Four extensions lead here, so what is neither "tex" nor "txt" is "markdown" or "md".
        isMDDocument_ = !isTeXDocument_ && !isTXTDocument_;
        return true;
    }

    if (extension == "lktext" || extension == "lkoutline") {
        fd::Error inflateError;
        // The same limit is passed for the inflated size, since a small compressed file can unpack
        // to far more than its own length.
        auto html = fd::rawInflate(*bytes, &inflateError, MaximumFileSize);
        if (!html)
            return documentError(error, Unreadable, url, "the compressed document is damaged (" + inflateError.message + ")");
        // These kinds carry no recorded encoding, so anything but UTF-8 is refused instead of
        // being guessed at.
        if (!fd::isValidUtf8(*html))
            return documentError(error, NotUTF8, url, "the document's text is not valid UTF-8");
        text_ = *html;
        (extension == "lktext" ? isLKTextDocument_ : isLKOutlineDocument_) = true;
        return true;
    }

    if (extension == "html") {
        DocumentText decoded = decodeDocumentText(*bytes, true);
        text_ = std::move(decoded.text);
        textEncoding_ = std::move(decoded.encoding);
        isHTMLDocument_ = true;
        return true;
    }

    // Every other extension is rich text. UTF-8 (nearly every RTF file is ASCII) is read where it
    // lies; a copy is made only to decode other bytes or to cut the white paper colour out.
    std::string decoded;
    // This view owns nothing. It points into `bytes`, `decoded` or `originalRTF_`, and each step
    // that moves or replaces the buffer has to point it anew.
    std::string_view rtf = *bytes;
    // A lone byte 0xE9, for example, is not valid UTF-8; read as Windows-1252 it is "é" and
    // becomes the two bytes C3 A9.
    if (!fd::isValidUtf8(rtf))
        rtf = decoded = fd::decodeWindows1252ToUtf8(*bytes);
    PaperColor paper = findPaperColor(rtf);
    paperColor_ = std::move(paper.color);
    if (paper.cutAt != std::string_view::npos) {
        // The edit is made in a separate copy because `rtf` may already be a view of `decoded`,
        // which is overwritten here.
        std::string cut(rtf);
        cut.erase(paper.cutAt, PaperColor::WhiteControlWordLength);
        rtf = decoded = std::move(cut);
    }
    // `\trowd` is the RTF control word that starts a table row's definition, so finding it marks
    // the file as one with tables. `rtfText_` then receives a marker, not the file's RTF.
    if (findText(rtf, "\\trowd") != std::string_view::npos) {
        isRTFDocument_ = true;
        rtfText_ = "ThereAreTables!";
        // Kept to be saved as it was read; the text read goes on looking at them.
        const bool inPlace = rtf.data() == bytes->data();
        // Moving the bytes can change their address, so a view that lay in them is set to their
        // new owner. A view of `decoded` stays valid as it is.
        originalRTF_ = std::move(*bytes);
        if (inPlace)
            rtf = *originalRTF_;
    }
    auto converter = richTextConverter();
    if (!converter)
        return documentError(error, NotAvailable, url, "RTF conversion is not available yet");
    // The conversion runs on a high-priority queue while the reading thread waits. Without
    // tables nothing needs the text after it is read: the converter takes it, and the file's
    // bytes go with it.
    std::optional<std::string> html;
    fd::Error convertError;
    std::string owned;
    if (!isRTFDocument_) {
        // Takes whichever buffer the view lies in. From here on `rtf` must not be used on this
        // path, as its storage has been handed over or released.
        owned = rtf.data() == bytes->data() ? std::string(std::move(*bytes)) : std::move(decoded);
        bytes.reset();
    }
    // The captures by reference hold because `sync` waits for the block to finish.
    fd::globalQueue(fd::QueuePriority::High).sync([&] {
        html = isRTFDocument_ ? converter->htmlFromRTF(rtf, url.lastPathComponent(), &convertError)
                              : converter->htmlFromOwnedRTF(std::move(owned), url.lastPathComponent(), &convertError);
    });
    // Only a missing result is a failure; an empty string is a valid, empty document. `text_` is
    // replaced after this check, so a failed conversion leaves it alone.
    if (!html)
        return documentError(error, Unreadable, url,
                             convertError.message.empty() ? "the file is not RTF that can be read" : convertError.message);
    text_ = std::move(*html);
    return true;
}

// Returns the TinyMCE content followed by a hidden `bodyStyle` div. The editor body's style is not
// part of `getContent()`, so it travels in that div: a style of `color:red` gives `display:
// none;color:red`. The result is empty when there is no page or it did not answer.
std::optional<std::string> TextDocument::pullPageContent()
{
    static constexpr const char* Script =
        "var style = tinymce.activeEditor.getDoc().getElementById('tinymce').getAttribute('style');"
        "tinymce.activeEditor.getContent() + '<div id=\"bodyStyle\" style=\"visibility: hidden;display: none;' + style + '\"></div>'";
    std::optional<std::string> content;
    fd::dispatchSyncMain([&] {
        if (auto editor = webEditor())
            content = editor->evaluatePageScript(Script, PageTimeout);
    });
    return content;
}

std::optional<std::string> TextDocument::prepareHTML()
{
    std::optional<std::string> lineHeight, textIndent, inner;
    fd::dispatchSyncMain([&] {
        auto editor = webEditor();
        if (!editor)
            return;
        lineHeight = editor->evaluatePageScript("document.getElementById('content').style.lineHeight", PageTimeout);
        textIndent = editor->evaluatePageScript("document.getElementById('content').style.textIndent", PageTimeout);
        inner = editor->evaluatePageScript("document.getElementById('content').innerHTML", PageTimeout);
    });
    // Only the content is required; a missing line height or indent falls back to "0" below.
    if (!inner)
        return std::nullopt;
    // With a line height of 1.5 and no indent the wrapper starts as `<div
    // style='line-height:1.5;text-indent:0cm'>`. Escaping keeps a quote in a value from ending the
    // attribute.
    auto orZero = [](const std::optional<std::string>& v) { return v && !v->empty() ? fd::escapeHTMLAttribute(*v) : std::string("0"); };
    std::string html = fd::format("<div style='line-height:%@;text-indent:%@cm'>%@</div>", orZero(lineHeight), orZero(textIndent), *inner);
    // The bracketed speech balloon, the zero-width U+FEFF and the object replacement character
    // U+FFFC are dropped here, so they do not reach the RTF as text.
    fd::replaceOccurrences(html, "[\U0001F4AC]", "");
    fd::replaceOccurrences(html, "\uFEFF", "");
    fd::replaceOccurrences(html, "\uFFFC", "");
    fd::replaceOccurrences(html, " &nbsp;", "  ");
    fd::replaceOccurrences(html,
               "<span id=\"replaced\" style=\"border: 0px solid rgb(0, 0, 0); border-top-left-radius: 4px; "
               "border-top-right-radius: 4px; border-bottom-right-radius: 4px; border-bottom-left-radius: 4px; "
               "-webkit-box-shadow: none; position: inherit; margin: -1px; z-index: 101; background-color: transparent; "
               "background-position: initial initial; background-repeat: initial initial;",
               "<span ");
    // Content that ends in one of these two empty tails gets a further line holding one space;
    // `pre-wrap` keeps that space from collapsing.
    if (html.ends_with("<div><br></div>") || html.ends_with("<span style=\"color:#000000;\"></span></div></div> </div>"))
        html += "<div><span style=\"white-space:pre-wrap;\"> </span></div>";
    return html;
}

std::optional<fd::Data> TextDocument::unEditedContents(const std::string& typeName, fd::Error* error)
{
    for (const auto& kind : UneditedKinds) {
        if (typeName != kind.type)
            continue;
        // Checked before the resource is looked up, so an existing file of these kinds can never
        // be replaced by the empty one.
        if (!isBeingCreated()) {
            documentError(error, NotEdited, fileURL(), "documents of this kind are not edited here, so an existing one is never written over");
            return std::nullopt;
        }
        auto path = platform::kestrin::pathForResource(kind.resource, kind.extension);
        if (!path) {
            documentError(error, MissingResource, fileURL(), std::string("the empty document '") + kind.resource + "." + kind.extension + "' is missing");
            return std::nullopt;
        }
        return fd::readFile(*path, error);
    }
    // No error is set here. `makeContents` calls this only for types found in the table, so the
    // loop has returned by then.
    return std::nullopt;
}

std::optional<fd::Data> TextDocument::contentsForType(const std::string& typeName, fd::Error* error)
{
    // Without the memory to make the contents nothing is written: the file stays as it was.
    try {
        return makeContents(typeName, error);
    } catch (const std::bad_alloc&) {
        documentError(error, NotEnoughMemory, fileURL(), "there is not enough memory to save the document; the file was not changed");
        return std::nullopt;
    }
}

// Decides the format from the flags set by reading together with the requested type. Text kinds
// come first, then the bundled empty documents, then blank contents for a new file, and last the
// contents of the open editor.
std::optional<fd::Data> TextDocument::makeContents(const std::string& typeName, fd::Error* error)
{
    if (isMDDocument_ || isTeXDocument_ || isTXTDocument_ || isTextKind(typeName)) {
        // The editor keeps the text on the main thread: it is read there, once the editor has
        // given the document all it holds.
        std::string text;
        // The text is copied on the main thread, and encoding then works on that copy on the
        // calling thread, without touching `text_` again.
        fd::dispatchSyncMain([&] {
            if (auto editor = documentViewController())
                editor->documentWillSave();
            text = text_;
        });
        // In the file's own encoding; one that became UTF-8 to keep a character stays UTF-8.
        return encodeDocumentText(text, textEncoding_, false);
    }
    for (const auto& kind : UneditedKinds)
        if (typeName == kind.type)
            return unEditedContents(typeName, error);

    // Either the type or the flag is enough, so more than one of these can be true at once; the
    // order of the tests below settles which wins.
    const bool isLKText = typeName == "com.velmora.lktext" || isLKTextDocument_;
    const bool isHTML = typeName == "public.html" || isHTMLDocument_;
    const bool isLKOutline = typeName == "com.velmora.lkoutline" || typeName == "com.velmora.outline" || isLKOutlineDocument_;

    // Blank contents only for a document being created, never over an existing one.
    if (isBeingCreated()) {
        // An empty LK text is still a deflate stream, because reading inflates the file and zero
        // bytes would not inflate. A new HTML file can be zero bytes long.
        if (isLKText)
            return fd::rawDeflate("");
        if (isHTML)
            return fd::Data();
        if (isLKOutline)
            return fd::rawDeflate(outlineSkeleton());
        return richTextContents(true, error);
    }

    // Flush the editor once per save: a save that starts while another's flush is pending
    // skips it.
    bool flushed = false;
    // `exchange` returns the former value: false means that this save set the flag and does the
    // flush, true that another save holds it.
    if (!isSavingDocument_.exchange(true)) {
        flushed = true;
        if (webEditor())
            fd::performOnMainThread([this] { updateHTMLcontent(); }, true);
    }
    // Releases the flag on every way out, but only in the save that set it; otherwise a second
    // save would clear the flag while the first was still working.
    struct ClearFlag {
        std::atomic<bool>& flag;
        bool owned;
        ~ClearFlag()
        {
            if (owned)
                flag = false;
        }
    } clearFlag{isSavingDocument_, flushed};

    if (isLKText || isHTML || isLKOutline) {
        // When there is a page, `text_` is no substitute for a missing answer: the editor may have
        // emptied it, and saving it would wipe the file.
        std::optional<std::string> content = webEditor() ? pullPageContent() : std::optional<std::string>(text_);
        if (!content) {
            documentError(error, NoContent, fileURL(), "the editing page gave no content, so nothing was saved");
            return std::nullopt;
        }
        // An HTML document saved as `com.velmora.lktext` has both flags true and is written
        // compressed; HTML combined with outline is written as HTML.
        if (isHTML && !isLKText)
            return encodeDocumentText(*content, textEncoding_, true);
        return fd::rawDeflate(*content);
    }
    return richTextContents(false, error);
}

// Builds the RTF from the page, from `text_` or, when `blank`, from an empty piece, with paper
// colour, margins, header and footer as attributes.
std::optional<fd::Data> TextDocument::richTextContents(bool blank, fd::Error* error)
{
    // A file with tables is never re-encoded: the chain would drop them.
    if (isRTFDocument_) {
        // Returns a copy, so the original bytes remain for the next save.
        if (originalRTF_)
            return originalRTF_;
        documentError(error, NotAvailable, fileURL(), "the document holds tables, which cannot be saved");
        return std::nullopt;
    }
    auto converter = richTextConverter();
    if (!converter) {
        documentError(error, NotAvailable, fileURL(), "RTF conversion is not available yet");
        return std::nullopt;
    }

    std::string html;
    // The pieces are views: neither `html` nor `text_` may change until the converter has run,
    // which is why they are set again after `html` is assigned.
    std::vector<std::string_view> pieces{html};
    if (!blank) {
        auto fromPage = webEditor() ? prepareHTML() : std::nullopt;
        if (fromPage) {
            html = std::move(*fromPage);
            // Three cases follow: the page answered and is used; there is no page, or `text_`
            // still holds something, and `text_` is used; the page is silent and `text_` is empty,
            // which is an error and not an empty save.
            pieces = {html};
        } else if (!webEditor() || !text_.empty()) {
            // No page: the content is still in `text`. Like the page's content it goes inside a
            // div, so that its top-level paragraphs keep their ends when read (read in place).
            pieces = {"<div>", text_, "</div>"};
        } else {
            documentError(error, NoContent, fileURL(), "the editing page gave no content, so nothing was saved");
            return std::nullopt;
        }
    }

    DocumentAttributes attributes;
    auto defaults = fd::UserDefaults::standardUserDefaults();
    auto editor = webEditor();
    if (!editor || defaults->boolForKey("nightMode") || defaults->boolForKey("darknightMode")) {
        // The page shows night colours then; the document keeps its own paper.
        attributes["papercolor"] = paperColor_.value_or("FFFFFF");
    } else {
        std::string color;
        fd::dispatchSyncMain([&] { color = editor->viewBackgroundColorHex(); });
        attributes["papercolor"] = color;
    }
    const std::pair<const char*, const std::optional<std::string>*> margins[] = {
        {"docLeftMargin", &docLeftMargin_}, {"docRightMargin", &docRightMargin_}, {"docTopMargin", &docTopMargin_}, {"docBottomMargin", &docBottomMargin_}};
    // The comparison is by text: "2.54" is passed on and "0.0" is left out, as is an unset margin,
    // but "0" would be passed.
    for (const auto& [name, value] : margins)
        if (*value && **value != "0.0")
            attributes[name] = **value;
    // Runs for blank documents too; without a page it adds nothing and removes the two settings
    // keys.
    addPageHeaderAndFooter(attributes);

    std::string documentName = fd::lastPathComponent(fileURL().path());
    fd::Error convertError;
    auto rtf = converter->rtfFromHTMLPieces(pieces, attributes, documentName, &convertError);
    // The error is filled in here, and the empty `rtf` returned below is what reports the failure.
    if (!rtf)
        documentError(error, NoContent, fileURL(), convertError.message.empty() ? "the document could not be written as RTF" : convertError.message);
    return rtf;
}

} // namespace quill
