#include "platform/foundation/RunLoop.h"

#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace quill::platform::foundation {

namespace {

constexpr double kMinimumRepeatInterval = 0.0001;
constexpr double kLongestRealWait = 3600; // waits longer than this are taken in steps

// The main thread, as a kernel thread id; 0 for the process's initial thread.
std::atomic<pid_t> mainThreadId{0};

pid_t currentThreadId()
{
    thread_local pid_t id = ::gettid();
    return id;
}

// A delay or interval that the clock arithmetic can use: not NaN, not negative.
double sanitizedDelay(double seconds) { return std::isnan(seconds) || seconds < 0 ? 0 : seconds; }

} // namespace

bool isMainThread()
{
    pid_t main = mainThreadId.load();
    return main ? main == currentThreadId() : currentThreadId() == ::getpid();
}

// ---- Clocks --------------------------------------------------------------------------------

RealClock::RealClock() : start_(Date::now()), steadyStart_(std::chrono::steady_clock::now()) {}

Date RealClock::now() const
{
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - steadyStart_;
    return start_.dateByAddingTimeInterval(elapsed.count());
}

void RealClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, Date deadline)
{
    double seconds = deadline.timeIntervalSinceDate(now());
    if (!(seconds > 0))
        return;
    // The caller loops and looks again, so a long wait may return early.
    wake.wait_for(lock, std::chrono::duration<double>(std::min(seconds, kLongestRealWait)));
}

VirtualClock::VirtualClock(Date start) : seconds_(start.timeIntervalSince1970()) {}

Date VirtualClock::now() const { return Date(seconds_.load()); }

void VirtualClock::moveTo(Date date)
{
    double target = date.timeIntervalSince1970();
    double current = seconds_.load();
    while (target > current && !seconds_.compare_exchange_weak(current, target)) {
    }
}

void VirtualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, Date deadline)
{
    if (std::isfinite(deadline.timeIntervalSince1970()))
        moveTo(deadline);
    else
        wake.wait(lock); // nothing will ever come due: only another thread can give work
}

void VirtualClock::advance(double seconds)
{
    Date target = now().dateByAddingTimeInterval(sanitizedDelay(seconds));
    RunLoop& loop = RunLoop::main();
    if (loop.clock().get() == this && isMainThread())
        loop.runUntilDate(target);
    moveTo(target);
}

// ---- Run loop state ------------------------------------------------------------------------

namespace {

struct PendingKey {
    double due;
    std::uint64_t sequence; // keeps items with the same due time in scheduling order
    friend bool operator<(const PendingKey& a, const PendingKey& b)
    {
        return a.due < b.due || (a.due == b.due && a.sequence < b.sequence);
    }
};

// A timer or a delayed perform waiting for its time.
struct Pending {
    std::shared_ptr<Timer> timer;
    const void* target = nullptr;
    std::string selector;
    Value argument;
    std::function<void()> block;
};

} // namespace

struct RunLoop::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
    std::shared_ptr<RunLoopHost> host;
    std::deque<std::function<void()>> mainQueue;
    std::map<PendingKey, Pending> pending;
    std::uint64_t nextSequence = 1;

    // With the lock held.
    PendingKey insert(double due, Pending item)
    {
        PendingKey key{due, nextSequence++};
        pending.emplace(key, std::move(item));
        notify();
        return key;
    }

    // With the lock held: work changed, so whoever waits for it looks again.
    void notify()
    {
        wake.notify_all();
        if (host)
            host->wakeUp();
    }

    template <class Match> void cancelPerforms(Match match)
    {
        std::vector<Pending> cancelled; // their blocks are released after the lock
        std::lock_guard lock(mutex);
        for (auto it = pending.begin(); it != pending.end();) {
            if (!it->second.timer && match(it->second)) {
                cancelled.push_back(std::move(it->second));
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
    }
};

RunLoop::RunLoop() : state_(std::make_unique<State>()) {}
RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main()
{
    // Never destroyed: worker threads may still queue blocks while the process exits.
    static RunLoop* loop = new RunLoop;
    return *loop;
}

void RunLoop::makeCurrentThreadMain() { mainThreadId.store(currentThreadId()); }

void RunLoop::setClock(std::shared_ptr<Clock> clock)
{
    if (!clock)
        clock = std::make_shared<RealClock>();
    std::lock_guard lock(state_->mutex);
    double oldNow = state_->clock->now().timeIntervalSince1970();
    double newNow = clock->now().timeIntervalSince1970();
    std::map<PendingKey, Pending> rebased;
    for (auto& [key, item] : state_->pending) {
        PendingKey moved{newNow + (key.due - oldNow), key.sequence};
        if (item.timer)
            item.timer->due_ = moved.due;
        rebased.emplace(moved, std::move(item));
    }
    state_->pending = std::move(rebased);
    state_->clock = std::move(clock);
    state_->notify();
}

std::shared_ptr<Clock> RunLoop::clock() const
{
    std::lock_guard lock(state_->mutex);
    return state_->clock;
}

Date RunLoop::now() const { return clock()->now(); }

void RunLoop::perform(std::function<void()> block)
{
    std::lock_guard lock(state_->mutex);
    state_->mainQueue.push_back(std::move(block));
    state_->notify();
}

void RunLoop::setHost(std::shared_ptr<RunLoopHost> host)
{
    std::shared_ptr<RunLoopHost> previous; // released after the lock
    std::lock_guard lock(state_->mutex);
    previous = std::exchange(state_->host, std::move(host));
    state_->notify();
}

std::shared_ptr<RunLoopHost> RunLoop::host() const
{
    std::lock_guard lock(state_->mutex);
    return state_->host;
}

double RunLoop::secondsUntilWork() const
{
    std::lock_guard lock(state_->mutex);
    if (!state_->mainQueue.empty())
        return 0;
    if (state_->pending.empty())
        return std::numeric_limits<double>::infinity();
    double wait = state_->pending.begin()->first.due - state_->clock->now().timeIntervalSince1970();
    if (wait <= 0)
        return 0;
    return state_->clock->passesByItself() ? wait : std::numeric_limits<double>::infinity();
}

bool RunLoop::performDueWork()
{
    if (!isMainThread())
        return false;
    bool ran = runMainQueue();
    ran |= fireDue();
    return ran;
}

bool RunLoop::runUntilDate(Date limit) { return run(limit, false); }

bool RunLoop::runOnce(double timeout) { return run(now().dateByAddingTimeInterval(sanitizedDelay(timeout)), true); }

bool RunLoop::run(Date limit, bool returnAfterWork)
{
    if (!isMainThread())
        return false;
    if (std::isnan(limit.timeIntervalSince1970()))
        limit = now();
    bool didWork = false;
    for (;;) {
        didWork |= runMainQueue();
        didWork |= fireDue();
        if (returnAfterWork && didWork)
            return true;

        std::unique_lock lock(state_->mutex);
        if (!state_->mainQueue.empty())
            continue;
        std::shared_ptr<Clock> clock = state_->clock;
        Date now = clock->now();
        if (now >= limit)
            return didWork;
        Date deadline = limit;
        if (!state_->pending.empty())
            deadline = std::min(deadline, Date(state_->pending.begin()->first.due));
        if (!(deadline > now))
            continue;
        std::shared_ptr<RunLoopHost> host = state_->host;
        if (!host) {
            clock->waitUntil(lock, state_->wake, deadline);
            continue;
        }
        // Wait in the host's loop, which also handles its own events meanwhile. Real time is
        // waited for there; virtual time moves only once the host has nothing left to do.
        lock.unlock();
        bool finite = std::isfinite(deadline.timeIntervalSince1970());
        double timeout = !finite ? -1 : clock->passesByItself() ? deadline.timeIntervalSinceDate(now) : 0;
        if (host->iterate(timeout)) {
            didWork = true;
            continue;
        }
        if (!clock->passesByItself() && finite) {
            lock.lock();
            clock->waitUntil(lock, state_->wake, deadline);
        }
    }
}

// Runs the blocks queued before it started; blocks they queue wait for the next turn, so that
// timers are not starved by a block that keeps requeueing itself.
bool RunLoop::runMainQueue()
{
    std::size_t count;
    {
        std::lock_guard lock(state_->mutex);
        count = state_->mainQueue.size();
    }
    bool ran = false;
    for (std::size_t i = 0; i < count; ++i) {
        std::function<void()> block;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->mainQueue.empty())
                break; // a nested run took them
            block = std::move(state_->mainQueue.front());
            state_->mainQueue.pop_front();
        }
        ran = true;
        if (block)
            block();
    }
    return ran;
}

// Fires the timers and performs due by the time it started, earliest first.
bool RunLoop::fireDue()
{
    double now = this->now().timeIntervalSince1970();
    bool fired = false;
    for (;;) {
        Pending item;
        std::shared_ptr<Timer::Block> timerBlock;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->pending.empty() || state_->pending.begin()->first.due > now)
                return fired;
            item = std::move(state_->pending.begin()->second);
            state_->pending.erase(state_->pending.begin());
            if (item.timer) {
                item.timer->scheduled_ = false;
                timerBlock = item.timer->block_;
            }
        }
        fired = true;
        if (!item.timer) {
            if (item.block)
                item.block();
            continue;
        }

        Timer& timer = *item.timer;
        if (timerBlock && *timerBlock)
            (*timerBlock)(timer);
        std::shared_ptr<Timer::Block> released; // dropped after the lock
        std::lock_guard lock(state_->mutex);
        if (timer.repeats_ && timer.valid_) {
            // Keep the rhythm when on time; when late, fire once and count again from now.
            double after = state_->clock->now().timeIntervalSince1970();
            double next = timer.due_ + timer.interval_;
            if (next <= after)
                next = after + timer.interval_;
            timer.due_ = next;
            PendingKey key = state_->insert(next, Pending{item.timer, nullptr, {}, {}, {}});
            timer.sequence_ = key.sequence;
            timer.scheduled_ = true;
        } else {
            timer.valid_ = false;
            released = std::move(timer.block_);
        }
    }
}

// ---- Timers and delayed performs -----------------------------------------------------------

Timer::Timer(PassKey, double interval, bool repeats, Block block)
    : interval_(interval), repeats_(repeats), block_(std::make_shared<Block>(std::move(block)))
{
}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block)
{
    interval = sanitizedDelay(interval);
    if (repeats)
        interval = std::max(interval, kMinimumRepeatInterval);
    auto timer = std::make_shared<Timer>(PassKey{}, interval, repeats, std::move(block));
    RunLoop::State& state = *RunLoop::main().state_;
    std::lock_guard lock(state.mutex);
    timer->due_ = state.clock->now().timeIntervalSince1970() + interval;
    PendingKey key = state.insert(timer->due_, Pending{timer, nullptr, {}, {}, {}});
    timer->sequence_ = key.sequence;
    timer->scheduled_ = true;
    return timer;
}

void Timer::invalidate()
{
    RunLoop::State& state = *RunLoop::main().state_;
    std::shared_ptr<Block> released;   // dropped after the lock: the block may own objects
    std::optional<Pending> unscheduled; // whose destructors use the run loop
    std::lock_guard lock(state.mutex);
    valid_ = false;
    released = std::move(block_);
    if (scheduled_) {
        auto it = state.pending.find(PendingKey{due_, sequence_});
        if (it != state.pending.end()) {
            unscheduled = std::move(it->second);
            state.pending.erase(it);
        }
        scheduled_ = false;
    }
}

void performAfterDelay(const void* target, std::string selector, Value argument, double delay,
                       std::function<void()> block)
{
    RunLoop::State& state = *RunLoop::main().state_;
    std::lock_guard lock(state.mutex);
    double due = state.clock->now().timeIntervalSince1970() + sanitizedDelay(delay);
    state.insert(due, Pending{nullptr, target, std::move(selector), std::move(argument), std::move(block)});
}

void cancelPreviousPerformRequests(const void* target, const std::string& selector, const Value& argument)
{
    RunLoop::main().state_->cancelPerforms([&](const Pending& p) {
        return p.target == target && p.selector == selector && p.argument == argument;
    });
}

void cancelPreviousPerformRequests(const void* target)
{
    RunLoop::main().state_->cancelPerforms([&](const Pending& p) { return p.target == target; });
}

} // namespace quill::platform::foundation
