/*
 * Tests conversion between legacy encodings and Unicode: Windows-1252 in both directions, decoding
 * by code page number or charset name, the mapping from RTF charset numbers to code pages, and
 * charset detection. Decoding replaces bytes that have no meaning with U+FFFD, while encoding
 * either fails as a whole or substitutes a question mark. An unknown code page number falls back
 * to Windows-1252, but an unknown charset name gives no result. Most checks are tables of raw
 * bytes and expected text.
 */
#include "platform/foundation/Encodings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace quill::platform::foundation;

TEST(Encodings, Windows1252DecodesEveryByteAndEncodesBack)
{
    std::string all;
    // An int counter reaches 256 and ends the loop, and byte 0 is included, so the string has an
    // embedded NUL that the conversions must keep.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::u16string decoded = decodeWindows1252(all);
    ASSERT_EQ(decoded.size(), 256u);
    EXPECT_EQ(decoded[0x80], u'\u20AC');
    EXPECT_EQ(decoded[0x9F], u'\u0178');
    EXPECT_EQ(decoded[0xE9], u'\u00E9');
    // The undefined bytes are the C1 controls of the same value.
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(decoded[b], char16_t(b)) << b;
    // Since each byte decodes to a distinct character, encoding has to restore the exact input,
    // from UTF-16 here and from UTF-8 below.
    EXPECT_EQ(encodeWindows1252(decoded), all);
    EXPECT_EQ(encodeWindows1252(decodeWindows1252ToUtf8(all)), all);
    EXPECT_EQ(decodeWindows1252ToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST(Encodings, Windows1252EncodingFailsOrSubstitutesUnrepresentableCharacters)
{
    // The strict encoder answers nothing as soon as one character can't be represented; the lossy
    // one writes one "?" per character, not per byte. The four bytes of the emoji therefore become
    // a single "?".
    struct Case {
        std::string utf8;
        std::optional<std::string> strict;
        std::string lossy;
    } cases[] = {
        {"na\xC3\xAFve \xE2\x80\x94 \xE2\x82\xAC", std::string("na\xEFve \x97 \x80"), "na\xEFve \x97 \x80"},
        {"\xE4\xB8\xAD" "x", std::nullopt, "?x"},
        {"\xF0\x9F\x98\x80", std::nullopt, "?"},
        {"\xC2\x80", std::nullopt, "?"}, // U+0080 is not one of the five kept controls
        {"bad\xFF", std::nullopt, "bad?"},
        {"", std::string(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeWindows1252(c.utf8), c.strict) << c.utf8;
        EXPECT_EQ(encodeWindows1252Lossy(c.utf8), c.lossy) << c.utf8;
    }
    // A surrogate without its partner isn't a character, so the strict form fails and the lossy
    // form substitutes it.
    std::u16string loneSurrogate = u"a";
    loneSurrogate += char16_t(0xD800);
    EXPECT_EQ(encodeWindows1252(loneSurrogate), std::nullopt);
    EXPECT_EQ(encodeWindows1252Lossy(loneSurrogate), "a?");
    // The emoji takes two UTF-16 units, yet the pair has to count as one character and give one
    // "?".
    EXPECT_EQ(encodeWindows1252Lossy(u"\U0001F600!"), "?!");
}

TEST(Encodings, CodePagesDecodeRealBytes)
{
    // Double-byte pages read a lead byte together with its trail, so "\x82\xA0" is one character
    // in 932. A literal is split where a following letter such as A would otherwise be taken as
    // part of the hex escape.
    struct Case {
        int codePage;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {1250, "\x8A\x9A\xB9\xE8", u"\u0160\u0161\u0105\u010D"},
        {1251, "\xC0\xFF\xA8", u"\u0410\u044F\u0401"},
        {1252, "\x80\x81", u"\u20AC\u0081"},
        {1253, "\xC1\xD2", u"\u0391\uFFFD"}, // 0xD2 is unassigned
        {932, "\x82\xA0\x93\xFA\x96\x7B" "A\xB1", u"\u3042\u65E5\u672CA\uFF71"},
        {932, "ab\x82", u"ab\uFFFD"}, // a lead byte without its trail
        {936, "\xC4\xE3", u"\u4F60"},
        {949, "\xC7\xD1", u"\uD55C"},
        {950, "\xA4\xA4", u"\u4E2D"},
        {1361, "\xD0\x65\x8B\x69\xF7\xD3\xF1\xAE", u"\uD55C\uAE00\u6F22\u5B57"},
        {1361, "\x88\x61\x88\x41\x84\x41\x84\x44", u"\uAC00\u3131\u3164\u3133"}, // partial syllables
        {1361, "\xD0 A\xD0", u"\uFFFD A\uFFFD"}, // bad trail byte, lead byte at the end
        {437, "\x82\xB0", u"\u00E9\u2591"},
        {10000, "\x8E\xA5\xDB", u"\u00E9\u2022\u20AC"},
        {10079, "\xDC\xA0\x8E", u"\u00D0\u00DD\u00E9"},
        {10004, "\xC7", u"\u0627"},
        {10006, "\xB0", u"\u0391"},
        {10007, "\x80", u"\u0410"},
        {SymbolCodePage, "\x41\x61\xB7\xA5\x80", u"\u0391\u03B1\u2022\u221E\uFFFD"}, // 0x80 has none
        {12345, "\x80", u"\u20AC"}, // unknown: Windows-1252
    };
    for (const Case& c : cases) {
        CodePageDecoder decoder(c.codePage);
        EXPECT_EQ(decoder.decode(c.bytes), c.text) << c.codePage;
    }
    EXPECT_EQ(CodePageDecoder(10000).decodeToUtf8("\x8E"), "\xC3\xA9");
}

TEST(Encodings, LeadBytesOfDoubleByteCodePages)
{
    // Lead bytes tell a caller whether the next byte belongs to the same character. In 932, 0x82
    // opens a pair, while 0x41 and 0xB1 stand alone.
    CodePageDecoder shiftJis(932);
    EXPECT_TRUE(shiftJis.isDoubleByte());
    EXPECT_TRUE(shiftJis.isLeadByte(0x82));
    EXPECT_TRUE(shiftJis.isLeadByte(0xE0));
    EXPECT_FALSE(shiftJis.isLeadByte(0x41));
    EXPECT_FALSE(shiftJis.isLeadByte(0xB1)); // half-width katakana is one byte

    CodePageDecoder johab(1361);
    EXPECT_TRUE(johab.isDoubleByte());
    EXPECT_TRUE(johab.isLeadByte(0xD0));
    EXPECT_FALSE(johab.isLeadByte(0xD5));

    // 0x82 is a lead byte in 932 but has to be an ordinary byte in single-byte pages, including
    // the fallback used for 99999.
    for (int singleByte : {1250, 1252, 10000, 10079, SymbolCodePage, 99999}) {
        CodePageDecoder decoder(singleByte);
        EXPECT_FALSE(decoder.isDoubleByte()) << singleByte;
        EXPECT_FALSE(decoder.isLeadByte(0x82)) << singleByte;
    }
    // codePage answers the page really in use after the fallback, and requestedCodePage keeps the
    // number passed in. 10029 is known, so it isn't replaced.
    EXPECT_EQ(CodePageDecoder(99999).codePage(), 1252);
    EXPECT_EQ(CodePageDecoder(99999).requestedCodePage(), 99999);
    EXPECT_EQ(CodePageDecoder(10029).codePage(), 10029);
}

TEST(Encodings, RtfCharsetsNameCodePages)
{
    // Charsets 0 and 1 name no code page, and neither do unassigned or negative numbers; the
    // caller gets nullopt instead of a default.
    struct Case {
        int fcharset;
        std::optional<int> codePage;
    } cases[] = {
        {0, std::nullopt}, {1, std::nullopt}, {2, SymbolCodePage}, {77, 10000}, {78, 10001}, {88, 10029},
        {128, 932}, {130, 1361}, {134, 936}, {136, 950}, {161, 1253}, {204, 1251}, {238, 1250},
        {254, 437}, {255, 850}, {3, std::nullopt}, {-1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codePageForCharset(c.fcharset), c.codePage) << c.fcharset;
    // Every charset leads to a code page the decoder knows.
    for (int charset = 0; charset < 256; ++charset) {
        // Numbers without a mapping are skipped; only those that give a page have to be known to
        // the decoder.
        if (auto page = codePageForCharset(charset)) {
            EXPECT_TRUE(isKnownCodePage(*page)) << charset;
        }
    }
    EXPECT_FALSE(isKnownCodePage(57002));
}

TEST(Encodings, DecodersWorkOnSeveralThreads)
{
    std::vector<std::thread> threads;
    // One slot per thread, so the threads count failures without a lock; the slots are read after
    // the joins.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                // Odd threads decode Japanese and even ones Cyrillic, with a new decoder each
                // round, so that different pages are opened and used at the same time.
                CodePageDecoder decoder(t % 2 ? 932 : 1251);
                std::u16string text = decoder.decode(t % 2 ? "\x93\xFA\x96\x7B" : "\xC0\xFF");
                if (text != (t % 2 ? u"\u65E5\u672C" : u"\u0410\u044F"))
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

TEST(Encodings, CharsetDetection)
{
    std::string utf8;
    // Repeated so that the detector has enough multi-byte characters to judge by.
    for (int i = 0; i < 20; ++i)
        utf8 += "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e, na\xC3\xAFve caf\xC3\xA9 \xE2\x80\x94 r\xC3\xA9sum\xC3\xA9. ";
    auto detected = detectCharset(utf8);
    ASSERT_TRUE(detected.has_value());
    EXPECT_EQ(detected->name, "UTF-8");
    // Checks a lower bound rather than an exact confidence, which is a heuristic score.
    EXPECT_GE(detected->confidence, 50);

    std::string shiftJis;
    const char* sentence = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x82\xc5\x82\xb7"
                           "\x81\x42\x82\xb1\x82\xea\x82\xcd\x83\x56\x83\x74\x83\x67\x4a\x49\x53\x82\xc5\x8f"
                           "\x91\x82\xa9\x82\xea\x82\xbd\x95\xb6\x8f\xcd\x82\xc5\x82\xb7\x81\x42";
    for (int i = 0; i < 10; ++i)
        shiftJis += sentence;
    detected = detectCharset(shiftJis);
    ASSERT_TRUE(detected.has_value());
    EXPECT_EQ(detected->name, "Shift_JIS");

    EXPECT_FALSE(detectCharset("").has_value());
    // A large input is sampled, cut at a character boundary.
    std::string large;
    // The repeated unit is 6 bytes with two-byte characters in it, so the text ends at 200004
    // bytes and a cut at an arbitrary offset could split a character.
    while (large.size() < 200000)
        large += "\xC3\xA9t\xC3\xA9 ";
    detected = detectCharset(large);
    ASSERT_TRUE(detected.has_value());
    EXPECT_EQ(detected->name, "UTF-8");
}

TEST(Encodings, DecodeByCharsetName)
{
    // Names match without regard to case. Those with a path, a line break or an embedded NUL are
    // refused; the explicit length 7 keeps the NUL and the x after it, where a plain C string
    // would end at "utf-8".
    struct Case {
        std::string bytes;
        std::string charset;
        std::optional<std::u16string> text;
    } cases[] = {
        {"\xA1\xB1", "ISO-8859-2", u"\u0104\u0105"},
        {"caf\xC3\xA9", "utf-8", u"caf\u00E9"},
        {"a\xFF" "b", "UTF-8", u"a\uFFFD" "b"},
        {"\x82\xA0", "Shift_JIS", u"\u3042"},
        {"\x82\xA0", "shift_jis", u"\u3042"},
        {"x", "no-such-charset", std::nullopt},
        {"x", "", std::nullopt},
        {"x", "../../etc/passwd", std::nullopt},
        {"x", "utf-8\n", std::nullopt},
        {"x", std::string("utf-8\0x", 7), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.bytes, c.charset), c.text) << c.charset;
}
