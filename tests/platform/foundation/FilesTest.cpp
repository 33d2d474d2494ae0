/*
 * Runs the basic file operations on real files in a temporary folder: reading, atomic writing,
 * listing, copying, removing and querying attributes. Tests prepare their files with put, call one
 * operation and then look at both its answer and the state of the disk. Failures are checked by
 * errno code, by the path or reason in the message, and often by what must not have changed or
 * been left behind. The last test stands outside the fixture because it works on the process
 * environment, which it puts back afterwards.
 */
#include "platform/foundation/Files.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace quill::platform::foundation;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class Files : public ::testing::Test {
protected:
    quill::test::TemporaryFolder folder{"files"};

    void put(const std::string& relative, const std::string& contents)
    {
        // Creates missing parents, so a test can put "tree/sub/b.txt" straight away; for a name
        // directly in the root it changes nothing.
        std::filesystem::create_directories(std::filesystem::path(root + relative).parent_path());
        ASSERT_TRUE(writeFileAtomically(root + relative, Data(contents), nullptr)) << relative;
    }
    std::string get(const std::string& relative) { return readFile(root + relative, nullptr).value_or("<missing>"); }

    // Initialised from `folder`, so it has to be declared after it.
    const std::string root = folder.string() + "/";
};

} // namespace

TEST_F(Files, ReadFileReportsWhatWentWrong)
{
    put("a.txt", std::string(100, 'x'));
    EXPECT_EQ(get("a.txt"), std::string(100, 'x'));
    // The limit is inclusive: 100 bytes pass with a limit of 100, and the table below shows the
    // same file refused at 99.
    EXPECT_EQ(readFile(root + "a.txt", nullptr, 100)->size(), 100u);

    struct Case {
        std::string path;
        std::size_t limit;
        int code;
        const char* reason;
    } cases[] = {
        {root + "missing.txt", DefaultReadLimit, ENOENT, "No such file or directory"},
        {root, DefaultReadLimit, EISDIR, "Is a directory"},
        {root + "a.txt", 99, EFBIG, "larger than the limit of 99 bytes"},
        {"/dev/zero", 1 << 20, EFBIG, "larger than the limit"}, // no size, no end: the cap stops it
        {std::string("/etc/passwd\0.txt", 16), DefaultReadLimit, EINVAL, "not a valid path"},
    };
    for (const auto& c : cases) {
        Error error;
        EXPECT_FALSE(readFile(c.path, &error, c.limit).has_value()) << c.path;
        EXPECT_EQ(error.code, c.code) << c.path;
        // One path holds a zero byte, and the message is expected to contain just the part before
        // it, "/etc/passwd". For the other paths find gives npos, so substr keeps the whole path.
        EXPECT_THAT(error.message, AllOf(HasSubstr(c.path.substr(0, c.path.find('\0'))), HasSubstr(c.reason)));
    }
}

TEST_F(Files, ReadFileHandlesFilesWithoutASizeAndPipesWithoutWriters)
{
    auto status = readFile("/proc/self/status", nullptr); // stat says 0 bytes
    ASSERT_TRUE(status.has_value());
    EXPECT_THAT(*status, HasSubstr("Umask:"));

    // An ordinary open of a pipe for reading waits until a writer appears. Here the result must be
    // empty data, not a failure.
    ASSERT_EQ(mkfifo((root + "pipe").c_str(), 0600), 0);
    EXPECT_EQ(readFile(root + "pipe", nullptr), Data()); // answers at once instead of waiting
}

TEST_F(Files, WriteFileAtomicallyReplacesKeepsPermissionsAndLeavesNoTemporary)
{
    put("doc.txt", "first");
    // Sets a mode that the second save must carry over to the file that replaces this one.
    ASSERT_EQ(chmod((root + "doc.txt").c_str(), 0640), 0);
    put("doc.txt", "second");
    EXPECT_EQ(get("doc.txt"), "second");
    struct stat st;
    ASSERT_EQ(stat((root + "doc.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_THAT(*contentsOfDirectory(root, nullptr), ElementsAre("doc.txt"));

    // A link at the destination is replaced by the file; what it pointed at is untouched.
    put("target.txt", "target");
    ASSERT_EQ(symlink((root + "target.txt").c_str(), (root + "link.txt").c_str()), 0);
    put("link.txt", "new");
    // Both reads are needed. Had the save followed the link, link.txt would still read "new", but
    // so would target.txt.
    EXPECT_EQ(get("target.txt"), "target");
    EXPECT_EQ(get("link.txt"), "new");
}

TEST_F(Files, WriteFileAtomicallyFailsCleanly)
{
    // A file cannot take the place of a folder, so this save fails at its destination although the
    // folder around it is writable.
    ASSERT_TRUE(createDirectory(root + "folder", false, nullptr));
    Error error;
    EXPECT_FALSE(writeFileAtomically(root + "folder", Data("x"), &error));
    EXPECT_THAT(error.message, HasSubstr(root + "folder"));
    EXPECT_THAT(*contentsOfDirectory(root, nullptr), ElementsAre("folder")); // the temporary is gone

    EXPECT_FALSE(writeFileAtomically(root + "no/such/folder.txt", Data("x"), &error));
    EXPECT_THAT(error.message, AllOf(HasSubstr("folder.txt"), HasSubstr("No such file or directory")));
    // A path that ends in a slash names no file to write.
    EXPECT_FALSE(writeFileAtomically(root + "a/", Data("x"), &error));
}

TEST_F(Files, ExistsAndCreateDirectory)
{
    // Starts as true to prove that the call resets it even when nothing exists at the path.
    bool isDirectory = true;
    EXPECT_FALSE(fileExists(root + "d", &isDirectory));
    EXPECT_FALSE(isDirectory);

    Error error;
    // With false, a missing parent is an error; with true, as below, the parents "d" and "d/e" are
    // made on the way.
    EXPECT_FALSE(createDirectory(root + "d/e", false, &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_TRUE(createDirectory(root + "d/e/f", true, nullptr));
    EXPECT_TRUE(fileExists(root + "d/e/f", &isDirectory));
    EXPECT_TRUE(isDirectory);
    EXPECT_TRUE(createDirectory(root + "d/e/f/", true, nullptr)); // existing folder: fine
    EXPECT_FALSE(createDirectory(root + "d/e/f", false, &error)); // asked for a new one
    EXPECT_EQ(error.code, EEXIST);

    put("file", "x");
    EXPECT_TRUE(fileExists(root + "file", &isDirectory));
    EXPECT_FALSE(isDirectory);
    // Even when asked to create parents, it cannot turn a regular file into a folder, and the
    // error names the path.
    EXPECT_FALSE(createDirectory(root + "file/sub", true, &error));
    EXPECT_THAT(error.message, HasSubstr(root + "file"));
}

TEST_F(Files, RemoveItemNeverFollowsLinks)
{
    put("outside/keep.txt", "precious");
    put("tree/a.txt", "a");
    put("tree/sub/b.txt", "b");
    // The links to "outside" cover three cases: one found while removing a tree, one removed
    // directly, and one given with a trailing slash.
    ASSERT_EQ(symlink((root + "outside").c_str(), (root + "tree/sub/link").c_str()), 0);
    ASSERT_EQ(symlink((root + "outside").c_str(), (root + "direct").c_str()), 0);
    ASSERT_EQ(symlink((root + "outside").c_str(), (root + "slashed").c_str()), 0);

    EXPECT_TRUE(removeItem(root + "tree", nullptr));
    EXPECT_TRUE(removeItem(root + "direct", nullptr));
    EXPECT_TRUE(removeItem(root + "slashed/", nullptr)); // the trailing "/" does not reach the target
    // The links themselves are gone and the folder they led to remains, with its file intact.
    EXPECT_THAT(*contentsOfDirectory(root, nullptr), ElementsAre("outside"));
    EXPECT_EQ(get("outside/keep.txt"), "precious");

    Error error;
    EXPECT_FALSE(removeItem(root + "tree", &error));
    EXPECT_EQ(error.code, ENOENT);
    // A path whose last part is "." is refused, and the folder's contents stay.
    EXPECT_FALSE(removeItem(root + "outside/.", &error));
    EXPECT_EQ(get("outside/keep.txt"), "precious");
}

TEST_F(Files, CopyItemCopiesTreesAndRefusesToOverwrite)
{
    put("src/a.txt", "a");
    put("src/sub/b.txt", "b");
    ASSERT_EQ(chmod((root + "src/a.txt").c_str(), 0600), 0);
    // The target is relative to the link's folder, so the copied link leads to dst/sub/b.txt as
    // long as its text is kept as it is.
    ASSERT_EQ(symlink("sub/b.txt", (root + "src/link").c_str()), 0);
    // Access and modification time, both far in the past, so a copy that simply got the current
    // time would fail the check below.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root + "src/sub/b.txt").c_str(), old, 0), 0);

    ASSERT_TRUE(copyItem(root + "src", root + "dst", nullptr));
    EXPECT_EQ(get("dst/a.txt"), "a");
    EXPECT_EQ(get("dst/sub/b.txt"), "b");
    EXPECT_TRUE(std::filesystem::is_symlink(root + "dst/link"));
    EXPECT_EQ(std::filesystem::read_symlink(root + "dst/link"), "sub/b.txt");
    struct stat st;
    ASSERT_EQ(stat((root + "dst/a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(attributesOfItem(root + "dst/sub/b.txt", nullptr)->modificationDate, Date(1000000000));

    Error error;
    // An existing destination is refused with EEXIST and keeps its contents.
    put("taken.txt", "mine");
    EXPECT_FALSE(copyItem(root + "src/a.txt", root + "taken.txt", &error));
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_EQ(get("taken.txt"), "mine");

    // A destination inside the source would become part of the tree being copied, so this must
    // fail before the folder is created.
    EXPECT_FALSE(copyItem(root + "src", root + "src/sub/copy", &error));
    EXPECT_THAT(error.message, HasSubstr("into itself"));
    EXPECT_FALSE(fileExists(root + "src/sub/copy"));

    EXPECT_FALSE(copyItem(root + "missing", root + "x", &error));
    EXPECT_EQ(error.code, ENOENT);
}

TEST_F(Files, CopyItemRemovesAPartialCopy)
{
    put("src/a.txt", "a");
    // A pipe inside the tree makes the copy fail. Whatever was copied by then, such as a.txt, has
    // to be removed with dst itself, and the message names the culprit.
    ASSERT_EQ(mkfifo((root + "src/pipe").c_str(), 0600), 0);
    Error error;
    EXPECT_FALSE(copyItem(root + "src", root + "dst", &error));
    EXPECT_THAT(error.message, HasSubstr("pipe"));
    EXPECT_FALSE(fileExists(root + "dst"));
}

TEST_F(Files, ContentsOfDirectoryAreSortedAndIncludeHiddenNames)
{
    for (const char* name : {"b", ".hidden", "a", "C"})
        put(name, "");
    // The order is by byte value: "." is 46, "C" is 67, "a" is 97 and "b" is 98, so capitals come
    // before small letters whatever the locale.
    EXPECT_THAT(*contentsOfDirectory(root, nullptr), ElementsAre(".hidden", "C", "a", "b"));
    Error error;
    EXPECT_FALSE(contentsOfDirectory(root + "a", &error).has_value());
    EXPECT_EQ(error.code, ENOTDIR);
}

TEST_F(Files, Attributes)
{
    put("f.txt", "hello");
    // Half a second is exact in binary, so 1700000000.5 can be compared for equality below.
    const timespec times[2] = {{1700000000, 500000000}, {1700000000, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root + "f.txt").c_str(), times, 0), 0);
    auto attributes = attributesOfItem(root + "f.txt", nullptr);
    ASSERT_TRUE(attributes.has_value());
    EXPECT_EQ(attributes->size, 5u);
    EXPECT_FALSE(attributes->isDirectory);
    EXPECT_EQ(attributes->modificationDate, Date(1700000000.5));
    // utimensat cannot set the creation time, so the test settles for a lower bound.
    EXPECT_GT(attributes->creationDate.timeIntervalSince1970(), 1600000000);
    EXPECT_TRUE(attributesOfItem(root, nullptr)->isDirectory);

    Error error;
    EXPECT_FALSE(attributesOfItem(root + "none", &error).has_value());
    EXPECT_THAT(error.message, HasSubstr(root + "none"));
}

TEST(TemporaryDirectory, ComesFromTheEnvironmentWithATrailingSlash)
{
    const char* saved = std::getenv("TMPDIR");
    // Copies the value, since the pointer from getenv may no longer be valid once setenv changes
    // the variable.
    std::string restore = saved ? saved : "";
    setenv("TMPDIR", "/var/tmp/x", 1);
    EXPECT_EQ(temporaryDirectory(), "/var/tmp/x/");
    setenv("TMPDIR", "/var/tmp/y/", 1);
    EXPECT_EQ(temporaryDirectory(), "/var/tmp/y/");
    unsetenv("TMPDIR");
    EXPECT_EQ(temporaryDirectory(), "/tmp/");
    // If the variable was not set at the start, the unsetenv above has already restored that
    // state.
    if (saved)
        setenv("TMPDIR", restore.c_str(), 1);
}
