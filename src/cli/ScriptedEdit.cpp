// The scripted edit of the main job: a sentence typed into a document's editing page through the
// browser engine, the autosave, a picture of the window, the close, and the file read back.

#include "cli/ScriptedEdit.h"

#include "cli/Messages.h"
#include "document/TextDocument.h"
#include "editor/WebEditorController.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/Encodings.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/UIWindow.h"
#include "platform/web/WebKitPageEngine.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rtf/KUIRTFReader.h"

#include <cstdio>
#include <functional>

namespace quill::cli {

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;

namespace {

// The sentence is typed in three pieces so that bold can be switched between them. `Before` is
// also what the read-back searches for, in raw markup for HTML, so it should stay free of
// characters that HTML writes as entities, such as an ampersand.
constexpr const char* Before = "Typed with the engine: a ";
constexpr const char* BoldWord = "bold";
constexpr const char* After = " word.";

// Turns the main run loop until `done` holds or the time is up, and says which. The condition is
// tested before the deadline, so one that came true in the last turn still counts, and one that
// holds already returns without a turn.
bool waitFor(const std::function<bool()>& done, double seconds)
{
    auto& loop = fd::RunLoop::main();
    const fd::Date deadline = loop.now().dateByAddingTimeInterval(seconds);
    while (!done()) {
        if (!(loop.now() < deadline))
            return false;
        loop.runOnce(0.05);
    }
    return true;
}

// How each page takes the caret to the end of the document and makes the next text bold.
struct PageCommands {
    const char* caretToEnd;
    const char* bold;
    bool newParagraph; // the outline's items are its paragraphs: the text goes at the end of the last
};

// The scripts select the content and collapse the selection to its end, which leaves the caret
// there. The outline's script does this in the last element of class branch-title, not in the
// whole body.
PageCommands commandsFor(editor::EditorVariant variant)
{
    switch (variant) {
    case editor::EditorVariant::LKText:
        return {"var ed=tinymce.activeEditor;ed.focus();ed.selection.select(ed.getBody(),true);ed.selection.collapse(false);true",
                "tinymce.activeEditor.execCommand('Bold');true", true};
    case editor::EditorVariant::LKOutline:
        return {"var ed=tinymce.activeEditor;ed.focus();var t=ed.getBody().querySelectorAll('.branch-title');"
                "ed.selection.select(t[t.length-1],true);ed.selection.collapse(false);true",
                "tinymce.activeEditor.execCommand('Bold');true", false};
    // Leaves the switch for the commands below, which use the browser's own selection and
    // execCommand, because this page is driven without the tinymce object.
    case editor::EditorVariant::Text: break;
    }
    return {"var c=document.getElementById('content');c.focus();var r=document.createRange();r.selectNodeContents(c);"
            "r.collapse(false);var s=window.getSelection();s.removeAllRanges();s.addRange(r);true",
            "document.execCommand('bold', false, null);true", true};
}

std::string describeFont(const fd::AttributeValue* value)
{
    // A missing attribute and a value that is not a font both end as "no font". A bold 12-point
    // font reads as its family name followed by " 12 pt, bold".
    auto font = value ? value->as<platform::graphics::UIFont>() : nullptr;
    if (!font)
        return "no font";
    std::string text = font->familyName() + " " + fd::format("%g", font->pointSize()) + " pt";
    if (font->symbolicTraits() & platform::graphics::FontTrait::Bold)
        text += ", bold";
    if (font->symbolicTraits() & platform::graphics::FontTrait::Italic)
        text += ", italic";
    return text;
}

// The paragraph that holds the typed text, as the RTF reader reads the saved file: its text and
// each run with its font.
bool printRTFParagraph(const std::string& path)
{
    auto bytes = fd::readFile(path, nullptr);
    if (!bytes)
        return false;
    // Bytes that are not valid UTF-8 are taken as Windows-1252, so that the reader is handed UTF-8
    // in both cases.
    std::string rtf = fd::isValidUtf8(*bytes) ? std::string(*bytes) : fd::decodeWindows1252ToUtf8(*bytes);
    // The reader leaves values in the settings; they are not the person's.
    auto settings = fd::UserDefaults::standardUserDefaults();
    // The in-memory settings stand in only for the parse. The lines between the two swaps must not
    // return, or the rest of the process would go on with the temporary settings.
    fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
    fd::AttributedString read = KUIRTFReader::parseRTFString(rtf, fd::lastPathComponent(path));
    fd::UserDefaults::setStandardUserDefaults(settings);
    // The search runs on UTF-16 text because the runs' ranges are compared with these positions;
    // offsets into a UTF-8 string would drift after the first character outside ASCII.
    const std::u16string text = read.string();
    const std::size_t at = text.find(fd::utf16(Before));
    if (at == std::u16string::npos)
        return false;
    // Widens the match to its paragraph: from just after the newline before it, or the start of
    // the text, to the newline after it, or the end. In "ab\nTyped" the match is at 3, the newline
    // at 2, and so the start is 3.
    std::size_t start = text.rfind(u'\n', at);
    start = start == std::u16string::npos ? 0 : start + 1;
    std::size_t end = text.find(u'\n', at);
    end = end == std::u16string::npos ? text.size() : end;
    std::printf("read back: \"%s\"\n", fd::utf8(text.substr(start, end - start)).c_str());
    for (std::size_t run = 0; run < read.runCount(); ++run) {
        fd::Range range = read.runRangeAt(run);
        // Cuts the run to the paragraph. For a paragraph at 100 to 135, a run from 90 to 125 is
        // printed as 100 to 125, and a run that ends at 100 or earlier is skipped.
        std::size_t from = std::max<std::size_t>(range.location, start);
        std::size_t to = std::min<std::size_t>(range.location + range.length, end);
        if (from >= to)
            continue;
        const auto& attributes = read.runAttributesAt(run);
        auto font = attributes.find(std::string(kCTFontAttributeName));
        std::printf("  \"%s\": %s\n", fd::utf8(text.substr(from, to - from)).c_str(),
                    describeFont(font == attributes.end() ? nullptr : &font->second).c_str());
    }
    return true;
}

// The element of the saved HTML that holds the typed text.
bool printHTMLParagraph(const std::string& path, bool compressed)
{
    auto bytes = fd::readFile(path, nullptr);
    if (!bytes)
        return false;
    // The LK formats are inflated first; a plain HTML file is searched as it stands.
    std::optional<fd::Data> html = compressed ? fd::rawInflate(*bytes, nullptr) : std::optional<fd::Data>(*bytes);
    if (!html)
        return false;
    const std::string& text = *html;
    std::size_t at = text.find(Before);
    if (at == std::string::npos)
        return false;
    // Takes the opening tag nearest before the text, the largest of the positions found, so in
    // "<div><p>Typed" it starts at 5, the paragraph, and not at 0. With no such tag it starts at
    // the beginning of the file.
    std::size_t start = 0;
    for (const char* open : {"<p", "<div", "<li"})
        if (std::size_t found = text.rfind(open, at); found != std::string::npos)
            start = std::max(start, found);
    // Takes the nearest closing tag after the text and counts its length in, so that the printed
    // element includes its own end; with none found, it runs to the end of the file.
    std::size_t end = text.size();
    for (const char* close : {"</p>", "</div>", "</li>"})
        if (std::size_t found = text.find(close, at); found != std::string::npos)
            end = std::min(end, found + std::string(close).size());
    std::printf("read back: %s\n", text.substr(start, end - start).c_str());
    return true;
}

} // namespace

// Runs the whole job in order on the caller's thread, turning the main run loop itself while it
// waits. The caller must have the opening of `url` under way, since this only looks for the
// document among the open ones. It terminates the application on success and on failure alike, and
// returns the exit code.
int runScriptedEdit(AppController& controller, platform::ui::UIApplication& application, const fd::URL& url,
                    const std::optional<std::string>& screenshot)
{
    auto fail = [&](const std::string& message) {
        application.terminate();
        return failure(message);
    };
    const std::string name = "'" + url.path() + "'";
    std::shared_ptr<TextDocument> document;
    // The result of the wait is not needed: `document` stays null when no open document has this
    // path within 30 seconds, or when the one that has it is not a TextDocument.
    waitFor([&] {
        for (const auto& open : controller.openDocuments())
            if (open->fileURL().path() == url.path())
                document = std::dynamic_pointer_cast<TextDocument>(open);
        return document != nullptr;
    }, 30);
    if (!document)
        return fail(name + ": the document did not open");
    // Documents whose view controller is of another class have no page to type into and are
    // refused here.
    auto editor = std::dynamic_pointer_cast<editor::WebEditorController>(document->documentViewController());
    if (!editor)
        return fail(name + ": --scripted types into the rich-text editors (RTF, HTML, LK text and LK outline documents)");
    if (!waitFor([&] { return editor->isDOOMLoaded(); }, 60))
        return fail(name + ": the editing page did not become ready");
    // The condition never holds, so this simply keeps the run loop turning for 0.3 seconds after
    // the page says it is loaded.
    waitFor([] { return false; }, 0.3);

    auto view = editor->webViewEditor();
    auto& engine = view->realWebView();
    // Gives the page's widget the keyboard focus when the engine is the WebKit one; the caret
    // inside the page is set by the script below.
    if (auto* webKit = dynamic_cast<platform::web::WebKitPageEngine*>(&engine))
        gtk_widget_grab_focus(webKit->widget());
    const PageCommands commands = commandsFor(editor->variant());
    view->stringByEvaluatingJavaScript(commands.caretToEnd, 10);
    // Starts a paragraph of its own for the sentence. In an outline the text joins the last item's
    // title instead.
    if (commands.newParagraph)
        engine.executeEditingCommand("InsertParagraph");
    engine.executeEditingCommand("InsertText", Before);
    // The bold command is a toggle with only a caret and no selection: this call turns bold on for
    // the next text, and the same call after the word turns it off again.
    view->stringByEvaluatingJavaScript(commands.bold, 10);
    engine.executeEditingCommand("InsertText", BoldWord);
    view->stringByEvaluatingJavaScript(commands.bold, 10);
    engine.executeEditingCommand("InsertText", After);
    std::printf("typed: \"%s%s%s\" (\"%s\" made bold by the page's bold command)\n", Before, BoldWord, After, BoldWord);
    std::fflush(stdout);

    // The page reports the change; the framework's autosave writes it.
    bool saved = false, savedOK = false;
    std::string reason;
    auto token = fd::NotificationCenter::defaultCenter().addObserverForName(
        kestrin::KUIDocumentSaveDidEndNotification, document.get(), [&](const fd::Notification& notification) {
            saved = true;
            auto success = notification.userInfo.find("success");
            // A notification without a "success" entry counts as a failed save.
            savedOK = success != notification.userInfo.end() && success->second.boolValue();
            auto error = notification.userInfo.find("error");
            if (error != notification.userInfo.end() && error->second.string())
                reason = *error->second.string();
        });
    // The observer writes to the locals above by reference. Being declared after them, this object
    // is destroyed first on each way out, so the observer is gone before they are.
    struct Unobserve {
        fd::ObserverToken token;
        ~Unobserve() { fd::NotificationCenter::defaultCenter().removeObserver(token); }
    } unobserve{token};
    if (!waitFor([&] { return document->hasUnsavedChanges(); }, 10))
        return fail(name + ": the page reported no change");
    // The time reported below counts from when the change was seen here, not from the first typed
    // letter.
    const fd::Date changed = fd::RunLoop::main().now();
    // The wait allows a minute beyond the document's own delay, so a longer autosave setting does
    // not make the run fail.
    if (!waitFor([&] { return saved; }, document->autosaveDelay() + 60))
        return fail(name + ": the autosave did not come");
    if (!savedOK)
        return fail(name + ": the autosave failed: " + reason);
    std::printf("saved: %s (autosave, %.1f s after the change)\n", url.path().c_str(),
                fd::RunLoop::main().now().timeIntervalSinceDate(changed));
    std::fflush(stdout);

    if (screenshot) {
        // Lays the window out before the picture is taken. A missing window or a failed picture is
        // only reported; the edit goes on and the exit code does not change.
        auto window = controller.windowForDocument(document.get());
        if (window)
            window->layoutIfNeeded();
        if (window && window->writeSnapshotToPNG(*screenshot))
            std::printf("screenshot: %s\n", screenshot->c_str());
        else
            std::fprintf(stderr, "quillaria: no picture of the editor's window\n");
    }

    // Two flags, because an answer may be a refusal: `closeDone` ends the wait as soon as the
    // answer comes, and `closed` tells whether the document did close.
    bool closed = false, closeDone = false;
    controller.closeDocument(document, [&](bool done) {
        closed = done;
        closeDone = true;
    });
    if (!waitFor([&] { return closeDone; }, 60) || !closed)
        return fail(name + ": the document did not close");
    // Gives up this function's hold on the editor and the document. What follows reads the file
    // from disk, so the text printed is what was saved, not what is in memory.
    editor.reset();
    document.reset();

    const std::string path = url.path();
    const std::string extension = fd::lowercasePathExtension(path);
    // The extension picks the reader: both LK formats are compressed HTML, "html" is plain HTML,
    // and any other name is read as RTF.
    bool printed = extension == "lktext" || extension == "lkoutline" ? printHTMLParagraph(path, true)
                   : extension == "html"                              ? printHTMLParagraph(path, false)
                                                                      : printRTFParagraph(path);
    // Also reached when the file cannot be read or inflated, since the printing functions return
    // false for those cases too.
    if (!printed)
        return fail(name + ": the typed text is not in the saved file");
    std::fflush(stdout);
    application.terminate();
    return 0;
}

} // namespace quill::cli
