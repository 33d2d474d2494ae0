/*
 * Drives the editors of three variants against a page that answers from prepared replies, and
 * checks what they send to it and what state they keep. The usual path is to note how many scripts
 * the page has seen, call an editor method, move the virtual clock past any delay, and compare the
 * scripts sent since then. Settings, the current device, the main screen, the per-variant state
 * and the speech hooks are shared by the whole process, so tests set them before the call that
 * reads them, and rows in a loop start from what the row before left behind. The slider and speech
 * rate tests need no page and work on plain values.
 */
#include "EditorFixture.h"

#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/media/SpeechSynthesizer.h"

#include <cmath>
#include <limits>

// The editors' pages on the scripted page: the virtual page height, the counter and its buttons,
// the jump dialog, the ruler and paper margins, the bar on a size change, the modes and read
// aloud.
namespace quill::editor {
namespace {

using platform::ui::WRRangeSliderState;

// Adds to the base fixture the resets this suite needs, because its tests change state that
// outlives a single editor.
class WebEditorPagesTest : public WebEditorControllerTest {
protected:
    void SetUp() override
    {
        WebEditorControllerTest::SetUp();
        // This state belongs to a variant and not to one editor: the pinch test writes the zoom
        // here and reads it back through the editor. Without the reset, a zoom left by one test
        // would be the starting value of the next.
        for (auto variant : {EditorVariant::Text, EditorVariant::LKText, EditorVariant::LKOutline})
            classState(variant) = EditorClassState{};
    }
    void TearDown() override
    {
        // The split-window profile, the sink factory and the input language are static, so they
        // are put back here before the base fixture takes down its own part. A sink factory left
        // in place would hand the next test's speech to a buffer of this one.
        WebEditorController::multitaskingProfile().reset();
        platform::media::AVSpeechSynthesizer::setSinkFactory(nullptr);
        platform::media::AVSpeechSynthesizer::setInputLanguage(std::nullopt);
        WebEditorControllerTest::TearDown();
    }
    // Returns an editor whose page has been opened, which the tests that count scripts rely on.
    // The toolbar table uses make alone, since it only looks at names and flags.
    std::shared_ptr<WebEditorController> opened(EditorVariant variant)
    {
        auto editor = make(variant);
        openPage(*editor);
        return editor;
    }
};

// The expected numbers follow 792 + top + bottom, cut to a whole number, minus 59, where a margin
// that is missing or 0 counts as 1. Two margins of 2.54 give 797.08, so 797 - 59 = 738; none
// stored gives 794 - 59 = 735; 5 and 0 give 798 - 59 = 739. The A4 row gives the same 738 as the
// row without a paper.
TEST_F(WebEditorPagesTest, TheVirtualPageHeightIsLetterPlusTheVerticalMarginsWhateverThePaper)
{
    // A height of 0 in a row means that no exact result is fixed and only a positive one is
    // required. That row stores a NaN and 1e30, a sum that cannot be turned into an int directly.
    struct Row {
        std::optional<double> top, bottom;
        const char* paper;
        int height;
    } rows[] = {
        {2.54, 2.54, nullptr, 738}, {std::nullopt, std::nullopt, nullptr, 735}, {0.0, 0.0, nullptr, 735},
        {5.0, 0.0, nullptr, 739},   {2.54, 2.54, "A4", 738},                      {std::nan(""), 1e30, nullptr, 0},
    };
    for (const auto& row : rows) {
        auto defaults = fd::UserDefaults::standardUserDefaults();
        // The settings live on from row to row, and a row without a margin needs the key to be
        // absent, not merely overwritten.
        defaults->removeObjectForKey("vellumixPageMarginTop");
        defaults->removeObjectForKey("vellumixPageMarginBottom");
        if (row.top)
            defaults->setDouble(*row.top, "vellumixPageMarginTop");
        if (row.bottom)
            defaults->setDouble(*row.bottom, "vellumixPageMarginBottom");
        if (row.paper)
            defaults->setString(row.paper, "defaultPageSize");
        TextViewController editor;
        editor.updateEditorPageSize();
        if (row.height)
            EXPECT_EQ(editor.currentEditorPageHeight(), row.height) << row.top.value_or(-1);
        else
            EXPECT_GT(editor.currentEditorPageHeight(), 0); // a huge margin: a defined, positive height
    }
    // The lookup goes by the paper's name, orientation included; with no name the answer has the
    // height of Letter, 792.
    EXPECT_EQ(WebEditorController::sizeFromPageSize(std::string("A5 Landscape")).width, 595.44);
    EXPECT_EQ(WebEditorController::sizeFromPageSize(std::nullopt).height, 792);
}

// Current page is offset / page height + 1 and the total is scroll height / page height, both
// rounded down and kept at 1 or more. For 738, 2000 and 1200 that gives 1 + 1 = 2 of 2, as the
// started third page is not counted. A height of 700 would give 0 pages and is raised to 1.
// Offsets of -5000 and 2^40 end at pages 1 and 100, so the arithmetic must hold 64-bit offsets. Up
// is enabled past page 1, down before the last page.
TEST_F(WebEditorPagesTest, TheCounterShowsThePageOfTheScrollOffsetBetweenOneAndTheTotal)
{
    // p is the virtual page height; height and offset are the scroll values the page would report.
    // The last row has a page height of 0, which must not end in a division by zero: it expects
    // page 1 of 1 with both buttons off.
    struct Row {
        std::int32_t p;
        std::int64_t height, offset;
        std::int32_t current, total;
        bool up, down;
    } rows[] = {
        {738, 2000, 1200, 2, 2, true, false}, {738, 700, 0, 1, 1, false, false},       {738, 73800, 0, 1, 100, false, true},
        {738, 73800, 36 * 738, 37, 100, true, true}, {738, 73800, -5000, 1, 100, false, true}, {738, 73800, INT64_C(1) << 40, 100, 100, true, false},
        {0, 2000, 1200, 1, 1, false, false},
    };
    auto editor = opened(EditorVariant::Text);
    for (const auto& row : rows) {
        editor->setCurrentEditorPageHeight(row.p);
        editor->setEditorScroll(row.offset, row.height);
        // Several rows in a row expect a total of 100, so the old total is wiped to make sure that
        // this call computes it anew.
        editor->totalPagesNumber = 0;
        editor->updatePageUpDownControl();
        EXPECT_EQ(editor->currentPageNumber, row.current) << row.offset;
        EXPECT_EQ(editor->totalPagesNumber, row.total) << row.offset;
        EXPECT_EQ(editor->pageNumberText, std::to_string(row.current));
        EXPECT_EQ(editor->pageUpEnabled, row.up) << row.offset;
        EXPECT_EQ(editor->pageDownEnabled, row.down) << row.offset;
        EXPECT_FALSE(editor->pageUpDownViewHidden);
    }
    EXPECT_GE(editor->currentEditorPageHeight(), 1); // a height of 0 became 1
}

// On a phone the rich-text editor hides the panel in landscape only, the outline editor hides it
// both ways, and the LK text editor is checked in portrait, where it hides it.
TEST_F(WebEditorPagesTest, ThePanelIsHiddenOnPhonesAsEachEditorSays)
{
    struct Row {
        EditorVariant variant;
        bool landscape, hidden;
    } rows[] = {
        {EditorVariant::Text, true, true},    {EditorVariant::Text, false, false},   {EditorVariant::LKText, false, true},
        {EditorVariant::LKOutline, false, true}, {EditorVariant::LKOutline, true, true},
    };
    for (const auto& row : rows) {
        auto editor = opened(row.variant);
        // The device turns into a phone only after the editor has been opened as on a tablet, and
        // goes back to Pad at the end of the row. The check in between is an EXPECT, which does
        // not leave the loop, so the device is put back even when a row fails.
        ui::UIDevice::currentDevice().setUserInterfaceIdiom(ui::UIUserInterfaceIdiom::Phone);
        editor->isOrientationLandscape = row.landscape;
        editor->updatePageUpDownControl();
        EXPECT_EQ(editor->pageUpDownViewHidden, row.hidden) << static_cast<int>(row.variant) << row.landscape;
        ui::UIDevice::currentDevice().setUserInterfaceIdiom(ui::UIUserInterfaceIdiom::Pad);
    }
}

// Presses that follow each other quickly count as one: the move is made after a short delay, and
// the number shown afterwards must fit the single move.
TEST_F(WebEditorPagesTest, QuickPageDownsMoveOnePageAndPageUpOnTheLastPageShowsTheOneBefore)
{
    auto editor = opened(EditorVariant::Text);
    auto& page = pageOf(*editor);
    editor->setCurrentEditorPageHeight(738);
    editor->setEditorScroll(0, 73800);
    editor->updatePageUpDownControl();
    // Scripts seen so far; sentSince uses this index to leave out what opening the page and the
    // first counter update sent.
    auto from = page.scripts().size();
    for (int i = 0; i < 3; ++i) {
        // The presses come at 0, 0.03 and 0.06 seconds, closer together than the delay. The 0.2
        // seconds after the loop let the pending move run, and one page of 738 is expected, not
        // three.
        editor->pageDownButton();
        clock->advance(0.03);
    }
    clock->advance(0.2);
    auto sent = sentSince(page, from);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "document.getElementById('content').scrollTop =738;"), 1);
    EXPECT_EQ(editor->currentPageNumber, 2);

    // The last page, not at a page's top: up goes to that page's top and shows total - 1.
    editor->setEditorScroll(99 * 738 + 100, 73800);
    editor->updatePageUpDownControl();
    // The offset 99 * 738 + 100 = 73162 lies 100 points into page 100. The assertion stops the
    // test here if that is not the page, as the numbers below depend on it.
    ASSERT_EQ(editor->currentPageNumber, 100);
    from = page.scripts().size();
    editor->pageUpButton();
    clock->advance(0.2);
    // 73062 is 99 * 738, the top of page 100, so the scroll moves by only 100 points while the
    // counter already reads 99.
    EXPECT_TRUE(sentInOrder(sentSince(page, from), {"document.getElementById('content').scrollTop =73062;"}));
    EXPECT_EQ(editor->pageNumberText, "99");

    // The LK pages scroll their window.
    auto lk = opened(EditorVariant::LKText);
    // The arithmetic is the same as for the rich-text editor, with page two at 738; only the
    // script that carries the offset differs.
    lk->setCurrentEditorPageHeight(738);
    lk->setEditorScroll(0, 7380);
    lk->updatePageUpDownControl();
    from = pageOf(*lk).scripts().size();
    lk->pageDownButton();
    clock->advance(0.2);
    EXPECT_TRUE(sentInOrder(sentSince(pageOf(*lk), from), {"tinymce.activeEditor.getWin().scrollTo(0, 738);"}));
}

// A page number n scrolls to (n - 1) * 738, so 3 gives 1476. An entry too large for the offset is
// held at 2147483647, the largest 32-bit value, and the page itself stops at its end. Empty, zero,
// signed and lettered entries scroll nothing, yet they still end the dialog and refresh the total.
TEST_F(WebEditorPagesTest, TheJumpTakesDigitsOnlyAndGoesToTheEndPastTheLastPage)
{
    struct Row {
        const char* entry;
        const char* script; // nullptr: nothing scrolled
    } rows[] = {
        {"", nullptr},
        {"0", nullptr},
        {"-3", nullptr},
        {"abc", nullptr},
        {"3", "document.getElementById('content').scrollTop =1476;"},
        {"99999999999", "document.getElementById('content').scrollTop =2147483647;"},
    };
    auto editor = opened(EditorVariant::Text);
    auto& page = pageOf(*editor);
    editor->setCurrentEditorPageHeight(738);
    // The height arrives as text, and 3690 / 738 makes the five pages that each row expects,
    // including those whose entry is refused.
    page.answer("document.getElementById('content').scrollHeight", std::string("3690"));
    for (const auto& row : rows) {
        auto from = page.scripts().size();
        // Set by hand for each row, so that finding it false afterwards proves that this call
        // cleared it.
        editor->isDisplayingAlert = true;
        editor->jumpToPageEntered(row.entry);
        clock->advance(0.2);
        EXPECT_FALSE(editor->isDisplayingAlert);
        EXPECT_EQ(editor->totalPagesNumber, 5);
        auto sent = sentSince(page, from);
        // For a refused entry it is not enough that one particular offset is missing, so the row
        // looks for a scroll to anywhere.
        bool scrolled = std::any_of(sent.begin(), sent.end(), [](const std::string& s) { return s.find("scrollTop =") != std::string::npos; });
        if (row.script)
            EXPECT_TRUE(sentInOrder(sent, {row.script})) << row.entry;
        else
            EXPECT_FALSE(scrolled) << row.entry;
    }
    // A page that never answers: the dialog still ends, within the time limit.
    page.setUnresponsive(true);
    // Reaching the next line is the check: a call that waited for the answer without a limit would
    // hang the test here.
    editor->jumpToPageEntered("2");
    page.setUnresponsive(false);
}

// The answer must be exactly two numbers joined by one underscore, offset first and height second.
// One number, letters, three parts or an empty part leave both stored values as they were, never
// just one of them changed.
TEST_F(WebEditorPagesTest, TheLKScrollAnswerIsTakenOnlyWhenItIsTwoNumbers)
{
    auto editor = opened(EditorVariant::LKText);
    auto& page = pageOf(*editor);
    // The prepared answer is found by the text of the script, so this must match what the editor
    // sends to the letter, spaces and semicolon included.
    const std::string query = "tinymce.DOM.getViewPort(tinymce.activeEditor.getWin()).y +'_'+ tinymce.activeEditor.getBody().scrollHeight;";
    // Known values that no answer in the loop contains in both places, so a half-applied answer
    // such as 7_ would show up.
    editor->setEditorScroll(10, 20);
    for (const char* answer : {"5", "a_b", "1_2_3", "_", "7_"}) {
        page.answer(query, std::string(answer));
        editor->updateEditorScrollHeightAndOffset();
        EXPECT_EQ(editor->editorScrollOffset(), 10) << answer;
        EXPECT_EQ(editor->editorscrollHeight(), 20) << answer;
    }
    page.answer(query, std::string("1476_73800"));
    editor->updateEditorScrollHeightAndOffset();
    EXPECT_EQ(editor->editorScrollOffset(), 1476);
    EXPECT_EQ(editor->editorscrollHeight(), 73800);
}

// The first flag starts a drag and the second ends it; the handle is placed only at the end. From
// 600 a move of 2000 would pass the lower bound and stops at 932, and a move of -5000 from there
// stops at 215.
TEST_F(WebEditorPagesTest, ThePalmHandleStaysInItsBandAndTakesTheCounterAlong)
{
    auto editor = opened(EditorVariant::Text);
    editor->isOrientationLandscape = false;
    editor->movePalmRejectionLayer(true, false, 0);
    editor->movePalmRejectionLayer(false, false, 2000); // a move changes nothing
    EXPECT_EQ(editor->palmRejectionHandleY, 600);
    editor->movePalmRejectionLayer(false, true, 2000);
    EXPECT_EQ(editor->palmRejectionHandleY, 932);
    // The layer and the counter follow the handle at fixed distances: 932 + 47 = 979 and 932 - 246
    // = 686.
    EXPECT_EQ(editor->palmRejectionLayerY, 979);
    EXPECT_EQ(editor->pageUpDownViewFrame.origin.y, 686);
    editor->movePalmRejectionLayer(true, false, 0);
    editor->movePalmRejectionLayer(false, true, -5000);
    EXPECT_EQ(editor->palmRejectionHandleY, 215);
}

// ---- The ruler and the paper margins ---------------------------------------------------------

TEST_F(WebEditorPagesTest, TheRulerStylesThePageScaledAndReportsInInches)
{
    // Both margins are stored before the editor is made, so the ruler starts from them. The sheet
    // is 21.59 cm wide.
    auto defaults = fd::UserDefaults::standardUserDefaults();
    defaults->setDouble(2.54, "vellumixPageMarginLeft");
    defaults->setDouble(2.54, "vellumixPageMarginRight");
    ui::UIDevice::currentDevice().setOrientation(ui::UIDeviceOrientation::Portrait);
    auto editor = opened(EditorVariant::Text);
    auto& page = pageOf(*editor);
    editor->isOrientationLandscape = false;
    // Screen size and view width are given by hand because the margins are scaled to the view: at
    // this width 2.54 cm is sent as 2.30cm, while the ruler keeps the unscaled value.
    editor->currentAppScreenSize = {1024, 1366};
    editor->viewWidth = 1024;
    auto from = page.scripts().size();
    editor->updateRulerMarginValues();
    // The upper handle marks where the right margin begins, measured from the left edge: 21.59 -
    // 2.54 = 19.05.
    EXPECT_NEAR(editor->rulerUpperValue, 19.05, 1e-9);
    // The two assignments form a single script, as the string literals are joined; splitting them
    // into two calls would fail here.
    EXPECT_TRUE(sentInOrder(sentSince(page, from), {"document.getElementById('content').style.marginLeft='2.30cm';"
                                                    "document.getElementById('content').style.marginRight='2.30cm';"}));
    // Both figures are handle positions in inches, so the right one is 19.05 / 2.54 = 7.5 from the
    // left edge and not the 1 inch of margin itself.
    EXPECT_EQ(editor->topAlertBarText, "Margin Left 1.0 - Margin Right 7.5");

    // A stored 0 on the right is a real value for this editor and must reach the page as 0.00cm,
    // not as the default margin.
    defaults->setDouble(0, "vellumixPageMarginRight");
    from = page.scripts().size();
    editor->updateRulerMarginValues();
    EXPECT_TRUE(sentInOrder(sentSince(page, from), {"document.getElementById('content').style.marginLeft='2.30cm';"
                                                    "document.getElementById('content').style.marginRight='0.00cm';"}));

    // In a split window moving the ruler styles nothing and hides ruler and banner.
    editor->isInMultitaskingMode = true;
    from = page.scripts().size();
    editor->rulerMarginValuesChanged();
    for (const auto& script : sentSince(page, from))
        EXPECT_EQ(script.find("marginLeft"), std::string::npos);
    EXPECT_TRUE(editor->scaledSlider.hidden);
    EXPECT_TRUE(editor->topAlertBarHidden);
}

TEST_F(WebEditorPagesTest, PaperMarginsReachTheDocumentTheSettingsAndThePage)
{
    // The picker's sides are numbered, with 1 for right and 2 for top here, and its values are in
    // inches. Right is a position from the left edge: 7.5 * 2.54 = 19.05, the same number the
    // ruler's upper handle takes.
    auto defaults = fd::UserDefaults::standardUserDefaults();
    auto editor = opened(EditorVariant::Text);
    auto document = editor->textDocument();
    editor->textStylePickerViewControllerPaperMarginChanged(1, 7.5);
    EXPECT_EQ(document->docRightMargin(), "19.05");
    EXPECT_NEAR(editor->rulerUpperValue, 19.05, 1e-9);
    editor->textStylePickerViewControllerPaperMarginChanged(2, 1);
    EXPECT_EQ(document->docTopMargin(), "2.54");
    EXPECT_NEAR(defaults->doubleForKey("vellumixPageMarginTop"), 2.54, 1e-9);
    // The new top margin changes the page height at once: 792 + 2.54 + 1 is cut to 795, and 795 -
    // 59 = 736. The 1 is what a bottom margin that is not stored counts for.
    EXPECT_EQ(editor->currentEditorPageHeight(), static_cast<int>(792 + 2.54f + 1) - 59);
    auto left = document->docLeftMargin();
    editor->textStylePickerViewControllerPaperMarginChanged(7, 1);               // only marks the document
    editor->textStylePickerViewControllerPaperMarginChanged(0, std::nan("")); // changes nothing
    EXPECT_EQ(document->docLeftMargin(), left);
    // This entry point takes another unit and divides by 566.96, so 1440 becomes about 2.5399 cm.
    // The tolerance of 1e-9 ties the test to that divisor; an exact 2.54 would not pass.
    editor->_actionPageMarginBottom(1440);
    EXPECT_NEAR(defaults->doubleForKey("vellumixPageMarginBottom"), 1440 / 566.96, 1e-9);

    auto lk = opened(EditorVariant::LKText);
    auto from = pageOf(*lk).scripts().size();
    // The LK editor takes the same argument without conversion: 1 is sent as 1.00cm and stored as
    // 1, where the rich-text editor above stored 2.54. It also has a settings key of its own.
    lk->textStylePickerViewControllerPaperMarginChanged(2, 1);
    EXPECT_TRUE(sentInOrder(sentSince(pageOf(*lk), from), {"tinymce.activeEditor.getBody().style.marginTop ='1.00cm'"}));
    EXPECT_EQ(defaults->doubleForKey("LKTextPageMarginTop"), 1);
}

// Checks the slider's state without a view. A dragged lower value snaps down to a step and an
// upper one snaps up, so 3.27 becomes 3.2 and 18.01 becomes 18.1. The two values also stay at
// least minimumRange apart.
TEST(WRRangeSliderStateTest, DragsSnapAtTheirEndAndKeepTheValuesApart)
{
    // Builds a slider afresh for each case, because a drag leaves it in a state where later values
    // snap.
    auto ruler = [] {
        WRRangeSliderState s;
        s.minimumValue = 0;
        s.maximumValue = 21.59;
        s.minimumRange = 2;
        s.stepValue = 0.1;
        s.continuous = false;
        s.width = 21.59 * 20 + WRRangeSliderState::HandleWidth; // 20 points a centimetre
        s.height = 30;
        s.setUpperValue(21.59);
        return s;
    };
    // Turns a value into the x of its centre on the track. The half handle width added is the
    // inverse of the extra width in the slider above, so values 0 and 21.59 lie half a handle
    // inside the edges.
    auto xOf = [](const WRRangeSliderState& s, double value) { return (s.width - WRRangeSliderState::HandleWidth) * value / 21.59 + WRRangeSliderState::HandleWidth / 2; };
    // Touches the middle of the handle as drawn, halfway down the 30 point height, and reports
    // whether the slider took the touch.
    auto grab = [&](WRRangeSliderState& s, bool lower) {
        auto r = lower ? s.lowerHandleRect() : s.upperHandleRect();
        return s.beginTracking(r.minX() + r.size.width / 2, 15);
    };
    // Two rows meet the minimum distance. The upper handle pulled to 2.1 stops at the lower value
    // 2 plus 2, so 4. The lower one pulled to 25 is held at 21.59 - 2 = 19.59 and then snaps down
    // to 19.5.
    struct Row {
        bool lower;
        double target, expected;
    } rows[] = {{true, 3.27, 3.2}, {false, 18.01, 18.1}, {true, 2.1, 2.1}, {false, 2.1, 2.0 + 2}, {true, 25, 19.5}};
    for (const auto& row : rows) {
        auto s = ruler();
        s.setLowerValue(2);
        int events = 0;
        // Attached after the lower value was set, so only the drag is counted. The slider is not
        // continuous, hence one event at the end of the drag and none while it moves.
        s.onValueChanged = [&] { ++events; };
        ASSERT_TRUE(grab(s, row.lower));
        // The pointer grabbed the drawn handle, 14 points beside its value.
        double offset = row.lower ? -WRRangeSliderState::HandleOutset : WRRangeSliderState::HandleOutset;
        // The offset is added again because the drag moves the touch point and not the value;
        // without it the result would be 14 points, or 0.7 cm, off.
        s.continueTracking(xOf(s, row.target) + offset);
        s.endTracking();
        EXPECT_NEAR(row.lower ? s.lowerValue() : s.upperValue(), row.expected, 1e-9) << row.target;
        EXPECT_EQ(events, 1);
    }
    // Grabbing without moving keeps the value; every multiple of 0.1 stays where it is.
    for (int i = 0; i <= 195; ++i) {
        auto s = ruler();
        ASSERT_TRUE(grab(s, true));
        s.endTracking();
        // The grab above switches snapping on, so this call goes through it. In floating point 0.3
        // / 0.1 is slightly less than 3, and plain rounding down would turn 0.3 into 0.2; the loop
        // covers each step up to 19.5, the last one below the limit of 19.59.
        s.setLowerValue(i / 10.0);
        EXPECT_NEAR(s.lowerValue(), i / 10.0, 1e-9) << i;
    }
    // From code before any drag: no snapping.
    auto s = ruler();
    s.setLowerValue(3.27);
    EXPECT_DOUBLE_EQ(s.lowerValue(), 3.27);
    // Without snapping the limit itself is kept: 21.59 - 2 = 19.59, where the dragged case above
    // ended at 19.5.
    s.setLowerValue(100);
    EXPECT_NEAR(s.lowerValue(), 19.59, 1e-9);
    // Touch slop: 4 points beside the frame grabs, 6 does not.
    auto t = ruler();
    auto r = t.lowerHandleRect();
    EXPECT_TRUE(t.beginTracking(r.minX() - 4, 15));
    EXPECT_FALSE(t.beginTracking(r.minX() - 6, 15));
    // At value 0 the drawn handle begins 14 points left of the track's start, so adding them must
    // give exactly 0.
    EXPECT_EQ(t.lowerHandleRect().minX() + 14, (t.width - WRRangeSliderState::HandleWidth) * 0 / 21.59);
    // Unchanged values without animation: no event. A slider of no width stores no NaN.
    int events = 0;
    t.onValueChanged = [&] { ++events; };
    // A NaN counts as no new value, so both ends stay as they were and the callback must not run.
    t.setLowerValueUpperValue(t.lowerValue(), std::nan(""), false);
    EXPECT_EQ(events, 0);
    t.width = 0;
    EXPECT_FALSE(std::isnan(t.lowerValueForCenterX(50)));
    // With equal limits the range is 0, and a position computed by dividing by it would be
    // undefined; the track is expected to have no width.
    t.maximumValue = t.minimumValue;
    EXPECT_EQ(t.trackRect().size.width, 0);
}

// ---- The bar on a size change ---------------------------------------------------------------

TEST_F(WebEditorPagesTest, TheBarIsArrangedForTheWindowAndTheScreen)
{
    using Names = std::vector<std::string>;
    // The arrangements that occur more than once in the table; the two remaining ones are written
    // out in their rows.
    const Names a1{"close", "assistant", "undo", "redo"}, b1{"close", "assistant", "undo"}, c1{"close", "assistant"};
    // The window's width alone does not decide. The rich-text editor keeps all four items at 694
    // on a 1024 screen but only two at 700 on an 834 screen, where LK text still has four. On a
    // wide screen LK text at 700 also puts the assistant last. The title shows only in the rows
    // where a tablet window fills the screen.
    struct Row {
        EditorVariant variant;
        bool phone;
        double screenW, screenH, w, h;
        Names leading;
        bool titleHidden;
    } rows[] = {
        {EditorVariant::Text, false, 1024, 1366, 1024, 1366, a1, false},
        {EditorVariant::Text, false, 1024, 1366, 694, 1366, a1, true},
        {EditorVariant::Text, false, 1024, 1366, 507, 1366, c1, true},
        {EditorVariant::Text, false, 834, 1194, 700, 1194, c1, true},
        {EditorVariant::LKText, false, 834, 1194, 700, 1194, a1, true},
        {EditorVariant::LKOutline, false, 1024, 1366, 507, 1366, b1, true},
        {EditorVariant::Text, false, 1366, 1024, 400, 1024, b1, true},
        {EditorVariant::LKText, false, 1366, 1024, 400, 1024, c1, true},
        {EditorVariant::LKText, false, 1366, 1024, 700, 1024, {"close", "undo", "redo", "assistant"}, true},
        {EditorVariant::Text, false, 1366, 1024, 1366, 1024, a1, false},
        {EditorVariant::Text, true, 390, 844, 390, 844, {"close", "undo", "redo"}, true},
    };
    for (const auto& row : rows) {
        // Screen, orientation and device are set before the editor is made, so that it never sees
        // the values of the row before.
        ui::UIScreen::mainScreen().setBounds(ui::CGRect{0, 0, row.screenW, row.screenH});
        ui::UIDevice::currentDevice().setOrientation(row.screenW > row.screenH ? ui::UIDeviceOrientation::LandscapeLeft : ui::UIDeviceOrientation::Portrait);
        ui::UIDevice::currentDevice().setUserInterfaceIdiom(row.phone ? ui::UIUserInterfaceIdiom::Phone : ui::UIUserInterfaceIdiom::Pad);
        auto editor = make(row.variant);
        editor->updateMainToolBarButtonsToSize({row.w, row.h});
        EXPECT_EQ(editor->leadingGroupNames, row.leading) << row.w << " on " << row.screenW;
        EXPECT_EQ(editor->titleViewHidden, row.titleHidden) << row.w << " on " << row.screenW;
    }
    // The screen still has the bounds of the last row, the phone's.
    EXPECT_EQ(WebEditorController::screenSizeInPoints(), (ui::CGSize{390, 844}));
}

// The window has the full size of the screen, so this is a rotation and not a split. The new
// height is stored for landscape, and smaller heights are derived from it: 1024 - 38 = 986 for the
// web view and 1024 - 66 = 958 for the content, while the body gets the whole 1024.
TEST_F(WebEditorPagesTest, ASizeChangeStoresTheHeightAndSendsThePagesHeights)
{
    ui::UIScreen::mainScreen().setBounds(ui::CGRect{0, 0, 1366, 1024});
    auto editor = opened(EditorVariant::Text);
    auto& page = pageOf(*editor);
    auto from = page.scripts().size();
    editor->viewWillTransitionToSize({1366, 1024}, nullptr);
    EXPECT_EQ(editor->webViewEditorHeightLandscape(), 1024);
    EXPECT_EQ(editor->webViewFrame.size.height, 986);
    EXPECT_TRUE(sentInOrder(sentSince(page, from), {"document.getElementById('content').style.height=958.000000;document.body.style.height=1024.000000"}));
    EXPECT_FALSE(editor->isInMultitaskingMode);
    EXPECT_EQ(editor->pageUpDownViewFrame.origin.x, 1366 - 48);

    // While closing only the flags change.
    editor->setIsClosingDocument(true);
    from = page.scripts().size();
    editor->viewWillTransitionToSize({1024, 1366}, nullptr);
    EXPECT_TRUE(sentSince(page, from).empty());
    EXPECT_EQ(editor->currentAppScreenSize, (ui::CGSize{1024, 1366}));
    editor->setIsClosingDocument(false);
}

// ---- Modes ------------------------------------------------------------------------------------

TEST_F(WebEditorPagesTest, PinchesStepTheZoomAtTheirEndAndWrap)
{
    // The steps are 60, 80, 100, 150 and 200. Going past either end leads back to 100: 60 pinched
    // in and 200 pinched out both give it. 250 goes to 100 when pinched out but stays when pinched
    // in, and 120, which is no step, stays as it is.
    struct Row {
        std::int64_t from;
        double scale;
        std::int64_t to;
    } rows[] = {{60, 0.5, 100}, {60, 2, 80}, {80, 0.5, 60}, {100, 2, 150}, {150, 2, 200}, {200, 2, 100}, {250, 2, 100}, {250, 0.5, 250}, {120, 2, 120}};
    auto editor = opened(EditorVariant::Text);
    for (const auto& row : rows) {
        // The zoom is held per variant, so the start value is written there and one editor can
        // serve all rows.
        classState(EditorVariant::Text).currentDocumentTextZoomPercent = row.from;
        editor->pinchAction(false, row.scale); // under way: nothing
        EXPECT_EQ(editor->documentTextZoomPercent(), row.from);
        editor->pinchAction(true, row.scale);
        EXPECT_EQ(editor->documentTextZoomPercent(), row.to) << row.from << " x" << row.scale;
    }
    auto& page = pageOf(*editor);
    auto from = page.scripts().size();
    // The percentage changes at once but the page hears of it later; the scripts are counted from
    // after the last pinch, and the clock has to move before the zoom arrives.
    clock->advance(1.1);
    auto sent = sentSince(page, from);
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const std::string& s) { return s.find("style.webkitTextSizeAdjust='") != std::string::npos; }));

    // From 100 with the setting off, the first toggle goes to 150 and the second back to 100, with
    // the setting off again.
    classState(EditorVariant::Text).currentDocumentTextZoomPercent = 100;
    fd::UserDefaults::standardUserDefaults()->setBool(false, "zoomEnabled");
    editor->toogleZoomTextMode();
    EXPECT_EQ(editor->documentTextZoomPercent(), 150);
    editor->toogleZoomTextMode();
    clock->advance(1.1);
    EXPECT_EQ(editor->documentTextZoomPercent(), 100);
    EXPECT_FALSE(fd::UserDefaults::standardUserDefaults()->boolForKey("zoomEnabled"));
}

TEST_F(WebEditorPagesTest, ModesRestoreWhatTheyChanged)
{
    auto editor = opened(EditorVariant::Text);
    auto& page = pageOf(*editor);
    auto document = editor->textDocument();
    // A colour of its own gives the night modes something to restore; going back to a default
    // white would not pass.
    document->setPaperColor(std::string("#eeddcc"));
    auto from = page.scripts().size();
    // The find bar is marked visible before entering and again before leaving, so both directions
    // run with it open.
    editor->isFindBarVisible = true;
    editor->fullScreenDocumentMode();
    EXPECT_TRUE(editor->isFullScreenDocumentMode);
    EXPECT_TRUE(editor->scaledSlider.hidden);
    editor->isFindBarVisible = true;
    editor->closeFullScreenDocumentMode();
    EXPECT_FALSE(editor->isFullScreenDocumentMode);
    EXPECT_FALSE(editor->navigationBarHidden);
    EXPECT_FALSE(editor->scaledSlider.hidden);
    EXPECT_TRUE(sentInOrder(sentSince(page, from), {"document.getElementById('content').contentEditable=false",
                                                    "document.getElementById('content').contentEditable=true"}));

    from = page.scripts().size();
    // The argument is true both times, so it does not say on or off: the second call ends the mode
    // and brings back the paper colour.
    editor->toggleNightMode(true);
    editor->toggleNightMode(true);
    EXPECT_TRUE(sentInOrder(sentSince(page, from), {"document.body.style.backgroundColor ='#f5efdc'", "document.body.style.backgroundColor ='#eeddcc'"}));
    from = page.scripts().size();
    // Leaving the dark mode takes two steps in this order, first the neutral filter and then the
    // paper colour.
    editor->toggleDarkNightMode(true);
    editor->toggleDarkNightMode(true);
    EXPECT_TRUE(sentInOrder(sentSince(page, from), {"addcss('html,img,object {-webkit-filter: invert(1) hue-rotate(180deg);}');",
                                                    "addcss('html,img,object {-webkit-filter: invert(0) hue-rotate(360deg);}');",
                                                    "document.body.style.backgroundColor ='#eeddcc'"}));
    EXPECT_FALSE(fd::UserDefaults::standardUserDefaults()->boolForKey("darknightMode"));

    editor->typewriterMode();
    EXPECT_TRUE(editor->isTypewriterMode);
    editor->closeFullScreenDocumentMode(); // leaves typewriter mode
    EXPECT_FALSE(editor->isTypewriterMode);
    EXPECT_FALSE(editor->pageUpDownViewHidden);
}

// ---- Read aloud -------------------------------------------------------------------------------

// The LK ruler also lays out the bar's left side, in place of the leading groups.
TEST_F(WebEditorPagesTest, TheLKRulerSetsTheLeftBarItemsAndTheTitle)
{
    using Names = std::vector<std::string>;
    // The usual left side; a phone gets a second space, and its row is written out below.
    const Names four{"close", "space", "undo", "redo"};
    // split is written to the editor's flag by hand. On a tablet either a compact width or a split
    // window is enough to hide the title.
    struct Row {
        EditorVariant variant;
        bool phone, split;
        ui::UIUserInterfaceSizeClass sizeClass;
        Names left;
        bool titleHidden;
    } rows[] = {
        {EditorVariant::LKText, false, false, ui::UIUserInterfaceSizeClass::Regular, four, false},
        {EditorVariant::LKText, false, false, ui::UIUserInterfaceSizeClass::Compact, four, true},
        {EditorVariant::LKOutline, false, true, ui::UIUserInterfaceSizeClass::Regular, four, true},
        {EditorVariant::LKText, true, false, ui::UIUserInterfaceSizeClass::Compact, {"close", "space", "space", "undo", "redo"}, false},
    };
    for (const auto& row : rows) {
        ui::UIDevice::currentDevice().setUserInterfaceIdiom(row.phone ? ui::UIUserInterfaceIdiom::Phone : ui::UIUserInterfaceIdiom::Pad);
        ui::UIDevice::currentDevice().setHorizontalSizeClass(row.sizeClass);
        auto editor = opened(row.variant);
        // The arrangement for a size runs first, so that the left items and the empty leading
        // groups checked below are what the ruler call made of the bar.
        editor->updateMainToolBarButtonsToSize({1024, 1366});
        editor->isInMultitaskingMode = row.split;
        editor->rulerMarginValuesChangedNoDocumentDirty();
        EXPECT_EQ(editor->leftBarItemNames, row.left) << row.phone << row.split;
        if (!row.phone) // a phone's title is the bar table's
            EXPECT_EQ(editor->titleViewHidden, row.titleHidden) << row.split;
        // An assertion, because the next two lines go through the pointer.
        ASSERT_TRUE(editor->navigationItem());
        EXPECT_EQ(editor->navigationItem()->leftBarButtonItems().size(), row.left.size());
        EXPECT_TRUE(editor->navigationItem()->leadingItemGroups().empty());
    }
    // The rich-text editor's ruler leaves the bar alone.
    auto text = opened(EditorVariant::Text);
    text->rulerMarginValuesChangedNoDocumentDirty();
    EXPECT_TRUE(text->leftBarItemNames.empty());
    // The device is shared by all tests, so the size class and the phone setting of the last row
    // are taken back here.
    ui::UIDevice::currentDevice().setHorizontalSizeClass(std::nullopt);
    ui::UIDevice::currentDevice().setUserInterfaceIdiom(ui::UIUserInterfaceIdiom::Pad);
}

TEST(SpeechTest, RatesAndLanguageTags)
{
    using S = platform::media::AVSpeechSynthesizer;
    // The expected speeds fit two straight lines, from 80 at rate 0 to 175 at 0.5 and on to 450 at
    // 1. So 0.25 gives 127.5, rounded to 128. Rates outside are held at 80 and 450. An exact 0 is
    // treated like a missing rate and gives 175, as does NaN.
    struct Row {
        std::optional<double> rate;
        int wpm;
    } rows[] = {{std::nullopt, 175}, {0.0, 175}, {0.5, 175}, {1.0, 450}, {0.25, 128}, {-1.0, 80}, {1000.0, 450}, {std::nan(""), 175}};
    for (const auto& row : rows)
        EXPECT_EQ(S::wordsPerMinute(row.rate), row.wpm) << row.rate.value_or(-99);
    // The language goes in small letters, a script gets a capital first letter, a region goes in
    // capitals, and an underscore is read as a hyphen.
    EXPECT_EQ(S::canonicalLanguageTag("en-us"), "en-US");
    EXPECT_EQ(S::canonicalLanguageTag("zh-hans-cn"), "zh-Hans-CN");
    EXPECT_EQ(S::canonicalLanguageTag("en_GB"), "en-GB");
}

TEST_F(WebEditorPagesTest, ReadAloudSpeaksThePiecesWithTheirWordsAndPauses)
{
    // The factory hands out this one sink, so the test still holds the samples after the reading
    // has ended.
    auto sink = std::make_shared<platform::media::SpeechBufferSink>();
    platform::media::AVSpeechSynthesizer::setSinkFactory([sink] { return sink; });
    platform::media::AVSpeechSynthesizer::setInputLanguage("en-US");
    auto editor = opened(EditorVariant::Text);
    auto& page = pageOf(*editor);
    page.answer("document.body.innerText", std::string("The quick brown fox jumps over the lazy dog"));
    std::vector<std::string> words;
    // Opening the page may leave a text in the bar, and the loop below would record it as a spoken
    // word.
    editor->topAlertBarText.clear();
    editor->readAloudFromCursorToEnd();
    EXPECT_EQ(editor->textUterances, (std::vector<std::string>{"The quick brown fox jumps over the lazy dog"}));
    // The end of speech depends on both the run loop and the virtual clock, so each turn moves
    // both. The limit of 20000 turns, 400 seconds of virtual time, makes a reading that never ends
    // fail at the assertion below instead of hanging.
    for (int i = 0; i < 20000 && editor->isSpeaking(); ++i) {
        fd::RunLoop::main().runOnce(0.001);
        clock->advance(0.02);
        // The bar is polled, so a word is taken only when it differs from the last one taken. The
        // same word twice in a row would count once; this sentence has none.
        if (!editor->topAlertBarText.empty() && (words.empty() || words.back() != editor->topAlertBarText))
            words.push_back(editor->topAlertBarText);
    }
    ASSERT_FALSE(editor->isSpeaking());
    int rate = platform::media::AVSpeechSynthesizer::sampleRate();
    ASSERT_GT(rate, 0);
    // Samples divided by the rate give the length, and 0.3 seconds are taken off before comparing.
    // Nine words at 175 a minute take about 3.1 seconds, which lies inside the bounds.
    double seconds = static_cast<double>(sink->samples().size()) / rate - 0.3;
    EXPECT_GT(seconds, 2.0);
    EXPECT_LT(seconds, 3.5);
    EXPECT_EQ(words, (std::vector<std::string>{"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog"}));

    // Two sentences: the pieces as cut; cancelling while paused stops the reading.
    // The page was told of the reading and of its end (its speechSynthesis answers it).
    const std::string speaking = "if(window.setReadingAloud)setReadingAloud(true,false);";
    const std::string paused = "if(window.setReadingAloud)setReadingAloud(true,true);";
    const std::string done = "if(window.setReadingAloud)setReadingAloud(false,false);";
    EXPECT_TRUE(sentInOrder(page.scripts(), {speaking, done}));

    // Two sentences: the pieces as cut; while paused the menu offers Resume and Cancel only;
    // cancelling while paused stops the reading.
    page.answer("document.body.innerText", std::string("It was late. Snow fell."));
    auto from = page.scripts().size();
    editor->readAloudFromCursorToEnd();
    // The text is cut at each full stop, which is dropped. The space after it stays with the next
    // piece, and the end after the last stop forms an empty piece.
    EXPECT_EQ(editor->textUterances, (std::vector<std::string>{"It was late", " Snow fell", ""}));
    editor->pauseSpeak();
    EXPECT_EQ(editor->speakMenuItems, (std::vector<std::string>{"Resume", "Cancel"}));
    for (const auto& [action, allowed] : std::vector<std::pair<std::string, bool>>{{"resumeSpeak:", true}, {"cancelSpeak:", true}, {"pauseSpeak:", false}, {"copy:", false}})
        EXPECT_EQ(editor->canPerformAction(action, nullptr), allowed) << action;
    editor->cancelSpeak();
    EXPECT_FALSE(editor->isSpeaking());
    EXPECT_TRUE(editor->speakMenuItems.empty());
    EXPECT_TRUE(sentInOrder(sentSince(page, from), {speaking, paused, done}));
}

} // namespace
} // namespace quill::editor
