/*
 * Draws batches of strings from uuidString and checks their layout and that none repeats. The
 * first test works in one thread; the second collects from four threads and then compares a forked
 * child's UUID, sent back through a pipe, with the parent's next one.
 */
#include "platform/foundation/UUID.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace quill::platform::foundation;

TEST(UUID, IsAnUpperCaseVersion4UUID)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string uuid = uuidString();
        ASSERT_EQ(uuid.size(), 36u);
        for (std::size_t j = 0; j < uuid.size(); ++j) {
            if (j == 8 || j == 13 || j == 18 || j == 23)
                ASSERT_EQ(uuid[j], '-') << uuid;
            else
                ASSERT_TRUE((uuid[j] >= '0' && uuid[j] <= '9') || (uuid[j] >= 'A' && uuid[j] <= 'F')) << uuid;
        }
        EXPECT_EQ(uuid[14], '4') << uuid;
        // The digit at index 19 starts with the variant bits 10, so it can only be 8, 9, A or B.
        EXPECT_NE(std::string("89AB").find(uuid[19]), std::string::npos) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(UUID, ThreadsAndForkedChildrenMakeTheirOwn)
{
    // Each thread draws its own randomness: no UUID comes twice.
    std::vector<std::vector<std::string>> made(4);
    std::vector<std::thread> threads;
    // Each thread appends to its own list, so the lists need no lock.
    for (auto& list : made)
        threads.emplace_back([&list] {
            for (int i = 0; i < 100; ++i)
                list.push_back(uuidString());
        });
    for (auto& thread : threads)
        thread.join();
    std::set<std::string> seen;
    for (const auto& list : made)
        seen.insert(list.begin(), list.end());
    EXPECT_EQ(seen.size(), 400u);

    // A child forked while this thread holds unused randomness does not hand out the UUIDs the
    // parent will.
    (void)uuidString();
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string uuid = uuidString();
        (void)!write(pipeEnds[1], uuid.data(), uuid.size());
        // _exit skips the exit handlers and buffered output that the child inherited from the test
        // process.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes read report end of file
    // instead of blocking.
    close(pipeEnds[1]);
    std::string childUUID(36, '\0');
    ASSERT_EQ(read(pipeEnds[0], childUUID.data(), childUUID.size()), 36);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_NE(childUUID, uuidString());
}
