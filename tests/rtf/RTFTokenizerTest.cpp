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

TEST(RTFTokenizer, SplitsInputIntoTokens)
{
    const struct {
        std::string input;
        std::vector<std::string> expected;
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
        {"\\bin2147483647 ab", {"bin:2"}},              // a claim beyond the input takes what is left
        {"\\bin-5 x", {"bin:0", "text:x"}},
        {"\\f99999999999999999999 x", {"\\f=2147483647", "text:x"}}, // saturates
        {"\\f-99999999999999999999", {"\\f=-2147483648"}},
        {"\\", {}},
        {"\\abc", {"\\abc"}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(tokens(row.input), row.expected) << row.input;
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
