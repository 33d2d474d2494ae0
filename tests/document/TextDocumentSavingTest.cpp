/*
 * Checks how a TextDocument turns file bytes into text and back: plain text and HTML in their own
 * encodings, deflated lktext and outline bodies, and RTF through a replaceable converter. The
 * usual path is write, open, setFileType, save, then a byte comparison of the file. Where an
 * editor is attached, the save asks its page for the content by script, and a page that gives none
 * makes the save fail with the file unchanged. Converters and editor makers have to be installed
 * before the open, save or make call that uses them.
 */
#include "DocumentTestSupport.h"

#include "platform/foundation/Compression.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"

#include <mutex>

namespace quill::testing {
namespace {

using platform::kestrin::UIDocumentSaveOperation;

// The tests register the page's answers under this exact text, so it has to match what the save
// sends. The script's value is its last expression: the editor's content followed by a hidden div
// holding the body's style, so that the style travels inside the saved HTML.
constexpr const char* PullScript =
    "var style = tinymce.activeEditor.getDoc().getElementById('tinymce').getAttribute('style');"
    "tinymce.activeEditor.getContent() + '<div id=\"bodyStyle\" style=\"visibility: hidden;display: none;' + style + '\"></div>'";

// Stands in for the RTF reader and writer: records what it is given.
class FakeConverter : public RichTextConverter {
public:
    // Both conversions hold this while they fill the fields below. The tests read the fields
    // without it, so they must do so after the open or save that converts has returned.
    std::mutex mutex;
    std::string rtfSeen, htmlSeen;
    DocumentAttributes attributesSeen;
    std::optional<std::string> htmlFromRTF(std::string_view rtf, const std::string&, fd::Error*) override
    {
        std::lock_guard lock(mutex);
        rtfSeen = rtf;
        // A fixed answer whatever the input, so a document whose text equals it must have got that
        // text from the converter.
        return "<p>from rtf</p>";
    }
    std::optional<fd::Data> rtfFromHTML(std::string_view html, const DocumentAttributes& attributes, const std::string&, fd::Error*) override
    {
        std::lock_guard lock(mutex);
        htmlSeen = html;
        attributesSeen = attributes;
        // Finding these bytes in a file shows that the save went through the converter. An
        // htmlSeen that is still empty shows that the converter was not asked to write.
        return fd::Data("{\\rtf1 written}");
    }
};

TEST_F(DocumentTest, WithoutAnEditorEachKindSavesWhatItRead)
{
    // Used by both d.html and e.lktext, so the same page is expected back raw in one row and
    // deflated in the other.
    const std::string html = "<p>x</p><div id=\"bodyStyle\" style=\"visibility: hidden;display: none;\"></div>";
    struct Row {
        std::string name, type, bytes;
    } rows[] = {
        {"a.md", "net.daringfireball.markdown", "# Title\n"},
        {"b.txt", "public.text", "plain\n"},
        {"c.tex", "com.corvane.tex", "\\begin{x}"},
        {"d.html", "public.html", html},
        {"e.lktext", "com.velmora.lktext", fd::rawDeflate(html)},
        {"f.lkoutline", "com.velmora.lkoutline", fd::rawDeflate("<ul id='left-tree'></ul>")},
    };
    // Left on by an editor that never turned it off: it must not blank anything.
    fd::UserDefaults::standardUserDefaults()->setBool(true, "isNewBlankDocument");
    // With no editor there is no page to ask, so the save has to work from what the open read. The
    // deflated rows are compared as compressed bytes: the saved stream must equal what
    // fd::rawDeflate gives here, not merely inflate to the same HTML.
    for (const auto& row : rows) {
        write(row.name, row.bytes);
        auto doc = open(row.name);
        ASSERT_TRUE(doc) << row.name;
        doc->setFileType(row.type);
        ASSERT_TRUE(save(doc)) << row.name;
        EXPECT_EQ(contents(row.name), row.bytes) << row.name;
    }
}

TEST_F(DocumentTest, TextKindsKeepTheirTextAndTheirEncoding)
{
    const std::string nihongo = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"; // 日本語
    // The same three characters as nihongo in Shift_JIS, two bytes each. Neither this nor the
    // sentence below carries a mark of its encoding, so in the text rows the open has to work it
    // out from the bytes alone.
    const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea";
    const std::string sentence = "\x82\xb1\x82\xea\x82\xcd\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8f\xcd\x82\xc5\x82\xb7\x81\x42";
    // The last e is spelled \x65 because a hex escape swallows the hex digits after it: \xe9e
    // would be read as one number too large for a char.
    const std::string latin1 = "# Caf\xe9\n\nna\xefve M\xfcller, cr\xe8me br\xfbl\xe9\x65.\n";
    // The UTF-16 rows contain zero bytes, so their strings need an explicit length or they would
    // end at the first zero. The little-endian one is a 2-byte mark and four 2-byte units, 10
    // bytes; the big-endian one is a mark and one unit, 4 bytes. The literal is split before c
    // because c is a hex digit and would join the escape.
    struct Row {
        std::string name, type, bytes;
        std::string text; // as read, in UTF-8
    } rows[] = {
        {"sjis.txt", "public.text", sjis, nihongo},
        {"sjis-sentence.md", "net.daringfireball.markdown", "# T\n\n" + sentence + "\n",
         "# T\n\n\xE3\x81\x93\xE3\x82\x8C\xE3\x81\xAF" + nihongo + "\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82\n"},
        {"utf16.txt", "public.text", std::string("\xFF\xFE" "c\0" "\xE9\0" "\n\0" "\xE5\x65", 10), "c\xC3\xA9\n\xE6\x97\xA5"},
        {"utf16be.tex", "com.corvane.tex", std::string("\xFE\xFF\0x", 4), "x"},
        {"utf8bom.md", "net.daringfireball.markdown", "\xEF\xBB\xBF# caf\xC3\xA9", "# caf\xC3\xA9"},
        {"latin1.md", "net.daringfireball.markdown", latin1,
         "# Caf\xC3\xA9\n\nna\xC3\xAFve M\xC3\xBCller, cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65.\n"},
        {"quotes.txt", "public.text", "\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
        {"meta.html", "public.html", "<meta charset=\"shift_jis\"><p>" + sjis + "</p>", "<meta charset=\"shift_jis\"><p>" + nihongo + "</p>"},
        {"equiv.html", "public.html", "<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=Shift_JIS'>" + sjis,
         "<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=Shift_JIS'>" + nihongo},
    };
    // The text is UTF-8 in memory whatever the file holds, and the save has to go back to the
    // file's own form. For utf8bom.md the byte order mark is absent from text() yet present again
    // in the saved bytes, so the document must remember it separately.
    for (const auto& row : rows) {
        write(row.name, row.bytes);
        auto doc = open(row.name);
        ASSERT_TRUE(doc) << row.name;
        EXPECT_EQ(doc->text(), row.text) << row.name;
        doc->setFileType(row.type);
        ASSERT_TRUE(save(doc)) << row.name;
        EXPECT_EQ(contents(row.name), row.bytes) << row.name;
    }

    // A character the file's encoding lacks: text kinds become UTF-8, HTML keeps its charset and
    // writes a character reference.
    const std::string smile = "\xF0\x9F\x98\x80";
    // The loop left this file with its original Shift_JIS bytes, so the document starts out in
    // that encoding. One character outside it changes the whole file: the three old characters are
    // expected as UTF-8 too, since a file cannot mix the two.
    auto text = open("sjis.txt");
    text->setFileType("public.text");
    text->setText(nihongo + smile);
    ASSERT_TRUE(save(text));
    EXPECT_EQ(contents("sjis.txt"), nihongo + smile);
    auto page = open("meta.html");
    page->setFileType("public.html");
    page->setText(page->text() + smile);
    ASSERT_TRUE(save(page));
    // The reference is the code point in decimal: the bytes F0 9F 98 80 are U+1F600, which is
    // 128512.
    EXPECT_EQ(contents("meta.html"), "<meta charset=\"shift_jis\"><p>" + sjis + "</p>&#128512;");
    // Reading does not undo the reference. The reopened text holds the eight digits-and-signs form
    // as HTML source, so text() differs from what was set before the save.
    EXPECT_EQ(open("meta.html")->text(), "<meta charset=\"shift_jis\"><p>" + nihongo + "</p>&#128512;");

    // Opened as the application opens it, with no type given, a text file is saved as text.
    auto untyped = open("quotes.txt");
    // The edit stays within characters the file's encoding has, so the curly quotes come back as
    // the single bytes 93 and 94 and there is no move to UTF-8.
    untyped->setText("edited \xE2\x80\x9Cq\xE2\x80\x9D");
    ASSERT_TRUE(save(untyped));
    EXPECT_EQ(contents("quotes.txt"), "edited \x93q\x94");
}

TEST_F(DocumentTest, BlankContentsOnlyForADocumentBeingCreated)
{
    // The check receives the bytes for a new document. For lktext that is a deflated empty string,
    // which is not itself empty because a deflate stream needs at least one block; for HTML it is
    // truly zero bytes.
    struct Row {
        std::string type;
        std::function<void(const std::string&)> check;
    } rows[] = {
        {"com.velmora.lktext", [](const std::string& b) { EXPECT_EQ(b, fd::rawDeflate("")); EXPECT_FALSE(b.empty()); }},
        {"public.html", [](const std::string& b) { EXPECT_EQ(b, ""); }},
        {"com.velmora.lkoutline", [](const std::string& b) {
             auto html = fd::rawInflate(b, nullptr);
             // ASSERT returns from this lambda alone, which keeps a failed inflate from being
             // dereferenced below while the loop over the kinds goes on.
             ASSERT_TRUE(html);
             EXPECT_TRUE(html->starts_with("<div id='noteDate' style='font-family: Cousine, Arial,sans-serif; font-size: 18pt;'>&nbsp;&nbsp;&nbsp;"));
             EXPECT_NE(html->find("<ul id='left-tree'><li class='tree-branch branch-level-1' data-id='1' data-parent='0' data-level='1'"), std::string::npos);
             EXPECT_NE(html->find("\u25CF</div>"), std::string::npos);
         }},
        {"com.adobe.pdf", [](const std::string& b) { EXPECT_TRUE(b.starts_with("%PDF-1.4")); }},
        {"com.velmora.scb", [](const std::string& b) { EXPECT_NE(b.find("<dict/>"), std::string::npos); }},
    };
    for (const auto& row : rows) {
        auto doc = std::make_shared<TextDocument>(fd::URL::fileURLWithPath(path("new")));
        ASSERT_TRUE(doc->initWithContentsOfTemplateAtURL(std::nullopt, doc->fileURL(), nullptr));
        // Starting from no template gives the document its default margins.
        EXPECT_EQ(doc->docLeftMargin(), "2.54");
        doc->setFileType(row.type);
        doc->setIsBeingCreated(true);
        fd::Error error;
        auto bytes = doc->contentsForType(row.type, &error);
        ASSERT_TRUE(bytes) << row.type << ": " << error.message;
        row.check(*bytes);

        // The same kind over an existing file: never the empty resource or a blank body.
        doc->setIsBeingCreated(false);
        // The document now has a body and is no longer new. The kinds kept as text must give that
        // body, while PDF and scb have no way to be made from text and must fail with a message
        // instead of yielding their blank resource.
        doc->setText("<p>kept</p>");
        bytes = doc->contentsForType(row.type, &error);
        if (row.type == "com.adobe.pdf" || row.type == "com.velmora.scb") {
            EXPECT_FALSE(bytes) << row.type;
            EXPECT_NE(error.message.find("never written over"), std::string::npos);
        } else {
            ASSERT_TRUE(bytes);
            // HTML is stored raw and the other two deflated. An inflate that fails turns into an
            // empty string here, so it shows up as a mismatch.
            EXPECT_EQ(row.type == "public.html" ? *bytes : fd::rawInflate(*bytes, nullptr).value_or(""), "<p>kept</p>");
        }
    }
}

TEST_F(DocumentTest, LKSaveFlushesOnceAndPullsThePageOrFails)
{
    write("a.lktext", fd::rawDeflate("<p>old</p>"));
    auto doc = open("a.lktext");
    ASSERT_TRUE(doc);
    doc->setFileType("com.velmora.lktext");
    auto editor = std::make_shared<TestEditor>(true);
    setEditorMaker(EditorClass::LKTextViewController, [&](TextDocument&) { return editor; });
    ASSERT_EQ(doc->makeLKTextViewController(), editor);
    doc->setDocumentViewController(editor);

    editor->page->answer(PullScript, "<p>new</p><div id=\"bodyStyle\"></div>");
    ASSERT_TRUE(save(doc));
    // The editor is told once per save, before its content is fetched. The failing save below
    // raises the count to 2, so the flush happens even when the pull then gives nothing.
    EXPECT_EQ(editor->willSave, 1);
    EXPECT_EQ(fd::rawInflate(contents("a.lktext"), nullptr), fd::Data("<p>new</p><div id=\"bodyStyle\"></div>"));

    // The page gives nothing (a script error): the file keeps its content.
    editor->page->fail(PullScript, "tinymce is not defined");
    fd::Error error;
    EXPECT_FALSE(save(doc, &error));
    EXPECT_NE(error.message.find("gave no content"), std::string::npos);
    EXPECT_EQ(fd::rawInflate(contents("a.lktext"), nullptr), fd::Data("<p>new</p><div id=\"bodyStyle\"></div>"));
    EXPECT_EQ(editor->willSave, 2);
    // The maker refers to this test's local editor, so it is removed before that local goes out of
    // scope.
    setEditorMaker(EditorClass::LKTextViewController, nullptr);
}

TEST_F(DocumentTest, RichTextGoesThroughTheApplicationChainByDefault)
{
    write("note.rtf", "{\\rtf1\\ansi{\\fonttbl\\f0\\fnil Georgia;}\\f0\\fs28 Caf\\'e9 {\\b bold}\\par}");
    auto doc = open("note.rtf");
    ASSERT_TRUE(doc);
    // No converter is installed here, so the real chain does the work. The escape \'e9 in the file
    // becomes the UTF-8 pair C3 A9 in the text, and the save below has to turn it back into \'e9.
    EXPECT_NE(doc->text().find("Caf\xC3\xA9"), std::string::npos) << doc->text();
    EXPECT_NE(doc->text().find("bold"), std::string::npos);

    doc->setFileType("public.rtf");
    fd::Error error;
    auto saved = doc->contentsForType("public.rtf", &error);
    ASSERT_TRUE(saved) << error.message;
    // With a start position of 0, rfind can match at the very beginning only, so this is a prefix
    // test.
    EXPECT_EQ(saved->rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(saved->find("Caf\\'e9"), std::string::npos) << *saved;
    EXPECT_NE(saved->find("Georgia"), std::string::npos) << *saved;
    EXPECT_NE(saved->find("\\b bold"), std::string::npos) << *saved;

    // Saved with no editor, the paragraphs keep their ends.
    write("two.rtf", "{\\rtf1\\ansi one\\par two\\par}");
    doc = open("two.rtf");
    ASSERT_TRUE(doc);
    doc->setFileType("public.rtf");
    saved = doc->contentsForType("public.rtf", &error);
    ASSERT_TRUE(saved) << error.message;
    // The writer ends a paragraph with a backslash at the end of the line, which RTF reads the
    // same as \par.
    EXPECT_NE(saved->find("one\\\n"), std::string::npos) << *saved;
}

TEST_F(DocumentTest, RichTextReadsThroughTheSeamAndKeepsTablesByteExact)
{
    auto converter = std::make_shared<FakeConverter>();
    setRichTextConverter(converter);
    // The file names its paper twice. The bare \papercolorFFFFFF wins and is cut out before the
    // converter sees the text; the \*\papercolor group is passed on as it stands.
    write("green.rtf", "{\\rtf1{\\*\\papercolor 65280}\\papercolorFFFFFF hello}");
    auto doc = open("green.rtf");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->paperColor(), "FFFFFF");
    EXPECT_EQ(converter->rtfSeen, "{\\rtf1{\\*\\papercolor 65280} hello}");
    EXPECT_EQ(doc->text(), "<p>from rtf</p>");

    const std::string tables = "{\\rtf1\\trowd\\cellx100 a\\cell\\row}";
    write("tables.rtf", tables);
    doc = open("tables.rtf");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->isRTFDocument());
    // A fixed marker takes the place of the RTF text when the file has table rows.
    EXPECT_EQ(doc->RTFtext(), "ThereAreTables!");
    doc->setFileType("public.rtf");
    doc->updateChangeCount(platform::kestrin::UIDocumentChangeKind::Done);
    ASSERT_TRUE(save(doc));
    EXPECT_EQ(contents("tables.rtf"), tables);
    // The save wrote the original bytes without asking for a conversion, although the document was
    // marked as changed.
    EXPECT_EQ(converter->htmlSeen, "");
}

// A file with tables is read as the converter needs it (the white paper colour cut out, other
// bytes than UTF-8 decoded) and saved exactly as it was.
TEST_F(DocumentTest, RichTextWithTablesIsSavedAsItWasRead)
{
    auto converter = std::make_shared<FakeConverter>();
    setRichTextConverter(converter);
    const struct {
        std::string file, seen;
    } rows[] = {
        {"{\\rtf1\\papercolorFFFFFF\\trowd\\cellx100 a\\cell\\row}", "{\\rtf1\\trowd\\cellx100 a\\cell\\row}"},
        {"{\\rtf1\\trowd\\cellx100 caf\xe9\\cell\\row}", "{\\rtf1\\trowd\\cellx100 caf\xc3\xa9\\cell\\row}"},
    };
    for (const auto& row : rows) {
        write("tables.rtf", row.file);
        auto doc = open("tables.rtf");
        ASSERT_TRUE(doc);
        // What the converter gets differs from the file in both rows: the colour word is gone in
        // the first, and the byte E9 has become C3 A9 in the second. The save is then compared
        // with row.file, so neither change may leak into it.
        EXPECT_EQ(converter->rtfSeen, row.seen);
        doc->setFileType("public.rtf");
        doc->updateChangeCount(platform::kestrin::UIDocumentChangeKind::Done);
        ASSERT_TRUE(save(doc));
        EXPECT_EQ(contents("tables.rtf"), row.file);
    }
}

// Stands in for a conversion that runs out of memory.
class ExhaustedConverter : public RichTextConverter {
public:
    std::optional<std::string> htmlFromRTF(std::string_view, const std::string&, fd::Error*) override { throw std::bad_alloc(); }
    std::optional<fd::Data> rtfFromHTML(std::string_view, const DocumentAttributes&, const std::string&, fd::Error*) override
    {
        throw std::bad_alloc();
    }
};

TEST_F(DocumentTest, WithoutMemoryForTheConversionADocumentIsNeitherOpenedNorWritten)
{
    const std::string rtf = "{\\rtf1 text}";
    write("doc.rtf", rtf);
    setRichTextConverter(std::make_shared<FakeConverter>());
    auto doc = open("doc.rtf");
    ASSERT_TRUE(doc);
    doc->setFileType("public.rtf");
    doc->updateChangeCount(platform::kestrin::UIDocumentChangeKind::Done);

    setRichTextConverter(std::make_shared<ExhaustedConverter>());
    fd::Error error;
    // The exception has to be caught on the way and become an error with a message; if it escaped
    // from save, this line would not return at all.
    EXPECT_FALSE(save(doc, &error));
    EXPECT_NE(error.message.find("not enough memory to save the document"), std::string::npos) << error.message;
    EXPECT_EQ(contents("doc.rtf"), rtf);
    // The next save, with the memory back, goes through.
    setRichTextConverter(std::make_shared<FakeConverter>());
    // The failed save must leave the document able to write again, without another edit or a new
    // open.
    EXPECT_TRUE(save(doc));
    EXPECT_EQ(contents("doc.rtf"), "{\\rtf1 written}");

    setRichTextConverter(std::make_shared<ExhaustedConverter>());
    EXPECT_EQ(open("doc.rtf", &error), nullptr);
    EXPECT_NE(error.message.find("not enough memory to open the document"), std::string::npos) << error.message;
}

TEST_F(DocumentTest, RichTextSaveTakesThePagePaperMarginsHeaderAndFooter)
{
    auto converter = std::make_shared<FakeConverter>();
    setRichTextConverter(converter);
    write("doc.rtf", "{\\rtf1{\\*\\papercolor 255} x}");
    auto doc = open("doc.rtf");
    ASSERT_TRUE(doc);
    doc->setFileType("public.rtf");
    auto editor = std::make_shared<TestEditor>();
    setEditorMaker(EditorClass::TextViewController, [&](TextDocument&) { return editor; });
    doc->makeViewController();
    doc->setDocumentViewController(editor);
    // The two zero margins are treated differently: "0.0" is missing from the attributes expected
    // below, while "0.00" is passed on. The text of the value decides, not its number.
    doc->setDocLeftMargin("0.0");
    doc->setDocRightMargin("0.00");
    doc->setDocTopMargin("2.50");
    auto& page = *editor->page;
    page.answer("document.getElementById('content').style.lineHeight", "1.5");
    page.answer("document.getElementById('content').style.textIndent", std::nullopt);
    // The saved HTML drops the bracketed speech balloon and the U+FEFF mark and turns &nbsp; into
    // a plain space. The result is wrapped in one div with the line height 1.5 and, since the page
    // gave no indent, 0cm.
    page.answer("document.getElementById('content').innerHTML", "<p>a &nbsp;b[\U0001F4AC]\uFEFF</p><div><br></div>");
    // The header text contains the separator "::" itself. It is joined last, after the six fields
    // from font to enabled flag, so those six still split at the first six separators.
    page.answer("document.getElementById('pageHeader').textContent", "[title] :: draft");
    page.answer("document.getElementById('pageHeader').style.fontFamily", "Arial");
    page.answer("document.getElementById('pageHeader').style.fontSize", "12px");
    page.answer("document.getElementById('pageHeader').style.textAlign", "center");
    page.answer("document.getElementById('pageHeader').style.color", "red");
    page.answer("document.getElementById('pageHeader').getAttribute('data-topMargin');", "1.2");
    page.answer("document.getElementById('pageHeader').getAttribute('data-enabled');", "YES");
    // An empty footer gives no pageFooter attribute, and the footer value left in the defaults is
    // removed by the save.
    page.answer("document.getElementById('pageFooter').textContent", "");
    auto defaults = fd::UserDefaults::standardUserDefaults();
    defaults->setString("old", "currentDocumentFooterControl");

    ASSERT_TRUE(save(doc));
    EXPECT_EQ(contents("doc.rtf"), "{\\rtf1 written}");
    EXPECT_EQ(converter->htmlSeen, "<div style='line-height:1.5;text-indent:0cm'><p>a  b</p><div><br></div></div>");
    DocumentAttributes expected = {{"papercolor", "FFF8E7"},
                                   {"docRightMargin", "0.00"},
                                   {"docTopMargin", "2.50"},
                                   {"docBottomMargin", "2.54"},
                                   {"pageHeader", "Arial::12px::center::red::1.2::YES::[title] :: draft"}};
    expected.erase("docBottomMargin"); // not set on a document that was read
    EXPECT_EQ(converter->attributesSeen, expected);
    EXPECT_FALSE(defaults->hasKey("currentDocumentFooterControl"));
    EXPECT_EQ(editor->willSave, 1);

    // In night mode the page shows night colours: the document keeps its own paper.
    defaults->setBool(true, "nightMode");
    ASSERT_TRUE(save(doc));
    // The file's own colour is the number 255, red in its lowest byte, which is FF0000 when
    // written red first. The daytime save above gave FFF8E7 instead.
    EXPECT_EQ(converter->attributesSeen["papercolor"], "FF0000");

    // A page that answers nothing: the emptied text cannot stand in, so the save fails.
    defaults->setBool(false, "nightMode");
    doc->setText("");
    page.removeAllRules();
    fd::Error error;
    EXPECT_FALSE(save(doc, &error));
    EXPECT_NE(error.message.find("gave no content"), std::string::npos);
    EXPECT_EQ(contents("doc.rtf"), "{\\rtf1 written}");
    setEditorMaker(EditorClass::TextViewController, nullptr);
}

TEST_F(DocumentTest, CloseTellsTheEditorButNotTheNativeViewAndDropsThePresenter)
{
    auto doc = std::make_shared<TextDocument>(fd::URL::fileURLWithPath(path("c.rtf")));
    auto editor = std::make_shared<TestEditor>();
    setEditorMaker(EditorClass::RTFTextViewController, [&](TextDocument&) { return editor; });
    doc->setDocumentViewController(doc->makeRTFViewController());
    // The presenter is made once and handed out again until the document closes; afterwards a new
    // one is built.
    auto presenter = doc->viewControllerToPresent();
    EXPECT_EQ(doc->viewControllerToPresent(), presenter);
    ASSERT_EQ(presenter->viewControllers().size(), 1u);
    doc->didClose();
    EXPECT_EQ(editor->didClose, 0);
    EXPECT_NE(doc->viewControllerToPresent(), presenter);

    // The same editor serves both documents. Its count was still 0 after the first close, so the 1
    // below comes from this one.
    auto other = std::make_shared<TextDocument>(fd::URL::fileURLWithPath(path("d.rtf")));
    setEditorMaker(EditorClass::TextViewController, [&](TextDocument&) { return editor; });
    other->setDocumentViewController(other->makeViewController());
    other->didClose();
    EXPECT_EQ(editor->didClose, 1);
    setEditorMaker(EditorClass::RTFTextViewController, nullptr);
    setEditorMaker(EditorClass::TextViewController, nullptr);
}

} // namespace
} // namespace quill::testing
