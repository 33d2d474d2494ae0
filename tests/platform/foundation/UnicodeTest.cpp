#include "platform/foundation/Unicode.h"

#include <gtest/gtest.h>

using namespace quill::platform::foundation;

TEST(Unicode, RoundTripsEveryPlane)
{
    const std::string text = "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"; // A é 中 😀
    std::u16string wide = utf16(text);
    EXPECT_EQ(wide, u"A\u00E9\u4E2D\U0001F600");
    EXPECT_EQ(wide.size(), 5u);
    EXPECT_EQ(utf16Length(text), 5u);
    EXPECT_EQ(utf8(wide), text);
}

TEST(Unicode, IllFormedUtf8BecomesReplacementAndFailsStrictDecoding)
{
    struct Case {
        std::string bytes;
        std::u16string lenient;
    } cases[] = {
        {"\xC0\xAF", u"\uFFFD\uFFFD"},             // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},   // surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"a\xE4\xB8", u"a\uFFFD"},                 // truncated at the end
        {"\x80z", u"\uFFFDz"},                     // stray continuation byte
        {"\xE4\xB8z", u"\uFFFDz"},                 // truncated before ASCII
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16(c.bytes), c.lenient) << c.bytes;
        EXPECT_FALSE(strictUtf16(c.bytes).has_value()) << c.bytes;
    }
    EXPECT_EQ(strictUtf16("\xEF\xBF\xBD"), u"\uFFFD");
    EXPECT_EQ(strictUtf16(""), u"");
}

// ASCII is widened sixteen bytes at a time and checked eight at a time: a non-ASCII sequence at
// every place of a long ASCII stretch decodes, and is valid or not, as it is alone, and appending
// keeps what the string held.
TEST(Unicode, LongASCIIStretchesAroundOtherText)
{
    const std::string ascii(40, 'x');
    for (const std::string& other : {std::string("\xC3\xA9"), std::string("\xF0\x9F\x98\x80"), std::string("\xFF")}) {
        const std::u16string decoded = utf16(other);
        for (std::size_t at = 0; at <= ascii.size(); ++at) {
            const std::string text = ascii.substr(0, at) + other + ascii.substr(at);
            const std::u16string expected = std::u16string(at, u'x') + decoded + std::u16string(ascii.size() - at, u'x');
            EXPECT_EQ(utf16(text), expected) << at;
            EXPECT_EQ(isValidUtf8(text), other != "\xFF") << at;
            std::u16string appended = u"ab";
            appendUtf16(appended, text);
            EXPECT_EQ(appended, u"ab" + expected) << at;
            std::u16string widened(text.size(), u'\0');
            EXPECT_EQ(widenASCII(text, widened.data()), at);
            EXPECT_EQ(widened.substr(0, at), expected.substr(0, at));
        }
    }
}

TEST(Unicode, LoneSurrogatesBecomeReplacementInUtf8)
{
    EXPECT_EQ(utf8(u"a\xD800"), "a\xEF\xBF\xBD");
    EXPECT_EQ(utf8(std::u16string(1, char16_t(0xDC00)) + u"b"), "\xEF\xBF\xBD" "b");
}

TEST(Unicode, RangeArithmetic)
{
    EXPECT_EQ(intersection({2, 5}, {4, 10}), (Range{4, 3}));
    EXPECT_EQ(intersection({0, 2}, {5, 1}).length, 0u);
    EXPECT_EQ(unionRange({2, 1}, {5, 3}), (Range{2, 6}));
    EXPECT_TRUE((Range{3, 2}).contains(4));
    EXPECT_FALSE((Range{3, 2}).contains(5));
}
