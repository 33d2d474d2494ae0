/*
 * Presents the statistics and name generator sheets over a real GTK window and checks what their
 * widgets show. The fixture keeps one root controller in that window; a test presents a panel from
 * it, lets the sheet helper find and photograph what is on screen, works the controls, and ends by
 * pressing Done. That last step waits until the root presents nothing, which matters where one
 * test presents a panel twice. Results arrive through the main loop, so the tests wait for a
 * condition before they read a value.
 */
#include "GuiTest.h"

#include "pickers/NameGeneratorController.h"
#include "pickers/StatisticsController.h"
#include "pickers/ToolPanels.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIPasteboard.h"

#include <cstdlib>
#include <sstream>

using namespace quill;
namespace ui = quill::platform::ui;

namespace {

class ToolPanelsTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip or failure in the base set-up only returns from that function, so it is asked
        // about here before any widget is made.
        if (IsSkipped() || HasFailure())
            return;
        root = std::make_shared<ui::UIViewController>();
        window = showWindow(root, {800, 700});
    }

    // The presented sheet on screen and laid out, as a person sees it: its picture is not blank.
    ui::UINavigationController& sheet(const char* screenshot)
    {
        auto* navigation = dynamic_cast<ui::UINavigationController*>(root->presentedViewController().get());
        EXPECT_TRUE(navigation);
        EXPECT_TRUE(waitUntil([&] { return navigation->view()->window() && gtk_widget_get_mapped(navigation->view()->widget()); }));
        // A mapped widget need not have drawn its first frame yet, so the picture is taken a
        // little later.
        settle(0.2);
        auto image = navigation->view()->snapshotImage();
        // A sheet painted in one flat colour would give a count near 1; smoothed text and controls
        // bring many shades.
        EXPECT_TRUE(image && distinctColours(*image) > 20);
        if (const char* dir = std::getenv("QUILL_SCREENSHOT_DIR"))
            EXPECT_TRUE(navigation->view()->writeSnapshotToPNG(std::string(dir) + "/" + screenshot));
        return *navigation;
    }

    void pressDoneAndWaitForDismissal(ui::UIViewController& panel)
    {
        // An ASSERT leaves only this helper, so after a missing button the calling test carries
        // on.
        auto done = panel.navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(done);
        EXPECT_EQ(done->systemItem(), ui::UIBarButtonSystemItem::Done);
        done->press();
        EXPECT_TRUE(waitUntil([&] { return !root->presentedViewController(); }));
    }

    std::shared_ptr<ui::UIViewController> root;
    std::shared_ptr<ui::UIWindow> window;
};

// A person flips a switch (GTK's own signal, as a click sends).
void flip(const std::shared_ptr<ui::UISwitch>& control)
{
    // The new state is the opposite of the present one. Two flips therefore ask for the first
    // state again, which is how the name test tries to turn female off.
    GtkSwitch* toggle = GTK_SWITCH(control->contentWidget());
    gtk_switch_set_active(toggle, !gtk_switch_get_active(toggle));
}

} // namespace

TEST_F(ToolPanelsTest, StatisticsShowTheFiguresOfTheText)
{
    // In the first text the 12 characters are ten letters, a space and a full stop, so the closing
    // line feeds are not counted. The figure without spaces is 10, the letters alone, and 10 / 2
    // words gives 5.00. The empty text has nothing to divide by, and its averages must read 0.00.
    const struct {
        const char* text;
        const char* labels[StatisticsController::LabelCount];
    } cases[] = {
        {"Hello world.\n\n\n",
         {"Words: 2", "Approx. Syllables: 3", "Sentences: 1", "Lines: 1", "Chars: 12", "Chars (no spaces): 10",
          "Avg. Word Length: 5.00", "Avg. Words Per Sentence: 2.00", "Reading Time: Not even a minute!",
          "K. Reading Ease: 77", "Smog Index: 3", "Readibility Index: 3"}},
        {"",
         {"Words: 0", "Approx. Syllables: 0", "Sentences: 0", "Lines: 0", "Chars: 0", "Chars (no spaces): 0",
          "Avg. Word Length: 0.00", "Avg. Words Per Sentence: 0.00", "Reading Time: Not even a minute!",
          "K. Reading Ease: 0", "Smog Index: 0", "Readibility Index: 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto panel = presentStatistics(*root, c.text);
        auto& navigation = sheet(*c.text ? "statistics.png" : "statistics-empty.png");
        EXPECT_EQ(panel->title(), "Statistics");
        EXPECT_EQ(navigation.modalPresentationStyle(), ui::UIModalPresentationStyle::FormSheet);
        // The figures come after the sheet is shown; the stopped indicator is the sign that the
        // labels can be read.
        ASSERT_TRUE(waitUntil([&] { return !panel->statsCalculatingIndicator()->isAnimating(); }));
        // The order must be that of the expected labels in the table, since both are read with one
        // index.
        const std::shared_ptr<ui::UILabel> labels[] = {
            panel->words(), panel->syllables(), panel->sentences(), panel->lines(), panel->characters(),
            panel->charactersnospaces(), panel->avgwordlength(), panel->avgwordssentence(), panel->readingtime(),
            panel->readingEase(), panel->smogIndex(), panel->automatedReadability()};
        for (std::size_t i = 0; i < StatisticsController::LabelCount; ++i) {
            EXPECT_EQ(labels[i]->text(), c.labels[i]);
            EXPECT_STREQ(gtk_label_get_text(labels[i]->label()), c.labels[i]);
            EXPECT_TRUE(gtk_widget_get_mapped(labels[i]->widget())) << i;
        }
        EXPECT_FALSE(gtk_widget_get_visible(panel->statsCalculatingIndicator()->widget()));
        pressDoneAndWaitForDismissal(*panel);
    }
}

TEST_F(ToolPanelsTest, StatisticsOfTenMegabytes)
{
    std::string text;
    // The sentence has 45 bytes and 9 words. The loop ends at 222223 copies, 10000035 bytes, for
    // which the label must say 2000007 words.
    while (text.size() < 10'000'000)
        text += "The quick brown fox jumps over the lazy dog. ";
    auto panel = presentStatistics(*root, text);
    ASSERT_TRUE(waitUntil([&] { return !panel->statsCalculatingIndicator()->isAnimating(); }, 60));
    EXPECT_EQ(panel->words()->text(), "Words: " + std::to_string(text.size() / 45 * 9));
    pressDoneAndWaitForDismissal(*panel);
}

TEST_F(ToolPanelsTest, NameGeneratorAsAPersonUsesIt)
{
    auto panel = presentNameGenerator(*root);
    sheet("name-generator-start.png");
    EXPECT_EQ(panel->title(), "Name Generator");

    // At start: English and male.
    for (long tag = NameGeneratorController::Female; tag <= NameGeneratorController::SciFi; ++tag)
        EXPECT_EQ(panel->switchWithTag(tag)->isOn(), tag == NameGeneratorController::English || tag == NameGeneratorController::Male)
            << tag;

    // Choosing female turns male off; turning female off again keeps it chosen.
    flip(panel->femaleButton());
    EXPECT_TRUE(panel->femaleButton()->isOn());
    EXPECT_FALSE(panel->maleButton()->isOn());
    flip(panel->femaleButton());
    EXPECT_TRUE(panel->femaleButton()->isOn());
    EXPECT_TRUE(panel->isFemale());

    // A last name typed and ended with a line feed is held; alliteration on.
    auto last = panel->lastNameLabel();
    // The field has to hold the focus before text is typed into it.
    ASSERT_TRUE(last->becomeFirstResponder());
    last->typeText("smith");
    last->typeText("\n");
    ASSERT_TRUE(waitUntil([&] { return !last->isEditing(); }));
    EXPECT_EQ(last->text(), "smith");
    EXPECT_EQ(panel->holdLast(), "smith");
    flip(panel->switchWithTag(NameGeneratorController::Alliteration));

    // The held name starts with a small s and still has to match a first name with a capital S.
    // Only one fits, so all five lines are the same.
    panel->generateNames()->press();
    std::istringstream lines(panel->nameListView()->text());
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_EQ(line, "Sophie smith"); // the one English female name with an S
    EXPECT_EQ(count, 5);

    panel->namesCopyButton()->press();
    EXPECT_EQ(ui::UIPasteboard::generalPasteboard().string(), panel->nameListView()->text());
    sheet("name-generator.png");

    // Clearing the field drops the held name; with no origin there is only the message.
    ASSERT_TRUE(last->becomeFirstResponder());
    // The text is deleted in the GTK widget itself, where -1 means up to the end. The held name is
    // looked at only once the field has given up the focus.
    gtk_editable_delete_text(GTK_EDITABLE(last->contentWidget()), 0, -1);
    last->resignFirstResponder();
    EXPECT_FALSE(panel->holdLast());
    // English has been on since the start, so this flip leaves no language chosen.
    flip(panel->switchWithTag(NameGeneratorController::English));
    panel->generateNames()->press();
    EXPECT_EQ(panel->nameListView()->text(), "Please, select one or more languages.");

    pressDoneAndWaitForDismissal(*panel);
}
