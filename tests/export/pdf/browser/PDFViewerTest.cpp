/*
 * Checks the PDF viewer window and the PDF print routine against small documents drawn with cairo.
 * Each test first writes a PDF into the fixture's folder, so the expected page count, size and
 * colours follow from known drawing calls. The viewer test waits for its window, measures the page
 * view, reads one page back as a picture and then closes the window in two ways to count the
 * callback. The printing test exports to a second PDF and reads that with pdfinfo and pdftotext.
 */
#include "export/pdf/PDFTestSupport.h"
#include "platform/kestrin/KUIPDFViewController.h"
#include "platform/web/BrowserTest.h"

#include <cairo-pdf.h>

using namespace quill::platform::kestrin;

class PDFViewerTest : public BrowserTest {
protected:
    // A PDF of `pages` Letter pages, each with its number in large type.
    std::string makePDF(int pages)
    {
        std::string path = (folder / "pages.pdf").string();
        cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
        cairo_t* cr = cairo_create(surface);
        for (int i = 1; i <= pages; ++i) {
            cairo_set_source_rgb(cr, 0.8, 0, 0);
            // In points from the top left, the box covers x 100 to 512 and y 100 to 300. The
            // snapshot check in the viewer test samples a pixel inside it, so the two must change
            // together.
            cairo_rectangle(cr, 100, 100, 412, 200);
            cairo_fill(cr);
            cairo_move_to(cr, 72, 500);
            cairo_set_font_size(cr, 48);
            cairo_show_text(cr, ("Page " + std::to_string(i)).c_str());
            cairo_show_page(cr);
        }
        // The PDF is only complete once its surface is finished, which happens when the last
        // reference goes. The context holds a reference too, so both are released before the path
        // is handed out.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return path;
    }
};

TEST_F(PDFViewerTest, TheViewerShowsThePagesAndTellsItsCloseOnce)
{
    std::string pdf = makePDF(3);
    int closes = 0;
    auto viewer = KUIPDFViewController::open(pdf, "Pages", [&](KUIPDFViewController&) { ++closes; }, nullptr);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->pageCount(), 3);
    ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(viewer->pageView()); }, 10));
    // Gives the layout time to settle, since the height below is compared with the width at the
    // same moment. At a width of 636 the bound is 3 * 792 * 612 / 612 - 10 = 2366.
    settle(0.2);
    // The page view is as tall as three pages at the window's width.
    EXPECT_GT(gtk_widget_get_height(viewer->pageView()), 3 * 792 * (gtk_widget_get_width(viewer->pageView()) - 24) / 612 - 10);
    if (const char* keep = std::getenv("QUILL_KEEP_EXPORTS")) {
        // What the window shows, for a person to look at.
        GtkWidget* window = GTK_WIDGET(viewer->window());
        GdkPaintable* paintable = gtk_widget_paintable_new(window);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(window), gtk_widget_get_height(window));
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        if (node) {
            GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window)), node, nullptr);
            gdk_texture_save_to_png(texture, (std::string(keep) + "/viewer.png").c_str());
            g_object_unref(texture);
            gsk_render_node_unref(node);
        }
        g_object_unref(paintable);
    }
    std::string png = (folder / "page.png").string();
    // A width of 306 is half of the 612 point page, so the height must come out as 792 / 2 = 396.
    ASSERT_TRUE(viewer->writePageSnapshotToPNG(png, 306, nullptr));
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    EXPECT_EQ(cairo_image_surface_get_width(image), 306);
    EXPECT_EQ(cairo_image_surface_get_height(image), 396);
    // Rows may be padded, so the row offset uses the stride, with four bytes for a pixel. Pixel
    // (150, 100) at half size is point (300, 200) on the page, inside the box, whose red is 0.8 *
    // 255 = 204.
    auto* pixel = cairo_image_surface_get_data(image) + 100 * cairo_image_surface_get_stride(image) + 150 * 4;
    EXPECT_GT(pixel[2], 180); // red of the page's box (BGRA)
    EXPECT_LT(pixel[1], 40);
    cairo_surface_destroy(image);
    // The window is closed first and the controller after it; the second close must not call the
    // callback again.
    gtk_window_close(viewer->window());
    settle(0.05);
    viewer->close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(KUIPDFViewController::open((folder / "missing.pdf").string(), "x", nullptr, nullptr));
}

TEST_F(PDFViewerTest, PrintingPutsEveryPageOnThePaper)
{
    std::string pdf = makePDF(2);
    std::string printed = (folder / "printed.pdf").string();
    // The outer optional tells whether the callback has run, the inner one whether it brought an
    // error. Both are checked right after the call, so the export has to report before
    // printPDFDocument returns.
    std::optional<std::optional<quill::platform::foundation::Error>> result;
    printPDFDocument(pdf, "Pages", nullptr, GTK_PRINT_OPERATION_ACTION_EXPORT, printed, [&](const auto& e) { result = e; });
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    auto info = pdftest::run("pdfinfo " + pdftest::quoted(printed)).output;
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    auto text = pdftest::run("pdftotext " + pdftest::quoted(printed) + " -").output;
    EXPECT_NE(text.find("Page 2"), std::string::npos) << text;
    std::optional<std::optional<quill::platform::foundation::Error>> missing;
    printPDFDocument((folder / "none.pdf").string(), "x", nullptr, GTK_PRINT_OPERATION_ACTION_EXPORT, printed, [&](const auto& e) { missing = e; });
    ASSERT_TRUE(missing.has_value());
    EXPECT_TRUE(*missing);
}
