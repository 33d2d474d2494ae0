/*
 * Checks three steps of reading and writing text files in other charsets: guessing the charset,
 * converting strictly to and from UTF-8, and recognising a byte order mark. Failure is an empty
 * optional throughout, so no partly converted text comes back. The samples are written as byte
 * escapes because most are not valid UTF-8.
 */
#include "platform/foundation/TextFileEncoding.h"

#include <gtest/gtest.h>

using namespace quill::platform::foundation;

TEST(TextFileEncoding, TheDetectorIsTakenOnlyWhenItIsSure)
{
    // East Asian text, however short, is recognised; Latin text with accents is never taken for
    // it (the detector may or may not be sure which Latin charset it is: both read the same).
    struct Row {
        std::string bytes;
        std::optional<std::string> charset; // nothing: any single-byte charset, or none
    } rows[] = {
        {"\x93\xfa\x96\x7b\x8c\xea", "Shift_JIS"},                 // 日本語
        {"\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7\n", "GB18030"}, // 你好，世界
        {"M\xfcller na\xefve, cr\xe8me br\xfbl\xe9\x65 \xe0 la fran\xe7\x61ise.\n", std::nullopt},
        {"na\xefve M\xfcller", std::nullopt},
        {"caf\xe9", std::nullopt},
        {"\x93q\x94", std::nullopt},
    };
    for (const auto& row : rows) {
        auto found = confidentCharset(row.bytes);
        // Without an expected charset, no answer is fine and so is a single-byte Latin family; an
        // East Asian name fails the row.
        if (row.charset)
            EXPECT_EQ(found, row.charset) << row.bytes;
        else if (found)
            EXPECT_TRUE(found->starts_with("ISO-8859-") || found->starts_with("windows-125")) << row.bytes << ": " << *found;
    }
    EXPECT_EQ(confidentCharset(""), std::nullopt);
}

TEST(TextFileEncoding, StrictCodingAndByteOrderMarks)
{
    EXPECT_EQ(decodeStrictlyToUtf8("\x93\xfa", "Shift_JIS"), "\xE6\x97\xA5");
    EXPECT_EQ(decodeStrictlyToUtf8("\x93", "Shift_JIS"), std::nullopt); // a lead byte without its trail
    EXPECT_EQ(decodeStrictlyToUtf8("x", "no-such-charset"), std::nullopt);
    EXPECT_EQ(decodeStrictlyToUtf8("x", "../etc/passwd"), std::nullopt);
    EXPECT_EQ(decodeStrictlyToUtf8("\x81\x93", "windows-1252"), "\xC2\x81\xE2\x80\x9C"); // every byte reads

    EXPECT_EQ(encodeFromUtf8("\xE6\x97\xA5", "Shift_JIS", Unencodable::Fail), "\x93\xfa");
    EXPECT_EQ(encodeFromUtf8("a\xF0\x9F\x98\x80", "Shift_JIS", Unencodable::Fail), std::nullopt);
    // The emoji is U+1F600, 128512 in decimal, and becomes one reference although UTF-16 would
    // need two units for it.
    EXPECT_EQ(encodeFromUtf8("a\xF0\x9F\x98\x80", "Shift_JIS", Unencodable::CharacterReference), "a&#128512;");
    // The quotation mark has a byte of its own in windows-1252, 0x93, so U+65E5 (26085) alone
    // becomes a reference.
    EXPECT_EQ(encodeFromUtf8("\xE2\x80\x9C\xE6\x97\xA5", "windows-1252", Unencodable::CharacterReference), "\x93&#26085;");
    EXPECT_TRUE(isAsciiCompatible("Shift_JIS"));
    EXPECT_FALSE(isAsciiCompatible("UTF-16LE"));
    // IBM037 is an EBCDIC charset, where ASCII letters have other byte values.
    EXPECT_FALSE(isAsciiCompatible("IBM037"));

    // FF FE begins both the UTF-16LE and the UTF-32LE mark, so the longer one has to win. Its
    // sample gives the length 4, or the string would end at the first NUL. An incomplete UTF-8
    // mark is no mark.
    struct Mark {
        std::string bytes;
        std::optional<std::string> charset;
        std::size_t length;
    } marks[] = {
        {std::string("\xFF\xFE\0\0", 4), "UTF-32LE", 4}, {"\xFF\xFEx", "UTF-16LE", 2}, {"\xFE\xFFx", "UTF-16BE", 2},
        {"\xEF\xBB\xBFx", "UTF-8", 3},                  {"\xEF\xBB", std::nullopt, 0},
    };
    for (const auto& mark : marks) {
        auto found = byteOrderMark(mark.bytes);
        EXPECT_EQ(found ? std::optional(found->charset) : std::nullopt, mark.charset);
        EXPECT_EQ(found ? found->length : 0, mark.length);
    }
}
