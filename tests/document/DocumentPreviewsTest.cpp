/*
 * Checks how AppController stores and announces document previews, how it scales images, and what
 * its copy commands return. The preview fixture gives the main run loop a virtual clock, so delays
 * pass only when run() moves time on, while notifications and log lines land in vectors that the
 * tests read afterwards. Order matters inside the first test: its steps build on the file edit,
 * the stored preview and the log left by earlier ones. The copy test uses the plain document
 * fixture and feeds the open page's answers from a script.
 */
#include "DocumentTestSupport.h"

#include "document/AppController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kestrin/KUIDocumentPreview.h"

#include <cairo.h>

#include <cstring>

namespace quill::testing {
namespace {

namespace kestrin = quill::platform::kestrin;

// Previews on a virtual clock, cached under the test's folder, with every announcement and log
// line recorded.
class DocumentPreviewsTest : public DocumentTest {
protected:
    // The base set-up comes first because path() builds on the folder it creates. The cache
    // variable, clock, observer and log sink are then in place before a test body makes its
    // AppController.
    void SetUp() override
    {
        DocumentTest::SetUp();
        setenv("XDG_CACHE_HOME", path("cache").c_str(), 1);
        clock = std::make_shared<fd::VirtualClock>();
        fd::RunLoop::main().setClock(clock);
        token = fd::NotificationCenter::defaultCenter().addObserverForName("KUIDocumentPreviewsUpdatedForFileItemNotification", nullptr,
                                                                           [this](const fd::Notification& n) { announced.push_back(n.object); });
        fd::setLogSink([this](const std::string& line) { logged.push_back(line); });
    }
    // The observer and the log sink capture this fixture, so both are detached before it is
    // destroyed.
    void TearDown() override
    {
        fd::NotificationCenter::defaultCenter().removeObserver(token);
        fd::setLogSink(nullptr);
        fd::RunLoop::main().setClock(nullptr);
        DocumentTest::TearDown();
    }
    // Counts from the loop's own present, so calls add up: two calls of run(0.2) reach 0.4
    // seconds.
    void run(double seconds)
    {
        auto& loop = fd::RunLoop::main();
        loop.runUntilDate(loop.now().dateByAddingTimeInterval(seconds));
    }
    // Leaves fileEdit unset; a test that needs one makes it from the URL once the file exists.
    kestrin::KDSFileItem item(const std::string& name)
    {
        kestrin::KDSFileItem i;
        i.fileURL = fd::URL::fileURLWithPath(path(name));
        return i;
    }
    // Encodes a picture of one colour in memory. Cairo hands the PNG over in pieces, so the
    // callback appends; it captures nothing because it must convert to a C function pointer, and
    // the target buffer travels as the closure argument instead.
    static fd::Data png(int width, int height, double red, double green, double blue)
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, red, green, blue);
        cairo_paint(cr);
        cairo_destroy(cr);
        fd::Data bytes;
        cairo_surface_write_to_png_stream(
            surface,
            [](void* c, const unsigned char* d, unsigned int n) {
                static_cast<fd::Data*>(c)->append(reinterpret_cast<const char*>(d), n);
                return CAIRO_STATUS_SUCCESS;
            },
            &bytes);
        cairo_surface_destroy(surface);
        return bytes;
    }

    std::shared_ptr<fd::VirtualClock> clock;
    fd::ObserverToken token;
    // Addresses of the announced items, compared by identity: an equal copy of an item would not
    // match.
    std::vector<const void*> announced;
    std::vector<std::string> logged;
};

TEST_F(DocumentPreviewsTest, APDFPreviewIsStoredAndAnnouncedAtOnceTheOthersAfterAFreshFileEditAndADelay)
{
    AppController app;
    write("essay.rtf", "{\\rtf1 x}");
    auto essay = item("essay.rtf");
    // Made while the file holds its first text, so it stands for that version when the stored
    // preview is looked up.
    essay.fileEdit = kestrin::KFFileEdit::initWithFileURL(essay.fileURL, nullptr);
    ASSERT_TRUE(essay.fileEdit);

    // Nothing to store: nothing changes, nothing is announced.
    app.generatePDFPreviewFromImage(std::nullopt, &essay);
    app.generatePDFPreviewFromImage(png(4, 4, 1, 0, 0), nullptr);
    app.generatePreviewFromImage(std::nullopt, &essay);
    app.generatePreviewFromImage(png(4, 4, 1, 0, 0), nullptr);
    // A full second is longer than the delayed announcement takes further down, so a late one
    // would show up here as well.
    run(1);
    EXPECT_TRUE(announced.empty());

    app.generatePDFPreviewFromImage(png(4, 4, 1, 0, 0), &essay);
    // No run() comes between the call and this check: the PDF path has to announce before it
    // returns.
    EXPECT_EQ(announced, std::vector<const void*>{&essay});
    auto stored = kestrin::KUIDocumentPreview::previewImagePathForFileEdit(*essay.fileEdit);
    ASSERT_TRUE(stored);
    // With position 0, rfind can match only at the start, so this is a prefix test: the preview
    // must lie under the cache folder chosen in SetUp.
    EXPECT_EQ(stored->rfind(path("cache/quillaria/DocumentPreviews/"), 0), 0u);

    // The file changes: the old preview does not belong to the new version.
    write("essay.rtf", "{\\rtf1 a longer text}");
    auto edited = kestrin::KFFileEdit::initWithFileURL(essay.fileURL, nullptr);
    EXPECT_FALSE(kestrin::KUIDocumentPreview::previewImagePathForFileEdit(*edited));
    announced.clear();
    app.generatePreviewFromImage(png(4, 4, 0, 0, 1), &essay);
    EXPECT_EQ(essay.fileEdit, edited); // a fresh edit at once
    // Together with the next run this brackets the delay: at 0.2 seconds the preview is stored but
    // not announced, at 0.4 it is announced.
    run(0.2);
    EXPECT_TRUE(kestrin::KUIDocumentPreview::previewImagePathForFileEdit(*edited)); // stored on the main queue
    EXPECT_TRUE(announced.empty());
    run(0.2);
    EXPECT_EQ(announced, std::vector<const void*>{&essay});

    // A file that is gone: the log line, no file edit, no preview; still announced.
    auto gone = item("gone.rtf");
    announced.clear();
    app.generatePreviewFromImage(png(4, 4, 0, 1, 0), &gone);
    run(0.5);
    EXPECT_FALSE(gone.fileEdit);
    // The log is not cleared during this test, so exactly one line also shows that the earlier
    // steps logged nothing.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("Error creating file edit from file://" + path("gone.rtf")), std::string::npos) << logged[0];
    EXPECT_EQ(announced, std::vector<const void*>{&gone});
}

TEST_F(DocumentPreviewsTest, ScaledImagesGetAGreyFrameAndEveryFileThePlaceholder)
{
    // A square source and a 2:1 target show that the result takes the requested size, not the
    // proportions of the source.
    auto scaled = AppController::imageWithImage(png(10, 10, 1, 0, 0), {40, 20});
    ASSERT_TRUE(scaled);
    // Keeps the read position between callbacks, since cairo asks for the PNG piece by piece.
    struct Reader {
        const fd::Data* bytes;
        std::size_t at = 0;
    } reader{&*scaled};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(
        [](void* c, unsigned char* d, unsigned int n) {
            auto* r = static_cast<Reader*>(c);
            std::memcpy(d, r->bytes->data() + r->at, n);
            r->at += n;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    EXPECT_EQ(cairo_image_surface_get_width(image), 40);
    EXPECT_EQ(cairo_image_surface_get_height(image), 20);
    // The row offset is in bytes, the column in 32-bit pixels: (20, 10) is 10 strides into the
    // data, then index 20. The stride comes from cairo because rows may be padded. Masking with
    // 0xFFFFFF drops the top byte and leaves red, green and blue.
    auto pixel = [&](int x, int y) { return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image))[x]; };
    EXPECT_EQ(pixel(20, 10) & 0xFFFFFF, 0xFF0000u);               // the image, scaled
    EXPECT_NE(pixel(0, 10) & 0xFFFFFF, 0xFF0000u);                // the frame on its edge
    // The pixel helper reads the surface's own memory, so the surface is released only after the
    // last look.
    cairo_surface_destroy(image);
    EXPECT_FALSE(AppController::imageWithImage(fd::Data("not a picture"), {4, 4}));
    EXPECT_EQ(TextDocument::placeholderPreviewImageNameForFileURL(fd::URL::fileURLWithPath(path("x.md")), "browser"),
              "DocumentPreviewPlaceholderPenstroke.png");
}

} // namespace
} // namespace quill::testing

namespace quill::testing {
namespace {

TEST_F(DocumentTest, CopiesTakeTheOpenPageWithoutItsCaretHolders)
{
    AppController app;
    EXPECT_FALSE(app.copyPlainTextToPasteboard()); // nothing open
    auto doc = std::make_shared<TextDocument>(fd::URL::fileURLWithPath(path("e.rtf")));
    auto editor = std::make_shared<TestEditor>();
    doc->setDocumentViewController(editor);
    app.setDocument(doc);
    // The bytes EF BB BF are U+FEFF in UTF-8, which has no visible form. One sits inside the text
    // and one at its end, so cutting only a leading or trailing one would not give "One line".
    editor->page->answer("document.getElementById('content').innerText", "One\xEF\xBB\xBF line\xEF\xBB\xBF");
    editor->page->answer("document.getElementById('content').innerHTML", "<p>\xEF\xBB\xBFOne</p>");
    EXPECT_EQ(app.copyPlainTextToPasteboard(), "One line");
    EXPECT_EQ(app.copyHTMLToPasteboard(), "<p>One</p>");
}

} // namespace
} // namespace quill::testing
