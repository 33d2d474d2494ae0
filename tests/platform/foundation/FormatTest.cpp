/*
 * Pins down the exact text that format produces and how string replacement behaves. Most tests are
 * tables of a call next to its expected output, handed to expectRows, which compares them row by
 * row. The tables move from ordinary C conversions through objects and mixed number types to
 * malformed formats. Another test feeds extreme widths and precisions and checks only the length
 * of most results.
 */
#include "platform/foundation/Format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace quill::platform::foundation;

namespace {

// Both sides are std::string, so results holding zero bytes compare in full.
struct Row {
    std::string got;
    std::string expected;
};

void expectRows(std::initializer_list<Row> rows)
{
    int index = 0;
    for (const Row& row : rows) {
        // EXPECT lets the remaining rows run after a mismatch; the index, counted from 0, finds
        // the row in the table.
        EXPECT_EQ(row.got, row.expected) << "row " << index;
        ++index;
    }
}

} // namespace

TEST(Format, ConversionsAsWritten)
{
    // A few rows go beyond C: %c and %C take a code point and write UTF-8, so 0x1F600 becomes four
    // bytes, and %@ takes any kind of string. "%.0f" of 2.5 gives "2" because an exact tie goes to
    // the even digit.
    expectRows({
        {format("%d items", 42), "42 items"},
        {format("%i|%ld|%lld", -7, -8L, LLONG_MIN), "-7|-8|-9223372036854775808"},
        {format("%lu %u", 18446744073709551615ULL, 7u), "18446744073709551615 7"},
        {format("#%06lX", 0xA1B2C3L), "#A1B2C3"},
        {format("#%06lX", 0xFFL), "#0000FF"},
        {format("%02x%02x%02x", 1, 171, 255), "01abff"},
        {format("%x %X %#x %o", 255, 255, 255, 8), "ff FF 0xff 10"},
        {format("%5d|%-5d|%05d|%+d|% d", 42, 42, 42, 42, 42), "   42|42   |00042|+42| 42"},
        {format("%.3d", 7), "007"},
        {format("%f %.2f %.0f", 1.5, 3.14159, 2.5), "1.500000 3.14 2"},
        {format("%e %g %g", 12345.678, 0.0001, 1e20), "1.234568e+04 0.0001 1e+20"},
        {format("%8.3f|%-8.1f|%+.1f", 3.14159, 2.0, 2.0), "   3.142|2.0     |+2.0"},
        {format("%s and %@", "one", std::string("two")), "one and two"},
        {format("%@", std::u16string(u"caf\u00E9 \U0001F600")), "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {format("%@", std::string_view("view")), "view"},
        {format("100%% sure"), "100% sure"},
        {format("%c%C%c", 'A', 0xE9, 0x1F600), "A\xC3\xA9\xF0\x9F\x98\x80"},
        {format("%3c|%-3c|", 'x', 'y'), "  x|y  |"},
        {format("%5s|%-5@|%.2s", "ab", "cd", "xyz"), "   ab|cd   |xy"},
        {format("%s", static_cast<const char*>(nullptr)), "(null)"},
        {format("%lf", 0.5), "0.500000"},
        {format("%hx %hhx", -1, -1), "ffff ff"},
    });
}

TEST(Format, ObjectsPrintAsThePlatformDescribedThem)
{
    // Numbers under %@ use the fewest digits that read back to the same value of their own type:
    // 0.1f gives "0.1" although "%.10f" shows 0.1000000015. Exponents start at 1e15 and below
    // 0.0001. Data is written in hex with a space after every four bytes. A date too far away to
    // have a calendar form, 1e300, falls back to its number.
    expectRows({
        {format("%@", 6.5), "6.5"},
        {format("%@", 0.1), "0.1"},
        {format("%@", 10.0), "10"},
        {format("%@", -0.25), "-0.25"},
        {format("%@", 1e21), "1e+21"},
        {format("%@", 1e15), "1e+15"},
        {format("%@", 123456789012345.0), "123456789012345"},
        {format("%@", 0.0001), "0.0001"},
        {format("%@", 0.00001), "1e-05"},
        {format("%@", 0.1 + 0.2), "0.30000000000000004"},
        {format("%@", 1.5e-300), "1.5e-300"},
        {format("%@", 0.0), "0"},
        {format("%@", std::nan("")), "nan"},
        {format("%@", -std::numeric_limits<double>::infinity()), "-inf"},
        {format("%@", 3.0f), "3"},
        {format("%@ %@", 0.1f, 16777216.0f), "0.1 16777216"},
        {format("%.10f", 0.1f), "0.1000000015"},
        {format("%@ %@", true, false), "1 0"},
        {format("%@", -42), "-42"},
        {format("%@", Value(7)), "7"},
        {format("%@", Value(2.75)), "2.75"},
        {format("%@", Value(true)), "1"},
        {format("%@", Value("text")), "text"},
        {format("%@", Value(Data("\x01\xAB\x00\xFF\x10", 5))), "<01ab00ff 10>"},
        {format("%@", Value(Date(0))), "1970-01-01 00:00:00 +0000"},
        {format("%@", Value(Date(1e300))), "1e+300"},
        {format("%@", Value(Array{Value(1), Value("a b")})), "(\n    1,\n    \"a b\"\n)"},
        {format("%@", Value(Dictionary{{"k", Value(Array{})}})), "{\n    k = (\n    );\n}"},
    });
}

TEST(Format, NumbersConvertAcrossConversions)
{
    // Fractions are cut towards zero, so -3.99 gives -3. A double beyond the range stops at the
    // nearest 64-bit limit, and NaN becomes 0. The largest unsigned value under "%.1f" ends in 616
    // instead of 615, since the nearest double is 2 to the power of 64.
    expectRows({
        {format("%d", 3.99), "3"},
        {format("%d", -3.99), "-3"},
        {format("%d", 1e300), "9223372036854775807"},
        {format("%d", -1e300), "-9223372036854775808"},
        {format("%d", std::nan("")), "0"},
        {format("%u", 1e300), "18446744073709551615"},
        {format("%f", 3), "3.000000"},
        {format("%.1f", 18446744073709551615ULL), "18446744073709551616.0"},
        {format("%d", 18446744073709551615ULL), "18446744073709551615"},
        {format("%d", true), "1"},
        {format("%d %.1f", Value(2.5), Value(4)), "2 4.0"},
        // Negative values wrap to the width of the length modifier, as C does.
        {format("%u", -1), "4294967295"},
        {format("%x", -1), "ffffffff"},
        {format("%lu", -1), "18446744073709551615"},
        {format("%lx", -2L), "fffffffffffffffe"},
        {format("%llx", -1LL), "ffffffffffffffff"},
        {format("%x", -1.0), "ffffffff"},
        // Positive values are never truncated.
        {format("%d", 5000000000LL), "5000000000"},
        {format("%x", 0x123456789LL), "123456789"},
        // A numeric conversion of text writes the text.
        {format("%d|%5.2f", "seven", std::string("x")), "seven|    x"},
        // Code points that are not scalar values become U+FFFD; U+0000 is dropped.
        {format("%C|%C|%C|%c", 0xD800, 0x110000, -5, 0), "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD|"},
    });
}

TEST(Format, WidthsAndPrecisionsOfTextCountUtf16Units)
{
    // An accented e is two bytes but one unit, so width 4 adds three spaces. The emoji is four
    // bytes and two units: width 3 adds one space, and a precision of 1 has no room for it and
    // writes nothing. A zero flag pads text with spaces.
    expectRows({
        {format("%4@|", "\xC3\xA9"), "   \xC3\xA9|"},
        {format("%3@|", "\xF0\x9F\x98\x80"), " \xF0\x9F\x98\x80|"},
        // A precision never cuts a character in two.
        {format("%.1@|", "\xF0\x9F\x98\x80x"), "|"},
        {format("%.2@|", "\xC3\xA9\xC3\xA9\xC3\xA9"), "\xC3\xA9\xC3\xA9|"},
        {format("%05@", "ab"), "   ab"},
    });
}

TEST(Format, MissingUnknownAndMalformedConversionsAreWrittenAsTheyStand)
{
    // A conversion that is not recognised uses up no argument: in "%y %d" the 1 goes to %d.
    // Surplus arguments are ignored, and %n is plain text here. In the last row the view carries
    // its length, so the zero byte does not end the format. Its expected string is split in two
    // because "\07" would be read as a single octal escape.
    expectRows({
        {format("%d and %@", 1), "1 and %@"},
        {format("%d", 1, 2, 3), "1"},
        {format("%"), "%"},
        {format("abc%"), "abc%"},
        {format("%."), "%."},
        {format("%l"), "%l"},
        {format("%-"), "%-"},
        {format("%5"), "%5"},
        {format("%ll", 1), "%ll"},
        {format("%y %d", 1), "%y 1"},
        {format("%*d", 5), "%*d"},
        {format("%n %p", 1, 2), "%n %p"},
        {format("%1$@", "x"), "%1$@"},
        {format("%d"), "%d"},
        {format("%@"), "%@"},
        {format(std::string_view("a\0%d", 4), 7), std::string("a\0" "7", 3)},
    });
}

TEST(Format, HostileFormatsStayBounded)
{
    const char* formats[] = {
        "%999999999d", "%.999999999f", "%99999999999999999999999999s", "%-999999999@", "%0999999999x",
        "%.99999999999999999999e", "%#+- 0999999999.999999999lld", "%99999999999999999999", "%.%",
        "%%%", "%%%%%", "%hhhd", "%lllld", "%qd", "%Lf", "%zu", "%jd", "%td", "%.-5d", "%--5d", "%+ #0",
    };
    for (const char* f : formats) {
        // Each format is tried with no argument, with an integer, with a huge negative double
        // followed by text, and with a lone surrogate, which is invalid UTF-16.
        for (const std::string& out :
             {format(f), format(f, 1), format(f, -1.5e308, "x"), format(f, std::u16string(u"\xD800"))}) {
            // Widths and precisions are capped at 4096. The extra 400 leaves room for the number
            // itself: -1.5e308 written in full has a sign and 309 digits.
            EXPECT_LE(out.size(), 4096u + 400u) << f;
        }
    }
    EXPECT_EQ(format("%999999999d", 1).size(), 4096u);
    // "1." and 4096 decimals make 4098 characters.
    EXPECT_EQ(format("%.9999f", 1.0).size(), 4098u);
    // "1." and 4096 decimals are followed by "e+308", which adds five more.
    EXPECT_EQ(format("%.999999e", 1e308).size(), std::string("1.") .size() + 4096 + 5);
}

// Replacing runs left to right once: a replacement is not searched again, overlaps take the
// first match, and an empty target changes nothing.
TEST(Format, ReplacingOccurrencesIsOnePassFromTheLeft)
{
    struct Row {
        const char* text;
        const char* target;
        const char* replacement;
        const char* expected;
    } rows[] = {
        {"a.b.c", ".", "::", "a::b::c"},
        {"aaa", "aa", "b", "ba"},
        {"[title] [date]", "[title]", "[title][title]", "[title][title] [date]"},
        {"\xEF\xBB\xBFx\xEF\xBB\xBF", "\xEF\xBB\xBF", "", "x"},
        {"abc", "", "x", "abc"},
        {"abc", "d", "x", "abc"},
        {"", "a", "b", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // The copying and the in-place function must agree on every row. In "aaa" the first "aa"
        // is replaced and the search resumes after it, so one "a" is left and the result is "ba".
        EXPECT_EQ(stringByReplacingOccurrencesOfString(row.text, row.target, row.replacement), row.expected);
        std::string inPlace = row.text;
        replaceOccurrences(inPlace, row.target, row.replacement);
        EXPECT_EQ(inPlace, row.expected);
    }
}
