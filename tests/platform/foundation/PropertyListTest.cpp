/*
 * Checks writePropertyList and readPropertyList against each other and against fixed text. The
 * exact-output test pins the writer alone and the hand-written document pins the reader alone, so
 * together they help tell which side broke when a write-then-read comparison fails. The remaining
 * tests feed the reader documents it must refuse and look for an empty optional plus a fragment of
 * the error message, so rewording a message can fail them. No state passes from one test to
 * another.
 */
#include "platform/foundation/PropertyList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quill::platform::foundation;
using ::testing::HasSubstr;

namespace {

std::string plist(std::string_view body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + std::string(body) + "</plist>\n";
}

} // namespace

TEST(PropertyList, WritesTabIndentedEscapedXml)
{
    // The keys are given in the opposite order to the expected output, which shows that the
    // written order follows the sorted keys. The data string passes its length of 2 because its
    // first byte is NUL, which would otherwise end it at once.
    Value value(Dictionary{
        {"list", Array{-42, 0.5, true, false, Data(std::string("\0\xFF", 2)), Date(1706702400), Array{}, Dictionary{}}},
        {"a & b", "x <y> \"q\"\r\n"},
    });
    // A carriage return must be written as a character reference, since XML parsers turn a literal
    // one into a newline. Double quotes need no escape in element text, and empty containers
    // collapse to a single tag.
    EXPECT_EQ(writePropertyList(value),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>a &amp; b</key>\n"
              "\t<string>x &lt;y&gt; \"q\"&#13;\n</string>\n"
              "\t<key>list</key>\n"
              "\t<array>\n"
              "\t\t<integer>-42</integer>\n"
              "\t\t<real>0.5</real>\n"
              "\t\t<true/>\n"
              "\t\t<false/>\n"
              "\t\t<data>AP8=</data>\n"
              "\t\t<date>2024-01-31T12:00:00Z</date>\n"
              "\t\t<array/>\n"
              "\t\t<dict/>\n"
              "\t</array>\n"
              "</dict>\n"
              "</plist>\n");
    EXPECT_EQ(writePropertyList(Value("solo")), plist("\n<string>solo</string>\n"));
}

TEST(PropertyList, RoundTrips)
{
    // Values at the edge of what text can carry: both ends of the 64-bit range, the smallest
    // positive double, infinities, bytes that are not text, and dates before 1970. The second
    // string mixes "]]>", a four-byte character and bare carriage returns, each of which is lost
    // or rejected if escaping slips.
    const Value values[] = {
        Value(""),
        Value("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 <&> ]]> \t\r\n\r end"),
        Value(std::numeric_limits<std::int64_t>::min()),
        Value(std::numeric_limits<std::int64_t>::max()),
        Value(0.1),
        Value(-1e300),
        Value(5e-324),
        Value(HUGE_VAL),
        Value(-HUGE_VAL),
        Value(Data()),
        Value(Data(std::string("\0\x01\x02\xFE\xFF", 5))),
        Value(Date(-1)),           // 1969-12-31T23:59:59Z
        Value(Date(-2208988800)),  // 1900-01-01
        Value(Date(951782400)),    // 2000-02-29
        Value(Dictionary{{"z", 1}, {"", Array{Array{Dictionary{{"k", "v"}}}}}}),
    };
    for (const Value& value : values) {
        Error error;
        auto back = readPropertyList(writePropertyList(value), &error);
        ASSERT_TRUE(back.has_value()) << error.message << "\n" << writePropertyList(value);
        EXPECT_EQ(*back, value) << writePropertyList(value);
    }
    // NaN never equals itself, so it cannot join the table above and is tested with isnan.
    EXPECT_TRUE(std::isnan(readPropertyList(writePropertyList(Value(std::nan(""))), nullptr)->doubleValue()));
}

TEST(PropertyList, WritingReplacesWhatXmlCannotCarrySoTheFileReadsBack)
{
    // Built in pieces with explicit lengths so that the NUL survives. It holds four things XML 1.0
    // cannot carry: the control character 1, NUL, the ill-formed byte FF and the noncharacter
    // U+FFFF.
    const std::string bad = std::string("a\x01", 2) + std::string(1, '\0') + "b\xFF\xEF\xBF\xBF";
    auto back = readPropertyList(writePropertyList(Value(Dictionary{{bad, bad}})), nullptr);
    ASSERT_TRUE(back.has_value());
    // Each of the four becomes one U+FFFD, two after "a" and two after "b". The literal is split
    // before "b" because that letter would be read as another hex digit of the escape.
    const std::string replaced = "a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD";
    EXPECT_EQ(*back, Value(Dictionary{{replaced, replaced}}));

    // Dates are written to the whole second, within four-digit years.
    EXPECT_THAT(std::string(writePropertyList(Value(Date(0.75)))), HasSubstr("1970-01-01T00:00:00Z"));
    // Dates beyond the range are clamped to its ends: 1e15 seconds is over 31 million years after
    // 1970, yet it is written as the last second of 9999.
    EXPECT_THAT(std::string(writePropertyList(Value(Date(1e15)))), HasSubstr("9999-12-31T23:59:59Z"));
    EXPECT_THAT(std::string(writePropertyList(Value(Date(-1e15)))), HasSubstr("0000-01-01T00:00:00Z"));
}

TEST(PropertyList, ReadsWhatOtherWritersProduce)
{
    // Covers leniency the writer never needs: a DOCTYPE without declarations of its own, comments,
    // padded and signed integers, and base64 broken by whitespace. The CDATA section, the space
    // and the references after it must join into one string, "<raw> <A&".
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" \"http://www.example.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<!-- settings -->\n"
        "<dict>\n"
        "  <key>zeta</key> <integer> +7 </integer>\n"
        "  <key>alpha</key><string><![CDATA[<raw>]]> &lt;&#x41;&amp;</string>\n"
        "  <key>blob</key>\n"
        "  <data>\n\tAAEC\n\tAwQ=\n\t</data>\n"
        "  <key>when</key><date>2024-02-29T23:59:59Z</date>\n"
        "  <key>empty</key><string/>\n"
        "  <key>r</key><real>-1.5E3</real>\n"
        "  <key>zeta</key><integer>8</integer>\n"
        "</dict>\n"
        "</plist>\n";
    Error error;
    auto value = readPropertyList(xml, &error);
    ASSERT_TRUE(value.has_value()) << error.message;
    EXPECT_EQ(*value, Value(Dictionary{
                          {"zeta", 8}, // a repeated key keeps its last value
                          {"alpha", "<raw> <A&"},
                          {"blob", Data(std::string("\0\1\2\3\4", 5))},
                          {"when", Date(1709251199)},
                          {"empty", ""},
                          {"r", -1500.0},
                      }));
}

TEST(PropertyList, RefusesMalformedValues)
{
    // Some refusals are easy to loosen by accident. "1e999" overflows and is refused, although a
    // written infinity reads back; 2023 has no 29 February; hour 24 and a one-digit month are not
    // accepted.
    const std::pair<std::string, const char*> cases[] = {
        {"<integer>99999999999999999999</integer>", "out of range"},
        {"<integer>-99999999999999999999</integer>", "out of range"},
        {"<integer>12a</integer>", "is not an integer"},
        {"<integer></integer>", "is not an integer"},
        {"<integer>+-1</integer>", "is not an integer"},
        {"<integer>0x10</integer>", "is not an integer"},
        {"<real>1.5.2</real>", "is not a real number"},
        {"<real> </real>", "is not a real number"},
        {"<real>1e999</real>", "is not a real number"},
        {"<data>@@@@</data>", "is not valid base64"},
        {"<data>QQ=A</data>", "is not valid base64"},
        {"<date>2023-02-29T00:00:00Z</date>", "is not a date"},
        {"<date>2024-13-01T00:00:00Z</date>", "is not a date"},
        {"<date>2024-01-31T24:00:00Z</date>", "is not a date"},
        {"<date>2024-01-31 12:00:00Z</date>", "is not a date"},
        {"<date>2024-01-31T12:00:00</date>", "is not a date"},
        {"<date>2024-1-31T12:00:00Z</date>", "is not a date"},
        {"<dict><key>a</key></dict>", "the key \"a\" has no value"},
        {"<dict><key>a</key><key>b</key><string/></dict>", "is followed by another key"},
        {"<dict><string>x</string></dict>", "has no <key>"},
        {"<dict><key>a<b/></key><string/></dict>", "may hold only text"},
        {"<array>hello<string/></array>", "unexpected text in <array>"},
        {"<string>a<b/>c</string>", "may hold only text"},
        {"<true>yes</true>", "must be empty"},
        {"<foo/>", "unknown element <foo>"},
        {"", "exactly one value"},
        {"<string/><string/>", "exactly one value"},
    };
    // A fresh Error for each case keeps a message left by an earlier one from satisfying the
    // check.
    for (const auto& [body, reason] : cases) {
        Error error;
        EXPECT_FALSE(readPropertyList(plist(body), &error).has_value()) << body;
        EXPECT_EQ(error.domain, PropertyListErrorDomain);
        EXPECT_THAT(error.message, HasSubstr(reason)) << body;
    }
    Error error;
    EXPECT_FALSE(readPropertyList("<dict/>", &error).has_value());
    EXPECT_THAT(error.message, HasSubstr("not <plist>"));
    EXPECT_FALSE(readPropertyList(plist("\n<array>\n\n<integer>x</integer></array>"), &error).has_value());
    EXPECT_THAT(error.message, HasSubstr("line 5"));
}

TEST(PropertyList, SurvivesHostileDocuments)
{
    // Each entity holds ten references to the one before, so lol9 would expand to 10^9 copies of
    // "lol". The expected message names the declarations, so the refusal must not wait for an
    // expansion.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += i == 1 ? "&lol;" : "&lol" + std::to_string(i - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<plist version=\"&lol9;\"><string>&lol9;</string></plist>\n";

    const std::string external = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
                                 "<plist version=\"1.0\"><string>&x;</string></plist>\n";

    const std::string full = plist("<dict><key>a</key><array><string>b</string></array></dict>");
    // Half of the full document ends inside the dict tag, and dropping three characters leaves the
    // closing plist tag cut short. The NUL case passes its length of 16 so that the text after the
    // NUL is kept.
    const std::pair<std::string, const char*> cases[] = {
        {laughs, "entity declarations are not allowed"},
        {external, "entity declarations are not allowed"},
        {plist("<string>&undefined;</string>"), "line"},
        {full.substr(0, full.size() / 2), "line"},
        {full.substr(0, full.size() - 3), "line"},
        {"", "invalid property list"},
        {std::string("<plist>\0</plist>", 16), "invalid property list"},
        {"\xFF\xFE<plist/>", "invalid property list"},
    };
    for (const auto& [xml, reason] : cases) {
        Error error;
        EXPECT_FALSE(readPropertyList(xml, &error).has_value()) << xml.substr(0, 80);
        EXPECT_THAT(error.message, HasSubstr(reason)) << xml.substr(0, 80);
    }
}

TEST(PropertyList, NestingIsBounded)
{
    // Opens and closes the given number of arrays inside one another. Depth 200 must be read and
    // 100000 refused; the exact limit between them is left open.
    auto nested = [](int depth) {
        std::string body;
        for (int i = 0; i < depth; ++i)
            body += "<array>";
        for (int i = 0; i < depth; ++i)
            body += "</array>";
        return plist(body);
    };
    auto shallow = readPropertyList(nested(200), nullptr);
    ASSERT_TRUE(shallow.has_value());
    // Compares two optionals, which would also be equal if both were empty; the assertion above
    // rules that out.
    EXPECT_EQ(readPropertyList(writePropertyList(*shallow), nullptr), shallow);

    Error error;
    EXPECT_FALSE(readPropertyList(nested(100000), &error).has_value());
    EXPECT_THAT(error.message, HasSubstr("depth"));
}
