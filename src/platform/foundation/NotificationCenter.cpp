#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace quill::platform::foundation {

struct NotificationCenter::Entry {
    std::uint64_t id;
    const void* owner;
    std::string name;
    const void* object;
    Block block;
    // Guarded by the centre's mutex.
    bool removed = false;
    int running = 0; // calls of `block` under way, on any thread
};

namespace {

// The entries whose blocks are running on this thread, innermost last. A removal made from
// inside a block must not wait for that block (nor for the ones it is nested in) to return.
thread_local std::vector<const void*> runningHere;

int runningOnThisThread(const void* entry)
{
    return static_cast<int>(std::count(runningHere.begin(), runningHere.end(), entry));
}

} // namespace

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: threads may still post while the process exits.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserverForName(std::string name, const void* object, Block block)
{
    std::lock_guard lock(mutex_);
    std::uint64_t id = nextId_++;
    entries_.push_back(std::make_shared<Entry>(Entry{id, nullptr, std::move(name), object, std::move(block)}));
    return ObserverToken{id};
}

void NotificationCenter::addObserver(const void* observer, std::string name, const void* object, Block block)
{
    std::lock_guard lock(mutex_);
    std::uint64_t id = nextId_++;
    entries_.push_back(std::make_shared<Entry>(Entry{id, observer, std::move(name), object, std::move(block)}));
}

template <class Match> void NotificationCenter::removeWhere(Match match)
{
    std::vector<std::shared_ptr<Entry>> removed; // released after the lock, with their blocks
    std::unique_lock lock(mutex_);
    std::erase_if(entries_, [&](const std::shared_ptr<Entry>& entry) {
        if (!match(*entry))
            return false;
        entry->removed = true;
        removed.push_back(entry);
        return true;
    });
    idle_.wait(lock, [&] {
        return std::all_of(removed.begin(), removed.end(), [](const std::shared_ptr<Entry>& entry) {
            return entry->running <= runningOnThisThread(entry.get());
        });
    });
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    if (token)
        removeWhere([&](const Entry& e) { return e.id == token.id; });
}

void NotificationCenter::removeObserver(const void* observer)
{
    if (observer)
        removeWhere([&](const Entry& e) { return e.owner == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name)
{
    if (observer)
        removeWhere([&](const Entry& e) { return e.owner == observer && e.name == name; });
}

void NotificationCenter::postNotification(std::string name, const void* object, Dictionary userInfo)
{
    postNotification(Notification{std::move(name), object, std::move(userInfo)});
}

void NotificationCenter::postNotification(const Notification& notification)
{
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if ((entry->name.empty() || entry->name == notification.name)
                && (!entry->object || entry->object == notification.object))
                targets.push_back(entry);
        }
    }
    for (const auto& entry : targets) {
        {
            std::lock_guard lock(mutex_);
            if (entry->removed)
                continue;
            ++entry->running;
        }
        // Undoes the bookkeeping even when the block throws.
        struct Running {
            NotificationCenter& center;
            Entry& entry;
            Running(NotificationCenter& c, Entry& e) : center(c), entry(e) { runningHere.push_back(&e); }
            ~Running()
            {
                runningHere.pop_back();
                std::lock_guard lock(center.mutex_);
                --entry.running;
                if (entry.removed) // a remover may be waiting for this call to return
                    center.idle_.notify_all();
            }
        } running(*this, *entry);
        entry->block(notification);
    }
}

} // namespace quill::platform::foundation
