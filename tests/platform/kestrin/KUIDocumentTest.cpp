/*
 * Drives the document life cycle (open, edit, autosave, save, close and create) against real files
 * in a temporary folder. Reading and producing contents happen off the main thread, while
 * completions arrive as the main run loop turns, so tests start an operation and then spin the
 * loop until its handler has run. The fake document records what its hooks saw, and the recording
 * controller writes into the same event list, which makes the order across both checkable. The
 * fake app controller supplies such documents for newly created files.
 */
#include "platform/kestrin/KUIDocument.h"
#include "platform/kestrin/KUIDocumentAppController.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <mutex>
#include <unistd.h>

namespace quill::platform::kestrin {
namespace {

namespace fd = quill::platform::foundation;
namespace fs = std::filesystem;

// Turns the main run loop until `done` holds, for at most 30 real seconds.
template <class Pred> bool spinUntil(Pred done)
{
    // Real time, not the run loop's clock, so the limit still works in a test that installs a
    // virtual clock.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < limit)
        fd::RunLoop::main().runOnce(0.01);
    // Asked once more, so that a condition met during the last turn still counts.
    return done();
}

// Document whose file access is replaced by probes. The read and contents hooks run on a
// background thread while the test thread looks on, hence the atomics and the mutex. Tests choose
// the outcome of a save through the contents field before they start it.
class FakeDocument : public KUIDocument {
public:
    using KUIDocument::KUIDocument;
    // Guards the event list in log(), which the contents hook calls from a background thread and
    // the closing hooks also use.
    std::mutex mutex;
    std::vector<std::string> events;
    std::atomic<int> contentsCalls = 0;
    // Starts true and stays false once a hook has run on the main thread, so one check at the end
    // covers the read and the save together.
    std::atomic<bool> offMainThread = true;
    std::atomic<bool> sawBeingCreated = false;
    std::atomic<bool> sawBlankSetting = false;
    // What the next save writes. When it is empty, contentsForType fails and so does the save.
    std::optional<fd::Data> contents = fd::Data("saved");
    std::string read;

    void log(std::string e)
    {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
    }
    bool readFromURL(const fd::URL& url, fd::Error* error) override
    {
        offMainThread = offMainThread && !fd::isMainThread();
        auto data = fd::readFile(url.path(), error);
        if (!data)
            return false;
        // Reached only after a successful read, so a failed one leaves the earlier text in place.
        read = *data;
        return true;
    }
    std::optional<fd::Data> contentsForType(const std::string& type, fd::Error* error) override
    {
        offMainThread = offMainThread && !fd::isMainThread();
        // Both states are sampled here because they hold only while a new document is being made.
        // By the time the creation's completion has run they are off again.
        sawBeingCreated = isBeingCreated();
        sawBlankSetting = fd::UserDefaults::standardUserDefaults()->boolForKey("isNewBlankDocument");
        ++contentsCalls;
        // The type is part of the entry, so a document whose file type was not set logs "contents
        // " with a trailing space.
        log("contents " + type);
        // This message is what reaches the completion handler of the save, and the tests compare
        // it word for word.
        if (!contents)
            fd::fail(error, "test", 1, "no contents");
        return contents;
    }
    void didClose() override
    {
        // The base class goes first, so the entry is logged only after its own closing work.
        KUIDocument::didClose();
        log("didClose");
    }
};

// Opens `doc` on the reading thread; answers the error message, empty on success.
std::string openDocument(const std::shared_ptr<FakeDocument>& doc)
{
    // Empty means that the handler has not run yet, which the wait below must tell apart from a
    // handler that reported failure.
    std::optional<bool> result;
    fd::Error error;
    doc->openWithCompletionHandler([&](bool ok, const fd::Error& e) {
        result = ok;
        error = e;
    });
    EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
    // After a timeout the message would be empty too, as on success, but the expectation above has
    // then already failed the test.
    return result.value_or(false) ? std::string() : error.message;
}

// Saves `doc` over its own URL and waits for the handler. Answers the error message, empty on
// success, like openDocument.
std::string saveDocument(const std::shared_ptr<FakeDocument>& doc)
{
    std::optional<bool> result;
    fd::Error error;
    doc->saveToURL(doc->fileURL(), UIDocumentSaveOperation::ForOverwriting, [&](bool ok, const fd::Error& e) {
        result = ok;
        error = e;
    });
    EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
    return result.value_or(false) ? std::string() : error.message;
}

// Puts the editor's notifications into the document's own event list, so that their place among
// "contents" and "didClose" can be compared. `doc` must be set before the document saves or
// closes, since both hooks dereference it.
class RecordingController : public KUIDocumentViewController {
public:
    FakeDocument* doc = nullptr; // the document owns this controller
    void documentWillClose() override { doc->log("willClose"); }
    void documentDidSave() override { doc->log("didSave"); }
};

// App controller that makes a FakeDocument for any URL, which is what allows a test to cast the
// created document back. Each type hook answers a different string, so the result shows which hook
// was asked.
class FakeAppController : public KUIDocumentAppController {
public:
    DocumentClass documentClassForURL(const fd::URL&) override
    {
        return {"FakeDocument", [](const fd::URL& url) { return std::make_shared<FakeDocument>(url); }};
    }
    std::string documentStoreDocumentTypeForNewFiles(const void*) override { return "new"; }
    std::string documentStoreDocumentTypeForNewTemplateFiles(const void*) override { return "template"; }
    std::string documentStoreDocumentTypeForLKTextFiles(const void*) override { return "lktext"; }
    std::string documentStoreDocumentTypeForHTMLFiles(const void*) override { return "html"; }
    std::string documentStoreDocumentTypeForLKOutlineFiles(const void*) override { return "lkoutline"; }
    std::string documentStoreDocumentTypeForMarkdownFiles(const void*) override { return "md"; }
    std::string documentStoreDocumentTypeForTeXFiles(const void*) override { return "tex"; }
    std::string documentStoreDocumentTypeForTXTFiles(const void*) override { return "txt"; }
    std::string documentStoreDocumentTypeForPDFFiles(const void*) override { return "pdf"; }
    std::string documentStoreDocumentTypeForInkFiles(const void*) override { return "ink"; }
    std::string documentStoreDocumentTypeForPencilFiles(const void*) override { return "pencil"; }
    std::string documentStoreDocumentTypeForSketchFiles(const void*) override { return "sketch"; }
    std::string documentStoreDocumentTypeForSketchDrawingFiles(const void*) override { return "skt"; }
    std::string documentStoreDocumentTypeForScribbleFiles(const void*) override { return "scb"; }
    std::string documentStoreDocumentTypeForRichPDFFiles(const void*) override { return "rpdf"; }
};

// Gives each test an empty folder and in-memory user defaults, so that neither files nor settings
// carry over from one test to the next.
class KUIDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
        // The process id keeps test processes running side by side out of each other's folder. Ids
        // are reused, so leftovers under the same name are removed first.
        folder = fs::temp_directory_path() / ("quill-kestrin-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        // The run loop outlives the test, so a virtual clock left in it would stop time for the
        // tests that follow.
        fd::RunLoop::main().setClock(nullptr);
        fd::UserDefaults::setStandardUserDefaults(nullptr);
        fs::remove_all(folder);
    }
    fd::URL url(const std::string& name) { return fd::URL::fileURLWithPath((folder / name).string()); }

    fs::path folder;
};

TEST_F(KUIDocumentTest, ReadsAndSavesOffTheMainThreadAndWritesTheFile)
{
    ASSERT_TRUE(fd::writeFileAtomically((folder / "a.txt").string(), fd::Data("old"), nullptr));
    auto doc = std::make_shared<FakeDocument>(url("a.txt"));
    doc->setFileType("public.text");
    bool opened = false;
    doc->openWithCompletionHandler([&](bool ok, const fd::Error&) { opened = ok; });
    // The flag holds the reported result, so a failed open also ends here, after the time limit.
    ASSERT_TRUE(spinUntil([&] { return opened; }));
    EXPECT_EQ(doc->read, "old");

    doc->updateChangeCount(UIDocumentChangeKind::Done);
    EXPECT_TRUE(doc->hasUnsavedChanges());
    bool saved = false;
    doc->saveToURL(doc->fileURL(), UIDocumentSaveOperation::ForOverwriting, [&](bool ok, const fd::Error&) { saved = ok; });
    ASSERT_TRUE(spinUntil([&] { return saved; }));
    EXPECT_TRUE(doc->offMainThread);
    EXPECT_FALSE(doc->hasUnsavedChanges());
    EXPECT_EQ(fd::readFile((folder / "a.txt").string(), nullptr), fd::Data("saved"));
    // One save asks for the contents exactly once, with the file type set above. No editor is
    // attached, so nothing else is logged.
    EXPECT_EQ(doc->events, (std::vector<std::string>{"contents public.text"}));
}

TEST_F(KUIDocumentTest, AFailedSaveReportsItsErrorAndLeavesTheFile)
{
    ASSERT_TRUE(fd::writeFileAtomically((folder / "a.txt").string(), fd::Data("old"), nullptr));
    auto doc = std::make_shared<FakeDocument>(url("a.txt"));
    // Makes contentsForType fail, so the save breaks off before there is anything to write.
    doc->contents.reset();
    doc->updateChangeCount(UIDocumentChangeKind::Done);
    EXPECT_EQ(saveDocument(doc), "no contents");
    // The change must stay counted after a failure, or the edit would pass for saved.
    EXPECT_TRUE(doc->hasUnsavedChanges());
    EXPECT_EQ(fd::readFile((folder / "a.txt").string(), nullptr), fd::Data("old"));
}

// Opens a file, changes it behind the document's back and expects the save to be refused. What the
// other program left must survive, and the edit must remain unsaved.
TEST_F(KUIDocumentTest, ASaveNeverWritesOverAFileAnotherProgramChanged)
{
    const std::string path = (folder / "lu.txt").string();
    // Each way another program can change the file after it was read.
    struct Row {
        const char* what;
        std::function<void()> change;
    } rows[] = {
        {"replaced", [&] { ASSERT_TRUE(fd::writeFileAtomically(path, fd::Data("theirs"), nullptr)); }},
        {"written in place", [&] { std::ofstream(path, std::ios::app) << " and theirs"; }},
        {"removed", [&] { fs::remove(path); }},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(fd::writeFileAtomically(path, fd::Data("old"), nullptr));
        auto doc = std::make_shared<FakeDocument>(url("lu.txt"));
        ASSERT_EQ(openDocument(doc), "");
        row.change();
        // Taken after the change, as the state the refused save must preserve. It is empty for the
        // removed file, so the comparison also proves that the save did not create it anew.
        const auto theirs = fs::exists(path) ? fd::readFile(path, nullptr) : std::nullopt;
        doc->updateChangeCount(UIDocumentChangeKind::Done);
        EXPECT_EQ(saveDocument(doc), "'" + path + "': changed by another program since it was opened") << row.what;
        EXPECT_EQ(fs::exists(path) ? fd::readFile(path, nullptr) : std::nullopt, theirs) << row.what;
        EXPECT_TRUE(doc->hasUnsavedChanges());
    }
    // This count relies on "removed" being the last row: the document's file is gone by then, so
    // any entry would be a leftover.
    EXPECT_EQ(fd::contentsOfDirectory(folder.string(), nullptr)->size(), 0u); // no temporary left

    // The document as read again saves, and so do the saves after it.
    ASSERT_TRUE(fd::writeFileAtomically(path, fd::Data("old"), nullptr));
    auto doc = std::make_shared<FakeDocument>(url("lu.txt"));
    ASSERT_EQ(openDocument(doc), "");
    EXPECT_EQ(saveDocument(doc), "");
    // The second save meets a file that the first one wrote. It must be measured against that
    // state and not the one read at opening, or the document would take its own save for a foreign
    // change. No change is counted before either save, yet the new contents are written.
    doc->contents = fd::Data("saved again, larger");
    EXPECT_EQ(saveDocument(doc), "");
    EXPECT_EQ(fd::readFile(path, nullptr), fd::Data("saved again, larger"));
}

TEST_F(KUIDocumentTest, OnlyRegularFilesOpenAsDocuments)
{
    // A plain open of a FIFO for reading blocks until a writer appears, and /dev/zero never ends.
    // Either would hang a reader that did not check the kind of file first.
    ASSERT_EQ(mkfifo((folder / "y.html").c_str(), 0600), 0);
    fs::create_directories(folder / "dir.md");
    fs::create_symlink("/dev/zero", folder / "zero.md");
    struct Row {
        const char* name;
        const char* reason;
    } rows[] = {
        {"y.html", "not a regular file"},
        {"dir.md", "Is a directory"},
        {"zero.md", "not a regular file"},
    };
    for (const auto& row : rows) {
        auto doc = std::make_shared<FakeDocument>(url(row.name));
        const std::string message = openDocument(doc);
        // The message has to name the path that was asked for, which for zero.md is the link and
        // not its target.
        EXPECT_NE(message.find((folder / row.name).string()), std::string::npos) << message;
        EXPECT_NE(message.find(row.reason), std::string::npos) << message;
    }
    EXPECT_TRUE(fs::is_fifo(folder / "y.html"));
}

TEST_F(KUIDocumentTest, ChangesAreCountedAndAutosavedAfterTheDelay)
{
    auto clock = std::make_shared<fd::VirtualClock>();
    fd::RunLoop::main().setClock(clock);
    auto doc = std::make_shared<FakeDocument>(url("b.txt"));
    // Done and Redone count up, Undone counts down, and Cleared returns to zero. Undoing past the
    // saved state gives -1, which is unsaved as well: 1, 0, -1, 0, 1, 0, 1.
    struct Row {
        UIDocumentChangeKind kind;
        bool unsaved;
    } rows[] = {
        {UIDocumentChangeKind::Done, true},  {UIDocumentChangeKind::Undone, false}, {UIDocumentChangeKind::Undone, true},
        {UIDocumentChangeKind::Redone, false}, {UIDocumentChangeKind::Done, true}, {UIDocumentChangeKind::Cleared, false},
        {UIDocumentChangeKind::Done, true},
    };
    for (const auto& row : rows) {
        doc->updateChangeCount(row.kind);
        EXPECT_EQ(doc->hasUnsavedChanges(), row.unsaved);
    }
    // Virtual time stood still during the rows. This stops 0.1 short of the delay, and the next
    // step ends 0.1 past it.
    clock->advance(doc->autosaveDelay() - 0.1);
    EXPECT_EQ(doc->contentsCalls, 0);
    clock->advance(0.2);
    ASSERT_TRUE(spinUntil([&] { return !doc->hasUnsavedChanges(); }));
    // The rows made several changes, but they must end in one save and not one for each change.
    EXPECT_EQ(doc->contentsCalls, 1);
    EXPECT_EQ(fd::readFile((folder / "b.txt").string(), nullptr), fd::Data("saved"));
}

// Follows a close with an unsaved change: the editor is told first, so it can still hand over its
// text, then the contents are fetched and saved, and the document closes last.
TEST_F(KUIDocumentTest, CloseTellsTheEditorSavesThenClosesInOrder)
{
    auto doc = std::make_shared<FakeDocument>(url("c.txt"));
    auto controller = std::make_shared<RecordingController>();
    // A plain pointer, because a shared one would form a cycle with the document that owns the
    // controller.
    controller->doc = doc.get();
    doc->setDocumentViewController(controller);
    EXPECT_EQ(controller->document(), doc);
    doc->updateChangeCount(UIDocumentChangeKind::Done);
    std::optional<bool> closed;
    doc->closeWithCompletionHandler([&](bool ok) { closed = ok; });
    ASSERT_TRUE(spinUntil([&] { return closed.has_value(); }));
    EXPECT_TRUE(*closed);
    EXPECT_TRUE(doc->isClosed());
    EXPECT_EQ(doc->events, (std::vector<std::string>{"willClose", "contents ", "didSave", "didClose"}));
}

// Without a document there is nothing to wait for, so the completion must run before the call
// returns; the loop is not turned here.
TEST_F(KUIDocumentTest, SaveCurrentDocumentCallsItsCompletionWithoutADocument)
{
    KUIDocumentViewController controller;
    bool called = false;
    controller.saveCurrentDocument([&] { called = true; });
    EXPECT_TRUE(called);
}

TEST_F(KUIDocumentTest, NewDocumentIsCreatedOnceAndNeverReplacesAFile)
{
    FakeAppController app;
    // Constructing the controller is enough to make it the one that controller() returns.
    EXPECT_EQ(KUIDocumentAppController::controller(), &app);
    std::shared_ptr<KUIDocument> made;
    bool done = false;
    app.newDocumentAtURL(NewDocumentKind::Markdown, url("new.md"), [&](std::shared_ptr<KUIDocument> d, const fd::Error&) {
        made = d;
        done = true;
    });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_TRUE(made);
    auto fake = std::static_pointer_cast<FakeDocument>(made);
    // The fake noted these while its contents were fetched for the first write. The checks after
    // them show that both states end with the creation.
    EXPECT_TRUE(fake->sawBeingCreated);
    EXPECT_TRUE(fake->sawBlankSetting);
    EXPECT_FALSE(made->isBeingCreated());
    EXPECT_FALSE(fd::UserDefaults::standardUserDefaults()->boolForKey("isNewBlankDocument"));
    EXPECT_EQ(made->fileType(), "md");
    EXPECT_EQ(app.document(), made);
    EXPECT_EQ(fd::readFile((folder / "new.md").string(), nullptr), fd::Data("saved"));

    // A check that follows links would report a dangling one as absent, and creating the file
    // could then write through it to its target.
    fs::create_symlink(folder / "nowhere", folder / "dangling.md");
    fs::create_directories(folder / "dir.md");
    struct Row {
        std::string name;
        std::string message;
    } rows[] = {
        {"new.md", "already exists"},
        {"dangling.md", "already exists"},
        {"dir.md", "already exists"},
        {"missing/x.md", "cannot create"},
    };
    for (const auto& row : rows) {
        fd::Error error;
        // Must be reset for each row, or the wait would end at once on the previous result.
        done = false;
        app.newDocumentAtURL(NewDocumentKind::Markdown, url(row.name), [&](std::shared_ptr<KUIDocument> d, const fd::Error& e) {
            made = d;
            error = e;
            done = true;
        });
        ASSERT_TRUE(spinUntil([&] { return done; }));
        EXPECT_EQ(made, nullptr) << row.name;
        EXPECT_NE(error.message.find(row.message), std::string::npos) << error.message;
    }
    EXPECT_EQ(fd::readFile((folder / "new.md").string(), nullptr), fd::Data("saved"));
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.md"));
}

// Creates a document whose first write fails. The error must reach the completion, no file may
// stay, and the app must not take the document as its current one.
TEST_F(KUIDocumentTest, AFailedCreationLeavesNothingBehind)
{
    struct FailingApp : FakeAppController {
        DocumentClass documentClassForURL(const fd::URL&) override
        {
            return {"FakeDocument", [](const fd::URL& u) {
                        auto d = std::make_shared<FakeDocument>(u);
                        d->contents.reset();
                        return d;
                    }};
        }
    } app;
    fd::Error error;
    bool done = false;
    app.newDocumentAtURL(NewDocumentKind::HTML, url("x.html"), [&](std::shared_ptr<KUIDocument>, const fd::Error& e) {
        error = e;
        done = true;
    });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(error.message, "no contents");
    // symlink_status does not follow links, so even a dangling link left at this path would count
    // as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "x.html")));
    EXPECT_EQ(app.document(), nullptr);
}

TEST_F(KUIDocumentTest, TypeHooksAnswerEachKind)
{
    FakeAppController app;
    // Rich text is the kind that takes its type from the general hook for new files.
    EXPECT_EQ(app.typeIdentifierForNewDocument(NewDocumentKind::RichText), "new");
    EXPECT_EQ(app.typeIdentifierForNewDocument(NewDocumentKind::RichPDF), "rpdf");
    EXPECT_EQ(app.typeIdentifierForNewDocument(NewDocumentKind::SketchDrawing), "skt");
}

} // namespace
} // namespace quill::platform::kestrin
