/*
 * Checks saving and copying on real files: contents, metadata and the exact names left in the
 * folder afterwards, so that a stray temporary file fails a test. Tests write through put, which
 * is itself a save, and read back through get, names and statOf. Some also need things outside the
 * folder, namely child processes holding locks on temporary files and a small file system mounted
 * over the folder. The fixture records those and undoes them in TearDown, which gtest runs before
 * the fixture's own members are destroyed.
 */
#include "platform/foundation/FileSaving.h"
#include "platform/foundation/Files.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quill::platform::foundation;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class FileSaving : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The children pause for ever, so they must be killed before waitpid, which would
        // otherwise block; the wait also reaps them.
        for (pid_t owner : owners) {
            kill(owner, SIGKILL);
            waitpid(owner, nullptr, 0);
        }
        // A directory that is a mount point cannot be removed, so the mount has to go before
        // `folder` is destroyed. Detaching works even while something still has the file system
        // open.
        if (mounted)
            umount2(root.c_str(), MNT_DETACH);
    }

    void put(const std::string& name, const std::string& contents)
    {
        // A failed ASSERT returns from this helper only; the calling test carries on, so the name
        // is added to the message to show which write failed.
        ASSERT_TRUE(writeFileAtomically(root + name, Data(contents), nullptr)) << name;
    }
    // A failed read gives "<missing>", which keeps it apart from an empty file in a comparison.
    std::string get(const std::string& name) { return readFile(root + name, nullptr).value_or("<missing>"); }
    std::vector<std::string> names() { return contentsOfDirectory(root, nullptr).value_or(std::vector<std::string>{}); }
    struct stat statOf(const std::string& name)
    {
        struct stat st {};
        EXPECT_EQ(::stat((root + name).c_str(), &st), 0) << name;
        return st;
    }

    // A process that made `name` as a save makes its temporary file, locked, and is still
    // running; answers its process id.
    pid_t temporaryOwner(const std::string& name)
    {
        // The pipe reports when the child is ready: the read below blocks until a byte arrives,
        // and the child sends it after it has taken the lock. Without it, a save in the parent
        // could run before the file exists or is locked.
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        const std::string path = root + name;
        pid_t child = fork();
        if (child == 0) {
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            // The child leaves through _exit, so it runs none of the test program's exit handlers
            // or destructors.
            if (fd < 0 || flock(fd, LOCK_EX) != 0 || ::write(fd, "partial", 7) != 7)
                _exit(1);
            char c = 1;
            (void)!::write(ready[1], &c, 1);
            // Staying alive keeps the descriptor open and with it the lock; the kernel drops the
            // lock when the process ends.
            for (;;)
                pause();
        }
        owners.push_back(child);
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        return child;
    }
    void killOwner(pid_t owner)
    {
        kill(owner, SIGKILL);
        waitpid(owner, nullptr, 0);
        // Once reaped, the process id may be given to another process, so TearDown must no longer
        // signal it.
        std::erase(owners, owner);
    }

    // A small file system of its own at `root` (as root only); false where none can be mounted.
    bool mountSmallFileSystem(const char* options)
    {
        // A mount hides what the folder held before, so call this ahead of the first put.
        if (geteuid() != 0 || mount("tmpfs", root.c_str(), "tmpfs", 0, options) != 0)
            return false;
        mounted = true;
        return true;
    }

    quill::test::TemporaryFolder folder{"saving"};
    // Built from `folder`, so it must stay declared after it: members are initialised in order of
    // declaration. The trailing slash lets a bare name be appended.
    const std::string root = folder.string() + "/";
    std::vector<pid_t> owners;
    bool mounted = false;
};

} // namespace

TEST_F(FileSaving, ASaveKeepsModeOwnerGroupAndExtendedAttributes)
{
    put("doc.md", "old");
    ASSERT_EQ(chmod((root + "doc.md").c_str(), 0640), 0);
    // Giving a file to another owner needs privileges, so this part is checked when running as
    // root.
    const bool asRoot = geteuid() == 0;
    if (asRoot)
        ASSERT_EQ(chown((root + "doc.md").c_str(), 65534, 65534), 0); // nobody:nogroup
    // Some file systems refuse user attributes; the result decides whether they are checked after
    // the save.
    const bool attributes = setxattr((root + "doc.md").c_str(), "user.k", "v", 1, 0) == 0;

    put("doc.md", "new");
    const struct stat st = statOf("doc.md");
    EXPECT_EQ(get("doc.md"), "new");
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (asRoot) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    if (attributes) {
        char value[8] = {};
        // The call returns the length of the value, 1 for "v". It adds no terminator, which is why
        // the buffer starts zeroed.
        EXPECT_EQ(getxattr((root + "doc.md").c_str(), "user.k", value, sizeof value), 1);
        EXPECT_STREQ(value, "v");
    }
    EXPECT_THAT(names(), ElementsAre("doc.md"));
}

TEST_F(FileSaving, AFileWithSeveralNamesIsWrittenInPlace)
{
    put("doc.md", "old text");
    ASSERT_EQ(link((root + "doc.md").c_str(), (root + "other.md").c_str()), 0);
    // Putting a new file under one name would leave the other name with the old text, so the inode
    // must stay the same. The new text is shorter on purpose: without truncation, "new" over "old
    // text" would read "new text".
    const ino_t inode = statOf("doc.md").st_ino;
    put("doc.md", "new");
    EXPECT_EQ(get("doc.md"), "new");
    EXPECT_EQ(get("other.md"), "new");
    EXPECT_EQ(statOf("doc.md").st_ino, inode);
    EXPECT_THAT(names(), ElementsAre("doc.md", "other.md"));
}

TEST_F(FileSaving, OnlyRegularFilesAreReplaced)
{
    ASSERT_EQ(mkfifo((root + "y.html").c_str(), 0600), 0);
    Error error;
    EXPECT_FALSE(writeFileAtomically(root + "y.html", Data("x"), &error));
    EXPECT_THAT(error.message, HasSubstr("not a regular file"));
    EXPECT_TRUE(std::filesystem::is_fifo(root + "y.html"));
    EXPECT_THAT(names(), ElementsAre("y.html"));

    // Reading an identity applies the same rule as saving, and a folder gets its own code, EISDIR.
    EXPECT_FALSE(identityOfRegularFile(root + "y.html", &error));
    EXPECT_THAT(error.message, HasSubstr("not a regular file"));
    EXPECT_FALSE(identityOfRegularFile(root, &error));
    EXPECT_EQ(error.code, EISDIR);
}

TEST_F(FileSaving, TemporaryFilesOfKilledSavesGoAtTheNextSaveThoseOfRunningSavesStay)
{
    put("doc.rtf", "old");
    const pid_t killed = temporaryOwner(".doc.rtf.tmp-AAAAAA");
    temporaryOwner(".doc.rtf.tmp-BBBBBB");    // a save still running
    temporaryOwner(".other.rtf.tmp-CCCCCC");  // another document's
    // Killing the owner frees its lock but leaves its file behind, which is what marks AAAAAA as
    // stale while BBBBBB, still locked, is not.
    killOwner(killed);
    put(".doc.rtf.tmp-DDDDDD", "left by a save killed before this change"); // no lock at all

    put("doc.rtf", "new");
    EXPECT_EQ(get("doc.rtf"), "new");
    EXPECT_THAT(names(), ElementsAre(".doc.rtf.tmp-BBBBBB", ".other.rtf.tmp-CCCCCC", "doc.rtf"));
    // The save has already cleared AAAAAA and DDDDDD, so nothing is left to remove; the locked
    // BBBBBB does not count.
    EXPECT_EQ(removeStaleTemporaryFiles(root + "doc.rtf"), 0);
}

TEST_F(FileSaving, ASaveChecksThatTheFileIsStillTheOneItRead)
{
    put("lu.rtf", "mine");
    auto read = identityOfRegularFile(root + "lu.rtf", nullptr);
    ASSERT_TRUE(read);
    // Receives the identity of the file just saved, which a caller passes as the expected one at
    // its next save.
    FileIdentity written;
    ASSERT_TRUE(replaceFile(root + "lu.rtf", Data("mine, edited"), read, &written, nullptr));
    EXPECT_EQ(identityOfRegularFile(root + "lu.rtf", nullptr), written);

    // put passes no expected identity, so it overwrites unchecked and plays the part of the other
    // program.
    put("lu.rtf", "theirs");
    Error error;
    EXPECT_FALSE(replaceFile(root + "lu.rtf", Data("mine again"), written, nullptr, &error));
    EXPECT_EQ(error.message, "'" + root + "lu.rtf': changed by another program since it was opened");
    EXPECT_EQ(get("lu.rtf"), "theirs");
    // Copying with an outdated identity is refused as well, and no backup appears.
    EXPECT_EQ(copyFileToFreeName(root + "lu.rtf", written, [&](int) { return root + "lu.rtf.bak"; }, 1, &error), std::nullopt);
    EXPECT_THAT(names(), ElementsAre("lu.rtf"));

    // In place too (a file with two names).
    ASSERT_EQ(link((root + "lu.rtf").c_str(), (root + "lu2.rtf").c_str()), 0);
    read = identityOfRegularFile(root + "lu.rtf", nullptr);
    ASSERT_TRUE(replaceFile(root + "lu.rtf", Data("in place"), read, &written, nullptr));
    EXPECT_EQ(identityOfRegularFile(root + "lu2.rtf", nullptr), written);
    // Writing in place kept the inode, yet `read` is refused, so an identity must tell apart more
    // than the inode.
    EXPECT_FALSE(replaceFile(root + "lu.rtf", Data("stale"), read, nullptr, &error));
    EXPECT_EQ(get("lu2.rtf"), "in place");
}

TEST_F(FileSaving, CopiesTakeFreeNamesAtomicallyAndKeepAttributes)
{
    put("doc.rtf", "text");
    ASSERT_EQ(chmod((root + "doc.rtf").c_str(), 0604), 0);
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root + "doc.rtf").c_str(), old, 0), 0);
    const bool attributes = setxattr((root + "doc.rtf").c_str(), "user.k", "v", 1, 0) == 0;
    put("doc.rtf.bak", "an older backup");

    // Index 0 gives "doc.rtf.bak" and index 3 gives "doc.rtf.bak.3". The older backup already
    // holds index 0.
    auto name = [&](int i) { return root + "doc.rtf.bak" + (i ? "." + std::to_string(i) : ""); };
    constexpr int Copies = 8;
    // Each thread writes its own slot of both vectors, so they need no lock.
    std::vector<std::optional<std::string>> made(Copies);
    std::vector<Error> errors(Copies);
    {
        // The inner scope matters: a jthread joins when destroyed, so all the copies are done
        // before the results are read.
        std::vector<std::jthread> copiers;
        for (int i = 0; i < Copies; ++i)
            copiers.emplace_back([&, i] { made[i] = copyFileToFreeName(root + "doc.rtf", std::nullopt, name, 100, &errors[i]); });
    }
    std::set<std::string> distinct;
    for (int i = 0; i < Copies; ++i) {
        ASSERT_TRUE(made[i]) << errors[i].message;
        distinct.insert(*made[i]);
        EXPECT_EQ(readFile(*made[i], nullptr), Data("text"));
    }
    EXPECT_EQ(distinct.size(), std::size_t{Copies});
    EXPECT_EQ(distinct.count(name(0)), 0u);
    EXPECT_EQ(get("doc.rtf.bak"), "an older backup");
    // Eight copies plus the source and the older backup make ten names.
    EXPECT_EQ(names().size(), std::size_t{Copies} + 2); // no temporary left

    const struct stat st = statOf("doc.rtf.bak.1");
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    if (attributes)
        EXPECT_EQ(getxattr((root + "doc.rtf.bak.1").c_str(), "user.k", nullptr, 0), 1);

    Error error;
    // Indexes 0 to 2 are taken by now, so a limit of 3 attempts runs out.
    EXPECT_FALSE(copyFileToFreeName(root + "doc.rtf", std::nullopt, name, 3, &error));
    EXPECT_THAT(error.message, HasSubstr("no free name"));
}

TEST_F(FileSaving, AFullDiskOrNoInodesLeavesTheFileAsItWas)
{
    if (!mountSmallFileSystem("size=64k,nr_inodes=16"))
        GTEST_SKIP() << "needs root to mount a small file system";
    put("doc.md", "old");
    ASSERT_EQ(link((root + "doc.md").c_str(), (root + "other.md").c_str()), 0);
    put("single.md", "single");
    // 200 KiB cannot fit into the 64 KiB file system. doc.md has two names and is written in
    // place, single.md goes through a temporary file, so both ways of saving meet the full disk.
    const std::string big(200 * 1024, 'x');
    for (const char* name : {"doc.md", "single.md"}) {
        Error error;
        EXPECT_FALSE(writeFileAtomically(root + name, Data(big), &error)) << name;
        EXPECT_THAT(error.message, HasSubstr("No space left on device"));
    }
    EXPECT_EQ(get("doc.md"), "old");
    EXPECT_EQ(get("other.md"), "old");
    EXPECT_EQ(get("single.md"), "single");
    EXPECT_THAT(names(), ElementsAre("doc.md", "other.md", "single.md"));

    // No inodes left: the temporary file cannot be made.
    for (int i = 0; i < 64; ++i) {
        // With 16 inodes in all, creation fails well before 64 files, and the loop stops there.
        int fd = ::open((root + "f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            break;
        ::close(fd);
    }
    Error error;
    EXPECT_FALSE(writeFileAtomically(root + "single.md", Data("x"), &error));
    EXPECT_THAT(error.message, HasSubstr("No space left on device"));
    EXPECT_EQ(get("single.md"), "single");
}
