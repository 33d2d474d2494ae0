/*
 * Runs blocks on other threads and lets callers wait for them. Global queues feed one shared pool
 * of workers, a serial queue owns a single thread that it starts on first use, and main-thread
 * work goes to the main run loop. Waiting calls that cross threads wrap the block in a shared
 * completion, which carries an exception back to the waiter; calls already on the right thread run
 * the block directly. Semaphores and groups are counters under a mutex with a condition variable.
 */
#include "platform/foundation/Dispatch.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <thread>

namespace quill::platform::foundation {

namespace {

// A block run on another thread, waited for; its exception comes back to the waiter. Shared
// by both sides so that neither outlives it.
struct Completion {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;

    // The error is stored before done is set under the lock, so a waiter that sees done also sees
    // the error. Catching everything keeps the exception from leaving the worker thread.
    void run(const std::function<void()>& block)
    {
        try {
            block();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return done; });
        if (error)
            std::rethrow_exception(error);
    }
};

// Waits on `condition` until `ready()` or until `timeout` real seconds have passed.
template <class Ready>
bool waitWithTimeout(std::unique_lock<std::mutex>& lock, std::condition_variable& condition, double timeout,
                     Ready ready)
{
    // Zero, negative and NaN timeouts only test the condition, without blocking. The caller must
    // hold the lock in every case.
    if (std::isnan(timeout) || timeout <= 0)
        return ready();
    if (timeout > 1e7) { // longer than any real wait: no deadline arithmetic to overflow
        condition.wait(lock, ready);
        return true;
    }
    return condition.wait_for(lock, std::chrono::duration<double>(timeout), ready);
}

// ---- Global queues: a small pool of worker threads -----------------------------------------

class ThreadPool {
public:
    static ThreadPool& shared()
    {
        // Never destroyed: its threads may be running when the process exits.
        static ThreadPool* pool = new ThreadPool;
        return *pool;
    }

    void submit(QueuePriority priority, std::function<void()> block)
    {
        std::lock_guard lock(mutex_);
        queues_[index(priority)].push_back(std::move(block));
        // A thread is added only when no worker is waiting and the limit allows it. Workers do not
        // exit, so threads_ only grows; at the limit, blocks stay queued until a worker comes back
        // for them.
        if (idle_ == 0 && threads_ < limit_) {
            ++threads_;
            std::thread([this] { work(); }).detach();
        }
        ready_.notify_one();
    }

private:
    // hardware_concurrency may return 0 when the number is unknown; the pool may still grow to
    // four threads then.
    ThreadPool() : limit_(std::max<std::size_t>(4, std::thread::hardware_concurrency())) {}

    static std::size_t index(QueuePriority priority)
    {
        switch (priority) {
        case QueuePriority::High: return 0;
        case QueuePriority::Low: return 2;
        case QueuePriority::Background: return 3;
        case QueuePriority::Default: break;
        }
        return 1;
    }

    void work()
    {
        for (;;) {
            std::function<void()> block;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                ready_.wait(lock, [&] {
                    return std::any_of(queues_.begin(), queues_.end(), [](const auto& q) { return !q.empty(); });
                });
                --idle_;
                // The first queue that is not empty wins, so a lower priority is served only while
                // all higher ones are empty. Within one queue, blocks start in the order they were
                // submitted.
                auto queue = std::find_if(queues_.begin(), queues_.end(), [](const auto& q) { return !q.empty(); });
                block = std::move(queue->front());
                queue->pop_front();
            }
            // Runs after the lock is released, so a block may submit more work and other workers
            // can go on. An empty function is skipped, as calling it would throw.
            if (block)
                block();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::array<std::deque<std::function<void()>>, 4> queues_; // highest priority first
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    const std::size_t limit_;
};

class GlobalQueue final : public DispatchQueue {
public:
    GlobalQueue(std::string label, QueuePriority priority) : DispatchQueue(std::move(label)), priority_(priority) {}
    void async(std::function<void()> block) override { ThreadPool::shared().submit(priority_, std::move(block)); }
    // Runs on the caller's thread: global queues promise no order, and not waiting for a worker
    // means a full pool cannot block the caller.
    void sync(const std::function<void()>& block) override { block(); }

private:
    QueuePriority priority_;
};

// ---- Serial queues: one thread each ---------------------------------------------------------

class SerialQueue final : public DispatchQueue {
public:
    explicit SerialQueue(std::string label) : DispatchQueue(std::move(label)), state_(std::make_shared<State>()) {}

    // Blocks already queued still run: the worker returns only when it is told to stop and finds
    // the queue empty. Unless called from that worker, the destructor waits for them.
    ~SerialQueue() override
    {
        std::thread thread;
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
            state_->ready.notify_all();
            // Taken out under the lock that guards thread_, but joined after it is released,
            // because the worker needs the same lock to finish.
            thread = std::move(thread_);
        }
        if (!thread.joinable())
            return;
        // The last owner may let go from one of the queue's own blocks: then the thread finishes
        // the queued blocks on its own (it shares the state).
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }

    void async(std::function<void()> block) override
    {
        std::lock_guard lock(state_->mutex);
        if (!thread_.joinable()) {
            thread_ = std::thread(&SerialQueue::work, state_);
            // Set before the lock is released, so the worker cannot take its first block until its
            // id is known. A sync call from inside that block then recognises its own thread.
            state_->worker = thread_.get_id();
        }
        state_->blocks.push_back(std::move(block));
        state_->ready.notify_all();
    }

    void sync(const std::function<void()>& block) override
    {
        bool onQueue;
        {
            std::lock_guard lock(state_->mutex);
            onQueue = state_->worker == std::this_thread::get_id();
        }
        // Waiting here would deadlock, since the only thread that could run the block is this one.
        // It therefore runs at once, ahead of the blocks still queued.
        if (onQueue) {
            block();
            return;
        }
        auto completion = std::make_shared<Completion>();
        // The block is captured by reference, which holds because wait returns only after it has
        // run.
        async([completion, &block] { completion->run(block); });
        completion->wait();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::function<void()>> blocks;
        std::thread::id worker;
        bool stopping = false;
    };

    // Static, with its own share of the state, so that the loop can outlive the queue object after
    // a detach.
    static void work(std::shared_ptr<State> state)
    {
        for (;;) {
            std::function<void()> block;
            {
                std::unique_lock lock(state->mutex);
                state->ready.wait(lock, [&] { return !state->blocks.empty() || state->stopping; });
                if (state->blocks.empty())
                    return; // stopping, and every queued block has run
                block = std::move(state->blocks.front());
                state->blocks.pop_front();
            }
            if (block)
                block();
        }
    }

    std::shared_ptr<State> state_;
    std::thread thread_; // guarded by the state's mutex
};

} // namespace

// ---- Main queue ------------------------------------------------------------------------------

void dispatchAsyncMain(std::function<void()> block) { RunLoop::main().perform(std::move(block)); }

// Off the main thread, the call returns only once the main run loop has run the block. An
// exception from the block reaches the caller either way.
void dispatchSyncMain(const std::function<void()>& block)
{
    if (isMainThread()) {
        block();
        return;
    }
    auto completion = std::make_shared<Completion>();
    RunLoop::main().perform([completion, &block] { completion->run(block); });
    completion->wait();
}

// With waitUntilDone on the main thread the block runs immediately; without it, even the main
// thread leaves the block to its run loop.
void performOnMainThread(std::function<void()> block, bool waitUntilDone)
{
    if (waitUntilDone)
        dispatchSyncMain(block);
    else
        dispatchAsyncMain(std::move(block));
}

// ---- Queues ------------------------------------------------------------------------------------

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label)
{
    return std::make_shared<SerialQueue>(std::move(label));
}

DispatchQueue& globalQueue(QueuePriority priority)
{
    // Never destroyed, like the pool behind them.
    static GlobalQueue* queues[] = {
        new GlobalQueue("global.high", QueuePriority::High),
        new GlobalQueue("global.default", QueuePriority::Default),
        new GlobalQueue("global.low", QueuePriority::Low),
        new GlobalQueue("global.background", QueuePriority::Background),
    };
    // The indexes must match the order of the array above; Default and values outside the
    // enumeration get the second queue.
    switch (priority) {
    case QueuePriority::High: return *queues[0];
    case QueuePriority::Low: return *queues[2];
    case QueuePriority::Background: return *queues[3];
    case QueuePriority::Default: break;
    }
    return *queues[1];
}

// ---- Semaphores and groups ----------------------------------------------------------------------

void DispatchSemaphore::signal()
{
    std::lock_guard lock(mutex_);
    ++value_;
    // One signal adds one unit, enough for a single waiter, so waking one suffices.
    signalled_.notify_one();
}

void DispatchSemaphore::wait()
{
    std::unique_lock lock(mutex_);
    signalled_.wait(lock, [&] { return value_ > 0; });
    --value_;
}

bool DispatchSemaphore::wait(double timeout)
{
    std::unique_lock lock(mutex_);
    // A timeout of 0 takes a unit if one is there. On failure the value stays untouched.
    if (!waitWithTimeout(lock, signalled_, timeout, [&] { return value_ > 0; }))
        return false;
    --value_;
    return true;
}

// Call this before handing the work to a queue; otherwise a waiter may find the count still at
// zero and return too early.
void DispatchGroup::enter()
{
    std::lock_guard lock(mutex_);
    ++count_;
}

void DispatchGroup::leave()
{
    std::lock_guard lock(mutex_);
    // A leave with no matching enter is ignored, so the count does not drop below zero.
    if (count_ == 0)
        return;
    if (--count_ == 0)
        done_.notify_all();
}

void DispatchGroup::wait()
{
    std::unique_lock lock(mutex_);
    // Returns at once for a group that nothing has entered.
    done_.wait(lock, [&] { return count_ == 0; });
}

bool DispatchGroup::wait(double timeout)
{
    std::unique_lock lock(mutex_);
    return waitWithTimeout(lock, done_, timeout, [&] { return count_ == 0; });
}

} // namespace quill::platform::foundation
