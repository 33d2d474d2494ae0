/*
 * Puts view controllers in real GTK windows and checks what users and callers can observe of
 * navigation, bars, alerts and modal presentation. Recorder controllers append each life-cycle
 * call to a shared log, so a test clears the log, makes one change and compares the whole
 * sequence. The other tests set values on items or alerts and read them back from the GTK and
 * Adwaita widgets behind them. State such as the top or presented controller is checked straight
 * after a call, whereas completions and window sizes arrive through the run loop and have to be
 * waited for.
 */
#include "GuiTest.h"

#include "platform/ui/SystemSymbols.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UINavigationController.h"

#include <adwaita.h>

#include <vector>

using namespace quill::platform::ui;

namespace {

class NavigationTest : public GuiTest {};

// Records its life cycle.
class Recorder : public UIViewController {
public:
    // The log is borrowed, so the vector has to outlive each Recorder that points to it. The tests
    // declare it before the controllers, which makes it the last to be destroyed.
    explicit Recorder(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    void viewDidLoad() override { log_->push_back(name_ + " load"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + " will appear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + " did appear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + " will disappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + " did disappear"); }
    void viewWillTransitionToSize(CGSize size, const UIViewControllerTransitionCoordinator* c) override
    {
        // The cast cuts off the fraction, so a width of 799.6 is logged as "size 799". The base
        // class still gets the full size on the next line.
        log_->push_back(name_ + " size " + std::to_string(static_cast<int>(size.width)));
        UIViewController::viewWillTransitionToSize(size, c);
    }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

// The widgets packed into a header bar, in order (start box, title, end box).
std::vector<GtkWidget*> barButtons(GtkWidget* header)
{
    std::vector<GtkWidget*> found;
    // A std::function is needed because the lambda calls itself, which a lambda held in an auto
    // variable cannot do by name. It captures itself and the result list by reference, which is
    // fine since it does not outlive this call.
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
        // Stop at a button and do not look inside it. GtkMenuButton holds a toggle button of its
        // own, so walking on would count the same control twice.
        if (GTK_IS_BUTTON(w) || GTK_IS_MENU_BUTTON(w)) {
            found.push_back(w);
            return;
        }
        // Depth first in sibling order: everything inside the start box is listed before the
        // title, and the title before the end box. The label comparison in the bar test rests on
        // this.
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
            walk(c);
    };
    walk(header);
    return found;
}

} // namespace

TEST_F(NavigationTest, LifeCycleFollowsPushPopAndWindow)
{
    std::vector<std::string> log;
    auto first = std::make_shared<Recorder>("first", &log);
    auto navigation = std::make_shared<UINavigationController>(first);
    auto window = showWindow(navigation);
    // The comparison is for the whole log, so showing the window must load the view before the
    // first appearance and must not report a size change as well.
    EXPECT_EQ(log, (std::vector<std::string>{"first load", "first will appear", "first did appear"}));
    EXPECT_EQ(first->view()->window(), window.get());
    EXPECT_EQ(first->navigationController(), navigation.get());

    log.clear();
    auto second = std::make_shared<Recorder>("second", &log);
    navigation->pushViewController(second, true);
    // The covered controller hears that it will disappear before the new one has loaded its view.
    // The view of "second" is loaded by the push, not when the controller is created, and both
    // "did" calls come after both "will" calls.
    EXPECT_EQ(log, (std::vector<std::string>{"first will disappear", "second load", "second will appear",
                                             "first did disappear", "second did appear"}));
    EXPECT_EQ(navigation->topViewController(), second.get());
    // The covered view leaves the hierarchy although its controller stays on the stack, ready for
    // the way back.
    EXPECT_EQ(first->view()->superview(), nullptr);
    // An assertion and not an expectation, because front() on an empty vector below would be
    // undefined.
    ASSERT_EQ(navigation->backButtons().size(), 1u);

    // The back button pops.
    log.clear();
    // Emitting the signal runs the click handlers within this call, so the log can be compared
    // without turning the run loop.
    g_signal_emit_by_name(navigation->backButtons().front(), "clicked");
    // There is no second "first load": the view was kept while covered, and going back only makes
    // it appear again.
    EXPECT_EQ(log, (std::vector<std::string>{"second will disappear", "first will appear", "second did disappear",
                                             "first did appear"}));
    EXPECT_TRUE(navigation->backButtons().empty());

    // A new window size reaches the controller on screen.
    log.clear();
    window->setContentSize({800, 500});
    // The new size is reported after GTK has laid the window out, not from within setContentSize,
    // so wait for the first log entry.
    EXPECT_TRUE(waitUntil([&] { return !log.empty(); }));
    // rfind with position 0 tests for a prefix: "first size 800" gives 0, and a log line that
    // starts otherwise gives npos. The exact width is left open, since the content need not get
    // the full 800.
    EXPECT_EQ(log.front().rfind("first size ", 0), 0u);

    log.clear();
    window->close();
    // Closing must send both calls before it returns, as the loop is not turned in between.
    EXPECT_EQ(log, (std::vector<std::string>{"first will disappear", "first did disappear"}));
}

TEST_F(NavigationTest, BarShowsTheTopItemAndItsButtonsAct)
{
    auto editor = std::make_shared<UIViewController>();
    // The tags and the ampersand have a meaning in Pango markup, so this title would look
    // different if it were ever parsed.
    editor->setTitle("<b>x</b> & y.rtf");
    int undone = 0;
    // The action holds a reference to the counter, which is declared first and so outlives the
    // item.
    auto undo = UIBarButtonItem::initWithImage("arrow.uturn.backward", UIBarButtonItemStyle::Plain,
                                               [&](UIBarButtonItem&) { ++undone; });
    undo->setTitle("Undo");
    auto close = UIBarButtonItem::initWithTitle("Documents", UIBarButtonItemStyle::Plain, {});
    auto unknown = UIBarButtonItem::initWithImage("no.such.symbol", UIBarButtonItemStyle::Plain, {});
    // This symbol has no icon, so the title is what the button has to fall back on.
    unknown->setTitle("Odd");
    auto item = editor->navigationItem();
    // The space takes room but adds no labelled button, so the label list at the end of the test
    // goes straight from "Documents" to "Lead".
    item->setLeftBarButtonItems({close, UIBarButtonItem::fixedSpaceItemOfWidth(20)});
    item->setRightBarButtonItems({undo, unknown});
    auto navigation = std::make_shared<UINavigationController>(editor);
    auto window = showWindow(navigation);

    // The title is plain text in the bar.
    GtkWidget* title = adw_header_bar_get_title_widget(ADW_HEADER_BAR(navigation->navigationBar()));
    ASSERT_TRUE(title);
    // The label has to be the first child of the title widget, because centre groups are placed
    // inside that same widget later in the test.
    GtkWidget* label = gtk_widget_get_first_child(title);
    ASSERT_TRUE(GTK_IS_LABEL(label));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "<b>x</b> & y.rtf");
    EXPECT_FALSE(gtk_label_get_use_markup(GTK_LABEL(label)));

    // Symbols map to installed icons; a symbol with no icon shows its title as text.
    EXPECT_EQ(undo->shownIconName(), "edit-undo-symbolic");
    EXPECT_STREQ(gtk_button_get_icon_name(GTK_BUTTON(undo->button())), "edit-undo-symbolic");
    EXPECT_EQ(unknown->shownIconName(), "");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(unknown->button())), "Odd");
    EXPECT_TRUE(gtk_widget_is_ancestor(undo->widget(), navigation->navigationBar()));
    EXPECT_TRUE(gtk_widget_is_ancestor(close->widget(), navigation->navigationBar()));

    // A click runs the action; a disabled item does nothing.
    g_signal_emit_by_name(undo->button(), "clicked");
    EXPECT_EQ(undone, 1);
    undo->setEnabled(false);
    EXPECT_FALSE(gtk_widget_get_sensitive(undo->widget()));
    // An insensitive widget stops input from the user, but this press comes from code. The count
    // staying at 1 shows that the disabled state holds on this path too.
    undo->press();
    EXPECT_EQ(undone, 1);

    // Changing the item redraws the bar.
    item->setRightBarButtonItems({unknown});
    // The test still holds the item and so its widget can be asked for, although the bar no longer
    // contains it.
    EXPECT_FALSE(gtk_widget_is_ancestor(undo->widget(), navigation->navigationBar()));
    auto buttons = barButtons(navigation->navigationBar());
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), unknown->button()), buttons.end());

    // Groups: leading after the left items, centre next to the title, trailing at the end.
    auto lead = UIBarButtonItem::initWithTitle("Lead", UIBarButtonItemStyle::Plain, {});
    auto mid = UIBarButtonItem::initWithTitle("Mid", UIBarButtonItemStyle::Plain, {});
    auto tail = UIBarButtonItem::initWithTitle("Tail", UIBarButtonItemStyle::Plain, {});
    item->setLeadingItemGroups({UIBarButtonItemGroup::fixedGroupWithRepresentativeItem(nullptr, {lead})});
    item->setCenterItemGroups({UIBarButtonItemGroup::movableGroupWithCustomizationIdentifier("c", nullptr, {mid})});
    // The second argument decides whether an optional group starts out in the bar. Group "t"
    // passes true and shows "Tail"; group "h" passes false, so "Hidden" must be missing from the
    // labels below.
    item->setTrailingItemGroups(
        {UIBarButtonItemGroup::optionalGroupWithCustomizationIdentifier("t", true, nullptr, {tail}),
         UIBarButtonItemGroup::optionalGroupWithCustomizationIdentifier("h", false, nullptr,
                                                                        {UIBarButtonItem::initWithTitle("Hidden", UIBarButtonItemStyle::Plain, {})})});
    // Fetch the title widget again, since the pointer taken before the item changed need not be
    // the one the bar uses now.
    title = adw_header_bar_get_title_widget(ADW_HEADER_BAR(navigation->navigationBar()));
    EXPECT_TRUE(gtk_widget_is_ancestor(mid->widget(), title));
    EXPECT_TRUE(gtk_widget_is_ancestor(lead->widget(), navigation->navigationBar()));
    EXPECT_TRUE(gtk_widget_is_ancestor(tail->widget(), navigation->navigationBar()));
    buttons = barButtons(navigation->navigationBar());
    // GTK returns null for a button without a text label, such as one with an icon, and building a
    // std::string from null is undefined. Such buttons give an empty string and are dropped by the
    // loop.
    auto labelOf = [](GtkWidget* b) { return std::string(gtk_button_get_label(GTK_BUTTON(b)) ? gtk_button_get_label(GTK_BUTTON(b)) : ""); };
    std::vector<std::string> labels;
    // The type check comes first because barButtons also returns menu buttons, and a GtkMenuButton
    // is not a GtkButton, so the cast in labelOf would be wrong for it.
    for (GtkWidget* b : buttons)
        if (GTK_IS_BUTTON(b) && !labelOf(b).empty())
            labels.push_back(labelOf(b));
    // The order covers the placement rules in one comparison: left items, leading group, centre
    // group, trailing group, right items. The trailing group therefore stands before "Odd", not
    // after it.
    EXPECT_EQ(labels, (std::vector<std::string>{"Documents", "Lead", "Mid", "Tail", "Odd"}));
}

TEST_F(NavigationTest, EverySymbolOfTheTableHasAnInstalledIcon)
{
    std::size_t count = 0;
    const char* const* symbols = knownSymbols(&count);
    // With an empty table the loop below would pass without checking anything, so a minimum size
    // is required first.
    ASSERT_GT(count, 50u);
    // An expectation lets the loop go on after a failure, so one run names each symbol that lacks
    // an icon.
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_TRUE(isIconInstalled(iconNameForSymbol(symbols[i]))) << symbols[i] << " -> " << iconNameForSymbol(symbols[i]);
    EXPECT_EQ(iconNameForSymbol("doc.badge.gearshape"), "document-properties-symbolic");
    // An unknown symbol gives an empty name and not a substitute icon. An item can then tell that
    // it must show its title.
    EXPECT_EQ(iconNameForSymbol("nothing"), "");
}

TEST_F(NavigationTest, AlertShowsPlainTextAndTheHookChoosesAnAction)
{
    auto presenter = std::make_shared<UIViewController>();
    auto window = showWindow(presenter);
    std::vector<std::string> chosen;
    auto alert = UIAlertController::alertControllerWithTitle("Delete <i>draft</i>?", "File a_b & c.rtf",
                                                             UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyle::Cancel,
                                                    [&](UIAlertAction& a) { chosen.push_back(a.title()); }));
    // The alert is captured by reference: a copied shared_ptr would let the alert's own action
    // keep the alert alive. The text recorded depends on whether the alert still has a presenter
    // when the handler runs.
    alert->addAction(UIAlertAction::actionWithTitle("Delete_All", UIAlertActionStyle::Destructive, [&](UIAlertAction& a) {
        chosen.push_back(a.title() + (alert->presentingViewController() ? " still presented" : " after dismissal"));
    }));
    alert->addTextFieldWithConfigurationHandler([](UITextField& field) {
        field.setPlaceholder("Page");
        field.setKeyboardType(UIKeyboardType::NumberPad);
    });
    bool presented = false;
    presenter->presentViewController(alert, true, [&] { presented = true; });
    EXPECT_FALSE(presented); // the completion comes at the next turn
    EXPECT_TRUE(waitUntil([&] { return presented; }));
    EXPECT_EQ(presenter->presentedViewController(), alert);

    AdwMessageDialog* dialog = alert->dialog();
    ASSERT_TRUE(dialog);
    EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "Delete <i>draft</i>?");
    EXPECT_FALSE(adw_message_dialog_get_heading_use_markup(dialog));
    EXPECT_STREQ(adw_message_dialog_get_body(dialog), "File a_b & c.rtf");
    EXPECT_FALSE(adw_message_dialog_get_body_use_markup(dialog));
    // Response names count the actions in the order they were added, from 0, so "Delete_All" is
    // "action1". A response label treats a single underscore as a mnemonic mark, so it is doubled
    // here to show as one.
    EXPECT_STREQ(adw_message_dialog_get_response_label(dialog, "action1"), "Delete__All");
    EXPECT_EQ(adw_message_dialog_get_response_appearance(dialog, "action1"), ADW_RESPONSE_DESTRUCTIVE);
    // The action with the Cancel style is what closing the dialog without a choice stands for,
    // here the first one added.
    EXPECT_STREQ(adw_message_dialog_get_close_response(dialog), "action0");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window->gtkWindow());
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(alert->textFields()[0]->placeholder(), "Page");
    EXPECT_EQ(gtk_entry_get_input_purpose(alert->textFields()[0]->entry()), GTK_INPUT_PURPOSE_DIGITS);
    EXPECT_TRUE(gtk_widget_is_ancestor(alert->textFields()[0]->widget(), GTK_WIDGET(dialog)));

    // A title that matches no action answers false and leaves the alert up, as the next call still
    // finds it.
    EXPECT_FALSE(alert->chooseAction("Nothing"));
    // The choice is made by the title as the caller gave it, with one underscore, not by the
    // escaped label in the dialog.
    EXPECT_TRUE(alert->chooseAction("Delete_All"));
    // Dismissal comes before the handler, so a handler could present something else at once. Both
    // have happened by the time chooseAction returns.
    EXPECT_EQ(chosen, std::vector<std::string>{"Delete_All after dismissal"});
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_EQ(alert->dialog(), nullptr);
    settle();
}

TEST_F(NavigationTest, PresentationStylesShowAndDismissWithCompletion)
{
    std::vector<std::string> log;
    auto presenter = std::make_shared<Recorder>("presenter", &log);
    auto window = showWindow(presenter);
    // The two flags are independent. OverCurrentContext is false for both: it shares the
    // presenter's window, yet the presenter does not disappear beneath it.
    struct Case {
        UIModalPresentationStyle style;
        bool ownWindow;
        bool presenterDisappears;
    };
    const Case cases[] = {
        {UIModalPresentationStyle::FormSheet, true, false},
        {UIModalPresentationStyle::FullScreen, false, true},
        {UIModalPresentationStyle::OverCurrentContext, false, false},
    };
    for (const Case& c : cases) {
        // Without this, the "presenter did disappear" from the FullScreen pass would still be
        // found in the OverCurrentContext pass.
        log.clear();
        auto sheet = std::make_shared<Recorder>("sheet", &log);
        sheet->setModalPresentationStyle(c.style);
        // A null completion is allowed. The checks follow without a wait, so the presentation
        // itself has to take effect before the call returns.
        presenter->presentViewController(sheet, true, nullptr);
        EXPECT_EQ(sheet->presentingViewController(), presenter.get());
        bool inPresenterWindow = sheet->view()->window() == window.get();
        EXPECT_EQ(inPresenterWindow, !c.ownWindow) << static_cast<int>(c.style);
        if (c.ownWindow) {
            ASSERT_TRUE(sheet->view()->window());
            EXPECT_EQ(gtk_window_get_transient_for(sheet->view()->window()->gtkWindow()), window->gtkWindow());
            EXPECT_TRUE(gtk_window_get_modal(sheet->view()->window()->gtkWindow()));
        }
        bool presenterGone = std::find(log.begin(), log.end(), "presenter did disappear") != log.end();
        EXPECT_EQ(presenterGone, c.presenterDisappears) << static_cast<int>(c.style);

        // A second presentation is refused while one is up.
        auto other = std::make_shared<UIViewController>();
        presenter->presentViewController(other, false, nullptr);
        // The refusal is silent: the call returns normally and the first sheet stays the presented
        // one.
        EXPECT_EQ(presenter->presentedViewController(), sheet);

        bool dismissed = false;
        // The sheet dismisses itself, which clears the presenter's link at once; the completion
        // follows later. Waiting for it below also keeps the captured flag alive until it has been
        // set.
        sheet->dismissViewControllerAnimated(true, [&] { dismissed = true; });
        EXPECT_EQ(presenter->presentedViewController(), nullptr);
        EXPECT_EQ(sheet->view()->superview(), nullptr);
        EXPECT_TRUE(std::find(log.begin(), log.end(), "sheet did disappear") != log.end());
        EXPECT_TRUE(waitUntil([&] { return dismissed; }));
        // After FullScreen the presenter has to be back on screen, as the next pass presents from
        // it again.
        EXPECT_TRUE(presenter->isVisible());
    }
}
