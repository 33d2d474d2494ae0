/*
 * Drives the running application through its document browser and checks three sides of each step:
 * the files on disk, the controller's list of open documents and the windows or alerts on screen.
 * A test writes files into the documents folder, launches, sends a named action as a menu would,
 * then waits, because opening, saving and closing finish later in the main loop. The order is
 * fixed: files that the first listing must hold are written before the launch, and an alert has to
 * be answered before the next action. ASSERT guards a pointer or a state that later lines depend
 * on, EXPECT the rest.
 */
#include "AppTestSupport.h"

#include "document/DocumentStandInViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kestrin/KUIProgressHUD.h"

#include <set>
#include <fcntl.h>
#include <sys/stat.h>

namespace quill::testing {
namespace {

using kestrin::NewDocumentKind;

// Every label text under `widget`, depth first.
void labelsUnder(GtkWidget* widget, std::vector<GtkLabel*>* labels)
{
    // A label is added before its children are walked, so a parent's label comes ahead of those
    // nested in it. Labels are borrowed from the widget tree and hold no reference, so the list
    // must be used before the tree changes.
    if (GTK_IS_LABEL(widget))
        labels->push_back(GTK_LABEL(widget));
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        labelsUnder(child, labels);
}

std::vector<std::string> listedNames(const kestrin::KUIDocumentScopeViewController* scope)
{
    // The names are copied and sorted by byte value, so a comparison does not depend on the order
    // in which the browser shows its items. That puts "<b>x & y.md" ahead of "folder.rtf", since
    // '<' sorts before letters.
    std::vector<std::string> names;
    for (const auto& item : scope->items())
        names.push_back(item.fileName);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(AppTest, TheBrowserListsTheDocumentsOfItsFolderAsPlainText)
{
    write("winter.rtf", "{\\rtf1 Winter}");
    write("<b>x & y.md", "# Notes");
    write("notes.TXT", "text");
    write("picture.png", "not a document");
    write(".hidden.md", "hidden");
    // A folder with a document's extension is expected in the list, while the picture and the dot
    // file are not. The upper-case TXT shows that the extension is matched without regard to case.
    fs::create_directory(documents / "folder.rtf");
    launch();

    EXPECT_EQ(listedNames(scope()), (std::vector<std::string>{"<b>x & y.md", "folder.rtf", "notes.TXT", "winter.rtf"}));
    EXPECT_TRUE(scope()->listingError().empty());
    // The row shows the name exactly, not read as markup.
    settle(0.2);
    std::vector<GtkLabel*> labels;
    labelsUnder(GTK_WIDGET(scope()->listView()), &labels);
    bool shown = false;
    // Finding the text is not enough: a label that read the name as markup would drop the tag and
    // fail on the ampersand. So both the exact text and the markup setting are checked, and the
    // flag makes a missing row fail too.
    for (GtkLabel* label : labels)
        if (std::string(gtk_label_get_text(label)) == "<b>x & y.md") {
            shown = true;
            EXPECT_FALSE(gtk_label_get_use_markup(label));
        }
    EXPECT_TRUE(shown);

    // Another program adds a document: the list follows.
    write("later.html", "<p>x</p>");
    // Four names were listed at launch and this file makes five. No action is sent in between, so
    // the browser has to notice the change in the folder by itself.
    EXPECT_TRUE(waitUntil([&] { return listedNames(scope()).size() == 5; }, 5));

    // A picture of the browser shows something (and a person can look at it).
    ui::UIWindow* window = controller->documentBrowserWindow().get();
    window->layoutIfNeeded();
    auto image = window->snapshotImage();
    ASSERT_TRUE(image);
    // An empty window would have a few flat colours. More than 20 different ones means that text
    // and controls were really drawn, without tying the test to a theme or font.
    EXPECT_GT(distinctColours(*image), 20u);
    if (const char* dir = std::getenv("QUILL_SCREENSHOT_DIR"))
        EXPECT_TRUE(window->writeSnapshotToPNG(std::string(dir) + "/browser.png"));
}

TEST_F(AppTest, NewOfEachKindCreatesTheFileAndOpensItsWindow)
{
    launch();
    for (const auto& choice : kestrin::newDocumentChoices()) {
        // The count is taken before the action, so the wait ends on exactly one more document, and
        // back() is then the new one. The documents of earlier rounds stay open, which is why the
        // count is compared with before + 1 and not with 1.
        std::size_t before = controller->openDocuments().size();
        activate("new", g_variant_new_string(choice.extension));
        ASSERT_TRUE(waitUntil([&] { return controller->openDocuments().size() == before + 1; })) << choice.extension;
        auto document = controller->openDocuments().back();
        std::string fileName = document->fileURL().lastPathComponent();
        // The kinds differ in extension, so each one gets the plain name without a number, even
        // though the others already lie in the same folder.
        EXPECT_EQ(fileName, std::string("Untitled.") + choice.extension);
        EXPECT_TRUE(fs::is_regular_file(documents / fileName));
        auto window = controller->windowForDocument(document.get());
        ASSERT_TRUE(window);
        EXPECT_TRUE(waitUntil([&] { return isShown(window.get()); }));
        EXPECT_EQ(window->title(), fileName);
        EXPECT_EQ(controller->document(), document);
    }
    // The new-document setting is not left on by windows that have no editor page.
    settle(0.2);
    EXPECT_FALSE(fd::UserDefaults::standardUserDefaults()->boolForKey("isNewBlankDocument"));
    // A second one of a kind takes the next free name; the browser lists them all.
    activate("new", g_variant_new_string("md"));
    ASSERT_TRUE(waitUntil([&] { return openedDocument("Untitled 2.md") != nullptr; }));
    // One file for each kind plus the second md file gives the size of the choices plus one. The
    // other files come from the loop above, as the folder had none at launch.
    EXPECT_TRUE(waitUntil([&] { return scope()->items().size() == kestrin::newDocumentChoices().size() + 1; }, 5));
}

TEST_F(AppTest, OpenRenameAndDeleteGoThroughTheBrowserActions)
{
    write("story.md", "# Story\n");
    write("taken.md", "# Taken\n");
    launch();
    ui::UIWindow* browser = controller->documentBrowserWindow().get();

    // Open: a window shows the document's text; the document stays as it was.
    activate("open", name("story.md"));
    ASSERT_TRUE(waitUntil([&] { return openedDocument("story.md") != nullptr; }));
    auto document = openedDocument("story.md");
    auto editor = std::dynamic_pointer_cast<DocumentStandInViewController>(document->documentViewController());
    ASSERT_TRUE(editor);
    // The view is loaded before its text view is read, so the check does not depend on whether the
    // window has already been laid out.
    editor->loadViewIfNeeded();
    EXPECT_EQ(std::dynamic_pointer_cast<ui::UITextView>(editor->textView())->text(), "# Story\n");
    EXPECT_EQ(scope()->lastOpenedFileItem()->fileName, "story.md");
    // An open document is neither renamed nor deleted.
    fd::Error error;
    // The rename is called directly here and not through the action, so that the returned error
    // can be read. The error has to say that the document is open, which tells this refusal from a
    // name that is taken.
    EXPECT_FALSE(scope()->renameItemTo("story.md", "saga", &error));
    EXPECT_NE(error.message.find("is open"), std::string::npos);
    // Its close item closes it.
    controller->barItemsForDocument(document.get()).close->press();
    // The rename below needs the document closed, as the refusal above shows, so the test waits
    // for the list of open documents to empty first.
    ASSERT_TRUE(waitUntil([&] { return controller->openDocuments().empty(); }));

    // Rename: asked with the name, typed without extension, the extension stays.
    activate("rename", name("story.md"));
    auto* alert = waitForAlert(browser);
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->textFields().size(), 1u);
    // The field holds "story" without ".md", and "Saga" typed in its place becomes "Saga.md" on
    // disk. A person therefore cannot change a document's kind by renaming it here.
    EXPECT_EQ(alert->textFields().front()->text(), "story");
    alert->textFields().front()->setText("Saga");
    EXPECT_TRUE(alert->chooseAction("Rename"));
    EXPECT_TRUE(waitUntil([&] { return fs::exists(documents / "Saga.md"); }));
    EXPECT_FALSE(fs::exists(documents / "story.md"));
    EXPECT_EQ(contents("Saga.md"), "# Story\n");
    EXPECT_EQ(scope()->selectedFileName(), "Saga.md");

    // A name that is taken is refused with one alert naming it; nothing is replaced.
    settle(0.1);
    activate("rename", name("Saga.md"));
    alert = waitForAlert(browser);
    ASSERT_TRUE(alert);
    alert->textFields().front()->setText("taken");
    EXPECT_TRUE(alert->chooseAction("Rename"));
    // The wait is for an alert with this title and not for just any alert, because the rename
    // question was over the same window a moment ago and could be taken for the refusal.
    ASSERT_TRUE(waitUntil([&] { return alertOver(browser) && alertOver(browser)->title() == "The document cannot be renamed"; }));
    // The person typed "taken", yet the message has "taken.md": the clash is looked for after the
    // extension has been put back.
    EXPECT_NE(alertOver(browser)->message().find("\u201Ctaken.md\u201D already exists"), std::string::npos);
    EXPECT_EQ(contents("taken.md"), "# Taken\n");
    EXPECT_TRUE(alertOver(browser)->chooseAction("OK"));
    settle(0.1);

    // Delete: asked first; cancelling keeps it, deleting moves it away.
    activate("delete", name("Saga.md"));
    alert = waitForAlert(browser);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Delete \u201CSaga.md\u201D?");
    EXPECT_TRUE(alert->chooseAction("Cancel"));
    settle(0.1);
    EXPECT_TRUE(fs::exists(documents / "Saga.md"));
    activate("delete", name("Saga.md"));
    alert = waitForAlert(browser);
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->chooseAction("Delete"));
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(documents / "Saga.md"); }));
    // This is compared at once, without a wait of its own, so the list must already be up to date
    // when the file has left the folder.
    EXPECT_EQ(listedNames(scope()), (std::vector<std::string>{"taken.md"}));
}

TEST_F(AppTest, TheFileChooserOpensAnyFile)
{
    launch();
    // The file is written directly under the root and not into the documents folder, so it can be
    // opened by its path but not from the browser's list.
    fs::path elsewhere = root / "elsewhere.txt";
    ASSERT_TRUE(fd::writeFileAtomically(elsewhere.string(), fd::Data("from elsewhere"), nullptr));
    activate("open-file");
    GtkFileChooserNative* chooser = scope()->fileChooser();
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(gtk_native_dialog_get_visible(GTK_NATIVE_DIALOG(chooser)));
    EXPECT_EQ(gtk_native_dialog_get_transient_for(GTK_NATIVE_DIALOG(chooser)), controller->documentBrowserWindow()->gtkWindow());
    // What the chooser's response gives when a person picks the file.
    scope()->fileChooserResponded(GTK_RESPONSE_ACCEPT, elsewhere.string());
    EXPECT_TRUE(waitUntil([&] { return openedDocument("elsewhere.txt") != nullptr; }));
    // The chooser is dropped once it has responded. A pointer kept from before the response must
    // not be used after it.
    EXPECT_EQ(scope()->fileChooser(), nullptr);
}

TEST_F(AppTest, ClosingSavesFirstAndTheWindowGoesAfterTheSave)
{
    write("draft.md", "old");
    launch();
    activate("open", name("draft.md"));
    ASSERT_TRUE(waitUntil([&] { return openedDocument("draft.md") != nullptr; }));
    auto document = std::dynamic_pointer_cast<TextDocument>(openedDocument("draft.md"));
    auto window = controller->windowForDocument(document.get());
    document->setText("new text");
    // Setting the text and marking the change are separate steps here. The mark is what gives the
    // close something to save.
    document->updateChangeCount(kestrin::UIDocumentChangeKind::Done);

    // When the save ends, the window is still there; it goes after.
    bool windowShownAtSaveEnd = false, savingShownInBar = false;
    auto& center = fd::NotificationCenter::defaultCenter();
    auto began = center.addObserverForName(kestrin::KUIDocumentSaveDidBeginNotification, document.get(), [&](const fd::Notification&) {
        // The bar shows the save: the indicator runs and the close item waits.
        savingShownInBar = controller->savingIndicator().isAnimating() && !controller->closeDocumentBarButtonItem().isEnabled();
    });
    auto ended = center.addObserverForName(kestrin::KUIDocumentSaveDidEndNotification, document.get(),
                                           [&](const fd::Notification&) { windowShownAtSaveEnd = window->isVisible(); });
    // A person closes the window.
    gtk_window_close(window->gtkWindow());
    // Right after the close request the window must still be there with the progress display over
    // it, since the save has only been started. Hiding the window at once would leave a failed
    // save with nowhere to show its alert.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(kestrin::KUIProgressHUD::isVisible());
    EXPECT_EQ(kestrin::KUIProgressHUD::shownInWindow(), window.get());
    ASSERT_TRUE(waitUntil([&] { return controller->openDocuments().empty(); }));
    center.removeObserver(began);
    center.removeObserver(ended);
    // Both flags start as false, so a notification that never arrives fails here just as a wrong
    // order would.
    EXPECT_TRUE(savingShownInBar);
    EXPECT_TRUE(windowShownAtSaveEnd);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(document->isClosed());
    EXPECT_EQ(contents("draft.md"), "new text");
    EXPECT_FALSE(kestrin::KUIProgressHUD::isVisible());
}

TEST_F(AppTest, AFailedSaveKeepsTheWindowUntilAPersonChooses)
{
    write("page.html", "<p>kept</p>");
    launch();
    activate("open", name("page.html"));
    ASSERT_TRUE(waitUntil([&] { return openedDocument("page.html") != nullptr; }));
    auto document = openedDocument("page.html");
    auto window = controller->windowForDocument(document.get());
    document->updateChangeCount(kestrin::UIDocumentChangeKind::Done);
    // Its file's place is taken by a folder: no save can succeed.
    fs::rename(documents / "page.html", documents / "page.saved");
    fs::create_directory(documents / "page.html");

    // The flag starts as true, so seeing it false proves that the callback ran and reported that
    // the document stayed open. The second close starts from that false and waits for true in the
    // same way.
    bool closed = true;
    controller->closeDocument(document, [&](bool c) { closed = c; });
    auto* alert = waitForAlert(window.get());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "\u201Cpage.html\u201D could not be saved");
    EXPECT_TRUE(alert->chooseAction("Keep Open"));
    ASSERT_TRUE(waitUntil([&] { return !closed; }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(document->isClosed());

    controller->closeDocument(document, [&](bool c) { closed = c; });
    alert = waitForAlert(window.get());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->chooseAction("Close Without Saving"));
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_FALSE(window->isVisible());
    // Closing without saving must not clear the way for the file: the folder in its place and the
    // moved original are both as they were.
    EXPECT_TRUE(fs::is_directory(documents / "page.html"));
    EXPECT_EQ(contents("page.saved"), "<p>kept</p>");
}

TEST_F(AppTest, QuittingClosesEveryDocumentInOrder)
{
    write("a.md", "a");
    write("b.txt", "b");
    launch({fd::URL::fileURLWithPath((documents / "a.md").string()), fd::URL::fileURLWithPath((documents / "b.txt").string())});
    ASSERT_TRUE(waitUntil([&] { return controller->openDocuments().size() == 2; }));
    auto a = std::dynamic_pointer_cast<TextDocument>(openedDocument("a.md"));
    // One document is changed and the other is not, so quitting has to save the first and leave
    // the second's file with its old content.
    a->setText("a, changed");
    a->updateChangeCount(kestrin::UIDocumentChangeKind::Done);
    application->terminate();
    ASSERT_TRUE(waitUntil([&] { return controller->openDocuments().empty(); }));
    EXPECT_EQ(contents("a.md"), "a, changed");
    EXPECT_EQ(contents("b.txt"), "b");
    EXPECT_TRUE(waitUntil([&] { return ui::UIWindow::windows().empty(); }));
}

// Outside input that is broken in one way or another: what can be shown is shown, each
// failure is one alert naming the file, and no file is changed.
TEST_F(AppTest, BadInputGivesOneAlertAndChangesNoFile)
{
    write("gone.md", "soon gone");
    write("kept.rtf", "{\\rtf1 kept}");
    write("broken.rtf", "this is not rich text");
    // The byte E9 followed by a full stop is not valid UTF-8. The name on disk keeps that byte,
    // while what is shown has U+FFFD in its place, so the two must not be mixed up when a file is
    // looked up.
    std::string latin1 = "caf\xe9.md";
    write(latin1, "# Caf\xc3\xa9");
    fs::create_directory(documents / "folder.md");
    launch();
    ui::UIWindow* browser = controller->documentBrowserWindow().get();
    // A picture of the folder for comparing: each name with its content and change time. The time
    // lets a rewrite with the same bytes show as well. An entry that cannot be read counts as
    // empty.
    auto stamp = [&] {
        std::map<std::string, std::pair<std::string, long>> files;
        for (const auto& entry : fs::directory_iterator(documents)) {
            struct stat st;
            ::stat(entry.path().c_str(), &st);
            files[entry.path().filename().string()] = {fd::readFile(entry.path().string(), nullptr).value_or(""), st.st_mtim.tv_nsec + st.st_mtim.tv_sec};
        }
        return files;
    };

    // A name that is not UTF-8 is listed readably and opens by its own bytes.
    bool listed = false;
    for (const auto& item : scope()->items())
        if (item.fileName == latin1) {
            listed = true;
            EXPECT_EQ(item.displayName, "caf\uFFFD.md");
        }
    EXPECT_TRUE(listed);
    activate("open", name(latin1));
    ASSERT_TRUE(waitUntil([&] { return openedDocument(latin1) != nullptr; }));
    EXPECT_EQ(controller->windowForDocument(openedDocument(latin1).get())->title(), "caf\uFFFD.md");
    // Taken after the readable document has opened, so the comparison covers just the failing
    // cases. The file that the first case removes itself is taken out of this map before
    // comparing.
    auto before = stamp();

    struct Case {
        std::function<void()> act;
        std::string alertTitle;
    } cases[] = {
        {[&] {
             fs::remove(documents / "gone.md");
             activate("open", name("gone.md"));
         },
         "\u201Cgone.md\u201D cannot be opened"},
        {[&] { activate("open", name("folder.md")); }, "\u201Cfolder.md\u201D cannot be opened"},
        {[&] { activate("open", name("broken.rtf")); }, "\u201Cbroken.rtf\u201D cannot be opened"},
    };
    for (auto& c : cases) {
        c.act();
        auto* alert = waitForAlert(browser);
        ASSERT_TRUE(alert) << c.alertTitle;
        EXPECT_EQ(alert->title(), c.alertTitle);
        EXPECT_TRUE(alert->chooseAction("OK"));
        settle(0.1);
        // The first alert has been answered and the loop has run on, so a second one for the same
        // failure would be showing by now.
        EXPECT_EQ(alertOver(browser), nullptr) << "one alert only: " << c.alertTitle;
    }
    before.erase("gone.md");
    EXPECT_EQ(stamp(), before);
    // The one open document is that with the odd name from above. None of the failed opens may
    // leave an entry behind.
    EXPECT_EQ(controller->openDocuments().size(), 1u);
}

TEST_F(AppTest, AMissingDocumentsFolderIsMadeAndOneThatIsAFileIsSaidOnce)
{
    fs::remove_all(documents);
    launch();
    EXPECT_TRUE(fs::is_directory(documents));
    EXPECT_TRUE(scope()->items().empty());
    for (auto* window : ui::UIWindow::windows())
        window->close();
    settle();

    // The folder's place is taken by a file: the browser opens empty with one alert naming it.
    fs::remove_all(documents);
    // The old folder had to go first, as a file cannot be written over a folder. The content is
    // read back at the end to show that the browser did not replace the file with a folder.
    ASSERT_TRUE(fd::writeFileAtomically(documents.string(), fd::Data("not a folder"), nullptr));
    controller->showDocumentBrowser();
    ui::UIWindow* browser = controller->documentBrowserWindow().get();
    auto* alert = waitForAlert(browser);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "The documents folder cannot be used");
    EXPECT_NE(alert->message().find(documents.string()), std::string::npos);
    EXPECT_TRUE(scope()->items().empty());
    // An empty list alone could mean an empty folder. The listing error is what tells the two
    // apart.
    EXPECT_FALSE(scope()->listingError().empty());
    EXPECT_EQ(fd::readFile(documents.string(), nullptr).value_or(""), "not a folder");
}

TEST_F(AppTest, AFolderOfTenThousandDocumentsIsListed)
{
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(::close(::creat((documents / ("doc" + std::to_string(i) + ".rtf")).c_str(), 0644)), 0);
    launch();
    EXPECT_EQ(scope()->items().size(), 10000u);
    // The list's model is counted and not its row widgets, as a GTK list view makes widgets just
    // for the rows around the visible part.
    EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(gtk_list_view_get_model(scope()->listView()))), 10000u);
}

} // namespace
} // namespace quill::testing
