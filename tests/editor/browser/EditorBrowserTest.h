#pragma once

#include "../RecordingEditor.h"

#include "editor/PageResources.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/web/BrowserTest.h"

#include <cstdlib>
#include <optional>
#include <string>

// Editors on real pages: the recording editor drives a WebKitGTK page built from the real
// templates, with the staged page components, in a bare window.
class EditorBrowserTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        if (HasFatalFailure())
            return;
        quill::platform::foundation::UserDefaults::setStandardUserDefaults(quill::platform::foundation::UserDefaults::inMemory());
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    }

    void TearDown() override
    {
        editors.clear();
        documents.clear();
        BrowserTest::TearDown();
        quill::platform::foundation::UserDefaults::setStandardUserDefaults(nullptr);
    }

    // Collects what goes wrong in every page and frame: errors and rejected promises.
    static std::string errorCollector()
    {
        return "window.__pageErrors = window.__pageErrors || [];"
               "window.addEventListener('error', function (e) { (window.top.__pageErrors || window.__pageErrors).push(String(e.message)); });"
               "window.addEventListener('unhandledrejection', function (e) { (window.top.__pageErrors || window.__pageErrors).push('rejected: ' + String(e.reason)); });";
    }

    // A web view for editing pages, in a window of its own.
    std::shared_ptr<quill::platform::web::DMWebView> makeEditingView()
    {
        auto options = quill::editor::editingPageOptions();
        options.startScripts.push_back(errorCollector());
        return makeView(options, 1000, 760);
    }

    // An editor of `variant` (a RecordingEditor or one derived from it) showing `document` in a
    // window (a new one, or `view`'s), once its page is set up.
    template <class Editor = RecordingEditor>
    std::shared_ptr<Editor> openEditor(quill::editor::EditorVariant variant, const std::shared_ptr<quill::TextDocument>& document,
                                       std::shared_ptr<quill::platform::web::DMWebView> view = nullptr)
    {
        if (!view)
            view = makeEditingView();
        if (!view)
            return nullptr;
        auto editor = std::make_shared<Editor>(variant);
        editor->viewWidth = 1000;
        editor->viewHeight = 760;
        editor->setWebViewEditor(view);
        editor->setDocument(document);
        quill::platform::foundation::Error error;
        if (!editor->loadHTMLDocument(&error)) {
            ADD_FAILURE() << error.message;
            return nullptr;
        }
        editors.push_back(editor);
        bool ready = waitUntil([&] { return editor->isDOOMLoaded(); }, 30);
        EXPECT_TRUE(ready) << "the page never reported that it is ready";
        if (!ready)
            return nullptr;
        // The component sets itself up on the next turns; let it settle.
        settle(0.3);
        return editor;
    }

    std::shared_ptr<quill::TextDocument> documentWithText(const std::string& name, const std::string& text)
    {
        auto document = std::make_shared<quill::TextDocument>(quill::platform::foundation::URL::fileURLWithPath((folder / name).string()));
        document->setText(text);
        documents.push_back(document); // the editor refers to its document weakly
        return document;
    }

public:
    // Answer of a script in the page, "" for none.
    static std::string js(RecordingEditor& editor, const std::string& script)
    {
        return editor.webViewEditor()->stringByEvaluatingJavaScript(script, 20).value_or("");
    }

protected:
    static std::string pageErrors(RecordingEditor& editor)
    {
        std::string errors = js(editor, "JSON.stringify(window.__pageErrors || [])");
        std::string notices = js(editor, "window.tinymce && tinymce.activeEditor ? JSON.stringify(tinymce.activeEditor.notificationManager"
                                         ".getNotifications().map(function (n) { return n.settings.text; })) : '[]'");
        return errors == "[]" && notices == "[]" ? std::string() : errors + " " + notices;
    }

    // Writes what the page shows to the build folder's screenshots, for a person to look at.
    void screenshot(RecordingEditor& editor, const std::string& name)
    {
        std::string folderPath = std::string(QUILL_SCREENSHOTS_DIR);
        std::filesystem::create_directories(folderPath);
        std::optional<std::optional<quill::platform::foundation::Error>> done;
        editor.webViewEditor()->realWebView().takeSnapshot(folderPath + "/" + name + ".png",
                                                           [&](const std::optional<quill::platform::foundation::Error>& e) { done = e; });
        EXPECT_TRUE(waitUntil([&] { return done.has_value(); }));
    }

    std::vector<std::shared_ptr<RecordingEditor>> editors;
    std::vector<std::shared_ptr<quill::TextDocument>> documents;
};
