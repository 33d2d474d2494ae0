/*
 * Draws sample text into pictures with cairo and Pango and reads it back through the recognizer,
 * then plays the part of the scanning screen by calling the scanner's callbacks directly.
 * Recognized text gathers in the scanner and reaches the page when the screen is dismissed, so the
 * order is open page, open scanner, recognize, dismiss. The editor tests note how many scripts the
 * page has had, act, and look at those sent since. The two callbacks need no camera, and the
 * page's script log is the evidence.
 */
#include "editor/EditorFixture.h"

#include "pickers/LiveTextScanner.h"
#include "platform/foundation/Files.h"
#include "platform/vision/TextRecognizer.h"

#include <cairo.h>
#include <cstring>
#include <pango/pangocairo.h>

// Text read from pictures, and the editors' side of the scanner on the scripted page.
namespace quill::editor {
namespace {

namespace vision = platform::vision;
namespace gr = platform::graphics;

// A white picture with `text` drawn in black (none: blank).
std::shared_ptr<const gr::UIImage> picture(int width, int height, const char* text)
{
    // RGB24 keeps a pixel in 32 bits and leaves the top byte undefined, which is why the copy
    // below writes its own alpha.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (text) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("Liberation Sans 36");
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, text, -1);
        cairo_move_to(cr, 40, 40);
        pango_cairo_show_layout(cr, layout);
        pango_font_description_free(font);
        g_object_unref(layout);
    }
    cairo_destroy(cr);
    // Cairo may hold back drawing until a flush, so the bytes must not be read before this call.
    cairo_surface_flush(surface);
    // The cast comes first so that the product is worked out in size_t and not in int.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // A cairo row can be longer than width * 4 bytes, so source rows are found by the stride while
    // the output rows are packed tight.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            // The pixel is copied out as a native 32-bit number, so the shifts below find red in
            // bits 16 to 23 whatever the byte order of the machine.
            std::memcpy(&pixel, data + y * stride + x * 4, 4);
            auto* out = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            out[0] = (pixel >> 16) & 0xFF, out[1] = (pixel >> 8) & 0xFF, out[2] = pixel & 0xFF, out[3] = 0xFF;
        }
    // The data pointer belongs to the surface, so the surface may go once the pixels have been
    // copied.
    cairo_surface_destroy(surface);
    return gr::UIImage::imageWithPixels(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(rgba));
}

TEST(TextRecognizerTest, ReadsParagraphsAndRefusesWhatIsNoPictureOrTooLarge)
{
    ASSERT_TRUE(vision::TextRecognizer::isAvailable());
    fd::Error error;
    // The signs <&> show that a transcript is plain text, with nothing escaped for HTML yet.
    auto sentence = picture(1400, 160, "Hello quick world <&>");
    auto read = vision::TextRecognizer::recognize(*sentence, nullptr, &error);
    ASSERT_TRUE(read) << error.message;
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0].transcript(), "Hello quick world <&>");
    EXPECT_GT((*read)[0].width, 0);

    // A picture without text is a success with an empty list, unlike the refusals below, which
    // give no list.
    auto blank = vision::TextRecognizer::recognize(*picture(300, 200, nullptr), nullptr, &error);
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->empty());
    // Past 10,000 pixels a side: refused before any work.
    auto wide = gr::UIImage::imageWithPixels(10001, 2, std::vector<std::uint8_t>(10001 * 2 * 4, 0xFF));
    // A picture of this width can be made, so the refusal that follows is the recognizer's own. At
    // 2 pixels high, the width alone is over the limit.
    ASSERT_TRUE(wide);
    EXPECT_FALSE(vision::TextRecognizer::recognize(*wide, nullptr, &error));
    EXPECT_NE(error.message.find("10,000"), std::string::npos);
    // Cancelled before it starts: no answer.
    std::atomic<bool> cancelled{true};
    EXPECT_FALSE(vision::TextRecognizer::recognize(*sentence, &cancelled, &error));

    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("quill-ocr-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The PNG rows hold zero bytes, so their lengths, 20 and 29, are given; without them the
    // strings would end at the first zero.
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"text.png", "not a picture"},
        {"truncated.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20)},
        {"huge.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\xea\x60\0\0\xea\x60\x08\x06\0\0\0", 29)},
        {"empty.jpg", ""},
    };
    for (const auto& row : rows) {
        auto path = (dir / row.name).string();
        ASSERT_TRUE(fd::writeFileAtomically(path, fd::Data(row.bytes), nullptr));
        EXPECT_FALSE(vision::TextRecognizer::recognizeFile(path, nullptr, &error)) << row.name;
        EXPECT_FALSE(error.message.empty()) << row.name;
    }
    std::filesystem::remove_all(dir);
}

class LiveTextScannerTest : public WebEditorControllerTest {};

TEST_F(LiveTextScannerTest, CollectedTextIsInsertedAtTheCaretWhenTheScreenCloses)
{
    for (auto variant : {EditorVariant::Text, EditorVariant::LKText, EditorVariant::LKOutline}) {
        auto editor = make(variant);
        openPage(*editor);
        auto& page = pageOf(*editor);
        auto from = page.scripts().size();
        auto scanner = EditorLiveTextScanner::insertTextFromLiveTextScanner(*editor);
        ASSERT_TRUE(scanner);
        auto opened = sentSince(page, from);
        // Opening the scanner saves the caret once for the variants that have one to restore, and
        // the outline variant sends no such script.
        EXPECT_EQ(std::count(opened.begin(), opened.end(), "saveCaretSelection ();"), variant == EditorVariant::LKOutline ? 0 : 1);

        // Cleared: nothing goes in.
        scanner->visionKitDataScannerDidRecognizeText("gone\n\n");
        scanner->clearLiveTextAction();
        from = page.scripts().size();
        scanner->visionKitDataScannerDismissedViewController();
        EXPECT_TRUE(sentSince(page, from).empty());

        scanner = EditorLiveTextScanner::insertTextFromLiveTextScanner(*editor);
        scanner->visionKitDataScannerDidRecognizeText("hello");
        scanner->visionKitDataScannerDidRecognizeText("<world> & 'x'\\");
        // Counted after the text has been recognized, so what follows is the work of the dismissal
        // alone.
        from = page.scripts().size();
        scanner->visionKitDataScannerDismissedViewController();
        auto sent = sentSince(page, from);
        if (variant == EditorVariant::Text)
            EXPECT_TRUE(sentInOrder(sent, {"document.getElementById('content').focus();", "restoreCaretSelection ();"}));
        else
            EXPECT_TRUE(sentInOrder(sent, {"tinymce.activeEditor.focus();"}));
        std::string all;
        for (const auto& s : sent)
            all += s + "\n";
        // The two pieces are joined with nothing between them and escaped for HTML. The search
        // ends before the quotes and the backslash, whose written form is left open.
        EXPECT_NE(all.find("hello&lt;world&gt; &amp; "), std::string::npos) << all;
        EXPECT_EQ(all.find("<world>"), std::string::npos) << all;
        // The buffer is given up once its text is inserted.
        EXPECT_FALSE(scanner->scannedLiveTextBuffer());
    }
}

TEST_F(LiveTextScannerTest, AClosedEditorTakesNoScannedText)
{
    auto editor = make(EditorVariant::Text);
    openPage(*editor);
    auto scanner = EditorLiveTextScanner::insertTextFromLiveTextScanner(*editor);
    ASSERT_TRUE(scanner);
    scanner->visionKitDataScannerDidRecognizeText("late");
    // The text was collected while the editor was open; closing comes between that and the
    // dismissal.
    editor->documentDidClose();
    auto& page = pageOf(*editor);
    // Taken after closing, so scripts sent by the closing itself do not count.
    auto from = page.scripts().size();
    scanner->visionKitDataScannerDismissedViewController();
    EXPECT_TRUE(sentSince(page, from).empty());
    EXPECT_FALSE(EditorLiveTextScanner::insertTextFromLiveTextScanner(*editor));
}

} // namespace
} // namespace quill::editor
