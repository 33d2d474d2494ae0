/*
 * Drives editors through their public calls and through simulated page messages, then compares the
 * scripts the page recorded, the document's state and the bar state with expected values. The
 * usual path is make, openPage or viewDidLoad, scripted answers, one step, a clock advance for
 * whatever that step deferred, and then the checks. An answer has to be registered before the step
 * that asks for it, and the size of the script log is noted before a step so that earlier traffic
 * does not count. The editor under test and its document are tied through the fixture:
 * documents.back() belongs to the editor made last. User defaults, device settings and
 * notifications are reached through shared objects, so a value set in one place is seen by
 * whatever reads it later.
 */
#include "EditorFixture.h"

#include "document/TextDocument.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "platform/web/ScriptedPageEngine.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

// The three editors on the scripted page, with the virtual clock: what each sends to its page in
// each phase of its life, its bar items, the device queries, and how changes, undo and redo
// reach the document. The editors' views are not made here (no display): the steps act on the
// state the views would show.
namespace quill::editor {
namespace {


// One table row per variant holds the values in which the editors differ; the checks below the row
// lookups are common to the three. A new difference between variants belongs in the table, so that
// a failing row is reported with its class name through SCOPED_TRACE.
TEST_F(WebEditorControllerTest, EachEditorIsTheCoreWithItsClasssConstants)
{
    struct Row {
        EditorVariant variant;
        int fontSizeOffset;
        double webViewY;
        const char* toolsTitle;
        bool hasStyleItem;
        bool styleTimer;
        bool lkText, lkOutline;
    } rows[] = {
        {EditorVariant::Text, 6, 30, "Tools", true, true, false, false},
        {EditorVariant::LKText, 0, 24, "Text Tools", true, false, true, false},
        {EditorVariant::LKOutline, 0, 24, "Text Tools", false, false, false, true},
    };
    for (const auto& row : rows) {
        auto editor = make(row.variant);
        editor->viewDidLoad();
        SCOPED_TRACE(editor->dialect().className);
        EXPECT_EQ(editor->getCurrentFONTSIZEOFFSET(), row.fontSizeOffset);
        EXPECT_EQ(editor->webViewEditor()->frame().origin.y, row.webViewY);
        EXPECT_EQ(editor->toolsBarButtonItem()->title(), row.toolsTitle);
        EXPECT_EQ(editor->textStyleBarButtonItem() != nullptr, row.hasStyleItem);
        EXPECT_EQ(editor->styleMonitorTimer() != nullptr, row.styleTimer);
        // Exactly one of the two timers exists per editor: the style monitor for Text, the page
        // counter for the LK editors. The expectation is therefore the negation of the one above
        // it.
        EXPECT_EQ(editor->pageUpDownCounterTimer() != nullptr, !row.styleTimer);
        // EXPECT failures do not end the test, so the timer is tested for null before its interval
        // is read. The interval is 1.7 s for the style monitor and 1.0 s for the page counter.
        if (auto timer = row.styleTimer ? editor->styleMonitorTimer() : editor->pageUpDownCounterTimer()) {
            EXPECT_EQ(timer->timeInterval(), row.styleTimer ? 1.7 : 1.0);
        }
        EXPECT_EQ(editor->isLKTextViewController(), row.lkText);
        EXPECT_EQ(editor->isLKOutlineViewController(), row.lkOutline);
        EXPECT_EQ(editor->textView(), nullptr);
        EXPECT_FALSE(editor->isVellumixNoteDocument());
        // Undo, redo and insert wait for the LK page.
        EXPECT_EQ(editor->undoBarButtonItem()->isEnabled(), row.variant == EditorVariant::Text);
        EXPECT_EQ(editor->insertItemBarButtonItem()->isEnabled(), row.variant == EditorVariant::Text);
        // The whole vector is compared, so the order of registration and any duplicate matter as
        // well as the names. An observer added or moved in the editor means a change in this list.
        EXPECT_EQ(editor->observedNotifications(),
                  (std::vector<std::string>{"UIDeviceOrientationDidChangeNotification", "UIKeyboardWillShowNotification",
                                            "UIKeyboardWillHideNotification", "UIKeyboardDidHideNotification", "UIKeyboardDidShowNotification",
                                            "UIKeyboardDidChangeFrameNotification", "UIKeyboardWillChangeFrameNotification",
                                            "UITextInputCurrentInputModeDidChangeNotification", "UIApplicationDidEnterBackgroundNotification",
                                            "UIApplicationWillEnterForegroundNotification", "UIMenuControllerWillShowMenuNotification",
                                            "UIMenuControllerDidHideMenuNotification", "UIPasteboardChangedNotification"}));
    }
    EXPECT_EQ(TextViewController::sharedManager(), TextViewController::sharedManager());
    // The two managers have unrelated pointer types, so both are cast to their common base before
    // they can be compared. Asking one class twice gives the same object, while the two LK classes
    // do not share one.
    EXPECT_NE(std::static_pointer_cast<WebEditorController>(LKTextViewController::sharedManager()),
              std::static_pointer_cast<WebEditorController>(LKOutlineViewController::sharedManager()));
}

// An editor that only draws a document's preview listens to nothing and polls nothing; the
// outline's page counter runs all the same.
TEST_F(WebEditorControllerTest, APreviewEditorHasNoObserversAndOnlyTheOutlinesTimer)
{
    for (auto variant : {EditorVariant::Text, EditorVariant::LKText, EditorVariant::LKOutline}) {
        auto editor = make(variant);
        SCOPED_TRACE(editor->dialect().className);
        // The flag goes on the document before viewDidLoad, because the observers and timers
        // checked below are those in place as soon as that call returns.
        documents.back()->setForPreviewGeneration(true);
        editor->viewDidLoad();
        EXPECT_TRUE(editor->observedNotifications().empty());
        EXPECT_EQ(editor->styleMonitorTimer(), nullptr);
        EXPECT_EQ(editor->pageUpDownCounterTimer() != nullptr, variant == EditorVariant::LKOutline);
        clock->advance(0.01);
        EXPECT_EQ(pageOf(*editor).loadCount(), 1) << "the page is still loaded to be drawn";
    }
}

// Each phase of an editor's life, in order, with what each editor sends its page then.
TEST_F(WebEditorControllerTest, EachEditorWalksThePhasesOfItsLifeInOrder)
{
    // Each list holds the scripts expected in one phase, in order. The first entry of background
    // and of close is also used as the key for the page's scripted answer, so the query for the
    // reading position has to stay first in those two lists.
    struct Phases {
        EditorVariant variant;
        std::vector<std::string> background, foreground, close, afterClose;
    } rows[] = {
        {EditorVariant::Text,
         {"saveCaretSelection ();document.getElementById('content').scrollTop;"},
         {"document.getElementById('content').focus();restoreCaretSelection ();", "document.getElementById('content').scrollTop = 240;"},
         {"document.getElementById('content').scrollTop",
          "addcss('html,img,object {-webkit-filter: invert(0) hue-rotate(360deg);}');", "document.body.style.backgroundColor ='#ffffff'"},
         {}},
        {EditorVariant::LKText,
         {"tinymce.DOM.getViewPort(tinymce.activeEditor.getWin()).y"},
         {"tinymce.activeEditor.focus();"},
         {"tinymce.DOM.getViewPort(tinymce.activeEditor.getWin()).y", "addcss('html,img,object {-webkit-filter: invert(0) hue-rotate(360deg);}');",
          "tinymce.activeEditor.getBody().style.backgroundColor ='#ffffff'", "tinymce.activeEditor.isDirty()"},
         {"tinymce.activeEditor.windowManager.close();",
          "var el = document.getElementsByClassName('tox tox-silver-sink tox-tinymce-aux tox-platform-touch')[0]; if (el) "
          "el.style.visibility='hidden'; var tables = tinymce.activeEditor.getDoc().getElementsByTagName('table');for(var i=0; i< "
          "tables.length; i++){tables[i].style.outline='#FFFFFF solid 0px';};",
          "tinymce.activeEditor.undoManager.clear();tinymce.activeEditor.dom.destroy();"}},
    };
    // The outline's phases are the LK text editor's.
    Phases outline = rows[1];
    // The outline is a copy of the second row with only the variant changed, so the LK text row
    // has to stay at index 1 and an edit to its scripts applies to both LK editors.
    outline.variant = EditorVariant::LKOutline;
    for (const auto& row : {rows[0], rows[1], outline}) {
        auto editor = make(row.variant);
        SCOPED_TRACE(editor->dialect().className);
        auto document = documents.back();
        auto defaults = fd::UserDefaults::standardUserDefaults();
        // Night mode is on for the whole pass, so the scripts that bring the page back to white at
        // the close are checked against an editor that was dark. It is switched off at the end of
        // the pass because the defaults object is shared.
        defaults->setBool(true, "darknightMode");

        // Created, then the view: the page is asked for at the run loop's next turn.
        EXPECT_FALSE(editor->isDOOMLoaded());
        editor->viewDidLoad();
        auto& page = pageOf(*editor);
        EXPECT_EQ(page.loadCount(), 0);
        clock->advance(0.01);
        EXPECT_EQ(page.loadCount(), 1);
        EXPECT_TRUE(editor->isInForegroundState());
        EXPECT_EQ(*document->docTopMargin(), "2.54"); // no stored margin: an inch

        // Ready.
        page.deliverLoad();
        // The page reports its finished DOM by navigating to a private address, and the scheme
        // depends on the editor: x-twwebview for Text, rte for the LK pages. isDOOMLoaded is read
        // after a further 0.6 s on the virtual clock.
        page.deliverNavigation(row.variant == EditorVariant::Text ? "x-twwebview://dom-loaded" : "rte://DOMLoaded");
        clock->advance(0.6);
        EXPECT_TRUE(editor->isDOOMLoaded());

        // Background: the timer stops at the next turn; the reading position is kept.
        auto mark = page.scripts().size();
        // The answer 240 is traced through two phases: going to the background stores it under the
        // file's path plus "_lastposition", and for the Text editor it comes back in the
        // foreground script that sets scrollTop = 240. It has to be registered before the
        // notification that triggers the query.
        page.answer(row.background.front(), "240");
        fd::NotificationCenter::defaultCenter().postNotification(ui::UIApplicationDidEnterBackgroundNotification);
        clock->advance(0.01);
        EXPECT_TRUE(sentInOrder(sentSince(page, mark), row.background));
        EXPECT_FALSE(editor->isInForegroundState());
        EXPECT_TRUE(editor->wasInBackground);
        EXPECT_EQ(editor->styleMonitorTimer(), nullptr);
        EXPECT_EQ(editor->pageUpDownCounterTimer(), nullptr);
        EXPECT_EQ(defaults->integerForKey(document->fileURL().path() + "_lastposition"), 240);

        // Foreground: the focus and the timer come back.
        editor->wasEditing = true;
        // wasEditing was set by hand just above, standing for an editor that had the focus when it
        // left. Coming back uses it up: the focus script is sent and the flag is false afterwards.
        mark = page.scripts().size();
        fd::NotificationCenter::defaultCenter().postNotification(ui::UIApplicationWillEnterForegroundNotification);
        // The clock is not advanced between the notification and this check, so the focus scripts
        // have to be sent while the notification is being handled, not at a later turn.
        EXPECT_TRUE(sentInOrder(sentSince(page, mark), row.foreground));
        EXPECT_FALSE(editor->wasEditing);
        EXPECT_TRUE(editor->isInForegroundState());
        EXPECT_NE(row.variant == EditorVariant::Text ? editor->styleMonitorTimer() : editor->pageUpDownCounterTimer(), nullptr);

        // Saving: the close items wait, the ruler's margins go into the document.
        editor->rulerLowerValue = 3;
        editor->rulerUpperValue = 21.59;
        editor->documentWillSave();
        EXPECT_FALSE(editor->closeDocumentBarButtonItem()->isEnabled());
        EXPECT_FALSE(editor->compactCloseDocumentBarButtonItem()->isEnabled());
        EXPECT_TRUE(editor->autoSavingIndicatorAnimating());
        // Margins are stored as text with two decimals, so the ruler's 3 becomes "3.00".
        EXPECT_EQ(*document->docLeftMargin(), "3.00");
        EXPECT_EQ(*document->docRightMargin(), "21.59");
        // The upper value moves from 21.59 to 19.05 between the two calls, which shows that
        // saveDocument reads the ruler itself and does not rely on what documentWillSave has
        // stored.
        editor->rulerUpperValue = 19.05;
        editor->saveDocument();
        EXPECT_EQ(*document->docRightMargin(), "19.05");
        editor->documentDidSave();
        EXPECT_TRUE(editor->closeDocumentBarButtonItem()->isEnabled());
        EXPECT_FALSE(editor->autoSavingIndicatorAnimating());

        // Closing: the last reading position, the page back to white, no more observers.
        mark = page.scripts().size();
        // 480 differs from the 240 stored on the way to the background, so the check on the saved
        // position can pass only if the close asked the page again and overwrote the old value.
        page.answer(row.close.front(), "480");
        editor->documentWillClose();
        EXPECT_TRUE(sentInOrder(sentSince(page, mark), row.close));
        EXPECT_EQ(defaults->integerForKey(document->fileURL().path() + "_lastposition"), 480);
        EXPECT_TRUE(editor->isClosingDocument());
        EXPECT_TRUE(editor->isSavingDocument);
        EXPECT_TRUE(editor->observedNotifications().empty());
        // Once documentWillClose has run, a change message from the page is no longer taken:
        // deliverNavigation returns false.
        EXPECT_FALSE(page.deliverNavigation("rte://dirtyEvent"));

        // Closed: the LK pages tear themselves down; the navigation item and the timer go.
        EXPECT_TRUE(editor->navigationItem());
        // A new mark separates what documentDidClose sends from the scripts of documentWillClose,
        // which were checked above against their own list. For the Text editor the expected list
        // is empty.
        mark = page.scripts().size();
        editor->documentDidClose();
        auto sent = sentSince(page, mark);
        EXPECT_TRUE(sentInOrder(sent, row.afterClose));
        EXPECT_TRUE(editor->receivedDocumentDidClose());
        EXPECT_EQ(editor->navigationItem(), nullptr);
        EXPECT_FALSE(editor->undoBarButtonItem()->isEnabled());
        EXPECT_EQ(editor->styleMonitorTimer(), nullptr);
        EXPECT_EQ(editor->pageUpDownCounterTimer(), nullptr);
        defaults->setBool(false, "darknightMode");
    }
}

TEST_F(WebEditorControllerTest, EveryChangeIsRecordedUntilTheDocumentHasClosed)
{
    for (auto variant : {EditorVariant::Text, EditorVariant::LKText, EditorVariant::LKOutline}) {
        auto editor = make(variant);
        SCOPED_TRACE(editor->dialect().className);
        auto document = documents.back();
        openPage(*editor);
        auto& page = pageOf(*editor);
        // Reads the flag and clears it in one go, so each check below sees only the change made by
        // the step directly before it. Without the clearing, the first recorded change would make
        // the later checks true as well.
        auto changes = [&] {
            bool had = document->hasUnsavedChanges();
            document->updateChangeCount(platform::kestrin::UIDocumentChangeKind::Cleared);
            return had;
        };
        // The rte messages count for the Text editor too, although it announces its loaded DOM
        // under another scheme.
        page.deliverNavigation("rte://dirtyEvent");
        EXPECT_TRUE(changes());
        // In the background the page's changes still count: what was typed is saved.
        fd::NotificationCenter::defaultCenter().postNotification(ui::UIApplicationDidEnterBackgroundNotification);
        page.deliverNavigation("rte://dirtyEvent");
        EXPECT_TRUE(changes());
        // A key press counts as a change by itself, without a dirtyEvent following it.
        page.deliverNavigation("rte://onkeydownEvent");
        EXPECT_TRUE(changes());
        // While closing: until the final save has pulled the page.
        editor->setIsClosingDocument(true);
        // Having begun to close does not stop the recording; documentDidClose does. The same call
        // that is recorded here leaves the document unchanged a few lines below, after that step.
        editor->documentIsDirty();
        EXPECT_TRUE(changes());
        editor->documentDidClose();
        editor->documentIsDirty();
        EXPECT_FALSE(changes());
    }
}

// Two sources can mark the document at the close: the force flag, and for the LK editors the
// page's own answer to isDirty. With force off, "false" leaves the LK text document clean and
// "true" marks it. With force on, the outline is marked even though its page gives no answer.
TEST_F(WebEditorControllerTest, AChangeAtTheCloseIsRecordedBeforeTheFinalSave)
{
    struct Row {
        EditorVariant variant;
        bool force;
        std::optional<std::string> pageIsDirty;
        bool recorded;
    } rows[] = {
        {EditorVariant::Text, false, std::nullopt, false},
        {EditorVariant::Text, true, std::nullopt, true},
        {EditorVariant::LKText, false, "false", false},
        {EditorVariant::LKText, false, "true", true},
        {EditorVariant::LKOutline, false, "true", true},
        {EditorVariant::LKOutline, true, std::nullopt, true},
    };
    for (const auto& row : rows) {
        auto editor = make(row.variant);
        openPage(*editor);
        // The key has to match the script text the editor sends, character for character. The
        // answer is text as well, so "false" is a word to be compared and not an empty result.
        pageOf(*editor).answer("tinymce.activeEditor.isDirty()", row.pageIsDirty);
        editor->setShouldForceDirtyDocument(row.force);
        editor->documentWillClose();
        EXPECT_EQ(documents.back()->hasUnsavedChanges(), row.recorded) << editor->dialect().className << " force " << row.force;
    }
}

TEST_F(WebEditorControllerTest, UndoAndRedoRunThePageHistoryAndTheLKItemsFollowIt)
{
    for (auto variant : {EditorVariant::Text, EditorVariant::LKText, EditorVariant::LKOutline}) {
        auto editor = make(variant);
        SCOPED_TRACE(editor->dialect().className);
        // No keyboard: the style poll (which sets the items from the page's answers) stays idle.
        ui::UIDevice::currentDevice().setHardwareKeyboardAttached(false);
        openPage(*editor);
        ui::UIDevice::currentDevice().setHardwareKeyboardAttached(std::nullopt);
        auto& page = pageOf(*editor);
        const auto& scripts = editor->dialect().scripts;
        const bool lk = variant != EditorVariant::Text;
        page.answer(std::string(scripts.canUndo), "true");
        page.answer(std::string(scripts.canRedo), "false");
        EXPECT_TRUE(editor->canUndo());
        EXPECT_FALSE(editor->canRedo());

        // The mark is taken after the two direct queries above, so their scripts are not counted
        // among those that undoAction sends.
        auto mark = page.scripts().size();
        editor->undoAction();
        // The Text editor sends the undo script alone. An LK editor follows it with the canUndo
        // and canRedo queries, from whose answers it sets its two items. The comparison is for
        // equality, so an extra script would fail it.
        std::vector<std::string> undo{std::string(scripts.undo)};
        if (lk)
            undo.insert(undo.end(), {std::string(scripts.canUndo), std::string(scripts.canRedo)});
        EXPECT_EQ(sentSince(page, mark), undo);
        EXPECT_TRUE(documents.back()->hasUnsavedChanges());
        EXPECT_TRUE(editor->undoBarButtonItem()->isEnabled());
        // The rich-text editor's items always stay enabled; the LK items follow the page.
        EXPECT_EQ(editor->redoBarButtonItem()->isEnabled(), !lk);

        // The answers are swapped before the redo, so both LK items have to change: undo goes from
        // enabled to disabled and redo the other way. An item left untouched would show up here.
        page.answer(std::string(scripts.canUndo), "false");
        page.answer(std::string(scripts.canRedo), "true");
        mark = page.scripts().size();
        editor->redoAction();
        EXPECT_EQ(sentSince(page, mark).front(), scripts.redo);
        EXPECT_EQ(editor->undoBarButtonItem()->isEnabled(), !lk);
        EXPECT_TRUE(editor->redoBarButtonItem()->isEnabled());

        // No answer, an error, or no answer in time: NO.
        page.answer(std::string(scripts.canUndo), std::nullopt);
        EXPECT_FALSE(editor->canUndo());
        page.fail(std::string(scripts.canUndo), "ReferenceError");
        EXPECT_FALSE(editor->canUndo());
        // The answer is put back to "true" before the page stops responding, so the NO that
        // follows can come only from the missing reply and not from an earlier answer.
        page.answer(std::string(scripts.canUndo), "true");
        page.setUnresponsive(true);
        auto before = clock->now();
        EXPECT_FALSE(editor->canUndo());
        // canUndo waits for its reply inside the call, and that wait runs on the virtual clock.
        // The time that has passed is therefore at least the timeout, although the test itself
        // does not advance the clock.
        EXPECT_GE(clock->now().timeIntervalSinceDate(before), WebEditorController::PageQueryTimeout);
        page.setUnresponsive(false);
    }
}

TEST_F(WebEditorControllerTest, BurstsOfChangesRefreshTheCounterAndTheOutlinesItemsOnce)
{
    for (auto variant : {EditorVariant::LKText, EditorVariant::LKOutline}) {
        auto editor = make(variant);
        SCOPED_TRACE(editor->dialect().className);
        openPage(*editor);
        auto& page = pageOf(*editor);
        page.answer("tinymce.activeEditor.undoManager.hasUndo();", "true");
        editor->applicationWillEnterBackground(); // the counter timer stops; only the changes refresh
        clock->advance(0.01);
        auto mark = page.scripts().size();
        // Counts the hasUndo queries sent since the mark, which stand for refreshes. The log is
        // read anew at each call, so the same lambda serves at the three points in time.
        auto asked = [&] { return std::count(page.scripts().begin() + static_cast<std::ptrdiff_t>(mark), page.scripts().end(),
                                             std::string("tinymce.activeEditor.undoManager.hasUndo();")); };
        // The changes fall at 0, 0.04 and so on up to 0.36 s, and the loop ends at 0.40 s. Each
        // change restarts the counter's wait, so its refresh is due at 0.86 s: none is seen at
        // 0.40 s, one at 0.90 s. The outline's second refresh is due at 3.0 s, counted from the
        // first change, and has happened by 3.90 s.
        for (int i = 0; i < 10; ++i) {
            editor->documentIsDirty();
            clock->advance(0.04);
        }
        EXPECT_EQ(asked(), 0);
        clock->advance(0.5);
        EXPECT_EQ(asked(), 1); // the counter, 0.5 s after the tenth change
        clock->advance(3.0);
        // The outline also refreshes its items 3 s after the first change of the burst.
        EXPECT_EQ(asked(), variant == EditorVariant::LKOutline ? 2 : 1);
        // The LK undo item starts disabled, so it can be enabled here only because a refresh read
        // the page's "true".
        EXPECT_TRUE(editor->undoBarButtonItem()->isEnabled());
    }
}

TEST_F(WebEditorControllerTest, NoTimerOrDelayedStepKeepsAClosedEditorAlive)
{
    for (auto variant : {EditorVariant::Text, EditorVariant::LKText, EditorVariant::LKOutline}) {
        auto editor = make(variant);
        openPage(*editor);
        editor->documentIsDirty(); // a counter refresh waits
        editor->openInWebViewWithPath("https://example.org/");
        std::weak_ptr<WebEditorController> weak = editor;
        // The fixture keeps its own strong reference in editors, so that list is emptied as well
        // as the local pointer. The editor has to be gone at once, before the clock moves, which
        // shows that no waiting step or timer owns it.
        editors.clear();
        editor.reset();
        EXPECT_TRUE(weak.expired());
        // Five seconds take the clock past the pending counter refresh, so a step that used the
        // destroyed editor without checking would run here.
        clock->advance(5); // what was scheduled finds nothing
    }
}

TEST_F(WebEditorControllerTest, TheFinishedCloseTakesTheDocumentsPicturesAndNothingElse)
{
    auto editor = make(EditorVariant::Text);
    openPage(*editor);
    auto data = platform::kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL();
    ASSERT_TRUE(data);
    fs::create_directories(fs::path(data->path()) / "doc");
    fs::create_directories(fs::path(data->path()) / "other");
    // The stream is a temporary, destroyed at the end of the statement, so the file is written and
    // closed before the editor begins to close.
    std::ofstream(fs::path(data->path()) / "doc" / "image-1.png") << "png";
    editor->documentWillClose();
    EXPECT_TRUE(fs::exists(fs::path(data->path()) / "doc" / "image-1.png")); // the final save still reads them
    editor->documentDidClose();
    EXPECT_FALSE(fs::exists(fs::path(data->path()) / "doc"));
    EXPECT_TRUE(fs::exists(fs::path(data->path()) / "other"));
}

TEST_F(WebEditorControllerTest, SaveCurrentDocumentAlwaysCallsItsCompletion)
{
    auto editor = make(EditorVariant::LKText);
    bool called = false;
    documents.clear(); // the editor refers to its document weakly: it has none now
    // The completion has to run before the call returns: it captures a local by reference, and the
    // flag is checked without advancing the clock. A caller waiting for the save would otherwise
    // hang when the document is already gone.
    editor->saveCurrentDocument([&] { called = true; });
    EXPECT_TRUE(called);
}

TEST_F(WebEditorControllerTest, TheBarItemsAndTheirSymbols)
{
    struct Row {
        ui::UIUserInterfaceIdiom idiom;
        EditorVariant variant;
        double symbolSize, compactCloseSize;
    } rows[] = {
        {ui::UIUserInterfaceIdiom::Pad, EditorVariant::Text, 18, 18},
        {ui::UIUserInterfaceIdiom::Phone, EditorVariant::Text, 14, 16},
        {ui::UIUserInterfaceIdiom::Phone, EditorVariant::LKOutline, 14, 14},
    };
    for (const auto& row : rows) {
        // The idiom is set before the editor is made, since the sizes of the symbols depend on it.
        // The Text editor on a phone is the row in which the compact close symbol, at 16, differs
        // from the other symbols, at 14.
        ui::UIDevice::currentDevice().setUserInterfaceIdiom(row.idiom);
        auto editor = make(row.variant);
        struct Item {
            std::shared_ptr<ui::UIBarButtonItem> item;
            const char* symbol;
            const char* title;
            bool menu;
        } items[] = {
            {editor->undoBarButtonItem(), "arrow.uturn.backward", "Undo", false},
            {editor->redoBarButtonItem(), "arrow.uturn.forward", "Redo", false},
            {editor->toolsBarButtonItem(), "doc.badge.gearshape", row.variant == EditorVariant::Text ? "Tools" : "Text Tools", true},
            {editor->shareDocumentBarButtonItem(), "square.and.arrow.up", "Share", true},
            {editor->insertItemBarButtonItem(), "plus", "Insert", true},
        };
        for (const auto& item : items) {
            EXPECT_EQ(item.item->image(), item.symbol);
            EXPECT_EQ(item.item->title(), item.title);
            EXPECT_EQ(item.item->symbolPointSize(), row.symbolSize) << item.symbol;
            // Undo and redo have no menu, while tools, share and insert each carry one.
            EXPECT_EQ(item.item->menu() != nullptr, item.menu) << item.symbol;
        }
        EXPECT_EQ(editor->compactCloseDocumentBarButtonItem()->image(), "chevron.backward");
        EXPECT_EQ(editor->compactCloseDocumentBarButtonItem()->symbolPointSize(), row.compactCloseSize);
        EXPECT_EQ(editor->closeDocumentBarButtonItem()->title(), "Documents");
        EXPECT_EQ(editor->undoBarButtonItem(), editor->undoBarButtonItem()); // made once
        // The insert menu: the rich-text editor's five entries, the LK editors' thirteen.
        ASSERT_EQ(editor->insertItemBarButtonItem()->menu()->children().size(), row.variant == EditorVariant::Text ? 5u : 13u);
        // The number of entries is asserted first, which ends the test on a mismatch, so index 0
        // is known to exist here.
        EXPECT_EQ(editor->insertItemBarButtonItem()->menu()->children()[0]->title(), "Insert Image");
    }
}

TEST_F(WebEditorControllerTest, TheDeviceQueries)
{
    struct utsname names;
    // An assertion and not an expectation: if uname failed, names would be left unfilled and the
    // comparison below would read garbage.
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(WebEditorController::platform(), names.machine);

    auto editor = make(EditorVariant::Text);
    // In these rows a Pad counts as a pro device when its longer side is above 1024, whichever way
    // it is held: 820 x 1180 does, 1024 x 768 does not. A phone does not count even at 1366 x
    // 1024.
    struct Pro {
        ui::UIUserInterfaceIdiom idiom;
        double width, height;
        bool pro;
    } pros[] = {
        {ui::UIUserInterfaceIdiom::Pad, 1024, 1366, true},  {ui::UIUserInterfaceIdiom::Pad, 1024, 1112, true},
        {ui::UIUserInterfaceIdiom::Pad, 1024, 768, false},  {ui::UIUserInterfaceIdiom::Pad, 1366, 1024, true},
        {ui::UIUserInterfaceIdiom::Pad, 820, 1180, true},   {ui::UIUserInterfaceIdiom::Phone, 1366, 1024, false},
    };
    for (const auto& row : pros) {
        ui::UIDevice::currentDevice().setUserInterfaceIdiom(row.idiom);
        editor->currentAppScreenSize = {row.width, row.height};
        EXPECT_EQ(editor->isiPadProDevice(), row.pro) << row.width << " x " << row.height;
    }
    // A Pad gives 0 whatever its bounds here. For a phone the longer side decides: 480 gives 1 and
    // 568 gives 2, in portrait as in landscape, where the bounds have width and height exchanged.
    struct Size {
        ui::UIUserInterfaceIdiom idiom;
        ui::UIDeviceOrientation orientation;
        double width, height;
        int sizeClass;
    } sizes[] = {
        {ui::UIUserInterfaceIdiom::Pad, ui::UIDeviceOrientation::Portrait, 320, 568, 0},
        {ui::UIUserInterfaceIdiom::Phone, ui::UIDeviceOrientation::Portrait, 320, 568, 2},
        {ui::UIUserInterfaceIdiom::Phone, ui::UIDeviceOrientation::Portrait, 320, 480, 1},
        {ui::UIUserInterfaceIdiom::Phone, ui::UIDeviceOrientation::LandscapeLeft, 480, 320, 1},
        {ui::UIUserInterfaceIdiom::Phone, ui::UIDeviceOrientation::LandscapeRight, 568, 320, 2},
    };
    for (const auto& row : sizes) {
        ui::UIDevice::currentDevice().setUserInterfaceIdiom(row.idiom);
        ui::UIDevice::currentDevice().setOrientation(row.orientation);
        ui::UIScreen::mainScreen().setBounds(ui::CGRect{0, 0, row.width, row.height});
        EXPECT_EQ(editor->getDeviceScreenSize(), row.sizeClass) << row.width << " x " << row.height;
    }
}

TEST_F(WebEditorControllerTest, TheTypewriterSoundsAreTheSixClicks)
{
    auto editor = make(EditorVariant::Text);
    fd::UserDefaults::standardUserDefaults()->setBool(true, "typewriterSounds");
    // The sounds are loaded during viewDidLoad when the default is on, so the default has to be
    // set first.
    editor->viewDidLoad();
    for (std::size_t n = 0; n < 6; ++n) {
        ASSERT_TRUE(editor->audioPlayers()[n]) << n;
        // The players are indexed from 0 and the files are numbered from 1, so player 0 holds
        // 1.mp3 and player 5 holds 6.mp3.
        EXPECT_TRUE(editor->audioPlayers()[n]->url().path().ends_with("Keyboard_Sounds/" + std::to_string(n + 1) + ".mp3"));
    }
    // A sound that cannot be read leaves its player empty.
    setenv("QUILLARIA_RESOURCES", folder.c_str(), 1);
    // The resource folder now points to the fixture's own folder, where the test has put no
    // sounds. Loading again has to replace the players made earlier with empty ones, not leave the
    // old ones in place.
    editor->loadTypewriterSounds();
    // The environment belongs to the whole process, so the variable is removed at once; otherwise
    // later tests would look for their resources in this folder.
    unsetenv("QUILLARIA_RESOURCES");
    EXPECT_FALSE(editor->audioPlayers()[0]);
}

TEST_F(WebEditorControllerTest, LinksOpenInTheBrowserOnlyWhenTheyAreWebAddresses)
{
    auto editor = make(EditorVariant::Text);
    // Covers a script, a local file, the page's own message scheme, inline data and text without a
    // scheme. The address that does open the browser comes last in the test, so each of these
    // checks starts from a browser that is not visible.
    for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd", "rte://dirtyEvent", "data:text/html,x", "not a link"}) {
        editor->openInWebViewWithPath(refused);
        EXPECT_FALSE(editor->isInAppWebBrowserVisible) << refused;
    }
    editor->openInWebViewWithPath("mailto:a@example.org"); // to the desktop, not the browser
    EXPECT_FALSE(editor->isInAppWebBrowserVisible);
    editor->openInWebViewWithPath("https://example.org/a#b");
    EXPECT_TRUE(editor->isInAppWebBrowserVisible);
}

} // namespace
} // namespace quill::editor

namespace quill::editor {
namespace {

// ---- Find and replace, caret steps -------------------------------------------------------------

namespace find_tests {
namespace fd = quill::platform::foundation;

// A page whose search finds `matches` and whose replacements work (`failAfter` of them).
void scriptSearch(ScriptedPageEngine& page, int matches, int failAfter = 1 << 30)
{
    // The count is held by a shared pointer because the rule outlives this function, and copies of
    // the lambda have to go on counting together.
    auto replaced = std::make_shared<int>(0);
    page.addRule([matches, failAfter, replaced](const std::string& script) -> std::optional<platform::web::ScriptResult> {
        // rfind with position 0 tests for a prefix. The keyword itself is ignored: whatever is
        // searched for, the page reports the same number of matches.
        if (script.rfind("JSL.setKW(", 0) == 0)
            return platform::web::ScriptResult{std::to_string(matches), std::nullopt};
        // JSL.replace only reports whether the replacement may go ahead; the count rises with the
        // editing command below. With failAfter 25, the first 25 replacements succeed and the 26th
        // gets "false". The default of 1 << 30 is out of reach for these tests.
        if (script.rfind("JSL.replace(", 0) == 0)
            return platform::web::ScriptResult{*replaced < failAfter ? "true" : "false", std::nullopt};
        // A replacement arrives as insertHTML, or as a delete command when the new text is empty.
        // The command's name is matched in both spellings, since the LK page is sent 'Delete' with
        // a capital.
        if (script.find("execCommand('insertHTML'") != std::string::npos || script.find("'delete'") != std::string::npos ||
            script.find("'Delete'") != std::string::npos) {
            ++*replaced;
            return platform::web::ScriptResult{"true", std::nullopt};
        }
        // No value means the rule does not apply to this script.
        return std::nullopt;
    });
}

} // namespace find_tests

TEST_F(WebEditorControllerTest, FindCountsStepsAndReplacesAsTheBarShowsThem)
{
    auto editor = make(EditorVariant::Text);
    openPage(*editor);
    auto& page = pageOf(*editor);
    find_tests::scriptSearch(page, 3);
    editor->showFindOnPage();
    clock->advance(0.1);
    EXPECT_TRUE(editor->isFindOnPageVisible());
    EXPECT_EQ(editor->findBar().countText, "0/0");

    // Typing three letters searches once, 2 s after the last.
    auto from = page.scripts().size();
    editor->findFieldTextChanged("f");
    // The letters are typed at 0, 1.0 and 2.0 s, and each one restarts the 2 s wait, so the search
    // is due at 4.0 s. The checks fall at 3.9 and 4.1 s. Were the wait not restarted, the first
    // letter alone would have been searched at 2.0 s.
    clock->advance(1.0);
    editor->findFieldTextChanged("fi");
    clock->advance(1.0);
    editor->findFieldTextChanged("fis");
    clock->advance(1.9);
    // Other scripts may be sent while the clock moves, so the check looks for a search and does
    // not ask for an empty log.
    EXPECT_TRUE(sentSince(page, from).empty() || std::none_of(page.scripts().begin() + from, page.scripts().end(),
                                                               [](auto& s) { return s.rfind("JSL.setKW", 0) == 0; }));
    clock->advance(0.2);
    auto sent = sentSince(page, from);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](auto& s) { return s.rfind("JSL.setKW", 0) == 0; }), 1);
    EXPECT_TRUE(sentInOrder(sent, {"JSL.setKW('fis');"}));
    EXPECT_EQ(editor->findBar().countText, "1/3");
    EXPECT_TRUE(editor->findBar().replaceEnabled);

    std::vector<std::string> shown;
    // Segment 2 steps forward and 0 steps back, and both wrap around: from 3/3 forward to 1/3,
    // then back from 1/3 to 3/3.
    for (int segment : {2, 2, 2, 0}) {
        editor->nextprevResultsFindOnPage(segment);
        shown.push_back(editor->findBar().countText);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"2/3", "3/3", "1/3", "3/3"}));

    // Back to the first; three replacements, the last one ends with the summary.
    editor->nextprevResultsFindOnPage(2);
    // The text holds the characters that need escaping. JSL.replace receives it escaped for a
    // script string only, while the inserted markup is escaped for HTML first, so that <i> arrives
    // as &lt;i&gt; and shows as typed instead of becoming a tag.
    editor->setReplaceText("a'b <i>&\"\\");
    from = page.scripts().size();
    editor->replaceOnPage();
    // The bar shows the current match, the matches still left and, before the R, how many were
    // replaced: of three matches, one replacement leaves "1/2 1R" and the next "1/1 2R".
    EXPECT_EQ(editor->findBar().countText, "1/2 1R");
    EXPECT_TRUE(sentInOrder(sentSince(page, from), {"JSL.replace('a\\'b <i>&\\\"\\\\');",
                                                     "document.execCommand('insertHTML',false,'a\\'b &lt;i&gt;&amp;\\\"\\\\');true",
                                                     "JSL.nextReplace(1);"}));
    editor->replaceOnPage();
    EXPECT_EQ(editor->findBar().countText, "1/1 2R");
    editor->replaceOnPage();
    EXPECT_EQ(editor->findBar().lastAlert, "3 items replaced.");
    EXPECT_FALSE(editor->findBar().replaceEnabled);
    clock->advance(0.1);
    EXPECT_EQ(editor->findBar().countText, "0/0");

    // Closing clears both fields and the page's highlights, and drops a pending search.
    editor->findFieldTextChanged("cat");
    from = page.scripts().size();
    editor->hideFindOnPage();
    // Three seconds are longer than the 2 s wait of the search for "cat", so that search would
    // have been sent by now had closing not dropped it.
    clock->advance(3);
    sent = sentSince(page, from);
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](auto& s) { return s.rfind("JSL.setKW", 0) == 0; }));
    EXPECT_TRUE(sentInOrder(sent, {"if (typeof JSL === 'object') JSL.clear();"}));
    EXPECT_TRUE(editor->findBar().findText.empty());
    EXPECT_TRUE(editor->findBar().replaceText.empty());
}

TEST_F(WebEditorControllerTest, FindOutcomesByThePagesAnswer)
{
    // Zero matches and a failed search both show "0/0", and the shake tells them apart: "0" shakes
    // the bar once, while "-1" or no answer does not. A count of 9999 is shown as "+999" in place
    // of a position and a total.
    struct Row {
        EditorVariant variant;
        std::optional<std::string> answer;
        std::string count;
        bool replaceEnabled;
        int shakes;
        bool paperWhite;
    };
    const Row rows[] = {
        {EditorVariant::Text, "9999", "+999", true, 0, false},
        {EditorVariant::Text, "0", "0/0", false, 1, true},
        {EditorVariant::LKText, "0", "0/0", false, 1, false}, // the LK page's colour is its paper
        {EditorVariant::Text, "-1", "0/0", false, 0, false},
        {EditorVariant::Text, std::nullopt, "0/0", false, 0, false}, // no answer in time: cannot search
    };
    for (const auto& row : rows) {
        auto editor = make(row.variant);
        openPage(*editor);
        auto& page = pageOf(*editor);
        // The key contains the apostrophe already escaped, as the editor writes it into the
        // script; an unescaped key would not match and the row would get no answer.
        page.answer("JSL.setKW('it\\'s');", row.answer);
        auto from = page.scripts().size();
        editor->findFieldTextChanged("it's");
        // Return searches without the typing delay: the clock moves only 0.2 s afterwards, well
        // short of the 2 s.
        editor->fieldShouldReturn();
        clock->advance(0.2);
        SCOPED_TRACE(row.answer.value_or("none"));
        EXPECT_EQ(editor->findBar().countText, row.count);
        EXPECT_EQ(editor->findBar().replaceEnabled, row.replaceEnabled);
        EXPECT_EQ(editor->findBar().shakes, row.shakes);
        auto sent = sentSince(page, from);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "document.body.style.backgroundColor='white';"), row.paperWhite ? 1 : 0);
        // Stepping never enables replacing without a match.
        editor->nextprevResultsFindOnPage(2);
        if (row.count != "+999")
            EXPECT_FALSE(editor->findBar().replaceEnabled);
    }
}

TEST_F(WebEditorControllerTest, ReplaceAllReportsWhatItReplacedAndStopsAtAFailure)
{
    struct Row {
        int matches, failAfter;
        std::string alert;
        bool hud;
    };
    // In the second row the page refuses the 26th of 40 replacements, so the summary reports the
    // 25 that were made and not the number found. The progress display is expected for the 120
    // matches but not for the 40.
    for (const Row& row : {Row{120, 1 << 30, "120 items replaced.", true}, Row{40, 25, "25 items replaced.", false}}) {
        auto editor = make(EditorVariant::LKText);
        openPage(*editor);
        find_tests::scriptSearch(pageOf(*editor), row.matches, row.failAfter);
        editor->findFieldTextChanged("x");
        // Lets the 2 s typing delay pass, so the matches are known before everything is replaced.
        clock->advance(2.1);
        editor->replaceAll();
        // The bar is closed to input as soon as replaceAll returns, while the summary appears only
        // after the clock has moved. Input has to be accepted again at the end even when a
        // replacement failed, as the second row checks.
        EXPECT_FALSE(editor->findBar().acceptsInput);
        EXPECT_EQ(platform::kestrin::KUIProgressHUD::isVisible() && platform::kestrin::KUIProgressHUD::status() == "Replacing All...", row.hud);
        clock->advance(0.1);
        EXPECT_EQ(editor->findBar().lastAlert, row.alert);
        EXPECT_TRUE(editor->findBar().acceptsInput);
        EXPECT_FALSE(platform::kestrin::KUIProgressHUD::isVisible());
        // An empty replacement removes the match (no markup is inserted).
        auto sent = pageOf(*editor).scripts();
        EXPECT_NE(std::find(sent.begin(), sent.end(), "tinymce.activeEditor.execCommand('Delete');true"), sent.end());
    }
}

TEST_F(WebEditorControllerTest, CaretStepsFollowTheWritingDirectionAndThePadsDrags)
{
    auto editor = make(EditorVariant::Text);
    openPage(*editor);
    auto& page = pageOf(*editor);
    // The horizontal steps move a caret but extend an existing selection; the vertical ones move
    // in either case. The strings are compared exactly, including the space before scrollToView
    // that the forward script has and the backward one lacks.
    const std::string forward = "var sel = window.getSelection();if(sel.isCollapsed) {sel.modify('move', 'forward', 'character');} else "
                                "{sel.modify('extend', 'forward', 'character');} scrollToView();";
    const std::string back = "var sel = window.getSelection();if(sel.isCollapsed) {sel.modify('move', 'backward', 'character');} else "
                             "{sel.modify('extend', 'backward', 'character');}scrollToView();";
    const std::string up = "var sel = window.getSelection();sel.modify('move', 'backward', 'line');scrollToView();";
    const std::string down = "var sel = window.getSelection();sel.modify('move', 'forward', 'line');scrollToView();";
    for (bool rtl : {false, true}) {
        editor->formatting().isRTLLanguage = rtl;
        auto from = page.scripts().size();
        editor->leftArrow();
        editor->rightArrow();
        editor->upArrow();
        editor->downArrow();
        // In a right-to-left language the left arrow goes forward in the text and the right arrow
        // back. Up and down are the same in both directions.
        EXPECT_EQ(sentSince(page, from), (std::vector<std::string>{rtl ? forward : back, rtl ? back : forward, up, down}));
    }
    // Set back to left-to-right so that, in the drags below, a positive horizontal speed means
    // forward.
    editor->formatting().isRTLLanguage = false;
    struct Drag {
        double vx, vy;
        std::optional<std::string> step;
    };
    // A sideways drag steps when the vertical speed is 0, and a vertical speed of 1 is enough to
    // stop it. With a sideways speed of 5 an upward drag still steps, but a downward one does not.
    for (const auto& drag : {Drag{300, 0, forward}, Drag{-300, 0, back}, Drag{0, 300, down}, Drag{5, -300, up}, Drag{5, 300, std::nullopt},
                             Drag{300, 1, std::nullopt}}) {
        auto from = page.scripts().size();
        editor->pan(drag.vx, drag.vy);
        clock->advance(0.05);
        auto sent = sentSince(page, from);
        EXPECT_EQ(sent.empty() ? std::nullopt : std::optional<std::string>(sent.front()), drag.step) << drag.vx << "," << drag.vy;
    }
    // The menu after a selection: none with a caret; pushed in from the right edge.
    page.answer("var sel = window.getSelection();if(sel.isCollapsed) {1} else {0}", "0");
    editor->isOrientationLandscape = false;
    // The page answers with a position written as "{x, y}". At "{0, 40}" no menu point is set,
    // while for "{800, -5}" the horizontal position 800 is brought in to 50. The point is reset on
    // each pass so that a stale one cannot satisfy the check.
    for (auto [position, point] : {std::pair<std::string, std::optional<double>>{"{0, 40}", std::nullopt}, {"{800, -5}", 50.0}}) {
        editor->lastMenuPoint.reset();
        page.answer("getCaretEditorPosition()", position);
        editor->selectToStartOfDoc();
        clock->advance(1.3);
        EXPECT_EQ(editor->lastMenuPoint ? std::optional<double>(editor->lastMenuPoint->x) : std::nullopt, point) << position;
    }
    // The vertical position of -5 is raised to 3. Reading the point here relies on the last pair
    // of the loop being the one that sets it, so the order of the two pairs matters.
    EXPECT_EQ(editor->lastMenuPoint->y, 3);
    editor->lastMenuPoint.reset();
    editor->selectToEndOfDoc();
    clock->advance(1.3);
    // Selecting to the end brings up no menu, although the page still answers with the position
    // that produced one for the start and the wait is the same.
    EXPECT_FALSE(editor->lastMenuPoint);
    // The selection is made by a named editing command, which the page records apart from its
    // scripts.
    EXPECT_EQ(page.editingCommands().back(), "MoveToEndOfDocumentAndModifySelection");
}

} // namespace
} // namespace quill::editor
