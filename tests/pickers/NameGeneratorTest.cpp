/*
 * Runs the name generator on a small fixed list with scripted draws in place of chance, so that
 * whole results can be compared as text. Switches choose which lists are in use, held names and
 * alliteration narrow the draw, and createName writes the lines. The generator helper sets the
 * list, then the random source, then fills the arrays, and a test toggles switches or sets held
 * names before it asks for names. The last tests leave the fixture for capitalisation, the bundled
 * list and the reading of list files.
 */
#include "pickers/NameGeneratorController.h"

#include "platform/foundation/Files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace quill;
using Tag = NameGeneratorController::Tag;

namespace {

// Keys are an origin followed by Male, Female or Last. Some names are in lower case on purpose, so
// that capitalisation shows in the results, and only English has female names here.
const NamesList Fixture = {
    {"englishMale", {"arthur", "Samuel", "simon", "Thomas"}},
    {"englishFemale", {"Alice", "Sophie"}},
    {"englishLast", {"Baker", "smith", "Sawyer"}},
    {"celticMale", {"Aidan"}},
    {"celticLast", {"Quinn"}},
    {"fantasyMale", {"Eldrin"}},
    {"fantasyLast", {"Stormborn"}},
    {"scifiMale", {"Orion"}},
    {"scifiLast", {"Vantor"}},
};

// A generator over the fixture that draws the indices given, in turn.
std::shared_ptr<NameGeneratorController> generator(std::vector<std::size_t> draws = {})
{
    auto panel = std::make_shared<NameGeneratorController>();
    panel->setNamesList(Fixture);
    // The position is shared because a std::function copies its callable, and copies have to go on
    // from the same place.
    auto next = std::make_shared<std::size_t>(0);
    panel->setRandomSource([draws = std::move(draws), next](std::size_t bound) {
        // Draws start over when they run out, and an empty list draws 0 each time.
        std::size_t index = draws.empty() ? 0 : draws[(*next)++ % draws.size()];
        // Kept below the bound, so draws can be written without regard to the list's length: 2
        // from a list of two gives 0. The bound must be above zero.
        return index % bound;
    });
    panel->fillNameArrays();
    return panel;
}

} // namespace

TEST(NameGenerator, SwitchesChooseTheNamesInUse)
{
    using Names = std::vector<std::string>;
    // Gender tags choose, so Female twice stays female, while origin tags flip, so Fantasy twice
    // is off again. English is on at the start, which is why one English toggle leaves no origin.
    // The lists keep their stored letter case and join in origin order.
    const struct {
        const char* name;
        std::vector<long> toggles;
        Names first;
        Names last;
    } cases[] = {
        {"English and male at start", {}, Fixture.at("englishMale"), Fixture.at("englishLast")},
        {"female", {Tag::Female}, Fixture.at("englishFemale"), Fixture.at("englishLast")},
        {"female chosen twice stays female", {Tag::Female, Tag::Female}, Fixture.at("englishFemale"), Fixture.at("englishLast")},
        {"back to male", {Tag::Female, Tag::Male}, Fixture.at("englishMale"), Fixture.at("englishLast")},
        {"two origins in order", {Tag::Celtic}, {"arthur", "Samuel", "simon", "Thomas", "Aidan"}, {"Baker", "smith", "Sawyer", "Quinn"}},
        {"fantasy replaces the real origins", {Tag::Celtic, Tag::Fantasy}, {"Eldrin"}, {"Stormborn"}},
        {"fantasy and sci-fi", {Tag::Fantasy, Tag::SciFi}, {"Eldrin", "Orion"}, {"Stormborn", "Vantor"}},
        {"fantasy off again", {Tag::Fantasy, Tag::Fantasy}, Fixture.at("englishMale"), Fixture.at("englishLast")},
        {"no origin", {Tag::English}, {}, {}},
        {"an origin without names for the gender", {Tag::English, Tag::Celtic, Tag::Female}, {}, {"Quinn"}},
        {"alliteration changes no list", {Tag::Alliteration}, Fixture.at("englishMale"), Fixture.at("englishLast")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = generator();
        for (long tag : c.toggles)
            panel->toggleSetting(tag);
        EXPECT_EQ(panel->firstNamesArray(), c.first);
        EXPECT_EQ(panel->lastNamesArray(), c.last);
        // The two flags must differ: one gender is in use whatever was toggled.
        EXPECT_NE(panel->isMale(), panel->isFemale());
    }
}

TEST(NameGenerator, FiveCapitalisedNames)
{
    // Draws go in pairs, first name then last: 1 and 2 give Samuel Sawyer, 2 and 1 give simon
    // smith, shown capitalised, and so on to 1 and 1 for Samuel Smith.
    auto panel = generator({1, 2, 2, 1, 0, 0, 3, 2, 1, 1});
    // A dot stands for the first name until one has been made.
    EXPECT_EQ(panel->thisFirst(), ".");
    panel->createName();
    EXPECT_EQ(panel->resultText(), "Samuel Sawyer\nSimon Smith\nArthur Baker\nThomas Sawyer\nSamuel Smith\n");
    // The held state after a run is that of the fifth pair, in its capitalised form.
    EXPECT_EQ(panel->thisFirst(), "Samuel");
    EXPECT_EQ(panel->thisLast(), "Smith");

    // Alliteration without a held name draws the same way.
    auto alliterating = generator({1, 2, 2, 1, 0, 0, 3, 2, 1, 1});
    alliterating->toggleSetting(Tag::Alliteration);
    alliterating->createName();
    EXPECT_EQ(alliterating->resultText(), panel->resultText());
}

TEST(NameGenerator, NoNamesGiveTheMessage)
{
    auto panel = generator();
    // English is the one origin on at the start, so this empties both lists.
    panel->toggleSetting(Tag::English);
    panel->createName();
    EXPECT_EQ(panel->resultText(), "Please, select one or more languages.");
}

TEST(NameGenerator, UnboundedRandomSourcesAreKeptInRange)
{
    auto panel = generator();
    // This source ignores its bound. The index is held to the last entry, not wrapped: 1000
    // becomes 3 of four first names, Thomas, and 2 of three last names, Sawyer. Wrapping would
    // have given 0, Arthur, and 1, Smith.
    panel->setRandomSource([](std::size_t) { return std::size_t{1000}; });
    panel->createName();
    std::string expected;
    for (int i = 0; i < 5; ++i)
        expected += "Thomas Sawyer\n";
    EXPECT_EQ(panel->resultText(), expected);
}

TEST(NameGenerator, HeldNamesAndAlliteration)
{
    using Held = std::optional<std::string>;
    // A held name takes no draw, so a line uses one. With Smith held the matches are Samuel and
    // simon, and draws 0, 2, 1 become 0, 0, 1 among those two: Samuel, Samuel, Simon. Held names
    // are printed as given, spaces and letter case included, though leading spaces are passed over
    // when the first letter is sought.
    const struct {
        const char* name;
        Held first;
        Held last;
        bool alliterate;
        std::vector<std::size_t> draws;
        const char* result;
    } cases[] = {
        {"both held: one line, whatever the switches", "ada", "Lovelace", true, {}, "ada Lovelace\n"},
        {"an empty held name counts as none", "", "Quill", false, {3}, "Thomas Quill\nThomas Quill\nThomas Quill\nThomas Quill\nThomas Quill\n"},
        // Held last name: first names that begin with its first letter, letter case aside.
        {"held last name", std::nullopt, "Smith", true, {0, 2, 1},
         "Samuel Smith\nSamuel Smith\nSimon Smith\nSamuel Smith\nSamuel Smith\n"},
        {"held last name in lower case", std::nullopt, "  sawyer", true, {1}, "Simon   sawyer\nSimon   sawyer\nSimon   sawyer\nSimon   sawyer\nSimon   sawyer\n"},
        {"held first name", "Sam", std::nullopt, true, {0, 1}, "Sam Smith\nSam Sawyer\nSam Smith\nSam Sawyer\nSam Smith\n"},
        // No name begins so: the drawing stops and takes any name.
        {"no match", std::nullopt, "Zed", true, {3, 0}, "Thomas Zed\nArthur Zed\nThomas Zed\nArthur Zed\nThomas Zed\n"},
        {"no alliteration", std::nullopt, "Smith", false, {0}, "Arthur Smith\nArthur Smith\nArthur Smith\nArthur Smith\nArthur Smith\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = generator(c.draws);
        if (c.alliterate)
            panel->toggleSetting(Tag::Alliteration);
        // An unset optional means that nothing is held, so both setters can be called for every
        // case.
        panel->setHoldFirst(c.first);
        panel->setHoldLast(c.last);
        panel->createName();
        EXPECT_EQ(panel->resultText(), c.result);
    }
}

TEST(NameGenerator, CapitalisedNames)
{
    // A letter is raised at the start and after a space or hyphen, not after an apostrophe, and
    // the other letters stay as they are, as in McDonald. The accented case shows that whole
    // characters are raised, not single bytes.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"arthur", "Arthur"},     {"mary ann", "Mary Ann"},  {"nakamura-voss", "Nakamura-Voss"},
        {"McDonald", "McDonald"}, {"o'brien", "O'brien"},    {"\xC3\xA9lodie", "\xC3\x89lodie"},
        {"", ""},                 {"  x", "  X"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(capitalizedName(c.in), c.out) << c.in;
}

TEST(NameGenerator, TheBundleListHasEveryKey)
{
    const NamesList& list = bundleNamesList();
    // The total catches keys beyond those the loop asks for.
    EXPECT_EQ(list.size(), 42u);
    for (const char* origin : NameOrigins) {
        for (const char* kind : {"Female", "Male", "Last"}) {
            std::string key = std::string(origin) + kind;
            auto found = list.find(key);
            // Must stop the test here, since the lines below read through the iterator.
            ASSERT_NE(found, list.end()) << key;
            EXPECT_GE(found->second.size(), 8u) << key;
            // A name must already be in the form capitalizedName gives. The check for an empty
            // name comes first, because front and back may not be called on an empty string.
            for (const std::string& name : found->second)
                EXPECT_TRUE(!name.empty() && name == capitalizedName(name) && name.front() != ' ' && name.back() != ' ') << key << ": " << name;
        }
    }
}

TEST(NameGenerator, ReadingANamesList)
{
    namespace fd = quill::platform::foundation;
    const std::string dir = fd::temporaryDirectory() + "/names-" + std::to_string(::getpid());
    ASSERT_TRUE(fd::createDirectory(dir, true, nullptr));
    // EXPECT is used since the lambda returns a path, and a gtest ASSERT needs a function that
    // returns nothing.
    auto write = [&](const std::string& name, const std::string& text) {
        std::string path = dir + "/" + name;
        EXPECT_TRUE(fd::writeFileAtomically(path, fd::Data(text), nullptr));
        return path;
    };
    // One key holds strings alone, one mixes in a number and one is no array. The last two are
    // dropped without failing the file.
    const std::string good = write("good.plist", "<plist><dict><key>englishMale</key><array><string>Tom</string></array>"
                                                 "<key>mixed</key><array><string>A</string><integer>1</integer></array>"
                                                 "<key>single</key><string>B</string></dict></plist>");
    fd::Error error;
    auto list = readNamesList(good, &error);
    ASSERT_TRUE(list) << error.message;
    EXPECT_EQ(*list, (NamesList{{"englishMale", {"Tom"}}}));

    // Well-formed but with an array at the root: the message has to name that, unlike the broken
    // and missing files below, which need only fail.
    EXPECT_FALSE(readNamesList(write("array.plist", "<plist><array/></plist>"), &error));
    EXPECT_NE(error.message.find("not a dictionary"), std::string::npos) << error.message;
    EXPECT_FALSE(readNamesList(write("broken.plist", "<plist><dict><key>a</key>"), &error));
    EXPECT_FALSE(readNamesList(dir + "/missing.plist", &error));
    fd::removeItem(dir, nullptr);
}
