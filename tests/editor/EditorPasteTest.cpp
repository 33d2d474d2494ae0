#include "editor/EditorPaste.h"

#include "CommandOutput.h"
#include "HTMLInspection.h"
#include "PastingEditor.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/web/ScriptedPageEngine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <map>

namespace quill::editor {
namespace {

namespace fd = quill::platform::foundation;
namespace graphics = quill::platform::graphics;
using json = nlohmann::json;
using platform::web::ScriptedPageEngine;

// A clipboard of the test's making. Each type is delivered at the run loop's next turn, or
// never; a type larger than asked for fails, as the display's clipboard does.
class TestClipboard final : public PasteSource {
public:
    struct Offer {
        std::string bytes;
        bool delivered = true;
    };
    std::map<std::string, Offer> offers;
    std::vector<std::string> reads;
    int cancels = 0;

    std::vector<std::string> mimeTypes() const override
    {
        std::vector<std::string> types;
        for (const auto& [type, offer] : offers)
            types.push_back(type);
        return types;
    }
    std::function<void()> read(const std::string& type, std::size_t maximumBytes, std::function<void(Bytes)> done) override
    {
        reads.push_back(type);
        auto cancelled = std::make_shared<bool>(false);
        const Offer offer = offers.at(type);
        if (offer.delivered)
            fd::RunLoop::main().perform([offer, maximumBytes, done, cancelled] {
                if (!*cancelled)
                    done(offer.bytes.size() > maximumBytes ? Bytes() : Bytes(fd::Data(offer.bytes)));
            });
        return [this, cancelled] {
            *cancelled = true;
            ++cancels;
        };
    }
};

// A PNG file's signature and header chunk for a picture of the given size (no pixel data).
std::string pngHeader(std::uint32_t width, std::uint32_t height)
{
    std::string chunk = "IHDR";
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk += static_cast<char>((v >> shift) & 0xFF);
    chunk += std::string("\x08\x06\x00\x00\x00", 5);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
    std::string png = "\x89PNG\r\n\x1a\n";
    png += std::string("\x00\x00\x00\x0d", 4) + chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        png += static_cast<char>((crc >> shift) & 0xFF);
    return png;
}

class EditorPasteTest : public HTMLInspection {
protected:
    void SetUp() override
    {
        HTMLInspection::SetUp();
        fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
        fd::RunLoop::main().setClock(clock);
        document = std::make_shared<TextDocument>(fd::URL::fileURLWithPath((folder / "Letter.rtf").string()));
    }
    void TearDown() override
    {
        editor.reset();
        document.reset();
        fd::RunLoop::main().setClock(nullptr);
        fd::UserDefaults::setStandardUserDefaults(nullptr);
        HTMLInspection::TearDown();
    }

    void make(EditorVariant variant = EditorVariant::Text)
    {
        page = std::make_shared<ScriptedPageEngine>();
        page->answer(variant == EditorVariant::Text ? "document.queryCommandValue('fontName').replace(/'/g,'')"
                                                    : "tinymce.activeEditor.queryCommandValue('fontName').replace(/'/g,'')",
                     "\"Georgia\"");
        page->answer(variant == EditorVariant::Text ? "document.queryCommandValue('foreColor')"
                                                    : "tinymce.activeEditor.getDoc().queryCommandValue('foreColor')",
                     "rgb(1, 2, 3)");
        editor = std::make_shared<PastingEditor>(variant);
        editor->setWebViewEditor(std::make_shared<platform::web::DMWebView>(platform::web::Rect{0, 0, 768, 1024}, page));
        editor->setDocument(document);
        editor->pasting.setSource(clipboard);
    }

    // The page's scripts that insert, in order.
    std::vector<std::string> inserts() const
    {
        std::vector<std::string> found;
        for (const auto& script : page->scripts())
            if (script.find("'insertHTML'") != std::string::npos)
                found.push_back(script);
        return found;
    }

    // What each insert script gives the page when run by node: one [command, HTML] per script.
    std::vector<json> run(const std::vector<std::string>& scripts)
    {
        std::vector<std::string> files;
        for (const auto& script : scripts)
            files.push_back(add(script));
        std::string command = "node " QUILL_TESTS_DIR "/insert_scripts.js";
        for (const auto& file : files)
            command += " '" + file + "'";
        const json out = json::parse(commandOutput(command), nullptr, false);
        EXPECT_FALSE(out.is_discarded());
        std::vector<json> results;
        for (const auto& file : files)
            results.push_back(out.is_discarded() || out[file].empty() ? json() : out[file][0]);
        return results;
    }

    std::shared_ptr<fd::VirtualClock> clock = std::make_shared<fd::VirtualClock>();
    std::shared_ptr<TextDocument> document;
    std::shared_ptr<TestClipboard> clipboard = std::make_shared<TestClipboard>();
    std::shared_ptr<ScriptedPageEngine> page;
    std::shared_ptr<PastingEditor> editor;
};

const std::string Styled = "<span style=\"font-family:Georgia;font-size: 18px; color: rgb(1, 2, 3);\">";

// Each clipboard's content reaches the page whole, through the script escaper: quotes,
// backslashes, line ends, U+2028 and "</script>" included.
TEST_F(EditorPasteTest, WhatEachClipboardGivesArrivesWhole)
{
    // Text as HTML writes it: the markup characters as references.
    const std::string awkward = "He said \"hi\" &amp; 'bye' \\n \\ &lt;/script&gt;\xE2\x80\xA8&lt;!-- \xF0\x9F\x92\xAC";
    struct Row {
        const char* name;
        std::map<std::string, TestClipboard::Offer> offers;
        std::string html; // what the page is given
    } rows[] = {
        {"fragment, sanitised",
         {{"text/html", {"<meta charset='utf-8'><p onclick=\"x()\">" + awkward + "<script>x()</script>\nline</p>"}},
          {"text/plain", {"ignored"}}},
         Styled + "<p>" + awkward + "\nline</p></span>"},
        {"whole page: its text, not read for tags",
         {{"text/html", {"\xEF\xBB\xBF \n<!doctype HTML><html><body><p>ignored</p>"}},
          {"text/plain;charset=utf-8", {"a < b > c\r\nsee http://example.com/x?y=1&z=2 \tnow"}}},
         Styled + "a &lt; b &gt; c<br>see <a href=\"http://example.com/x?y=1&amp;z=2\" class=\"linkified\">"
                  "http://example.com/x?y=1&amp;z=2</a> now</span>"},
        {"an html start tag is a whole page too",
         {{"text/html", {"  <HTML lang=en><p>x</p>"}}, {"text/plain", {"x"}}},
         Styled + "x</span>"},
        {"a whole page without its text is sanitised",
         {{"text/html", {"<!DOCTYPE html><html><head><title>T</title><script>x()</script></head><body><b>b</b></body></html>"}}},
         Styled + "<b>b</b></span>"},
        {"HTML that is not UTF-8 gives way to the text",
         {{"text/html", {"<p>caf\xE9</p>"}}, {"text/plain;charset=utf-8", {"caf\xC3\xA9"}}},
         "<span>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        make();
        clipboard->offers = row.offers;
        editor->pasting.paste();
        clock->advance(0.1);
        const auto scripts = inserts();
        ASSERT_EQ(scripts.size(), 1u);
        const json inserted = run(scripts)[0];
        ASSERT_EQ(inserted.size(), 2u) << scripts[0];
        EXPECT_EQ(inserted[0], "insertHTML");
        if (row.html == "<span>")
            EXPECT_TRUE(inserted[1].get<std::string>().starts_with("<span><")) << inserted[1];
        else
            EXPECT_EQ(inserted[1], row.html);
        EXPECT_FALSE(editor->pasting.isPasting());
        EXPECT_EQ(editor->calls, (std::vector<std::string>{"updatePageUpDownControl", "dismissProgressHUD"}));
    }
}

// Plain text: the rich paste writes it as the document's paragraphs, the plain paste as it is
// with line breaks and without comment markers; either way each character arrives.
TEST_F(EditorPasteTest, PlainTextArrivesExactly)
{
    const std::string text = "\"quotes\" 'single' back\\slash &lt; <tag>\nline two\r\nemoji \xF0\x9F\x98\x80";
    make();
    clipboard->offers = {{"text/plain;charset=utf-8", {text}}};
    editor->pasting.pasteRichText();
    clock->advance(0.1);
    editor->wordCounterVisible = true;
    clipboard->offers = {{"text/plain", {"a\r\nb\xEF\xBB\xBF[\xF0\x9F\x92\xAC]c\rd\\'"}}};
    editor->pasting.paste2();
    clock->advance(0.1);
    const auto scripts = inserts();
    ASSERT_EQ(scripts.size(), 2u);
    const auto results = run(scripts);
    EXPECT_EQ(results[0][1], "<span><div>\"quotes\" 'single' back\\slash &amp;lt; &lt;tag&gt;</div><div>line two</div>"
                             "<div>emoji \xF0\x9F\x98\x80</div></span>");
    EXPECT_EQ(results[1][1], "<span>a<br>bc<br>d\\'</span>");
    // The plain paste waits for the page and updates the menu, the counter now and the page
    // counter 0.4 s later.
    EXPECT_EQ(editor->calls, (std::vector<std::string>{"updatePageUpDownControl", "dismissProgressHUD", "updateContextualMenu",
                                                       "updateWordCounter", "dismissProgressHUD"}));
    clock->advance(0.5);
    EXPECT_EQ(editor->calls.back(), "updatePageUpDownControl");
}

// Pictures are scaled down to fit 650 x 650 points, never up; one that cannot be read (beyond
// the decoding limits) gives way to the text.
TEST_F(EditorPasteTest, PicturesFitAndBadOnesGiveWay)
{
    auto png = [](std::uint32_t w, std::uint32_t h) {
        return std::string(*graphics::UIImage::imageWithPixels(w, h, std::vector<std::uint8_t>(4u * w * h, 128))->dataForPNGRepresentation());
    };
    make();
    clipboard->offers = {{"image/png", {png(1300, 650)}}, {"text/plain", {"text"}}};
    editor->pasting.pasteRichText2();
    clock->advance(0.1);
    clipboard->offers = {{"image/jpeg", {std::string(*graphics::UIImage::imageWithPixels(40, 30, std::vector<std::uint8_t>(4800, 9))
                                                         ->dataForJPEGRepresentation(0.8))}}};
    editor->pasting.paste2();
    clock->advance(0.1);
    EXPECT_EQ(editor->calls[0], "insertImage 650x325");
    EXPECT_EQ(editor->calls[3], "insertImage 40x30");
    EXPECT_EQ(editor->calls[4], "documentIsDirty");
    EXPECT_TRUE(inserts().empty());

    editor->calls.clear();
    clipboard->offers = {{"image/png", {pngHeader(60000, 60000)}}, {"text/plain", {"instead"}}};
    editor->pasting.paste();
    clock->advance(0.1);
    EXPECT_FALSE(editor->called("insertImage 650x650"));
    ASSERT_EQ(inserts().size(), 1u);
    EXPECT_NE(inserts()[0].find("instead"), std::string::npos);
}

// A clipboard holding only RTF gives its text, and the open document's settings that the RTF
// reader writes stay as they were.
TEST_F(EditorPasteTest, RTFGivesItsText)
{
    auto defaults = fd::UserDefaults::standardUserDefaults();
    defaults->setDouble(3.5, "vellumixPageMarginLeft");
    defaults->setString("Helvetica::12::right::black::0.5::YES::mine", "currentDocumentHeaderControl");
    make();
    clipboard->offers = {{"text/rtf", {"{\\rtf1\\ansi\\margl2000{\\header theirs}hello {\\b bold}\\par}"}}};
    editor->pasting.paste();
    clock->advance(0.1);
    ASSERT_EQ(inserts().size(), 1u);
    EXPECT_NE(inserts()[0].find("hello bold"), std::string::npos) << inserts()[0];
    EXPECT_EQ(defaults->doubleForKey("vellumixPageMarginLeft"), 3.5);
    EXPECT_EQ(defaults->stringForKey("currentDocumentHeaderControl"), "Helvetica::12::right::black::0.5::YES::mine");
    EXPECT_FALSE(defaults->hasKey("vellumixPageMarginRight"));
}

// A type on offer that never comes, or comes too large, is given up; the paste goes on to the
// next one. Nothing on offer inserts nothing but still refreshes the counters.
TEST_F(EditorPasteTest, MissingAndOversizedTypesAreGivenUp)
{
    make();
    clipboard->offers = {{"text/html", {"<b>never</b>", false}}, {"text/plain", {"late"}}};
    editor->pasting.paste();
    clock->advance(EditorPaste::DefaultReadTimeLimit - 0.5);
    EXPECT_TRUE(editor->pasting.isPasting());
    EXPECT_TRUE(inserts().empty());
    clock->advance(1);
    EXPECT_FALSE(editor->pasting.isPasting());
    EXPECT_EQ(clipboard->cancels, 1);
    ASSERT_EQ(inserts().size(), 1u);
    EXPECT_NE(inserts()[0].find("late"), std::string::npos);

    page->clearScripts();
    clipboard->reads.clear();
    clipboard->offers = {{"text/html", {std::string(EditorPaste::MaximumBytes + 1, 'x')}}, {"image/png", {"not a png"}}};
    editor->pasting.paste();
    clock->advance(0.1);
    EXPECT_EQ(clipboard->reads, (std::vector<std::string>{"text/html", "image/png"}));
    EXPECT_TRUE(inserts().empty());

    editor->calls.clear();
    editor->wordCounterVisible = true;
    clipboard->offers.clear();
    editor->pasting.paste();
    EXPECT_EQ(editor->calls, (std::vector<std::string>{"updateWordCounter", "updatePageUpDownControl", "dismissProgressHUD"}));
}

// Pastes asked for while one reads run after it, in order; an editor that goes while its paste
// reads leaves nothing behind.
TEST_F(EditorPasteTest, PastesTakeTurnsAndEndWithTheirEditor)
{
    make();
    clipboard->offers = {{"text/plain", {"one"}}};
    editor->pasting.paste();
    editor->pasting.paste2();
    editor->pasting.paste();
    clock->advance(0.1);
    const auto scripts = inserts();
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(run({scripts[1]})[0][1], "<span>one</span>");

    clipboard->offers = {{"text/html", {"<b>slow</b>", false}}};
    editor->pasting.paste();
    editor.reset();
    clock->advance(EditorPaste::DefaultReadTimeLimit + 1);
    EXPECT_EQ(clipboard->cancels, 1);
}

// The LK pages take the same paste through the rich-text component; a closing document takes
// none.
TEST_F(EditorPasteTest, ComponentPagesAndClosingDocuments)
{
    make(EditorVariant::LKOutline);
    clipboard->offers = {{"text/html", {"<i>x</i>"}}};
    editor->pasting.paste();
    clock->advance(0.1);
    ASSERT_EQ(inserts().size(), 1u);
    EXPECT_TRUE(inserts()[0].starts_with("tinymce.activeEditor.execCommand('insertHTML','false','<span style=")) << inserts()[0];
    EXPECT_EQ(run(inserts())[0][1], Styled + "<i>x</i></span>");

    page->clearScripts();
    editor->setIsClosingDocument(true);
    editor->pasting.paste();
    clock->advance(0.1);
    EXPECT_TRUE(inserts().empty());
}

} // namespace
} // namespace quill::editor
