/*
 * Tests that a notification reaches the right blocks, in the right order, while observers come and
 * go. Blocks append to a local list or bump a counter, and since delivery happens inside
 * postNotification, the result can be checked as soon as the call returns. The first tests cover
 * matching by name and sender and the data passed along. The later ones change the centre from
 * inside a block, remove by token, owner or name, and use several threads.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace quill::platform::foundation;

namespace {
const int senderA = 0, senderB = 0; // distinct addresses standing for two senders
}

TEST(NotificationCenter, DeliversByNameAndSenderInRegistrationOrder)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    // Builds a block that logs its own label with the name it received. The label is captured by
    // value because `who` is gone by the time the block runs.
    auto record = [&](std::string who) {
        return [&calls, who](const Notification& n) { calls.push_back(who + ":" + n.name); };
    };
    center.addObserverForName("Saved", nullptr, record("anySender"));
    center.addObserverForName("Saved", &senderA, record("fromA"));
    // An empty name matches every notification, just as a null sender in a registration matches
    // every sender.
    center.addObserverForName("", nullptr, record("everything"));
    center.addObserverForName("Closed", nullptr, record("closed"));
    center.addObserverForName("Saved", nullptr, record("anySender2"));

    struct Row {
        std::string name;
        const void* sender;
        std::vector<std::string> expected;
    };
    // Posting with a null sender is no wildcard: "fromA" stays silent, and just the observers
    // without a sender filter are called.
    const Row rows[] = {
        {"Saved", &senderA, {"anySender:Saved", "fromA:Saved", "everything:Saved", "anySender2:Saved"}},
        {"Saved", &senderB, {"anySender:Saved", "everything:Saved", "anySender2:Saved"}},
        {"Saved", nullptr, {"anySender:Saved", "everything:Saved", "anySender2:Saved"}},
        {"Closed", &senderA, {"everything:Closed", "closed:Closed"}},
        {"Other", nullptr, {"everything:Other"}},
        {"saved", nullptr, {"everything:saved"}}, // names are case-sensitive
    };
    for (const auto& row : rows) {
        calls.clear();
        center.postNotification(row.name, row.sender);
        EXPECT_EQ(calls, row.expected) << row.name;
    }
}

TEST(NotificationCenter, PassesSenderAndUserInfo)
{
    NotificationCenter center;
    // The block copies the notification here so that it can be examined after the post has ended.
    Notification received;
    center.addObserverForName("N", nullptr, [&](const Notification& n) { received = n; });
    center.postNotification("N", &senderA, Dictionary{{"count", Value(3)}});
    EXPECT_EQ(received.name, "N");
    EXPECT_EQ(received.object, &senderA);
    EXPECT_EQ(received.userInfo, (Dictionary{{"count", Value(3)}}));
}

TEST(NotificationCenter, ObserversMayChangeTheCentreWhileBeingNotified)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    // Declared first because the block captures them by reference: `self` gets its value after the
    // block is created, and `later` after that.
    ObserverToken self, later;
    self = center.addObserverForName("N", nullptr, [&](const Notification&) {
        calls.push_back("self");
        center.removeObserver(self);
        // `later` has not had its turn in this post yet, and removing it now must still keep it
        // from being called.
        center.removeObserver(later);
        center.addObserverForName("N", nullptr, [&](const Notification&) { calls.push_back("added"); });
        // Posting from within a block is allowed and finishes before the block goes on, so
        // "nested" follows "self".
        center.postNotification("Nested");
    });
    center.addObserverForName("Nested", nullptr, [&](const Notification&) { calls.push_back("nested"); });
    later = center.addObserverForName("N", nullptr, [&](const Notification&) { calls.push_back("later"); });

    center.postNotification("N");
    // "added" is missing because an observer registered during a post does not take part in it.
    // The second post reaches it, and it alone.
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "nested"}));
    calls.clear();
    center.postNotification("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"added"}));
}

TEST(NotificationCenter, RemovesByOwnerAndByOwnerAndName)
{
    NotificationCenter center;
    int owner = 0, other = 0;
    std::vector<std::string> calls;
    for (const char* name : {"A", "B"})
        center.addObserver(&owner, name, nullptr, [&calls, name](const Notification&) { calls.push_back(name); });
    center.addObserver(&other, "A", nullptr, [&](const Notification&) { calls.push_back("other"); });

    // Gives up one name; the same owner's registration for "B" stays until the removal by owner
    // alone further down.
    center.removeObserver(&owner, "A");
    center.postNotification("A");
    center.postNotification("B");
    EXPECT_EQ(calls, (std::vector<std::string>{"other", "B"}));

    calls.clear();
    center.removeObserver(&owner);
    center.removeObserver(ObserverToken{}); // identifies nothing
    center.postNotification("A");
    center.postNotification("B");
    EXPECT_EQ(calls, (std::vector<std::string>{"other"}));
}

TEST(NotificationCenter, RemovalWaitsForABlockRunningOnAnotherThread)
{
    NotificationCenter center;
    int owner = 0;
    std::atomic<bool> started{false}, removerStarted{false}, blockFinished{false};
    center.addObserver(&owner, "N", nullptr, [&](const Notification&) {
        started = true;
        // Holds the block open until the main thread is about to remove the observer, so that the
        // removal meets a block in progress.
        while (!removerStarted)
            std::this_thread::yield();
        // Give a faulty removal the chance to return early; a sound one waits regardless.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        blockFinished = true;
    });
    std::thread poster([&] { center.postNotification("N"); });
    // Removing the observer before the block has started could leave nothing to wait for, and the
    // block might never run.
    while (!started)
        std::this_thread::yield();
    removerStarted = true;
    center.removeObserver(&owner);
    // Must be checked before the join, which would let the block finish anyway and hide a removal
    // that returned too soon.
    EXPECT_TRUE(blockFinished);
    poster.join();
}

TEST(NotificationCenter, ThreadsPostAndRegisterAtTheSameTime)
{
    NotificationCenter center;
    std::atomic<int> delivered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                auto token = center.addObserverForName("N", nullptr, [&](const Notification&) { ++delivered; });
                center.postNotification("N", nullptr, Dictionary{{"i", Value(i)}});
                // Even threads remove on even rounds and odd threads on odd ones. Each keeps half
                // of its 300 observers, so the list grows while others post to it.
                if (i % 2 == t % 2)
                    center.removeObserver(token);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Each post reaches at least the observer its own thread just added.
    EXPECT_GE(delivered.load(), 1200);
}
