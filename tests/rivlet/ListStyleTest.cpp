/*
 * Pins down how RVCSSListStyle turns a kind, a position and a counter into marker text, how it is
 * read from CSS, and what it gives for RTF, equality, hashing, copying and archiving. Tables drive
 * the larger tests: a row holds inputs and expected answers, and a trace or a streamed value names
 * the row that failed. A small helper builds a style of a given kind and position for tests that
 * start from one. The last test also covers RVTextBlock, comparing what is read back from an
 * archive with the original. Kinds and positions are passed as 64-bit integers, so numbers without
 * a named constant are tried too.
 */
#include "rivlet/text/RVCSSListStyle.h"
#include "rivlet/text/RVTextBlock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>

using namespace quill;

namespace {

// The object is returned non-const, so a test can go on to set an image name, a start number or
// the inherit flag. Until then those stay as the constructor leaves them.
std::shared_ptr<RVCSSListStyle> listOf(std::int64_t type, std::int64_t position)
{
    auto list = std::make_shared<RVCSSListStyle>();
    list->setType(type);
    list->setPosition(position);
    return list;
}

constexpr auto Outside = RVCSSListStylePositionOutside;
constexpr auto Inside = RVCSSListStylePositionInside;
// The ends of the counter's range bring out arithmetic that overflows: adding 96 to Max for a
// letter, or negating Min to write its digits, has no result in 64 bits.
constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();

} // namespace

// The position decides the tabs: outside puts one on either side of the marker, inside puts two in
// front and none behind. Fixed markers ignore the counter, so the disc at 3 is the plain bullet,
// while the counted kinds put a number, letter or numeral between the tabs.
TEST(ListStyle, MarkersByKindCounterAndPosition)
{
    struct Row {
        std::int64_t type;
        std::int64_t position;
        std::int64_t counter;
        const char* expected; // nullptr: no marker
    };
    // Decimal markers end in a parenthesis, the other counted kinds in a full stop. Leading zeros
    // fill up to two characters with the sign counted, so 7 gives 07 but -7 stays as it is.
    // Letters can be traced by code: lower alpha 27 is 96 + 27 = 123, an opening brace, and -3 is
    // 93, a closing bracket; upper alpha -54 is 10, a line feed, hence U+FFFD. Roman kinds have no
    // numeral for 0 or below, which leaves the full stop alone between the tabs.
    const Row rows[] = {
        // Kinds without markers.
        {RVCSSListStyleTypeInherit, Outside, 1, nullptr},
        {RVCSSListStyleTypeNone, Outside, 1, nullptr},
        {RVCSSListStyleTypeInvalid, Outside, 1, nullptr},
        {19, Outside, 1, nullptr},
        {-1, Outside, 1, nullptr},
        // Fixed markers, outside and inside.
        {RVCSSListStyleTypeCircle, Outside, 1, "\t\u25E6\t"},
        {RVCSSListStyleTypeDisc, Inside, 3, "\t\t\u2022"},
        {RVCSSListStyleTypeSquare, Outside, 1, "\t\u25AA\t"},
        {RVCSSListStyleTypePlus, Outside, 1, "\t+\t"},
        {RVCSSListStyleTypeDiamond, Outside, 1, "\t\u25C6\t"},
        {RVCSSListStyleTypeCheck, Outside, 1, "\t\u2713\t"},
        {RVCSSListStyleTypeHyphen, Outside, 1, "\t\u2043\t"},
        {RVCSSListStyleTypeUnderscore, Outside, 1, "\t_\t"},
        {RVCSSListStyleTypeImage, Outside, 1, "\t\uFFFC\t"},
        // Any position but inside wraps as outside.
        {RVCSSListStyleTypeDisc, RVCSSListStylePositionInherit, 1, "\t\u2022\t"},
        {RVCSSListStyleTypeDisc, 7, 1, "\t\u2022\t"},
        // Numbers.
        {RVCSSListStyleTypeDecimal, Outside, 12, "\t12)\t"},
        {RVCSSListStyleTypeDecimal, Inside, 0, "\t\t0)"},
        {RVCSSListStyleTypeDecimal, Outside, -5, "\t-5)\t"},
        {RVCSSListStyleTypeDecimal, Outside, Max, "\t9223372036854775807)\t"},
        {RVCSSListStyleTypeDecimal, Outside, Min, "\t-9223372036854775808)\t"},
        {RVCSSListStyleTypeDecimalLeadingZero, Outside, 12, "\t12.\t"},
        {RVCSSListStyleTypeDecimalLeadingZero, Outside, 7, "\t07.\t"},
        {RVCSSListStyleTypeDecimalLeadingZero, Outside, 0, "\t00.\t"},
        {RVCSSListStyleTypeDecimalLeadingZero, Outside, -7, "\t-7.\t"},
        // Letters: the character 64 + n or 96 + n, running on past the alphabet.
        {RVCSSListStyleTypeUpperAlpha, Outside, 1, "\tA.\t"},
        {RVCSSListStyleTypeUpperLatin, Outside, 26, "\tZ.\t"},
        {RVCSSListStyleTypeUpperAlpha, Outside, 27, "\t[.\t"},
        {RVCSSListStyleTypeUpperAlpha, Outside, 0, "\t@.\t"},
        {RVCSSListStyleTypeLowerAlpha, Inside, 1, "\t\ta."},
        {RVCSSListStyleTypeLowerLatin, Outside, 26, "\tz.\t"},
        {RVCSSListStyleTypeLowerAlpha, Outside, 27, "\t{.\t"},
        {RVCSSListStyleTypeLowerAlpha, Outside, 0, "\t`.\t"},
        {RVCSSListStyleTypeLowerAlpha, Outside, -3, "\t].\t"},
        {RVCSSListStyleTypeLowerAlpha, Outside, 129, "\t\u00E1.\t"},
        {RVCSSListStyleTypeLowerAlpha, Outside, 0x1F600 - 96, "\t\U0001F600.\t"},
        // Codes that are no character or would break the text read as U+FFFD.
        {RVCSSListStyleTypeLowerAlpha, Outside, 31, "\t\uFFFD.\t"},     // DEL
        {RVCSSListStyleTypeUpperAlpha, Outside, -54, "\t\uFFFD.\t"},    // line feed
        {RVCSSListStyleTypeUpperAlpha, Outside, -64, "\t\uFFFD.\t"},    // NUL
        {RVCSSListStyleTypeUpperAlpha, Outside, -1000, "\t\uFFFD.\t"},
        {RVCSSListStyleTypeLowerAlpha, Outside, 0x2028 - 96, "\t\uFFFD.\t"},
        {RVCSSListStyleTypeLowerAlpha, Outside, 0xD800 - 96, "\t\uFFFD.\t"},
        {RVCSSListStyleTypeLowerAlpha, Outside, 0x110000 - 96, "\t\uFFFD.\t"},
        {RVCSSListStyleTypeLowerAlpha, Outside, Max, "\t\uFFFD.\t"},
        {RVCSSListStyleTypeUpperAlpha, Outside, Min, "\t\uFFFD.\t"},
        // Roman numerals.
        {RVCSSListStyleTypeUpperRoman, Outside, 1994, "\tMCMXCIV.\t"},
        {RVCSSListStyleTypeLowerRoman, Outside, 1994, "\tmcmxciv.\t"},
        {RVCSSListStyleTypeUpperRoman, Inside, 4, "\t\tIV."},
        {RVCSSListStyleTypeUpperRoman, Outside, 0, "\t.\t"},
        {RVCSSListStyleTypeLowerRoman, Outside, -4, "\t.\t"},
        {RVCSSListStyleTypeUpperRoman, Outside, 3999, "\tMMMCMXCIX.\t"},
        {RVCSSListStyleTypeUpperRoman, Outside, 4000, "\tMMMM.\t"},
        {RVCSSListStyleTypeUpperRoman, Outside, 100001, "\t100001.\t"},
        {RVCSSListStyleTypeLowerRoman, Outside, Max, "\t9223372036854775807.\t"},
    };
    for (const Row& row : rows) {
        const auto list = listOf(row.type, row.position);
        const auto marker = list->prefixWithCounter(row.counter);
        // The trace holds until the end of the loop body, so a failure in either branch reports
        // the row's inputs.
        SCOPED_TRACE(testing::Message() << "type " << row.type << " position " << row.position << " counter " << row.counter);
        // The dereference in the failure message is evaluated just when the check fails, which
        // means that a marker is there. In the other branch value_or turns a missing marker into
        // an ordinary mismatch instead of a read from an empty optional.
        if (!row.expected)
            EXPECT_FALSE(marker.has_value()) << *marker;
        else
            EXPECT_EQ(marker.value_or("(none)"), row.expected);
    }
}

// An image name takes precedence over the kind. None and Invalid give no marker without one, and
// Decimal at 3 would give the number; with an image all three give the object replacement
// character, wrapped in tabs as usual, and the counter plays no part.
TEST(ListStyle, ImageMarkerWhateverTheType)
{
    for (const std::int64_t type : {RVCSSListStyleTypeNone, RVCSSListStyleTypeDecimal, RVCSSListStyleTypeInvalid}) {
        const auto list = listOf(type, Outside);
        list->setImageName("dot.png");
        EXPECT_EQ(list->prefixWithCounter(3).value_or("(none)"), "\t\uFFFC\t") << type;
    }
}

TEST(ListStyle, RomanNumerals)
{
    // A numeral can be checked by splitting the number with the subtractive pairs as values of
    // their own: 1994 is 1000 + 900 + 90 + 4, so M, CM, XC, IV. At 15 letters, 3888 has the
    // longest numeral below 4000. Zero and negative numbers give an empty string and not digits.
    const std::pair<std::int64_t, const char*> rows[] = {
        {1, "I"},       {4, "IV"},          {9, "IX"},       {14, "XIV"},    {40, "XL"},
        {90, "XC"},     {400, "CD"},        {900, "CM"},     {1994, "MCMXCIV"}, {2024, "MMXXIV"},
        {3888, "MMMDCCCLXXXVIII"},          {0, ""},         {-1, ""},       {Min, ""},
    };
    for (const auto& [number, expected] : rows)
        EXPECT_EQ(RVCSSListStyle::romanNumeral(number), expected) << number;

    // The largest number written as a numeral is a run of one hundred "M"s.
    EXPECT_EQ(RVCSSListStyle::romanNumeral(RVCSSListStyle::MaximumRomanNumeral), std::string(100, 'M'));
    // One hundred times 1000 makes the limit 100000, and the next number falls back to digits. The
    // limit keeps markers short: the Max counter in the marker table would otherwise need some
    // nine quadrillion letters.
    EXPECT_EQ(RVCSSListStyle::romanNumeral(RVCSSListStyle::MaximumRomanNumeral + 1), "100001");
}

TEST(ListStyle, KindKeywordsAndPositions)
{
    // Keywords must match whole and are not trimmed, but case does not matter, so DISC is a kind
    // while disc after a space is not. The latin spellings come back as the alpha kinds, although
    // separate latin constants exist. The word image is not a keyword even though there is a kind
    // of that name.
    const std::pair<const char*, std::int64_t> types[] = {
        {"inherit", RVCSSListStyleTypeInherit},
        {"none", RVCSSListStyleTypeNone},
        {"circle", RVCSSListStyleTypeCircle},
        {"decimal", RVCSSListStyleTypeDecimal},
        {"decimal-leading-zero", RVCSSListStyleTypeDecimalLeadingZero},
        {"DISC", RVCSSListStyleTypeDisc},
        {"Square", RVCSSListStyleTypeSquare},
        {"upper-alpha", RVCSSListStyleTypeUpperAlpha},
        {"upper-latin", RVCSSListStyleTypeUpperAlpha},
        {"lower-alpha", RVCSSListStyleTypeLowerAlpha},
        {"lower-latin", RVCSSListStyleTypeLowerAlpha},
        {"plus", RVCSSListStyleTypePlus},
        {"upper-roman", RVCSSListStyleTypeUpperRoman},
        {"lower-roman", RVCSSListStyleTypeLowerRoman},
        {"diamond", RVCSSListStyleTypeDiamond},
        {"check", RVCSSListStyleTypeCheck},
        {"hyphen", RVCSSListStyleTypeHyphen},
        {"underscore", RVCSSListStyleTypeUnderscore},
        {"image", RVCSSListStyleTypeNone},
        {"georgian", RVCSSListStyleTypeNone},
        {"", RVCSSListStyleTypeNone},
        {" disc", RVCSSListStyleTypeNone},
    };
    for (const auto& [keyword, kind] : types)
        EXPECT_EQ(RVCSSListStyle::listStyleTypeFromString(keyword), kind) << keyword;
    // A missing value is kept apart from an unknown word: the first gives Invalid, the second
    // None.
    EXPECT_EQ(RVCSSListStyle::listStyleTypeFromString(std::nullopt), RVCSSListStyleTypeInvalid);

    // An unknown position falls back to Inherit and not to outside. Kind keywords such as square
    // count as unknown here.
    const std::pair<const char*, std::int64_t> positions[] = {
        {"inherit", RVCSSListStylePositionInherit}, {"inside", Inside}, {"outside", Outside},
        {"OUTSIDE", Outside}, {"square", RVCSSListStylePositionInherit}, {"", RVCSSListStylePositionInherit},
    };
    for (const auto& [keyword, position] : positions)
        EXPECT_EQ(RVCSSListStyle::listStylePositionFromString(keyword), position) << keyword;
    EXPECT_EQ(RVCSSListStyle::listStylePositionFromString(std::nullopt), RVCSSListStylePositionInvalid);

    // Setting from nothing changes nothing.
    auto list = listOf(RVCSSListStyleTypeDisc, Inside);
    // False reports that nothing was given, and the old value is kept. True means that a word was
    // given, not that it was recognised: bogus returns true and still changes the kind to None.
    EXPECT_FALSE(list->setTypeWithString(std::nullopt));
    EXPECT_FALSE(list->setPositionWithString(std::nullopt));
    EXPECT_EQ(list->type(), RVCSSListStyleTypeDisc);
    EXPECT_EQ(list->position(), Inside);
    EXPECT_TRUE(list->setTypeWithString("bogus"));
    EXPECT_EQ(list->type(), RVCSSListStyleTypeNone);
}

TEST(ListStyle, FromCSSStyles)
{
    // The inherit flag is separate from the Inherit kind. A list built from no styles has that
    // kind with the flag off; the shorthand consisting of the word inherit gives the same kind
    // with the flag on.
    struct Row {
        RVCSSStyle styles;
        std::int64_t type;
        std::int64_t position;
        std::optional<std::string> image;
        bool inherit;
    };
    // Image words are set aside before the others are counted, so url(Dot.PNG) circle inside
    // leaves circle as first word and inside as second. In inside square the first word is no
    // kind, which gives None, and the second is no position, which gives Inherit. A missing second
    // word leaves the position at outside. Two spaces in a row do not make an empty word, and
    // words after the second are ignored.
    const Row rows[] = {
        // Built from no styles: outside, no kind.
        {{}, RVCSSListStyleTypeInherit, Outside, std::nullopt, false},
        // The shorthand: first word the kind, second the position, order matters.
        {{{"list-style", "square inside"}}, RVCSSListStyleTypeSquare, Inside, std::nullopt, false},
        {{{"list-style", "inside square"}}, RVCSSListStyleTypeNone, RVCSSListStylePositionInherit, std::nullopt, false},
        {{{"list-style", "SQUARE  OUTSIDE extra words"}}, RVCSSListStyleTypeSquare, Outside, std::nullopt, false},
        {{{"list-style", "decimal"}}, RVCSSListStyleTypeDecimal, Outside, std::nullopt, false},
        {{{"list-style", "INHERIT"}}, RVCSSListStyleTypeInherit, Outside, std::nullopt, true},
        // An image word is taken wherever it stands and keeps its case.
        {{{"list-style", "url(Dot.PNG) circle inside"}}, RVCSSListStyleTypeCircle, Inside, "Dot.PNG", false},
        {{{"list-style", "disc url('b.png')"}}, RVCSSListStyleTypeDisc, Outside, "b.png", false},
        // A word beginning "url" that is no URL counts as a keyword.
        {{{"list-style", "urlish inside"}}, RVCSSListStyleTypeNone, Inside, std::nullopt, false},
        // The shorthand wins over the longhands.
        {{{"list-style-type", "decimal"}, {"list-style", "square"}}, RVCSSListStyleTypeSquare, Outside, std::nullopt, false},
        // The longhands, each only when present.
        {{{"list-style-type", "upper-latin"}}, RVCSSListStyleTypeUpperAlpha, Outside, std::nullopt, false},
        {{{"list-style-position", "inside"}}, RVCSSListStyleTypeInherit, Inside, std::nullopt, false},
        {{{"list-style-type", "lower-roman"}, {"list-style-position", "nowhere"}, {"list-style-image", "url(a.png)"}},
         RVCSSListStyleTypeLowerRoman, RVCSSListStylePositionInherit, "a.png", false},
        {{{"list-style-image", "none"}}, RVCSSListStyleTypeInherit, Outside, std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.styles.description());
        const RVCSSListStyle list(row.styles);
        EXPECT_EQ(list.type(), row.type);
        EXPECT_EQ(list.position(), row.position);
        EXPECT_EQ(list.imageName(), row.image);
        EXPECT_EQ(list.inherit(), row.inherit);
        // None of the properties in the table sets a start number, so it stays at 1 for each row.
        EXPECT_EQ(list.startingItemNumber(), 1);
    }
}

TEST(ListStyle, OrderingAndRTFWords)
{
    // Kinds stand here as bare integers, so renumbering the constants makes rows fail even where
    // the code goes by their names.
    struct Row {
        std::int64_t kind;
        bool ordered;
        std::int64_t numberType;
        const char* levelMarker;
    };
    // The three answers cannot be derived from one another: 7 and 8 are both ordered, yet their
    // number types are 3 and 23. The values 19 and -1, which have no marker, get 23 and disc as
    // their fallback. A doubled backslash is one character in the string, so kind 3 reads
    // decimal\}) at run time. The sign after the brace is the one that the kind's marker ends
    // with, as in 12).
    const Row rows[] = {
        {0, false, 23, "disc\\}"},           {1, false, 23, "disc\\}"},
        {2, false, 23, "circle\\}"},         {3, true, 0, "decimal\\})"},
        {4, true, 23, "disc\\}"},            {5, false, 23, "disc\\}"},
        {6, false, 23, "square\\}"},         {7, true, 3, "upper-alpha\\}."},
        {8, true, 23, "upper-latin\\}."},    {9, true, 4, "lower-alpha\\}."},
        {10, true, 23, "lower-latin\\}."},   {11, false, 23, "disc\\}"},
        {12, false, 1, "upper-roman\\}."},   {13, false, 2, "lower-roman\\}."},
        {14, false, 23, "diamond\\}"},       {15, false, 23, "check\\}"},
        {16, false, 23, "hyphen\\}"},        {17, false, 23, "disc\\}"},
        {18, false, 23, "disc\\}"},          {19, false, 23, "disc\\}"},
        {-1, false, 23, "disc\\}"},          {RVCSSListStyleTypeInvalid, false, 23, "disc\\}"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(listOf(row.kind, Outside)->isOrdered(), row.ordered) << row.kind;
        EXPECT_EQ(RVCSSListStyle::RTFNumberTypeForLevel(row.kind), row.numberType) << row.kind;
        EXPECT_EQ(RVCSSListStyle::listStyleRTFString(row.kind), row.levelMarker) << row.kind;
    }
}

TEST(ListStyle, EqualityHashAndCopy)
{
    // A fresh object with equal values on each call lets equality be told from identity: a and b
    // compare equal and hash alike although their addresses differ.
    auto base = [] {
        auto list = listOf(RVCSSListStyleTypeDecimal, Outside);
        list->setStartingItemNumber(3);
        return list;
    };
    const auto a = base();
    const auto b = base();
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_NE(a.get(), b.get());

    // Each field makes a difference.
    const std::function<void(RVCSSListStyle&)> changes[] = {
        [](RVCSSListStyle& l) { l.setInherit(true); },
        [](RVCSSListStyle& l) { l.setType(RVCSSListStyleTypeDisc); },
        [](RVCSSListStyle& l) { l.setPosition(Inside); },
        [](RVCSSListStyle& l) { l.setStartingItemNumber(4); },
        [](RVCSSListStyle& l) { l.setImageName(""); },
        [](RVCSSListStyle& l) { l.setImageName("x.png"); },
    };
    // Starting again from base keeps the difference down to a single field. Both operand orders
    // are tried, so a comparison that depends on which side holds the changed value is caught.
    for (const auto& change : changes) {
        auto other = base();
        change(*other);
        EXPECT_FALSE(*a == *other) << other->description();
        EXPECT_FALSE(*other == *a) << other->description();
    }

    // The hash has its documented form, and is the same on every run for the same values.
    a->setImageName(std::nullopt);
    // The running value is multiplied by 31 before the next field is added: 3, then 95, then 2948,
    // then 91388, and the constant brings it to 200495445. The ull suffix makes the arithmetic
    // unsigned and 64 bits wide. A changed multiplier or constant fails here even if equal lists
    // still hash alike.
    const std::uint64_t expected = ((((0 * 31 + 3ull) * 31 + 2) * 31 + 3) * 31 + 0) + 200404057;
    EXPECT_EQ(a->hash(), expected);
    // std::hash returns size_t, so the expected value is cast in the same way to match where that
    // type is narrower than 64 bits.
    EXPECT_EQ(std::hash<RVCSSListStyle>{}(*a), static_cast<std::size_t>(expected));

    // A copy is a new object with the values, except the inherit flag.
    a->setImageName("i.png");
    a->setInherit(true);
    // The fields are compared one at a time because == would be false here: the inherit flag
    // counts in equality, and the copy does not take it over. Setting the flag and the image name
    // beforehand keeps those checks from passing on default values.
    const auto copy = a->copy();
    EXPECT_NE(copy.get(), a.get());
    EXPECT_EQ(copy->type(), a->type());
    EXPECT_EQ(copy->position(), a->position());
    EXPECT_EQ(copy->imageName(), a->imageName());
    EXPECT_EQ(copy->startingItemNumber(), 3);
    EXPECT_FALSE(copy->inherit());
}

TEST(ListStyle, Description)
{
    const auto list = listOf(RVCSSListStyleTypeSquare, Inside);
    // The description contains the object's address, so the expected text has to be made at run
    // time from the same pointer, cast to void as %p requires. The 32 bytes have room for 0x, 16
    // hex digits and the terminator, and snprintf cuts longer output short. In the result, type=6
    // and position=1 are the integers for square and inside.
    char identity[32];
    std::snprintf(identity, sizeof identity, "%p", static_cast<const void*>(list.get()));
    EXPECT_EQ(list->description(), std::string("<RVCSSListStyle ") + identity + " type=6 position=1>");
}

TEST(ListStyleArchive, ListsAndBlocksReadBackWhatTheyWrote)
{
    quill::RVCSSListStyle list;
    // A start number of 4 and an image name are not what a new list has, so leaving either out of
    // the archive would make the comparison fail.
    list.setType(7);
    list.setPosition(2);
    list.setStartingItemNumber(4);
    list.setImageName("dot.png");
    auto listBack = quill::RVCSSListStyle::fromArchive(list.archive());
    EXPECT_TRUE(*listBack == list);

    // The padding is archived as one string, with whole numbers written without decimals. The
    // fractions 1.5 and 0.5 are exact in binary, so rounding does not disturb the comparison after
    // reading back.
    quill::RVTextBlock block({1.5, 2, 3, 4}, quill::RVColor::colorWithRed(1, 0.5, 0));
    EXPECT_EQ(*block.archive().at("padding").string(), "{1.5, 2, 3, 4}");
    auto blockBack = quill::RVTextBlock::fromArchive(block.archive());
    EXPECT_TRUE(*blockBack == block);

    // A block without a background colour has to come back without one, and not with some default
    // colour filled in.
    quill::RVTextBlock bare;
    auto bareBack = quill::RVTextBlock::fromArchive(bare.archive());
    EXPECT_TRUE(*bareBack == bare);
    EXPECT_FALSE(bareBack->backgroundColor());
    // Padding text that cannot be parsed does not make reading fail: the result equals a default
    // block. It is dereferenced directly, so fromArchive has to return an object for such input
    // and not null.
    EXPECT_TRUE(*quill::RVTextBlock::fromArchive({{"padding", "{junk"}}) == bare);
}
