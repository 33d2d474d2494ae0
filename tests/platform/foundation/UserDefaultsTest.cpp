/*
 * Puts values into in-memory and file-backed UserDefaults stores and reads them back, often
 * through a second store opened on the same path, so that what is compared has been through the
 * JSON file. Changes live in memory until synchronize writes them or the store is released. The
 * tests cover type conversion, damaged or unreachable files, the default path, the replaceable
 * standard store and use from two threads.
 */
#include "platform/foundation/UserDefaults.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

using namespace quill::platform::foundation;
namespace fs = std::filesystem;
using quill::test::readBytes;
using quill::test::ScopedEnv;
using quill::test::TemporaryFolder;

namespace {

// Parent folders come first because an ofstream does not create them and fails without throwing.
// The stream is a temporary, so the text is flushed and closed when the statement ends.
void writeText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

// Each row gives one stored value and what the four scalar getters make of it. Data, dates and
// arrays do not convert: they read as false, zero and no string.
TEST(UserDefaults, TypedGettersConvertAsThePlatformDid)
{
    struct Row {
        Value value;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    // The getters parse a string independently: "YES" is true but has no leading number, so it
    // reads as 0. For " 2.5e1" the integer stops at the point and gives 2, while the double takes
    // the exponent and gives 25. Fractions truncate towards zero, so -2.75 becomes -2, and numbers
    // outside the 64-bit range clamp to its nearest end.
    const Row rows[] = {
        {Value("YES"), true, 0, 0, "YES"},
        {Value("yes"), true, 0, 0, "yes"},
        {Value("true"), true, 0, 0, "true"},
        {Value("1"), true, 1, 1, "1"},
        {Value("  +007"), true, 7, 7, "  +007"},
        {Value("NO"), false, 0, 0, "NO"},
        {Value("false"), false, 0, 0, "false"},
        {Value("0"), false, 0, 0, "0"},
        {Value("000"), false, 0, 0, "000"},
        {Value(""), false, 0, 0, ""},
        {Value("12px"), true, 12, 12, "12px"},
        {Value("-3.75"), true, -3, -3.75, "-3.75"},
        {Value(" 2.5e1"), true, 2, 25, " 2.5e1"},
        {Value("99999999999999999999"), true, std::numeric_limits<std::int64_t>::max(), 1e20, "99999999999999999999"},
        {Value("-99999999999999999999"), true, std::numeric_limits<std::int64_t>::min(), -1e20, "-99999999999999999999"},
        {Value(true), true, 1, 1, "1"},
        {Value(false), false, 0, 0, "0"},
        {Value(42), true, 42, 42, "42"},
        {Value(0), false, 0, 0, "0"},
        {Value(0.5), true, 0, 0.5, "0.5"},
        {Value(-2.75), true, -2, -2.75, "-2.75"},
        {Value(1e300), true, std::numeric_limits<std::int64_t>::max(), 1e300, "1e+300"},
        {Value(Data("x")), false, 0, 0, std::nullopt},
        {Value(Date(5)), false, 0, 0, std::nullopt},
        {Value(Array{Value(1)}), false, 0, 0, std::nullopt},
    };
    // One store and one key serve all rows, so each row also replaces a value that may be of
    // another type.
    auto defaults = UserDefaults::inMemory();
    for (const auto& row : rows) {
        defaults->setObject(row.value, "k");
        SCOPED_TRACE(row.asString.value_or("(not a string)"));
        EXPECT_EQ(defaults->boolForKey("k"), row.asBool);
        EXPECT_EQ(defaults->integerForKey("k"), row.asInteger);
        EXPECT_DOUBLE_EQ(defaults->doubleForKey("k"), row.asDouble);
        EXPECT_EQ(defaults->stringForKey("k"), row.asString);
    }
}

// Scalar getters answer false or zero for a missing key, so only hasKey or an optional getter
// tells absence from a stored false or zero.
TEST(UserDefaults, MissingKeysAndWrongTypesGiveTheEmptyAnswer)
{
    auto defaults = UserDefaults::inMemory();
    EXPECT_FALSE(defaults->hasKey("missing"));
    EXPECT_FALSE(defaults->boolForKey("missing"));
    EXPECT_EQ(defaults->integerForKey("missing"), 0);
    EXPECT_EQ(defaults->doubleForKey("missing"), 0);
    EXPECT_FALSE(defaults->stringForKey("missing"));
    EXPECT_FALSE(defaults->objectForKey("missing"));

    // Strings convert to numbers and booleans but not to data or containers.
    defaults->setString("text", "s");
    EXPECT_FALSE(defaults->dataForKey("s"));
    EXPECT_FALSE(defaults->arrayForKey("s"));
    EXPECT_FALSE(defaults->dictionaryForKey("s"));

    // A stored false is present, unlike a missing key.
    defaults->setBool(false, "flag");
    EXPECT_TRUE(defaults->hasKey("flag"));
    defaults->removeObjectForKey("flag");
    EXPECT_FALSE(defaults->hasKey("flag"));
    // Removing a key that was never set does nothing, and synchronize succeeds on a store that has
    // no file.
    defaults->removeObjectForKey("never there");
    EXPECT_TRUE(defaults->synchronize());
}

// Writes one value of each kind, drops the store, and compares a fresh store on the same path with
// the originals.
TEST(UserDefaults, FileKeepsEveryValueTypeAcrossAReload)
{
    TemporaryFolder folder;
    // Neither folder exists yet, so synchronize has to create both before it can write.
    const std::string path = folder.file("config/quillaria/defaults.json");
    // This dictionary uses the key that tags data in the file, so it must come back as a
    // dictionary, both at the top level and nested.
    const Dictionary lookalike{{"$data", Value("not data")}};
    // Several values are picked to break a careless encoding. The integer is -(2^53 + 1), which a
    // double would round to -9007199254740992. The "bytes" string is not valid UTF-8, and the data
    // starts with a zero byte, hence the explicit lengths.
    const Dictionary values{
        {"string", Value("héllo \"quoted\"\n")},
        {"bytes", Value(std::string("\xFF\xFE broken", 9))},
        {"yes", Value(true)},
        {"integer", Value(std::int64_t{-9007199254740993})},
        {"whole double", Value(2.0)},
        {"double", Value(0.1)},
        {"infinite", Value(-std::numeric_limits<double>::infinity())},
        {"data", Value(Data(std::string("\0\x01\xFF", 3)))},
        {"date", Value(Date(1700000000.25))},
        {"array", Value(Array{Value(1), Value("two"), Value(Array{}), Value(Date(0))})},
        {"lookalike", Value(lookalike)},
        {"nested", Value(Dictionary{{"inner", Value(lookalike)}, {"n", Value(1.5)}})},
    };
    {
        // The store lives only in this block, so it is gone before the file is reopened below.
        auto defaults = UserDefaults::fileBacked(path);
        for (const auto& [key, value] : values)
            defaults->setObject(value, key);
        Error error;
        ASSERT_TRUE(defaults->synchronize(&error)) << error.message;
    }
    auto reloaded = UserDefaults::fileBacked(path);
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key);
        EXPECT_EQ(reloaded->objectForKey(key), value);
    }
    // The kind is checked apart from the value: a 2.0 written as plain 2 would come back as an
    // integer.
    EXPECT_TRUE(reloaded->objectForKey("whole double")->isReal());
    EXPECT_TRUE(reloaded->objectForKey("integer")->isInteger());

    // NaN never equals itself, so it is checked on its own.
    reloaded->setDouble(std::nan(""), "nan");
    ASSERT_TRUE(reloaded->synchronize());
    EXPECT_TRUE(std::isnan(UserDefaults::fileBacked(path)->doubleForKey("nan")));

    // The atomic write leaves no temporary file behind.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"config", "config/quillaria",
                                                        "config/quillaria/defaults.json"}));
}

// Shows how the reader treats JSON the store would not itself have written: nulls are dropped,
// from arrays too, and a whole number is accepted as a date.
TEST(UserDefaults, ReadsHandWrittenJson)
{
    TemporaryFolder folder;
    const std::string path = folder.file("defaults.json");
    // The first number is 2^64 - 1, too large for a signed 64-bit integer, so it is read as a
    // double.
    writeText(path, R"({"a": 18446744073709551615, "b": null, "c": [1, null, 2],
                       "d": {"$data": "!!"}, "e": {"$date": 10}, "f": {"$unknown": 1}})");
    auto defaults = UserDefaults::fileBacked(path);
    EXPECT_EQ(defaults->doubleForKey("a"), 18446744073709551615.0);
    EXPECT_FALSE(defaults->hasKey("b"));
    EXPECT_EQ(defaults->arrayForKey("c"), (Array{Value(1), Value(2)}));
    // A malformed tag is an ordinary dictionary, not lost.
    EXPECT_EQ(defaults->dictionaryForKey("d"), (Dictionary{{"$data", Value("!!")}}));
    EXPECT_EQ(defaults->objectForKey("e"), Value(Date(10)));
    EXPECT_EQ(defaults->dictionaryForKey("f"), (Dictionary{{"$unknown", Value(1)}}));
}

// A damaged file reads as an empty store. Its bytes stay in place until there is a change to save,
// and are then copied aside before the new content replaces them.
TEST(UserDefaults, AnUnparsableFileIsKeptAsideBeforeTheFirstWrite)
{
    // The three inputs fail differently: JSON that ends too soon, valid JSON whose root is not an
    // object, and arrays nested 2000 deep.
    for (const std::string& garbage : {std::string("{\"a\": 1,"), std::string("[1, 2]"),
                                      "{\"a\": " + std::string(2000, '[') + std::string(2000, ']') + "}"}) {
        TemporaryFolder folder;
        const std::string path = folder.file("defaults.json");
        writeText(path, garbage);
        // An earlier copy already holds the first name, so the new copy must take ".corrupt.1" and
        // leave this one alone.
        writeText(path + ".corrupt", "an older copy");

        auto defaults = UserDefaults::fileBacked(path);
        EXPECT_FALSE(defaults->hasKey("a"));
        EXPECT_TRUE(defaults->synchronize()); // nothing changed: nothing written
        EXPECT_EQ(readBytes(path), garbage);

        defaults->setInteger(5, "a");
        Error error;
        ASSERT_TRUE(defaults->synchronize(&error)) << error.message;
        EXPECT_EQ(readBytes(path + ".corrupt"), "an older copy");
        EXPECT_EQ(readBytes(path + ".corrupt.1"), garbage);
        // A new store reads the value, which proves that the rewritten file parses again.
        EXPECT_EQ(UserDefaults::fileBacked(path)->integerForKey("a"), 5);

        // Only the first write keeps a copy.
        defaults->setInteger(6, "a");
        ASSERT_TRUE(defaults->synchronize());
        EXPECT_FALSE(fs::exists(path + ".corrupt.2"));
    }
}

// When the existing content cannot be read, saving is refused, because a write would replace data
// nobody has seen. Values still work in memory, and the error names the path.
TEST(UserDefaults, AFileThatCannotBeReadIsNeverOverwritten)
{
    TemporaryFolder folder;
    const std::string path = folder.file("defaults.json");
    fs::create_directories(path); // a folder where the file should be
    auto defaults = UserDefaults::fileBacked(path);
    defaults->setBool(true, "x");
    EXPECT_TRUE(defaults->boolForKey("x"));
    Error error;
    EXPECT_FALSE(defaults->synchronize(&error));
    EXPECT_NE(error.message.find(path), std::string::npos) << error.message;
    EXPECT_TRUE(fs::is_directory(path));

    // An empty path stands for having no place to save. Setting still works, and the error
    // mentions HOME, one of the variables the default path is built from.
    auto nowhere = UserDefaults::fileBacked("");
    nowhere->setBool(true, "x");
    EXPECT_FALSE(nowhere->synchronize(&error));
    EXPECT_NE(error.message.find("HOME"), std::string::npos) << error.message;
}

// A failed synchronize must keep the change pending, so that a later call writes it without the
// value being set again.
TEST(UserDefaults, AFailedWriteStaysDirtyAndSucceedsLater)
{
    TemporaryFolder folder;
    const std::string blocker = folder.file("blocker");
    writeText(blocker, "a file, not a folder");
    // The path runs through a regular file, so its parent folder cannot be created.
    const std::string path = blocker + "/defaults.json";
    auto defaults = UserDefaults::fileBacked(path);
    defaults->setString("v", "k");
    Error error;
    EXPECT_FALSE(defaults->synchronize(&error));
    EXPECT_NE(error.message.find("blocker"), std::string::npos) << error.message;

    // With the obstacle gone the same store can create the folder and write what it still holds.
    fs::remove(blocker);
    EXPECT_TRUE(defaults->synchronize(&error)) << error.message;
    EXPECT_EQ(UserDefaults::fileBacked(path)->stringForKey("k"), "v");
}

// Covers a store that is dropped without a call to synchronize.
TEST(UserDefaults, AStoreStillDirtyWritesItselfWhenReleased)
{
    TemporaryFolder folder;
    const std::string path = folder.file("defaults.json");
    // The returned pointer is a temporary, so the store is released at the end of this statement
    // and has to write then. The next statement already reads the file.
    UserDefaults::fileBacked(path)->setInteger(3, "late");
    EXPECT_EQ(UserDefaults::fileBacked(path)->integerForKey("late"), 3);
}

// An absolute XDG_CONFIG_HOME wins. A relative, empty or unset one falls back to .config under
// HOME, and with neither variable there is no path at all.
TEST(UserDefaults, DefaultFilePathFollowsTheEnvironment)
{
    struct Row {
        const char* xdg;
        const char* home;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"/x/conf", "/home/u", "/x/conf/quillaria/defaults.json"},
        {nullptr, "/home/u", "/home/u/.config/quillaria/defaults.json"},
        {"relative/conf", "/home/u", "/home/u/.config/quillaria/defaults.json"},
        {"", "/home/u", "/home/u/.config/quillaria/defaults.json"},
        {nullptr, nullptr, std::nullopt},
    };
    for (const auto& row : rows) {
        ScopedEnv xdg("XDG_CONFIG_HOME", row.xdg);
        ScopedEnv home("HOME", row.home);
        EXPECT_EQ(UserDefaults::defaultFilePath(), row.expected) << (row.xdg ? row.xdg : "(unset)");
    }
}

TEST(UserDefaults, StandardStoreCanBeReplacedAndRestored)
{
    TemporaryFolder folder;
    // Set before the standard store is reset below, so that the file-backed store made there
    // points into the temporary folder and not at the user's own settings.
    ScopedEnv xdg("XDG_CONFIG_HOME", folder.file("conf").c_str());
    auto memory = UserDefaults::inMemory();
    UserDefaults::setStandardUserDefaults(memory);
    EXPECT_EQ(UserDefaults::standardUserDefaults(), memory);

    // Null drops the replacement; the next request then gives a store on the default file path.
    UserDefaults::setStandardUserDefaults(nullptr);
    auto standard = UserDefaults::standardUserDefaults();
    EXPECT_EQ(standard->filePath(), folder.file("conf/quillaria/defaults.json"));
    UserDefaults::setStandardUserDefaults(memory); // leave no file-backed store to later tests
}

// One thread replaces an array while the other reads it, and both synchronize, so access to the
// values and to the file must be serialised inside the store.
TEST(UserDefaults, AWorkerWritesWhileTheMainThreadReads)
{
    TemporaryFolder folder;
    auto defaults = UserDefaults::fileBacked(folder.file("defaults.json"));
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i) {
            // Both elements are set in one call, so a reader must see two of them or, before the
            // first write, no array.
            defaults->setObject(Value(Array{Value(i), Value(std::to_string(i))}), "recent");
            if (i % 500 == 0)
                defaults->synchronize();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        if (auto array = defaults->arrayForKey("recent")) {
            ASSERT_EQ(array->size(), 2u);
        }
        defaults->synchronize();
    }
    // Joining first guarantees that the last value, 1999, is in the store before the final
    // synchronize.
    worker.join();
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(UserDefaults::fileBacked(folder.file("defaults.json"))->arrayForKey("recent"),
              (Array{Value(1999), Value("1999")}));
}
