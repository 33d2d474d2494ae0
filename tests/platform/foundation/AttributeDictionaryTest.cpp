/*
 * Holds the attribute dictionary and its name type to the behaviour of std::map and std::string.
 * One test applies the same random operation to a dictionary and to a map and compares them after
 * each step; the others fix construction, lookup, long names and the sharing of names between
 * threads. Three of the tests draw on one list of awkward names. Comparisons go through plain
 * vectors of entries, so that a wrong order fails as surely as a wrong value.
 */
#include "platform/foundation/AttributedString.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using namespace quill::platform::foundation;
using namespace std::string_literals;

namespace {

// The container the dictionary stands in for: every operation must leave both alike.
using Model = std::map<std::string, AttributeValue, std::less<>>;
using Entries = std::vector<std::pair<std::string, AttributeValue>>;

// Copying into pairs of std::string and value gives both containers one type, so that == compares
// them entry by entry in the order of iteration.
Entries entriesOf(const AttributeDictionary& dictionary) { return {dictionary.begin(), dictionary.end()}; }
Entries entriesOf(const Model& model) { return {model.begin(), model.end()}; }

// Names whose order tests the byte order std::string uses: case, prefixes, the empty name, an
// embedded NUL, bytes above 0x7F (after ASCII, however `char` is signed) and names longer than a
// std::string keeps inline.
const std::vector<std::string>& names()
{
    // The s suffix keeps all three bytes of the name with a NUL; as a plain literal it would end
    // at the NUL and repeat "a". The list is built once and never changed, so references into it
    // stay valid.
    static const std::vector<std::string> names = {"",
                                                   "a",
                                                   "A",
                                                   "ab",
                                                   "a\0b"s,
                                                   "NSFont",
                                                   "NSFontSize",
                                                   "NSParagraphStyle",
                                                   "\xC3\xA9",
                                                   "\xFF",
                                                   "z",
                                                   "CTForegroundColor",
                                                   "RVTextLists",
                                                   "RVTextListsAndMoreThanFifteen"};
    return names;
}

TEST(AttributeDictionaryTest, RandomOperationsMatchAnOrderedMap)
{
    // The fixed seed gives the same operations on each run, so a step number from a failure can be
    // reached again.
    std::mt19937 random(7);
    // Gives 0 to n - 1, so it can be used directly as an index.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::vector<AttributeValue> values = {AttributeValue(1), AttributeValue(2.5), AttributeValue("text"),
                                                AttributeValue(true), AttributeValue()};
    AttributeDictionary dictionary;
    Model model;
    // There are 14 names, so the dictionary moves between 0 and 14 entries and names are often
    // already present.
    for (int step = 0; step < 20000; ++step) {
        const std::string& name = names()[pick(names().size())];
        const AttributeValue& value = values[pick(values.size())];
        switch (pick(9)) {
        case 0: {
            // When the name is present nothing is inserted and the iterator leads to the old
            // entry, so the value compared may differ from the one passed.
            auto [at, inserted] = dictionary.emplace(name, value);
            auto [expectedAt, expectedInserted] = model.emplace(name, value);
            EXPECT_EQ(inserted, expectedInserted);
            EXPECT_EQ(at->first, expectedAt->first);
            EXPECT_EQ(at->second, expectedAt->second);
            break;
        }
        case 1:
            EXPECT_EQ(dictionary.try_emplace(std::string_view(name), value).second,
                      model.try_emplace(name, value).second);
            break;
        case 2:
            EXPECT_EQ(dictionary.insert_or_assign(name, value).second, model.insert_or_assign(name, value).second);
            break;
        case 3:
            EXPECT_EQ(dictionary.erase(std::string_view(name)), model.erase(name));
            break;
        case 4:
            // Erasing through an iterator returns the entry after it. Whether that is the end is
            // compared first, because the end can't be dereferenced.
            if (auto at = dictionary.find(name); at != dictionary.end()) {
                auto next = dictionary.erase(at);
                auto expectedNext = model.erase(model.find(name));
                EXPECT_EQ(next == dictionary.end(), expectedNext == model.end());
                if (next != dictionary.end()) {
                    EXPECT_EQ(next->first, expectedNext->first);
                }
            }
            break;
        case 5:
            dictionary[name] = value;
            model[name] = value;
            break;
        case 6: {
            // When the picked name is the same as `name`, the dictionary keeps one entry only. The
            // model is therefore filled from what was kept, and the second entry is read only if
            // there is one.
            AttributeDictionary other{{names()[pick(names().size())], value}, {name, 7}};
            Model otherModel{{other.begin()->first, other.begin()->second}};
            if (other.size() > 1)
                otherModel.emplace(std::next(other.begin())->first, std::next(other.begin())->second);
            dictionary.merge(other);
            model.merge(otherModel);
            // A merge moves just the names the target lacks. What stays behind in the source is
            // part of the result: if the target holds "a" and the source "a" and "z", then "a"
            // stays.
            EXPECT_EQ(entriesOf(other), entriesOf(otherModel));
            break;
        }
        case 7:
            // One in 50 of these picks clears, about one step in 450, which leaves the dictionary
            // time to fill up in between.
            if (pick(50) == 0) {
                dictionary.clear();
                model.clear();
            }
            break;
        default:
            EXPECT_EQ(dictionary.count(name), model.count(name));
            // A C string ends at its first NUL, so for the name a, NUL, b both sides are asked
            // about "a".
            EXPECT_EQ(dictionary.contains(name.c_str()), model.contains(name.c_str()));
            break;
        }
        // Stops at the first difference, since later steps would only repeat it.
        ASSERT_EQ(entriesOf(dictionary), entriesOf(model)) << "after step " << step;
        ASSERT_EQ(dictionary.size(), model.size());
    }
}

TEST(AttributeDictionaryTest, ConstructionKeepsTheFirstOfEqualNamesAndSorts)
{
    // Of the repeated names b keeps 1 and a keeps 2. NSFont comes first, because in byte order
    // capitals precede small letters.
    const AttributeDictionary dictionary{{"b", 1}, {"a", 2}, {"b", 3}, {"NSFont", "x"}, {"a", 4}};
    const Model model{{"b", 1}, {"a", 2}, {"b", 3}, {"NSFont", "x"}, {"a", 4}};
    EXPECT_EQ(entriesOf(dictionary), entriesOf(model));
    EXPECT_EQ(dictionary, (AttributeDictionary{{"NSFont", "x"}, {"a", 2}, {"b", 1}}));
    EXPECT_NE(dictionary, (AttributeDictionary{{"NSFont", "x"}, {"a", 2}, {"b", 2}}));
}

TEST(AttributeDictionaryTest, LookupsTakeEveryKindOfName)
{
    // More entries than are searched by a scan, so that both searches are exercised.
    AttributeDictionary small{{"NSFont", 1}, {"RVField", 2}};
    AttributeDictionary large;
    for (const std::string& name : names())
        large.emplace(name, static_cast<std::int64_t>(name.size()));
    for (const AttributeDictionary* dictionary : {&small, &large}) {
        for (const std::string& name : names()) {
            // The answer of find is the measure for the other lookups. The small dictionary has
            // only NSFont of these names, so it tests absence, while the large one has them all.
            const bool present = dictionary->find(name) != dictionary->end();
            EXPECT_EQ(dictionary->contains(std::string_view(name)), present);
            EXPECT_EQ(dictionary->count(name), present ? 1u : 0u);
            if (present)
                EXPECT_EQ(&dictionary->at(name), &dictionary->find(name)->second);
            else
                EXPECT_THROW(dictionary->at(name), std::out_of_range);
        }
    }
    EXPECT_EQ(small.at("RVField").integerValue(), 2);
    EXPECT_EQ(large.at("a\0b"s).integerValue(), 3);
    // This name differs from a stored one only after the NUL, so a comparison that ended there
    // would wrongly find it.
    EXPECT_FALSE(large.contains("a"s + "\0c"s));

    AttributeDictionary other{{"z", 1}};
    small.swap(other);
    EXPECT_EQ(small, (AttributeDictionary{{"z", 1}}));
    EXPECT_EQ(other.size(), 2u);
    // Asking for an absent name with [] adds it with a default value, which equals the empty
    // string.
    auto& added = small["new"];
    EXPECT_EQ(added, AttributeValue(""));
    EXPECT_EQ(small.size(), 2u);
}

TEST(AttributeNameTest, NamesCompareCopyAndOrderAsTheirStrings)
{
    // Names of every kind, with two too long for the shared table (each name object then owns
    // its copy).
    std::vector<std::string> texts = names();
    texts.push_back(std::string(AttributeName::LongestTableName + 1, 'x'));
    // This name has the whole of the previous one as its prefix, so the two differ only from the
    // NUL on.
    texts.push_back(std::string(AttributeName::LongestTableName + 1, 'x') + "\0y"s);
    for (const std::string& a : texts) {
        const AttributeName name(a);
        EXPECT_EQ(name.string(), a);
        EXPECT_EQ(std::string_view(name), a);
        AttributeName copy(name);
        EXPECT_EQ(copy, name);
        AttributeName moved(std::move(copy));
        EXPECT_EQ(moved, name);
        // The moved-from name is given a new value before it is read again.
        copy = moved;
        EXPECT_EQ(copy.view(), a);
        // A name kept in the table is one copy however often it is made.
        EXPECT_EQ(AttributeName(a).data() == name.data(), a.size() <= AttributeName::LongestTableName);
        // Each pair comes up in both orders, and each name also meets itself.
        for (const std::string& b : texts) {
            const AttributeName other(b);
            EXPECT_EQ(name == other, a == b) << a << " / " << b;
            EXPECT_EQ(name < other, a < b) << a << " / " << b;
            EXPECT_EQ(name == b, a == b);
            EXPECT_EQ(std::string_view(b) == name, a == b);
            EXPECT_EQ(name < std::string_view(b), a < b);
            // The pointer form sees b only up to its NUL, so the expected side is cut in the same
            // way.
            EXPECT_EQ(b.c_str() == name, std::string_view(b.c_str()) == a);
        }
    }
    EXPECT_EQ(AttributeName(), AttributeName(""));
    EXPECT_EQ(AttributeName(""), AttributeName(std::string()));
}

TEST(AttributeNameTest, DictionariesOfLongNamesCopyAndCompare)
{
    // These names differ in their last letter only and are too long for the table, so equality
    // can't rest on a shared address.
    const std::string longName(AttributeName::LongestTableName + 5, 'n');
    AttributeDictionary dictionary{{longName + "b", 1}, {"NSFont", 2}, {longName + "a", 3}};
    AttributeDictionary copy = dictionary.copyWithRoom(1);
    EXPECT_EQ(copy, dictionary);
    copy.insert_or_assign(longName + "a", 4);
    EXPECT_NE(copy, dictionary);
    EXPECT_EQ(copy.at(longName + "a").integerValue(), 4);
    AttributeDictionary other{{longName + "c", 5}, {"NSFont", 6}};
    // NSFont is present and keeps 2, so the 6 stays in the source; only the name ending in c moves
    // over.
    copy.merge(other);
    const Entries expected{{"NSFont", 2}, {longName + "a", 4}, {longName + "b", 1}, {longName + "c", 5}};
    EXPECT_EQ(entriesOf(copy), expected);
    EXPECT_EQ(entriesOf(other), (Entries{{"NSFont", 6}}));
}

TEST(AttributeNameTest, ThreadsMakingTheSameNewNamesShareOneCopy)
{
    constexpr std::size_t Threads = 4;
    constexpr std::size_t Names = 64;
    // All rows get their full size before a thread starts, and each thread writes to its own row,
    // so no lock is needed.
    std::vector<std::vector<const char*>> seen(Threads, std::vector<const char*>(Names));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < Threads; ++t) {
        threads.emplace_back([t, &seen] {
            // Each thread makes the names in its own order.
            for (std::size_t k = 0; k < Names; ++k) {
                // The factor 2t + 1 is odd and so shares no divisor with 64, which makes each
                // thread reach all 64 names once. Thread 1 goes 1, 4, 7 and so on.
                const std::size_t i = (k * (2 * t + 1) + t) % Names;
                // The name object dies at once and only its address is kept, so the check below
                // relies on the table keeping the text.
                seen[t][i] = AttributeName("ThreadMadeAttributeName" + std::to_string(i)).data();
            }
        });
    }
    // Joining first makes what the threads wrote visible to the reads that follow.
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < Names; ++i) {
        const AttributeName name("ThreadMadeAttributeName" + std::to_string(i));
        for (std::size_t t = 0; t < Threads; ++t)
            EXPECT_EQ(seen[t][i], name.data()) << i;
    }
}

} // namespace
