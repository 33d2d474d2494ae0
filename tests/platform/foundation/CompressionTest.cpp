/*
 * Compresses inputs with raw deflate and inflates them again, then checks how inflation refuses
 * bad or oversized streams. Inflation answers an optional and can fill an Error passed by pointer;
 * a null pointer is accepted where the reason doesn't matter. Damaged input has to give no value
 * at all, even when a readable prefix exists.
 */
#include "platform/foundation/Compression.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

using namespace quill::platform::foundation;
using ::testing::HasSubstr;

namespace {

std::string randomBytes(std::size_t size)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 generator(42);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

} // namespace

TEST(Compression, RoundTrips)
{
    std::string repetitive;
    for (int i = 0; i < 20000; ++i)
        repetitive += "Chapter " + std::to_string(i % 7) + " \xC3\xA9t\xC3\xA9\n";
    const std::string inputs[] = {"", "a", "hello hello hello hello", repetitive, randomBytes(300000),
                                  std::string(5'000'000, '\0')};
    for (const auto& input : inputs) {
        Data compressed = rawDeflate(input);
        // Even empty input yields a non-empty stream, because deflate still needs a final block to
        // mark the end.
        EXPECT_FALSE(compressed.empty());
        auto restored = rawInflate(compressed, nullptr);
        ASSERT_TRUE(restored.has_value()) << input.size();
        EXPECT_EQ(*restored, input);
    }
    // Each line is 16 bytes, so the text is 320000 bytes and has to shrink below 16000.
    EXPECT_LT(rawDeflate(repetitive).size(), repetitive.size() / 20);
    // Raw: no zlib header (0x78) in front.
    EXPECT_NE(static_cast<unsigned char>(rawDeflate("abc")[0]), 0x78);
    // A stored block written by hand: final, uncompressed, length 5.
    EXPECT_EQ(rawInflate(std::string("\x01\x05\x00\xFA\xFFhello", 10), nullptr), Data("hello"));
}

TEST(Compression, InflateFailsInsteadOfAnsweringPartialText)
{
    const std::string text(100000, 'q');
    // The random tail hardly compresses, so cutting the stream in half removes real data and not
    // just the end marker.
    const Data compressed = rawDeflate(text + randomBytes(1000));
    struct Case {
        std::string input;
        const char* reason;
    } cases[] = {
        {"", "ends before the end"},
        {compressed.substr(0, compressed.size() / 2), "ends before the end"},
        {compressed.substr(0, compressed.size() - 1), "ends before the end"},
        {compressed + "X", "1 bytes follow the end"},
        {rawDeflate("abc") + rawDeflate("def"), "follow the end"},
        {"\xFF\xFF\xFF\xFF", "corrupt"},
        {std::string("\x07", 1), "corrupt"}, // reserved block type 3
        {std::string("\x01\x05\x00\x00\x00hello", 10), "corrupt"}, // stored length check mismatch
    };
    for (const auto& c : cases) {
        // A fresh Error for each case keeps a message from an earlier case from satisfying the
        // check.
        Error error;
        EXPECT_FALSE(rawInflate(c.input, &error).has_value()) << c.reason;
        EXPECT_EQ(error.domain, CompressionErrorDomain);
        EXPECT_THAT(error.message, HasSubstr(c.reason));
    }
}

TEST(Compression, InflateStopsAtTheOutputCap)
{
    const Data bomb = rawDeflate(std::string(10'000'000, 'a')); // about 10 KB that says 10 MB
    Error error;
    EXPECT_FALSE(rawInflate(bomb, &error, 1'000'000).has_value());
    EXPECT_THAT(error.message, HasSubstr("larger than 1000000 bytes"));
    EXPECT_EQ(rawInflate(bomb, nullptr, 10'000'000)->size(), 10'000'000u); // exactly the cap is fine
    EXPECT_FALSE(rawInflate(bomb, nullptr, 9'999'999).has_value());
    // A cap of zero still allows a stream whose output is empty.
    EXPECT_EQ(rawInflate(rawDeflate(""), nullptr, 0), Data());
}
