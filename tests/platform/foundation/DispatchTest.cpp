/*
 * Exercises serial and global queues, semaphores and groups with real threads. Blocks capture
 * locals of the test by reference, so each test waits for its blocks through sync, a semaphore, a
 * group or the queue's destruction before it reads what they wrote. Where a lost wake-up could
 * hang a test, waits are mostly bounded, so that it fails instead. Ordering is proved by recorded
 * sequences, and concurrency by blocks that need each other to finish.
 */
#include "platform/foundation/Dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace quill::platform::foundation;

namespace {
// Generous real-time limit for work on other threads (loaded machines, sanitizers).
constexpr double kPatience = 60;
} // namespace

TEST(DispatchQueue, SerialQueueRunsBlocksInOrderOnOneThread)
{
    auto queue = DispatchQueue::serial("reader.tokenize");
    EXPECT_EQ(queue->label(), "reader.tokenize");
    std::vector<int> order; // touched only by the queue's blocks: they never overlap
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 500; ++i) {
        queue->async([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    // This empty block queues behind the 500 others, so once it returns they have all run and the
    // vectors can be read here.
    queue->sync([] {});
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(order[i], i);
    // The blocks have to run on a thread other than the caller's, and the count below shows that
    // it was the same one for all 500.
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    EXPECT_EQ(std::count(threads.begin(), threads.end(), threads.front()), 500);
}

TEST(DispatchQueue, SyncRethrowsAndRunsInlineOnItsOwnQueue)
{
    auto queue = DispatchQueue::serial("q");
    // An exception thrown in the block has to come out of sync on the calling side.
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("bad"); }), std::runtime_error);

    bool inner = false;
    queue->sync([&] { queue->sync([&] { inner = true; }); }); // would wait forever if queued
    EXPECT_TRUE(inner);

    int value = 0;
    globalQueue().sync([&] { value = 7; });
    EXPECT_EQ(value, 7);
}

TEST(DispatchQueue, DestroyingASerialQueueLetsQueuedBlocksFinish)
{
    std::atomic<int> ran{0};
    // Holds the first block until all ten counting blocks are queued behind it.
    DispatchSemaphore gate;
    {
        auto queue = DispatchQueue::serial("q");
        queue->async([&] { gate.wait(); });
        for (int i = 0; i < 10; ++i)
            queue->async([&] { ++ran; });
        // Signalled before the scope ends: if destruction waits for the queue's blocks, a closed
        // gate would block it forever.
        gate.signal();
    }
    EXPECT_EQ(ran.load(), 10);

    // The last owner may let go from inside one of the queue's own blocks.
    std::atomic<bool> done{false};
    auto queue = DispatchQueue::serial("self");
    // The block owns a copy of the queue pointer, so the queue survives the outer reset below. The
    // lambda is mutable because resetting a captured copy changes it.
    queue->async([&done, q = queue]() mutable {
        q.reset();
        done = true;
    });
    queue.reset();
    // Nothing signals this semaphore, so each wait is a sleep of 0.1 seconds; 600 rounds give the
    // block up to about 60 seconds.
    DispatchSemaphore never;
    for (int i = 0; i < 600 && !done; ++i)
        never.wait(0.1);
    EXPECT_TRUE(done);
}

TEST(DispatchQueue, ThreeSerialStagesBehindABlockingCall)
{
    // The reader's shape: stage one feeds two, two feeds three, the caller blocks for the result.
    auto tokenize = DispatchQueue::serial("tokenize");
    auto build = DispatchQueue::serial("build");
    auto style = DispatchQueue::serial("style");
    std::vector<std::string> output;
    DispatchSemaphore finished;
    for (int chunk = 0; chunk < 50; ++chunk) {
        // The chunk number, token and node are captured by value because the enclosing block may
        // have returned before the next stage runs.
        tokenize->async([&, chunk] {
            std::string token = "t" + std::to_string(chunk);
            build->async([&, token] {
                std::string node = token + ">n";
                style->async([&, node] { output.push_back(node + ">s"); });
            });
        });
    }
    // A last marker takes the same route through the three queues. As each one is first in, first
    // out, it signals only after the 50 chunks have left the final stage.
    tokenize->async([&] { build->async([&] { style->async([&] { finished.signal(); }); }); });
    ASSERT_TRUE(finished.wait(kPatience));
    ASSERT_EQ(output.size(), 50u);
    EXPECT_EQ(output.front(), "t0>n>s");
    EXPECT_EQ(output.back(), "t49>n>s");
}

TEST(DispatchQueue, GlobalQueuesRunBlocksConcurrently)
{
    // Two blocks that each wait for the other can only finish if they run at the same time.
    for (auto priority : {QueuePriority::High, QueuePriority::Default, QueuePriority::Low, QueuePriority::Background}) {
        DispatchSemaphore first, second;
        DispatchGroup group;
        std::atomic<int> met{0};
        // Entered before the block is submitted, so that the wait below can't find the group empty
        // too early.
        group.enter();
        globalQueue(priority).async([&] {
            first.signal();
            if (second.wait(kPatience))
                ++met;
            // Leaves even when the wait timed out, so a failure shows as a wrong count and not as
            // a stuck group.
            group.leave();
        });
        group.enter();
        globalQueue(priority).async([&] {
            second.signal();
            if (first.wait(kPatience))
                ++met;
            group.leave();
        });
        ASSERT_TRUE(group.wait(kPatience));
        EXPECT_EQ(met.load(), 2);
    }
}

TEST(DispatchSemaphore, CountsSignalsAndTimesOut)
{
    struct Row {
        std::int64_t initial;
        int signals;
        int successfulWaits;
    };
    // Successful waits equal the initial count plus the signals: 1 and 2 give 3.
    const Row rows[] = {{0, 0, 0}, {0, 1, 1}, {2, 0, 2}, {1, 2, 3}};
    for (const auto& row : rows) {
        DispatchSemaphore semaphore(row.initial);
        for (int i = 0; i < row.signals; ++i)
            semaphore.signal();
        int succeeded = 0;
        // A timeout of zero only polls, so the loop drains the count and stops at the first
        // failure.
        while (semaphore.wait(0))
            ++succeeded;
        EXPECT_EQ(succeeded, row.successfulWaits) << row.initial << "+" << row.signals;
    }
    DispatchSemaphore semaphore;
    EXPECT_FALSE(semaphore.wait(0.01));
    // Negative and NaN timeouts have to give up like an expired wait, not block.
    EXPECT_FALSE(semaphore.wait(-1));
    EXPECT_FALSE(semaphore.wait(std::nan("")));

    std::thread signaller([&] { semaphore.signal(); });
    EXPECT_TRUE(semaphore.wait(1e300)); // effectively forever: no overflow in the deadline
    signaller.join();
}

TEST(DispatchGroup, WaitsForEveryEnterToBeLeft)
{
    DispatchGroup group;
    EXPECT_TRUE(group.wait(0));
    // If this lowered the count to -1, the two enters and one leave below would bring it to 0 and
    // the group would look empty. Ignored, they leave it at 1.
    group.leave(); // unmatched: ignored
    group.enter();
    group.enter();
    EXPECT_FALSE(group.wait(0.01));
    group.leave();
    EXPECT_FALSE(group.wait(0));
    std::thread worker([&] { group.leave(); });
    group.wait();
    worker.join();
    EXPECT_TRUE(group.wait(0));
}
