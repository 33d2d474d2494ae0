/*
 * Shows the text style popover in a real window and works its rows, steppers and pushed lists as a
 * user would. A recorder stands as the delegate and writes down what the popover reports, while
 * defaults kept in memory hold what it stores. The fixture presents the popover inside a
 * navigation controller, so the lists it opens are found on top of that stack. Tests clear the
 * recorder once the popover is up, act, then compare the calls, the labels and the stored keys.
 */
#include "GuiTest.h"

#include "pickers/TextStylePicker.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UINavigationController.h"

#include <cstdlib>
#include <map>

using namespace quill;
namespace fd = quill::platform::foundation;
namespace gr = quill::platform::graphics;
namespace ui = quill::platform::ui;

namespace {

// Records what the popover reports.
struct Recorder : CMTextStylePickerViewControllerDelegate {
    // One string per call, in order of arrival, so a single comparison checks which calls came,
    // with what values and in what order.
    std::vector<std::string> calls;
    void userSelectedTextColor(CMTextStylePickerViewController&, const std::string& c) override { calls.push_back("text " + c); }
    void userSelectedBackgroundColor(CMTextStylePickerViewController&, const std::string& c) override { calls.push_back("paper " + c); }
    void userSelectedFont(CMTextStylePickerViewController&, const gr::UIFont& f) override { calls.push_back("font " + f.fontName()); }
    void fontSizeChanged(CMTextStylePickerViewController&, const gr::UIFont& f) override { calls.push_back("size " + std::to_string(int(f.pointSize()))); }
    void lineSpacingChanged(CMTextStylePickerViewController&, double v) override { calls.push_back("line " + fd::format("%.2f", v)); }
    void paperSizeChanged(CMTextStylePickerViewController&) override { calls.push_back("paper size"); }
    void selectedDefaultStyle(CMTextStylePickerViewController&) override { calls.push_back("default"); }
    void selectedCustomStyle(CMTextStylePickerViewController&) override { calls.push_back("custom"); }
    void paperMarginChanged(long index, double inches) override { calls.push_back(fd::format("margin %ld %.2f", index, inches)); }
};

class TextStylePickerTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip or failure in the base SetUp returns from that function alone, so it has to be
        // looked for here before a window is made.
        if (IsSkipped() || HasFailure())
            return;
        fd::UserDefaults::setStandardUserDefaults(defaults);
        root = std::make_shared<ui::UIViewController>();
        window = showWindow(root, {700, 800});
    }
    void TearDown() override
    {
        // The root is null when SetUp stopped early. A popover left open is closed, and its going
        // awaited, before the defaults it reads are taken away.
        if (root && root->presentedViewController()) {
            root->dismissViewControllerAnimated(false, nullptr);
            waitUntil([&] { return !root->presentedViewController(); });
        }
        fd::UserDefaults::setStandardUserDefaults(nullptr);
        GuiTest::TearDown();
    }

    // The popover in its navigation controller, shown over the window.
    std::shared_ptr<CMTextStylePickerViewController> show(bool note = false)
    {
        auto picker = CMTextStylePickerViewController::textStylePickerViewController();
        picker->delegate = &recorder;
        picker->isVellumixNote = note;
        // Set before the popover is shown, and the tests rely on these values: Helvetica 14, dark
        // red and a left margin of one inch.
        picker->selectedFont = gr::UIFont::createWithName("Helvetica", 14);
        picker->selectedTextColour = "darkred";
        picker->selectedPageMarginLeft = 1;
        navigation = std::make_shared<ui::UINavigationController>(picker);
        navigation->setModalPresentationStyle(ui::UIModalPresentationStyle::FormSheet);
        root->presentViewController(navigation, false, nullptr);
        // Being presented is not enough: the widget must be mapped before it can be tapped or
        // pictured.
        EXPECT_TRUE(waitUntil([&] { return navigation->view()->window() && gtk_widget_get_mapped(navigation->view()->widget()); }));
        settle(0.2);
        return picker;
    }

    void screenshot(const char* name)
    {
        settle(0.2);
        auto image = navigation->view()->snapshotImage();
        // More than 20 colours means that something was really drawn, since an empty view would
        // have very few.
        EXPECT_TRUE(image && distinctColours(*image) > 20) << name;
        // Pictures are written to disk on request, when the environment names a directory.
        if (const char* dir = std::getenv("QUILL_SCREENSHOT_DIR"))
            EXPECT_TRUE(navigation->view()->writeSnapshotToPNG(std::string(dir) + "/" + name));
    }

    template <typename List>
    List& top()
    {
        // The cast also checks that the expected kind of list was opened.
        auto* list = dynamic_cast<List*>(navigation->topViewController());
        EXPECT_TRUE(list);
        settle(0.1);
        return *list;
    }

    // Members are destroyed in reverse order, so the navigation controller and window go before
    // the recorder and the defaults.
    std::shared_ptr<fd::UserDefaults> defaults = fd::UserDefaults::inMemory();
    Recorder recorder;
    std::shared_ptr<ui::UIViewController> root;
    std::shared_ptr<ui::UIWindow> window;
    std::shared_ptr<ui::UINavigationController> navigation;
};

TEST_F(TextStylePickerTest, LayoutSteppersAndTheirEnds)
{
    for (bool note : {false, true}) {
        auto picker = show(note);
        EXPECT_EQ(picker->title(), "Font, Paragraph & Page Styles");
        ASSERT_EQ(picker->tableLayout().size(), 7u);
        // A note has three rows fewer in this section, the paper size among them, so that row has
        // no widget.
        EXPECT_EQ(picker->tableLayout()[1].size(), note ? 7u : 10u);
        EXPECT_EQ(picker->rowWidget(TextStyleRow::PaperSize) == nullptr, note);
        EXPECT_EQ(picker->fontNameLabelText(), "Helvetica");
        EXPECT_EQ(picker->fontSizeControl().value, 14);
        if (!note)
            screenshot("text-style-popover.png");
        // The root must be free again before the next round can present its own popover.
        root->dismissViewControllerAnimated(false, nullptr);
        EXPECT_TRUE(waitUntil([&] { return !root->presentedViewController(); }));
    }

    auto picker = show();
    // Drops whatever was reported while the popover was being set up.
    recorder.calls.clear();
    // Font size: refused at 460 going up and at 9 going down; a step reaches the delegate.
    auto& size = picker->fontSizeControl();
    // Writing the value directly sets the scene without a report; the taps are what reach the
    // delegate.
    size.value = 460;
    EXPECT_FALSE(size.tapUpperHalf());
    EXPECT_FALSE(size.canStepUp());
    EXPECT_TRUE(size.tapLowerHalf());
    EXPECT_EQ(size.value, 459);
    size.value = 9;
    EXPECT_FALSE(size.tapLowerHalf());
    // Line spacing: 4.95 up is clamped to 5; at 5 up and at 0.5 down are refused.
    auto& line = picker->lineSpacingControl();
    line.valueLS = 4.95;
    EXPECT_TRUE(line.tapUpperHalf());
    EXPECT_DOUBLE_EQ(line.valueLS, 5);
    EXPECT_FALSE(line.tapUpperHalf());
    line.valueLS = 0.5;
    EXPECT_FALSE(line.tapLowerHalf());
    // Two entries for seven taps: the refused ones report nothing.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"size 459", "line 5.00"}));
    // The font follows the accepted tap to 459 and not the 9 written into the control afterwards.
    EXPECT_EQ(picker->selectedFont.pointSize(), 459);

    // The stepper's picture: its up arrow is light grey at the maximum, dark grey below it.
    auto arrowPixel = [&](bool atMaximum) {
        size.value = atMaximum ? 460 : 100;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 130, 50);
        cairo_t* cr = cairo_create(surface);
        size.draw(cr, 130, 50);
        // Needed before the pixels are read straight from the surface's memory.
        cairo_surface_flush(surface);
        // The middle of the up arrow: 22 from the right edge + 5, a quarter of the height.
        auto* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        // Row 12 is a quarter of 50, cut to a whole number, and column 113 is 130 - 22 + 5. Byte 2
        // of a pixel is red on a little-endian machine; for a grey, the other two channels are the
        // same.
        int red = data[12 * stride + (130 - 22 + 5) * 4 + 2];
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return red;
    };
    EXPECT_EQ(arrowPixel(true), 195);
    EXPECT_EQ(arrowPixel(false), 105);
}

TEST_F(TextStylePickerTest, SwitchStylesAndReset)
{
    auto picker = show();
    recorder.calls.clear();
    // The default-style switch dims the options and the default row and makes them untouchable.
    picker->defaultTextSettingsAction(true);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"default"});
    for (auto row : {TextStyleRow::Font, TextStyleRow::PrintMargins, TextStyleRow::SetAsDefault}) {
        EXPECT_DOUBLE_EQ(picker->rowAlpha(row), 0.4);
        EXPECT_FALSE(picker->selectRow(row));
    }
    screenshot("text-style-popover-default.png");
    picker->defaultTextSettingsAction(false);
    EXPECT_DOUBLE_EQ(picker->rowAlpha(TextStyleRow::Font), 1.0);
    EXPECT_FALSE(picker->selectRow(TextStyleRow::FontSize)); // stepper rows refuse selection

    // "Set as User Style 2": eight keys ending in 2, no margins and no paper size.
    recorder.calls.clear();
    // Set to a value of its own, so that the stored spacing can be traced to this popover.
    picker->selectedLineSpacing = 1.5;
    EXPECT_TRUE(picker->selectRow(TextStyleRow::SetAsUser2));
    EXPECT_EQ(defaults->stringForKey("defaultFont2"), "Helvetica");
    EXPECT_EQ(defaults->doubleForKey("defaultFontSize2"), 14);
    EXPECT_EQ(defaults->stringForKey("defaultFontColor2"), "darkred");
    EXPECT_EQ(defaults->stringForKey("defaultBackColor2"), "white");
    EXPECT_EQ(defaults->doubleForKey("defaultLineSpacing2"), 1.5);
    // Asks that a value is stored, whatever it is, so a spacing of 0 passes too.
    for (const char* key : {"defaultParagraphSpacing2", "defaultParagraphSpacingBefore2", "defaultFirstLineIndent2"})
        EXPECT_TRUE(defaults->objectForKey(key)) << key;
    EXPECT_FALSE(defaults->objectForKey("defaultPageMarginLeft2"));
    EXPECT_FALSE(defaults->objectForKey("defaultPageSize"));
    // The row's label is shown in the style it stores. The attribute list belongs to the label,
    // but the iterator is the caller's and has to be destroyed.
    PangoAttrList* attributes = gtk_label_get_attributes(picker->setAsLabel(2));
    ASSERT_TRUE(attributes);
    PangoAttrIterator* iterator = pango_attr_list_get_iterator(attributes);
    // Pango keeps a family attribute as a PangoAttrString, which makes this cast valid.
    auto* family = reinterpret_cast<PangoAttrString*>(pango_attr_iterator_get(iterator, PANGO_ATTR_FAMILY));
    EXPECT_TRUE(family && std::string(family->value) == "Helvetica");
    pango_attr_iterator_destroy(iterator);

    // "Set as Default Style": margins in centimetres.
    EXPECT_TRUE(picker->selectRow(TextStyleRow::SetAsDefault));
    // The popover holds one inch and the defaults hold centimetres: 1 * 2.54, with a small
    // tolerance for the conversion.
    EXPECT_NEAR(defaults->doubleForKey("defaultPageMarginLeft"), 2.54, 1e-5);
    // Storing a style changes nothing in the document, so the delegate hears of neither "Set as"
    // row.
    EXPECT_TRUE(recorder.calls.empty());

    // Reset: no callback, the built-in styles rewritten, Helvetica 12, black, "Letter".
    picker->selectedPageSize = "A4";
    EXPECT_TRUE(picker->selectRow(TextStyleRow::Reset));
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(picker->fontSizeControl().value, 12);
    EXPECT_EQ(picker->selectedTextColour, "black");
    EXPECT_EQ(picker->pageSizeLabelText(), "Letter");
    // Replaces the Helvetica stored above, so a reset also overwrites the user's own styles.
    EXPECT_EQ(defaults->stringForKey("defaultFont2"), "Verdana");
    EXPECT_EQ(defaults->stringForKey("defaultFontColor3"), "teal");
    EXPECT_EQ(defaults->doubleForKey("defaultPageMarginRight"), 14.09);
    EXPECT_EQ(defaults->stringForKey("defaultPageSize"), "Letter");
}

TEST_F(TextStylePickerTest, ListsCheckTheirChoiceAndReportIt)
{
    EXPECT_EQ(textColourNames().size(), 125u);
    EXPECT_EQ(paperColourNames().size(), 127u);
    EXPECT_EQ(paperSizeNames().size(), 65u);

    auto picker = show();
    recorder.calls.clear();
    // Text colours: "aqua" checks "cyan" too (same colour); a tap moves the check and stays.
    picker->selectedTextColour = "aqua";
    ASSERT_TRUE(picker->selectRow(TextStyleRow::TextColour));
    // The push takes time, so the list is looked for once the stack holds two controllers.
    EXPECT_TRUE(waitUntil([&] { return navigation->viewControllers().size() == 2; }));
    auto& colours = top<CMColourSelectTableViewController>();
    // A name that is missing gives the size of the list, which is one past its last row.
    auto index = [](const std::vector<std::string>& names, const char* name) {
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    EXPECT_TRUE(colours.rowIsChecked(index(colours.availableColours, "aqua")));
    EXPECT_TRUE(colours.rowIsChecked(index(colours.availableColours, "cyan")));
    EXPECT_FALSE(colours.rowIsChecked(index(colours.availableColours, "blue")));
    screenshot("text-style-colours.png");
    // The name tapped is the one reported, although magenta, the same colour, gets a check too.
    EXPECT_TRUE(colours.tapRow(index(colours.availableColours, "fuchsia")));
    EXPECT_TRUE(colours.rowIsChecked(index(colours.availableColours, "magenta")));
    EXPECT_EQ(navigation->topViewController(), &colours);
    navigation->popViewControllerAnimated(false);

    // Paper colours: the grey spellings check each other.
    picker->selectedBackgroundColour = "dimgrey";
    ASSERT_TRUE(picker->selectRow(TextStyleRow::PaperColour));
    // The same class serves both colour lists, with other names in it.
    auto& papers = top<CMColourSelectTableViewController>();
    EXPECT_TRUE(papers.rowIsChecked(index(papers.availableColours, "dimgray")));
    EXPECT_TRUE(papers.tapRow(index(papers.availableColours, "darkslategrey")));
    EXPECT_TRUE(papers.rowIsChecked(index(papers.availableColours, "darkslategray")));
    navigation->popViewControllerAnimated(false);

    // Paper size: stored, shown, checked when the list opens again.
    ASSERT_TRUE(picker->selectRow(TextStyleRow::PaperSize));
    auto& sizes = top<PageSizeSelectTableViewController>();
    EXPECT_TRUE(sizes.tapRow(index(sizes.availableSizes, "A4")));
    navigation->popViewControllerAnimated(false);
    // A tap stores the size at once, with no "Set as Default Style" needed.
    EXPECT_EQ(defaults->stringForKey("defaultPageSize"), "A4");
    EXPECT_EQ(picker->pageSizeLabelText(), "A4");
    ASSERT_TRUE(picker->selectRow(TextStyleRow::PaperSize));
    // The list is opened anew, so the check comes from the stored or selected size and not from
    // the earlier tap. Its rows follow the order of paperSizeNames.
    EXPECT_EQ(top<PageSizeSelectTableViewController>().checkedRow(), index(paperSizeNames(), "A4"));
    navigation->popViewControllerAnimated(false);

    // Print margins: the right margin stops at 8.5, the top at 0.25; changes carry their index.
    picker->selectedPageMarginRight = 8.5;
    picker->selectedPageMarginTop = 0.25;
    ASSERT_TRUE(picker->selectRow(TextStyleRow::PrintMargins));
    auto& margins = top<PaperMarginsPickerViewController>();
    // Controls 0, 1 and 2 are left, right and top. The two at their limits refuse, and the left
    // one goes from 1 to 1.10, the one margin change reported.
    EXPECT_FALSE(margins.control(1).tapUpperHalf());
    EXPECT_FALSE(margins.control(2).tapLowerHalf());
    EXPECT_TRUE(margins.control(0).tapUpperHalf());
    screenshot("text-style-margins.png");
    navigation->popViewControllerAnimated(false);

    // Fonts: a family of several faces opens its faces, whose choice reaches the popover.
    ASSERT_TRUE(picker->selectRow(TextStyleRow::Font));
    auto& fonts = top<CMFontSelectTableViewController>();
    // Has to hold before the optional is read on the next line.
    ASSERT_TRUE(fonts.checkedRow());
    EXPECT_EQ(fonts.rowName(*fonts.checkedRow()), "Helvetica");
    // Installed fonts differ between machines, so the first family with several faces is searched
    // for instead of named.
    std::optional<std::size_t> several;
    for (std::size_t i = 0; i < fonts.numberOfRows() && !several; ++i)
        if (fonts.hasFaces(i))
            several = i;
    ASSERT_TRUE(several);
    auto faces = fonts.showFaces(*several);
    ASSERT_TRUE(faces);
    settle(0.2);
    // The last face is chosen, so the name expected is the last in the list.
    EXPECT_TRUE(faces->tapRow(faces->numberOfRows() - 1));
    EXPECT_EQ(picker->fontNameLabelText(), faces->fontNames.back());

    // One report for each accepted choice, in the order made. The paper size report carries no
    // value, and opening lists, popping them and refused taps add nothing.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"text fuchsia", "paper darkslategrey", "paper size", "margin 0 1.10",
                                                         "font " + faces->fontNames.back()}));
}

} // namespace
