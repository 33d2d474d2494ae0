#pragma once

#include "platform/foundation/Value.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quill::platform::foundation {

struct Notification {
    std::string name;
    const void* object = nullptr; // the sender; compared by address only, never dereferenced
    Dictionary userInfo;
};

// Identifies one observer added by `addObserverForName`. A default token identifies nothing.
struct ObserverToken {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(ObserverToken, ObserverToken) = default;
};

// Delivers named notifications to the observers registered for them.
//
// Threads: every member may be called from any thread. A notification is delivered
// synchronously on the posting thread, to the observers registered for its name (or for every
// name) and its sender (or any sender), in registration order. Blocks are never called with
// the centre's lock held, so a block may post, add observers, or remove itself or others.
// An observer added while a notification is being delivered does not receive that one; an
// observer removed while it is being delivered is not called after its removal.
//
// `removeObserver` returns only when no other thread is still running a block it removed, so
// an owner may remove its observers in its destructor and then die. The consequence: do not
// remove an observer from a thread that that observer's running block is waiting for.
class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // `name` empty: every notification. `object` nullptr: from any sender.
    ObserverToken addObserverForName(std::string name, const void* object, Block block);
    // The same, remembered under an owner `observer` (usually `this`) for removal by owner.
    void addObserver(const void* observer, std::string name, const void* object, Block block);

    void removeObserver(ObserverToken token);
    // Every observer added under `observer`.
    void removeObserver(const void* observer);
    // The observers added under `observer` for exactly `name`.
    void removeObserver(const void* observer, const std::string& name);

    void postNotification(const Notification& notification);
    void postNotification(std::string name, const void* object = nullptr, Dictionary userInfo = {});

private:
    struct Entry;

    template <class Match> void removeWhere(Match match);

    std::mutex mutex_;
    std::condition_variable idle_; // signalled when a removed entry's last running call returns
    std::vector<std::shared_ptr<Entry>> entries_; // in registration order
    std::uint64_t nextId_ = 1;
};

} // namespace quill::platform::foundation
