/*
 * Pastes with a real Ctrl+V into live editor pages and checks what arrives. The fixture starts a
 * helper process that owns the display's clipboard and opens a PastingEditor. It then places the
 * caret by script, sends the key through the X server, and waits first for the editor's recorded
 * calls and then for the page's content. Each test runs in that order: open, copy, press, and only
 * then read the page, because pressPaste clears the recorded calls just before the key. The
 * helper's pid and input pipe are the state the fixture's methods share, and TearDown ends
 * whichever helper is still running.
 */
#include "EditorBrowserTest.h"

#include "../PastingEditor.h"

#include "platform/foundation/Compression.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/GuiTest.h"
#include "platform/ui/UIPasteboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace quill::editor {
namespace {

namespace fd = quill::platform::foundation;
using quill::platform::graphics::UIImage;

// Real input through the X server, as the window tests give it.
struct XInput : GuiTest {
    using GuiTest::xdotool;
    using GuiTest::xWindowId;
};

// Ctrl+V from the display's clipboard, owned by another program, into the editing pages.
class PasteBrowserTest : public EditorBrowserTest {
protected:
    void TearDown() override
    {
        releaseClipboard();
        EditorBrowserTest::TearDown();
    }

    // Another program copies: it owns the clipboard with these types (MIME -> bytes, or
    // nullopt for a type that never comes).
    void copyInAnotherProgram(const std::map<std::string, std::optional<std::string>>& types)
    {
        releaseClipboard();
        // The first argument is the program itself. The rest are "type=path" or "type=never", in
        // the map's sorted order rather than the order a test lists them.
        std::vector<std::string> args{QUILL_CLIPBOARD_OWNER};
        int n = 0;
        for (const auto& [mime, bytes] : types) {
            if (!bytes) {
                args.push_back(mime + "=never");
                continue;
            }
            // Only types with bytes get a file, so the numbers run clip0, clip1 without gaps. The
            // bytes go through a file because an argument could not carry the zero bytes of a PNG.
            const std::string name = "clip" + std::to_string(n++);
            writeFile(name, *bytes);
            args.push_back(mime + "=" + (folder / name).string());
        }
        // These pointers reach into the strings of args, so args must be complete before this loop
        // and must outlive the spawn call.
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out = -1;
        GError* error = nullptr;
        // Without the do-not-reap flag GLib would collect the child itself and the later waitpid
        // would have nothing to wait for. Once this succeeds owner_ is set, so TearDown ends the
        // helper even if an assertion below returns early.
        ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &owner_,
                                             &ownerInput_, &out, nullptr, &error))
            << (error ? error->message : "");
        // Reading blocks until the helper prints its line. If it exits first, the read returns 0,
        // the loop ends and the comparison with "ready" fails instead of hanging.
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n')
            line += c;
        close(out);
        ASSERT_EQ(line, "ready");
        // The display tells this program that the clipboard changed hands.
        auto& pasteboard = platform::ui::UIPasteboard::generalPasteboard();
        // Only type names are compared, so a type given as nullopt must be on offer too, although
        // its bytes never come.
        ASSERT_TRUE(waitUntil([&] {
            auto offered = pasteboard.mimeTypes();
            return std::all_of(types.begin(), types.end(), [&](const auto& type) {
                return std::find(offered.begin(), offered.end(), type.first) != offered.end();
            });
        }));
    }

    // Ends the current helper, if there is one. It runs before each new copy and again in
    // TearDown, so it must do no harm when called twice.
    void releaseClipboard()
    {
        if (owner_ <= 0)
            return;
        // The pipe is closed before the wait, since waitpid blocks until the helper exits and the
        // end of its input is the only signal it gets here.
        close(ownerInput_);
        waitpid(owner_, nullptr, 0);
        g_spawn_close_pid(owner_);
        // Zero marks that no helper is running, which makes the next call return at once rather
        // than close the same descriptor again.
        owner_ = 0;
    }

    // Returns null when the editor did not open, so each test asserts the result before using it.
    std::shared_ptr<PastingEditor> openPasting(EditorVariant variant, const std::string& name, const std::string& text)
    {
        auto editor = openEditor<PastingEditor>(variant, documentWithText(name, text));
        if (editor)
            editor->picturesIntoPage = true;
        return editor;
    }

    // The caret at the end of the text, the window focused, and Ctrl+V pressed as a person
    // does; waits until the paste has ended and the page's text (`text`, a script) holds
    // `arrived`.
    void pressPaste(PastingEditor& editor, const std::string& place, const std::string& text, const std::string& arrived)
    {
        GtkWindow* window = GTK_WINDOW(gtk_widget_get_root(engineOf(*editor.webViewEditor()).widget()));
        const std::string id = XInput::xWindowId(GTK_NATIVE(window));
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(XInput::xdotool({"windowfocus", "--sync", id}));
        // GTK learns of the focus change from an X event, so its own view can lag behind xdotool's
        // return.
        ASSERT_TRUE(waitUntil([&] { return gtk_window_is_active(window) != FALSE; }));
        gtk_widget_grab_focus(engineOf(*editor.webViewEditor()).widget());
        js(editor, place);
        settle(0.1);
        // Cleared just before the key, so that the wait below and the tests' later counts see only
        // the calls of this paste.
        editor.calls.clear();
        ASSERT_TRUE(XInput::xdotool({"key", "ctrl+v"}));
        ASSERT_TRUE(waitUntil([&] { return editor.called("dismissProgressHUD"); }, 20)) << "the paste did not end";
        // The wait proves something only if `arrived` is absent from the page beforehand. It works
        // best as the last piece of the pasted content, because then everything before it is in as
        // well.
        ASSERT_TRUE(waitUntil([&] { return js(editor, text).find(arrived) != std::string::npos; }, 10)) << js(editor, text);
        settle(0.3);
    }

    GPid owner_ = 0;
    // The write end of the helper's standard input, meaningful only while owner_ is above zero.
    int ownerInput_ = -1;
};

const std::string ContentText = "document.getElementById('content').innerText";
// The trailing '' makes the script's result an empty string.
const std::string AtTheEnd = "var c = document.getElementById('content'); c.focus(); var s = getSelection();"
                             " s.selectAllChildren(document.getElementById('paragraph')); s.collapseToEnd(); ''";

// What the pasted markup left in the page's text: elements, handlers and addresses that act.
const std::string UnsafeInContent =
    "(function () { var c = document.getElementById('content'), found = [];"
    " c.querySelectorAll('script, style, iframe, frame, object, embed, form, input, meta, link, base, svg, math').forEach("
    "  function (e) { found.push(e.tagName); });"
    " c.querySelectorAll('*').forEach(function (e) { for (var i = 0; i < e.attributes.length; i++) {"
    "  var a = e.attributes[i], v = a.value.replace(/[\\s\\u0000-\\u001f]/g, '').toLowerCase();"
    "  if (/^on/i.test(a.name) || v.indexOf('javascript:') === 0 || v.indexOf('vbscript:') === 0 ||"
    "      (v.indexOf('data:') === 0 && !(e.tagName === 'IMG' && a.name === 'src'))) found.push(e.tagName + ' ' + a.name); } });"
    " return found.join(','); })()";

TEST_F(PasteBrowserTest, HostileHTMLRunsNothingAndLeavesNothingUnsafe)
{
    auto editor = openPasting(EditorVariant::Text, "letter.rtf", "<div>Before.</div>");
    ASSERT_TRUE(editor);
    copyInAnotherProgram(
        {{"text/html",
          "<meta charset='utf-8'><p onclick=\"window.pwned=1\">Pasted <b>bold</b> text"
          "<script>window.pwned=1; location='rte://dirtyEvent'</script>"
          "<img src=\"missing.png\" onerror=\"window.pwned=1; location='rte://linkTouchedEvent#http://x.com'\">"
          "<a href=\"javascript:window.pwned=1\">script link</a> <a href=\"https://example.com/#frag\">web link</a>"
          "<iframe src=\"rte://dirtyEvent\"></iframe><object data=\"x\" class=\"footnote\">[1]</object>"
          "<meta http-equiv=\"refresh\" content=\"0;url=rte://dirtyEvent\"><base href=\"http://evil.invalid/\">"
          "<style>body{display:none}</style><svg onload=\"window.pwned=1\"><script>window.pwned=1</script></svg>"
          "<form action=\"rte://x\"><input autofocus onfocus=\"window.pwned=1\"></form>"
          "<div style=\"color: rgb(200, 0, 0)\" onmouseover=\"window.pwned=1\">red</div></p>"},
         {"text/plain", "Pasted bold text"}});
    // "red" stands last in the HTML and is missing from the plain text, so seeing it shows that
    // the HTML was the type used.
    pressPaste(*editor, AtTheEnd, ContentText, "red");
    // Leaves time for handlers that fire late, such as a failed image load, before the flag is
    // read.
    settle(0.5);
    EXPECT_EQ(js(*editor, "String(window.pwned)"), "undefined");
    // Values are compared without white space or control characters and in lower case, so "Java
    // Script:x" would count as "javascript:x". A data: value is accepted only as the src of an
    // IMG.
    EXPECT_EQ(js(*editor, UnsafeInContent), "");
    const std::string text = js(*editor, "document.getElementById('content').innerText");
    EXPECT_NE(text.find("Before."), std::string::npos) << text;
    EXPECT_NE(text.find("Pasted bold text"), std::string::npos) << text;
    EXPECT_NE(text.find("red"), std::string::npos) << text;
    // querySelector returns the first match. The script link comes earlier in the markup, so
    // getting the web address also shows that the script link lost its href.
    EXPECT_EQ(js(*editor, "document.querySelector('#content a[href]') ? document.querySelector('#content a[href]').getAttribute('href') : ''"),
              "https://example.com/#frag");
    // The page's only messages are those of the paste itself (a key, an edit).
    for (const auto& call : editor->calls)
        EXPECT_TRUE(call.find("openIn") == std::string::npos && call.find("presentAlert") == std::string::npos &&
                    call.find("Link") == std::string::npos)
            << call;
    EXPECT_EQ(editor->count("paste"), 1);
    EXPECT_EQ(pageErrors(*editor), "");
    screenshot(*editor, "paste-hostile-html");

    // What a save pulls holds the text and nothing that acts.
    std::string saved = js(*editor, "document.getElementById('content').innerHTML");
    // These are plain substring searches, so the kept text must not contain the words. "<script"
    // has its bracket because the text "script link" stays.
    for (const std::string unsafe : {"<script", "onerror", "onclick", "javascript:", "iframe", "object", "refresh", "<base", "<style", "pwned"})
        EXPECT_EQ(saved.find(unsafe), std::string::npos) << unsafe << " in " << saved;
}

// RTF alone gives its text; plain text arrives exactly, quotes, backslashes, line feeds and an
// emoji included; a type on offer that never comes is given up for the next.
TEST_F(PasteBrowserTest, RTFAndPlainTextArriveExactly)
{
    auto editor = openPasting(EditorVariant::Text, "letter.rtf", "<div>Start.</div>");
    ASSERT_TRUE(editor);
    copyInAnotherProgram({{"text/rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\f0 From {\\b another} word processor\\par}"}});
    pressPaste(*editor, AtTheEnd, ContentText, "From another word processor");

    // The first \\n is a backslash and the letter n, which must stay two characters; the \n after
    // it is a real line feed.
    const std::string plain = "He said \"yes\" and 'no' \\ back\\slash \\n\nsecond line\nthird \xF0\x9F\x98\x80 end";
    // Set before the paste, so that the HTML that never comes is given up sooner.
    editor->pasting.setReadTimeLimit(1);
    copyInAnotherProgram({{"text/html", std::nullopt}, {"text/plain;charset=utf-8", plain}});
    // "end" occurs nowhere in the text already on the page and closes the plain text, so finding
    // it means the whole string is in.
    pressPaste(*editor, AtTheEnd, ContentText, "end");
    const std::string text = js(*editor, "document.getElementById('content').innerText");
    EXPECT_NE(text.find("He said \"yes\" and 'no' \\ back\\slash \\n\nsecond line\nthird \xF0\x9F\x98\x80 end"), std::string::npos)
        << text;
    EXPECT_EQ(pageErrors(*editor), "");
}

// A large picture is scaled down to fit 650 x 650 points before it goes in.
TEST_F(PasteBrowserTest, ALargePictureGoesInScaledDown)
{
    auto editor = openPasting(EditorVariant::Text, "letter.rtf", "<div>Picture:</div>");
    ASSERT_TRUE(editor);
    std::vector<std::uint8_t> rgba(4u * 2000 * 1000);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // The red value follows the column: i / 4 is the pixel, % 2000 its column, and / 8 keeps
        // it within a byte, so column 1999 gives 249.
        rgba[i] = static_cast<std::uint8_t>(i / 4 % 2000 / 8);
        rgba[i + 1] = 90;
        rgba[i + 2] = 160;
        rgba[i + 3] = 255;
    }
    copyInAnotherProgram({{"image/png", std::string(*UIImage::imageWithPixels(2000, 1000, std::move(rgba))->dataForPNGRepresentation())},
                          {"text/plain", "not this"}});
    pressPaste(*editor, AtTheEnd, "String(document.querySelectorAll('#content img').length)", "1");
    // The longer side sets the scale: 650 / 2000 = 0.325, and 1000 x 0.325 = 325.
    EXPECT_TRUE(editor->called("insertImage 650x325"));
    // The element can be counted before its data has loaded, and its natural size is not known
    // until then. The empty object stands in when no image is found.
    ASSERT_TRUE(waitUntil([&] { return js(*editor, "(document.querySelector('#content img') || {}).complete === true ? 'y' : ''") == "y"; }));
    // An equal natural size shows that the picture's pixels were reduced, not just its displayed
    // size.
    EXPECT_EQ(js(*editor, "var i = document.querySelector('#content img'); i.width + 'x' + i.height + ' ' + i.naturalWidth + 'x' + i.naturalHeight"),
              "650x325 650x325");
    EXPECT_EQ(js(*editor, "document.getElementById('content').innerText").find("not this"), std::string::npos);
    screenshot(*editor, "paste-picture");
}

// The rich-text component's pages paste through the editor too: the component's own paste
// kept frames, objects, forms and the ids of the page's own elements.
TEST_F(PasteBrowserTest, TheComponentPagesPasteThroughTheEditor)
{
    auto editor = openPasting(EditorVariant::LKText, "notes.lktext", "<p>Before.</p>");
    ASSERT_TRUE(editor);
    copyInAnotherProgram(
        {{"text/html", "<p onclick=\"window.pwned=1\">Pasted <b>bold</b><iframe src=\"rte://dirtyEvent\"></iframe>"
                       "<object data=\"x\">[1]</object><embed src=\"x\"><form action=\"rte://x\"><input value=\"v\"></form>"
                       "<div id=\"bodyStyle\" data-mce-href=\"javascript:x\">styled</div><a href=\"javascript:x\">l</a></p>"}});
    // This page's caret is set through the component's own selection: the whole body is selected,
    // then collapsed to its end. The wait reads serialized HTML here, not innerText.
    pressPaste(*editor, "tinymce.activeEditor.focus(); tinymce.activeEditor.selection.select(tinymce.activeEditor.getBody(), true);"
                        " tinymce.activeEditor.selection.collapse(false); ''", "tinymce.activeEditor.getContent()", "styled");

    EXPECT_EQ(editor->count("paste"), 1);
    const std::string saved = js(*editor, "tinymce.activeEditor.getContent()");
    EXPECT_NE(saved.find("Pasted <b>bold</b>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("styled"), std::string::npos) << saved;
    for (const std::string unsafe : {"iframe", "object", "embed", "form", "input", "id=", "data-mce", "javascript", "onclick"})
        EXPECT_EQ(saved.find(unsafe), std::string::npos) << unsafe << " in " << saved;
    EXPECT_EQ(js(*editor, "String(window.pwned)"), "undefined");
    EXPECT_EQ(pageErrors(*editor), "");
    // The selection's rectangle, as the platform reads it.
    js(*editor, "tinymce.activeEditor.selection.select(tinymce.activeEditor.getBody().querySelector('b'))");
    // Needs the selection made just before. Only lower bounds are checked, since the exact size of
    // the word "bold" depends on the font.
    const auto rect = rectForSelectedText(*editor);
    EXPECT_GT(rect.size.width, 10);
    EXPECT_GT(rect.size.height, 5);
}

} // namespace
} // namespace quill::editor
