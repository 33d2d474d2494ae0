/*
 * Exercises RegularExpression from compiling a pattern, through searching a range of text, to
 * replacing matches by a template. Most tests are tables whose expected ranges are written as
 * strings, so one comparison covers the number, order and position of the matches. Positions and
 * lengths count UTF-16 code units. Searches that fail are told apart from searches that find
 * nothing by an Error or by the result of enumerateMatches, and the last test shares one compiled
 * expression between threads.
 */
#include "platform/foundation/RegularExpression.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quill::platform::foundation;
using Options = RegularExpression::Options;

namespace {

// The location of a range that does not exist; the tests expect a length of 0 beside it.
constexpr std::size_t NF = Range::NotFound;

// Uses EXPECT because gtest's fatal assertions cannot return from a function with a result. After
// a bad pattern it therefore returns null, and a caller must assert on that before it goes on if
// the pattern might fail.
std::shared_ptr<const RegularExpression> compile(std::u16string_view pattern,
                                                 Options options = Options::None)
{
    Error error;
    auto re = RegularExpression::create(pattern, options, &error);
    EXPECT_TRUE(re) << utf8(pattern) << ": " << error.message;
    return re;
}

Range whole(std::u16string_view text) { return Range{0, text.size()}; }

// Passes no Error, so a search that failed and one that found nothing both come back as an empty
// list here.
std::vector<Range> matchRanges(const RegularExpression& re, std::u16string_view text, Range range)
{
    std::vector<Range> out;
    for (const auto& m : re.matchesInString(text, range))
        out.push_back(m.range());
    return out;
}

// Writes ranges back to back as {location,length}, for example "{1,3}{4,0}". No matches give an
// empty string, which is what "" means in the tables below.
std::string show(const std::vector<Range>& ranges)
{
    std::string s;
    for (Range r : ranges)
        s += "{" + (r.location == NF ? std::string("NF") : std::to_string(r.location)) + "," +
             std::to_string(r.length) + "}";
    return s;
}

} // namespace

TEST(RegularExpression, BadPatternsFailWithReasonAndOffset)
{
    // An unclosed group is noticed only at the end, so "(abc" reports offset 4, its length. In the
    // last case the offset restarts on the second line, where "(b" gives 2. Where only "offset" is
    // expected, the exact position is left open.
    struct Case {
        std::u16string pattern;
        std::string reason;
        std::string where;
    } cases[] = {
        {u"(abc", "unbalanced parenthesis", "offset 4"},
        {u"abc[d", "missing closing bracket", "offset 5"},
        {u"a{3,1}", "interval maximum below its minimum", "offset"},
        {u"(a)\\2", "back reference", "offset"},
        {u"*a", "syntax error", "offset 1"},
        {u"a\n(b", "unbalanced parenthesis", "line 2, offset 2"},
    };
    // The message must also quote the start of the pattern, so a log entry shows which expression
    // failed.
    for (const auto& c : cases) {
        Error error;
        auto re = RegularExpression::create(c.pattern, Options::AllowCommentsAndWhitespace, &error);
        EXPECT_FALSE(re) << utf8(c.pattern);
        EXPECT_EQ(error.domain, RegularExpression::ErrorDomain);
        EXPECT_EQ(error.code, RegularExpression::InvalidPattern);
        EXPECT_NE(error.message.find(c.reason), std::string::npos) << error.message;
        EXPECT_NE(error.message.find(c.where), std::string::npos) << error.message;
        EXPECT_NE(error.message.find(utf8(c.pattern.substr(0, 3))), std::string::npos) << error.message;
    }

    Error error;
    // The UTF-8 overload refuses an ill-formed pattern outright. Ill-formed bytes in the searched
    // text are treated differently: replacement accepts them, as a later test shows.
    EXPECT_FALSE(RegularExpression::create(std::string_view("a\xFF"), Options::None, &error));
    EXPECT_NE(error.message.find("not valid UTF-8"), std::string::npos) << error.message;
    EXPECT_FALSE(RegularExpression::create(std::string_view("(")));  // no error wanted: no crash

    // The pattern is kept in UTF-16 whichever overload created it. The group count leaves out
    // group 0, the whole match.
    auto re = RegularExpression::create(std::string_view("(\xC3\xA9)+"));
    ASSERT_TRUE(re);
    EXPECT_EQ(re->pattern(), u"(\u00E9)+");
    EXPECT_EQ(re->numberOfCaptureGroups(), 1u);
}

TEST(RegularExpression, OptionsChangeWhatMatches)
{
    // Most rows form pairs in which only the option changes, so a difference in result comes from
    // the option alone. For "don't", the plain rule sees a boundary between n and the apostrophe,
    // while the Unicode rule takes the whole as one word.
    struct Case {
        std::u16string pattern;
        Options options;
        std::u16string text;
        std::string expected;
    } cases[] = {
        {u"abc", Options::None, u"xABC", ""},
        {u"abc", Options::CaseInsensitive, u"xABC", "{1,3}"},
        {u"a b # comment", Options::None, u"ab", ""},
        {u"a b # comment", Options::AllowCommentsAndWhitespace, u"ab", "{0,2}"},
        {u"a.c", Options::None, u"abc a.c", "{0,3}{4,3}"},
        {u"a.c", Options::IgnoreMetacharacters, u"abc a.c", "{4,3}"},
        {u"A.C", Options::IgnoreMetacharacters | Options::CaseInsensitive, u"abc a.c", "{4,3}"},
        {u"a.c", Options::None, u"a\nc", ""},
        {u"a.c", Options::DotMatchesLineSeparators, u"a\nc", "{0,3}"},
        {u"^b$", Options::None, u"a\nb\nc", ""},
        {u"^b$", Options::AnchorsMatchLines, u"a\nb\nc", "{2,1}"},
        {u"^b$", Options::AnchorsMatchLines, u"a\rb\u2028c", "{2,1}"},
        {u"^b$", Options::AnchorsMatchLines | Options::UseUnixLineSeparators, u"a\rb\u2028c", ""},
        {u"^b$", Options::AnchorsMatchLines | Options::UseUnixLineSeparators, u"a\nb\nc", "{2,1}"},
        {u"n\\b", Options::None, u"don't", "{2,1}"},
        {u"n\\b", Options::UseUnicodeWordBoundaries, u"don't", ""},
    };
    for (const auto& c : cases) {
        auto re = compile(c.pattern, c.options);
        ASSERT_TRUE(re);
        EXPECT_EQ(show(matchRanges(*re, c.text, whole(c.text))), c.expected)
            << utf8(c.pattern) << " over " << utf8(c.text);
    }
}

TEST(RegularExpression, EmptyMatchesAdvanceByWholeCharacters)
{
    // After an empty match the search must move on or it would never end, and it must not stop
    // inside a surrogate pair. The emoji takes two units, so the empty pattern matches at 0, 2 and
    // 3 but not at 1. A non-empty match may be followed by an empty one at its end, as at 4 in
    // "baaa".
    struct Case {
        std::u16string pattern;
        std::u16string text;
        std::string expected;
    } cases[] = {
        {u"a*", u"baaa", "{0,0}{1,3}{4,0}"},
        {u"a*", u"", "{0,0}"},
        {u"", u"\U0001F600a", "{0,0}{2,0}{3,0}"},
        {u"x*", u"\U0001F600\U0001F600", "{0,0}{2,0}{4,0}"},
        {u".", u"\U0001F600a", "{0,2}{2,1}"},
        {u"\\b", u"ab cd", "{0,0}{2,0}{3,0}{5,0}"},
    };
    for (const auto& c : cases) {
        auto re = compile(c.pattern);
        EXPECT_EQ(show(matchRanges(*re, c.text, whole(c.text))), c.expected)
            << utf8(c.pattern) << " over " << utf8(c.text);
    }
}

TEST(RegularExpression, SearchRangeActsAsOpaqueAnchoringRegion)
{
    // By default a range behaves as if it were the whole text. Look-behind still works within it:
    // over {3,3}, "(?<=a)bc" sees the "a" at 3 and matches at 4, while the "c" at 2 stays hidden.
    const std::u16string text = u"abcabc";
    struct Case {
        std::u16string pattern;
        Range range;
        std::string expected;
    } cases[] = {
        {u"^abc", {3, 3}, "{3,3}"},            // ^ matches at the range start
        {u"abc$", {0, 3}, "{0,3}"},            // $ matches at the range end
        {u"(?<=c)abc", {3, 3}, ""},            // look-behind does not see before the range
        {u"(?<!c)abc", {3, 3}, "{3,3}"},
        {u"(?<=a)bc", {3, 3}, "{4,2}"},
        {u"abc(?=a)", {0, 3}, ""},             // look-ahead does not see after it
        {u"\\babc", {3, 3}, "{3,3}"},          // the range start is a word boundary
        {u"c", {0, 2}, ""},                    // no match crosses the range end
        {u"bca", {1, 4}, "{1,3}"},
        {u"abc", {0, 6}, "{0,3}{3,3}"},
        {u"x*", {6, 0}, "{6,0}"},              // an empty range at the end still matches empty
    };
    for (const auto& c : cases) {
        auto re = compile(c.pattern);
        EXPECT_EQ(show(matchRanges(*re, text, c.range)), c.expected) << utf8(c.pattern);
    }
}

TEST(RegularExpression, ASearchThatSeesTheSurroundingTextStillKeepsToItsRange)
{
    // The newline is at 3, so the line "abcabc" starts at 4 and its second "abc" at 7. The ranges
    // begin at these places to show whether the text before them is seen.
    const std::u16string text = u"abc\nabcabc";
    RegularExpression::SearchOptions seeing;
    seeing.seeSurroundingText = true;
    struct Case {
        std::u16string pattern;
        Range range;
        std::string expected;
    } cases[] = {
        {u"^abc", {4, 6}, "{4,3}"},          // the range starts at a line start
        {u"^abc", {7, 3}, ""},               // here it does not
        {u"abc$", {4, 3}, ""},               // nor does it end at a line end
        {u"(?<=c)abc", {7, 3}, "{7,3}"},     // look-behind sees before it
        {u"\\babc", {7, 3}, ""},            // no word boundary inside "cabc"
        {u"a", {4, 5}, "{4,1}{7,1}"},        // matches stay inside it (the matcher's stack
        {u"[ac]", {5, 2}, "{6,1}"},          // limit is set before the region)
    };
    for (const auto& c : cases) {
        // Without AnchorsMatchLines, "^" would match only at the start of the text, and the first
        // case could not succeed at 4.
        auto re = compile(c.pattern, Options::AnchorsMatchLines);
        std::vector<Range> found;
        Error error;
        // Enumerating to the end counts as success even with no matches, so the cases that expect
        // "" must return true as well.
        EXPECT_TRUE(re->enumerateMatches(text, c.range, seeing, [&](const TextCheckingResult& r, bool&) { found.push_back(r.range()); }, &error))
            << error.message;
        EXPECT_EQ(show(found), c.expected) << utf8(c.pattern);
    }

    // A budget of its own stops a runaway search sooner than the default.
    auto runaway = compile(u"(a+)+$");
    // A run of n letters can be split between the two nested quantifiers in 2^(n-1) ways, and the
    // final "b" makes every one fail. Forty letters are enough to exceed a time limit without a
    // long text.
    const std::u16string nearMiss = std::u16string(40, u'a') + u"b";
    RegularExpression::SearchOptions small;
    small.timeLimitSteps = 1;
    Error error;
    EXPECT_FALSE(runaway->enumerateMatches(nearMiss, whole(nearMiss), small, [](const TextCheckingResult&, bool&) {}, &error));
    EXPECT_EQ(error.code, RegularExpression::TimeLimitExceeded);
}

TEST(RegularExpression, ResultsReportGroupsAndAbsentGroups)
{
    // Four ranges are reported for three groups, since index 0 is the whole match. On "b" neither
    // group 1 nor the optional group 3 takes part, yet both keep their index.
    auto re = compile(u"(a)|(b)(c)?");
    const std::u16string text = u"xba";
    auto matches = re->matchesInString(text, whole(text));
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].numberOfRanges(), 4u);
    EXPECT_EQ(show({matches[0].range(), matches[0].rangeAtIndex(1), matches[0].rangeAtIndex(2),
                    matches[0].rangeAtIndex(3)}),
              "{1,1}{NF,0}{1,1}{NF,0}");
    EXPECT_EQ(show({matches[1].rangeAtIndex(1), matches[1].rangeAtIndex(2)}), "{2,1}{NF,0}");
    // An index beyond the groups gives the same answer as a group that took no part, so the range
    // alone cannot tell the two apart.
    EXPECT_EQ(matches[0].rangeAtIndex(99), (Range{NF, 0}));
    EXPECT_EQ(TextCheckingResult().range(), (Range{NF, 0}));

    EXPECT_EQ(re->numberOfMatchesInString(text, whole(text)), 2u);
    EXPECT_EQ(re->rangeOfFirstMatchInString(text, whole(text)), (Range{1, 1}));
    EXPECT_EQ(re->rangeOfFirstMatchInString(text, {0, 1}), (Range{NF, 0}));
    EXPECT_FALSE(re->firstMatchInString(u"xyz", {0, 3}));
    EXPECT_EQ(re->firstMatchInString(text, {2, 1})->range(), (Range{2, 1}));

    // Setting stop ends the search after the first match, and the call still returns true: a stop
    // asked for by the block is not a failure.
    std::vector<Range> seen;
    EXPECT_TRUE(re->enumerateMatches(text, whole(text), [&](const TextCheckingResult& r, bool& stop) {
        seen.push_back(r.range());
        stop = true;
    }));
    EXPECT_EQ(show(seen), "{1,1}");
}

TEST(RegularExpression, RangeOutsideTheTextIsRefused)
{
    auto re = compile(u"a");
    const std::u16string text = u"aaa";
    // An empty range at 4 is refused because it starts past the end of three units; one starting
    // exactly at the end is allowed, as the {6,0} case above shows.
    for (Range range : {Range{0, 4}, Range{4, 0}, Range{NF, 0}, Range{2, NF}}) {
        Error error;
        EXPECT_TRUE(re->matchesInString(text, range, &error).empty());
        EXPECT_EQ(error.code, RegularExpression::RangeOutOfBounds) << error.message;
        EXPECT_NE(error.message.find("length 3"), std::string::npos) << error.message;
        // A caller that passes no Error gets the not-found range, a count of 0 and unchanged text,
        // so a refused range looks like one without matches.
        EXPECT_EQ(re->rangeOfFirstMatchInString(text, range), (Range{NF, 0}));
        std::u16string copy = text;
        EXPECT_EQ(re->replaceMatchesInString(copy, range, u"b"), 0u);
        EXPECT_EQ(copy, text);
        EXPECT_EQ(re->stringByReplacingMatchesInString(text, range, u"b"), text);
    }
}

TEST(RegularExpression, TemplatesInsertGroupsAndEscapes)
{
    // A backslash makes the next character literal, and one at the end of the template stands for
    // itself, as does a dollar sign with no digit after it. In "baaa", "a*" matches empty at 0,
    // then "aaa", then empty at 4, which gives "-b--".
    struct Case {
        std::u16string pattern;
        std::u16string text;
        std::u16string templ;
        std::u16string expected;
    } cases[] = {
        {u"(\\w+) (\\w+)", u"hello world!", u"$2 $1", u"world hello!"},
        {u"o", u"foo", u"[$0]", u"f[o][o]"},
        {u"(o)", u"fo", u"\\$1", u"f$1"},
        {u"(o)", u"fo", u"\\\\$1", u"f\\o"},
        {u"(o)", u"fo", u"\\x", u"fx"},
        {u"(o)", u"fo", u"end\\", u"fend\\"},
        {u"(o)", u"fo", u"$", u"f$"},
        {u"(o)", u"fo", u"$x$", u"f$x$"},
        {u"(o)(p)", u"op", u"$12", u"o2"},      // digits stop where the group number would exceed 2
        {u"(o)(p)", u"op", u"$3", u""},         // a group beyond the count inserts nothing
        {u"(x)?b", u"b", u"[$1]", u"[]"},       // a group that took no part inserts nothing
        {u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", u"abcdefghijkl", u"$12$120$1$13", u"ll0a"},
        {u"o", u"o", u"$1$01", u"o1"},         // no groups: "$1" is out of range, "$01" is $0 then 1
        {u"a*", u"baaa", u"-", u"-b--"},
        {u".", u"\U0001F600!", u"<$0>", u"<\U0001F600><!>"},
        {u"z", u"abc", u"$0", u"abc"},
    };
    for (const auto& c : cases) {
        auto re = compile(c.pattern);
        EXPECT_EQ(re->stringByReplacingMatchesInString(c.text, whole(c.text), c.templ), c.expected)
            << utf8(c.pattern) << " / " << utf8(c.templ);
        // The in-place and the copying form must agree, and the returned count must equal what a
        // plain search over the original text finds.
        std::u16string inPlace = c.text;
        std::size_t count = re->replaceMatchesInString(inPlace, whole(inPlace), c.templ);
        EXPECT_EQ(inPlace, c.expected);
        EXPECT_EQ(count, re->numberOfMatchesInString(c.text, whole(c.text)));
    }
}

TEST(RegularExpression, ReplacementKeepsTextOutsideTheRange)
{
    // The range start acts as an anchor here too, so only the "a" at 4 changes, and the four units
    // before it are kept.
    auto re = compile(u"^a");
    std::u16string text = u"aaa aaa";
    EXPECT_EQ(re->replaceMatchesInString(text, {4, 3}, u"b"), 1u);
    EXPECT_EQ(text, u"aaa baa");

    auto any = compile(u"a");
    // Units 2 to 4 are "a a". Both letters are doubled, and the two on either side are copied as
    // they are.
    EXPECT_EQ(any->stringByReplacingMatchesInString(u"aaa aaa", {2, 3}, u"$0$0"), u"aaaa aaaa");
}

TEST(RegularExpression, EscapedTemplateAndPatternAreLiteral)
{
    // Holds every ASCII character except NUL, then separators and a mark that count as white space
    // in patterns, a surrogate pair, and text that looks like a template reference.
    std::u16string tricky;
    for (char16_t c = 1; c < 0x80; ++c)
        tricky.push_back(c);
    tricky += u"\u0085\u200E\u2028\u2029\U0001F600 $1 \\$0";

    auto dot = compile(u".+", Options::DotMatchesLineSeparators);
    // Replacing a single "x" by the escaped template must give back the string unit for unit,
    // which proves that nothing in it was read as a reference or an escape.
    const std::u16string templ = RegularExpression::escapedTemplateForString(tricky);
    EXPECT_EQ(dot->stringByReplacingMatchesInString(u"x", {0, 1}, templ), tricky);
    EXPECT_EQ(RegularExpression::escapedTemplateForString(std::string_view("$1\\")), "\\$1\\\\");

    const std::u16string pattern = RegularExpression::escapedPatternForString(tricky);
    for (Options options : {Options::None, Options::AllowCommentsAndWhitespace,
                            Options::CaseInsensitive | Options::AnchorsMatchLines}) {
        auto re = compile(pattern, options);
        ASSERT_TRUE(re);
        const std::u16string text = u"<" + tricky + u">";
        // The brackets put around the text shift the only match to 1, so a pattern that matched
        // too much or too little would show in the range.
        EXPECT_EQ(show(matchRanges(*re, text, whole(text))), show({Range{1, tricky.size()}}));
    }
    EXPECT_EQ(RegularExpression::escapedPatternForString(u"word 1"), u"word\\ 1");
    EXPECT_EQ(RegularExpression::escapedPatternForString(std::string_view("a.b\xC3\xA9")),
              "a\\.b\xC3\xA9");
}

TEST(RegularExpression, Utf8ReplacementCopiesIllFormedBytesThrough)
{
    struct Case {
        std::string pattern;
        std::string text;
        std::string templ;
        std::string expected;
    } cases[] = {
        {"b", "a\xFF" "b", "B", "a\xFF" "B"},
        {"\xC3\xA9+", "caf\xC3\xA9\xC3\xA9!", "[$0]", "caf[\xC3\xA9\xC3\xA9]!"},
        {"(\\w+)@(\\w+)", "me@home, \xE4\xB8\xAD@x", "$2 at $1", "home at me, x at \xE4\xB8\xAD"},
        {".", "\xF0\x9F\x98\x80", "x", "x"},
        {"\\uFFFD", "a\xC0" "b", "?", "a?b"},
        {"z", "", "y", ""},
    };
    for (const auto& c : cases) {
        auto re = RegularExpression::create(std::string_view(c.pattern));
        ASSERT_TRUE(re) << c.pattern;
        EXPECT_EQ(re->stringByReplacingMatchesInString(std::string_view(c.text), c.templ), c.expected)
            << c.pattern;
    }
}

TEST(RegularExpression, RunawayPatternsStopCleanly)
{
    // Nested quantifiers over a near miss: exponential backtracking without a limit.
    auto re = compile(u"(a+)+$");
    // The first four letters fail quickly, because a space follows them and not the end. The
    // search then gets stuck in the long run, so the limit is reached before the block has been
    // called.
    std::u16string text = u"aaaa " + std::u16string(40, u'a') + u"b";
    Error error;
    std::vector<Range> seen;
    EXPECT_FALSE(re->enumerateMatches(text, whole(text), [&](const TextCheckingResult& r, bool&) {
        seen.push_back(r.range());
    }, &error));
    EXPECT_EQ(error.code, RegularExpression::TimeLimitExceeded) << error.message;
    EXPECT_NE(error.message.find("time limit"), std::string::npos);
    EXPECT_TRUE(seen.empty());

    std::u16string copy = text;
    Error replaceError;
    // Replacement is all or nothing: when the search runs out of time the count is 0 and the
    // string keeps its old contents.
    EXPECT_EQ(re->replaceMatchesInString(copy, whole(copy), u"x", &replaceError), 0u);
    EXPECT_EQ(copy, text);
    EXPECT_EQ(replaceError.code, RegularExpression::TimeLimitExceeded);

    // Deep backtracking state over long text runs into the memory limit instead.
    auto deep = compile(u"(?:a|b)*c");
    // Each turn of the group leaves a state to go back to, so four million letters use up memory
    // for backtracking long before the missing "c" is noticed.
    std::u16string longText(4'000'000, u'a');
    Error stackError;
    // The range is the same as for no match, so only the error code shows that the search was cut
    // off.
    EXPECT_EQ(deep->rangeOfFirstMatchInString(longText, whole(longText), &stackError), (Range{NF, 0}));
    EXPECT_EQ(stackError.code, RegularExpression::StackLimitExceeded) << stackError.message;
}

TEST(RegularExpression, OneExpressionServesManyThreads)
{
    auto re = compile(u"(\\w+)@(\\w+)");
    std::vector<std::u16string> texts;
    for (int i = 0; i < 8; ++i) {
        std::u16string text;
        for (int j = 0; j <= i * 50; ++j)
            text += u"user" + utf16(std::to_string(j)) + u"@host, ";
        texts.push_back(text);
    }
    // Sized before the threads start, so that each thread writes only its own element and no
    // vector has to move its storage while they run.
    std::vector<std::size_t> counts(texts.size());
    std::vector<std::u16string> replaced(texts.size());
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while the threads run;
    // everything else is shared by reference and outlives them, since they are joined below.
    for (std::size_t i = 0; i < texts.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                counts[i] = re->numberOfMatchesInString(texts[i], whole(texts[i]));
                replaced[i] = re->stringByReplacingMatchesInString(texts[i], whole(texts[i]), u"$2");
            }
        });
    for (auto& t : threads)
        t.join();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The inner loop above includes its upper bound, so text i holds i * 50 + 1 addresses,
        // from 1 up to 351.
        EXPECT_EQ(counts[i], i * 50 + 1);
        // Each address shrinks to "host", and the comma and space after it lie outside the match
        // and stay, which makes six units for each.
        EXPECT_EQ(replaced[i].size(), (i * 50 + 1) * std::u16string(u"host, ").size());
    }
}
