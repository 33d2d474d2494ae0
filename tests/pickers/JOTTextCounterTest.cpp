#include "pickers/JOTTextCounter.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Unicode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace quill::platform::foundation;
using quill::JOTTextCounter;

struct Post {
    const void* object;
    std::int64_t composed, words, lines, sentences, paragraphs;
    double at; // virtual seconds since the test started
    bool onMainThread;
};

// `words` one-letter words, padded with spaces to `length` characters.
std::u16string textOf(std::size_t length, std::size_t words)
{
    std::u16string text;
    for (std::size_t i = 0; i < words; ++i)
        text += u"w ";
    text.resize(length, u' ');
    return text;
}

// Runs the main run loop on a virtual clock and records every count notification. The counts
// themselves run on the real global queue: waits spin the loop in real time without moving
// the virtual clock, so that only `clock->advance` fires timers.
class JOTTextCounterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunLoop::main().setClock(clock);
        token = NotificationCenter::defaultCenter().addObserverForName(
            quill::JOTTextCounterDidUpdateCountNotification, nullptr, [this](const Notification& n) {
                auto count = [&](const char* key) {
                    auto it = n.userInfo.find(key);
                    return it != n.userInfo.end() && it->second.isInteger() ? it->second.integerValue() : -1;
                };
                posts.push_back({n.object, count(quill::JOTTextCounterComposedCharacterSequencesCountKey),
                                 count(quill::JOTTextCounterWordCountKey), count(quill::JOTTextCounterLineCountKey),
                                 count(quill::JOTTextCounterSentenceCountKey),
                                 count(quill::JOTTextCounterParagraphCountKey), elapsed(), isMainThread()});
                if (onPost)
                    onPost(posts.back());
            });
    }

    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(token);
        settle();
        RunLoop::main().setClock(nullptr);
    }

    double elapsed() const { return clock->now().timeIntervalSinceDate(start); }

    // Spins the loop until `count` notifications have arrived (false after 20 real seconds).
    bool waitForPosts(std::size_t count)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (posts.size() < count && std::chrono::steady_clock::now() < limit) {
            if (!RunLoop::main().runOnce(0))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return posts.size() >= count;
    }

    // Spins the loop for `seconds` of real time, long enough for a stray count to report.
    void settle(double seconds = 0.3)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < limit) {
            if (!RunLoop::main().runOnce(0))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Moves the virtual time without running the loop (as time passes while the user types).
    void moveClock(double seconds)
    {
        std::thread([&] { clock->advance(seconds); }).join();
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    Date start = clock->now();
    ObserverToken token;
    std::vector<Post> posts;
    std::function<void(const Post&)> onPost;
};

TEST_F(JOTTextCounterTest, CountsWhatItsOptionsAskForAndKeepsTheOthersAtZero)
{
    const std::string markdown = "# Title\n\n**Bold** and _under_ [link](http://x.org).\n\n- one\n- two\n";
    const struct {
        unsigned options;
        unsigned expectedOptions;
        std::int64_t composed, words, lines, sentences, paragraphs;
    } cases[] = {
        // Characters of the plain text ("Title", "Bold and under http://x.orglink.", "one", "two"),
        // words of the Markdown source ("_under_" is one word, "x.org" two).
        {3, 3, 43, 10, 0, 0, 0},
        {0, 26, 0, 10, 0, 4, 4},
        {31, 31, 43, 10, 6, 4, 4},
        {4, 4, 0, 0, 6, 0, 0},
    };
    for (const auto& c : cases) {
        auto counter = c.options == 3 ? JOTTextCounter::init() : JOTTextCounter::initWithOptions(c.options);
        EXPECT_EQ(counter->textCountingOptions(), c.expectedOptions);
        posts.clear();
        counter->startCountingWithText(utf16(markdown));
        ASSERT_TRUE(waitForPosts(1)) << c.options;
        const Post& p = posts[0];
        EXPECT_EQ(p.object, counter.get());
        EXPECT_TRUE(p.onMainThread);
        EXPECT_EQ(p.composed, c.composed) << c.options;
        EXPECT_EQ(p.words, c.words) << c.options;
        EXPECT_EQ(p.lines, c.lines) << c.options;
        EXPECT_EQ(p.sentences, c.sentences) << c.options;
        EXPECT_EQ(p.paragraphs, c.paragraphs) << c.options;
        EXPECT_EQ(counter->countOfComposedCharacterSequences(), std::uint64_t(c.composed));
        EXPECT_EQ(counter->countOfWords(), std::uint64_t(c.words));
        EXPECT_EQ(counter->countOfParagraphs(), std::uint64_t(c.paragraphs));
    }
}

TEST_F(JOTTextCounterTest, EditsWhileCountingRecountShortTextsAtOnceAndLongOnesThreeSecondsLater)
{
    const struct {
        std::vector<std::size_t> lengths; // of the text after each edit, 0.2 s apart
        bool delayed;
    } cases[] = {
        {{1000, 1000, 1000, 1000, 1000}, false},
        {{1001, 1001, 1001, 1001, 1001}, true},
        {{1001, 1001, 1000}, false}, // the short edit drops the pending delayed count
    };
    for (const auto& c : cases) {
        posts.clear();
        start = clock->now();
        auto counter = JOTTextCounter::init();
        auto storage = std::make_shared<std::u16string>();
        auto textStorage = [storage] { return *storage; };

        counter->startCountingWithText(u"seed");
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            if (i > 0)
                moveClock(0.2);
            *storage = textOf(c.lengths[i], i + 1);
            counter->textStorage(textStorage, 2, {0, 1}, 1);
        }
        ASSERT_TRUE(waitForPosts(1));
        EXPECT_EQ(posts[0].words, 1);

        if (!c.delayed) {
            // The edits came while the seed was counted: the last of them is counted right after.
            ASSERT_TRUE(waitForPosts(2));
            EXPECT_EQ(posts[1].words, std::int64_t(c.lengths.size()));
            clock->advance(5);
            settle();
            EXPECT_EQ(posts.size(), 2u);
            continue;
        }
        settle();
        clock->advance(2.99 - elapsed());
        settle();
        EXPECT_EQ(posts.size(), 1u);
        // The timer counts the storage's text as it is when it fires.
        *storage = textOf(1001, 7);
        clock->advance(0.02);
        ASSERT_TRUE(waitForPosts(2));
        EXPECT_EQ(posts[1].words, 7);
        EXPECT_GE(posts[1].at, 3.0);
        clock->advance(10);
        settle();
        EXPECT_EQ(posts.size(), 2u);
    }
}

TEST_F(JOTTextCounterTest, EditsWithNoCountRunningAreCountedAtOnceWhateverTheirLength)
{
    auto counter = JOTTextCounter::init();
    counter->startCountingWithText(u"seed");
    ASSERT_TRUE(waitForPosts(1));
    const std::u16string text = textOf(5000, 12);
    counter->textStorage([text] { return text; }, 2, {0, 1}, 1);
    ASSERT_TRUE(waitForPosts(2));
    EXPECT_EQ(posts[1].words, 12);
    EXPECT_EQ(posts[1].at, 0.0);
}

TEST_F(JOTTextCounterTest, EndCountingStopsPostsButForcedCountsStillCount)
{
    auto counter = JOTTextCounter::init();
    counter->startCountingWithText(u"a b");
    counter->startCountingWithText(u"ignored while counting is on");
    ASSERT_TRUE(waitForPosts(1));
    settle();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].words, 2);

    counter->endCounting();
    counter->textStorage([] { return std::u16string(u"an edit"); }, 2, {0, 1}, 1);
    clock->advance(5);
    settle();
    EXPECT_EQ(posts.size(), 1u);

    counter->forceCountWithText(u"x y z");
    ASSERT_TRUE(waitForPosts(2));
    EXPECT_EQ(posts[1].words, 3);

    // A forced request that arrives while a count runs is counted after it, although counting
    // is off; unforced requests in between replace its text but do not drop it.
    counter->forceCountWithText(u"one");
    counter->forceCountWithText(u"one two three four");
    ASSERT_TRUE(waitForPosts(4));
    EXPECT_EQ(posts[2].words, 1);
    EXPECT_EQ(posts[3].words, 4);

    counter->startCountingWithText(u"on again");
    ASSERT_TRUE(waitForPosts(5));
    EXPECT_EQ(posts[4].words, 2);
}

TEST_F(JOTTextCounterTest, RequestsFromOtherThreadsAreCarriedOutOnTheMainThread)
{
    auto counter = JOTTextCounter::initWithOptions(JOTTextCounter::Words);
    std::thread([&] { counter->forceCountWithText(u"from a worker"); }).join();
    ASSERT_TRUE(waitForPosts(1));
    EXPECT_EQ(posts[0].words, 3);
    EXPECT_TRUE(posts[0].onMainThread);
}

TEST_F(JOTTextCounterTest, ACounterDroppedWhileCountingPostsNothingMore)
{
    std::u16string big;
    for (int i = 0; i < 20000; ++i)
        big += u"Some words here. And a second sentence.\n\n";

    auto dropped = JOTTextCounter::initWithOptions(31);
    auto kept = JOTTextCounter::initWithOptions(31);
    const void* droppedAddress = dropped.get();
    std::weak_ptr<JOTTextCounter> watch = dropped;
    dropped->startCountingWithText(big);
    kept->startCountingWithText(big);
    dropped.reset();
    EXPECT_TRUE(watch.expired()); // the running count holds nothing of it

    ASSERT_TRUE(waitForPosts(1));
    settle();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].object, kept.get());
    EXPECT_EQ(posts[0].words, 140000);

    // Dropped from a worker thread, with a count running and a delayed count pending: the timer
    // is invalidated and never asks the storage for its text.
    auto counter = JOTTextCounter::init();
    int storageReads = 0;
    counter->startCountingWithText(big);
    counter->textStorage([&storageReads, &big] { return ++storageReads, big; }, 2, {0, 1}, 1);
    ASSERT_EQ(storageReads, 1);
    std::thread([counter = std::move(counter)]() mutable { counter.reset(); }).join();
    clock->advance(10);
    settle();
    EXPECT_EQ(storageReads, 1);
    EXPECT_EQ(posts.size(), 1u);
    for (const Post& p : posts)
        EXPECT_NE(p.object, droppedAddress);
}

TEST_F(JOTTextCounterTest, ACounterDroppedByAnObserverOfItsCountStopsThere)
{
    auto counter = JOTTextCounter::init();
    onPost = [&](const Post&) { counter.reset(); };
    counter->startCountingWithText(u"first");
    counter->forceCountWithText(u"queued while the first runs");
    ASSERT_TRUE(waitForPosts(1));
    EXPECT_EQ(counter, nullptr);
    settle();
    EXPECT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].words, 1);
}

} // namespace
