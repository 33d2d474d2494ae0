/*
 * Drives DateFormatter with one fixed instant through its three sources of a format: an explicit
 * pattern, date and time styles, and a template resolved for the locale. The cases are tables of
 * locale, zone and expected text, each run on a newly built formatter so that no setting carries
 * over. Parsing is tested as the reverse path, with strict rejection of incomplete or impossible
 * dates. The last tests cover refused time zones, non-finite dates and one formatter shared by
 * several threads.
 */
#include "platform/foundation/DateFormatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace quill::platform::foundation;
using Style = DateFormatterStyle;

namespace {

// 2023-11-14 22:13:20 UTC, a Tuesday.
constexpr Date Fixed(1700000000);

// Newer ICU puts a narrow no-break space (U+202F) or a no-break space before AM/PM; compare
// with plain spaces so that the expectations hold across ICU versions.
std::string normalised(std::string text)
{
    for (std::string_view space : {"\xE2\x80\xAF", "\xC2\xA0"}) {
        // Searching from the start after each replacement still ends, because a plain space
        // matches neither sequence. The initialiser assigns `at` on each pass, so the condition
        // tests a fresh result.
        for (std::size_t at; (at = text.find(space)) != std::string::npos;)
            text.replace(at, space.size(), " ");
    }
    return text;
}

// Builds a formatter with locale and zone set but no format, leaving the test to choose a pattern,
// style or template. The zone defaults to UTC so that results don't depend on the machine's own
// zone.
DateFormatter formatter(std::string_view locale, std::string_view zone = "UTC")
{
    DateFormatter f;
    f.setLocale(locale);
    EXPECT_TRUE(f.setTimeZone(zone));
    return f;
}

} // namespace

TEST(DateFormatter, FixedPatterns)
{
    // Expected values follow from 22:13:20 UTC. GMT+05:30 gives 27:43, which wraps to 03:43 on the
    // next day. Going back 330 days from 14 November, day 318 of 2023, lands twelve days before 31
    // December 2022, on the 19th. In a pattern, quotes enclose literal text and a doubled quote
    // stands for one apostrophe.
    struct Case {
        std::string locale;
        std::string zone;
        std::string pattern;
        Date date;
        std::string expected;
    } cases[] = {
        {"en_US", "UTC", "yyyy-MM-dd HH:mm", Fixed, "2023-11-14 22:13"},
        {"en_US", "UTC", "EEEE, d MMMM yyyy", Fixed, "Tuesday, 14 November 2023"},
        {"de_DE", "UTC", "EEEE, d. MMMM yyyy", Fixed, "Dienstag, 14. November 2023"},
        {"en_US", "UTC", "HH:mm:ss.SSS", Fixed.dateByAddingTimeInterval(0.25), "22:13:20.250"},
        {"en_US", "UTC", "'T'HH 'o''clock'", Fixed, "T22 o'clock"},
        {"en_US", "Europe/Berlin", "yyyy-MM-dd HH:mm xxx", Fixed, "2023-11-14 23:13 +01:00"},
        {"en_US", "America/New_York", "yyyy-MM-dd HH:mm xxx", Fixed, "2023-11-14 17:13 -05:00"},
        {"en_US", "GMT+05:30", "HH:mm", Fixed, "03:43"},
        {"en_US", "UTC", "yyyy-MM-dd", Date(-86400), "1969-12-31"},
        {"de_DE", "UTC", "d. MMMM", Date(1700000000 - 86400 * 330), "19. Dezember"},
    };
    for (const auto& c : cases) {
        DateFormatter f = formatter(c.locale, c.zone);
        f.setDateFormat(c.pattern);
        // The pattern has to read back exactly as it was set, not rewritten for the locale.
        EXPECT_EQ(f.dateFormat(), c.pattern);
        EXPECT_EQ(f.stringFromDate(c.date), c.expected) << c.locale << " " << c.zone << " " << c.pattern;
    }
}

TEST(DateFormatter, StylesFollowTheLocale)
{
    // None for one part leaves that part out, and None for both gives an empty string. With both
    // parts set, the locale also supplies the joining text, as in "14.11.2023, 22:13".
    struct Case {
        std::string locale;
        Style date;
        Style time;
        std::string expected;
    } cases[] = {
        {"en_US", Style::Short, Style::None, "11/14/23"},
        {"en_US", Style::Medium, Style::None, "Nov 14, 2023"},
        {"en_US", Style::Long, Style::None, "November 14, 2023"},
        {"en_US", Style::Full, Style::None, "Tuesday, November 14, 2023"},
        {"en_US", Style::None, Style::Short, "10:13 PM"},
        {"en_US", Style::None, Style::Medium, "10:13:20 PM"},
        {"de_DE", Style::Short, Style::None, "14.11.23"},
        {"de_DE", Style::Medium, Style::None, "14.11.2023"},
        {"de_DE", Style::Long, Style::None, "14. November 2023"},
        {"de_DE", Style::Full, Style::None, "Dienstag, 14. November 2023"},
        {"de_DE", Style::None, Style::Short, "22:13"},
        {"de_DE", Style::None, Style::Medium, "22:13:20"},
        {"de_DE", Style::Medium, Style::Short, "14.11.2023, 22:13"},
        {"en_US", Style::None, Style::None, ""},
    };
    for (const auto& c : cases) {
        DateFormatter f = formatter(c.locale);
        f.setDateStyle(c.date);
        f.setTimeStyle(c.time);
        EXPECT_EQ(normalised(f.stringFromDate(Fixed)), c.expected)
            << c.locale << " " << int(c.date) << "/" << int(c.time) << " pattern " << f.dateFormat();
    }

    // A new formatter has no format at all.
    EXPECT_EQ(DateFormatter().stringFromDate(Fixed), "");

    // Styles are redone for a new locale; a fixed pattern is not.
    DateFormatter f = formatter("en_US");
    // The style is chosen before the locale changes, so the German result proves that setLocale
    // rebuilds the pattern from the stored style.
    f.setDateStyle(Style::Long);
    f.setLocale("de_DE");
    EXPECT_EQ(f.stringFromDate(Fixed), "14. November 2023");
    // An explicit pattern replaces the style. After the switch back to en_US the pattern stays
    // "MMMM", while the month name it produces follows the new locale.
    f.setDateFormat("MMMM");
    f.setLocale("en_US");
    EXPECT_EQ(f.dateFormat(), "MMMM");
    EXPECT_EQ(f.stringFromDate(Fixed), "November");
}

TEST(DateFormatter, TemplatesBecomeTheLocalesPattern)
{
    // A template names only the wanted fields; their order and punctuation come from the locale.
    // So "yMMMd" gives "Nov 14, 2023" in en_US but "14. Nov. 2023" in de_DE.
    struct Case {
        std::string locale;
        std::string skeleton;
        std::string expected;
    } cases[] = {
        {"en_US", "yMMMd", "Nov 14, 2023"},
        {"de_DE", "yMMMd", "14. Nov. 2023"},
        {"en_US", "yMd", "11/14/2023"},
        {"de_DE", "yMd", "14.11.2023"},
        {"en_US", "Hm", "22:13"},
        {"en_US", "hm", "10:13 PM"},
        {"de_DE", "MMMMEEEEd", "Dienstag, 14. November"},
    };
    for (const auto& c : cases) {
        DateFormatter f = formatter(c.locale);
        f.setLocalizedDateFormatFromTemplate(c.skeleton);
        EXPECT_EQ(normalised(f.stringFromDate(Fixed)), c.expected)
            << c.locale << " " << c.skeleton << " pattern " << f.dateFormat();
    }
    DateFormatter f = formatter("en_US");
    f.setLocalizedDateFormatFromTemplate("yMMMd");
    // The resolved pattern is what dateFormat answers, not the template that was passed in.
    EXPECT_EQ(f.dateFormat(), "MMM d, y");
}

TEST(DateFormatter, ParsesWholeStringsStrictly)
{
    // Text has to match the pattern to its end, and fields have to be in range: 30 February is
    // refused, not rolled over into March. The zone decides the instant, so 23:13:20 in Berlin and
    // 22:13:20 in UTC are both 1700000000.
    struct Case {
        std::string zone;
        std::string text;
        std::optional<double> expected;
    } cases[] = {
        {"UTC", "2023-11-14 22:13:20", 1700000000},
        {"Europe/Berlin", "2023-11-14 23:13:20", 1700000000},
        {"UTC", "1969-12-31 00:00:00", -86400},
        {"UTC", "", std::nullopt},
        {"UTC", "2023-11-14", std::nullopt},
        {"UTC", "2023-11-14 22:13:20 and more", std::nullopt},
        {"UTC", "2023-02-30 00:00:00", std::nullopt},
        {"UTC", "2023-13-01 00:00:00", std::nullopt},
        {"UTC", "2023-11-14 25:00:00", std::nullopt},
        {"UTC", "yesterday", std::nullopt},
        {"UTC", "2023-11-14 22:13:20\xFF", std::nullopt},
    };
    for (const auto& c : cases) {
        DateFormatter f = formatter("en_US", c.zone);
        f.setDateFormat("yyyy-MM-dd HH:mm:ss");
        std::optional<Date> parsed = f.dateFromString(c.text);
        // Checks presence on both sides first, since the expected value is dereferenced below only
        // when a date was parsed.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->timeIntervalSince1970(), *c.expected) << c.text;
        }
    }

    DateFormatter german = formatter("de_DE");
    german.setDateFormat("d. MMMM yyyy");
    ASSERT_TRUE(german.dateFromString("14. November 2023"));
    // Fields absent from the pattern count as midnight: 1700000000 less 80000 seconds (22:13:20)
    // is 1699920000.
    EXPECT_EQ(german.dateFromString("14. November 2023")->timeIntervalSince1970(), 1699920000);
    EXPECT_FALSE(DateFormatter().dateFromString("2023-11-14"));
}

TEST(DateFormatter, RefusesUnknownTimeZonesAndOddDates)
{
    DateFormatter f = formatter("en_US", "Europe/Berlin");
    Error error;
    // A refused zone has to leave the previous one in place, which the timeZone check below
    // confirms after two failed calls.
    EXPECT_FALSE(f.setTimeZone("Mars/Olympus_Mons", &error));
    EXPECT_NE(error.message.find("Mars/Olympus_Mons"), std::string::npos) << error.message;
    EXPECT_FALSE(f.setTimeZone(""));
    EXPECT_EQ(f.timeZone(), "Europe/Berlin");

    f.setDateFormat("yyyy");
    // NaN and infinity have no calendar date, so they format as empty text. The ordinary date
    // after them shows that the formatter still works.
    EXPECT_EQ(f.stringFromDate(Date(std::numeric_limits<double>::quiet_NaN())), "");
    EXPECT_EQ(f.stringFromDate(Date(std::numeric_limits<double>::infinity())), "");
    EXPECT_EQ(f.stringFromDate(Fixed), "2023");

    DateFormatter defaults;
    // Without any setter called, locale and zone already have values; their content depends on the
    // machine, so only non-emptiness is checked.
    EXPECT_FALSE(defaults.locale().empty());
    EXPECT_FALSE(defaults.timeZone().empty());
}

TEST(DateFormatter, FormatsFromSeveralThreads)
{
    // One formatter is shared by six threads and configured before they start; the threads only
    // format and parse.
    DateFormatter f = formatter("de_DE");
    f.setDateFormat("yyyy-MM-dd HH:mm:ss");
    std::vector<std::thread> threads;
    std::vector<bool> ok(6, true);
    for (std::size_t t = 0; t < ok.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Thread t covers offsets t * 1000 to t * 1000 + 199, so no two threads use the
                // same date and a result mixed up between threads shows as a mismatch. Whole
                // seconds matter because the pattern has no fraction to carry through the round
                // trip.
                Date date = Fixed.dateByAddingTimeInterval(double(t * 1000 + i));
                std::optional<Date> back = f.dateFromString(f.stringFromDate(date));
                if (!back || *back != date)
                    ok[t] = false;
            }
        });
    // The results are read only after the joins, when no thread can still write to them.
    for (auto& t : threads)
        t.join();
    for (bool b : ok)
        EXPECT_TRUE(b);
}
