#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The main thread's run loop: main-queue blocks, timers and delayed performs.
//
// Threading rules
// - There is one run loop, `RunLoop::main()`, and it runs on the main thread: the process's
//   initial thread, unless start-up code calls `RunLoop::makeCurrentThreadMain()` on another.
//   (It is fixed from the start so that `isMainThread()` never changes its answer, and a
//   worker that asks before the loop first runs is not taken for the main thread.)
// - Only the main thread runs the loop (`runUntilDate`, `runOnce`). Everything else here may be
//   called from any thread: a timer or delayed perform scheduled on a worker thread still runs
//   on the main thread.
// - Blocks run on the main thread, never under a lock: a block may schedule, cancel, invalidate
//   or run the loop again (a nested wait).
// - Time comes from the loop's clock, a `RealClock` unless a test installs a `VirtualClock`.
//   Dates given to the loop are in that clock's time: take them from `RunLoop::main().now()`.
// - While the application runs, the loop lives inside another event loop, its host (GLib's main
//   context, RunLoopGLib.h): the host runs the loop's work when it comes due, and the loop's own
//   waits (`runUntilDate`, `runOnce`) turn the host's loop, so that window events, drawing and
//   page answers are handled during a synchronous wait.

namespace quill::platform::foundation {

class RunLoop;

// The time the run loop runs on. `now()` never goes backwards.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    // True when the time moves by itself (real time); false when it moves only as the run
    // loop waits (a test's virtual time).
    virtual bool passesByItself() const = 0;

protected:
    friend class RunLoop;
    // Called by the run loop, with `lock` held, when it has nothing to do before `deadline`
    // (which may be infinite): wait until then, or until `wake` is notified.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, Date deadline) = 0;
};

// Wall-clock time that never jumps: it starts at the system time and moves with the steady
// clock, so that changing the system time neither fires timers early nor holds them back.
class RealClock final : public Clock {
public:
    RealClock();
    Date now() const override;
    bool passesByItself() const override { return true; }

protected:
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, Date deadline) override;

private:
    Date start_;
    std::chrono::steady_clock::time_point steadyStart_;
};

// Time for tests: it moves only forward, and only when the run loop waits or `advance` is
// called; nothing sleeps. A wait for a finite date moves the time to the next timer or to that
// date at once, so a timeout is reached in no real time. (A wait for a block from a real
// thread therefore does not wait for it; tests with real threads use the real clock.)
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(Date start = Date(978307200)); // 2001-01-01 00:00:00 UTC
    Date now() const override;
    bool passesByItself() const override { return false; }

    // On the main thread, with this clock installed on the main run loop: runs the loop until
    // now + `seconds`, so that main-queue blocks, timers and delayed performs that come due run
    // in time order, each with the clock set to its own time. Otherwise it only moves the time.
    void advance(double seconds);

protected:
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, Date deadline) override;

private:
    void moveTo(Date date);
    std::atomic<double> seconds_;
};

// An event loop that the main run loop runs inside (see the threading rules).
class RunLoopHost {
public:
    virtual ~RunLoopHost() = default;
    // Any thread, possibly with the run loop's lock held (so it must not call back into the
    // loop): the loop's work changed; the host asks `RunLoop::secondsUntilWork` again soon.
    virtual void wakeUp() = 0;
    // Main thread: handles the host's pending events, waiting up to `timeout` seconds for the
    // first one when there is none (0: do not wait; negative: no limit). True when any event
    // (the loop's own work included) was handled.
    virtual bool iterate(double timeout) = 0;
};

class RunLoop {
public:
    static RunLoop& main();
    // Makes the calling thread the main thread. Call it at start-up, before other threads
    // schedule work for the main thread.
    static void makeCurrentThreadMain();

    // Installs the clock; nullptr installs a new real clock. Pending timers and delayed performs
    // keep the time they still had to wait.
    void setClock(std::shared_ptr<Clock> clock);
    std::shared_ptr<Clock> clock() const;
    Date now() const;

    // Main thread only; a call from another thread returns false at once.
    // Runs main-queue blocks, timers and delayed performs as they come due until `limit`,
    // waiting in between. True when anything ran.
    bool runUntilDate(Date limit);
    // Runs what is due; when nothing was, waits up to `timeout` seconds for the first thing to
    // come due and runs it. True when anything ran. The synchronous waits spin on it:
    //     while (!done) RunLoop::main().runOnce(0.01);
    bool runOnce(double timeout);

    // Any thread: queues `block` to run on the main thread at the loop's next turn. Blocks run
    // in the order they were queued.
    void perform(std::function<void()> block);

    // Main thread: installs the event loop the run loop runs inside; nullptr removes it.
    void setHost(std::shared_ptr<RunLoopHost> host);
    std::shared_ptr<RunLoopHost> host() const;
    // For the host. Seconds until the loop next has work: 0 when blocks are queued or something
    // is due; infinity when nothing is pending, or when the next item waits for virtual time
    // (which only the loop's own waits move).
    double secondsUntilWork() const;
    // For the host, main thread: runs the queued blocks and what is due. True when anything ran.
    bool performDueWork();

    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

private:
    friend class Timer;
    friend void performAfterDelay(const void*, std::string, Value, double, std::function<void()>);
    friend void cancelPreviousPerformRequests(const void*, const std::string&, const Value&);
    friend void cancelPreviousPerformRequests(const void*);

    struct State;
    RunLoop();
    bool run(Date limit, bool returnAfterWork);
    bool runMainQueue();
    bool fireDue();

    std::unique_ptr<State> state_;
};

// True on the main thread (see the threading rules above).
bool isMainThread();

// A timer on the main run loop.
class Timer {
public:
    using Block = std::function<void(Timer&)>;

    // Any thread. Fires first `interval` seconds from now, on the main thread. A repeating timer
    // then fires every `interval` seconds; when it is late (the main thread was busy) it fires
    // once, not once per missed interval, and the next firing is `interval` from then. A
    // repeating interval below 0.1 ms is taken as 0.1 ms. The run loop keeps the timer until it
    // is invalidated (a non-repeating one: until it has fired).
    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Block block);

    // Stops the timer and releases its block. Called on the main thread, it guarantees the block
    // does not run again; from another thread, a firing already under way still completes.
    void invalidate();
    bool isValid() const { return valid_; }
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }

    struct PassKey {
    private:
        friend class Timer;
        PassKey() = default;
    };
    Timer(PassKey, double interval, bool repeats, Block block);

private:
    friend class RunLoop;
    const double interval_;
    const bool repeats_;
    std::atomic<bool> valid_{true};
    // Guarded by the run loop's lock.
    std::shared_ptr<Block> block_;
    bool scheduled_ = false;
    double due_ = 0;
    std::uint64_t sequence_ = 0;
};

// Delayed performs on the main run loop, identified by (target, selector, argument) so that
// they can be cancelled; `target` is compared by address only. Any thread.
// `block` runs on the main thread `delay` seconds from now (0 or less: at the next turn).
void performAfterDelay(const void* target, std::string selector, Value argument, double delay,
                       std::function<void()> block);
// Cancels the pending performs with this target and selector and an equal argument.
void cancelPreviousPerformRequests(const void* target, const std::string& selector, const Value& argument);
// Cancels every pending perform of `target`.
void cancelPreviousPerformRequests(const void* target);

} // namespace quill::platform::foundation
