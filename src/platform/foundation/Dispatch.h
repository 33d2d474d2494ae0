#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Queues: the main queue (blocks on the main run loop), global concurrent queues backed by a
// small thread pool, and serial queues.
//
// Threading rules
// - Every function here may be called from any thread.
// - The main queue runs only while the main thread runs its loop (`RunLoop::main()`), which it
//   does in its event loop and in the synchronous waits. A worker that hops synchronously onto
//   the main thread waits until then.
// - Blocks given to the global and serial queues must not throw (an escaping exception ends the
//   process, as on any thread). `sync` and the main-thread hop hand the block's exception back
//   to the caller.
// - Global-queue blocks should not wait for each other: the pool is small. Work that waits on
//   other work (a pipeline of stages) belongs on serial queues, which each have their own thread.
// - Waiting (semaphores, groups, `sync`) blocks the calling thread; the main thread waiting on a
//   semaphore does not run its loop meanwhile.

namespace quill::platform::foundation {

// Any thread: runs `block` on the main thread at the run loop's next turn.
void dispatchAsyncMain(std::function<void()> block);
// Any thread: runs `block` on the main thread and returns when it has run. On the main thread
// it runs at once (no deadlock); from a worker it waits for the main thread to run its loop.
void dispatchSyncMain(const std::function<void()>& block);
// `waitUntilDone`: as `dispatchSyncMain`; otherwise as `dispatchAsyncMain`, even on the main
// thread (the block runs at the next turn of the loop, after the caller has returned).
void performOnMainThread(std::function<void()> block, bool waitUntilDone);

enum class QueuePriority { High, Default, Low, Background };

class DispatchQueue {
public:
    // A queue that runs its blocks one at a time, in order, on a thread of its own (started by
    // the first block). Destroying the queue lets the blocks already queued finish.
    static std::shared_ptr<DispatchQueue> serial(std::string label);

    virtual ~DispatchQueue() = default;
    const std::string& label() const { return label_; }

    // Queues `block` and returns at once.
    virtual void async(std::function<void()> block) = 0;
    // Runs `block` on the queue and returns when it has run; its exception is rethrown here.
    // On a global queue, and when called from the serial queue's own thread (where waiting
    // would never end), it runs on the calling thread at once.
    virtual void sync(const std::function<void()>& block) = 0;

protected:
    explicit DispatchQueue(std::string label) : label_(std::move(label)) {}

private:
    std::string label_;
};

// The process-wide concurrent queue of a priority. Blocks of higher priority start first.
DispatchQueue& globalQueue(QueuePriority priority = QueuePriority::Default);

// A counting semaphore. Timeouts are in real seconds (the threads waited for are real).
class DispatchSemaphore {
public:
    explicit DispatchSemaphore(std::int64_t value = 0) : value_(value) {}
    void signal();
    // Waits for a signal; with a timeout, false when none came in time.
    void wait();
    bool wait(double timeout);

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    std::int64_t value_;
};

// Counts work under way so that a thread can wait for all of it.
class DispatchGroup {
public:
    void enter();
    // A `leave` without a matching `enter` is ignored.
    void leave();
    // Waits until every `enter` has been left; with a timeout (real seconds), false when the
    // work was not done in time.
    void wait();
    bool wait(double timeout);

private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::int64_t count_ = 0;
};

} // namespace quill::platform::foundation
