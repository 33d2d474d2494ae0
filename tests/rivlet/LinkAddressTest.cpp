/*
 * Checks isAllowedLinkAddress against addresses paired with the expected verdict, where true means
 * that the address may be used as a link.
 */
#include "rivlet/text/RVLinkAddress.h"

#include <gtest/gtest.h>

#include <string>

using namespace quill;

TEST(LinkAddress, ScriptSchemesAreRefusedHoweverWritten)
{
    // Case, leading blanks and control characters within the scheme are disregarded: scr\ript
    // holds a carriage return and still counts as script. Among the data addresses PNG and GIF
    // images pass, while SVG, HTML and one without a type do not.
    const std::pair<std::string, bool> cases[] = {
        {"https://example.org/a?b=javascript:x", true},
        {"mailto:a@example.org", true},
        {"#top", true},
        {"notes/javascript:x", true}, // a relative address whose path holds the word
        {"", true},
        {"javascript:alert(1)", false},
        {" JaVa\tScript:alert(1)", false},
        {"\x01\x1F  java\nscr\ript:alert(1)", false},
        {"VBSCRIPT:msgbox(1)", false},
        {"javascripts:x", true}, // another scheme
        {"data:text/html,<script>alert(1)</script>", false},
        {"data:,plain", false},
        {"data:image/svg+xml,<svg onload=alert(1)>", false},
        {"DATA: Image/PNG;base64,AAAA", true},
        {"data:image/gif,x", true},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(isAllowedLinkAddress(address), allowed) << address;
}
