/*
 * Checks what the editors send to their page when something is inserted, on a page engine that
 * records each script and gives canned answers, with time moved by hand. A typical test makes an
 * editor, sets the page's answers, calls an insertion and then reads the last recorded script.
 * Where quoting matters, that script is also run in node, so the assertions see the HTML or text
 * the page would get and not its escaped form. Answers must be set before the call that asks for
 * them, and the device orientation, screen bounds and user defaults are shared by the whole
 * process, so tests set them anew.
 */
#include "editor/EditorInsertions.h"
#include "editor/NotePopovers.h"
#include "editor/SpecialChars.h"
#include "editor/WebEditorController.h"

#include "EditorFixture.h"

#include "document/TextDocument.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/UIImage.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIDevice.h"
#include "platform/web/ScriptedPageEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

// Insertions on the scripted page with the virtual clock: the commands each editor sends, the
// link rules, hostile text through every builder (run by a real JavaScript engine), the note
// popovers' write-back, the character sets and the recently used list.
namespace quill::editor {
namespace {

namespace fd = quill::platform::foundation;
namespace fs = std::filesystem;
namespace ui = quill::platform::ui;
using platform::web::ScriptedPageEngine;

// Runs `script` in node with a page stand-in whose commands print the HTML they are given;
// answers what was printed, or "SYNTAX" when the script does not parse.
std::string runInNode(const std::string& script)
{
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's script.
    fs::path file = fs::temp_directory_path() / ("quill-insert-" + std::to_string(::getpid()) + ".js");
    std::ofstream(file) << "var out=[];var cmd=function(n,u,h){out.push(h===undefined?n:h);return true;};"
                           "var document={execCommand:cmd,getElementById:function(){return {setAttribute:function(a,v){out.push(v);},parentNode:{removeChild:function(){out.push('removed');}}};}};"
                           "var tinymce={activeEditor:{execCommand:cmd}};function pasteHtmlAtCaret(h){out.push(h);}\n"
                           "try{new Function("
                        << "'" << fd::escapeJavaScriptString(script) << "'"
                        << ");}catch(e){process.stdout.write('SYNTAX');process.exit(0);}\n"
                        << script << "\nprocess.stdout.write(out.join('|'));\n";
    std::string output;
    // Error output is merged into the result, so a script that throws shows its message in the
    // failing assertion. If the pipe cannot be opened the answer is an empty string.
    if (FILE* pipe = ::popen(("node " + file.string() + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        // The buffer has no terminating null, so just the n bytes read are appended; a read of
        // zero ends the loop.
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        ::pclose(pipe);
    }
    // Removed after pclose, which waits for node to end, so the file is there as long as node
    // needs it.
    fs::remove(file);
    return output;
}

// The editors' fixture, with a portrait device and no set screen; each editor made has its view
// loaded and its scripts so far forgotten.
class EditorInsertionsTest : public WebEditorControllerTest {
protected:
    void SetUp() override
    {
        WebEditorControllerTest::SetUp();
        // The footnote test turns the device to landscape, and popovers depend on the orientation,
        // so each test starts again from portrait.
        ui::UIDevice::currentDevice().setOrientation(ui::UIDeviceOrientation::Portrait);
        ui::UIScreen::mainScreen().setBounds(std::nullopt);
    }

    // Hides the fixture's own make, which it calls first. Tests that index scripts from 0 rely on
    // the clearing done here.
    std::shared_ptr<WebEditorController> make(EditorVariant variant)
    {
        auto editor = WebEditorControllerTest::make(variant);
        editor->viewDidLoad();
        // Moves the virtual clock a little so that work due just after loading has run before the
        // scripts are cleared; otherwise its scripts could turn up among those of the insertion.
        clock->advance(0.01);
        page(*editor).clearScripts();
        return editor;
    }

    static ScriptedPageEngine& page(WebEditorController& editor) { return pageOf(editor); }

    // The page's style at the caret, with hostile answers.
    static void hostileStyle(ScriptedPageEngine& page, EditorVariant variant)
    {
        // Answers are keyed by the script that asks, and each variant has its own scripts for font
        // and colour, so they are looked up and not written out here.
        const auto& scripts = insertionScriptsFor(variant);
        // The font name tries to close a quoted string, a call and a script element; the colour
        // below tries to add a second style declaration.
        page.answer(std::string(scripts.fontName), "Arial', x'); alert(1); ('\"</script>");
        page.answer(std::string(scripts.foreColor), "red;background:url(javascript:alert(1))");
    }

    // Returns a copy, or an empty string when the page has been sent nothing, so that back() is
    // not called on an empty list.
    static std::string lastScript(ScriptedPageEngine& page) { return page.scripts().empty() ? "" : page.scripts().back(); }
};

TEST(LinkAddressTest, WebMailPhoneAndFragmentsStayOtherSchemesMakeNoLink)
{
    struct Case {
        const char* typed;
        const char* address; // nullptr: no link
        bool addsScheme;
    };
    // The less obvious rows: "localhost:8080/x" has a colon but counts as host and port, not as a
    // scheme. Schemes match in either case and keep their spelling. White space around the address
    // is cut off, and a tab inside "java\tscript" does not stop the scheme from being recognised.
    const Case cases[] = {
        {"https://example.org/a?b=1&c=2#d", "https://example.org/a?b=1&c=2#d", false},
        {"HTTP://EXAMPLE.ORG", "HTTP://EXAMPLE.ORG", false},
        {"mailto:someone@example.org", "mailto:someone@example.org", false},
        {"Tel:+441234", "Tel:+441234", false},
        {"#chapter-2", "#chapter-2", false},
        {"example.org/path", "example.org/path", true},
        {"localhost:8080/x", "localhost:8080/x", true},
        {"  www.example.org \n", "www.example.org", true},
        {"javascript:alert(1)", nullptr, false},
        {"JavaScript:x", nullptr, false},
        {" java\tscript:alert(1)", nullptr, false},
        {"data:text/html,<script>alert(1)</script>", nullptr, false},
        {"file:///etc/passwd", nullptr, false},
        {"vbscript:x", nullptr, false},
        {"", nullptr, false},
    };
    for (const auto& c : cases) {
        auto link = linkAddressFor(c.typed);
        if (!c.address) {
            EXPECT_FALSE(link) << c.typed;
            continue;
        }
        // Stops the test here when there is no link, since the next lines dereference it.
        ASSERT_TRUE(link) << c.typed;
        EXPECT_EQ(link->address, c.address) << c.typed;
        EXPECT_EQ(link->addsScheme, c.addsScheme) << c.typed;
    }
}

TEST(PageAnswersTest, FontsKeepAFamilyListColoursOnlyWhatTheReaderTakes)
{
    EXPECT_EQ(fontFamilyFromPage("Times New Roman, serif"), "Times New Roman, serif");
    // Quotes, brackets and semicolons are dropped while letters, digits, commas and inner spaces
    // stay: "Arial'); alert(1); ('" becomes "Arial alert1", with the space left at the end removed
    // as well.
    EXPECT_EQ(fontFamilyFromPage("Arial'); alert(1); ('"), "Arial alert1");
    EXPECT_EQ(colourFromPage("rgb(255, 0, 0)"), "rgb(255, 0, 0)");
    EXPECT_EQ(colourFromPage("#00ff00"), "#00ff00");
    // A colour that does not parse as a whole is replaced by "inherit"; it is not cut down to its
    // valid start, "red". An empty answer gets the same result.
    EXPECT_EQ(colourFromPage("red;background:url(x)"), "inherit");
    EXPECT_EQ(colourFromPage(""), "inherit");
}

// Text, special characters and links with quotes, backslashes, CR, U+2028, markup and a script
// end tag: every command parses, and what reaches the page is text, not markup.
TEST_F(EditorInsertionsTest, HostileTextStaysTextInEveryEditor)
{
    const std::string hostile = "a<b \"q\" 'x' C:\\users\r\nline\u2028</script><img src=x onerror=alert(1)>";
    for (auto variant : {EditorVariant::Text, EditorVariant::LKText, EditorVariant::LKOutline}) {
        auto editor = make(variant);
        auto& p = page(*editor);
        // Must come before the insertion, which asks the page for font and colour while it builds
        // its command.
        hostileStyle(p, variant);
        editor->insertions().insertTextInDocument(hostile);
        std::string html = runInNode(lastScript(p));
        ASSERT_NE(html, "SYNTAX") << lastScript(p);
        // Looks for "<img" with its bracket, because the word img itself rightly stays in the text
        // as "&lt;img".
        EXPECT_EQ(html.find("<img"), std::string::npos) << html;
        EXPECT_EQ(html.find("</script"), std::string::npos) << html;
        // The semicolon matters: the inserted text contains alert(1) without one and may keep it,
        // so a match here could only come from the font name or an altered text.
        EXPECT_EQ(html.find("alert(1);"), std::string::npos) << html;
        EXPECT_NE(html.find("a&lt;b"), std::string::npos) << html;
        // CR and LF together make one <br>, not two, and the backslash is single again once the
        // script's string has been evaluated.
        EXPECT_NE(html.find("C:\\users<br>line"), std::string::npos) << html;
        // What is left of the font answer after filtering: the brackets and slash of the end tag
        // are gone, but its word "script" stays as a harmless part of the family name.
        EXPECT_NE(html.find("font-family:Arial, x alert1 script;"), std::string::npos) << html;
        EXPECT_NE(html.find("color: inherit;"), std::string::npos) << html;

        // The second route for text: a picked character is escaped too and comes wrapped in a span
        // with its own font size.
        editor->insertions().specialCharsOptionSelected("a<b", false);
        html = runInNode(lastScript(p));
        EXPECT_NE(html.find(">a&lt;b</span>"), std::string::npos) << html;
        // The size the formatting code reads at the caret.
        const int size = editor->formatting().getBiggestRealFontSizeInPointsFromSelection();
        EXPECT_NE(html.find("font-size: " + std::to_string(size) + "px"), std::string::npos) << html;
    }
}

TEST_F(EditorInsertionsTest, LinksGetTheirSchemeTheSelectionAsTextAndRefuseScripts)
{
    auto editor = make(EditorVariant::Text);
    auto& p = page(*editor);
    hostileStyle(p, EditorVariant::Text);
    // The page's answer for the selected text, which the rich-text editor uses as the visible text
    // of the link.
    p.answer("var selection = window.getSelection(); selection.toString()", "Home");
    editor->insertions().setLinkFieldText("example.org/a?b=1&c='2'#top");
    editor->insertions().insertLinkInText();
    std::string html = runInNode(lastScript(p));
    // The address is escaped for its attribute, & as &amp; and ' as &apos;, while the query and
    // the fragment keep their places.
    EXPECT_NE(html.find("<a href=\"http://example.org/a?b=1&amp;c=&apos;2&apos;#top\">Home</a>"), std::string::npos) << html;
    EXPECT_TRUE(documents.back()->hasUnsavedChanges());

    // Remembers how many scripts were sent so far, so that the loop looks just at those of the
    // refused link and not at the good link before it.
    std::size_t before = p.scripts().size();
    editor->insertions().setLinkFieldText("javascript:alert(1)");
    editor->insertions().insertLinkInText();
    for (std::size_t i = before; i < p.scripts().size(); ++i)
        EXPECT_EQ(p.scripts()[i].find("href"), std::string::npos) << p.scripts()[i];
    EXPECT_EQ(editor->insertions().lastHUDMessage(), "Only web, mail and telephone addresses can be links.");

    // The LK editors show the address as the link's text.
    auto lk = make(EditorVariant::LKText);
    auto& lkPage = page(*lk);
    hostileStyle(lkPage, EditorVariant::LKText);
    lkPage.answer("var selection = window.getSelection(); selection.toString()", "Home");
    lk->insertions().setLinkFieldText("https://example.org");
    lk->insertions().insertLinkInText();
    html = runInNode(lastScript(lkPage));
    EXPECT_NE(html.find("<a href=\"https://example.org\">https://example.org</a>"), std::string::npos) << html;
}

TEST_F(EditorInsertionsTest, FootnotesAndCommentsInsertTheirMarkersAndOpenTheirPopoverNearTheEdge)
{
    auto editor = make(EditorVariant::Text);
    auto& p = page(*editor);
    // The popover depends on both caret and orientation: x 720 opens it in portrait, while the
    // same caret in landscape opens none further down.
    p.answer("getCaretEditorPosition()", "{720, 100}");
    p.answer("var element  =document.getElementById('footnote_X');element.getAttribute('data-content');", " ");
    editor->insertions().insertNewFootnote();
    const auto& sent = p.scripts();
    // Guards the fixed indexes below, which would otherwise read past the end if fewer scripts
    // were sent.
    ASSERT_GE(sent.size(), 4u);
    // Scripts are compared as exact text, so the space before the brackets counts; the comment's
    // command further down has none.
    EXPECT_EQ(sent[0], "moveCursorEndWord ();");
    // Tests the beginning alone, because the rest of the element's id is generated at each
    // insertion.
    EXPECT_EQ(sent[1].rfind("pasteHtmlAtCaret(' <span contenteditable=false  ><sup><object  id=\"footnote_", 0), 0u) << sent[1];
    // The script carries U+FEFF as a written escape of six characters; the run in node below turns
    // it into the character itself. The marker goes in as [0].
    EXPECT_NE(sent[1].find("class=\"footnote\"  data-content=\" \">\\uFEFF[0]</object></sup></span>\\uFEFF ',false)"), std::string::npos) << sent[1];
    // The index update has to follow the insertion, so that the new marker is already in the page
    // when the footnotes are numbered.
    EXPECT_EQ(sent[2], "updateFootnoteIndex();");
    std::string marker = runInNode(sent[1]);
    EXPECT_NE(marker.find("\uFEFF[0]"), std::string::npos);
    ASSERT_TRUE(editor->insertions().footnotePopover());
    EXPECT_TRUE(editor->insertions().isHTMLObjectPopoverVisible);
    EXPECT_EQ(editor->insertions().footnotePopover()->elementId().rfind("footnote_", 0), 0u);

    editor->insertions().dismissFootnote();
    EXPECT_FALSE(editor->insertions().isHTMLObjectPopoverVisible);
    EXPECT_EQ(p.scripts().back(), "restoreCaretSelection();");

    // Landscape: x 720 opens nothing; a caret above the view opens the comment at (18, 58).
    ui::UIDevice::currentDevice().setOrientation(ui::UIDeviceOrientation::LandscapeLeft);
    editor->insertions().insertNewFootnote();
    EXPECT_FALSE(editor->insertions().footnotePopover());
    p.answer("getCaretEditorPosition()", "{10, -5}");
    p.clearScripts();
    editor->insertions().insertNewAnnotation();
    EXPECT_EQ(p.scripts()[0], "moveCursorEndWord();");
    EXPECT_NE(p.scripts()[1].find("data-author=\"Quillaria User\" data-content=\"\\u000a\\u000a["), std::string::npos) << p.scripts()[1];
    EXPECT_NE(p.scripts()[1].find("\\uFEFF[💬]</object></span>\\uFEFF ',false);"), std::string::npos);
    EXPECT_TRUE(editor->insertions().annotationPopover());

    // The LK editors restore no caret after a popover.
    auto lk = make(EditorVariant::LKText);
    lk->insertions().dismissFootnote();
    lk->insertions().dismissAnnotation();
    // The two dismissals together send this single script; a caret command from either would make
    // the lists differ.
    EXPECT_EQ(page(*lk).scripts(), std::vector<std::string>{"updateFootnoteIndex();"});
}

TEST_F(EditorInsertionsTest, TheFootnoteTableIsRefusedWithoutFootnotesAndEscapedWithThem)
{
    auto editor = make(EditorVariant::Text);
    auto& p = page(*editor);
    // "NoFootnotes" is the page's answer for a document without any. The query is then the one
    // script sent, and the document stays unmarked.
    p.answer("insertFootnoteTable ();", "NoFootnotes");
    editor->insertions().insertFootnoteTable();
    EXPECT_EQ(p.scripts(), std::vector<std::string>{"insertFootnoteTable ();"});
    EXPECT_FALSE(documents.back()->hasUnsavedChanges());

    p.answer("insertFootnoteTable ();", "<p>[1] it's a \\ note</script></p>");
    editor->insertions().insertFootnoteTable();
    std::string html = runInNode(lastScript(p));
    // The page's own markup must come back unchanged inside its div: it is escaped for the
    // script's string, not for HTML, so the quote, the backslash and the tags all survive.
    EXPECT_EQ(html, "<div id=\"divfootnotetable\"><p>[1] it's a \\ note</script></p></div>");
    EXPECT_TRUE(documents.back()->hasUnsavedChanges());
}

TEST_F(EditorInsertionsTest, RulesBreaksAndTablesAreTheEditorsOwnCommands)
{
    auto text = make(EditorVariant::Text);
    text->insertions().specialCharsOptionSelected("Horizontal Line", false);
    text->insertions().specialCharsOptionSelected("InsertPageBreak", false);
    text->insertions().insertTable(); // no table in the rich-text editor
    // Comparing the whole list also proves that insertTable sent nothing here.
    EXPECT_EQ(page(*text).scripts(),
              (std::vector<std::string>{"document.execCommand('insertHTML',false,'<hr id=\"horizontalLine\" noshade color=\"#000000\" size=\"0.5\">');",
                                        "document.execCommand('insertHTML',false,'<hr class=\"vellumix-pagebreak\" style=\"page-break-before:always;\">');"}));
    auto lk = make(EditorVariant::LKText);
    lk->insertions().insertTable();
    std::string table = runInNode(lastScript(page(*lk)));
    EXPECT_EQ(table.rfind("<table width = 100% border = 1><tbody>", 0), 0u) << table;
    std::size_t cells = 0;
    // Each search starts one character after the last match, so each cell is counted once.
    for (auto at = table.find("<td><div><br></div></td>"); at != std::string::npos; at = table.find("<td><div><br></div></td>", at + 1))
        ++cells;
    EXPECT_EQ(cells, 9u);
}

TEST_F(EditorInsertionsTest, NotePopoversWriteTheTextBackAsTypedAndDeleteTheirElement)
{
    auto editor = make(EditorVariant::Text);
    auto& p = page(*editor);
    editor->insertions().showAnnotationWithId("note_1", 100, 100);
    auto popover = editor->insertions().annotationPopover();
    ASSERT_TRUE(popover);
    // Holds both kinds of line break, backslashes, quotes and U+2028. Inserted text turns line
    // breaks into <br>, but a note is stored in an attribute and must come back byte for byte.
    const std::string typed = "it's\na \\ back\\slash\r\nand\u2028more'";
    popover->setContent(typed);
    popover->textViewDidChange();
    EXPECT_EQ(runInNode(lastScript(p)), typed);
    EXPECT_TRUE(documents.back()->hasUnsavedChanges());
    // A hostile id stays a string.
    EXPECT_NE(runInNode(NoteViewController::writeBackScript("x');alert(1);('", "t")), "SYNTAX");

    popover->confirmDelete();
    EXPECT_EQ(p.scripts().back(), "restoreCaretSelection();");
    // Searched for in the whole list, because the caret command sent on closing comes after the
    // removal.
    EXPECT_NE(std::find(p.scripts().begin(), p.scripts().end(),
                        "var element  =document.getElementById('note_1');element.parentNode.removeChild(element);"),
              p.scripts().end());
    EXPECT_FALSE(editor->insertions().isHTMLObjectPopoverVisible);
    EXPECT_FALSE(editor->insertions().annotationPopover());
}

TEST_F(EditorInsertionsTest, LinkAlertClearsFiveSecondsAfterItsLastUpdateAndLocationIsDisabled)
{
    auto editor = make(EditorVariant::Text);
    page(*editor).answer("isALink();", "https://example.org");
    editor->insertions().updateIsLinkAlert();
    EXPECT_EQ(editor->insertions().topAlertBarText(), "Link: https://example.org");
    // The first text is set at 0 s and replaced at 4 s. At 8 s it still shows, although five
    // seconds from the first have passed; at 9.1 s, just over five from the second, it is gone.
    clock->advance(4);
    editor->insertions().updateTopAlertBar("again");
    clock->advance(4);
    EXPECT_EQ(editor->insertions().topAlertBarText(), "again");
    clock->advance(1.1);
    EXPECT_EQ(editor->insertions().topAlertBarText(), "");

    auto picker = std::make_shared<SpecialCharsPickerController>(SpecialCharsPickerController::Kind::RichText);
    EXPECT_EQ(picker->options().size(), 18u);
    editor->insertions().locationServicesDisabled();
    EXPECT_EQ(editor->insertions().lastHUDMessage(), "Location Services disabled.");
    EditorInsertions::Location l{51.5, -0.125, "1 Road", "Town", "State", "AB1", "Shire", "Land"};
    // Coordinates are printed with six decimals, so -0.125 becomes -0.125000, and the postal code
    // stands before the town on one line.
    EXPECT_EQ(EditorInsertions::locationText(l, true), "Latitude: 51.500000 - Longitude: -0.125000 \n1 Road\nAB1  Town\nState\nShire\nLand");
}

TEST(SpecialCharsTest, EachSetHasItsSectionsAndCells)
{
    struct Case {
        std::int64_t set;
        std::size_t sections, cells;
    };
    // Set 18 stands for an unknown number, which gives an empty set and no failure. Set 17 is left
    // out because its content is the recently used list, tested below.
    const Case cases[] = {{9, 7, 134}, {10, 1, 24}, {11, 1, 73}, {12, 1, 35}, {13, 1, 123}, {14, 1, 109}, {15, 1, 332}, {16, 1, 31}, {18, 0, 0}};
    for (const auto& c : cases) {
        auto set = specialCharSet(c.set);
        std::size_t cells = 0;
        for (const auto& section : set.specialChars) {
            cells += section.size();
            for (const auto& cell : section)
                EXPECT_FALSE(cell.empty());
        }
        EXPECT_EQ(set.sectionsNames.size(), c.sections) << c.set;
        EXPECT_EQ(cells, c.cells) << c.set;
    }
    auto math = specialCharSet(15).specialChars[0];
    auto sigma = std::find(math.begin(), math.end(), "Σ");
    // The next line reads the cell after the match, so a missing sigma must end the test first.
    ASSERT_NE(sigma, math.end());
    // A cell is a string, not a single character: this one holds both small forms of sigma.
    EXPECT_EQ(*(sigma + 1), "σς");
    EXPECT_EQ(specialCharSet(9).specialChars[0][0], "→");
}

TEST(SpecialCharsTest, RecentsAreNewestFirstSkipARepeatAndKeepTheLast101)
{
    // Keeps the picks in memory, so the test neither reads nor changes stored settings.
    fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
    // A stored value of the wrong type reads as an empty list, and the picks that follow replace
    // it.
    fd::UserDefaults::standardUserDefaults()->setObject(fd::Value(std::string("not a list")), "TovanzaSpecialCharsUsed");
    EXPECT_TRUE(recentSpecialChars().empty());
    recordSpecialCharPick("⇒");
    recordSpecialCharPick("⇒");
    recordSpecialCharPick("«");
    // recentSpecialChars answers in storage order, oldest first; set 17 below turns it round for
    // display. The second pick of the same arrow adds nothing.
    EXPECT_EQ(recentSpecialChars(), (std::vector<std::string>{"⇒", "«"}));
    EXPECT_EQ(specialCharSet(17).specialChars[0], (std::vector<std::string>{"«", "⇒"}));
    // The two earlier picks and these 120 make 122, so the oldest 21 fall out and the list runs
    // from "19" to "119", which is 101 entries.
    for (int i = 0; i < 120; ++i)
        recordSpecialCharPick(std::to_string(i));
    auto recents = recentSpecialChars();
    EXPECT_EQ(recents.size(), 101u);
    // The grids record their picks, but not the recently used grid's own.
    SpecialCharsPickerController picker(SpecialCharsPickerController::Kind::Markdown);
    // Stands in for the editor and collects the values the picker hands over.
    struct Sink : SpecialCharsPickerDelegate {
        std::vector<std::string> got;
        void specialCharsOptionSelected(const std::string& value, bool) override { got.push_back(value); }
        void dismissPopoverAnimated(bool) override {}
    } sink;
    picker.setDelegate(&sink);
    picker.rowSelected(3); // Arrows
    picker.cellSelected(0, 1);
    EXPECT_EQ(recentSpecialChars().back(), "⇒");
    picker.rowSelected(11); // Recently Used, newest first
    // After the arrow pick the order shown is the arrow, 119, 118, 117, 116, 115, so index 5 is
    // "115". Were this pick recorded, the newest entry would no longer be the arrow.
    picker.cellSelected(0, 5);
    EXPECT_EQ(sink.got, (std::vector<std::string>{"⇒", "115"}));
    EXPECT_EQ(recentSpecialChars().back(), "⇒");
    // recents was copied before the picker was used, so it still ends with the last number.
    EXPECT_EQ(recents.back(), "119");
    // Takes the in-memory store out of use, so that these picks do not reach later tests.
    fd::UserDefaults::setStandardUserDefaults(nullptr);
}

// A picture of `width` × `height` pixels, one colour.
std::shared_ptr<const platform::graphics::UIImage> picture(std::uint32_t width, std::uint32_t height)
{
    // Four bytes for each pixel, all 200, alpha included. Starting with a size_t keeps the product
    // from being worked out in 32 bits.
    std::vector<std::uint8_t> rgba(std::size_t{4} * width * height, 200);
    return platform::graphics::UIImage::imageWithPixels(width, height, std::move(rgba));
}

TEST(ImageSizesTest, BothSidesOver200AreHalvedAndNamesNeverRepeat)
{
    // Both sides must be over 200: 300 × 150 and 200 × 900 keep their size, while 201 × 201
    // becomes 100.5 × 100.5 without rounding. The halves are exact in binary, so plain equality
    // works.
    struct Row {
        double width, height, shownWidth, shownHeight;
    } rows[] = {{300, 300, 150, 150}, {300, 150, 300, 150}, {201, 201, 100.5, 100.5}, {200, 900, 200, 900}};
    for (const auto& row : rows) {
        auto shown = EditorInsertions::displayedImageSize(row.width, row.height);
        EXPECT_EQ(shown.width, row.shownWidth);
        EXPECT_EQ(shown.height, row.shownHeight);
    }
    auto folder = fs::temp_directory_path() / ("quill-names-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::string first = EditorInsertions::newImageFileName(folder.string());
    EXPECT_TRUE(first.starts_with("image-") && first.ends_with(".png")) << first;
    // Puts a file under the first name, so the next call has to avoid a name already taken.
    std::ofstream(folder / first) << "x";
    EXPECT_NE(EditorInsertions::newImageFileName(folder.string()), first);
    fs::remove_all(folder);
}

// A picture goes into the rich-text page as a new PNG file of the document's folder, its path
// escaped into the command; into the LK pages as JPEG data. A document named only by marks
// still gets a folder; a picture that cannot be read is refused with the HUD's message.
TEST_F(EditorInsertionsTest, PicturesBecomeFilesInTheRichTextPageAndDataInTheLKPages)
{
    auto editor = make(EditorVariant::Text);
    auto& p = page(*editor);
    p.answer("restoreCaretSelection ();", "true");
    ASSERT_TRUE(editor->insertions().insertImage(picture(300, 300), true));
    std::string script = lastScript(p);
    ASSERT_NE(script.find("vellumix_555"), std::string::npos) << script;
    // Only the shown size is halved; the file written keeps all 300 pixels, as checked below.
    EXPECT_NE(script.find("width=\"150.000000px\" height=\"150.000000px\""), std::string::npos) << script;
    // Skips the five characters of src=" so that the path runs up to the closing quote.
    auto src = script.find("src=\"") + 5;
    std::string path = script.substr(src, script.find('"', src) - src);
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    EXPECT_EQ(fs::path(path).parent_path(), folder / "data" / "quillaria" / "DocumentData" / "doc") << path;
    auto written = platform::graphics::UIImage::imageWithContentsOfFile(path);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->pixelWidth(), 300u);
    std::string html = runInNode(script);
    EXPECT_NE(html.find("<img id=\"vellumix_555\""), std::string::npos) << html;

    // A second picture is a second file; the first stays.
    ASSERT_TRUE(editor->insertions().insertImage(picture(10, 10), true));
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()), 2);

    // Not a picture: nothing inserted, the reason shown.
    std::ofstream(folder / "text.jpg") << "plain text, not a picture";
    // Cleared so that the check for no scripts covers the two refused files alone.
    p.clearScripts();
    EXPECT_FALSE(editor->insertions().insertImageFromFile((folder / "text.jpg").string()));
    EXPECT_FALSE(editor->insertions().insertImageFromFile(folder.string())) << "a folder";
    EXPECT_EQ(editor->insertions().lastHUDMessage(), "The picture could not be read.");
    EXPECT_TRUE(p.scripts().empty());

    for (auto variant : {EditorVariant::LKText, EditorVariant::LKOutline}) {
        auto lk = make(variant);
        auto& lp = page(*lk);
        // One side is not over 200, so this picture is shown at its full 300 × 150.
        ASSERT_TRUE(lk->insertions().insertImage(picture(300, 150), true));
        std::string command = lastScript(lp);
        // The command holds the whole encoded picture, so a failure prints just its first 300
        // characters.
        EXPECT_NE(command.find("data:image/jpeg;base64,/9j/"), std::string::npos) << command.substr(0, 300);
        EXPECT_NE(command.find("width:300.000000px;height:150.000000px"), std::string::npos);
        EXPECT_NE(runInNode(command), "SYNTAX");
    }
}

TEST_F(EditorInsertionsTest, PictureOptionsOpenNotesOrNothingAndMarkTheDocument)
{
    auto editor = make(EditorVariant::Text);
    auto& p = page(*editor);
    struct Row {
        int option;
        const char* sends; // a part of the command sent, or "" for none
    } rows[] = {{2, ""}, {3, "class=\"annotation\""}, {4, "class=\"footnote\""}, {7, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.option);
        p.clearScripts();
        // Takes away the mark left by the row before, so that each option has to mark the document
        // itself.
        documents.back()->updateChangeCount(platform::kestrin::UIDocumentChangeKind::Cleared);
        editor->insertions().imageOptionSelected(row.option);
        bool sent = false;
        // An empty `sends` is not searched for, because an empty string is found in every script;
        // those rows test the change mark alone.
        for (const auto& script : p.scripts())
            sent = sent || (*row.sends && script.find(row.sends) != std::string::npos);
        EXPECT_EQ(sent, *row.sends != 0);
        EXPECT_TRUE(documents.back()->hasUnsavedChanges());
    }
}

} // namespace
} // namespace quill::editor
