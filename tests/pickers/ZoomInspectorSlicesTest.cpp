/*
 * Tests the zoom arithmetic through static functions, then the slices on a live editor and
 * document. A typed value is parsed, held to the range and applied, and the well shows the result
 * as a percentage. The editor's slice works in percent, and the Markdown twin in a scale where 1.0
 * is 100%.
 */
#include "editor/EditorFixture.h"

#include "pickers/ZoomInspectorSlices.h"

#include <climits>

// The View slice's zoom steps, typed values and the Markdown twin's scale.
namespace quill::editor {
namespace {

TEST(ZoomInspectorSliceTest, StepsAreTenPercentHeldBetweenFiftyAndThreeHundredFifty)
{
    // Results are held at 50 and 350, so 345 up gives 350. Zero is special: a step up from 0 gives
    // 100, and so does a step down from 10, which would land on 0.
    struct Row {
        std::int64_t from;
        int direction;
        std::int64_t to;
    } rows[] = {{100, +1, 110}, {100, -1, 90}, {350, +1, 350}, {50, -1, 50}, {345, +1, 350}, {55, -1, 50}, {0, +1, 100}, {10, -1, 100},
                {-40, -1, 50}, {INT_MAX, +1, 350}};
    for (const auto& row : rows)
        EXPECT_EQ(DocumentContentsZoomInspectorSlice::steppedPercent(row.from, row.direction), row.to) << row.from << " " << row.direction;

    // Text without a number reads as 0, a minus sign is dropped, and huge values stop at 1e12.
    // Holding to the zoom range is a separate step.
    struct Typed {
        const char* text;
        double number;
    } typed[] = {{"", 0}, {"abc", 0}, {"-5", 5}, {"1e3", 1000}, {"120%", 120}, {" 75 ", 75}, {"10000000000000000000000000000000000000000", 1e12}};
    for (const auto& row : typed)
        EXPECT_EQ(DocumentContentsZoomInspectorSlice::typedNumber(row.text), row.number) << row.text;
    EXPECT_EQ(DocumentContentsZoomInspectorSlice::heldPercent(1e12), 350);
    EXPECT_EQ(DocumentContentsZoomInspectorSlice::heldPercent(5), 50);

    // Steps of 0.1 between 0.25 and 3, so this range differs from the one in percent.
    EXPECT_DOUBLE_EQ(DocumentContentsZoomInspectorSliceMD::steppedScale(1.0, +1), 1.1);
    EXPECT_DOUBLE_EQ(DocumentContentsZoomInspectorSliceMD::steppedScale(1.0, -1), 0.9);
    EXPECT_DOUBLE_EQ(DocumentContentsZoomInspectorSliceMD::steppedScale(0.25, -1), 0.25);
    EXPECT_DOUBLE_EQ(DocumentContentsZoomInspectorSliceMD::steppedScale(3, +1), 3);
}

class ZoomSliceEditorTest : public WebEditorControllerTest {};

TEST_F(ZoomSliceEditorTest, TheSliceShowsAndAppliesTheEditorsZoom)
{
    auto editor = make(EditorVariant::LKText);
    openPage(*editor);
    DocumentContentsZoomInspectorSlice slice(*editor);
    // Fills the well from the editor's present zoom; later changes made through the slice update
    // it themselves.
    slice.updateInterfaceFromInspectedObjects(0);
    EXPECT_EQ(slice.wellText(), "100%");
    slice.zoomIncrease();
    EXPECT_EQ(slice.wellText(), "110%");
    EXPECT_EQ(editor->documentTextZoomPercent(), 110);
    // Typed values are held to the range; text that is no number shows the zoom again.
    slice.zoomChanged("1000");
    EXPECT_EQ(editor->documentTextZoomPercent(), 350);
    EXPECT_EQ(slice.wellText(), "350%");
    // Reads as 0, so the well goes from 350% to 100%.
    slice.zoomChanged("abc");
    EXPECT_EQ(slice.wellText(), "100%");
    // Read as 5, then raised to the lower limit.
    slice.zoomChanged("-5");
    EXPECT_EQ(editor->documentTextZoomPercent(), 50);

    auto md = DocumentContentsZoomInspectorSliceMD(documents.back());
    // 500% is a scale of 5, held to 3, so the step down that follows starts from 3 and shows 290%.
    md.zoomChanged("500");
    EXPECT_DOUBLE_EQ(documents.back()->scale(), 3);
    md.zoomDecrease();
    EXPECT_DOUBLE_EQ(documents.back()->scale(), 2.9);
    EXPECT_EQ(md.wellText(), "290%");
}

} // namespace
} // namespace quill::editor
