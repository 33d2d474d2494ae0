#include "platform/foundation/RunLoopGLib.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace quill::platform::foundation;

namespace {

// The main run loop inside GLib's default main context, on the clock a test chooses.
class RunLoopGLibTest : public ::testing::Test {
protected:
    void SetUp() override { attachMainRunLoopToGLib(); }
    void TearDown() override
    {
        RunLoop::main().runOnce(0);
        detachMainRunLoopFromGLib();
        RunLoop::main().setClock(nullptr);
    }

    // Queues a GLib event (not run loop work) that records `name`.
    void addIdle(std::vector<std::string>& log, std::string name)
    {
        struct Entry {
            std::vector<std::string>* log;
            std::string name;
        };
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* entry = static_cast<Entry*>(data);
                entry->log->push_back(entry->name);
                return G_SOURCE_REMOVE;
            },
            new Entry{&log, std::move(name)}, [](gpointer data) { delete static_cast<Entry*>(data); });
    }
};

} // namespace

TEST_F(RunLoopGLibTest, GMainLoopRunsTimersPerformsAndHopsFromWorkers)
{
    ASSERT_TRUE(isMainRunLoopAttachedToGLib());
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::vector<std::string> order;
    std::atomic<int> hops{0};
    bool threwBack = false;
    std::thread saver;

    performAfterDelay(this, "start", Value(), 0.005, [&] {
        order.push_back("delayed");
        // A saving thread hops synchronously onto the main thread while GLib runs it.
        saver = std::thread([&] {
            for (int i = 0; i < 10; ++i)
                dispatchSyncMain([&] { hops += isMainThread() ? 1 : 0; });
            try {
                dispatchSyncMain([] { throw std::runtime_error("refused"); });
            } catch (const std::runtime_error&) {
                threwBack = true;
            }
            dispatchAsyncMain([&] { g_main_loop_quit(loop); });
        });
    });
    performAfterDelay(this, "cancelled", Value(), 0.001, [&] { order.push_back("cancelled ran"); });
    cancelPreviousPerformRequests(this, "cancelled", Value());
    // Made after the delayed perform, so that it is due later however slowly this thread runs.
    auto timer = Timer::scheduledTimer(0.01, true, [&](Timer& t) {
        order.push_back("tick");
        if (std::count(order.begin(), order.end(), "tick") == 3)
            t.invalidate();
    });

    guint guard = g_timeout_add_seconds(60, [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
    }, loop);
    g_main_loop_run(loop);
    saver.join();
    g_source_remove(guard);
    g_main_loop_unref(loop);

    EXPECT_EQ(hops, 10);
    EXPECT_TRUE(threwBack);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "delayed");
    EXPECT_EQ(std::count(order.begin(), order.end(), "cancelled ran"), 0);
    // The timer keeps firing until invalidated, while the loop runs.
    while (std::count(order.begin(), order.end(), "tick") < 3)
        RunLoop::main().runOnce(0.05);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopGLibTest, SynchronousWaitsTurnTheGLibContext)
{
    std::vector<std::string> log;
    // runOnce returns as soon as a GLib event has been handled.
    addIdle(log, "idle");
    EXPECT_TRUE(RunLoop::main().runOnce(10));
    EXPECT_EQ(log, std::vector<std::string>{"idle"});
    // With nothing to do it waits its time and answers false.
    EXPECT_FALSE(RunLoop::main().runOnce(0.01));

    // A block that waits synchronously (as a page call does) inside GLib's own dispatch still
    // sees GLib events and run-loop blocks from a worker, and the wait ends with the answer.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    dispatchAsyncMain([&] {
        bool answered = false;
        std::thread page([&] { dispatchAsyncMain([&] { answered = true; }); });
        addIdle(log, "event during wait");
        while (!answered)
            RunLoop::main().runOnce(0.01);
        page.join();
        log.push_back("answered");
        // runUntilDate turns GLib until its limit.
        addIdle(log, "event in runUntilDate");
        RunLoop::main().runUntilDate(RunLoop::main().now().dateByAddingTimeInterval(0.02));
        g_main_loop_quit(loop);
    });
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    EXPECT_NE(std::find(log.begin(), log.end(), "answered"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "event in runUntilDate"), log.end());
}

TEST_F(RunLoopGLibTest, VirtualTimeMovesOnlyWhenGLibHasNothingToDo)
{
    auto clock = std::make_shared<VirtualClock>();
    RunLoop::main().setClock(clock);
    Date start = clock->now();
    std::vector<std::string> log;
    // A 48-hour delay under GLib takes no real time.
    performAfterDelay(this, "cleanup", Value(), 48 * 3600, [&] {
        log.push_back("cleanup at " + std::to_string(std::lround(clock->now().timeIntervalSinceDate(start) / 3600)));
    });
    addIdle(log, "event");
    auto began = std::chrono::steady_clock::now();
    clock->advance(49 * 3600);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_EQ(log, (std::vector<std::string>{"event", "cleanup at 48"}));
    // GLib does not fire virtual timers by itself: only the loop's waits move the time.
    EXPECT_EQ(RunLoop::main().secondsUntilWork(), std::numeric_limits<double>::infinity());
    performAfterDelay(this, "later", Value(), 1, [] {});
    EXPECT_EQ(RunLoop::main().secondsUntilWork(), std::numeric_limits<double>::infinity());
    cancelPreviousPerformRequests(this);
}
