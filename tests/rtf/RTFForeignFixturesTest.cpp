// RTF written by other programs, kept as fixtures: the reader must give their text and their
// main attributes.

#include "platform/foundation/Files.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/UIFont.h"
#include "rivlet/text/NSDictionaryRivlet.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/html/RVHTMLWriter.h"
#include "rtf/KUIRTFReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace quill {
namespace {

namespace fd = platform::foundation;

// Reads RTF fixtures through KUIRTFReader and compares the plain text, then the attributes found
// at chosen words. Each test runs against its own in-memory user defaults, loads its file with
// readFixture and looks words up through at(). The LibreOffice test also carries the text on to
// page HTML to check how its lists nest.
class RTFForeignFixtures : public ::testing::Test {
protected:
    // Reading a document can leave values such as page margins in the settings, so a fresh store
    // keeps one test's from reaching the next.
    void SetUp() override { fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory()); }
    void TearDown() override { fd::UserDefaults::setStandardUserDefaults(nullptr); }

    static fd::AttributedString readFixture(const std::string& name)
    {
        return KUIRTFReader::parseRTFString(quill::test::fixture("rtf/" + name));
    }
};

// The attributes at the first occurrence of `word`.
const fd::AttributeDictionary& at(const fd::AttributedString& text, std::u16string_view word)
{
    // Static, so the reference returned for a missing word stays valid; the expectation below
    // records the failure without ending the test.
    static const fd::AttributeDictionary none;
    // This is a substring search, so a word that also occurs inside an earlier word would give the
    // attributes of that earlier place.
    const std::size_t index = text.string().find(word);
    EXPECT_NE(index, std::u16string::npos) << fd::utf8(word);
    return index == std::u16string::npos ? none : text.attributesAtIndex(index);
}

TEST_F(RTFForeignFixtures, Pandoc)
{
    const fd::AttributedString text = readFixture("pandoc.rtf");
    // The list markers are ordinary characters of this text, a bullet or number and a tab.
    EXPECT_EQ(text.string(), u"Title\nA quick brown fox with a link.\n\u2022\tone\n\u2022\ttwo\n1.\tfirst\n2.\tsecond\n"
                             u"Caf\u00E9 \u2014 \u201Cquoted\u201D text.\n");

    const fd::AttributeDictionary& title = at(text, u"Title");
    EXPECT_TRUE(isBold(title));
    auto titleFont = title.at(std::string(kCTFontAttributeName)).as<platform::graphics::UIFont>();
    ASSERT_TRUE(titleFont);
    EXPECT_EQ(titleFont->pointSize(), 18);
    EXPECT_TRUE(isItalic(at(text, u"quick")));
    EXPECT_FALSE(isBold(at(text, u"quick")));
    EXPECT_TRUE(isBold(at(text, u"brown")));
    EXPECT_FALSE(isBold(at(text, u"fox")));

    const fd::AttributeDictionary& link = at(text, u"link");
    EXPECT_TRUE(isUnderline(link));
    auto it = link.find(std::string(RVLinkAttribute));
    // Fatal, because the iterator is dereferenced next.
    ASSERT_NE(it, link.end());
    auto url = it->second.as<fd::URL>();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "https://example.com/a?b=1");
    EXPECT_EQ(at(text, u"fox").count(std::string(RVLinkAttribute)), 0u);
}

TEST_F(RTFForeignFixtures, LibreOffice)
{
    const fd::AttributedString text = readFixture("libreoffice.rtf");
    std::u16string plain;
    for (char16_t c : text.string())
        if (c != u'\uFEFF') // the list markers' characters
            plain += c;
    EXPECT_EQ(plain, u"Title\nA bold and italic word, red text and a link.\nfirst\nsecond\nnested a\nnested b\nthird\n"
                     u"one\ntwo\ntwo point one\nthree\nCaf\u00E9 \u2014 \u201Cquoted\u201D text.\n");
    EXPECT_TRUE(isBold(at(text, u"bold")));
    EXPECT_TRUE(isItalic(at(text, u"italic")));
    EXPECT_FALSE(isBold(at(text, u"word")));
    EXPECT_EQ(at(text, u"red").count(std::string(kCTForegroundColorAttributeName)), 1u);
    EXPECT_EQ(at(text, u"link").count(std::string(RVLinkAttribute)), 1u);

    // The lists as the editing page gets them: each nested list inside the item before it, and
    // the outer list carrying on after it.
    std::string page = htmlString(text, false, false, false, "libreoffice.rtf", false);
    // Starts at the first list and drops attributes but keeps the slash of closing tags, so `<ul
    // class="a">` becomes `<ul>`. Without a list in the page, substr throws.
    page = std::regex_replace(page.substr(page.find("<ul")), std::regex("<(/?\\w+)[^>]*>"), "<$1>");
    // Matches bare span tags only, so it must follow the attribute stripping; the three bytes are
    // U+FEFF in UTF-8.
    page = std::regex_replace(page, std::regex("</?span>|\xEF\xBB\xBF"), "");
    // The first div after the lists ends the comparison. Only the very last item has a closing li
    // tag.
    EXPECT_EQ(page.substr(0, page.find("<div>")),
              "<ul><li>first<li>second<ul><li>nested a<li>nested b</ul><li>third</ul>"
              "<ol><li>one<li>two<ol><li>two point one</ol><li>three</li></ol>");
}

} // namespace
} // namespace quill
