/*
 * Gives document tests a folder of their own, in-memory user defaults, an editor over a scripted
 * page, and blocking forms of the asynchronous open and save. Both start the work with a
 * completion handler and then turn the main run loop through spinUntil until the handler has
 * reported, so a test can read straight down. The file helpers build on the folder made in SetUp,
 * so a derived fixture must call the base SetUp before using them.
 */
#pragma once

#include "document/TextDocument.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/web/ScriptedPageEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace quill::testing {

namespace fd = quill::platform::foundation;
namespace fs = std::filesystem;

// Keeps the main loop turning while it waits, because a completion delivered through that loop
// would never arrive during a plain sleep. Gives up after 30 seconds.
template <class Pred> bool spinUntil(Pred done)
{
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < limit)
        fd::RunLoop::main().runOnce(0.01);
    // Asked once more, so a condition that came true in the last slice still counts.
    return done();
}

// A rich-text editor over the scripted page.
class TestEditor : public WebEditorViewController {
public:
    TestEditor(bool lkText = false, bool lkOutline = false) : lkText_(lkText), lkOutline_(lkOutline) {}
    std::shared_ptr<platform::web::ScriptedPageEngine> page = std::make_shared<platform::web::ScriptedPageEngine>();
    // Built from page, which must stay declared above it: members are initialised in declaration
    // order.
    std::shared_ptr<platform::web::DMWebView> view = std::make_shared<platform::web::DMWebView>(platform::web::Rect{}, page);
    std::string background = "FFF8E7";
    int willSave = 0, didClose = 0;

    std::shared_ptr<platform::web::DMWebView> webViewEditor() const override { return view; }
    std::string viewBackgroundColorHex() const override { return background; }
    bool isLKTextViewController() const override { return lkText_; }
    bool isLKOutlineViewController() const override { return lkOutline_; }
    void documentWillSave() override { ++willSave; }
    void documentDidClose() override { ++didClose; }

private:
    bool lkText_, lkOutline_;
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
        // The process id keeps test programs running side by side apart. Tests in one process
        // share the name, so whatever is left there is removed first.
        folder = fs::temp_directory_path() / ("quill-document-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        // Drops a converter that a test may have installed, so that it does not reach the next
        // one.
        setRichTextConverter(nullptr);
        fd::UserDefaults::setStandardUserDefaults(nullptr);
        fs::remove_all(folder);
    }
    std::string path(const std::string& name) const { return (folder / name).string(); }
    // ASSERT_TRUE returns from this helper only: a failed write fails the test, but the test body
    // goes on.
    void write(const std::string& name, const std::string& bytes) { ASSERT_TRUE(fd::writeFileAtomically(path(name), fd::Data(bytes), nullptr)); }
    // The marker tells a file that cannot be read from an empty one, which gives an empty string.
    std::string contents(const std::string& name) const { return fd::readFile(path(name), nullptr).value_or("<missing>"); }

    // Reads on the reading thread, as the framework does.
    std::shared_ptr<TextDocument> open(const std::string& name, fd::Error* error = nullptr)
    {
        auto doc = std::make_shared<TextDocument>(fd::URL::fileURLWithPath(path(name)));
        // Empty until the handler has run. A timeout leaves it empty, which fails the expectation
        // below and counts as not opened.
        std::optional<bool> ok;
        doc->openWithCompletionHandler([&](bool success, const fd::Error& e) {
            ok = success;
            if (error)
                *error = e;
        });
        EXPECT_TRUE(spinUntil([&] { return ok.has_value(); }));
        return ok.value_or(false) ? doc : nullptr;
    }

    // Saves on the saving thread, as the framework does.
    bool save(const std::shared_ptr<TextDocument>& doc, fd::Error* error = nullptr)
    {
        // As in open(), empty means no answer yet, and a timeout answers false.
        std::optional<bool> ok;
        doc->saveToURL(doc->fileURL(), platform::kestrin::UIDocumentSaveOperation::ForOverwriting, [&](bool success, const fd::Error& e) {
            ok = success;
            if (error)
                *error = e;
        });
        EXPECT_TRUE(spinUntil([&] { return ok.has_value(); }));
        return ok.value_or(false);
    }

    fs::path folder;
};

} // namespace quill::testing
