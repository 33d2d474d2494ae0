#include "rtf/RTFControlWords.h"
#include "rtf/RTFTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill {
namespace {

// The tokens of an input, one short string each: "{", "}", "\word", "\word=N", "\'hh",
// "\sym:c", "bin:<n bytes>", "text:...".
std::vector<std::string> tokens(std::string_view input)
{
    RTFTokenizer tokenizer(input);
    std::vector<std::string> out;
    for (RTFToken token = tokenizer.next(); token.kind != RTFTokenKind::End; token = tokenizer.next()) {
        switch (token.kind) {
        case RTFTokenKind::GroupStart: out.push_back("{"); break;
        case RTFTokenKind::GroupEnd: out.push_back("}"); break;
        case RTFTokenKind::ControlWord:
            out.push_back("\\" + std::string(token.text) +
                          (token.parameter ? "=" + std::to_string(*token.parameter) : std::string()));
            break;
        case RTFTokenKind::ControlSymbol: out.push_back(std::string("\\sym:") + token.symbol); break;
        case RTFTokenKind::HexByte: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\'%02x", token.byte);
            out.push_back(hex);
            break;
        }
        case RTFTokenKind::Binary: out.push_back("bin:" + std::to_string(token.text.size())); break;
        case RTFTokenKind::Text: out.push_back("text:" + std::string(token.text)); break;
        case RTFTokenKind::End: break;
        }
    }
    return out;
}

// Each case is read as it stands, where tokens end at the end of the input, and followed by line
// breaks (which give no token), where text is scanned sixteen bytes at a time; both must agree.
// Cases whose last token would take the line breaks are read as they stand only.
TEST(RTFTokenizer, SplitsInputIntoTokens)
{
    const struct {
        std::string input;
        std::vector<std::string> expected;
        bool atEndOnly = false;
    } cases[] = {
        {"{\\rtf1 a}", {"{", "\\rtf=1", "text:a", "}"}},
        {"\\b0\\i x", {"\\b=0", "\\i", "text:x"}},
        {"\\li-360  two", {"\\li=-360", "text: two"}}, // one delimiting space only
        {"\\fi-x", {"\\fi", "text:-x"}},                // a "-" without digits is text
        {"a\r\nb", {"text:a", "text:b"}},               // line breaks are dropped
        {"\\'e9\\'5", {"\\'e9", "\\'05"}},              // a truncated byte ends at the end
        {"\\'zz", {"text:zz"}},
        {"\\{\\}\\\\\\~", {"\\sym:{", "\\sym:}", "\\sym:\\", "\\sym:~"}},
        {"\\\r\nx", {"\\sym:\n", "text:x"}},            // backslash CR LF is one paragraph mark
        {"\\bin3 }}}x", {"bin:3", "text:x"}},
        {"\\bin2147483647 ab", {"bin:2"}, true},        // a claim beyond the input takes what is left
        {"\\bin-5 x", {"bin:0", "text:x"}},
        {"\\f99999999999999999999 x", {"\\f=2147483647", "text:x"}}, // saturates
        {"\\f-99999999999999999999", {"\\f=-2147483648"}},
        {"\\", {}, true},
        {"\\abc", {"\\abc"}},
        {"\\b\\i0\\fs0024 x", {"\\b", "\\i=0", "\\fs=24", "text:x"}},
        {"\\li-12345678x\\sl123456789 y", {"\\li=-12345678", "text:x", "\\sl=123456789", "text:y"}},
        {"\\abcdefghijklmnop12345678 x", {"\\abcdefghijklmnop=12345678", "text:x"}}, // sixteen letters
        {"\\listoverridetable\\vellumixannotations1 x",
         {"\\listoverridetable", "\\vellumixannotations=1", "text:x"}},
        {"\\ab\xe9", {"\\ab", "text:\xe9"}},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(tokens(row.input), row.expected) << row.input;
        if (!row.atEndOnly)
            EXPECT_EQ(tokens(row.input + std::string(40, '\n')), row.expected) << row.input;
    }
}

TEST(RTFTokenizer, ControlWordsAreFoundByTheirWholeName)
{
    ASSERT_NE(findControlWord("b"), nullptr);
    EXPECT_EQ(findControlWord("b")->action, RTFAction::Bold);
    ASSERT_NE(findControlWord("listoverridetable"), nullptr);
    EXPECT_EQ(findControlWord("vellumixannotations")->action, RTFAction::AnnotationsSidecar);
    // Names that share the first sixteen letters of a long word, shorter or longer names and
    // other cases are not it.
    for (const char* name : {"listoverridetablx", "vellumixannotatio", "vellumixannotationss", "listoverridetabl",
                             "B", "bb", "", "pardx"})
        EXPECT_EQ(findControlWord(name), nullptr) << name;
}

TEST(RTFTokenizer, SkipGroupStopsAtTheMatchingBraceAndAtTheEnd)
{
    RTFTokenizer tokenizer("a {b \\} {c} \\bin1 }} d} e");
    EXPECT_EQ(tokenizer.next().text, "a ");
    tokenizer.skipGroup(); // inside no group yet: skips to the first unmatched "}"
    EXPECT_EQ(tokenizer.next().text, " e");

    RTFTokenizer truncated("{{{");
    EXPECT_FALSE(truncated.skipGroup());
    EXPECT_TRUE(truncated.atEnd());
}

} // namespace
} // namespace quill
