/*
 * Exercises the attachments that HTML elements turn into: their sizes, the picture and media
 * addresses they accept, the files they write and the HTML they give back. Most tests call the
 * fixture's attachmentFor, which builds an element from a tag and attributes and asks it for its
 * attachment; the class comes from a registry keyed by tag name. Much of the written HTML is read
 * back by parsedElements, so that the checks see what a parser sees. Environment variables and the
 * registry belong to the whole process, so a test that changes them has to put them back.
 */
#include "rivlet/attachments/RVTextAttachment.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/UUID.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/html/RVHTMLAttributedStringBuilder.h"
#include "rivlet/html/RVHTMLElement.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <libxml/HTMLparser.h>

using namespace quill;
namespace fd = quill::platform::foundation;
namespace gr = quill::platform::graphics;
using gr::Size;

namespace {

// Every test gets its own data root, so that the document data folder is a fresh folder.
class TextAttachment : public ::testing::Test {
protected:
    // The path must match the one the code under test derives from XDG_DATA_HOME, since the tests
    // build their expected file names from it.
    void SetUp() override
    {
        dataFolder_ = root_ + "/quillaria/DocumentData";
        std::filesystem::create_directories(dataFolder_);
    }

    // Every channel is 200, so two pictures differ only by their dimensions. A test that needs
    // different bytes has to ask for a different width or height.
    static fd::Data pngData(std::uint32_t width, std::uint32_t height)
    {
        auto image = gr::UIImage::imageWithPixels(width, height, std::vector<std::uint8_t>(4u * width * height, 200));
        return *image->dataForPNGRepresentation();
    }

    // Follows the route of an element in a page. The options carry the base URL and the folders;
    // when they are left out, the standard folders apply.
    std::shared_ptr<RVTextAttachment> attachmentFor(std::string_view tag, RVHTMLAttributeMap attributes,
                                                    RVHTMLBuilderOptions options = {})
    {
        auto element = RVHTMLElement::elementWithName(tag, std::move(attributes), options);
        return element->textAttachment();
    }

    // The order of these members matters. root_ is taken from folder_ and dataHome_ from root_, so
    // each must be declared after the one it uses. Destruction runs the other way, so dataHome_
    // goes before the folder it names.
    quill::test::TemporaryFolder folder_{"attachment"};
    const std::string root_ = folder_.string();
    quill::test::ScopedEnv dataHome_{"XDG_DATA_HOME", root_};
    std::string dataFolder_;
};

// The attribute values of every element named `tag` in an HTML text, as libxml2 reads them.
std::vector<RVHTMLAttributeMap> parsedElements(const std::string& html, const char* tag)
{
    std::vector<RVHTMLAttributeMap> found;
    htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    // A stack of sibling lists replaces recursion. Each entry is the first node of a list; the
    // inner loop walks along it through next and pushes the first child of each node that has one.
    // Siblings are therefore found before their descendants, and the results are not in document
    // order. An empty document gives a null root, which the inner loop skips.
    std::vector<xmlNodePtr> pending{xmlDocGetRootElement(doc)};
    while (!pending.empty()) {
        xmlNodePtr node = pending.back();
        pending.pop_back();
        for (; node; node = node->next) {
            // The HTML parser stores element names in lower case, so tag must be in lower case
            // too. The type is tested first because properties has a meaning only on element
            // nodes.
            if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST tag) == 0) {
                RVHTMLAttributeMap map;
                for (xmlAttrPtr a = node->properties; a; a = a->next) {
                    // An attribute without a value gives null here and is stored as an empty
                    // string. libxml2 allocates the text, so it is copied into the map and then
                    // released.
                    xmlChar* value = xmlNodeListGetString(doc, a->children, 1);
                    map[reinterpret_cast<const char*>(a->name)] = value ? reinterpret_cast<const char*>(value) : "";
                    xmlFree(value);
                }
                found.push_back(map);
            }
            if (node->children)
                pending.push_back(node->children);
        }
    }
    xmlFreeDoc(doc);
    return found;
}

} // namespace

TEST_F(TextAttachment, RegistryKnowsTheFourTags)
{
    for (const char* tag : {"img", "video", "iframe", "object"})
        EXPECT_TRUE(RVTextAttachment::registeredClassForTagName(tag)) << tag;
    // Lookup is by exact name, so callers have to pass tags in lower case.
    EXPECT_FALSE(RVTextAttachment::registeredClassForTagName("IMG"));
    EXPECT_FALSE(RVTextAttachment::registeredClassForTagName("div"));
    RVTextAttachment::registerClass<RVVideoTextAttachment>("audio");
    EXPECT_NE(std::dynamic_pointer_cast<RVVideoTextAttachment>(attachmentFor("audio", {})), nullptr);
    // Registering null takes the entry out again. The registry outlives this test, so an audio
    // entry left behind would be seen by later tests in the same process.
    RVTextAttachment::registerClass(nullptr, "audio");
    EXPECT_FALSE(RVTextAttachment::registeredClassForTagName("audio"));
}

TEST_F(TextAttachment, DisplaySizes)
{
    struct Case {
        Size original, requested, maximum, expected;
    };
    // A zero side is worked out from the original ratio: for 200 by 100, a width of 100 gives a
    // height of 100 * 100 / 200 = 50. The maximum scales both sides alike, so 400 by 200 within
    // 100 by 100 is multiplied by 0.25 and becomes 100 by 50. An empty maximum sets no limit.
    // Without an original size there is no ratio, and 30 by 0 keeps its zero.
    const Case cases[] = {
        {{200, 100}, {0, 0}, {}, {200, 100}},
        {{200, 100}, {100, 0}, {}, {100, 50}},
        {{200, 100}, {0, 25}, {}, {50, 25}},
        {{200, 100}, {400, 200}, {100, 100}, {100, 50}},
        {{0, 0}, {30, 0}, {}, {30, 0}},
        {{200, 100}, {-5, 1e300}, {}, {100000, 100000}}, // hostile sizes are bounded
    };
    for (const Case& c : cases) {
        RVTextAttachment attachment;
        // The original size is set first because the ratio for a missing side comes from it.
        attachment.setOriginalSize(c.original);
        attachment.setDisplaySize(c.requested, c.maximum);
        EXPECT_EQ(attachment.displaySize(), c.expected) << c.requested.width << "x" << c.requested.height;
    }
}

TEST_F(TextAttachment, LayoutMetrics)
{
    struct Case {
        std::int64_t alignment;
        double ascent, descent;
    };
    // Display height 20, font ascent 10, descent 4.
    const Case cases[] = {{0, 20, 0}, {1, 10, 10}, {2, 13, 7}, {3, 16, 4}};
    // In each row ascent and descent add up to the height of 20; the alignment only moves the
    // baseline. 0 puts the whole object above it, 1 lines its top up with the font ascent of 10,
    // and 3 its bottom with the descent of 4. For 2 the middle of the font lies (10 - 4) / 2 = 3
    // above the baseline, so half the height on either side gives 13 and 7.
    for (const Case& c : cases) {
        auto attachment = std::make_shared<RVTextAttachment>();
        attachment->setDisplaySize(Size{30, 20});
        attachment->setVerticalAlignment(c.alignment);
        attachment->adjustVerticalAlignmentForFont(10, 4, 0);
        auto delegate = createEmbeddedObjectRunDelegate(attachment);
        EXPECT_DOUBLE_EQ(delegate->ascent(), c.ascent) << c.alignment;
        EXPECT_DOUBLE_EQ(delegate->descent(), c.descent) << c.alignment;
        EXPECT_DOUBLE_EQ(delegate->width(), 30);
    }
    // A delegate without an attachment must still answer, and it reports a width of 35.
    EXPECT_DOUBLE_EQ(RVEmbeddedObjectRunDelegate(nullptr).width(), 35);
}

TEST_F(TextAttachment, ImageSizesFromElement)
{
    struct Case {
        const char* name;
        RVHTMLAttributeMap attributes;
        Size display;
    };
    // Twenty twips make a point, so 6000 by 4000 is 300 by 200. A page width that differs, such as
    // 150, counts as a resize and wins. The exception is 590: writing caps wider pictures at that
    // width, so 23600 / 20 = 1180 is kept, or a picture would shrink each time its page is written
    // and read. ImageHTMLEscapesAndCapsWidth checks the writing side.
    const Case cases[] = {
        // The original display size is in twips, the display size in points.
        {"info, shown at its original display size",
         {{"info", "pic"}, {"originaldisplaywidth", "6000"}, {"originaldisplayheight", "4000"},
          {"style", "width:300px;height:200px;"}},
         {300, 200}},
        {"info, resized in the page",
         {{"info", "pic"}, {"originaldisplaywidth", "6000"}, {"originaldisplayheight", "4000"},
          {"style", "width:150px;height:100px;"}},
         {150, 100}},
        {"info, shown 590 wide keeps its larger size",
         {{"info", "pic"}, {"originaldisplaywidth", "23600"}, {"originaldisplayheight", "8000"},
          {"style", "width:590px;height:200px;"}},
         {1180, 400}},
        {"info, no CSS size", {{"info", "pic"}, {"originaldisplaywidth", "600"}, {"originaldisplayheight", "300"}}, {30, 15}},
        {"no info: width and height attributes", {{"width", "100"}, {"height", "50"}}, {100, 50}},
        // The original size is twenty times the element's; the element's own size is shown.
        {"info without original display size", {{"info", "pic"}, {"width", "10"}, {"height", "5"}}, {10, 5}},
    };
    for (const Case& c : cases) {
        auto attachment = attachmentFor("img", c.attributes);
        ASSERT_TRUE(attachment) << c.name;
        EXPECT_EQ(attachment->displaySize(), c.display) << c.name;
    }
    // The info attribute decides the unit of the original size: with it a width of 10 becomes 10 *
    // 20 = 200, without it 100 stays 100.
    EXPECT_EQ(attachmentFor("img", {{"info", "pic"}, {"width", "10"}, {"height", "5"}})->originalSize(), (Size{200, 100}));
    auto plain = attachmentFor("img", {{"width", "100"}, {"height", "50"}});
    EXPECT_EQ(plain->originalSize(), (Size{100, 50}));
}

TEST_F(TextAttachment, ImageSourcesOnlyFromAllowedPlaces)
{
    const fd::Data png = pngData(4, 2);
    std::filesystem::create_directories(dataFolder_ + "/doc");
    ASSERT_TRUE(fd::writeFileAtomically(dataFolder_ + "/doc/pic.png", png, nullptr));
    const std::string outside = root_ + "/outside.png";
    ASSERT_TRUE(fd::writeFileAtomically(outside, png, nullptr));
    // The link leads back to the root, so escape/outside.png names an existing, valid picture. Its
    // refusal can then come only from where it lies, not from a missing file.
    std::filesystem::create_symlink(root_, dataFolder_ + "/escape");

    struct Case {
        std::string src;
        bool loads;
    };
    const Case cases[] = {
        {"doc/pic.png", true},
        {dataFolder_ + "/doc/pic.png", true},
        {"data:image/png;base64," + fd::base64Encode(png), true},
        {outside, false},                                   // absolute, outside the data folder
        {"doc/../doc/pic.png", false},                      // ".." is refused outright
        {"escape/outside.png", false},                      // leaves the folder through a link
        {"file://" + dataFolder_ + "/doc/pic.png", false},  // file URLs are not paths
        {"http://example.com/pic.png", false},              // never fetched
        {"/etc/passwd", false},
    };
    for (const Case& c : cases) {
        // A refused source still gives an image attachment, with a null image(). That is why the
        // cast is asserted in every row, whether the picture loads or not.
        auto image = std::dynamic_pointer_cast<RVImageTextAttachment>(attachmentFor("img", {{"src", c.src}}));
        ASSERT_TRUE(image) << c.src;
        EXPECT_EQ(image->image() != nullptr, c.loads) << c.src;
    }
    // A data: URL image with no sizes of its own keeps the image's size.
    auto inlineImage = attachmentFor("img", {{"src", "data:image/png;base64," + fd::base64Encode(png)}});
    EXPECT_EQ(inlineImage->displaySize(), (Size{4, 2}));
    // The remote address is kept and written back; the refused path is not written at all.
    auto remote = std::dynamic_pointer_cast<RVImageTextAttachment>(attachmentFor("img", {{"src", "http://example.com/a.png"}}));
    EXPECT_NE(remote->stringByEncodingAsHTMLWithFileName("Doc.rtf", false).find("src=\"http://example.com/a.png\""),
              std::string::npos);
    auto refused = std::dynamic_pointer_cast<RVImageTextAttachment>(attachmentFor("img", {{"src", outside}}));
    EXPECT_EQ(refused->stringByEncodingAsHTMLWithFileName("Doc.rtf", false).find("src="), std::string::npos);
}

// A conversion given its own folders reads pictures from them and writes them there, not in the
// standard data folder; without them it keeps to the standard ones.
TEST_F(TextAttachment, ConversionsUseTheFoldersTheyAreGiven)
{
    const fd::Data png = pngData(4, 2);
    quill::test::TemporaryFolder other{"folders"};
    // These folders lie in a temporary folder of their own, so the paths below show which set of
    // folders was used.
    const RVFolders given{other.file("data"), other.file("resources")};
    std::filesystem::create_directories(given.documentData + "/doc");
    ASSERT_TRUE(fd::writeFileAtomically(given.documentData + "/doc/pic.png", png, nullptr));

    RVHTMLBuilderOptions options;
    options.folders = given;
    auto image = std::dynamic_pointer_cast<RVImageTextAttachment>(attachmentFor("img", {{"src", "doc/pic.png"}}, options));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->image());
    EXPECT_EQ(image->contentURL()->path(), given.documentData + "/doc/pic.png");
    // The same address without options is looked up in the standard folder, where no such file was
    // written. The picture loaded above therefore cannot have come from there.
    auto standard = std::dynamic_pointer_cast<RVImageTextAttachment>(attachmentFor("img", {{"src", "doc/pic.png"}}));
    EXPECT_FALSE(standard->image());

    RVImageTextAttachment contents;
    contents.setContents(png);
    contents.setFileType("pngblip");
    // One attachment is written twice to show that the folder belongs to the call and is not
    // remembered by the attachment. Doc is the file name without its extension.
    auto written = contents.dataURLRepresentation("Doc.rtf", false, given);
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->starts_with(given.documentData + "/Doc/")) << *written;
    auto standardWritten = contents.dataURLRepresentation("Doc.rtf", false);
    ASSERT_TRUE(standardWritten);
    EXPECT_TRUE(standardWritten->starts_with(dataFolder_ + "/Doc/")) << *standardWritten;
}

// A list-style image is one of the application's: its marker shows it where the application has
// it, and the marker of the list kind stands in for any other name.
TEST_F(TextAttachment, ListMarkerImagesComeFromTheApplicationsResources)
{
    const std::string resources = root_ + "/resources";
    std::filesystem::create_directories(resources);
    // The picture that may be used is 3 by 5 and the other two are 7 by 7, so the size check below
    // also tells which file was read.
    ASSERT_TRUE(fd::writeFileAtomically(resources + "/dot.png", pngData(3, 5), nullptr));
    ASSERT_TRUE(fd::writeFileAtomically(root_ + "/secret.png", pngData(7, 7), nullptr));
    ASSERT_TRUE(fd::writeFileAtomically(dataFolder_ + "/doc.png", pngData(7, 7), nullptr));
    const char* old = std::getenv("QUILLARIA_RESOURCES");
    // The old value is copied because the pointer from getenv may become invalid once setenv
    // changes the variable. An empty optional means that it was not set at all, which the end of
    // the test treats differently from an empty value.
    const std::optional<std::string> oldResources = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("QUILLARIA_RESOURCES", resources.c_str(), 1);

    struct Case {
        std::string list;
        std::u16string marker;
        bool image;
    };
    // U+FFFC is the placeholder character that carries an attachment. With "inside" it follows
    // both tabs instead of standing between them. The fallback is 1) for decimal and the bullet
    // U+2022 for a plain ul.
    const Case cases[] = {
        {"list-style-image:url(dot.png)", u"\t\uFFFC\t", true},
        {"list-style:square inside url('dot')", u"\t\t\uFFFC", true}, // the extension may be left out
        {"list-style:url(missing.png) decimal", u"\t1)\t", false},
        {"list-style-image:url(../secret.png)", u"\t\u2022\t", false},
        {"list-style-image:url(" + root_ + "/secret.png)", u"\t\u2022\t", false},
        {"list-style-image:url(doc.png)", u"\t\u2022\t", false}, // documents' images are not the application's
        {"list-style-image:url(http://example.com/dot.png)", u"\t\u2022\t", false},
    };
    for (const Case& c : cases) {
        const std::string html = "<body><ul style=\"" + c.list + "\"><li>item</li></ul></body>";
        auto text = initWithHTMLData(html);
        ASSERT_TRUE(text) << c.list;
        const std::u16string& characters = text->string();
        ASSERT_EQ(characters.substr(0, c.marker.size()), c.marker) << c.list;
        // The attribute is read only where a placeholder was found, since npos is not a position
        // in the text.
        const std::size_t at = characters.find(u'\uFFFC');
        const auto* value = at == std::u16string::npos ? nullptr : text->attribute(NSAttachmentAttributeName, at);
        ASSERT_EQ(value != nullptr, c.image) << c.list;
        if (c.image) {
            auto attachment = value->as<RVImageTextAttachment>();
            ASSERT_TRUE(attachment && attachment->image()) << c.list;
            EXPECT_EQ(attachment->displaySize(), (Size{3, 5})) << c.list;
            // The attribute must end after the placeholder; if it ran on, the characters behind it
            // would count as part of the picture.
            EXPECT_EQ(text->attribute(NSAttachmentAttributeName, at + 1), nullptr) << c.list;
        }
    }

    if (oldResources)
        setenv("QUILLARIA_RESOURCES", oldResources->c_str(), 1);
    else
        unsetenv("QUILLARIA_RESOURCES");
}

TEST_F(TextAttachment, ImageFilesAreWrittenInTheDocumentFolder)
{
    // 8 * 8 pixels of four bytes each make the 256 values.
    auto jpeg = gr::UIImage::imageWithPixels(8, 8, std::vector<std::uint8_t>(256, 90));
    const fd::Data jpegBytes = *jpeg->dataForJPEGRepresentation(0.9);

    struct Case {
        const char* fileType;
        bool useTmpDir;
        const char* extension;
        bool dataCopy;
    };
    // The contents are JPEG data in each row, yet pngblip gives .png: the extension follows the
    // file type, not the bytes. Of these rows, only jpegblip in the document folder leaves a .data
    // copy.
    const Case cases[] = {
        {"jpegblip", false, ".jpg", true},
        {"jpegblip", true, ".jpg", false},
        {"pngblip", false, ".png", false},
    };
    for (const Case& c : cases) {
        RVImageTextAttachment attachment;
        attachment.setContents(jpegBytes);
        attachment.setFileType(c.fileType);
        auto path = attachment.dataURLRepresentation("My: Doc.v2.rtf", c.useTmpDir);
        ASSERT_TRUE(path) << c.fileType;
        const std::string folder = fd::stringByDeletingLastPathComponent(*path);
        // The colon, the inner dot and the extension are taken out of the file name.
        EXPECT_EQ(fd::lastPathComponent(folder), "My Docv2");
        EXPECT_EQ(folder.starts_with(dataFolder_), !c.useTmpDir);
        EXPECT_TRUE(fd::lastPathComponent(*path).starts_with("image-"));
        EXPECT_TRUE(path->ends_with(c.extension));
        EXPECT_TRUE(fd::fileExists(*path));
        EXPECT_EQ(fd::fileExists(*path + ".data"), c.dataCopy) << c.fileType << c.useTmpDir;
        if (c.useTmpDir) {
            // In temporary mode the page names the picture by a relative path, data/ and the file
            // name.
            std::string html = attachment.stringByEncodingAsHTMLWithFileName("My: Doc.v2.rtf", true);
            EXPECT_NE(html.find(" src=\"data/image-"), std::string::npos) << html;
            // The temporary folder is not in the data folder, so the test clears it away itself.
            std::filesystem::remove_all(folder);
        }
    }
    // Contents that are not a picture give no path, so callers have to check the result before
    // using it.
    RVImageTextAttachment broken;
    broken.setContents(fd::Data(std::string("not an image")));
    EXPECT_FALSE(broken.dataURLRepresentation("Doc.rtf", false));
}

// One name for a document's picture folder: what the page's `src` reads, the RTF writer and the
// clean-up at the close all use it, so it must stay a single safe path component.
TEST(ImageFolderName, KeepsASafeComponentThatAPicturesAddressResolves)
{
    // The extension and unusable characters are dropped, and _ stands in when nothing is left. So
    // "...rtf" loses .rtf and then its two dots, and ends as _ instead of the name of the parent
    // folder. Of "a/b\c.rtf" only the part after the slash counts, and without its backslash that
    // is bc. Inner spaces, brackets, & and letters beyond ASCII stay.
    const std::pair<const char*, const char*> cases[] = {
        {"My: Doc.v2.rtf", "My Docv2"},  {" Notes (1) & more.rtf", "Notes (1) & more"},
        {"Why?.rtf", "Why"},             {"?.rtf", "_"},
        {"!!!.rtf", "_"},                {"...rtf", "_"},
        {"...", "_"},                    {"\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE8\xA8\x98.lktext", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE8\xA8\x98"},
        {"a/b\\c.rtf", "bc"},          {"line\nbreak.rtf", "linebreak"},
    };
    for (const auto& [fileName, folder] : cases)
        EXPECT_EQ(imageFolderName(fileName), folder) << fileName;
}

TEST_F(TextAttachment, TheSamePictureIsWrittenOnceUnderANameFromItsBytes)
{
    // Each call uses a new attachment, so a repeated name cannot come from something the object
    // remembers. It has to follow from the bytes, the file type and the folder.
    auto write = [](const fd::Data& bytes, const char* fileType) {
        RVImageTextAttachment attachment;
        attachment.setContents(bytes);
        attachment.setFileType(fileType);
        return attachment.dataURLRepresentation("Doc.rtf", false).value_or("<none>");
    };
    const fd::Data picture = pngData(3, 2), other = pngData(2, 3);
    const std::string first = write(picture, "pngblip");
    const std::string folder = fd::stringByDeletingLastPathComponent(first);
    EXPECT_EQ(write(picture, "pngblip"), first); // opening the document again
    EXPECT_NE(write(other, "pngblip"), first);
    // Three calls with two different pictures leave two files.
    EXPECT_EQ(fd::contentsOfDirectory(folder, nullptr)->size(), 2u);

    const std::string jpeg = write(picture, "jpegblip");
    EXPECT_EQ(write(picture, "jpegblip"), jpeg);
    // The first JPEG call adds the picture and its copy, the second adds nothing: 2 + 2 = 4.
    EXPECT_EQ(fd::contentsOfDirectory(folder, nullptr)->size(), 4u); // and the JPEG's ".data" copy

    // A file of that name with other bytes is never written over: the picture takes another name.
    const fd::Data kept = *fd::readFile(first, nullptr);
    // Puts foreign bytes under the picture's own name. A name that is taken is not enough for
    // reuse; the bytes have to match too.
    ASSERT_TRUE(fd::writeFileAtomically(first, fd::Data("not this picture"), nullptr));
    const std::string second = write(picture, "pngblip");
    EXPECT_NE(second, first);
    EXPECT_EQ(fd::readFile(second, nullptr), kept);
    // The replacement name is stable as well: the picture finds its second file again and does not
    // add a third.
    EXPECT_EQ(write(picture, "pngblip"), second);
    EXPECT_EQ(fd::readFile(first, nullptr), fd::Data("not this picture"));
}

TEST_F(TextAttachment, ImageHTMLEscapesAndCapsWidth)
{
    // The quotes, brackets and script element test the escaping. onerror is an attribute that must
    // not be passed on, and data-sketch is one that must be.
    auto image = std::dynamic_pointer_cast<RVImageTextAttachment>(attachmentFor(
        "img", {{"info", "a'b\"<c>&"},
                {"alt", "x\"><script>alert(1)</script>"},
                {"onerror", "alert(1)"},
                {"data-sketch", "1"},
                {"originaldisplaywidth", "23600"},
                {"originaldisplayheight", "8000"},
                {"style", "width:1180px;height:400px;float:right;vertical-align:middle"}}));
    ASSERT_TRUE(image);
    image->setDisplaySize(Size{1180, 400});
    image->setVerticalAlignment(RVTextAttachment::Center);
    const std::string html = image->stringByEncodingAsHTMLWithFileName("Doc.rtf", false);
    // 1180 is over the cap of 590, so both sides are halved and 400 becomes 200.
    EXPECT_NE(html.find("width:590px;height:200px;float:right;"), std::string::npos) << html;
    EXPECT_EQ(image->displaySize(), (Size{1180, 400})); // writing does not change the document
    // Reading the HTML back shows that the escaped values decode to the originals and that markup
    // inside them stayed text.
    auto parsed = parsedElements("<body>" + html + "</body>", "img");
    ASSERT_EQ(parsed.size(), 1u) << html;
    EXPECT_EQ(parsed[0]["info"], "a'b\"<c>&");
    EXPECT_EQ(parsed[0]["alt"], "x\"><script>alert(1)</script>");
    EXPECT_EQ(parsed[0]["data-sketch"], "1");
    EXPECT_FALSE(parsed[0].contains("onerror"));
    // The style is built anew and not copied from the attribute: alignment first, with Center
    // written as middle, then the capped size, then the float.
    EXPECT_EQ(parsed[0]["style"], "vertical-align:middle;width:590px;height:200px;float:right;");
    EXPECT_EQ(parsedElements("<body>" + html + "</body>", "script").size(), 0u);
}

TEST_F(TextAttachment, FootnotesAndCommentsRoundTrip)
{
    struct Case {
        RVHTMLAttributeMap attributes;
        bool footnote;
        bool annotation;
        const char* author;
    };
    // Holds both kinds of quote, an ampersand, the object's own closing tag and a script, so a gap
    // in the escaping would end the attribute or the element early.
    const std::string hostile = "it's <b>\"bold\"</b> & </object><script>x()</script>";
    // An annotation without data-author gets the name Quillaria_User. Any other class leaves both
    // flags false.
    const Case cases[] = {
        {{{"class", "footnote"}, {"data-content", hostile}}, true, false, ""},
        {{{"class", "annotation"}, {"data-content", hostile}, {"data-author", "Ann ' \"O'Neil\""}}, false, true, "Ann ' \"O'Neil\""},
        {{{"class", "annotation"}, {"data-content", "c"}}, false, true, "Quillaria_User"},
        {{{"class", "other"}, {"data-content", "c"}}, false, false, ""},
    };
    for (const Case& c : cases) {
        auto note = std::dynamic_pointer_cast<RVObjectTextAttachment>(attachmentFor("object", c.attributes));
        ASSERT_TRUE(note);
        EXPECT_EQ(note->isFootnote(), c.footnote);
        EXPECT_EQ(note->isAnnotation(), c.annotation);
        if (c.annotation) {
            EXPECT_EQ(note->attributes().at(std::string(RVAnnotationAuthorKey)), c.author);
        }

        const std::string html = note->stringByEncodingAsHTML(3);
        EXPECT_EQ(parsedElements("<body>" + html + "</body>", "script").size(), 0u) << html;
        auto parsed = parsedElements("<body>" + html + "</body>", "object");
        ASSERT_EQ(parsed.size(), 1u) << html;
        // An object that is neither kind is written without its attributes and contents, so there
        // is nothing to read back.
        if (!c.footnote && !c.annotation) {
            EXPECT_EQ(html, "<object></object>");
            continue;
        }
        // Written and read again, the note is the same.
        auto again = std::dynamic_pointer_cast<RVObjectTextAttachment>(attachmentFor("object", parsed[0]));
        // parsed[0] carries an id besides the class, text and author, and the attributes must
        // still come out equal.
        EXPECT_EQ(again->contentsString(), note->contentsString());
        EXPECT_EQ(again->attributes(), note->attributes());
        if (c.footnote) {
            EXPECT_NE(html.find("<sup>  [3] </sup>"), std::string::npos);
            // When objects are not included, a footnote is reduced to its bare number.
            EXPECT_EQ(note->stringByEncodingAsHTMLAndIncludeObjects(false, 1), "<sup>1</sup>");
            EXPECT_TRUE(parsed[0]["id"].starts_with("footnote_"));
        } else {
            EXPECT_NE(html.find(">[\U0001F4AC]</object>"), std::string::npos);
            EXPECT_TRUE(parsed[0]["id"].starts_with("note_"));
        }
    }
    // An empty author counts as none, so the default name is written in its place.
    auto empty = RVObjectTextAttachment::annotation("text", "");
    EXPECT_NE(empty->stringByEncodingAsHTML(1).find("data-author='Quillaria_User'"), std::string::npos);
}

TEST_F(TextAttachment, MediaAddressesAreWebOnly)
{
    RVHTMLBuilderOptions options;
    // Relative addresses are resolved against this page: clip.mp4 takes the place of page.html and
    // keeps the dir folder.
    options.baseURL = fd::URL::URLWithString("https://example.com/dir/page.html");
    struct Case {
        const char* tag;
        const char* src;
        const char* expected; // absolute string, or "" for none
    };
    // An address that begins with two slashes gets http, not the https of the base page. The
    // javascript and file schemes give no URL at all.
    const Case cases[] = {
        {"iframe", "//video.example.com/embed/1", "http://video.example.com/embed/1"},
        {"iframe", "javascript:alert(1)", ""},
        {"video", "clip.mp4", "https://example.com/dir/clip.mp4"},
        {"video", "file:///etc/passwd", ""},
    };
    for (const Case& c : cases) {
        auto attachment = attachmentFor(c.tag, {{"src", c.src}}, options);
        // A refused address does not cost the attachment, which exists without a content URL.
        ASSERT_TRUE(attachment);
        EXPECT_EQ(attachment->contentURL() ? attachment->contentURL()->absoluteString() : "", c.expected) << c.src;
    }
    auto frame = std::dynamic_pointer_cast<RVIframeTextAttachment>(
        attachmentFor("iframe", {{"src", "https://a.example/x"}, {"width", "300"}, {"height", "200"}, {"onload", "x()"}}));
    // onload is dropped, and the width and height attributes are written as pixels in the style.
    EXPECT_EQ(*frame->stringByEncodingAsHTML(),
              "<iframe src=\"https://a.example/x\" style=\"width:300px;height:200px;\" />");
}
