/*
 * Checks Base64 encoding and decoding against fixed pairs, then feeds the decoder line breaks,
 * missing padding and malformed text.
 */
#include "platform/foundation/Base64.h"

#include <gtest/gtest.h>

using namespace quill::platform::foundation;

TEST(Base64, EncodesAndDecodesTheRfcVectors)
{
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\0\xFF\x10", 3), "AP8Q"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(plain), encoded);
        // The decoder answers an optional, so the empty string has to decode to a present, empty
        // value.
        EXPECT_EQ(base64Decode(encoded), Data(plain));
    }
}

TEST(Base64, DecodingSkipsWhiteSpaceAndRejectsGarbage)
{
    EXPECT_EQ(base64Decode("Zm9v\r\nYmFy\n"), Data("foobar"));
    EXPECT_EQ(base64Decode("Zm8"), Data("fo")); // padding is optional
    // A lone "Z" carries six bits, too few for one byte.
    for (const char* bad : {"Zm9v!", "Z", "Zm=9", "Zm9vY===", "=Zm9", "Zg==Zg=="})
        EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
}
