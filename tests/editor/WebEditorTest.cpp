/*
 * Checks how an editor talks with its page: which navigations it takes as events, what it calls in
 * answer, and which scripts it sends when it sets the page up, copies or inserts. An event comes
 * in as an address through deliverNavigation, is matched against the variant's rules, and ends in
 * calls that the recording editor keeps as text for comparison. Work that the editor puts off runs
 * only when a test advances the virtual clock. The set-up order matters throughout: settings and
 * page answers must be in place before _DOMLoaded reads them.
 */
#include "CommandOutput.h"
#include "RecordingEditor.h"

#include "editor/PageEvents.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/web/ScriptedPageEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace quill::editor {
namespace {

namespace fd = quill::platform::foundation;
namespace fs = std::filesystem;
using platform::web::NavigationType;
using platform::web::ScriptedPageEngine;

// Gives each test its own settings, clock, document and folder, so nothing is read from or written
// to the user's real ones.
class WebEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings kept in memory come first, before any object is made that could read the
        // standard ones.
        fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
        // The process number keeps test programs that run side by side out of each other's folder.
        folder = fs::temp_directory_path() / ("quill-editor-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        fd::RunLoop::main().setClock(clock);
        document = std::make_shared<TextDocument>(fd::URL::fileURLWithPath((folder / "doc.rtf").string()));
    }
    void TearDown() override
    {
        // The editors go first, then the document they share, while clock and settings are still
        // in place. Taking the clock away earlier would leave living editors on a run loop with a
        // different time.
        editors.clear();
        document.reset();
        fd::RunLoop::main().setClock(nullptr);
        fd::UserDefaults::setStandardUserDefaults(nullptr);
        fs::remove_all(folder);
    }

    // The editor together with the page engine behind its web view, so that a test can send events
    // on one side and look at the calls on the other.
    struct Editor {
        std::shared_ptr<RecordingEditor> editor;
        std::shared_ptr<ScriptedPageEngine> page;
    };
    // Builds an editor on a 768 by 1024 view and gives it the fixture's document. Nothing is
    // loaded yet: a test that needs a page that is set up calls _DOMLoaded itself.
    Editor make(EditorVariant variant)
    {
        auto page = std::make_shared<ScriptedPageEngine>();
        auto editor = std::make_shared<RecordingEditor>(variant);
        editor->setWebViewEditor(std::make_shared<platform::web::DMWebView>(platform::web::Rect{0, 0, 768, 1024}, page));
        editor->setDocument(document);
        // Kept here as well, so an editor made inside a loop lives until TearDown and its delayed
        // work still finds it.
        editors.push_back(editor);
        return {editor, page};
    }
    std::shared_ptr<fd::UserDefaults> settings() { return fd::UserDefaults::standardUserDefaults(); }

    std::shared_ptr<fd::VirtualClock> clock = std::make_shared<fd::VirtualClock>();
    fs::path folder;
    std::shared_ptr<TextDocument> document;
    std::vector<std::shared_ptr<RecordingEditor>> editors;
};

// Lists the rule texts in the order in which they are tested, so the comparison covers the order
// as well as the contents.
std::vector<std::string> textsOf(EditorVariant variant)
{
    std::vector<std::string> texts;
    for (const auto& rule : pageEventRules(variant))
        texts.emplace_back(rule.text);
    return texts;
}

// The order is part of the behaviour, since cutEvent is also the beginning of cutEventList: tested
// first, it could take a cut list for a plain cut. A new event must be entered in the list of each
// variant that knows it.
TEST(PageEventsTest, EachEditorTestsItsEventsInTheOrderOfTheProtocol)
{
    EXPECT_EQ(textsOf(EditorVariant::Text),
              (std::vector<std::string>{"onkeydownEvent", "noImageTouchedEvent", "dirtyEvent", "rte://imagesInserted", "rte://linkTouchedEvent",
                                        "showAnnotation", "showFootnote", "copyEventList", "cutEventList", "cutEvent", "startScrollEvent",
                                        "bodyScroll", "endScrollEvent", "imageTouchedEvent", "pasteEvent", "insertTabEvent", "endSpeechUtteranceEvent"}));
    EXPECT_EQ(textsOf(EditorVariant::LKText),
              (std::vector<std::string>{"DOMLoaded", "onkeydownEvent", "dirtyEvent", "rte://mathliveHTMLEvent", "rte://linkTouchedEvent",
                                        "showAnnotation", "showFootnote", "copyEventList", "cutEventList", "cutEvent", "scrollEvent", "bodyScroll",
                                        "endScrollEvent", "imageTouchedEvent", "pasteEvent", "insertTabEvent", "endSpeechUtteranceEvent"}));
    EXPECT_EQ(textsOf(EditorVariant::LKOutline),
              (std::vector<std::string>{"DOMLoaded", "onkeydownEvent", "rte://onlongpressEvent", "dirtyEvent", "rte://command_draw",
                                        "rte://linkTouchedEvent", "showAnnotation", "showFootnote", "copyEventList", "cutEventList", "cutEvent",
                                        "scrollEvent", "bodyScroll", "endScrollEvent", "imageTouchedEvent", "pasteEvent", "insertTabEvent",
                                        "endSpeechUtteranceEvent"}));
    // Which rules wait for the page to be set up.
    for (auto variant : {EditorVariant::Text, EditorVariant::LKText, EditorVariant::LKOutline})
        for (const auto& rule : pageEventRules(variant)) {
            // Compared for equality, so a rule that waits without being listed fails just like a
            // listed one that does not wait. A waiting event that arrives too early is dropped, as
            // the row with endScrollEvent_1_2 further down shows.
            bool waits = rule.text == "noImageTouchedEvent" || rule.text == "startScrollEvent" || rule.text == "scrollEvent" || rule.text == "bodyScroll"
                || rule.text == "endScrollEvent" || rule.text == "imageTouchedEvent" || rule.text == "pasteEvent";
            EXPECT_EQ(rule.whenReady, waits) << rule.text;
        }
}

TEST(PageEventsTest, PayloadsWithoutTheirPiecesAreIgnored)
{
    struct Link {
        std::string address;
        std::optional<std::string> opened;
    } links[] = {
        {"example.com/a#frag", "http://example.com/a#frag"},
        {"https://x.org/p#a#b", "https://x.org/p#a#b"},
        {"HTTP://X.org", "HTTP://X.org"},
        {"mailto:a@b.c", "mailto:a@b.c"},
        {"tel:+4912345", "tel:+4912345"},
        {"localhost:8080/x", "http://localhost:8080/x"},
        {"example.com:8080/x", "http://example.com:8080/x"},
        {"javascript:alert(1)", std::nullopt},
        {"JavaScript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"rte://dirtyEvent", std::nullopt},
        {"data:text/html,x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : links)
        EXPECT_EQ(browsableAddress(row.address), row.opened) << row.address;
    // The address starts after the first #, and a later # belongs to it. A missing # and an empty
    // rest both count as no address.
    EXPECT_EQ(linkEventAddress("rte://linkTouchedEvent#https://a/b#c"), "https://a/b#c");
    EXPECT_EQ(linkEventAddress("rte://linkTouchedEvent"), std::nullopt);
    EXPECT_EQ(linkEventAddress("rte://linkTouchedEvent#"), std::nullopt);
    // A note needs the # and then a prefix, an identifier and two numbers joined by underscores.
    // The four cases lack the #, one coordinate, a numeric x and the identifier.
    EXPECT_FALSE(notePointOf("rte://showFootnote_x_1_2"));
    EXPECT_FALSE(notePointOf("rte://showFootnote#footnote_X_1"));
    EXPECT_FALSE(notePointOf("rte://showFootnote#footnote_X_a_2"));
    EXPECT_FALSE(notePointOf("rte://showFootnote#footnote__1_2"));
    // The pieces are note, AB-12, 12.5 and 40. The hyphen stays in the identifier, and the
    // fraction is kept here; it is cut only on the way to the editor's operation.
    auto point = notePointOf("rte://showAnnotation#note_AB-12_12.5_40");
    ASSERT_TRUE(point);
    EXPECT_EQ(point->identifier, "AB-12");
    EXPECT_EQ(point->x, 12.5);
    // Offset first, then height. With one of them missing or not a number there is no position at
    // all.
    EXPECT_EQ(scrollPositionOf("rte://endScrollEvent_120_3000"), std::make_pair(120LL, 3000LL));
    EXPECT_EQ(scrollPositionOf("rte://endScrollEvent_120"), std::nullopt);
    EXPECT_EQ(scrollPositionOf("rte://endScrollEvent_x_3"), std::nullopt);
}

// Sends one address per row to a new editor and compares the full list of calls, so an extra call
// fails as well as a missing one.
TEST_F(WebEditorTest, PageEventsReachTheEditorsOperations)
{
    // ready says whether the page was set up before the event. An address inside a link event is
    // not searched for other events, even if it contains noImageTouchedEvent or DOMLoaded. The LK
    // rows end with accessoryNeedUpdateState once a rule has matched; noImageTouchedEvent is no
    // rule of the outline editor, so its list stays empty. Coordinates are cut to whole numbers:
    // 12.5 arrives as 12.
    struct Row {
        EditorVariant variant;
        bool ready;
        std::string url;
        std::vector<std::string> calls;
    } rows[] = {
        {EditorVariant::Text, false, "rte://onkeydownEvent", {"documentIsDirty"}},
        {EditorVariant::Text, false, "rte://noImageTouchedEvent", {}},
        {EditorVariant::Text, true, "rte://noImageTouchedEvent", {"removeImageIfVisible"}},
        {EditorVariant::Text, false, "rte://dirtyEvent", {"documentIsDirty"}},
        {EditorVariant::Text, false, "rte://imagesInserted#a.png**b.png**", {"documentIsDirty"}},
        {EditorVariant::Text, false, "rte://imagesInserted", {}},
        {EditorVariant::Text, false, "rte://linkTouchedEvent#example.com/a#frag", {"closeKeyboard", "openLinkInViewer http://example.com/a#frag"}},
        {EditorVariant::Text, false, "rte://linkTouchedEvent#javascript:window.pwned=1", {}},
        {EditorVariant::Text, false, "rte://linkTouchedEvent", {}},
        {EditorVariant::Text, false, "rte://linkTouchedEvent#rte://dirtyEvent", {}},
        {EditorVariant::Text, false, "rte://linkTouchedEvent#https://x.org/noImageTouchedEvent_onkeydownEvent", {"closeKeyboard", "openLinkInViewer https://x.org/noImageTouchedEvent_onkeydownEvent"}},
        {EditorVariant::LKText, false, "rte://linkTouchedEvent#https://x.org/DOMLoaded", {"openLinkInViewer https://x.org/DOMLoaded", "accessoryNeedUpdateState"}},
        {EditorVariant::Text, false, "rte://showAnnotation#note_ABC_12.5_40", {"showAnnotationWithId note_ABC 12 40"}},
        {EditorVariant::Text, false, "rte://showFootnote#footnote_XYZ_3_4", {"showFootnoteWithId footnote_XYZ 3 4"}},
        {EditorVariant::Text, false, "rte://showFootnote#footnote_XYZ", {}},
        {EditorVariant::Text, false, "rte://cutEventList", {"setPasteboardItem"}},
        {EditorVariant::Text, false, "rte://cutEvent", {"documentIsDirty"}},
        {EditorVariant::Text, true, "rte://startScrollEvent", {"checkifWasSpeakingMode"}},
        {EditorVariant::Text, true, "rte://endScrollEvent_120_3000", {"updatePageUpDownControl"}},
        {EditorVariant::Text, true, "rte://endScrollEvent_x", {}},
        {EditorVariant::Text, false, "rte://endScrollEvent_1_2", {}},
        {EditorVariant::Text, true, "rte://pasteEvent", {"paste"}},
        {EditorVariant::Text, false, "rte://insertTabEvent", {"showMenu", "documentIsDirty", "documentIsDirty"}},
        {EditorVariant::Text, false, "rte://endSpeechUtteranceEvent", {"hideMenu"}},
        {EditorVariant::Text, false, "rte://unknownEvent", {}},
        {EditorVariant::LKText, false, "rte://mathliveHTMLEvent#x^2", {"accessoryNeedUpdateState"}},
        {EditorVariant::LKText, false, "rte://linkTouchedEvent#https://a.org", {"openLinkInViewer https://a.org", "accessoryNeedUpdateState"}},
        {EditorVariant::LKText, false, "rte://onkeydownEvent", {"documentIsDirty", "accessoryNeedUpdateState"}},
        {EditorVariant::LKText, true, "rte://scrollEvent", {"checkifWasSpeakingMode", "accessoryNeedUpdateState"}},
        {EditorVariant::LKOutline, false, "rte://command_draw", {"insertDrawing", "accessoryNeedUpdateState"}},
        {EditorVariant::LKOutline, false, "rte://onlongpressEvent", {"accessoryNeedUpdateState"}},
        {EditorVariant::LKOutline, false, "rte://noImageTouchedEvent", {}},
    };
    for (const auto& row : rows) {
        auto [editor, page] = make(row.variant);
        if (row.ready) {
            // No saved body style is reported, so the set-up runs without one.
            page->answer("try{tinymce.activeEditor.dom.get('bodyStyle').getAttribute('style');}catch(e){}", std::nullopt);
            editor->_DOMLoaded();
            // The set-up records calls of its own, which would otherwise stand before those of the
            // event.
            editor->calls.clear();
        }
        // An event address is never loaded, not even an unknown one; following it would replace
        // the document's page.
        EXPECT_FALSE(page->deliverNavigation(row.url, NavigationType::Other));
        // Some of the calls are put off to a later turn of the run loop, and this short step lets
        // them run before the lists are compared.
        clock->advance(0.01);
        EXPECT_EQ(editor->calls, row.calls) << row.url;
    }
}

TEST_F(WebEditorTest, AKeyPressMarksTheDocumentOnceAndRecountsWordsAfterTheLastKey)
{
    auto [editor, page] = make(EditorVariant::Text);
    // Switched on because this test is about the recount of the visible word counter.
    editor->wordCounterVisible = true;
    page->deliverNavigation("rte://onkeydownEvent");
    clock->advance(1.0);
    page->deliverNavigation("rte://onkeydownEvent");
    clock->advance(1.0);
    EXPECT_EQ(editor->count("updateWordCounter"), 0);
    clock->advance(0.6);
    EXPECT_EQ(editor->count("updateWordCounter"), 1);
    EXPECT_EQ(editor->count("documentIsDirty"), 1);
    EXPECT_TRUE(editor->isEditing());
}

TEST_F(WebEditorTest, NavigationsAndTheReadinessURL)
{
    // For the rich-text editor the readiness address marks the page as loaded at once. These
    // navigations are allowed, unlike those of the event scheme.
    auto [text, textPage] = make(EditorVariant::Text);
    EXPECT_TRUE(textPage->deliverNavigation("x-twwebview://dom-loaded"));
    EXPECT_TRUE(text->isDOOMLoaded());
    EXPECT_TRUE(textPage->deliverNavigation("x-twwebview://other"));
    EXPECT_TRUE(textPage->deliverNavigation("https://example.org/", NavigationType::Other));
    // The same kind of address is allowed as an ordinary navigation but refused as a clicked link,
    // which opens in a separate web view so that the document stays where it is.
    EXPECT_FALSE(textPage->deliverNavigation("https://example.org/page#x", NavigationType::LinkClicked));
    EXPECT_FALSE(textPage->deliverNavigation("file:///etc/passwd", NavigationType::LinkClicked));
    EXPECT_EQ(text->count("openInWebViewWithPath https://example.org/page#x"), 1);
    // Counting the calls by their beginning shows that the clicked file address was refused
    // without being opened elsewhere.
    EXPECT_EQ(std::count_if(text->calls.begin(), text->calls.end(), [](auto& c) { return c.starts_with("openInWebViewWithPath"); }), 1);
    // Last for this editor, as from here on a navigation that was allowed above is refused too.
    text->setIsClosingDocument(true);
    EXPECT_FALSE(textPage->deliverNavigation("https://example.org/", NavigationType::Other));

    auto [lk, lkPage] = make(EditorVariant::LKText);
    lkPage->deliverNavigation("x-twwebview://dom-loaded");
    // For LK text this address is not enough to count as loaded.
    EXPECT_FALSE(lk->isDOOMLoaded());

    auto [outline, outlinePage] = make(EditorVariant::LKOutline);
    outlinePage->deliverNavigation("x-twwebview://dom-loaded");
    // The outline editor does take the address, but only after a delay: not loaded right away,
    // loaded 0.6 seconds later.
    EXPECT_FALSE(outline->isDOOMLoaded());
    clock->advance(0.6);
    EXPECT_TRUE(outline->isDOOMLoaded());
}

TEST_F(WebEditorTest, ThePollerIsInjectedOnceAndTheHUDGoesAfterTheFirstLoad)
{
    // The script checks every 10 milliseconds whether the page has loaded, then stops its timer
    // and goes to the readiness address. It is compared as a whole, so a change in the editor's
    // text must be made here too.
    const std::string poller = "if(!_SSWebViewDOMLoadTimer){var _SSWebViewDOMLoadTimer=setInterval(function(){if(/loaded|complete/.test("
                               "document.readyState)){clearInterval(_SSWebViewDOMLoadTimer);location.href='x-twwebview://dom-loaded'}},10);}";
    for (auto variant : {EditorVariant::Text, EditorVariant::LKText, EditorVariant::LKOutline}) {
        auto [editor, page] = make(variant);
        // Two loads in a row: both are counted, but the script must go in only once, and the
        // progress display is dismissed only once.
        page->deliverLoad();
        page->deliverLoad();
        clock->advance(0.5);
        EXPECT_EQ(std::count(page->scripts().begin(), page->scripts().end(), poller), 1);
        EXPECT_EQ(editor->webViewLoads(), 2);
        // LK text does not dismiss the display here; it does so in its own set-up, which a later
        // test counts.
        EXPECT_EQ(editor->count("dismissProgressHUD"), variant == EditorVariant::LKText ? 0 : 1);
        // Only LK text cleans up a selected formula after a load, recognised by the attribute its
        // script names.
        bool clearsMath = std::any_of(page->scripts().begin(), page->scripts().end(), [](auto& s) { return s.find("data-selected") != std::string::npos; });
        EXPECT_EQ(clearsMath, variant == EditorVariant::LKText);
    }
}

// With no settings stored, the whole list of scripts is fixed, order included, so a script added
// to the set-up must be entered here at its place.
TEST_F(WebEditorTest, TheContentEditablePageIsSetUpInOrder)
{
    auto [editor, page] = make(EditorVariant::Text);
    document->setText("<p>hello</p>");
    editor->_DOMLoaded();
    // The heights go down in steps: a body height of 984 is kept in the editor, the body element
    // gets 964 and the content 942.
    EXPECT_EQ(page->scripts(),
              (std::vector<std::string>{
                  "document.execCommand('styleWithCSS', false, true);",
                  "document.getElementById('content').style.height=942.000000;document.body.style.height=964.000000",
                  "document.getElementById('paragraph').style.lineHeight='normal'",
                  "document.getElementById('content').onpaste=function(event){event.preventDefault();window.location='rte://pasteEvent';}",
                  "stripRTFfromObjects();",
                  "updateFootnoteIndex();",
              }));
    EXPECT_EQ(editor->calls, (std::vector<std::string>{"updateEditorPageSize", "updateRulerMarginValues", "setTextDirection"}));
    // The set-up takes the text out of the document, which is empty afterwards.
    EXPECT_EQ(document->text(), "");
    EXPECT_EQ(editor->bodyHeight(), 984);
    // Without stored margins both sides get 2.54 cm: the lower handle stands at 2.54 and the upper
    // one at 21.59 - 2.54 = 19.05.
    EXPECT_EQ(editor->rulerLowerValue, 2.54);
    EXPECT_EQ(editor->rulerUpperValue, 19.05);
    EXPECT_EQ(document->docTopMargin(), "2.54");
    EXPECT_TRUE(editor->isDOOMLoaded());
}

TEST_F(WebEditorTest, ANewBlankDocumentTakesTheDefaultStyleAndSettingsAreEscaped)
{
    // Stored before the editor is made, since the set-up reads them. The three entries checked at
    // the end of this part are used once and then put back.
    settings()->setBool(true, "isNewBlankDocument");
    settings()->setString("Times", "defaultFont");
    settings()->setDouble(1.5, "defaultLineSpacing");
    settings()->setString("0.63", "defaultFirstLineIndent");
    settings()->setInteger(12, "vellumixParagraphSpacing");
    settings()->setBool(true, "insertTextFromSagewhirl");
    auto [editor, page] = make(EditorVariant::Text);
    editor->_DOMLoaded();
    // Looks for a whole script anywhere in the list, so this test fixes the texts but not their
    // order.
    auto has = [&](const std::string& s) { return std::find(page->scripts().begin(), page->scripts().end(), s) != page->scripts().end(); };
    // Numbers are sent with two decimals, so 1.5 becomes 1.50 and 12 becomes 12.00, while the
    // indent is stored as text and only gets its unit.
    EXPECT_TRUE(has("document.getElementById('content').style.lineHeight=1.50"));
    EXPECT_TRUE(has("document.getElementById('paragraph').style.lineHeight=1.50"));
    EXPECT_TRUE(has("document.getElementById('content').style.textIndent='0.63cm'"));
    EXPECT_TRUE(has("document.getElementById('paragraph').style.marginBottom=12.00"));
    EXPECT_TRUE(has("document.getElementById('content').focus();"));
    // The spacing and the two flags are cleared once used; left in place, they would style the
    // next document opened as if it were new too.
    EXPECT_EQ(settings()->integerForKey("vellumixParagraphSpacing"), 0);
    EXPECT_FALSE(settings()->boolForKey("isNewBlankDocument"));
    EXPECT_FALSE(settings()->boolForKey("insertTextFromSagewhirl"));

    // The LK text page: the default font goes in escaped; 0.63 is no indent there; a margin
    // stored as 0 is 2.54 cm on the page as in the document.
    settings()->setBool(true, "isNewBlankDocument");
    // A quote would end the script's string early, and U+2028 counts as a line end in older
    // JavaScript, where it breaks a string literal. Both must arrive as escapes.
    settings()->setString("Evil'Font\u2028x", "defaultFont");
    settings()->setDouble(14, "defaultFontSize");
    settings()->setDouble(0, "LKdefaultPageMarginLeft");
    // A colour is inserted as text as well, so the quotes in it must not let the rest run as
    // script.
    settings()->setString("white'; window.pwned=1; '", "defaultPaperColor");
    auto [lk, lkPage] = make(EditorVariant::LKText);
    lk->_DOMLoaded();
    auto lkHas = [&](const std::string& s) { return std::find(lkPage->scripts().begin(), lkPage->scripts().end(), s) != lkPage->scripts().end(); };
    EXPECT_TRUE(lkHas("tinymce.activeEditor.getBody().style.fontSize = '14pt';tinymce.activeEditor.getBody().style.fontFamily = 'Evil\\'Font\\u2028x'"));
    EXPECT_TRUE(lkHas("tinymce.activeEditor.getBody().style.backgroundColor ='white\\'; window.pwned=1; \\''"));
    EXPECT_TRUE(lkHas("tinymce.activeEditor.getBody().style.marginTop='2.54cm'"));
    EXPECT_TRUE(lkHas("tinymce.activeEditor.getBody().style.marginLeft='2.54cm'"));
    // The indent of 0.63 from the first part is still stored, so finding no indent script shows
    // that this editor passes over the value.
    EXPECT_FALSE(std::any_of(lkPage->scripts().begin(), lkPage->scripts().end(), [](auto& s) { return s.find("textIndent") != std::string::npos; }));
    EXPECT_EQ(document->docTopMargin(), "2.54");
    EXPECT_EQ(lk->count("dismissProgressHUD"), 1);
}

// The saved style is read from the page, cleared of visibility, display and the text size
// adjustment, and put on the body with its quote escaped. The same script then removes the element
// that held it.
TEST_F(WebEditorTest, TheSavedBodyStyleIsAppliedAndTheOutlineIsSetUpOnce)
{
    auto [editor, page] = make(EditorVariant::LKOutline);
    page->answer("try{tinymce.activeEditor.dom.get('bodyStyle').getAttribute('style');}catch(e){}",
                 "visibility: hidden;display: none;margin-top: 1cm;-webkit-text-size-adjust: 150%;color: red';");
    editor->_DOMLoaded();
    clock->advance(0.01);
    // The readiness can be reported more than once. The second call must neither apply the style
    // again nor set the text direction again, which the two counts of 1 show.
    editor->_DOMLoaded();
    clock->advance(0.01);
    auto count = std::count(page->scripts().begin(), page->scripts().end(),
                            "var bodyed = tinymce.activeEditor.getBody();bodyed.style='margin-top: 1cm;color: red\\';';"
                            "tinymce.activeEditor.dom.remove(tinymce.activeEditor.dom.get('bodyStyle'));");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(editor->count("setTextDirection"), 1);
}

TEST_F(WebEditorTest, TheCopyItemIsAWebArchiveOfTheSelection)
{
    auto [editor, page] = make(EditorVariant::Text);
    // The two answers differ on purpose: the plain text goes to the pasteboard as it is, and the
    // HTML with its entities goes into the archive unchanged.
    page->answer("window.getSelection().toString()", "Bold & <text>");
    page->answer("getSelectionHtml()", "<b>Bold &amp; &lt;text&gt;</b>");
    page->deliverNavigation("rte://copyEventList");
    EXPECT_EQ(editor->pasteboardText, "Bold & <text>");
    std::string plist = (folder / "copy.plist").string();
    // Written to disk because a separate program reads the archive back, so its format is not
    // judged by the code that made it.
    ASSERT_TRUE(fd::writeFileAtomically(plist, fd::Data(editor->pasteboardArchive), nullptr));
    // Python's plistlib loads the property list and prints the main resource's fields with |
    // between them. The test therefore needs python3 at this path.
    std::string check = "/usr/bin/python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb'))['WebMainResource'];"
                        " print(d['WebResourceData'].decode(), d['WebResourceFrameName']=='', d['WebResourceMIMEType'],"
                        " d['WebResourceTextEncodingName'], d['WebResourceURL'], sep='|')\" '" + plist + "'";
    EXPECT_EQ(commandOutput(check), "<b>Bold &amp; &lt;text&gt;</b>|True|text/html|UTF-8|about:blank\n");
}

TEST_F(WebEditorTest, PageCommandsEscapeOutsideText)
{
    // Quotes, backslashes, line ends and the two Unicode line separators are escaped. The slash of
    // a closing tag is escaped too, so that </script> inside a string cannot end a script block.
    EXPECT_EQ(WebEditor::escapeString("a'b\"c\\d\re\nf\u2028g\u2029h</script>"), "a\\'b\\\"c\\\\d\\re\\nf\\u2028g\\u2029h<\\/script>");

    auto [editor, page] = make(EditorVariant::Text);
    // The assistant's file is an HTML fragment: sanitised, then escaped; the file goes once in.
    std::string file = fd::temporaryDirectory() + "pondrix-temp.text";
    const std::string inserted = "document.execCommand('insertHTML',false,'<b>bold<\\/b>\\nIt\\'s \\'quoted\\'')";
    // The text holds a script element, an event handler attribute and plain quotes. Sanitising
    // drops the first two and writes the image as <img src="x">; escaping then takes care of
    // quotes, slashes and the line break.
    ASSERT_TRUE(fd::writeFileAtomically(file, fd::Data("<b>bold</b><script>alert(1)</script><img src=x onerror=alert(2)>\nIt's 'quoted'"), nullptr));
    page->answer(inserted, std::nullopt); // the page did not take it: nothing marked, the file stays
    editor->addContentFromSagewhirl();
    EXPECT_EQ(editor->count("documentIsDirty"), 0);
    EXPECT_TRUE(fd::fileExists(file));
    // Now the page confirms the insertion. Only then is the document marked changed and the file
    // deleted, so a text that the page did not take is not lost.
    page->answer("document.execCommand('insertHTML',false,'<b>bold<\\/b><img src=\\\"x\\\">\\nIt\\'s \\'quoted\\'')", "true");
    editor->addContentFromSagewhirl();
    // Guards the next line, since back() on an empty list is undefined.
    ASSERT_FALSE(page->scripts().empty());
    EXPECT_EQ(page->scripts().back(), "document.execCommand('insertHTML',false,'<b>bold<\\/b><img src=\\\"x\\\">\\nIt\\'s \\'quoted\\'')");
    EXPECT_EQ(editor->count("documentIsDirty"), 1);
    EXPECT_FALSE(fd::fileExists(file));
    (void)inserted;

    // The page gets the colour with its #, while the view's background is kept as the bare six
    // digits.
    editor->setPaperColor("#FFF8E7");
    EXPECT_EQ(page->scripts().back(), "document.body.style.backgroundColor ='#FFF8E7'");
    EXPECT_EQ(editor->viewBackgroundColorHex(), "FFF8E7");

    editor->insertTabKey();
    // A tab goes through the web view's editing command and not through a script, so it appears in
    // a list of its own.
    EXPECT_EQ(page->editingCommands(), (std::vector<std::string>{"InsertText \t"}));
}

TEST_F(WebEditorTest, TheReadingPositionIsKeptPerDocument)
{
    auto [editor, page] = make(EditorVariant::LKText);
    // The key is the document's path followed by a fixed ending. Both editors below share the
    // document, so this one entry serves both.
    settings()->setInteger(420, (folder / "doc.rtf").string() + "_lastposition");
    editor->scrollToBookmark();
    EXPECT_EQ(page->scripts().back(), "tinymce.activeEditor.getWin().scrollTo(0, 420);");
    auto [text, textPage] = make(EditorVariant::Text);
    text->scrollToBookmark();
    // The same 420 reaches the rich-text page as the offset of its content element, where the LK
    // page scrolls its window.
    EXPECT_EQ(textPage->scripts().back(), "document.getElementById('content').scrollTop = 420;");
}

} // namespace
} // namespace quill::editor
