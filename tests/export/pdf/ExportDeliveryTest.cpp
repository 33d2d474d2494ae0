/*
 * Checks which hand-over each delivery code leads to, for PDFs and for PNGs, and how pictures are
 * saved to a folder. A recording target takes the place of the real one and turns each call into a
 * line of text. The tests join these lines and compare them with a table keyed by code, so that
 * the order of calls counts as well. The last test uses the desktop delivery itself and looks at
 * the files it leaves behind.
 */
#include "export/pdf/DesktopExportDelivery.h"
#include "platform/foundation/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <unistd.h>

using namespace quill;

namespace {

// Records every hand-over as one line: the operation, the wrapper's name and bytes, the type.
struct RecordingTarget : ExportDeliveryTarget {
    std::vector<std::string> calls;
    // Builds lines such as "mail Essay [%PDF] com.adobe.pdf". The type is left off when empty, as
    // it is for the two app hand-overs, which receive none.
    void wrapper(const char* what, const FileWrapper& w, const std::string& type = "")
    {
        calls.push_back(std::string(what) + " " + w.preferredFilename + " [" + w.contents + "]" + (type.empty() ? "" : " " + type));
    }
    void sendEmailWithFileWrapper(const FileWrapper& w, const std::string& t) override { wrapper("mail", w, t); }
    void sendPDFDocumenttoApp(const FileWrapper& w) override { wrapper("app", w); }
    void sendJPEGDocumenttoApp(const FileWrapper& w) override { wrapper("app-image", w); }
    void sendDropboxWithFileWrapper(const FileWrapper& w, const std::string& t) override { wrapper("dropbox", w, t); }
    void sendGoogleDriveWithFileWrapper(const FileWrapper& w, const std::string& t) override { wrapper("drive", w, t); }
    void sendiCloudDriveWithFileWrapper(const FileWrapper& w, const std::string& t) override { wrapper("icloud", w, t); }
    void sendWebDavWithFileWrapper(const FileWrapper& w, const std::string& t) override { wrapper("webdav", w, t); }
    void printPDFDocumentFromURL(const std::string& p, const std::string& n) override { calls.push_back("print " + leaf(p) + " " + n); }
    void insertNewItemWithFilePath(const std::string& p) override { calls.push_back("insert " + leaf(p)); }
    void presentPDFPreview(const std::string& p, const std::string& n) override { calls.push_back("preview " + leaf(p) + " " + n); }
    void hideProgressHUD() override { calls.push_back("hide"); }
    void saveImageToPhotos(const platform::foundation::Data& png, const std::string& n) override { calls.push_back("photos " + n + " [" + png + "]"); }
    // Keeps the file name alone, so the expected lines don't depend on the temporary folder.
    static std::string leaf(const std::string& p) { return std::filesystem::path(p).filename().string(); }
};

// Puts " | " between calls and gives an empty string for no calls, which is how a code without a
// row is recognised.
std::string joined(const std::vector<std::string>& calls)
{
    std::string text;
    for (const auto& call : calls)
        text += (text.empty() ? "" : " | ") + call;
    return text;
}

} // namespace

// Mail gets the bare name "Essay" while the other wrappers are called "Essay.pdf", and the
// progress display is hidden before the mail goes out. Codes 12 and 16 do nothing but hide it.
TEST(ExportDeliveryTest, EveryCodeDeliversAPDFAsItsRowSays)
{
    // The process id keeps test runs going on at the same time out of each other's folders.
    auto folder = std::filesystem::temp_directory_path() / ("quill-delivery-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string path = (folder / "Essay.pdf").string();
    ASSERT_TRUE(platform::foundation::writeFileAtomically(path, platform::foundation::Data("%PDF"), nullptr));
    const std::map<int, std::string> expected = {
        {1, "preview Essay.pdf Essay"},
        {2, "app Essay.pdf [%PDF]"},
        {3, "hide | mail Essay [%PDF] com.adobe.pdf"},
        {4, "print Essay.pdf Essay"},
        {6, "dropbox Essay.pdf [%PDF] com.adobe.pdf"},
        {7, "drive Essay.pdf [%PDF] com.adobe.pdf"},
        {12, "hide"},
        {13, "preview Essay.pdf Essay"},
        {14, "hide | mail Essay [%PDF] com.adobe.pdf"},
        {15, "print Essay.pdf Essay"},
        {16, "hide"},
        {20, "icloud Essay.pdf [%PDF] com.adobe.pdf"},
        {22, "webdav Essay.pdf [%PDF] com.adobe.pdf"},
        {55, "insert Essay.pdf"},
    };
    // Runs past both ends of the table and through its gaps, so a code without a row, such as 5 or
    // -1, is shown to do nothing.
    for (int code = -1; code <= 60; ++code) {
        // A new target for each code, otherwise the calls of earlier codes would be joined in.
        RecordingTarget target;
        deliverPDF(code, path, "Essay", target);
        auto it = expected.find(code);
        EXPECT_EQ(joined(target.calls), it == expected.end() ? "" : it->second) << "code " << code;
    }
    // A missing file gives no wrapper: the hand-overs are skipped, the others still happen.
    std::filesystem::remove(path);
    // Code 3 hides the progress display when the file exists; without the file even that call is
    // left out, since the list must be empty.
    for (int code : {2, 3, 6, 7, 20, 22}) {
        RecordingTarget target;
        deliverPDF(code, path, "Essay", target);
        EXPECT_TRUE(target.calls.empty()) << code;
    }
    std::filesystem::remove_all(folder);
}

// The codes are numbered apart from those for PDFs: 2 hands a PDF to an app but saves a PNG to the
// photos. Mail names the type "public.png", the four storage services get plain "png".
TEST(ExportDeliveryTest, EveryCodeDeliversAPNGAsItsRowSays)
{
    const std::map<int, std::string> expected = {
        {0, "mail Page.png [png] public.png"},
        {1, "app-image Page.png [png]"},
        {2, "photos Page [png]"},
        {8, "dropbox Page.png [png] png"},
        {9, "drive Page.png [png] png"},
        {21, "icloud Page.png [png] png"},
        {23, "webdav Page.png [png] png"},
    };
    for (int code = -1; code <= 60; ++code) {
        RecordingTarget target;
        deliverPNG(code, platform::foundation::Data("png"), "Page", target);
        auto it = expected.find(code);
        EXPECT_EQ(joined(target.calls), it == expected.end() ? "" : it->second) << "code " << code;
    }
    RecordingTarget target;
    // Code 2 saves a picture when there are bytes, so the empty list here is due to the empty
    // data.
    deliverPNG(2, platform::foundation::Data(), "Page", target);
    EXPECT_TRUE(target.calls.empty());
}

TEST(ExportDeliveryTest, PhotosSavesIntoThePicturesFolderWithoutReplacingAnything)
{
    auto folder = std::filesystem::temp_directory_path() / ("quill-pictures-" + std::to_string(::getpid()));
    // A picture left from an earlier run would shift the numbering, making the first save "Page
    // 2.png". The folder is not made again here, so the delivery has to create it.
    std::filesystem::remove_all(folder);
    std::vector<std::string> reports;
    // The callback refers to the list of reports, which is therefore declared before the delivery
    // and outlives it.
    DesktopExportDelivery delivery({.report = [&](const std::string& m) { reports.push_back(m); }});
    delivery.setPicturesFolder(folder.string());
    std::vector<std::string> saved;
    for (const char* name : {"Page", "Page", "../../Escape", ""}) {
        delivery.saveImageToPhotos(platform::foundation::Data(std::string("png of ") + name), name);
        // Taken relative to the folder, so a picture saved outside it would show up with a leading
        // "../".
        saved.push_back(std::filesystem::path(delivery.lastSavedPicture()).lexically_relative(folder).string());
    }
    // A name already in use gets a number, starting at 2. Slashes become underscores, which turns
    // "../../Escape" into one plain file name, and an empty name becomes a single underscore.
    EXPECT_EQ(saved, (std::vector<std::string>{"Page.png", "Page 2.png", ".._.._Escape.png", "_.png"}));
    EXPECT_EQ(*platform::foundation::readFile((folder / "Page.png").string(), nullptr), "png of Page");
    EXPECT_TRUE(reports.empty());
    std::filesystem::remove_all(folder);
}
