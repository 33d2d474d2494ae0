/*
 * Checks what happens to pictures and dropped content on their way into a page, from pure geometry
 * up to the scripts an editor sends. The geometry tests feed touches to a crop rectangle and
 * compare numbers. The drop tests build a session, pass it through the editor's drop handling and
 * read the scripts that reached a scripted page, where the position of a text in the joined
 * scripts stands for its order. The last tests cover which picture addresses may be read, the
 * pixels of a framed picture, and a crop whose insertion command is run by Node to see the HTML it
 * yields.
 */
#include "EditorFixture.h"

#include "editor/CropOverlay.h"
#include "editor/EditorDrop.h"
#include "editor/EditorInsertions.h"
#include "editor/WebEditorController.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Escape.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIPasteboard.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

// The crop rectangle's geometry and the cropped pixels; drops on the scripted page: what makes
// a drop acceptable, where its text and pictures go, and which dropped files are read.
namespace quill::editor {
namespace {

namespace gr = platform::graphics;
using Shade = CropGeometry::Shade;

// Takes the origin and then the size, so the last two numbers in the tables below are a width and
// a height, not a far corner.
gr::Rect rect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

::testing::AssertionResult near(const gr::Rect& a, const gr::Rect& b)
{
    // An absolute tolerance of a hundredth of a point absorbs floating-point error, yet is far
    // smaller than any difference between the cases below.
    auto close = [](double u, double v) { return std::abs(u - v) < 0.01; };
    if (close(a.origin.x, b.origin.x) && close(a.origin.y, b.origin.y) && close(a.size.width, b.size.width) && close(a.size.height, b.size.height))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.origin.x << ", " << a.origin.y << ", " << a.size.width << ", " << a.size.height << ") is not ("
                                         << b.origin.x << ", " << b.origin.y << ", " << b.size.width << ", " << b.size.height << ")";
}

// One finger down at `from`, moved to `to`, lifted.
void drag(CropGeometry& crop, gr::Point from, gr::Point to)
{
    crop.touchesBegan({from});
    crop.touchesMoved({to});
    crop.touchesEnded(0);
}

TEST(CropGeometryTest, TheRectangleStartsCentredAndStaysInsideWithItsLeastSides)
{
    CropGeometry crop({400, 300});
    // The rectangle starts at three quarters of each side, 300 by 225, with half of what is left
    // on either side: (400 - 300) / 2 = 50 and (300 - 225) / 2 = 37.5.
    EXPECT_TRUE(near(crop.cropRect(), rect(50, 37.5, 300, 225)));
    // The left shade is 51 wide though the rectangle starts at 50, so it reaches one point under
    // it. The corner shade starts exactly at the corner, 50 + 300 = 350 and 37.5 + 225 = 262.5,
    // and fills the rest of the overlay.
    EXPECT_TRUE(near(crop.shadeRect(Shade::Left), rect(0, 37.5, 51, 225)));
    EXPECT_TRUE(near(crop.shadeRect(Shade::BottomRight), rect(350, 262.5, 50, 37.5)));

    // A moved rectangle shifts by the finger's travel: 30 right and 10 up turns (50, 37.5) into
    // (80, 27.5). A dragged side goes to the finger itself: from 20 to 120 puts the left side at
    // 120, not at 50 + 100, and the width becomes 350 - 120 = 230. A side pushed onto its opposite
    // stops 20 short of it, here at 350 - 20 = 330. In the last case the side ends at 20, where
    // the finger came down, and is neither back at 50 nor clamped to 0.
    struct Case {
        const char* what;
        gr::Point from, to;
        gr::Rect expected;
    } cases[] = {
        // Inside the rectangle: the whole rectangle moves, and stops at the edge it reaches.
        {"moved", {200, 150}, {230, 140}, rect(80, 27.5, 300, 225)},
        {"moved past the right edge", {200, 150}, {500, 150}, rect(100, 37.5, 300, 225)},
        {"moved past the top", {200, 150}, {200, -200}, rect(50, 0, 300, 225)},
        // On a side's shade: that side follows, the opposite one stays.
        {"left side dragged", {20, 150}, {120, 150}, rect(120, 37.5, 230, 225)},
        {"left side onto the right one", {20, 150}, {399, 150}, rect(330, 37.5, 20, 225)},
        {"bottom side onto the top one", {200, 290}, {200, 0}, rect(50, 37.5, 300, 20)},
        // Within 10 points outside the corner: the corner's two sides.
        {"top-right corner", {355, 30}, {380, 10}, rect(50, 10, 330, 252.5)},
        // A point off the overlay leaves the side where it was.
        {"dragged off the overlay", {20, 150}, {-40, 150}, rect(20, 37.5, 330, 225)},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh rectangle, so its expected numbers count from the starting one
        // and not from where the case before left it.
        CropGeometry moved({400, 300});
        drag(moved, c.from, c.to);
        EXPECT_TRUE(near(moved.cropRect(), c.expected)) << c.what;
    }
}

TEST(CropGeometryTest, PinchingScalesAroundTheCentreWithinItsLimits)
{
    auto pinch = [](CropGeometry& crop, double from, double to) {
        // The two fingers stay at equal distances from (200, 150), the middle of the overlay, so
        // the gesture changes the scale and never the centre.
        crop.touchesBegan({{200 - from / 2, 150}, {200 + from / 2, 150}});
        // The distance changes in 20 small steps because the limits are tested by how close the
        // rectangle comes to them. A single jump from 100 to 10 would ask for a tenth of the size
        // at once and say nothing about where the shrinking stops.
        for (int step = 0; step <= 20; ++step) {
            const double d = from + (to - from) * step / 20;
            crop.touchesMoved({{200 - d / 2, 150}, {200 + d / 2, 150}});
        }
        crop.touchesEnded(0);
    };
    CropGeometry smaller({400, 300});
    pinch(smaller, 100, 10);
    EXPECT_GE(smaller.cropRect().size.height, CropGeometry::MinimumScaledSide);
    // With a height that follows the distance, 225 becomes about 52.9 at distance 23.5, and the
    // next step at 19 would ask for 42.75, which is too small. So the result lies between the
    // limit and 60.
    EXPECT_LT(smaller.cropRect().size.height, 60) << "it shrinks until a side would pass 50";
    EXPECT_NEAR(smaller.cropRect().origin.x + smaller.cropRect().size.width / 2, 200, 0.01);

    CropGeometry larger({400, 300});
    pinch(larger, 100, 400);
    EXPECT_LE(larger.cropRect().size.width, 400);
    EXPECT_LE(larger.cropRect().size.height, 300);
    // Growing goes by steps of 15: at distance 130 the width would be 390 and the height 292.5,
    // which still fits, and at 145 the width would be 435, which does not. Hence a width above 380
    // but not above 400.
    EXPECT_GT(larger.cropRect().size.width, 380) << "it grows until it would not fit";
}

TEST(CropGeometryTest, TheRectangleMapsToTheAspectFitPicture)
{
    CropGeometry crop({400, 300});
    // A picture of 1000 by 500 fits 400 by 300 at a scale of 0.4, which makes it 400 by 200 with
    // bands of 50 above and below. This rectangle covers just that area and so maps to the whole
    // picture. The next one, 200 by 300, fits at full size with bands of 100 on the left and
    // right.
    crop.setCropRect(rect(0, 50, 400, 200));
    EXPECT_TRUE(near(crop.imageRect({1000, 500}), rect(0, 0, 1000, 500))) << "bands above and below";
    crop.setCropRect(rect(100, 0, 200, 300));
    EXPECT_TRUE(near(crop.imageRect({200, 300}), rect(0, 0, 200, 300))) << "bands left and right";
    crop.setCropRect(rect(150, 75, 100, 150));
    EXPECT_TRUE(near(crop.imageRect({400, 300}), rect(150, 75, 100, 150)));
}

// Four quarters of four colours: a crop keeps exactly the pixels under its rectangle.
TEST(CropGeometryTest, CroppedPixelsAreThoseUnderTheRectangleAndNothingEmptyIsCropped)
{
    const std::uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 128}};
    std::vector<std::uint8_t> rgba(std::size_t{4} * 40 * 20);
    // The index counts the quarters row by row: 0 is top left, 1 top right, 2 bottom left and 3
    // bottom right. The last one is half transparent, so alpha is tested along with colour.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            std::copy_n(colours[(y >= 10) * 2 + (x >= 20)], 4, rgba.begin() + 4 * (y * 40 + x));
    auto image = gr::UIImage::imageWithPixels(40, 20, rgba);
    ASSERT_TRUE(image);

    auto quarter = croppedImage(*image, rect(20, 10, 20, 10));
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->pixelWidth(), 20u);
    EXPECT_EQ(quarter->pixelHeight(), 10u);
    // A difference of one level is allowed in each channel, which leaves room for rounding in the
    // half-transparent colour. A pixel taken from a neighbouring quarter would be off by far more.
    for (std::size_t i = 0; i < quarter->pixels().size(); i += 4)
        ASSERT_TRUE(std::equal(colours[3], colours[3] + 4, quarter->pixels().begin() + static_cast<std::ptrdiff_t>(i), [](std::uint8_t a, std::uint8_t b) {
            return std::abs(int(a) - int(b)) <= 1;
        })) << "pixel " << i / 4;

    // This crop takes columns 10 to 29 of the top rows, ten red and ten green. Byte 0 is the red
    // channel of the first pixel, and byte 4 * 19 + 1 the green channel of the last pixel in the
    // first row.
    auto across = croppedImage(*image, rect(10, 0, 20, 5));
    ASSERT_TRUE(across);
    EXPECT_EQ(across->pixels()[0], 255);                      // red on the left
    EXPECT_EQ(across->pixels()[4 * 19 + 1], 255);             // green on the right
    auto outside = croppedImage(*image, rect(-10, 0, 10, 10)); // beside the picture: transparent
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->pixels()[3], 0);

    // No width, a height far below one pixel and a width beyond any real picture each have to give
    // no image, instead of an empty one or a huge allocation.
    EXPECT_FALSE(croppedImage(*image, rect(5, 5, 0, 10)));
    EXPECT_FALSE(croppedImage(*image, rect(5, 5, 10, 0.0001)));
    EXPECT_FALSE(croppedImage(*image, rect(5, 5, 1e12, 10)));
}

// Adds to the editor fixture what a drop needs: an editor that has finished loading, files to
// drop, and the session a platform would build from them. Each check works on the scripts recorded
// since the editor was made ready.
class DropTest : public WebEditorControllerTest {
protected:
    std::shared_ptr<WebEditorController> editorFor(EditorVariant variant)
    {
        auto editor = make(variant);
        editor->viewDidLoad();
        // The clock is moved a little so that work put off during loading runs now. The scripts
        // are cleared after that, so what a test later finds on the page came from its own drop.
        clock->advance(0.01);
        pageOf(*editor).clearScripts();
        return editor;
    }

    std::string jpegFile(const std::string& name, std::uint32_t width, std::uint32_t height)
    {
        // All four channels of each pixel are 180, as the tests look at the picture's size and
        // type and not at its content. The path is returned because the tests also check that it
        // never reaches the page.
        auto image = gr::UIImage::imageWithPixels(width, height, std::vector<std::uint8_t>(std::size_t{4} * width * height, 180));
        const std::string path = (folder / name).string();
        EXPECT_TRUE(fd::writeFileAtomically(path, *image->dataForJPEGRepresentation(0.8), nullptr));
        return path;
    }

    // A drop as the platform hands it over: the formats in one item, each file in one of its own.
    static ui::UIDropSession session(const std::vector<std::pair<const char*, std::string>>& formats, const std::vector<std::string>& files = {})
    {
        std::vector<ui::UIDragItem> items;
        if (!formats.empty()) {
            auto provider = std::make_shared<ui::NSItemProvider>();
            for (const auto& [type, bytes] : formats)
                provider->registerData(type, fd::Data(bytes));
            items.push_back({provider});
        }
        for (const auto& file : files) {
            auto provider = std::make_shared<ui::NSItemProvider>();
            const auto url = fd::URL::fileURLWithPath(file);
            // The type follows from the file's name alone, as with a real file manager. A text
            // file called .jpg is thus offered as a JPEG, which the test of unreadable files
            // relies on, while /dev/zero is offered as plain data.
            provider->registerFile(file.ends_with(".jpg") ? ui::UIPasteboardTypeJPEG : ui::UITypeIdentifierData, url);
            provider->registerFile(ui::UITypeIdentifierFileURL, url);
            items.push_back({provider});
        }
        return ui::UIDropSession(std::move(items), nullptr, {40, 30});
    }

    // The drop as the interaction runs it: asked, then performed when taken.
    static bool drop(WebEditorController& editor, const ui::UIDropSession& dropped)
    {
        // A refused drop returns here before anything is performed, so false means that the editor
        // was asked and said no. For an accepted one the proposal has to be a copy, as the source
        // keeps its files.
        ui::UIDropInteraction interaction(&editor.drops());
        if (!editor.drops().dropInteractionCanHandleSession(interaction, dropped))
            return false;
        EXPECT_EQ(editor.drops().dropInteractionSessionDidUpdate(interaction, dropped).operation(), ui::UIDropOperation::Copy);
        editor.drops().dropInteractionPerformDrop(interaction, dropped);
        return true;
    }

    static std::string sent(ScriptedPageEngine& page)
    {
        // The scripts are joined in the order in which they were sent, so comparing two positions
        // found in the result also compares the order across scripts.
        std::string all;
        for (const auto& script : page.scripts())
            all += script + "\n";
        return all;
    }
};

TEST_F(DropTest, TextIsTakenAndPastedAtTheDropPointThenItsJPEGPictures)
{
    const std::string photo = jpegFile("photo.jpg", 300, 240);
    for (auto variant : {EditorVariant::Text, EditorVariant::LKText}) {
        SCOPED_TRACE(extensionOf(variant));
        auto editor = editorFor(variant);
        auto& page = pageOf(*editor);
        ASSERT_TRUE(drop(*editor, session({{ui::UIPasteboardTypeHTML, "<b>Dropped</b><script>alert(1)</script>"}}, {photo})));
        EXPECT_TRUE(documents.back()->hasUnsavedChanges());
        const std::string scripts = sent(page);
        const auto caret = scripts.find("caretRangeFromPoint");
        const auto text = scripts.find("<b>Dropped");
        // The two kinds of page receive the picture differently: the text variant as an element
        // with its own mark, the LK variant as a data address. The text searched for has to match
        // the generated markup exactly, down to its two spaces.
        const auto picture = scripts.find(variant == EditorVariant::Text ? "vellumix_555\"  src=" : "data:image/jpeg;base64,");
        ASSERT_NE(caret, std::string::npos) << scripts;
        ASSERT_NE(text, std::string::npos) << scripts;
        ASSERT_NE(picture, std::string::npos) << scripts;
        EXPECT_LT(caret, text);
        EXPECT_LT(text, picture) << "the text first, then the picture at the caret after it";
        EXPECT_EQ(scripts.find("alert(1)"), std::string::npos) << "the paste's sanitiser keeps scripts out";
        // The picture is 300 pixels wide, so half of that is written as 150.000000px.
        EXPECT_NE(scripts.find("150.000000px"), std::string::npos) << "shown at half its size";
        EXPECT_EQ(scripts.find(photo), std::string::npos) << "the dropped file is never named in the page";
        EXPECT_NE(scripts.find("updateFootnoteIndex();"), std::string::npos);
    }
}

TEST_F(DropTest, FilesAlonePNGItemsAndFileListsAsTextInsertNothing)
{
    const std::string photo = jpegFile("alone.jpg", 50, 50);
    // GLib allocates the address, so it is copied into a string and then released with g_free.
    char* uri = g_filename_to_uri(photo.c_str(), nullptr, nullptr);
    const std::string photoURI = uri;
    g_free(uri);
    auto png = gr::UIImage::imageWithPixels(4, 4, std::vector<std::uint8_t>(64, 90))->dataForPNGRepresentation();
    struct Case {
        const char* what;
        ui::UIDropSession dropped;
    } cases[] = {
        {"a JPEG file alone", session({}, {photo})},
        {"a PNG picture", session({{ui::UIPasteboardTypePNG, std::string(*png)}})},
        {"JPEG bytes alone", session({{ui::UIPasteboardTypeJPEG, fd::readFile(photo, nullptr).value_or("")}})},
        {"a file list with its paths as text", session({{ui::UIPasteboardTypeUTF8PlainText, photo + "\n"}}, {photo})},
        {"a file list with its addresses as text", session({{ui::UIPasteboardTypeUTF8PlainText, photoURI + "\r\n"}}, {photo})},
    };
    for (const auto& c : cases) {
        auto editor = editorFor(EditorVariant::Text);
        EXPECT_FALSE(drop(*editor, c.dropped)) << c.what;
        // A refused drop must leave no trace: no script is sent to the page and the document is
        // not marked as changed.
        EXPECT_TRUE(pageOf(*editor).scripts().empty()) << c.what;
        EXPECT_FALSE(documents.back()->hasUnsavedChanges()) << c.what;
    }

    // Text with a PNG: the text goes in, the PNG does not.
    auto editor = editorFor(EditorVariant::Text);
    // The words make the drop acceptable, but that does not let in the PNG beside them. What may
    // start a drop and what is inserted from it are decided separately.
    ASSERT_TRUE(drop(*editor, session({{ui::UIPasteboardTypeUTF8PlainText, "words"}, {ui::UIPasteboardTypePNG, std::string(*png)}})));
    const std::string scripts = sent(pageOf(*editor));
    EXPECT_NE(scripts.find("words"), std::string::npos) << scripts;
    EXPECT_EQ(scripts.find("vellumix_555"), std::string::npos) << scripts;
}

TEST_F(DropTest, OnlyRegularFilesWithinTheLimitAreReadAndPicturesByTheirFirstBytes)
{
    const std::string photo = jpegFile("real.jpg", 20, 20);
    EXPECT_TRUE(EditorDrop::readDroppedFile(photo, true));
    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // before the file is read below.
    std::ofstream((folder / "text.jpg").string()) << "plain text named as a picture";
    EXPECT_TRUE(EditorDrop::readDroppedFile((folder / "text.jpg").string()));
    // The same file is read without the flag and refused with it: the flag asks for a picture, and
    // that is judged by the first bytes and not by the name.
    EXPECT_FALSE(EditorDrop::readDroppedFile((folder / "text.jpg").string(), true));
    // Opening a pipe for reading normally blocks until a writer comes, and none ever does here. A
    // reader that opened it in the plain way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
    const int sparse = ::open((folder / "huge.jpg").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(sparse, 0);
    // The size is set to one byte over the limit without writing data, so the file takes almost no
    // disk space and still has to be refused for its length.
    ASSERT_EQ(::ftruncate(sparse, static_cast<off_t>(EditorDrop::MaximumFileBytes) + 1), 0);
    ::close(sparse);
    for (const std::string path : {(folder / "pipe.jpg").string(), std::string("/dev/zero"), folder.string(), (folder / "huge.jpg").string(),
                                   (folder / "missing.jpg").string()})
        EXPECT_FALSE(EditorDrop::readDroppedFile(path)) << path;

    // Dropped with text: a file claiming to be a JPEG that is not one is refused once, aloud.
    auto editor = editorFor(EditorVariant::Text);
    // The caption makes the editor take the drop, and only then are the files looked at. One that
    // cannot be read therefore ends in a message while the text still goes in.
    ASSERT_TRUE(drop(*editor, session({{ui::UIPasteboardTypeUTF8PlainText, "caption"}},
                                      {(folder / "text.jpg").string(), (folder / "pipe.jpg").string(), "/dev/zero"})));
    EXPECT_EQ(editor->insertions().lastHUDMessage(), "The picture could not be read.");
    EXPECT_EQ(sent(pageOf(*editor)).find("vellumix_555"), std::string::npos);
}

} // namespace
} // namespace quill::editor

namespace quill::editor {
namespace {

// Copy reads only the page's own data addresses and files of the document's picture folder.
TEST(CopyImageTest, OnlyDataAddressesAndFilesOfThePictureFolderAreRead)
{
    // The process id keeps test runs at the same time apart. The picture folder is one level
    // further down, so that a file can lie just outside it.
    const fs::path folder = fs::temp_directory_path() / ("quill-copy-" + std::to_string(::getpid())) / "Doc";
    fs::create_directories(folder);
    std::ofstream((folder / "image-1.png").string()) << "picture bytes";
    std::ofstream((folder.parent_path() / "secret.png").string()) << "not the document's";
    const std::string inside = (folder / "image-1.png").string();
    char* uri = g_filename_to_uri(inside.c_str(), nullptr, nullptr);
    const std::string insideURI = uri;
    g_free(uri);
    struct Case {
        std::string address;
        std::optional<std::string> bytes;
    } cases[] = {
        {insideURI, "picture bytes"},
        {inside, "picture bytes"},
        {"data:image/png;base64,cGljdHVyZQ==", "picture"},
        {"data:image/png,picture", std::nullopt},
        {(folder.parent_path() / "secret.png").string(), std::nullopt},
        {folder.string() + "/../secret.png", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"https://example.com/image-1.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto bytes = EditorInsertions::pictureBytesAt(c.address, folder.string());
        EXPECT_EQ(bytes ? std::optional<std::string>(std::string(*bytes)) : std::nullopt, c.bytes) << c.address;
    }
    fs::remove_all(folder.parent_path());
}

// The photo stack: a canvas 45 points larger, the picture at (25, 25), a white frame 8 wide over
// its edge, a soft shadow around it and clear corners.
TEST(CopyImageTest, ThePhotoStackFramesThePictureOverItsShadow)
{
    // The pixels are opaque with red at 200 and no green or blue, so the white frame, where green
    // is 255, can be told from the picture by a single channel.
    auto picture = gr::UIImage::imageWithPixels(40, 30, [] {
        std::vector<std::uint8_t> rgba(std::size_t{4} * 40 * 30);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = 200;
            rgba[i + 3] = 255;
        }
        return rgba;
    }());
    auto stack = EditorInsertions::generatePhotoStackWithImage(*picture);
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->pixelWidth(), 85u);
    EXPECT_EQ(stack->pixelHeight(), 75u);
    // A row of the result is 40 + 45 = 85 pixels wide. The picture begins at (25, 25), so its
    // middle is at (25 + 20, 25 + 15) = (45, 40).
    auto pixel = [&](int x, int y) { return stack->pixels().data() + 4 * (y * 85 + x); };
    EXPECT_EQ(pixel(45, 40)[0], 200) << "the picture's middle";
    EXPECT_EQ(pixel(45, 40)[1], 0);
    EXPECT_EQ(pixel(25, 40)[0], 255) << "the frame on its left edge";
    EXPECT_EQ(pixel(25, 40)[1], 255);
    EXPECT_EQ(pixel(0, 0)[3], 0) << "a clear corner";
    // The picture ends at row 25 + 30 = 55, and a frame 8 wide cannot reach past row 62, so row 63
    // shows the shadow alone. Its alpha has to be above 0 and below half to count as soft.
    EXPECT_GT(pixel(45, 63)[3], 0) << "shadow under the frame";
    EXPECT_LT(pixel(45, 63)[3], 128);
}

} // namespace
} // namespace quill::editor

namespace quill::editor {
namespace {

// What an LK insertion command hands the component, decoded by a real JavaScript engine.
std::string insertedByNode(const std::string& command)
{
    const fs::path file = fs::temp_directory_path() / ("quill-crop-" + std::to_string(::getpid()) + ".js");
    std::ofstream(file) << "var out='';var tinymce={activeEditor:{execCommand:function(n,u,h){out+=h;},"
                           "selection:{getNode:function(){return {scrollIntoViewIfNeeded:function(){}};}}}};\n"
                        << command << "\nprocess.stdout.write(out);\n";
    std::string output;
    // Error output is joined to the normal output, so a command that is not valid JavaScript, or a
    // missing Node, yields a text that fails the checks and can be read in their messages.
    if (FILE* pipe = ::popen(("node " + file.string() + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        ::pclose(pipe);
    }
    fs::remove(file);
    return output;
}

// Cropping on the LK pages: the page draws its picture, the cropped one replaces it. The outline
// page keeps a sketch's data with it (read while the picture is still the edited one, escaped as
// an attribute value); a picture that is no sketch, and the text page, insert at the cropped size.
TEST_F(DropTest, TheOutlineKeepsASketchsDataWithItsCroppedPicture)
{
    // The overlay and the crop frame are widgets: this test needs the toolkit, and so a display.
    std::string problem;
    // Without a display the test is skipped, so the others can still run. Setting the variable
    // turns the skip into a failure, for machines where a display is expected.
    if (!ui::isToolkitInitialized() && !ui::initializeToolkit(&problem)) {
        if (std::getenv("QUILL_REQUIRE_DISPLAY"))
            FAIL() << problem;
        GTEST_SKIP() << problem;
    }
    // The data holds characters that would end a JavaScript string or an attribute too early:
    // quotes, a backslash, line breaks, the separator U+2028 and tags. The "&amp;" at its end must
    // itself be escaped, or reading the attribute back would give a bare "&".
    const std::string sketch = "{\"strokes\":[[1,2]]}' \\ \r\n\u2028</script><img src=x onerror=alert(1)>&amp;";
    auto drawn = gr::UIImage::imageWithPixels(40, 30, std::vector<std::uint8_t>(40 * 30 * 4, 200));
    const std::string drawnAddress = "data:image/png;base64," + fd::base64Encode(*drawn->dataForPNGRepresentation());
    for (auto variant : {EditorVariant::LKOutline, EditorVariant::LKText})
        for (bool isSketch : {true, false}) {
            SCOPED_TRACE(std::string(variant == EditorVariant::LKOutline ? "outline" : "text") + (isSketch ? ", sketch" : ""));
            auto editor = editorFor(variant);
            auto& page = pageOf(*editor);
            bool renamed = false;
            // Answers the editor's questions about the edited picture as a page would; for other
            // scripts it returns nothing. The flag remembers that the picture has lost its edit
            // mark. From then on the attribute is reported as absent, so a sketch read too late is
            // lost and the test fails.
            page.addRule([&](const std::string& script) -> std::optional<platform::web::ScriptResult> {
                if (script.find("dom.getSize('imageSelected_555')") != std::string::npos)
                    return platform::web::ScriptResult{"40,30", std::nullopt};
                if (script.find("dom.getStyle('imageSelected_555'") != std::string::npos)
                    return platform::web::ScriptResult{script.find("'width'") != std::string::npos ? "40" : "30", std::nullopt};
                if (script.find("c.toDataURL()") != std::string::npos)
                    return platform::web::ScriptResult{drawnAddress, std::nullopt};
                if (script.find("setAttrib('imageSelected_555','id', 'imageUnSelected_444')") != std::string::npos)
                    renamed = true;
                // The edited picture's attribute, while it still has its edit mark.
                if (script.find("hasAttribute('data-sketch')") != std::string::npos)
                    return platform::web::ScriptResult{!renamed && isSketch ? "true" : "false", std::nullopt};
                if (script.find("getAttribute('data-sketch')") != std::string::npos)
                    return platform::web::ScriptResult{!renamed && isSketch ? std::optional<std::string>(sketch) : std::nullopt, std::nullopt};
                return std::nullopt;
            });
            // The order matters: the tap puts the overlay over the picture, the crop frame then
            // works on that overlay, and carrying out the crop removes it. The scripts are cleared
            // before the last step, so the command found below belongs to it.
            editor->insertions().delayedTapInImage();
            ASSERT_TRUE(editor->insertions().imageOverlay());
            editor->insertions().cropImage();
            page.clearScripts();
            editor->insertions().executeCropImage();
            EXPECT_FALSE(editor->insertions().imageOverlay());
            std::string command;
            for (const auto& script : page.scripts())
                if (script.find("execCommand('insertHTML'") != std::string::npos)
                    command = script;
            ASSERT_FALSE(command.empty());
            const std::string html = insertedByNode(command);
            ASSERT_NE(html.find("src=\"data:image/jpeg;base64,/9j/"), std::string::npos) << html.substr(0, 200);
            // Of the four combinations, just the sketch on the outline page keeps its data, and it
            // is shown at full width. On the text page the attribute must be missing even though
            // the scripted page offers it.
            if (variant == EditorVariant::LKOutline && isSketch) {
                EXPECT_NE(html.find("style=\"width:100%;\" data-sketch=\"" + fd::escapeHTMLAttribute(sketch) + "\">"), std::string::npos) << html;
                // The escaped data still contains the words of the tags, but no longer an opening
                // bracket before them. A literal tag here would mean that the sketch's data had
                // become part of the page's markup.
                EXPECT_EQ(html.find("<script"), std::string::npos);
                EXPECT_EQ(html.find("<img src=x"), std::string::npos);
            } else {
                EXPECT_EQ(html.find("data-sketch"), std::string::npos) << html;
                EXPECT_NE(html.find("\" style=\"width:"), std::string::npos) << "at the cropped size: " << html;
                EXPECT_NE(html.find("px;height:"), std::string::npos) << html;
            }
        }
}

} // namespace
} // namespace quill::editor
