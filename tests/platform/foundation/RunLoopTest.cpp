/*
 * Drives the main run loop through timers, delayed performs and main-queue blocks, and checks what
 * ran, when and in which order. The fixture puts a virtual clock on the shared main loop, so a
 * call to advance runs the work that falls due and long delays pass at once. Callbacks record into
 * locals captured by reference, which the assertions then read, so nothing scheduled may outlive
 * its test. The RunLoopThreads tests go without the fixture: they use worker threads and real
 * time, and turn the loop on the main thread until a flag is set or a deadline passes.
 */
#include "platform/foundation/RunLoop.h"

#include "platform/foundation/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>

using namespace quill::platform::foundation;

namespace {

// Runs the main run loop on a virtual clock; each test cancels what it scheduled.
class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::main().setClock(clock); }
    void TearDown() override
    {
        RunLoop::main().runOnce(0); // leave no main-queue block behind
        // RunLoop::main() outlives the test, so the virtual clock is taken off again; the
        // RunLoopThreads tests wait in real time.
        RunLoop::main().setClock(nullptr);
    }

    // Seconds since the test started, on the virtual clock.
    double elapsed() const { return clock->now().timeIntervalSinceDate(start); }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    // Declared after clock because members are initialised in declaration order and this one reads
    // the clock.
    Date start = clock->now();
};

} // namespace

TEST_F(RunLoopTest, RepeatingTimerFiresOnItsRhythm)
{
    std::vector<double> fired;
    auto timer = Timer::scheduledTimer(1.7, true, [&](Timer& t) {
        fired.push_back(elapsed());
        if (fired.size() == 5)
            t.invalidate();
    });
    clock->advance(1.69);
    EXPECT_TRUE(fired.empty());
    clock->advance(0.02);
    ASSERT_EQ(fired.size(), 1u);
    // 1.71 + 5.2 = 6.91 passes the firings at 3.4, 5.1 and 6.8 but not the one at 8.5, which makes
    // four.
    clock->advance(5.2);
    ASSERT_EQ(fired.size(), 4u);
    // One long advance still shows the callback each due time on the way, not the time at the end
    // of the advance.
    for (std::size_t i = 0; i < fired.size(); ++i)
        EXPECT_NEAR(fired[i], 1.7 * double(i + 1), 1e-6) << i;
    EXPECT_TRUE(timer->isValid());

    clock->advance(100); // the fifth firing invalidates it
    EXPECT_EQ(fired.size(), 5u);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, LateRepeatingTimerFiresOnceAndCountsFromThen)
{
    std::vector<double> fired;
    auto timer = Timer::scheduledTimer(1.7, true, [&](Timer&) { fired.push_back(elapsed()); });
    // At 1 s the main thread is busy for 10 s (the clock moves without the loop running).
    performAfterDelay(this, "busy", Value(), 1.0, [&] { std::thread([&] { clock->advance(10); }).join(); });
    // The timer is due at 1.7, but the perform at 1 s moves the clock to 11. It fires late, once,
    // and does not make up for 3.4, 5.1 and the rest. Its next firing is counted from 11, so at
    // 12.7, just beyond this advance.
    clock->advance(12.6);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NEAR(fired[0], 11, 1e-6);
    clock->advance(0.2);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_NEAR(fired[1], 12.7, 1e-6);
    timer->invalidate();
}

TEST_F(RunLoopTest, OneShotTimerFiresOnceAndReleasesItsBlock)
{
    auto owned = std::make_shared<int>(0);
    int fired = 0;
    bool validInside = false;
    // The block holds a copy of owned, so the use count tells whether the timer still keeps its
    // block: 2 while it does, 1 once it is released.
    auto timer = Timer::scheduledTimer(0.5, false, [&, owned](Timer& t) {
        ++fired;
        validInside = t.isValid();
    });
    EXPECT_EQ(owned.use_count(), 2);
    clock->advance(10);
    EXPECT_EQ(fired, 1);
    // A one-shot timer is still valid inside its own callback and becomes invalid afterwards.
    EXPECT_TRUE(validInside);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(owned.use_count(), 1);

    auto cancelled = Timer::scheduledTimer(0.5, true, [&, owned](Timer&) { ++fired; });
    // Invalidating lets go of the block at once, although cancelled still points at the timer.
    cancelled->invalidate();
    EXPECT_EQ(owned.use_count(), 1);
    clock->advance(10);
    EXPECT_EQ(fired, 1);
}

TEST_F(RunLoopTest, DelayedPerformIsCancelledAndReArmed)
{
    int updates = 0;
    auto arm = [&] {
        // Cancelling first keeps at most one update pending, however often arm is called.
        cancelPreviousPerformRequests(this, "updateToolbar", Value());
        performAfterDelay(this, "updateToolbar", Value(), 0.5, [&] { ++updates; });
    };
    arm();
    clock->advance(0.3);
    arm(); // typing again postpones the update
    // Armed again at 0.3, the update is due at 0.8: not yet at 0.6, done by 0.85.
    clock->advance(0.3);
    EXPECT_EQ(updates, 0);
    clock->advance(0.25);
    EXPECT_EQ(updates, 1);
    clock->advance(5);
    EXPECT_EQ(updates, 1);
}

TEST_F(RunLoopTest, CancellingMatchesTargetSelectorAndArgument)
{
    int other = 0;
    struct Row {
        const char* what;
        std::function<void()> cancel;
        std::vector<std::string> expected;
    };
    // Arguments must be equal in type too: the string "1" leaves the perform made with the number
    // 1 alone. With a target and nothing else, all its selectors go, while those of another target
    // stay.
    const Row rows[] = {
        {"target, selector and argument", [&] { cancelPreviousPerformRequests(this, "save", Value(1)); },
         {"save 2", "close 1", "other save 1"}},
        {"unequal argument", [&] { cancelPreviousPerformRequests(this, "save", Value("1")); },
         {"save 1", "save 2", "close 1", "other save 1"}},
        {"whole target", [&] { cancelPreviousPerformRequests(this); }, {"other save 1"}},
        {"nothing", [] {}, {"save 1", "save 2", "close 1", "other save 1"}},
    };
    for (const auto& row : rows) {
        std::vector<std::string> ran;
        auto schedule = [&](const void* target, std::string selector, int argument) {
            std::string name = (target == &other ? "other " : "") + selector + " " + std::to_string(argument);
            // The name is captured by copy because the local is gone by the time the block runs.
            performAfterDelay(target, selector, Value(argument), 1, [&ran, name] { ran.push_back(name); });
        };
        schedule(this, "save", 1);
        schedule(this, "save", 2);
        schedule(this, "close", 1);
        schedule(&other, "save", 1);
        row.cancel();
        // All four performs are due at 1 s, so those not cancelled run here in scheduling order
        // and none is left over for the next row.
        clock->advance(2);
        EXPECT_EQ(ran, row.expected) << row.what;
    }
}

TEST_F(RunLoopTest, FortyEightHourDelayRunsWithoutWaiting)
{
    bool cleaned = false;
    double at = 0;
    performAfterDelay(this, "cleanUp", Value(), 48 * 3600.0, [&] {
        cleaned = true;
        at = elapsed();
    });
    // One second short of the 172800 s nothing has run; the last second reaches the due time
    // exactly, and that counts as due.
    clock->advance(48 * 3600.0 - 1);
    EXPECT_FALSE(cleaned);
    clock->advance(1);
    EXPECT_TRUE(cleaned);
    EXPECT_DOUBLE_EQ(at, 48 * 3600.0);
}

TEST_F(RunLoopTest, EverythingRunsInTimeOrderThenSchedulingOrder)
{
    std::vector<std::string> order;
    // Writes the time in rounded tenths of a second, so 1.5 s appears as "@15".
    auto log = [&](std::string what) { order.push_back(what + "@" + std::to_string(std::lround(elapsed() * 10))); };
    performAfterDelay(this, "p", Value(2), 2, [&] { log("perform2"); });
    auto timer = Timer::scheduledTimer(1, false, [&](Timer&) {
        log("timer1");
        performAfterDelay(this, "p", Value(15), 0.5, [&] { log("scheduledInside"); });
    });
    performAfterDelay(this, "p", Value(1), 1, [&] { log("perform1"); });
    // A negative delay runs at the current time, 0, not at an earlier one.
    performAfterDelay(this, "p", Value(0), -5, [&] { log("negativeDelay"); });
    dispatchAsyncMain([&] { log("mainQueue"); });
    clock->advance(3);
    // timer1 and perform1 are both due at 1 s and run in the order they were scheduled, so timers
    // and performs share one order. The perform made inside timer1 is due at 1 + 0.5 = 1.5 and
    // still runs within the same advance, ahead of perform2.
    EXPECT_EQ(order, (std::vector<std::string>{"mainQueue@0", "negativeDelay@0", "timer1@10", "perform1@10",
                                               "scheduledInside@15", "perform2@20"}));
    EXPECT_DOUBLE_EQ(elapsed(), 3);
}

TEST_F(RunLoopTest, MainQueueRunsInOrderAndRequeuedBlocksWaitForTheNextTurn)
{
    std::vector<int> ran;
    dispatchAsyncMain([&] {
        ran.push_back(1);
        // Queued while the queue is being run, so it waits for the next turn; a block that queues
        // itself again cannot keep one turn going for ever.
        dispatchAsyncMain([&] { ran.push_back(3); });
    });
    performOnMainThread([&] { ran.push_back(2); }, false); // queued even on the main thread
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(RunLoop::main().runOnce(0));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_TRUE(RunLoop::main().runOnce(0));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    // The result tells whether the turn ran anything; with the queue empty it is false.
    EXPECT_FALSE(RunLoop::main().runOnce(0));

    performOnMainThread([&] { ran.push_back(4); }, true); // on the main thread: at once
    // Already on the main thread, the block has to run directly: waiting for the queue would block
    // the very thread that empties it.
    dispatchSyncMain([&] { ran.push_back(5); });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(RunLoopTest, NestedWaitsRunTheLoopUntilTheReplyComes)
{
    std::vector<std::string> order;
    performAfterDelay(this, "askPage", Value(), 1, [&] {
        // A synchronous page wait: the reply comes 0.05 s later by a main-queue block.
        bool done = false;
        performAfterDelay(this, "reply", Value(), 0.05, [&] { dispatchAsyncMain([&] { done = true; }); });
        Date askedAt = RunLoop::main().now();
        // The loop is turned from inside one of its own callbacks. Each turn has to move virtual
        // time forward, or the reply due at 1.05 would never come.
        while (!done)
            RunLoop::main().runOnce(0.01);
        order.push_back("reply after " + std::to_string(std::lround(RunLoop::main().now().timeIntervalSinceDate(askedAt) * 100)));

        // A wait that times out: virtual time moves while it waits.
        Date deadline = RunLoop::main().now().dateByAddingTimeInterval(5);
        bool never = false;
        while (!never && RunLoop::main().now() < deadline)
            RunLoop::main().runUntilDate(RunLoop::main().now().dateByAddingTimeInterval(0.01));
        order.push_back("timed out");
    });
    // The returned pointer is dropped and the timer still fires, so the loop itself keeps a
    // scheduled timer alive.
    Timer::scheduledTimer(1.02, false, [&](Timer&) { order.push_back("timer during wait"); });
    // The advance asks for 1.001 s, but the perform at 1 s waits inside it: the timer fires at
    // 1.02, the reply comes at 1.05 and the second wait gives up at 6.05.
    clock->advance(1.001);
    EXPECT_EQ(order, (std::vector<std::string>{"timer during wait", "reply after 5", "timed out"}));
    // 1 + 0.05 + 5 = 6.05; the tolerance leaves room for one 0.01 s step too many.
    EXPECT_NEAR(elapsed(), 6.05, 0.011);
}

TEST_F(RunLoopTest, BlocksMayCancelFromTheirDestructors)
{
    // Cancelling releases the block outside the run loop's lock: its captures may use the loop.
    struct CancelsOnDestruction {
        const void* target;
        ~CancelsOnDestruction() { cancelPreviousPerformRequests(target); }
    };
    int other = 0;
    auto guard = std::make_shared<CancelsOnDestruction>(CancelsOnDestruction{&other});
    performAfterDelay(this, "x", Value(), 1, [guard] {});
    auto timer = Timer::scheduledTimer(1, true, [guard](Timer&) {});
    // From here the two blocks alone hold the guard. Cancelling the perform drops one reference
    // and invalidating the timer drops the last, so the destructor calls back into the loop from
    // within invalidate.
    guard.reset();
    cancelPreviousPerformRequests(this);
    timer->invalidate();
    clock->advance(2);
}

TEST(RunLoopThreads, WorkerHopsSynchronouslyOntoTheMainThread)
{
    ASSERT_TRUE(isMainThread());
    std::atomic<bool> finished{false};
    bool ranOnMain = false;
    std::atomic<bool> workerIsMain{true};
    std::thread::id mainId = std::this_thread::get_id(), blockThread;
    std::thread saver([&] {
        workerIsMain = isMainThread();
        for (int i = 0; i < 20; ++i)
            dispatchSyncMain([&] {
                ranOnMain = isMainThread();
                blockThread = std::this_thread::get_id();
            });
        // An exception thrown by the block on the main thread is handed back to the worker that
        // waits for it.
        EXPECT_THROW(dispatchSyncMain([] { throw std::runtime_error("refused"); }), std::runtime_error);
        finished = true;
    });
    // The main thread waits as the synchronous page waits do; generous for a loaded machine.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The worker blocks in dispatchSyncMain until this thread runs its block, so the loop has to
    // be turned before the join; joining first would leave both waiting for each other.
    while (!finished && std::chrono::steady_clock::now() < deadline)
        RunLoop::main().runOnce(0.01);
    saver.join();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(workerIsMain);
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(blockThread, mainId);
}

TEST(RunLoopThreads, TimerScheduledOnAWorkerFiresOnTheMainThread)
{
    std::atomic<bool> fired{false};
    bool onMain = false;
    std::thread([&] {
        Timer::scheduledTimer(0, false, [&](Timer&) {
            onMain = isMainThread();
            fired = true;
        });
    }).join();
    // The worker has already ended here, so the timer cannot depend on the thread that scheduled
    // it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fired && std::chrono::steady_clock::now() < deadline)
        RunLoop::main().runOnce(0.01);
    EXPECT_TRUE(fired);
    EXPECT_TRUE(onMain);
}

TEST(RunLoopThreads, OnlyTheMainThreadRunsTheLoop)
{
    bool ran = false;
    dispatchAsyncMain([&] { ran = true; });
    bool workerRan = true;
    // On a worker, runOnce returns false and leaves the block queued, and the main thread then
    // finds it there.
    std::thread([&] { workerRan = RunLoop::main().runOnce(0); }).join();
    EXPECT_FALSE(workerRan);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(RunLoop::main().runOnce(0));
    EXPECT_TRUE(ran);

    // Start-up code may name another thread the main thread.
    bool mainThere = false;
    std::thread([&] {
        RunLoop::makeCurrentThreadMain();
        mainThere = isMainThread();
    }).join();
    EXPECT_TRUE(mainThere);
    EXPECT_FALSE(isMainThread());
    // The role moved to the other thread, so this one takes it back; later tests in the process
    // count on it.
    RunLoop::makeCurrentThreadMain();
    EXPECT_TRUE(isMainThread());
}
