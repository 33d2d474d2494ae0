/*
 * Checks that links and files reach the application registered for them, and that refused ones
 * start nothing. SetUp builds a private desktop configuration in a temporary directory and points
 * the environment at it before the base fixture starts. A launch is then seen from two sides: the
 * file the started program writes, read by recordedArguments, and the completion callback, kept in
 * an Outcome. The two can arrive in either order, so each is waited for separately.
 */
#include "GuiTest.h"

#include "platform/ui/DesktopLaunch.h"

#include <glib/gstdio.h>

#include <string>
#include <vector>

using namespace quill::platform::ui;

namespace {

// The desktop of these tests: a stand-in application (it writes down its arguments) is the
// default for links of the scheme x-quill-test and for plain-text files.
class LaunchTest : public GuiTest {
protected:
    void SetUp() override
    {
        home_ = g_dir_make_tmp("quill-launch-XXXXXX", nullptr);
        std::string data = home_ + "/data", config = home_ + "/config";
        g_mkdir_with_parents((data + "/applications").c_str(), 0700);
        g_mkdir_with_parents(config.c_str(), 0700);
        // The program's path is joined in as a string literal, and %u stands for a single link, so
        // one launch receives one target.
        std::string entry = "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" QUILL_RECORD_ARGUMENTS
                            " %u\nMimeType=x-scheme-handler/x-quill-test;text/plain;\nNoDisplay=true\n";
        g_file_set_contents((data + "/applications/quill-recorder.desktop").c_str(), entry.c_str(), -1, nullptr);
        std::string defaults = "[Default Applications]\nx-scheme-handler/x-quill-test=quill-recorder.desktop\n"
                               "text/plain=quill-recorder.desktop\n";
        g_file_set_contents((config + "/mimeapps.list").c_str(), defaults.c_str(), -1, nullptr);
        // Set before GIO first looks for applications in this process.
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        record_ = home_ + "/arguments";
        // The started application inherits this variable and learns from it where to write its
        // arguments.
        setenv("QUILL_LAUNCH_RECORD", record_.c_str(), 1);
        GuiTest::SetUp();
    }

    void TearDown() override
    {
        GuiTest::TearDown();
        // Files come before the directories that hold them, because g_remove takes away a
        // directory only when it is empty. The last entry is the temporary directory itself.
        for (const char* path : {"/config/mimeapps.list", "/data/applications/quill-recorder.desktop", "/arguments",
                                 "/document (1) it's.txt", "/data/applications", "/data", "/config", ""})
            g_remove((home_ + path).c_str());
    }

    // What the stand-in application was given, once it has run.
    std::vector<std::string> recordedArguments()
    {
        if (!waitUntil([&] { return g_file_test(record_.c_str(), G_FILE_TEST_EXISTS); }))
            return {};
        char* text = nullptr;
        g_file_get_contents(record_.c_str(), &text, nullptr, nullptr);
        std::vector<std::string> lines;
        gchar** split = g_strsplit(text ? text : "", "\n", -1);
        // For the lines a, empty and b, each ended by a line feed, the split gives four strings.
        // The last is empty with nothing after it and is dropped, while the empty one in the
        // middle is kept.
        for (gchar** line = split; *line; ++line)
            if (**line || line[1]) // not the end after the last line feed
                lines.push_back(*line);
        g_strfreev(split);
        g_free(text);
        // Removed so that the next call waits for a new launch instead of reading this one again.
        g_remove(record_.c_str());
        return lines;
    }

    std::string home_;
    std::string record_;
};

struct Outcome {
    bool done = false;
    bool launched = false;
    std::string error;
    LaunchCompletion completion()
    {
        // The callback holds this object's address, so an Outcome has to stay in place until its
        // answer has come.
        return [this](bool ok, const std::string& why) {
            done = true;
            launched = ok;
            error = why;
        };
    }
};

} // namespace

TEST_F(LaunchTest, LinksOfAllowedSchemesGoToTheirApplicationAsOneArgument)
{
    // Shell syntax in a link stays text: the application gets the link, unchanged, as one argument.
    std::string link = "x-quill-test://host/p?q=$(touch%20pwned);x&y=`id`'";
    Outcome outcome;
    // Schemes match without regard to case: the list says X-Quill-Test and the link x-quill-test.
    openURL(link, {"https", "X-Quill-Test"}, outcome.completion());
    EXPECT_EQ(recordedArguments(), std::vector<std::string>{link});
    ASSERT_TRUE(waitUntil([&] { return outcome.done; }));
    EXPECT_TRUE(outcome.launched) << outcome.error;
    EXPECT_FALSE(g_file_test("pwned", G_FILE_TEST_EXISTS));

    // A document goes to the application for its type (GIO hands a local file over by its path).
    std::string path = home_ + "/document (1) it's.txt";
    g_file_set_contents(path.c_str(), "text", -1, nullptr);
    Outcome file;
    openFileWithDefaultApplication(path, file.completion());
    EXPECT_EQ(recordedArguments(), std::vector<std::string>{path});
    ASSERT_TRUE(waitUntil([&] { return file.done; }));
    EXPECT_TRUE(file.launched) << file.error;
}

TEST_F(LaunchTest, RefusesWhatItMustNotOpen)
{
    struct Case {
        const char* url;
        std::vector<std::string> allowed;
        const char* reason;
    };
    // A scheme that is not allowed is named in the error, while a malformed link gets a fixed
    // phrase. An empty list allows nothing, not even the scheme that has a registered application.
    const Case cases[] = {
        {"javascript:alert(1)", {"https", "mailto"}, "\"javascript:\""},
        {"file:///etc/passwd", {"https", "mailto"}, "\"file:\""},
        {"x-quill-test://host/p", {}, "\"x-quill-test:\""},
        {"x-quill-test://host/p", {"https"}, "\"x-quill-test:\""},
        {"not a link", {"https"}, "not a valid URL"},
        {"-x-quill-test://host", {"x-quill-test"}, "not a valid URL"},
        {"x-quill-test://host/a b", {"x-quill-test"}, "not a valid URL"},
        {"x-quill-test:a\nb", {"x-quill-test"}, "not a valid URL"},
        {"x-quill-test://host/%zz", {"x-quill-test"}, "not a valid URL"},
        {"", {"x-quill-test"}, "not a valid URL"},
    };
    for (const Case& c : cases) {
        Outcome outcome;
        openURL(c.url, c.allowed, outcome.completion());
        EXPECT_FALSE(outcome.done) << "answers on the next turn: " << c.url;
        ASSERT_TRUE(waitUntil([&] { return outcome.done; })) << c.url;
        EXPECT_FALSE(outcome.launched) << c.url;
        EXPECT_NE(outcome.error.find(c.reason), std::string::npos) << c.url << ": " << outcome.error;
    }
    for (const std::string& path : {home_ + "/missing.txt", home_ + "/data", std::string()}) {
        Outcome outcome;
        openFileWithDefaultApplication(path, outcome.completion());
        ASSERT_TRUE(waitUntil([&] { return outcome.done; })) << path;
        EXPECT_FALSE(outcome.launched) << path;
        EXPECT_FALSE(outcome.error.empty());
    }
    // An application started by mistake would write its record after a delay, so some time passes
    // before the file's absence is checked.
    settle(0.3);
    EXPECT_FALSE(g_file_test(record_.c_str(), G_FILE_TEST_EXISTS)) << "nothing was launched";
}
