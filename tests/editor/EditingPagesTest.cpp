/*
 * Builds the three kinds of editor page from ordinary and hostile values and checks them in two
 * ways: by searching the page string, and by reading a parser's report of the elements in it. The
 * three page helpers each fill a values struct, build the page with one shared nonce and return
 * it, or an empty string after recording a failure. The PageInspection tests add their pages, call
 * inspectAll once and then find each report through paths, so the order of the add calls decides
 * which report belongs to which page. The plain tests cover template slots and the defaults for
 * values that do not fit.
 */
#include "editor/EditingPages.h"
#include "editor/FontFaceList.h"
#include "editor/html/HTMLSanitizer.h"
#include "editor/PageTemplate.h"

#include "CommandOutput.h"
#include "HTMLInspection.h"
#include "HostileInputs.h"
#include "platform/foundation/Files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace quill::editor {
namespace {

namespace fd = quill::platform::foundation;
namespace fs = std::filesystem;
using json = nlohmann::json;

// The pages parsed by html5lib (tests/editor/inspect_pages.py), one report per page.
class PageInspection : public HTMLInspection {
protected:
    // Hides the base function of the same name, so the call has to be qualified: an unqualified
    // one would find this version, which takes no argument, and would not compile.
    json inspectAll() { return HTMLInspection::inspectAll("inspect_pages.py"); }
};

// One fixed nonce for the built pages, so a test can tell the template's own scripts from those a
// document brought along.
const std::string Nonce = "0123456789abcdef0123456789abcdef";

// The font faces are the last argument because few tests need them. The text goes in as given;
// what the page builder makes of it is what the tests look at.
std::string textPage(const std::string& text, const std::optional<std::string>& header = std::nullopt, const std::string& font = "Helvetica",
                     const std::string& faces = "")
{
    TextPageValues values;
    values.fontFaces = faces;
    values.helpersURL = "file:///app/pages/helpers.js";
    // One header control feeds both the header and the footer, with the flag choosing which is
    // produced. The header test relies on this when it expects the same text in both places.
    values.header = pageHeaderMarkup(header, false);
    values.footer = pageHeaderMarkup(header, true);
    values.fontFamily = font;
    values.text = text;
    fd::Error error;
    // A failed build is recorded with EXPECT because ASSERT returns without a value and cannot be
    // used in a function that returns a string. The test goes on with an empty page, and its later
    // searches then fail too.
    auto page = buildTextPage(values, Nonce, &error);
    EXPECT_TRUE(page) << error.message;
    return page.value_or("");
}

// Takes no header, unlike textPage, so the font is the second argument here and the third there.
// The document text ends up inside a textarea rather than as live markup.
std::string lkTextPage(const std::string& text, const std::string& font = "Helvetica", const std::string& faces = "")
{
    LKTextPageValues values;
    values.tinymceURL = "file:///app/richEditor/tinymce.min.js";
    values.fontFamily = font;
    values.fontFaces = faces;
    values.text = text;
    fd::Error error;
    auto page = buildLKTextPage(values, Nonce, &error);
    EXPECT_TRUE(page) << error.message;
    return page.value_or("");
}

// The outline page has no font values to fill; its variable parts here are the document text and
// the application language.
std::string outlinePage(const std::string& text, const std::string& appLanguage = "en")
{
    LKOutlinePageValues values;
    values.text = text;
    values.appLanguage = appLanguage;
    fd::Error error;
    auto page = buildLKOutlinePage(values, Nonce, &error);
    EXPECT_TRUE(page) << error.message;
    return page.value_or("");
}

// Lists every script in the report in page order, with or without a nonce. An inline script has no
// address to read, so it is shown as "(inline)", which keeps its position in the list comparable.
std::vector<std::string> scriptSources(const json& report)
{
    std::vector<std::string> sources;
    for (const auto& s : report["scripts"])
        sources.push_back(s["inline"].get<bool>() ? std::string("(inline)") : s["src"].get<std::string>());
    return sources;
}

// A template and its values must match exactly in both directions. A missing value and a value
// without a slot both make fill return nullopt, and the error names the slot in quotes.
TEST(PageTemplateTest, EverySlotGetsAValueAndNoValueNamesAMissingSlot)
{
    PageTemplate page("<p>{{a}} and {{b}}, {{a}} again</p>");
    // A slot used twice is listed once, at its first appearance: a, b, a gives {a, b}. Filling
    // still replaces both uses of a.
    EXPECT_EQ(page.slots(), (std::vector<std::string>{"a", "b"}));
    fd::Error error;
    EXPECT_EQ(page.fill({{"a", "1"}, {"b", "2"}}, &error), "<p>1 and 2, 1 again</p>");
    EXPECT_EQ(page.fill({{"a", "1"}}, &error), std::nullopt);
    EXPECT_NE(error.message.find("\"b\""), std::string::npos);
    EXPECT_EQ(page.fill({{"a", "1"}, {"b", "2"}, {"c", "3"}}, &error), std::nullopt);
    EXPECT_NE(error.message.find("\"c\""), std::string::npos);
    // A copy of a template fills like the original.
    PageTemplate copy = page;
    EXPECT_EQ(copy.fill({{"a", "x"}, {"b", "y"}}, &error), "<p>x and y, x again</p>");
}

// The vectors are compared with their order, so adding, removing or moving a slot in a template
// makes its row fail until the row is changed as well.
TEST(PageTemplateTest, TheTemplatesHaveTheSlotsTheirBuildersFill)
{
    struct Row {
        const char* name;
        std::vector<std::string> slots;
    } rows[] = {
        {"TextViewController", {"policy", "fontFaces", "nonce", "helpersURL", "paper", "bodyHeight", "header", "footer", "contentHeight", "fontFamily", "fontSize", "fontColor", "text"}},
        {"LKTextViewController", {"policy", "nonce", "tinymceURL", "text", "language", "fontSize", "fontFamily", "fontFaces"}},
        {"LKOutlineViewController", {"policy", "text", "nonce", "language", "appLanguage"}},
    };
    for (const auto& row : rows) {
        fd::Error error;
        auto page = PageTemplate::named(row.name, &error);
        // ASSERT stops here on a template that cannot be found, since the next line reads through
        // the optional.
        ASSERT_TRUE(page) << error.message;
        EXPECT_EQ(page->slots(), row.slots) << row.name;
    }
}

TEST(EditingPagesTest, TheContentEditablePageKeepsThePartsFixedText)
{
    std::string page = textPage("<p>Hello</p>");
    // These pieces are matched character by character, including the quotes and the double spaces.
    // The font family shows the escaping: its quotes become &#39; because they stand inside an
    // attribute that is itself in single quotes.
    for (const char* fixed : {"<html><head><meta http-equiv='Content-Security-Policy'",
                              "<meta name='viewport' content='user-scalable=no,initial-scale=1,  maximum-scale=1, minimum-scale=1'><meta charset='UTF-8'><style>",
                              "* {outline: 0px solid transparent;}", "p { margin: 0;}", "img { padding: 20px;}",
                              "<body onLoad = 'initXEditor()' style='background-color:White;height:0px;border:0px solid rgba(1, 255, 255, 0.0);caret-color: #007AFF;'>",
                              "<div id='content' aria-label='editor' contenteditable=true style='height:0px;font-family:&#39;Helvetica&#39;;font-size:18px;color:Black;",
                              "overflow-y: scroll;  overflow-x: hidden;-webkit-overflow-scrolling: touch;margin-bottom:12'>",
                              "word-wrap: break-word;overflow-wrap: break-word;'><p>Hello</p></div></div></body></html>"})
        EXPECT_NE(page.find(fixed), std::string::npos) << fixed;
    EXPECT_EQ(page.find("<!DOCTYPE"), std::string::npos) << "the page must stay in quirks mode";
    // Without a header control the markup is still produced, but hidden and with
    // data-enabled='NO', so the page has a pageHeader element either way.
    EXPECT_EQ(pageHeaderMarkup(std::nullopt, false),
              "<div id='pageHeader' style='visibility:hidden;height:1.0;overflow: hidden; font-family:Helvetica;font-size:12;text-align:right; "
              "color:black;' data-topMargin='0.5' data-enabled='NO'>Header Author: Page Author [date] - Page [pagenumber] of [totalpages]</div>");
    // The LK form is a span that cannot be edited, with double-quoted attributes. As a footer it
    // carries a bottom margin, where the text page's header carries a top margin.
    EXPECT_EQ(lkPageHeaderMarkup(true, true),
              "<span id=\"pageFooter\" contenteditable=false style=\"visibility:hidden;display: none;height:1.0;overflow: hidden; "
              "font-family:Helvetica;font-size:12;text-align:right; color:black;\" data-bottomMargin=\"0.5\" data-enabled=\"NO\"> Footer "
              "Author: Page Author [date] - Page [pagenumber] of [totalpages]</span>");
}

TEST_F(PageInspection, HostileDocumentsStayTextOrInertInEveryPage)
{
    const auto documents = hostile::documents();
    // Three pages are added for each document in a fixed order, so document i has reports 3i, 3i+1
    // and 3i+2. Document 2, for example, has its text page at 6, its LK page at 7 and its outline
    // page at 8.
    for (const auto& d : documents) {
        add(textPage(d.html));
        add(lkTextPage(d.html));
        add(outlinePage(d.html));
    }
    auto reports = inspectAll();
    // The reports are looked up by page path, which needs a JSON object. If the inspection gave
    // anything else, the test ends here instead of throwing in the loop.
    ASSERT_TRUE(reports.is_object());
    // The three lists hold the scripts that carry the nonce, in the order the page loads them. A
    // template that gains or reorders a script needs its list changed.
    const std::vector<std::string> textScripts = {"file:///app/pages/helpers.js"};
    const std::vector<std::string> lkScripts = {"file:///app/richEditor/tinymce.min.js", "helpers.js", "(inline)"};
    const std::vector<std::string> outlineScripts = {"(inline)", "jquery/jquery.min.js", "jquery/jquery-ui.min.js", "tinymce.min.js",
                                                     "jquery/jquery.tinymce.min.js", "treeSortable.js", "helpers.js", "(inline)", "brightfoldeditor.js"};
    for (std::size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(documents[i].name);
        const json& text = reports[paths[3 * i]];
        const json& lk = reports[paths[3 * i + 1]];
        const json& outline = reports[paths[3 * i + 2]];
        for (const json* report : {&text, &lk, &outline}) {
            // A policy in a meta element governs only what follows it, so it has to be the first
            // element of the head.
            EXPECT_EQ((*report)["firstHeadElement"], json::array({"meta", "Content-Security-Policy"}));
            EXPECT_EQ((*report)["metas"], 2) << "only the page's own charset and viewport";
            // A base element from a document would change where relative addresses such as
            // helpers.js are loaded from.
            EXPECT_EQ((*report)["bases"], 0);
            EXPECT_EQ((*report)["policies"].size(), 1u);
            for (const auto& script : (*report)["scripts"]) {
                // A script without the page's nonce is the document's, and never runs.
                if (script["nonce"].is_null())
                    continue;
                // A script that carries a nonce must carry this page's one; any other value fails
                // rather than being passed over like a missing nonce.
                EXPECT_EQ(script["nonce"], Nonce);
                EXPECT_TRUE(script["accepted"].get<bool>()) << "an inline script node does not accept";
            }
        }
        // A document's scripts stay in the page copy (the policy stops them) except where the
        // document breaks out of its element; every script the page runs is the template's.
        auto own = [](const json& report) {
            std::vector<std::string> sources;
            for (const auto& s : report["scripts"])
                if (!s["nonce"].is_null())
                    sources.push_back(s["inline"].get<bool>() ? "(inline)" : s["src"].get<std::string>());
            return sources;
        };
        // The whole ordered list is compared, so a script that is lost, added or moved shows up,
        // and not just one with the wrong address.
        EXPECT_EQ(own(text), textScripts);
        EXPECT_EQ(own(lk), lkScripts);
        EXPECT_EQ(own(outline), outlineScripts);
        // The LK text page's document is the textarea's text, whole.
        EXPECT_EQ(lk["textarea"], sanitizedPageCopy(documents[i].html));
        // This count takes in scripts without a nonce as well. Since the document is only text in
        // the textarea, none of its script elements may exist in the LK page at all.
        EXPECT_EQ(scriptSources(lk).size(), 3u);
    }
}

// Feeds header controls with markup, quotes and style text into the text page. The parser's view
// must show the text unchanged as text, and the style must be either the accepted values or the
// defaults.
TEST_F(PageInspection, HeaderFieldsFitTheirKindAndTheTextStaysText)
{
    for (const auto& control : hostile::headerControls())
        add(textPage("<p>x</p>", control));
    auto reports = inspectAll();
    const auto controls = hostile::headerControls();
    // The rows stand in the order in which headerControls returns its entries, and the loop below
    // runs over the controls, so a control added there needs a row here. The first two rows expect
    // the default style; the third keeps its own font, size, alignment and colour.
    struct Expected {
        std::string text;
        std::string style;
    } expected[] = {
        {"He said \"hi\" <b>x</b> </style>; } :: end",
         "visibility:hidden;height:1.0;overflow: hidden; font-family:Helvetica;font-size:12;text-align:right; color:black;"},
        {"<img src=x onerror=window.pwned=1>",
         "visibility:hidden;height:1.0;overflow: hidden; font-family:Helvetica;font-size:12;text-align:right; color:black;"},
        {"[title] - Page [pagenumber] of [totalpages]",
         "visibility:hidden;height:1.0;overflow: hidden; font-family:Times New Roman, serif;font-size:14pt;text-align:center; color:#336699;"},
    };
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const json& report = reports[paths[i]];
        // The parser has already decoded the entities, so "<b>x</b>" in the text means the tags
        // were escaped in the page and made no element.
        EXPECT_EQ(report["pageHeader"]["text"], expected[i].text) << controls[i];
        EXPECT_EQ(report["pageHeader"]["attributes"]["style"], expected[i].style) << controls[i];
        EXPECT_EQ(report["pageFooter"]["text"], expected[i].text) << controls[i];
        EXPECT_EQ(report["scripts"].size(), 1u);
    }
    // HTML parsers lower-case attribute names, which is why data-topMargin is looked up as
    // data-topmargin. Control 2 sets its own margin of 1.25, while control 1 falls back to 0.5.
    EXPECT_EQ(reports[paths[2]]["pageHeader"]["attributes"]["data-topmargin"], "1.25");
    EXPECT_EQ(reports[paths[1]]["pageHeader"]["attributes"]["data-topmargin"], "0.5");
    EXPECT_EQ(reports[paths[1]]["pageHeader"]["attributes"]["data-enabled"], "NO");
}

TEST_F(PageInspection, FontNamesAreCSSEscapedThenScriptEscapedInTheLKPage)
{
    // Each page gets the rules for all the names, not just for the font it uses. That is why the
    // same rule can be looked for in every text page below.
    std::string faces;
    for (const auto& name : hostile::fontNames())
        faces += fontFaceRule(name, name + ".ttf", "\n");
    std::string lkFaces;
    for (const auto& name : hostile::fontNames())
        lkFaces += fontFaceRule(name, name + " file.ttf", " ");
    // Text and LK pages alternate, so an even index is a text page with one script and an odd
    // index an LK page with three.
    for (const auto& name : hostile::fontNames()) {
        add(textPage("<p>x</p>", std::nullopt, name, faces));
        add(lkTextPage("<p>x</p>", name, lkFaces));
    }
    auto reports = inspectAll();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const json& report = reports[paths[i]];
        EXPECT_EQ(report["scripts"].size(), i % 2 ? 3u : 1u) << paths[i];
        for (const auto& script : report["scripts"])
            EXPECT_TRUE(script["accepted"].get<bool>());
        if (i % 2 == 0) {
            ASSERT_EQ(report["styles"].size(), 1u);
            // In CSS the apostrophe is written as \27 followed by a space. The space ends the
            // escape: without it the F of Font, a hex digit, would be read as part of the number.
            // In the address the same apostrophe becomes %27.
            EXPECT_NE(report["styles"][0].get<std::string>().find("@font-face     {font-family:'Evil\\27 Font';src:url('myFont://Evil%27Font.ttf');}"),
                      std::string::npos);
            // The content element must still be found, which it would not be if a font name had
            // closed the style block or the attribute too early.
            EXPECT_NE(report["content"], nullptr);
        }
    }
    // A space stays as it is in the quoted family name but becomes %20 in the address. The last
    // argument is appended after the rule as a separator.
    EXPECT_EQ(fontFaceRule("Liberation Serif", "A B.ttf", " "), "@font-face     {font-family:'Liberation Serif';src:url('myFont://A%20B.ttf');} ");
}

TEST(EditingPagesTest, ValuesThatDoNotFitTheirSlotTakeTheDefault)
{
    // A colour is taken whole or not at all. "#12345" has five digits where the accepted rows have
    // three, six or eight, and "rgb(1,2,3);}" is refused for its tail instead of being trimmed.
    struct Row {
        std::string color;
        std::string expected;
    } colors[] = {
        {"Black", "Black"}, {"#fff", "#fff"}, {"#A1B2C3", "#A1B2C3"}, {"#A1B2C3D4", "#A1B2C3D4"}, {"rgb(1, 2, 3)", "rgb(1, 2, 3)"},
        {"red;x:y", "white"}, {"#12345", "white"}, {"url(x)", "white"}, {"", "white"}, {"rgb(1,2,3);}", "white"},
    };
    for (const auto& row : colors)
        EXPECT_EQ(cssColorOr(row.color, "white"), row.expected) << row.color;
    // One bad entry replaces the whole list with the default. A semicolon is refused even inside
    // quotes, as the 'a;b' row shows, and so is a quote that is never closed.
    struct Family {
        std::string family;
        std::string expected;
    } families[] = {
        {"Times New Roman, serif", "Times New Roman, serif"}, {"'Open Sans', sans-serif", "'Open Sans', sans-serif"},
        {"A;B", "Helvetica"}, {"'unclosed", "Helvetica"}, {"x}y", "Helvetica"}, {"a</style>", "Helvetica"}, {"'a;b'", "Helvetica"},
    };
    for (const auto& row : families)
        EXPECT_EQ(fontFamilyListOr(row.family, "Helvetica"), row.expected) << row.family;
    // Some codes gain a region or script, such as fr to fr_FR and zh to zh-Hans. A code without a
    // translation, like nl, and an empty code both give en.
    struct Language {
        const char* code;
        const char* expected;
    } languages[] = {{"es", "es"}, {"fr", "fr_FR"}, {"it", "it"}, {"pt", "pt_BR"}, {"zh", "zh-Hans"}, {"ar", "ar"},
                     {"ru", "ru"}, {"de", "de"}, {"ja", "ja"}, {"nl", "en"}, {"en", "en"}, {"", "en"}};
    for (const auto& row : languages)
        EXPECT_EQ(editorLanguage(row.code), row.expected) << row.code;
}

// Uses a document of at least 1,048,576 bytes. Its paragraphs are plain markup with a valid
// entity, so the text page must contain them unchanged as one continuous run.
TEST(EditingPagesTest, BuildingAMegabytePageIsOneCopy)
{
    std::string text;
    while (text.size() < (1u << 20))
        text += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit &amp; more.</p>";
    std::string page = textPage(text);
    EXPECT_GT(page.size(), text.size());
    EXPECT_NE(page.find(text), std::string::npos);
    std::string lk = lkTextPage(text);
    // In the LK page the same paragraphs appear with their angle brackets escaped, because they
    // are the content of a textarea.
    EXPECT_NE(lk.find("&lt;p&gt;Lorem ipsum"), std::string::npos);
}

} // namespace
} // namespace quill::editor
