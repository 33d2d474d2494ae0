/*
 * Runs the whole application inside the test process, over a temporary documents folder and
 * in-memory defaults. SetUp prepares the folder and environment before it builds the controller
 * and the application; a test then calls launch, drives the browser through activate and inspects
 * windows, alerts and files with the helpers. TearDown closes documents and windows while the main
 * loop can still run, and only then destroys the objects.
 */
#pragma once

#include "GuiTest.h"

#include "document/AppController.h"
#include "document/PSCApplication.h"
#include "document/TextDocument.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KUIDocumentPickerViewController.h"
#include "platform/ui/UIAlertController.h"

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace quill::testing {

namespace fd = quill::platform::foundation;
namespace fs = std::filesystem;
namespace kestrin = quill::platform::kestrin;
namespace ui = quill::platform::ui;

// The application with its controller, launched in this process over a documents folder of
// its own ($XDG_DATA_HOME/quillaria/Documents in a temporary folder).
class AppTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // Returning here leaves the controller null and the root empty. TearDown still runs and
        // tests for both.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The process id keeps test processes running side by side apart; an earlier run with the
        // same id may have left files, hence the removal.
        root = fs::temp_directory_path() / ("quill-app-" + std::to_string(::getpid()));
        fs::remove_all(root);
        documents = root / "data" / "quillaria" / "Documents";
        fs::create_directories(documents);
        // Set before the controller is built, so that nothing it does can look up the user's real
        // folders.
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
        controller = std::make_unique<AppController>();
        application = std::make_unique<PSCApplication>();
        application->setDelegate(controller.get());
    }

    void TearDown() override
    {
        if (controller) {
            bool done = false;
            controller->closeAllDocuments([&](bool) { done = true; });
            waitUntil([&] { return done; });
        }
        for (auto* window : ui::UIWindow::windows())
            window->close();
        settle();
        // The application was given a bare pointer to the controller as its delegate, so it has to
        // go first.
        application.reset();
        controller.reset();
        fd::UserDefaults::setStandardUserDefaults(nullptr);
        GuiTest::TearDown();
        if (!root.empty())
            fs::remove_all(root);
    }

    // Launches and waits until the browser is on screen.
    void launch(const std::vector<fd::URL>& urls = {})
    {
        ASSERT_TRUE(application->launch(urls));
        ASSERT_TRUE(waitUntil([&] { return isShown(controller->documentBrowserWindow().get()); }));
        settle(0.1);
    }

    static bool isShown(ui::UIWindow* window)
    {
        return window && window->isVisible() && gtk_widget_get_mapped(window->widget()) && window->bounds().size.width > 0;
    }

    kestrin::KUIDocumentScopeViewController* scope() const
    {
        return controller->currentDocumentPicker()->selectedScopeViewController();
    }

    void activate(const char* action, GVariant* parameter = nullptr)
    {
        g_action_group_activate_action(scope()->actionGroup(), action, parameter);
    }
    // A byte string, because a file name need not be valid UTF-8 as a GVariant string must be. The
    // new value is floating, and the activation takes it over.
    static GVariant* name(const std::string& fileName) { return g_variant_new_bytestring(fileName.c_str()); }

    // The alert shown over `window` now, if any.
    static ui::UIAlertController* alertOver(ui::UIWindow* window)
    {
        return dynamic_cast<ui::UIAlertController*>(kestrin::KUIDocumentAppController::presenterForWindow(window));
    }
    ui::UIAlertController* waitForAlert(ui::UIWindow* window)
    {
        // Waits for the dialog as well as the alert object. After a timeout the result can be
        // null, so callers should check it.
        waitUntil([&] { return alertOver(window) && alertOver(window)->dialog(); });
        return alertOver(window);
    }

    std::shared_ptr<kestrin::KUIDocument> openedDocument(const std::string& fileName) const
    {
        for (const auto& document : controller->openDocuments())
            if (document->fileURL().lastPathComponent() == fileName)
                return document;
        return nullptr;
    }

    void write(const std::string& fileName, const std::string& bytes) const
    {
        ASSERT_TRUE(fd::writeFileAtomically((documents / fileName).string(), fd::Data(bytes), nullptr));
    }
    std::string contents(const std::string& fileName) const
    {
        // The marker tells a file that cannot be read from one that is empty.
        return fd::readFile((documents / fileName).string(), nullptr).value_or("<missing>");
    }

    fs::path root;
    fs::path documents;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<PSCApplication> application;
};

} // namespace quill::testing
