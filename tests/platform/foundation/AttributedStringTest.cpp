/*
 * Checks attribute values and attributed strings, mostly by printing a string's runs as text and
 * comparing that with the expected text. The small object types supply the two sorts of equality,
 * by content and by identity, that decide whether neighbouring runs merge. Tests build a string
 * from pieces, edit it and print it; tables of cases name the rule each row stands for. Further
 * on, random edits are held against a model with one dictionary per character, several threads
 * read one string, and equal dictionaries are checked to become one shared object.
 */
#include "platform/foundation/AttributedString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace quill::platform::foundation;

namespace {

// A value type: equal when the components are.
class TestColor : public Object {
public:
    explicit TestColor(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    bool isEqual(const Object& other) const override
    {
        // The result is null when the types don't match, so a colour never equals a list.
        const TestColor* color = sameType(*this, other);
        return color && color->name_ == name_;
    }
    // Uses the one field that isEqual compares. Equal colours must hash alike, or equal
    // dictionaries made apart would not be found as one.
    std::size_t hash() const override { return std::hash<std::string>{}(name_); }

private:
    std::string name_;
};

// A kind of colour: asked for as a colour, it is one.
class TestShade : public TestColor {
public:
    using TestColor::TestColor;
};

// An identity type: two lists are two lists, whatever they hold.
class TestList : public Object {
public:
    // Neither isEqual nor hash is overridden here, so the base class decides, and the tests count
    // on two lists with the same marker being unequal.
    explicit TestList(std::string marker) : marker_(std::move(marker)) {}
    const std::string& marker() const { return marker_; }

private:
    std::string marker_;
};

// Makes a new object on each call. Two calls with "red" give equal values at different addresses,
// so runs that merge must have been compared by content.
AttributeValue color(const std::string& name) { return std::make_shared<TestColor>(name); }

// Prints by the stored kind: 1, true and 1.0 compare equal but come out as 1, true and 1.000000.
// The expected texts can thus show which of several equal values a run kept.
std::string describe(const AttributeValue& value)
{
    if (const std::string* s = value.string())
        return *s;
    if (value.isBool())
        return value.boolValue() ? "true" : "false";
    if (value.isInteger())
        return std::to_string(value.integerValue());
    if (value.isDouble())
        return std::to_string(value.doubleValue());
    // A shade is a colour too and is printed like one.
    if (auto c = value.as<TestColor>())
        return "#" + c->name();
    if (auto l = value.as<TestList>())
        return "list:" + l->marker();
    return "?";
}

std::string describe(const AttributeDictionary& attributes)
{
    std::string out = "{";
    for (const auto& [name, value] : attributes) {
        // The text starts out as the brace alone, so a length above 1 means an entry is already
        // there and a comma is due.
        if (out.size() > 1)
            out += ",";
        out += name + "=" + describe(value);
    }
    return out + "}";
}

// Each run as its characters followed by its attributes: "ab{b=1}cd{}".
std::string runs(const AttributedString& string)
{
    std::string out;
    // With this option the stored runs are reported one by one. Equal neighbours that failed to
    // merge would show as "ab{b=1}cd{b=1}" instead of "abcd{b=1}".
    string.enumerateAttributesInRange(Range{0, string.length()}, AttributedString::LongestEffectiveRangeNotRequired,
                                      [&](const AttributeDictionary& attributes, Range range, bool&) {
                                          // Ranges count UTF-16 units, so the text is cut in that
                                          // form and turned into UTF-8 afterwards.
                                          out += utf8(std::u16string_view(string.string()).substr(range.location, range.length));
                                          out += describe(attributes);
                                      });
    return out;
}

// "ab{b=1}cd{}" with values given by name; the inverse of `runs` for the values used in tests.
MutableAttributedString build(std::vector<std::pair<std::string, AttributeDictionary>> pieces)
{
    // Pieces with equal attributes side by side end up in one run, so a test that needs separate
    // runs must give them different attributes.
    MutableAttributedString string;
    for (auto& [text, attributes] : pieces)
        string.appendAttributedString(AttributedString(text, std::move(attributes)));
    return string;
}

// What a query reports when there is no character at the index. The table of effective ranges also
// uses it to mark rows that take the plain query.
constexpr Range NotFoundRange{Range::NotFound, 0};

} // namespace

TEST(AttributeValue, EqualityAndHash)
{
    auto listA = std::make_shared<TestList>("1");
    auto listB = std::make_shared<TestList>("1");
    auto array = [](std::vector<ObjectPtr> objects) { return AttributeValue(std::make_shared<ObjectArray>(objects)); };
    // Numbers compare by value across kinds, but exactly: 9007199254740993 is 2^53 + 1 and would
    // round to 2^53 as a double, so it must differ from 9007199254740992.0. NaN equals itself
    // here, unlike in plain floating point. Null pointers of different types are equal, and arrays
    // compare element by element, so the identity of a list still counts inside one.
    struct Case {
        const char* what;
        AttributeValue a, b;
        bool equal;
    } cases[] = {
        {"same strings", "x", std::string("x"), true},
        {"different strings", "x", "y", false},
        {"integer and double", 1, 1.0, true},
        {"integer and bool", 1, true, true},
        {"zero and false", 0, false, true},
        {"fraction", 1.5, 1, false},
        {"number and numeric string", 1, "1", false},
        {"NaN", std::nan(""), std::nan(""), true},
        {"large integer and nearby double", std::int64_t{9007199254740993}, 9007199254740992.0, false},
        {"equal colours, two objects", color("red"), color("red"), true},
        {"different colours", color("red"), color("blue"), false},
        {"one list", listA, listA, true},
        {"two equal-looking lists", listA, listB, false},
        {"arrays of the same list", array({listA}), array({listA}), true},
        {"arrays of different lists", array({listA}), array({listB}), false},
        {"arrays of equal colours", array({color("red").object()}), array({color("red").object()}), true},
        {"arrays of different lengths", array({listA}), array({listA, listA}), false},
        {"null objects", std::shared_ptr<TestList>(), std::shared_ptr<TestColor>(), true},
        {"colour and list", color("red"), listA, false},
        {"object and string", color("red"), "red", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        // Equality must not depend on which side a value stands.
        EXPECT_EQ(c.b == c.a, c.equal) << c.what;
        if (c.equal) {
            // This has to hold across kinds too, as for 1, 1.0 and true. Nothing is asked of
            // unequal values, since their hashes may coincide.
            EXPECT_EQ(c.a.hash(), c.b.hash()) << c.what;
        }
    }
}

TEST(AttributeValue, TypedAccess)
{
    // Typed access goes by the real type of the object: a shade is found both as a shade and as a
    // colour, a plain colour not as a shade. A string value holds no object and gives null.
    AttributeValue red = color("red");
    ASSERT_NE(red.as<TestColor>(), nullptr);
    EXPECT_EQ(red.as<TestColor>()->name(), "red");
    EXPECT_EQ(red.as<TestList>(), nullptr);
    EXPECT_EQ(red.as<TestShade>(), nullptr);
    AttributeValue dark = AttributeValue(std::make_shared<TestShade>("dark"));
    ASSERT_NE(dark.as<TestColor>(), nullptr);
    EXPECT_EQ(dark.as<TestColor>()->name(), "dark");
    EXPECT_NE(dark.as<TestShade>(), nullptr);
    EXPECT_EQ(dark.as<TestList>(), nullptr);
    EXPECT_EQ(AttributeValue("red").as<TestColor>(), nullptr);
    EXPECT_EQ(AttributeValue("red").object(), nullptr);
    EXPECT_EQ(*AttributeValue("red").string(), "red");
    EXPECT_EQ(AttributeValue(3).string(), nullptr);

    EXPECT_EQ(AttributeValue(2.9).integerValue(), 2);
    // Converting a double beyond the integer range is undefined in C++, so the value has to be
    // held at the limit first. NaN has no nearest integer and gives 0.
    EXPECT_EQ(AttributeValue(1e300).integerValue(), INT64_MAX);
    EXPECT_EQ(AttributeValue(std::nan("")).integerValue(), 0);
    // The double itself is compared with zero; cut to an integer first, 0.5 would become 0 and
    // read as false.
    EXPECT_TRUE(AttributeValue(0.5).boolValue());
    EXPECT_EQ(AttributeValue(true).doubleValue(), 1.0);
    // A string is not parsed as a number, even when it looks like one.
    EXPECT_EQ(AttributeValue("7").integerValue(), 0);
    EXPECT_TRUE(AttributeValue(std::size_t{7}).isInteger());
    EXPECT_TRUE(AttributeValue(2.0f).isDouble());

    std::shared_ptr<const TestColor> constColor = std::make_shared<TestColor>("blue");
    // The pointer that went in comes back, not a copy of the colour.
    EXPECT_EQ(AttributeValue(constColor).as<TestColor>(), constColor);
    AttributeValue lists(std::make_shared<ObjectArray>(std::vector<ObjectPtr>{std::make_shared<TestList>("1")}));
    ASSERT_NE(lists.as<ObjectArray>(), nullptr);
    EXPECT_EQ(lists.as<ObjectArray>()->objectAtIndex<TestList>(0)->marker(), "1");
    // An index past the end gives null, and so does an element of another type, as the next check
    // shows.
    EXPECT_EQ(lists.as<ObjectArray>()->objectAtIndex<TestList>(1), nullptr);
    EXPECT_EQ(lists.as<ObjectArray>()->objectAtIndex<TestColor>(0), nullptr);
}

TEST(AttributedString, ConstructionCountsUtf16Units)
{
    // The literal is split before b, which would otherwise be read as another hex digit of the
    // escape. The emoji takes two UTF-16 units, so the length is 1 + 2 + 1 = 4.
    AttributedString fromUtf8("a\xF0\x9F\x98\x80" "b", {{"k", 1}});
    EXPECT_EQ(fromUtf8.length(), 4u);
    EXPECT_EQ(fromUtf8.string(), u"a\U0001F600b");
    EXPECT_EQ(runs(fromUtf8), "a\xF0\x9F\x98\x80" "b{k=1}");

    AttributedString fromUtf16(u"xy");
    EXPECT_EQ(runs(fromUtf16), "xy{}");

    // Attributes belong to characters, so with no text there is nothing to carry them and they are
    // dropped.
    AttributedString empty("", {{"k", 1}});
    EXPECT_EQ(empty.length(), 0u);
    Range range;
    EXPECT_TRUE(empty.attributesAtIndex(0, &range).empty());
    EXPECT_EQ(range, NotFoundRange);
}

TEST(AttributedString, AttributeChangesSplitAndCoalesceRuns)
{
    // Both lists print as "list:A", so runs that rightly stay apart show up as two pieces with the
    // same attributes.
    auto listA = std::make_shared<TestList>("A");
    auto listB = std::make_shared<TestList>("A");
    using Edit = std::function<void(MutableAttributedString&)>;
    // Ranges are location and length, so {2, 2} is "cd". In the row of adjacent equal adds, ab and
    // ef get 1 and cd then gets true; these are equal, so one run remains, and it prints the 1 of
    // the first. In the row with the huge range, location plus length could wrap around, so the
    // length has to be clipped to what is left, 6 - 2 = 4.
    struct Case {
        const char* what;
        Edit edit;
        const char* expected;
    } cases[] = {
        {"add in the middle", [](auto& s) { s.addAttribute("b", 1, {2, 2}); }, "ab{}cd{b=1}ef{}"},
        {"add at both ends", [](auto& s) { s.addAttribute("b", 1, {0, 2}); s.addAttribute("b", 1, {4, 2}); },
         "ab{b=1}cd{}ef{b=1}"},
        {"adjacent equal adds merge",
         [](auto& s) { s.addAttribute("b", 1, {0, 2}); s.addAttribute("b", 1, {4, 2}); s.addAttribute("b", true, {2, 2}); },
         "abcdef{b=1}"},
        {"equal colours in two objects merge",
         [](auto& s) { s.addAttribute("c", color("red"), {0, 3}); s.addAttribute("c", color("red"), {3, 3}); },
         "abcdef{c=#red}"},
        {"equal-looking lists stay apart",
         [&](auto& s) { s.addAttribute("l", listA, {0, 3}); s.addAttribute("l", listB, {3, 3}); },
         "abc{l=list:A}def{l=list:A}"},
        {"remove in the middle and put back",
         [](auto& s) { s.addAttribute("b", 1, {0, 6}); s.removeAttribute("b", {1, 4}); },
         "a{b=1}bcde{}f{b=1}"},
        {"put back merges", [](auto& s) { s.addAttribute("b", 1, {0, 6}); s.removeAttribute("b", {1, 4}); s.addAttribute("b", 1, {1, 4}); },
         "abcdef{b=1}"},
        {"remove an absent attribute", [](auto& s) { s.addAttribute("b", 1, {0, 2}); s.removeAttribute("i", {0, 6}); },
         "ab{b=1}cdef{}"},
        {"add keeps the others", [](auto& s) { s.addAttribute("b", 1, {0, 4}); s.addAttribute("i", 1, {2, 4}); },
         "ab{b=1}cd{b=1,i=1}ef{i=1}"},
        {"add replaces a value", [](auto& s) { s.addAttribute("f", "A", {0, 6}); s.addAttribute("f", "B", {1, 1}); },
         "a{f=A}b{f=B}cdef{f=A}"},
        {"add several", [](auto& s) { s.addAttribute("b", 1, {0, 3}); s.addAttributes({{"b", 2}, {"i", 1}}, {2, 2}); },
         "ab{b=1}cd{b=2,i=1}ef{}"},
        {"set replaces all", [](auto& s) { s.addAttributes({{"b", 1}, {"i", 1}}, {0, 6}); s.setAttributes({{"u", 1}}, {1, 4}); },
         "a{b=1,i=1}bcde{u=1}f{b=1,i=1}"},
        {"set empty", [](auto& s) { s.addAttribute("b", 1, {0, 6}); s.setAttributes({}, {0, 3}); }, "abc{}def{b=1}"},
        {"range past the end is clipped", [](auto& s) { s.addAttribute("b", 1, {4, 100}); }, "abcd{}ef{b=1}"},
        {"range starting past the end does nothing", [](auto& s) { s.addAttribute("b", 1, {7, 2}); }, "abcdef{}"},
        {"huge range does not overflow", [](auto& s) { s.addAttribute("b", 1, {2, Range::NotFound}); }, "ab{}cdef{b=1}"},
        {"empty range does nothing", [](auto& s) { s.addAttribute("b", 1, {2, 0}); }, "abcdef{}"},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh string without attributes, so no edit carries over into the
        // next.
        MutableAttributedString s("abcdef");
        c.edit(s);
        EXPECT_EQ(runs(s), c.expected) << c.what;
    }
}

TEST(AttributedString, MadeFromRunsAlreadyBuilt)
{
    using Runs = std::vector<AttributedString::Run>;
    auto dictionary = [](AttributeDictionary attributes) {
        return std::make_shared<const AttributeDictionary>(std::move(attributes));
    };
    const auto bold = dictionary({{"b", 1}});
    const auto list = dictionary({{"l", AttributeValue(std::make_shared<TestList>("A"))}});
    // A run gives only its start and reaches to the start of the next. In the row with wrong order
    // the starts are 0, 3, 2, 3, 6 and 9 for six characters: 2 and the second 3 do not lie after
    // the last kept start, 6 and 9 lie outside the text, so 0 and 3 remain. A first run that
    // starts at 3 is drawn back to 0, so that no character is left without a run.
    struct Case {
        const char* what;
        std::string text;
        Runs runs;
        const char* expected;
    } cases[] = {
        {"runs as given", "abcdef", Runs{{0, bold}, {2, nullptr}, {4, list}}, "ab{b=1}cd{}ef{l=list:A}"},
        {"equal neighbours merge, shared or not", "abcdef", Runs{{0, bold}, {2, dictionary({{"b", true}})}, {4, bold}},
         "abcdef{b=1}"},
        {"empty and null dictionaries merge", "abcd", Runs{{0, nullptr}, {2, dictionary({})}}, "abcd{}"},
        {"the first run starts at 0", "abcd", Runs{{3, bold}}, "abcd{b=1}"},
        {"no runs: no attributes", "abc", Runs{}, "abc{}"},
        {"runs out of order or past the end are dropped", "abcdef",
         Runs{{0, bold}, {3, list}, {2, nullptr}, {3, nullptr}, {6, nullptr}, {9, nullptr}}, "abc{b=1}def{l=list:A}"},
        {"an empty text has no runs", "", Runs{{0, bold}}, ""},
    };
    // The case is not const because its runs are moved into the string; its text and expected
    // result are still needed afterwards.
    for (Case& c : cases) {
        const AttributedString string = AttributedString::withRuns(utf16(c.text), std::move(c.runs));
        EXPECT_EQ(utf8(string.string()), c.text) << c.what;
        EXPECT_EQ(runs(string), c.expected) << c.what;
    }
}

TEST(AttributedString, ReplacedCharactersInheritAttributes)
{
    // New characters take their attributes from the first replaced character, else from the one
    // before, else from the first of the text. Replacing {1, 2} with XY removes b and c and takes
    // those of b, so aXY becomes one run. The range {9, 1} is clipped to {4, 0} and so appends.
    struct Case {
        const char* what;
        Range range;
        std::u16string text;
        const char* expected;
    } cases[] = {
        {"replace takes the first replaced character's", {1, 2}, u"XY", "aXY{b=1}d{i=1}"},
        {"replace inside the second run", {2, 1}, u"XY", "ab{b=1}XYd{i=1}"},
        {"insert takes the character before", {2, 0}, u"XY", "abXY{b=1}cd{i=1}"},
        {"insert at the start takes the first character's", {0, 0}, u"XY", "XYab{b=1}cd{i=1}"},
        {"append takes the last character's", {4, 0}, u"XY", "ab{b=1}cdXY{i=1}"},
        {"delete across runs", {1, 2}, u"", "a{b=1}d{i=1}"},
        {"delete a whole run", {0, 2}, u"", "cd{i=1}"},
        {"delete everything", {0, 4}, u"", ""},
        {"replace everything", {0, 4}, u"Z", "Z{b=1}"},
        {"range past the end is clipped", {3, 50}, u"Z", "ab{b=1}cZ{i=1}"},
        {"location past the end appends", {9, 1}, u"Z", "ab{b=1}cdZ{i=1}"},
    };
    for (const Case& c : cases) {
        MutableAttributedString s = build({{"ab", {{"b", 1}}}, {"cd", {{"i", 1}}}});
        s.replaceCharactersInRange(c.range, c.text);
        EXPECT_EQ(runs(s), c.expected) << c.what;
    }

    MutableAttributedString empty;
    // There is no character to take attributes from, so the new text has none.
    empty.replaceCharactersInRange({0, 0}, u"new");
    EXPECT_EQ(runs(empty), "new{}");

    // Deleting what separated two equal runs leaves one run.
    MutableAttributedString sandwich = build({{"a", {{"b", 1}}}, {"X", {}}, {"c", {{"b", 1}}}});
    // No attribute changes here, yet a and c become neighbours with equal attributes, so a
    // deletion has to look at the seam too.
    sandwich.deleteCharactersInRange({1, 1});
    EXPECT_EQ(runs(sandwich), "ac{b=1}");
}

TEST(AttributedString, InsertingAttributedStrings)
{
    using Edit = std::function<void(MutableAttributedString&)>;
    // Equal to the attributes of the first run, so inserting it there must not split the run. The
    // plain string shows the contrary: it keeps its lack of attributes instead of inheriting as
    // bare characters do.
    AttributedString bold("XY", {{"b", 1}});
    AttributedString plain("XY");
    // Where the string is its own argument, the content from before the edit has to go in.
    // Inserting "abcd" into itself at 1 gives a, abcd, bcd, which prints as aab, cd, b, cd. The
    // row that passes the string's own characters needs the same care, as the text it reads
    // belongs to the string being changed.
    struct Case {
        const char* what;
        Edit edit;
        const char* expected;
    } cases[] = {
        {"insert inside a run splits it", [&](auto& s) { s.insertAttributedString(plain, 1); }, "a{b=1}XY{}b{b=1}cd{i=1}"},
        {"insert equal attributes merges", [&](auto& s) { s.insertAttributedString(bold, 1); }, "aXYb{b=1}cd{i=1}"},
        {"insert at a boundary", [&](auto& s) { s.insertAttributedString(plain, 2); }, "ab{b=1}XY{}cd{i=1}"},
        {"insert past the end appends", [&](auto& s) { s.insertAttributedString(plain, 99); }, "ab{b=1}cd{i=1}XY{}"},
        {"append", [&](auto& s) { s.appendAttributedString(bold); }, "ab{b=1}cd{i=1}XY{b=1}"},
        {"append empty", [&](auto& s) { s.appendAttributedString(AttributedString()); }, "ab{b=1}cd{i=1}"},
        {"append itself", [&](auto& s) { s.appendAttributedString(s); }, "ab{b=1}cd{i=1}ab{b=1}cd{i=1}"},
        {"insert itself", [&](auto& s) { s.insertAttributedString(s, 1); }, "aab{b=1}cd{i=1}b{b=1}cd{i=1}"},
        {"insert its own characters", [&](auto& s) { s.replaceCharactersInRange({4, 0}, s.string()); },
         "ab{b=1}cdabcd{i=1}"},
        {"replace across runs", [&](auto& s) { s.replaceCharactersInRange({1, 2}, bold); }, "aXY{b=1}d{i=1}"},
        {"replace with an empty string deletes", [&](auto& s) { s.replaceCharactersInRange({1, 2}, AttributedString()); },
         "a{b=1}d{i=1}"},
        {"replace everything", [&](auto& s) { s.replaceCharactersInRange({0, 4}, plain); }, "XY{}"},
    };
    for (const Case& c : cases) {
        MutableAttributedString s = build({{"ab", {{"b", 1}}}, {"cd", {{"i", 1}}}});
        c.edit(s);
        EXPECT_EQ(runs(s), c.expected) << c.what;
    }
}

TEST(AttributedString, EffectiveAndLongestEffectiveRanges)
{
    // The same marker in two objects, so the range of "l" must end where the object changes.
    auto listA = std::make_shared<TestList>("A");
    auto listB = std::make_shared<TestList>("A");
    // Four runs; "c" holds equal colours in the first three, "l" two distinct lists.
    AttributedString s = build({{"aa", {{"c", color("red")}, {"l", listA}}},
                                {"bb", {{"c", color("red")}, {"l", listA}, {"b", 1}}},
                                {"cc", {{"c", color("red")}, {"l", listB}}},
                                {"dd", {}}});
    // The plain query answers with the stored run. With a limit, the range grows over neighbours
    // while the named attribute stays equal, whatever else changes: "c" at 0 covers three runs,
    // {0, 6}. It is then cut to the limit, so index 3 within {1, 3} gives {1, 3}. Absence is
    // extended in the same way, as "b" at 6 shows with {4, 4}.
    struct Case {
        const char* name;
        std::size_t index;
        Range inRange; // {NotFound, 0}: the plain effective range
        Range expected;
        bool present;
    } cases[] = {
        {"c", 0, NotFoundRange, {0, 2}, true},
        {"c", 3, NotFoundRange, {2, 2}, true},
        {"c", 7, NotFoundRange, {6, 2}, false},
        {"c", 0, {0, 8}, {0, 6}, true},
        {"c", 5, {0, 8}, {0, 6}, true},
        {"c", 3, {1, 3}, {1, 3}, true},
        {"c", 6, {0, 8}, {6, 2}, false},
        {"l", 0, {0, 8}, {0, 4}, true},
        {"l", 4, {0, 8}, {4, 2}, true},
        {"b", 0, {0, 8}, {0, 2}, false},
        {"b", 6, {0, 8}, {4, 4}, false},
        {"b", 6, {0, 100}, {4, 4}, false},
        {"c", 8, NotFoundRange, NotFoundRange, false},
        {"c", 1, {2, 4}, NotFoundRange, false}, // index outside inRange
    };
    for (const Case& c : cases) {
        // No answer in the table is {99, 99}, so a query that leaves the range unwritten is
        // caught.
        Range range{99, 99};
        const AttributeValue* value = c.inRange == NotFoundRange ? s.attribute(c.name, c.index, &range)
                                                                 : s.attribute(c.name, c.index, &range, c.inRange);
        EXPECT_EQ(value != nullptr, c.present) << c.name << " at " << c.index;
        EXPECT_EQ(range, c.expected) << c.name << " at " << c.index << ": " << range.location << "," << range.length;
    }

    Range range;
    EXPECT_EQ(s.attributesAtIndex(3, &range).size(), 3u);
    EXPECT_EQ(range, (Range{2, 2}));
    // The run is {2, 2} and the limit starts at 3, so only {3, 1} of it is reported.
    EXPECT_EQ(s.attributesAtIndex(3, &range, {3, 4}).size(), 3u);
    EXPECT_EQ(range, (Range{3, 1}));
    EXPECT_TRUE(s.attributesAtIndex(1, &range, {3, 4}).empty());
    EXPECT_EQ(range, NotFoundRange);
    EXPECT_TRUE(s.attributesAtIndex(8, &range).empty());
    EXPECT_EQ(range, NotFoundRange);
    // The range may be left out, and NotFound as an index behaves like any other index past the
    // end.
    EXPECT_EQ(s.attribute("c", Range::NotFound), nullptr);
}

TEST(AttributedString, EnumeratesForwardAndBackward)
{
    // "c" is red over three runs (the middle one bold), then absent, then red again.
    AttributedString s = build({{"aa", {{"c", color("red")}}},
                                {"bb", {{"c", color("red")}, {"b", 1}}},
                                {"cc", {{"c", color("red")}}},
                                {"dd", {}},
                                {"ee", {{"c", color("red")}}}});
    using Opt = AttributedString::EnumerationOptions;
    constexpr Opt Each = AttributedString::LongestEffectiveRangeNotRequired;
    constexpr Opt Reverse = AttributedString::Reverse;
    // Only the values of "c" are compared unless each run is asked for, so the bold run in the
    // middle does not break up [0,6). The start and end are printed half-open after clipping: {5,
    // 100} covers 5 to 10. A stopAfter of 99 is never reached, and the last two rows call the
    // block not at all.
    struct Case {
        Opt options;
        Range range;
        std::size_t stopAfter;
        std::string expected;
    } cases[] = {
        {0, {0, 10}, 99, "#red[0,6) -[6,8) #red[8,10) "},
        {Each, {0, 10}, 99, "#red[0,2) #red[2,4) #red[4,6) -[6,8) #red[8,10) "},
        {Reverse, {0, 10}, 99, "#red[8,10) -[6,8) #red[0,6) "},
        {Reverse | Each, {0, 10}, 99, "#red[8,10) -[6,8) #red[4,6) #red[2,4) #red[0,2) "},
        {0, {3, 4}, 99, "#red[3,6) -[6,7) "},
        {Reverse, {3, 4}, 99, "-[6,7) #red[3,6) "},
        {0, {0, 10}, 2, "#red[0,6) -[6,8) "},
        {Reverse | Each, {0, 10}, 1, "#red[8,10) "},
        {0, {5, 100}, 99, "#red[5,6) -[6,8) #red[8,10) "},
        {0, {10, 5}, 99, ""},
        {Reverse, {4, 0}, 99, ""},
    };
    for (const Case& c : cases) {
        std::string got;
        std::size_t calls = 0;
        s.enumerateAttribute("c", c.range, c.options, [&](const AttributeValue* value, Range r, bool& stop) {
            got += (value ? describe(*value) : "-") + "[" + std::to_string(r.location) + "," + std::to_string(r.end()) + ") ";
            // The call that sets the flag has already recorded its range, so a stop after 2 still
            // yields two ranges.
            stop = ++calls == c.stopAfter;
        });
        EXPECT_EQ(got, c.expected) << "options " << c.options << " range " << c.range.location << "," << c.range.length;
    }

    std::string forward, backward;
    auto collect = [&](std::string& out, std::size_t stopAt) {
        // The stopping place is captured by value, because the parameter is gone once this lambda
        // has been returned. The text is captured by reference, as it belongs to the test.
        return [&out, stopAt](const AttributeDictionary& attributes, Range r, bool& stop) {
            out += describe(attributes) + std::to_string(r.location) + " ";
            stop = r.location == stopAt;
        };
    };
    s.enumerateAttributes({1, 8}, 0, collect(forward, Range::NotFound));
    // The range covers 1 to 9, so the outer pieces are cut. Going backward the block stops at
    // location 2, and the piece at 1 is never reached.
    s.enumerateAttributes({1, 8}, Reverse, collect(backward, 2));
    EXPECT_EQ(forward, "{c=#red}1 {b=1,c=#red}2 {c=#red}4 {}6 {c=#red}8 ");
    EXPECT_EQ(backward, "{c=#red}8 {}6 {c=#red}4 {b=1,c=#red}2 ");
}

TEST(AttributedString, RunsAreReadDirectly)
{
    // Five runs; the first and third hold equal attributes but stay separate runs.
    AttributedString s = build({{"aa", {{"c", color("red")}}},
                                {"bbb", {{"c", color("red")}, {"b", 1}}},
                                {"c", {{"c", color("red")}}},
                                {"dd", {}},
                                {"ee", {{"c", color("red")}}}});
    ASSERT_EQ(s.runCount(), 5u);
    // The runs start at 0, 2, 5, 6 and 8. Indices 2 and 4 are the first and last character of the
    // second run, so both of its edges are tried.
    struct Case {
        std::size_t index;
        std::size_t run;
        Range range;
        std::string attributes;
    } cases[] = {
        {0, 0, {0, 2}, "{c=#red}"},   {1, 0, {0, 2}, "{c=#red}"}, {2, 1, {2, 3}, "{b=1,c=#red}"},
        {4, 1, {2, 3}, "{b=1,c=#red}"}, {5, 2, {5, 1}, "{c=#red}"}, {6, 3, {6, 2}, "{}"},
        {9, 4, {8, 2}, "{c=#red}"},
    };
    for (const Case& c : cases) {
        // Turns a character index into a run number, which is what the two calls after it expect.
        const std::size_t run = s.runIndexAt(c.index);
        EXPECT_EQ(run, c.run) << "index " << c.index;
        EXPECT_EQ(s.runRangeAt(run), c.range) << "index " << c.index;
        EXPECT_EQ(describe(s.runAttributesAt(run)), c.attributes) << "index " << c.index;
        // The same dictionary the per-index query answers, not a copy.
        EXPECT_EQ(&s.runAttributesAt(run), &s.attributesAtIndex(c.index)) << "index " << c.index;
    }
    // An empty string has no run at all, not one of length 0.
    EXPECT_EQ(AttributedString().runCount(), 0u);
}

TEST(AttributedString, BlockMayChangeTheRangeItWasGiven)
{
    for (bool reverse : {false, true}) {
        MutableAttributedString s = build({{"ab", {{"c", color("red")}}}, {"cd", {}}, {"ef", {{"c", color("red")}}}, {"g", {}}});
        std::vector<Range> seen;
        s.enumerateAttribute("c", {0, s.length()}, reverse ? AttributedString::Reverse : 0,
                             [&](const AttributeValue* value, Range r, bool&) {
                                 seen.push_back(r);
                                 // Text with a colour grows from 2 to 3 characters and text
                                 // without one loses a character, so ranges shift both ways during
                                 // the walk.
                                 if (value)
                                     s.replaceCharactersInRange(r, u"XYZ");
                                 else
                                     s.deleteCharactersInRange({r.location, 1});
                             });
        EXPECT_EQ(runs(s), "XYZ{c=#red}d{}XYZ{c=#red}") << reverse;
        // Forward, each range is moved by the changes before it: the first piece grows by 1, so
        // the next starts at 3; that one loses 1, so the third starts at 4, and its growth puts
        // the last at 7. Backward, the changes lie behind the walk and the ranges keep their first
        // positions.
        std::vector<Range> expected = reverse ? std::vector<Range>{{6, 1}, {4, 2}, {2, 2}, {0, 2}}
                                              : std::vector<Range>{{0, 2}, {3, 2}, {4, 2}, {7, 1}};
        EXPECT_EQ(seen, expected) << reverse;
    }

    // Changing attributes of the given range while enumerating them, as converters do.
    MutableAttributedString s = build({{"ab", {{"size", 10}}}, {"cd", {{"size", 12}}}, {"ef", {}}});
    // Each run is visited once, so 10 becomes 20 and is not doubled again. The old value is read
    // before the string is changed.
    s.enumerateAttribute("size", {0, s.length()}, 0, [&](const AttributeValue* value, Range r, bool&) {
        if (value)
            s.addAttribute("size", value->integerValue() * 2, r);
    });
    EXPECT_EQ(runs(s), "ab{size=20}cd{size=24}ef{}");
}

TEST(AttributedString, Substrings)
{
    AttributedString s = build({{"ab", {{"b", 1}}}, {"cd", {}}, {"ef", {{"i", 1}}}});
    // Runs are cut at both ends: {1, 4} keeps one character of the first run and one of the last.
    // A range without length, at the end or past it gives an empty string.
    struct Case {
        Range range;
        const char* expected;
    } cases[] = {
        {{0, 6}, "ab{b=1}cd{}ef{i=1}"},
        {{1, 4}, "b{b=1}cd{}e{i=1}"},
        {{2, 2}, "cd{}"},
        {{3, 0}, ""},
        {{5, 10}, "f{i=1}"},
        {{6, 1}, ""},
        {{Range::NotFound, 3}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runs(s.attributedSubstringFromRange(c.range)), c.expected) << c.range.location << "," << c.range.length;
}

TEST(AttributedString, Equality)
{
    auto list = std::make_shared<TestList>("A");
    AttributedString base = build({{"ab", {{"c", color("red")}, {"l", list}}}, {"cd", {}}});
    // Reaches the same content by another path, setting the colour on one character at a time with
    // a separate object each. Equality holds only if these parts have merged as in the string
    // built in one go.
    MutableAttributedString rebuilt("abcd");
    rebuilt.addAttribute("c", color("red"), {0, 1});
    rebuilt.addAttribute("c", color("red"), {1, 1});
    rebuilt.addAttribute("l", list, {0, 2});
    EXPECT_EQ(base, rebuilt);
    EXPECT_TRUE(base.isEqualToAttributedString(rebuilt));

    MutableAttributedString otherList(rebuilt);
    otherList.addAttribute("l", std::make_shared<TestList>("A"), {0, 2});
    MutableAttributedString otherText(rebuilt);
    otherText.replaceCharactersInRange({3, 1}, u"x");
    // Has the same text and values as the base, but the colour reaches one character further, so
    // only the edges of the runs tell them apart.
    MutableAttributedString shifted(rebuilt);
    shifted.addAttribute("c", color("red"), {2, 1});
    for (const MutableAttributedString* different : {&otherList, &otherText, &shifted})
        EXPECT_FALSE(base == *different) << runs(*different);
    // Attributes given with an empty text leave no trace, so they can't make two empty strings
    // differ.
    EXPECT_EQ(AttributedString(), AttributedString("", {{"b", 1}}));
}

TEST(AttributedString, CopiesAreIndependent)
{
    MutableAttributedString original("abc", {{"b", 1}});
    MutableAttributedString copy(original);
    copy.addAttribute("i", 1, {0, 1});
    copy.appendAttributedString(AttributedString("d"));
    EXPECT_EQ(runs(original), "abc{b=1}");
    EXPECT_EQ(runs(copy), "a{b=1,i=1}bc{b=1}d{}");
    // Made from the edited copy and then left alone; the deletion that follows must not reach it.
    AttributedString frozen = copy;
    copy.deleteCharactersInRange({0, 4});
    EXPECT_EQ(runs(frozen), "a{b=1,i=1}bc{b=1}d{}");
}

TEST(AttributedString, WalkingPastTheEndTerminates)
{
    AttributedString s = build({{"ab", {{"b", 1}}}, {"cd", {}}});
    // The limit of 100 steps ends the loop if the index ever stops moving forward. As intended, it
    // goes 0, 2, 4 and then to the end of the NotFound range, which must lie at 10 or beyond to
    // leave the loop.
    std::size_t steps = 0;
    for (std::size_t i = 0; i < 10 && steps < 100; ++steps) {
        Range range;
        s.attributesAtIndex(i, &range);
        i = range.end();
    }
    EXPECT_LT(steps, 5u);
}

TEST(AttributedString, ReadsFromSeveralThreadsAgree)
{
    MutableAttributedString built;
    // The value of "n" differs between neighbours, so all 2000 runs stay separate. Every third one
    // is blue, so a walk over "c" alone has to join pairs of red runs.
    for (int run = 0; run < 2000; ++run)
        built.appendAttributedString(AttributedString("word ", {{"c", color(run % 3 ? "red" : "blue")}, {"n", run % 5}}));
    const AttributedString shared = built;
    auto summary = [&] {
        std::size_t spans = 0, sum = 0;
        shared.enumerateAttribute("c", {0, shared.length()}, 0, [&](const AttributeValue*, Range, bool&) { ++spans; });
        for (std::size_t i = 0; i < shared.length(); i += 7)
            sum += static_cast<std::size_t>(shared.attribute("n", i)->integerValue());
        // The sum stays below 5800 and so below the factor, which means that a change in either
        // figure changes the result.
        return spans * 1000003 + sum;
    };
    // Worked out by a single thread before the others start, as the measure for their results.
    const std::size_t expected = summary();
    std::vector<std::size_t> results(4);
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing it. Each thread
    // writes to one element of a vector whose size stays fixed.
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] { results[t] = summary(); });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t result : results)
        EXPECT_EQ(result, expected);
}

// Random edits checked against a model that keeps one dictionary per character.
TEST(AttributedString, MatchesAPerCharacterModel)
{
    std::mt19937 random(20240611);
    // Both ends are included, so picking with 2 chooses among three names and picking with 5 among
    // six values.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(random); };
    // The two reds are equal but separate objects, so runs set from either of them must merge.
    const AttributeValue values[] = {1, 2, color("red"), color("red"), std::make_shared<TestList>("A"), "x"};
    const char* names[] = {"a", "b", "c"};

    MutableAttributedString s;
    std::u16string text;
    std::vector<AttributeDictionary> model;
    for (int step = 0; step < 3000; ++step) {
        // The location may lie one past the end, and the range may run over it, so that clipping
        // is tried as well.
        std::size_t location = pick(text.size() + 1);
        Range range{location, pick(6)};
        // The clipping the string is expected to do by itself. With 10 characters {9, 6} becomes
        // {9, 1} and {11, 3} becomes {10, 0}. The string gets the unclipped range, the model this
        // one.
        Range clip{std::min(location, text.size()), 0};
        clip.length = std::min(range.length, text.size() - clip.location);
        std::string name = names[pick(2)];
        const AttributeValue& value = values[pick(5)];
        switch (pick(5)) {
        case 0:
            s.addAttribute(name, value, range);
            for (std::size_t i = clip.location; i < clip.end(); ++i)
                model[i].insert_or_assign(name, value);
            break;
        case 1:
            s.removeAttribute(name, range);
            for (std::size_t i = clip.location; i < clip.end(); ++i)
                model[i].erase(name);
            break;
        case 2:
            s.setAttributes({{name, value}}, range);
            for (std::size_t i = clip.location; i < clip.end(); ++i)
                model[i] = {{name, value}};
            break;
        case 3: {
            std::u16string insert(pick(3), u'a' + char16_t(step % 26));
            // Repeats the rule for inherited attributes on the model. It has to be settled before
            // the model's entries are erased, since it reads the first of them.
            AttributeDictionary inherited;
            if (clip.length > 0)
                inherited = model[clip.location];
            else if (clip.location > 0)
                inherited = model[clip.location - 1];
            else if (!model.empty())
                inherited = model[0];
            s.replaceCharactersInRange(range, insert);
            text.replace(clip.location, clip.length, insert);
            model.erase(model.begin() + clip.location, model.begin() + clip.end());
            model.insert(model.begin() + clip.location, insert.size(), inherited);
            break;
        }
        // Takes the picks 4 and 5, so replacing with an attributed string comes up twice as often
        // as each other edit.
        default: {
            AttributeDictionary attributes{{name, value}};
            MutableAttributedString piece(std::u16string(pick(4), u'P'), attributes);
            // The first character gets one attribute more, so that a piece longer than one
            // character brings two runs with it.
            if (!piece.string().empty())
                piece.addAttribute("z", 1, {0, 1});
            s.replaceCharactersInRange(range, piece);
            text.replace(clip.location, clip.length, piece.string());
            model.erase(model.begin() + clip.location, model.begin() + clip.end());
            // Counting down while inserting at one fixed place leaves the characters in their
            // proper order.
            for (std::size_t i = piece.length(); i-- > 0;)
                model.insert(model.begin() + clip.location, piece.attributesAtIndex(i));
            break;
        }
        }
        // Keeps the text short, because the comparison after each step goes over all its
        // characters. All three records lose the same 100.
        if (text.size() > 200) {
            s.deleteCharactersInRange({0, 100});
            text.erase(0, 100);
            model.erase(model.begin(), model.begin() + 100);
        }

        ASSERT_EQ(s.string(), text) << "step " << step;
        const AttributeDictionary* previous = nullptr;
        std::size_t covered = 0;
        s.enumerateAttributesInRange({0, s.length()}, AttributedString::LongestEffectiveRangeNotRequired,
                                     [&](const AttributeDictionary& attributes, Range r, bool&) {
                                         // The runs must follow each other without a gap or
                                         // overlap. An ASSERT in here leaves only the block, and
                                         // the walk itself goes on.
                                         ASSERT_EQ(r.location, covered) << "step " << step;
                                         ASSERT_GT(r.length, 0u) << "step " << step;
                                         ASSERT_TRUE(!previous || !(*previous == attributes))
                                             << "neighbouring runs not merged at step " << step;
                                         for (std::size_t i = r.location; i < r.end(); ++i)
                                             ASSERT_EQ(attributes, model[i]) << "step " << step << " index " << i;
                                         // The address can be kept for the next call because the
                                         // string is not changed while it is being read.
                                         previous = &attributes;
                                         covered = r.end();
                                     });
        // Without this check a walk that ended early would pass, as the block looks only at the
        // runs it is given.
        ASSERT_EQ(covered, text.size()) << "step " << step;
    }
}

TEST(AttributedString, AppendingCharactersWithSharedDictionaries)
{
    MutableAttributedString string;
    // The string hands out a shared dictionary. Comparing such pointers compares addresses, so the
    // check below asks for the very same object, not just an equal one.
    const auto bold = string.sharedAttributes({{"b", 1}});
    // An equal dictionary made apart is the one already shared.
    EXPECT_EQ(string.sharedAttributes({{"b", true}}), bold);
    // The two reds are made outside the string, without asking it for a shared one, and appending
    // has to accept them all the same.
    const auto red = std::make_shared<const AttributeDictionary>(AttributeDictionary{{"c", color("red")}});
    const auto alsoRed = std::make_shared<const AttributeDictionary>(AttributeDictionary{{"c", color("red")}});
    const auto empty = std::make_shared<const AttributeDictionary>();

    string.appendCharacters(u"ab", bold);
    string.appendCharacters(u"", red); // nothing
    // The ill-formed byte becomes one replacement character, U+FFFD. This joins the run of "ab",
    // which the empty red text before it must not have ended.
    string.appendUTF8Characters("c\xFF", bold);
    string.appendCharacters(u"d", red);
    string.appendCharacters(u"e", alsoRed); // equal to the last run: it grows
    string.appendCharacters(u"f", empty);
    string.appendCharacters(u"g", nullptr);
    EXPECT_EQ(runs(string), "abc\uFFFD{b=1}de{c=#red}fg{}");

    EXPECT_EQ(string.sharedAttributesAtIndex(1), bold);
    EXPECT_EQ(string.sharedAttributesAtIndex(5), red); // the run keeps the first of equal dictionaries
    EXPECT_TRUE(string.sharedAttributesAtIndex(6)->empty());
    // Past the end there is no dictionary and the answer is null, while a character without
    // attributes has an empty one.
    EXPECT_EQ(string.sharedAttributesAtIndex(string.length()), nullptr);

    // The same text as appended attributed strings.
    MutableAttributedString expected =
        build({{"abc\xFF", {{"b", 1}}}, {"de", {{"c", color("red")}}}, {"fg", {}}});
    EXPECT_EQ(string, expected);
}

TEST(AttributedString, EqualDictionariesOfObjectsMadeApartAreShared)
{
    // Objects come and go (and a new one may take the address of one that died): equal
    // dictionaries made apart still come back as one, whatever objects were hashed before.
    MutableAttributedString string;
    for (int round = 0; round < 200; ++round) {
        const std::string name = "c" + std::to_string(round % 7) + "-" + std::to_string(round);
        // The name contains the round, so no colour equals one from an earlier round, and a
        // pointer found by a stale address would fail the check of the contents.
        const auto first = string.sharedAttributes({{"c", color(name)}, {"n", round % 3}});
        // The entries are written in the opposite order. The dictionary sorts them, so this must
        // not lead to a second object.
        const auto second = string.sharedAttributes({{"n", round % 3}, {"c", color(name)}});
        ASSERT_EQ(first, second) << "round " << round;
        ASSERT_EQ(*first, (AttributeDictionary{{"c", color(name)}, {"n", round % 3}}));
    }
}

TEST(AttributedString, ManyDictionariesAndOneCrowdedHashStayApart)
{
    // Objects equal only to themselves but all hashing alike crowd one hash, while the plain
    // dictionaries filed between them keep being shared; the text reads back as built.
    class SameHash : public Object {
    public:
        // A constant hash is allowed, as only equal objects have to agree. It makes the lookup
        // rely on comparing the dictionaries themselves.
        std::size_t hash() const override { return 42; }
    };
    MutableAttributedString string;
    std::vector<ObjectPtr> objects;
    for (int i = 0; i < 300; ++i) {
        objects.push_back(std::make_shared<SameHash>());
        const auto crowded = string.sharedAttributes({{"o", objects.back()}});
        ASSERT_EQ(*crowded, (AttributeDictionary{{"o", objects.back()}})) << i;
        string.appendCharacters(u"x", crowded);
        const auto plain = string.sharedAttributes({{"n", i}});
        // The same number as a double equals the integer and hashes like it, so it has to lead to
        // the dictionary already there.
        ASSERT_EQ(string.sharedAttributes({{"n", static_cast<double>(i)}}), plain) << i;
        string.appendCharacters(u"y", plain);
    }
    ASSERT_EQ(string.length(), 600u);
    for (std::size_t i = 0; i < 300; ++i) {
        // Each round appended an x and then a y, so round i has its object at 2i and its number at
        // 2i + 1.
        ASSERT_EQ(string.attribute("o", 2 * i)->object(), objects[i]);
        ASSERT_EQ(string.attribute("n", 2 * i + 1)->integerValue(), static_cast<std::int64_t>(i));
    }
}

TEST(AttributedString, SharedAttributesSetOverRangesInternEqualDictionaries)
{
    // Many dictionaries given, each over a few ranges and some given again much later: every
    // range takes its dictionary's attributes, and equal dictionaries made apart become one.
    MutableAttributedString string(std::u16string(400, u'x'));
    std::vector<std::shared_ptr<const AttributeDictionary>> given;
    for (int i = 0; i < 100; ++i)
        given.push_back(std::make_shared<const AttributeDictionary>(AttributeDictionary{{"n", i % 50}}));
    // Dictionary i covers two characters in each pass, at 2i and again at 200 + 2i, so it returns
    // only after 99 others have been used.
    for (std::size_t pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < given.size(); ++i)
            string.setSharedAttributes(given[i], Range{pass * 200 + 2 * i, 2});
    }
    // Null takes the attributes away, and the range is clipped to the last two characters.
    string.setSharedAttributes(nullptr, Range{398, 5});
    for (std::size_t at = 0; at < 398; ++at) {
        // Undoes the layout above: position 350 is 150 within its pass, which is dictionary 75,
        // and 75 holds the number 25.
        const std::int64_t n = static_cast<std::int64_t>(at % 200 / 2 % 50);
        ASSERT_EQ(string.attributesAtIndex(at), (AttributeDictionary{{"n", n}})) << at;
        // Dictionaries i and i + 50 are equal: both are the one interned first.
        ASSERT_EQ(string.sharedAttributesAtIndex(at), given[static_cast<std::size_t>(n)]) << at;
    }
    EXPECT_TRUE(string.attributesAtIndex(399).empty());
}

TEST(AttributedString, AppendedUTF8DecodesAsConstructionDoes)
{
    // ASCII stretches around multi-byte and ill-formed sequences, with and without room reserved.
    const std::string_view cases[] = {
        "",      "plain ascii", "caf\xC3\xA9 au lait", "\xE2\x80\x9Cquoted\xE2\x80\x9D", "emoji \xF0\x9F\x98\x80 end",
        "\xFF",  "a\xC3",       "\xE2\x80",             "mixed \xC3\xA9\xFF\xE2\x80\x9C x",
    };
    for (bool reserved : {false, true}) {
        MutableAttributedString string;
        // The room is smaller than the text to come, so the string also has to grow past what was
        // reserved.
        if (reserved)
            string.reserve(4, 1);
        const auto attributes = string.sharedAttributes({{"b", 1}});
        std::u16string expected;
        for (std::string_view utf8 : cases) {
            string.appendUTF8Characters(utf8, attributes);
            // Each piece is decoded on its own, as construction does. A sequence cut off at the
            // end of one piece must not combine with the bytes of the next.
            expected += AttributedString(utf8).string();
            ASSERT_EQ(string.string(), expected) << "after \"" << utf8 << "\", reserved " << reserved;
        }
        // All pieces share one dictionary, so however the text was decoded, it stays a single run.
        EXPECT_EQ(string.runCount(), 1u);
    }
}
