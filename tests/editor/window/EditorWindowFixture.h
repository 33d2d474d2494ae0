#pragma once

#include "AppTestSupport.h"
#include "RealKeys.h"

#include "editor/WebEditorController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kestrin/KUIDocument.h"

#include <map>
#include <memory>
#include <string>

namespace quill::testing {

// The application with its web editors, and what the window tests do with a document: open it
// in its window until its page is ready, run a script in its page, close it.
class EditorWindowFixture : public AppTest {
protected:
    // Whether the tests type with real keys, which needs the display's X test extension.
    virtual bool typesWithRealKeys() const { return true; }
    // What a suite installs besides the editors before the application starts.
    virtual void installBeforeLaunch() {}

    void SetUp() override
    {
        AppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (typesWithRealKeys() && !realkeys::available())
            FAIL() << "the display has no X test extension for real keys";
        editor::installWebEditors();
        installBeforeLaunch();
        launch();
    }

    void TearDown() override
    {
        for (auto& [document, watch] : saveWatches_)
            fd::NotificationCenter::defaultCenter().removeObserver(watch.token);
        saveWatches_.clear();
        for (auto editorClass : {EditorClass::TextViewController, EditorClass::LKTextViewController, EditorClass::LKOutlineViewController})
            setEditorMaker(editorClass, nullptr);
        AppTest::TearDown();
    }

    // Opens the file in its window and waits until its editor's page is set up.
    std::shared_ptr<editor::WebEditorController> open(const std::string& fileName)
    {
        std::shared_ptr<kestrin::KUIDocument> document;
        controller->openDocumentInWindow(fd::URL::fileURLWithPath((documents / fileName).string()),
                                         [&](std::shared_ptr<kestrin::KUIDocument> opened, const fd::Error&) { document = opened; });
        EXPECT_TRUE(waitUntil([&] { return document != nullptr; }, 20)) << fileName;
        auto editor = document ? std::dynamic_pointer_cast<editor::WebEditorController>(document->documentViewController()) : nullptr;
        EXPECT_TRUE(editor) << fileName << ": no web editor";
        if (!editor || !waitUntil([&] { return editor->isDOOMLoaded(); }, 40)) {
            ADD_FAILURE() << fileName << ": the page did not become ready";
            return nullptr;
        }
        document->setAutosaveDelay(0.5); // the framework's delay, shortened
        watchSaves(*document);
        settle(0.3);
        return editor;
    }

    static std::string js(editor::WebEditorController& editor, const std::string& script)
    {
        return editor.webViewEditor()->stringByEvaluatingJavaScript(script, 10).value_or("");
    }

    // Waits until a save of the document that ended since it was opened or since the last wait
    // (a save that ended before the test looked counts too) has left nothing unsaved; an
    // autosave that began while keys were still arriving leaves the document changed, and the
    // next one follows. False when the last save failed or none came.
    bool waitForSave(kestrin::KUIDocument& document, double seconds = 20)
    {
        auto& watch = saveWatches_[&document];
        waitUntil([&] { return watch.ended && (!watch.ok || (!document.hasUnsavedChanges() && !document.isSaving())); }, seconds);
        bool saved = watch.ended && watch.ok;
        watch.ended = false;
        return saved;
    }

    // Closes the document through the application, as its close item does: saved, then gone.
    bool close(kestrin::KUIDocument& document)
    {
        stopWatchingSaves(document);
        bool done = false, closed = false;
        controller->closeDocument(openedDocument(document.fileURL().lastPathComponent()), [&](bool c) {
            closed = c;
            done = true;
        });
        return waitUntil([&] { return done; }, 30) && closed;
    }

private:
    struct SaveWatch {
        fd::ObserverToken token{};
        bool ended = false, ok = false;
    };
    std::map<kestrin::KUIDocument*, SaveWatch> saveWatches_;

    void watchSaves(kestrin::KUIDocument& document)
    {
        stopWatchingSaves(document);
        auto& watch = saveWatches_[&document];
        watch.token = fd::NotificationCenter::defaultCenter().addObserverForName(
            kestrin::KUIDocumentSaveDidEndNotification, &document, [&watch](const fd::Notification& n) {
                auto success = n.userInfo.find("success");
                watch.ok = success != n.userInfo.end() && success->second.boolValue();
                watch.ended = true;
            });
    }

    void stopWatchingSaves(kestrin::KUIDocument& document)
    {
        if (auto found = saveWatches_.find(&document); found != saveWatches_.end()) {
            fd::NotificationCenter::defaultCenter().removeObserver(found->second.token);
            saveWatches_.erase(found);
        }
    }
};

} // namespace quill::testing
