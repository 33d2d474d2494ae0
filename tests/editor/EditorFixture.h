/*
 * Replaces the process-wide state the editors depend on, so that a test runs with its own
 * settings, clock, screen and page engine, and resets it afterwards. SetUp installs these before
 * any editor exists; make creates an editor with a document but loads nothing, and openPage then
 * loads the view and plays the page's side of the start. Tests read the scripts the page received
 * through pageOf and compare them with sentSince and sentInOrder. The vectors keep editors,
 * documents and engines alive until TearDown.
 */
#pragma once

#include "editor/WebEditorController.h"

#include "document/TextDocument.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIDevice.h"
#include "platform/web/ScriptedPageEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

// The three editors on the scripted page with the virtual clock, on a pad in landscape: each
// made with a document, its page opened as the page reports itself ready.
namespace quill::editor {

namespace fd = quill::platform::foundation;
namespace fs = std::filesystem;
namespace ui = quill::platform::ui;
using platform::web::ScriptedPageEngine;

class WebEditorControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
        // The process number in the name keeps test programs that run at the same time out of each
        // other's folder.
        folder = fs::temp_directory_path() / ("quill-editors-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // Puts the user data directory inside the test folder, so files written there are removed
        // together with it.
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        fd::RunLoop::main().setClock(clock);
        // The engine is kept in pages as well as handed to the web view, so a test can still read
        // its scripts after the editor has gone.
        platform::web::DMWebView::setDefaultEngineFactory([this] {
            pages.push_back(std::make_shared<ScriptedPageEngine>());
            return pages.back();
        });
        ui::UIDevice::currentDevice().setUserInterfaceIdiom(ui::UIUserInterfaceIdiom::Pad);
        ui::UIDevice::currentDevice().setOrientation(ui::UIDeviceOrientation::LandscapeLeft);
        ui::UIScreen::mainScreen().setBounds(ui::CGRect{0, 0, 1280, 1024});
    }
    void TearDown() override
    {
        // The editors go first, while the documents and engines they work with still exist and the
        // clock and factory are still in place.
        editors.clear();
        documents.clear();
        pages.clear();
        // The factory holds a pointer to this fixture, so it must not stay installed once the
        // fixture is destroyed.
        platform::web::DMWebView::setDefaultEngineFactory(nullptr);
        ui::UIDevice::currentDevice().setUserInterfaceIdiom(std::nullopt);
        ui::UIDevice::currentDevice().setOrientation(std::nullopt);
        ui::UIScreen::mainScreen().setBounds(std::nullopt);
        fd::RunLoop::main().setClock(nullptr);
        fd::UserDefaults::setStandardUserDefaults(nullptr);
        fs::remove_all(folder);
    }

    static const char* extensionOf(EditorVariant variant)
    {
        return variant == EditorVariant::Text ? "rtf" : variant == EditorVariant::LKText ? "lktext" : "lkoutline";
    }

    // Returns an editor whose view is not loaded yet, so a test can change the document or the
    // settings before it calls openPage.
    std::shared_ptr<WebEditorController> make(EditorVariant variant)
    {
        std::shared_ptr<WebEditorController> editor;
        switch (variant) {
        case EditorVariant::Text: editor = std::make_shared<TextViewController>(); break;
        case EditorVariant::LKText: editor = std::make_shared<LKTextViewController>(); break;
        case EditorVariant::LKOutline: editor = std::make_shared<LKOutlineViewController>(); break;
        }
        auto document = std::make_shared<TextDocument>(fd::URL::fileURLWithPath((folder / (std::string("doc.") + extensionOf(variant))).string()));
        document->setText("<p>Hello</p>");
        document->setAutosaveDelay(1e9); // no save runs on its thread behind a test's back
        documents.push_back(document);
        editor->setDocument(document);
        editors.push_back(editor);
        return editor;
    }

    // Works once the editor has its web view. The cast is to a reference, so an engine of another
    // kind throws std::bad_cast rather than giving a null pointer.
    static ScriptedPageEngine& pageOf(WebEditorController& editor)
    {
        return dynamic_cast<ScriptedPageEngine&>(editor.webViewEditor()->realWebView());
    }

    // The view loads, the page is asked for at the next turn, and the page reports that it is
    // ready (each page in its own way).
    void openPage(WebEditorController& editor)
    {
        editor.viewDidLoad();
        // Runs the page request that viewDidLoad left for the next turn. The load can be delivered
        // only after that.
        clock->advance(0.01);
        auto& page = pageOf(editor);
        page.deliverLoad();
        if (editor.variant() == EditorVariant::Text)
            page.deliverNavigation("x-twwebview://dom-loaded");
        else
            page.deliverNavigation("rte://DOMLoaded");
        // Lets the work that an editor schedules for up to 0.6 seconds after the page is ready run
        // before the test goes on.
        clock->advance(0.6);
    }

    std::shared_ptr<fd::VirtualClock> clock = std::make_shared<fd::VirtualClock>();
    fs::path folder;
    std::vector<std::shared_ptr<ScriptedPageEngine>> pages;
    std::vector<std::shared_ptr<TextDocument>> documents;
    std::vector<std::shared_ptr<WebEditorController>> editors;
};

// The scripts sent since `from`, and whether `expected` are among them in this order.
inline std::vector<std::string> sentSince(ScriptedPageEngine& page, std::size_t from)
{
    // The start is limited to the list's length: if the scripts were cleared and 3 remain when
    // from is 5, the result is empty instead of a range that begins past the end.
    return {page.scripts().begin() + static_cast<std::ptrdiff_t>(std::min(from, page.scripts().size())), page.scripts().end()};
}

// Each search starts after the previous match, so a script expected twice must have been sent
// twice. On failure the message names the first script not found and lists everything that was
// sent.
inline ::testing::AssertionResult sentInOrder(const std::vector<std::string>& sent, const std::vector<std::string>& expected)
{
    auto at = sent.begin();
    for (const auto& script : expected) {
        at = std::find(at, sent.end(), script);
        if (at == sent.end()) {
            std::string all;
            for (const auto& s : sent)
                all += "\n  " + s;
            return ::testing::AssertionFailure() << "not sent (in order): " << script << "\nsent:" << all;
        }
        // Steps past the match; without this, one sent script could satisfy two equal entries in
        // expected.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

} // namespace quill::editor
