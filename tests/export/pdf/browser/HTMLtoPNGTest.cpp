/*
 * Renders pages to PNG through the real browser engine and inspects the pixels that come out. An
 * export is started with a callback, the test waits until a result arrives, and the bytes are
 * written to a file that cairo loads back. The tests then look at size and colours, at a page too
 * tall to be exported and at content that tries to run scripts or load files.
 */
#include "export/pdf/HTMLtoPNG.h"
#include "export/pdf/browser/ExportBrowserTest.h"
#include "platform/foundation/Files.h"

#include <cairo.h>

using namespace quill;

namespace {

// Owns the cairo surface and destroys it at the end of its scope. One image takes one read: a
// second would overwrite the pointer without freeing the first surface.
struct PNGImage {
    int width = 0;
    int height = 0;
    std::string colorAt(int x, int y) const
    {
        // Only the upper bounds are tested, so the coordinates must not be negative.
        if (!surface || x >= width || y >= height)
            return "(outside)";
        // Rows can be padded, so the offset is y times the stride in bytes, not y times the width.
        auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        // Cairo keeps a pixel as one 32-bit number with red above green above blue. The top byte
        // is masked away, so 0xFFFFEECC reads as "FFEECC".
        std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[x];
        char text[8];
        std::snprintf(text, sizeof text, "%02X%02X%02X", (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        return text;
    }
    cairo_surface_t* surface = nullptr;
    ~PNGImage()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

} // namespace

class HTMLtoPNGTest : public ExportBrowserTest {
protected:
    HTMLtoPNG::Result exportPNG(const std::string& content, const std::optional<std::string>& paper = std::nullopt)
    {
        // Stays empty until the callback has run, which is what the wait below tests. The job is
        // held in a local for the same time.
        std::optional<HTMLtoPNG::Result> result;
        auto job = HTMLtoPNG::start(pngExportPage(pngContentOnPaper(content, paper), 2.54 * 0.7, 2.54 * 0.7, {}), folder.string(),
                                    [&](const HTMLtoPNG::Result& r) { result = r; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 60));
        // After a timeout there is no result, so an empty one is returned and the fatal checks in
        // the caller stop the test.
        return result.value_or(HTMLtoPNG::Result{});
    }

    // Fills an image passed by reference because the fatal assertions need a function that returns
    // nothing. Callers also have to check the image's width, as such an assertion ends only this
    // function.
    void read(const platform::foundation::Data& bytes, PNGImage& image, const std::string& name)
    {
        std::string path = (folder / name).string();
        ASSERT_TRUE(platform::foundation::writeFileAtomically(path, bytes, nullptr));
        keep(path);
        image.surface = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(image.surface), CAIRO_STATUS_SUCCESS);
        image.width = cairo_image_surface_get_width(image.surface);
        image.height = cairo_image_surface_get_height(image.surface);
    }
};

TEST_F(HTMLtoPNGTest, TheImageIs768WideAsTallAsTheContentOnItsPaperColour)
{
    std::string content;
    for (int i = 1; i <= 60; ++i)
        content += "<p>Line " + std::to_string(i) + " of a tall page that the image shows whole.</p>";
    auto result = exportPNG(content, std::string("FFEECC"));
    ASSERT_FALSE(result.error) << result.error->message;
    ASSERT_TRUE(result.png);
    EXPECT_GT(result.measuredHeight, 900);
    PNGImage image;
    read(*result.png, image, "tall.png");
    EXPECT_EQ(image.width, 768);
    EXPECT_GE(image.height, int(result.measuredHeight));
    // The image may exceed the measured height by at most 84 pixels: a height of 1000 allows 1000
    // to 1084.
    EXPECT_LE(image.height, int(result.measuredHeight) + 44 + 40);
    EXPECT_EQ(image.colorAt(690, image.height / 2), "FFEECC");    // the paper under the text
    EXPECT_EQ(image.colorAt(2, image.height / 2), "FFFFFF");      // the side margin is the page's white
}

TEST_F(HTMLtoPNGTest, APageOverTheLimitIsRefusedAndAHostileOneShowsNothingOfItsOwn)
{
    // Content wider than the page leaves the image at the page's width.
    auto wide = exportPNG("<div style='width:1200px;height:50px;background:#00F'>wide</div>");
    ASSERT_TRUE(wide.png);
    PNGImage wideImage;
    read(*wide.png, wideImage, "wide.png");
    EXPECT_EQ(wideImage.width, 768);

    // The refusal is reported through its own flag, and no picture comes with it.
    auto tall = exportPNG("<div style='height:30001px'>x</div>");
    EXPECT_TRUE(tall.tooTall);
    EXPECT_FALSE(tall.png);

    std::filesystem::create_directories(folder / "elsewhere");
    writeFile("elsewhere/secret.html", "<p>SECRETFILE</p>");
    std::string elsewhere = "file://" + (folder / "elsewhere").string();
    // The script and the image's error handler would each turn the body red if they ran. The frame
    // points to a file in another folder.
    auto hostile = exportPNG("<p id='p'>Words</p><script>document.body.style.background='red'</script>"
                             "<img src='missing.png' onerror=\"document.body.style.background='red'\">"
                             "<iframe src='" + elsewhere + "/secret.html'></iframe>");
    ASSERT_TRUE(hostile.png);
    PNGImage image;
    read(*hostile.png, image, "hostile.png");
    EXPECT_EQ(image.width, 768);
    // A repainted body would cover large areas, so looking at one pixel in seven each way is
    // enough to meet it.
    for (int y = 0; y < image.height; y += 7)
        for (int x = 0; x < image.width; x += 7)
            ASSERT_NE(image.colorAt(x, y), "FF0000") << x << "," << y;
}
