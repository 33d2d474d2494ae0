/*
 * Shows the native text views in real GTK windows and compares their buffers, tags and scroll
 * positions with the text handed in. Each test builds a document or an attributed text, gives it
 * to a view controller, shows that in a window and calls flushPendingDisplay before it reads
 * anything back. The RTF tests go through TextDocument and RTFTextViewController, the others
 * through MDViewerViewController.
 */
#include "GuiTest.h"

#include "document/RivletRichTextConverter.h"
#include "document/TextDocument.h"
#include "markdown/viewer/MDViewerViewController.h"
#include "markdown/viewer/RTFTextViewController.h"
#include "markdown/viewer/SelectionScrolling.h"
#include "platform/foundation/Files.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/UINavigationController.h"

#include <adwaita.h>

#include <cstdlib>

using namespace quill;
namespace fd = quill::platform::foundation;
namespace gr = quill::platform::graphics;
namespace ui = quill::platform::ui;

namespace {

std::string shownText(ui::UITextView& view)
{
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(view.textBuffer(), &start, &end);
    char* text = gtk_text_buffer_get_text(view.textBuffer(), &start, &end, TRUE);
    // GTK returns a newly allocated string, so it is copied before g_free releases it. The TRUE
    // above asks for invisible characters too, so text hidden by a tag would still be compared.
    std::string shown = text;
    g_free(text);
    return shown;
}

void writeScreenshot(const ui::UIView& view, const char* name)
{
    // Without QUILL_SCREENSHOT_DIR nothing is written or checked; with it, a failed write fails
    // the calling test.
    if (const char* dir = std::getenv("QUILL_SCREENSHOT_DIR"))
        EXPECT_TRUE(view.writeSnapshotToPNG(std::string(dir) + "/" + name));
}

class NativeViewsTest : public GuiTest {};

} // namespace

TEST_F(NativeViewsTest, ADocumentWithTablesShowsItsTextReadOnlyAndSavesItsBytes)
{
    setRichTextConverter(std::make_shared<RivletRichTextConverter>());
    installRTFTextViewController();
    // The process id keeps two test processes running at the same time from writing and removing
    // the same file.
    const std::string path = fd::temporaryDirectory() + "/native-view-" + std::to_string(::getpid()) + ".rtf";
    // One table row with the cells a and b stands between two paragraphs. The table is why a fixed
    // notice is shown further down instead of this text.
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Before\\par\\trowd\\cellx2000 a\\cell b\\cell\\row After\\par}";
    ASSERT_TRUE(fd::writeFileAtomically(path, fd::Data(rtf), nullptr));
    auto document = std::make_shared<TextDocument>(fd::URL::fileURLWithPath(path));
    fd::Error error;
    ASSERT_TRUE(document->readFromURL(document->fileURL(), &error)) << error.message;
    ASSERT_TRUE(document->isRTFDocument());

    auto controller = std::dynamic_pointer_cast<RTFTextViewController>(document->makeRTFViewController());
    ASSERT_TRUE(controller);
    document->setDocumentViewController(controller);
    auto navigation = std::make_shared<ui::UINavigationController>(controller);
    auto window = showWindow(navigation);
    auto view = controller->rtfTextView();
    ASSERT_TRUE(view);
    view->flushPendingDisplay();
    EXPECT_EQ(shownText(*view), document->RTFtext());
    EXPECT_FALSE(gtk_text_view_get_editable(view->textView()));

    // A person's typing changes nothing: the buffer refuses it, the document keeps its text.
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(view->textBuffer(), &end);
    // The interactive insert respects editability: its last argument is the default for places
    // without an editable tag, taken here from the view. A plain gtk_text_buffer_insert would put
    // the text in regardless and could not show a refusal.
    EXPECT_FALSE(gtk_text_buffer_insert_interactive(view->textBuffer(), &end, "typed", -1, gtk_text_view_get_editable(view->textView())));
    settle();
    EXPECT_EQ(document->RTFtext(), "ThereAreTables!");
    EXPECT_EQ(shownText(*view), "ThereAreTables!");

    // The zoom acts on what is shown: the line grows with it.
    const double lineHeight = view->caretRectForPosition(0).size.height;
    // The line height was measured before this call, so 200 percent must give a scale of 2.0 and
    // about twice that height.
    controller->documentViewZoomModified(200);
    EXPECT_EQ(view->scale(), 2.0);
    settle(0.2);
    EXPECT_NEAR(view->caretRectForPosition(0).size.height, 2 * lineHeight, 2.0);
    auto image = window->snapshotImage();
    ASSERT_TRUE(image);
    EXPECT_GT(distinctColours(*image), 20u);
    writeScreenshot(*window, "native-rtf-view.png");

    // Saving writes the file's own bytes.
    document->setFileType("public.rtf");
    auto saved = document->contentsForType("public.rtf", &error);
    ASSERT_TRUE(saved) << error.message;
    // The view holds only the notice "ThereAreTables!", so saving what is shown would lose the
    // file's content. The result must equal the string written at the start, table row included.
    EXPECT_EQ(*saved, rtf);
    fd::removeItem(path, nullptr);
    // The maker outlives this test's own objects, so it is cleared for the tests that run after it
    // in the same process.
    setEditorMaker(EditorClass::RTFTextViewController, nullptr);
}

TEST_F(NativeViewsTest, TheSelectionComesIntoViewWithRoomAroundIt)
{
    auto document = std::make_shared<TextDocument>(fd::URL::fileURLWithPath("/tmp/long.rtf"));
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "Line " + std::to_string(i) + "\n";
    document->setRTFtext(text);
    auto controller = std::make_shared<RTFTextViewController>();
    controller->setDocument(document);
    auto window = showWindow(controller, {400, 300});
    auto view = controller->rtfTextView();
    view->flushPendingDisplay();
    settle(0.2);
    // Both values must use the same measure, because the last check passes them together to
    // scrollOffsetForSelection.
    ASSERT_EQ(view->contentOffset(), view->visibleBounds().origin.y);

    // A selection far below the view, made as a click makes it: the view follows with 66 pt
    // below it.
    const std::size_t at = text.find("Line 200");
    GtkTextIter start, stop;
    gtk_text_buffer_get_iter_at_offset(view->textBuffer(), &start, static_cast<int>(at));
    gtk_text_buffer_get_iter_at_offset(view->textBuffer(), &stop, static_cast<int>(at + 8));
    gtk_text_buffer_select_range(view->textBuffer(), &start, &stop);
    view->flushPendingDisplay();
    settle(0.2);
    ui::CGRect selection = view->selectionBounds();
    ui::CGRect visible = view->visibleBounds();
    // A selection ending at y 3000 needs the visible part to end at about 3066.
    EXPECT_NEAR(visible.origin.y + visible.size.height, selection.origin.y + selection.size.height + 66, 1.0);

    // Once in view with room, asking again moves nothing.
    controller->scrollTextSelectionToVisibleWithAnimation(false);
    settle(0.1);
    EXPECT_EQ(view->visibleBounds().origin.y, visible.origin.y);
    EXPECT_FALSE(scrollOffsetForSelection({selection.origin.y, selection.size.height}, {visible.origin.y, visible.size.height},
                                          view->contentOffset()));
}

TEST_F(NativeViewsTest, TheViewerShowsAttributedTextUnderItsBar)
{
    fd::MutableAttributedString text(std::u16string(u"Bold heading\nRed words and plain text, centred."));
    text.addAttribute(gr::kCTFontAttributeName, std::make_shared<gr::UIFont>(*gr::UIFont::fontWithName("Helvetica-Bold", 24)), {0, 12});
    // Ranges are start and length: "Bold heading" fills 0 to 11, the line break is 12, and "Red
    // words" fills 13 to 21.
    text.addAttribute(gr::kCTForegroundColorAttributeName, std::make_shared<gr::UIColor>(gr::UIColor::colorWithRed(1, 0, 0)), {13, 9});
    auto centred = std::make_shared<gr::NSMutableParagraphStyle>();
    centred->setAlignment(gr::TextAlignmentCenter);
    text.addAttribute(gr::kCTParagraphStyleAttributeName, std::static_pointer_cast<gr::NSParagraphStyle>(centred), {13, text.length() - 13});

    auto viewer = MDViewerViewController::initWithRTF(text);
    // The title looks like markup on purpose. A label that parsed it would return "Viewer" without
    // the tags, and the comparison below would fail.
    viewer->setTitle("<b>Viewer</b>");
    auto window = showWindow(viewer);
    auto view = viewer->textView();
    view->flushPendingDisplay();
    settle(0.2);
    EXPECT_EQ(shownText(*view), fd::utf8(text.string()));
    EXPECT_FALSE(gtk_text_view_get_editable(view->textView()));
    ASSERT_TRUE(viewer->viewerNavigationBar());
    EXPECT_TRUE(gtk_widget_has_css_class(viewer->viewerNavigationBar(), "quill-themed-bar"));
    GtkWidget* title = adw_header_bar_get_title_widget(ADW_HEADER_BAR(viewer->viewerNavigationBar()));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(title)), "<b>Viewer</b>");

    // The attributes are the view's tags.
    auto property = [&](std::size_t index, const char* name) {
        GtkTextTag* tag = view->displayTagAtIndex(index);
        EXPECT_TRUE(tag) << index;
        // The value starts out empty, and GLib gives it the property's type when it reads the
        // property. The caller receives the value together with whatever it holds.
        GValue value = G_VALUE_INIT;
        if (tag)
            g_object_get_property(G_OBJECT(tag), name, &value);
        return value;
    };
    GValue weight = property(0, "weight");
    EXPECT_EQ(g_value_get_int(&weight), PANGO_WEIGHT_BOLD);
    GValue colour = property(13, "foreground-rgba");
    auto* rgba = static_cast<GdkRGBA*>(g_value_get_boxed(&colour));
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rgba->red, 1.0f);
    EXPECT_EQ(rgba->green, 0.0f);
    // The boxed colour belongs to the value, so rgba is valid only up to here. The weight and the
    // justification are plain numbers and need no release.
    g_value_unset(&colour);
    // Index 30 lies past the red words but inside the paragraph style's range, 13 to 46, so it
    // finds the centring without the colour.
    GValue justification = property(30, "justification");
    EXPECT_EQ(g_value_get_enum(&justification), GTK_JUSTIFY_CENTER);

    auto image = window->snapshotImage();
    ASSERT_TRUE(image);
    EXPECT_GT(distinctColours(*image), 20u);
    writeScreenshot(*window, "native-viewer.png");
}

TEST_F(NativeViewsTest, BadTextOpens)
{
    std::u16string big;
    while (big.size() < 10'000'000)
        big += u"A line of text in a very long document.\n";
    const struct {
        const char* name;
        std::u16string text;
        std::string shown;
    } cases[] = {
        {"empty", u"", ""},
        {"lone surrogates", std::u16string(u"a\xD800 b\xDC00"), "a\xEF\xBF\xBD b\xEF\xBF\xBD"},
        {"ten megabytes", big, fd::utf8(big)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto viewer = MDViewerViewController::initWithRTF(fd::AttributedString(c.text));
        auto window = showWindow(viewer);
        viewer->textView()->flushPendingDisplay();
        settle(0.1);
        EXPECT_EQ(shownText(*viewer->textView()), c.shown);
        // Lengths are compared in UTF-16 units. The surrogate case has 5 units before and after,
        // since each lone surrogate is replaced by one U+FFFD, although that takes three bytes in
        // UTF-8.
        EXPECT_EQ(viewer->textView()->string().size(), c.text.size());
        window->close();
    }
}
