#include "rtf/KUIRTFWriter.h"

#include "platform/foundation/Files.h"
#include "platform/graphics/UIImage.h"
#include "rivlet/html/RVHTMLAttributedStringBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

// A picture of the editing page is written once, however the page lays it out: a picture shown
// as a centred block (its line end carries the picture too) made two picture groups, and the
// reopened document two pictures.
namespace {

using namespace quill;
namespace fd = quill::platform::foundation;

TEST(RTFWriterPictureOnceTest, APictureShownAsABlockIsWrittenOnce)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("quill-picture-once-" + std::to_string(::getpid()));
    const std::string data = (root / "quillaria" / "DocumentData").string();
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    std::filesystem::create_directories(data + "/doc");
    auto image = platform::graphics::UIImage::imageWithPixels(4, 4, std::vector<std::uint8_t>(64, 200));
    ASSERT_TRUE(fd::writeFileAtomically(data + "/doc/a.png", *image->dataForPNGRepresentation(), nullptr));
    for (const std::string style : {"float: none; display: block; margin-left: auto; margin-right: auto; opacity: 1;", "float: none;", ""}) {
        const std::string html = "<div id=\"paragraph\"><div>Text above.</div><div style=\"text-align: center;\"><br><img src=\"" + data +
                                 "/doc/a.png\" width=\"150\" height=\"240\" style=\"" + style + "\"></div><div></div></div>";
        auto read = initWithHTMLData(html);
        ASSERT_TRUE(read) << style;
        const std::string rtf(KUIRTFWriter::rtfDataForAttributedString(*read, false, "doc.rtf", data));
        std::size_t pictures = 0;
        for (auto at = rtf.find("{\\pict"); at != std::string::npos; at = rtf.find("{\\pict", at + 1))
            ++pictures;
        EXPECT_EQ(pictures, 1u) << style;
    }
    std::filesystem::remove_all(root);
}

} // namespace
