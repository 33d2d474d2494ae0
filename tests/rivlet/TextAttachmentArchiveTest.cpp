/*
 * Turns attachments into archive dictionaries and back, and checks that nothing is lost and that
 * damaged archives still give usable attachments. Helpers build sample objects and compare the
 * shared fields; the tests pass them through archive() and the static fromArchive(), which chooses
 * the class to create from the archive's "class" value. A hand-written dictionary feeds in wrong
 * types and extreme numbers, and long node chains check the depth cap in both directions.
 */
#include "rivlet/attachments/RVTextAttachment.h"

#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/html/RVHTMLElement.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

using namespace quill;
namespace fd = quill::platform::foundation;
namespace gr = quill::platform::graphics;
using gr::Size;

namespace {

// The fields every attachment archives, set to values other than the defaults.
void fillCommonFields(RVTextAttachment& attachment)
{
    // The fractions used here, .5 and .25, have exact binary forms, so restored sizes can be
    // compared with plain equality.
    attachment.setOriginalSize({640, 480.5});
    attachment.setMaxImageSize({1024, 768});
    attachment.setDisplaySize(Size{320, 240.25});
    attachment.setContentURL(fd::URL::URLWithString("https://example.com/media/clip?id=7"));
    // The length of 14 is needed: without it the string would end at the nul after five
    // characters, and binary contents would go untested.
    attachment.setContents(fd::Data(std::string("bytes\0with nul", 14)));
    attachment.setAttributes({{"alt", "A \"quoted\" <caption>"}, {"data-x", ""}});
    attachment.setVerticalAlignment(RVTextAttachment::Center);
    attachment.setFileType("pngblip");
    attachment.setFileInfo("picture.png");
}

// Covers only what fillCommonFields sets, so pixels and child nodes need their own checks.
void expectCommonFieldsEqual(const RVTextAttachment& restored, const RVTextAttachment& original)
{
    EXPECT_EQ(restored.displaySize(), original.displaySize());
    EXPECT_EQ(restored.originalSize(), original.originalSize());
    EXPECT_EQ(restored.maxImageSize(), original.maxImageSize());
    EXPECT_EQ(restored.contentURL(), original.contentURL());
    EXPECT_EQ(restored.contents(), original.contents());
    EXPECT_EQ(restored.attributes(), original.attributes());
    EXPECT_EQ(restored.verticalAlignment(), original.verticalAlignment());
    EXPECT_EQ(restored.fileType(), original.fileType());
    EXPECT_EQ(restored.fileInfo(), original.fileInfo());
}

std::shared_ptr<RVImageTextAttachment> imageAttachment()
{
    // Two by two pixels, each a different colour, one half transparent.
    std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 128};
    auto image = std::make_shared<RVImageTextAttachment>(gr::UIImage::imageWithPixels(2, 2, rgba));
    // Set after construction, so that 640 by 480.5 and the other sizes replace any taken from the
    // 2 by 2 picture. ImageKeepsItsPixels depends on that difference.
    fillCommonFields(*image);
    return image;
}

// Gives the footnote its text a second time as nodes: a paragraph with three children, then a line
// break beside it. ObjectKeepsTextAttributesAndChildNodes indexes into this shape, so the two must
// change together.
std::shared_ptr<RVObjectTextAttachment> footnoteAttachment()
{
    auto note = RVObjectTextAttachment::footnote("See <the> appendix.");
    auto paragraph = std::make_shared<RVHTMLParserNode>("p", RVHTMLAttributeMap{{"class", "note"}});
    auto emphasis = std::make_shared<RVHTMLParserNode>("em", RVHTMLAttributeMap{});
    emphasis->addChildNode(std::make_shared<RVHTMLParserTextNode>("the"));
    paragraph->addChildNode(std::make_shared<RVHTMLParserTextNode>("See "));
    paragraph->addChildNode(emphasis);
    paragraph->addChildNode(std::make_shared<RVTextHTMLElement>(" appendix."));
    note->setChildNodes({paragraph, std::make_shared<RVHTMLParserTextNode>("\n")});
    return note;
}

// Lets two trees be compared as one string, seeing only as much as debugDescription reports.
std::string outline(const std::vector<std::shared_ptr<RVHTMLParserNode>>& nodes)
{
    std::string text;
    for (const auto& node : nodes)
        text += node->debugDescription();
    return text;
}

} // namespace

TEST(TextAttachmentArchive, EveryKindRoundTrips)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<RVTextAttachment>()> make;
    };
    const Case cases[] = {
        {"plain", [] { auto a = std::make_shared<RVTextAttachment>(); fillCommonFields(*a); return a; }},
        {"image", [] { return std::shared_ptr<RVTextAttachment>(imageAttachment()); }},
        {"footnote", [] { return std::shared_ptr<RVTextAttachment>(footnoteAttachment()); }},
        {"annotation",
         [] { return std::shared_ptr<RVTextAttachment>(RVObjectTextAttachment::annotation("Check this", "Ann")); }},
        {"video", [] { auto a = std::make_shared<RVVideoTextAttachment>(); fillCommonFields(*a); return a; }},
        {"iframe", [] { auto a = std::make_shared<RVIframeTextAttachment>(); fillCommonFields(*a); return a; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto original = c.make();
        const fd::Dictionary archive = original->archive();
        // contentURL and contents are not asked for, as the footnote and annotation cases do not
        // go through fillCommonFields.
        for (const char* key : {"displaySize", "originalSize", "maxImageSize", "attributes", "verticalAlignment",
                                "fileType", "fileInfo"})
            EXPECT_TRUE(archive.contains(key)) << key;
        const auto restored = RVTextAttachment::fromArchive(archive);
        ASSERT_NE(restored, nullptr);
        // typeid gives the dynamic type only through a reference to the object, not through the
        // pointer. An archive read back as the plain base class would fail here even with every
        // field right.
        const RVTextAttachment& restoredRef = *restored;
        const RVTextAttachment& originalRef = *original;
        EXPECT_EQ(typeid(restoredRef), typeid(originalRef));
        expectCommonFieldsEqual(*restored, *original);
        // Archiving again also covers what has no getter check above, such as child nodes.
        EXPECT_EQ(restored->archive(), archive);
    }
}

TEST(TextAttachmentArchive, ImageKeepsItsPixels)
{
    const auto original = imageAttachment();
    const fd::Dictionary archive = original->archive();
    ASSERT_TRUE(archive.contains("image"));
    // A PNG stream starts with the byte 0x89 and then the letters PNG, hence the offset of 1.
    EXPECT_EQ(archive.at("image").data()->substr(1, 3), "PNG");

    const auto restored = std::dynamic_pointer_cast<RVImageTextAttachment>(RVTextAttachment::fromArchive(archive));
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(restored->image(), nullptr);
    EXPECT_EQ(restored->image()->pixelWidth(), 2u);
    EXPECT_EQ(restored->image()->pixelHeight(), 2u);
    EXPECT_EQ(restored->image()->pixels(), original->image()->pixels());
    // The archived sizes win over the ones the image would give.
    expectCommonFieldsEqual(*restored, *original);
}

TEST(TextAttachmentArchive, ObjectKeepsTextAttributesAndChildNodes)
{
    const auto footnote = footnoteAttachment();
    const auto restoredFootnote =
        std::dynamic_pointer_cast<RVObjectTextAttachment>(RVTextAttachment::fromArchive(footnote->archive()));
    ASSERT_NE(restoredFootnote, nullptr);
    EXPECT_TRUE(restoredFootnote->isFootnote());
    EXPECT_EQ(restoredFootnote->contentsString(), "See <the> appendix.");
    ASSERT_EQ(restoredFootnote->childNodes().size(), 2u);
    EXPECT_EQ(outline(restoredFootnote->childNodes()), outline(footnote->childNodes()));
    // The text element comes back as a text node with its text.
    const auto appendix =
        std::dynamic_pointer_cast<RVHTMLParserTextNode>(restoredFootnote->childNodes()[0]->childNodes()[2]);
    ASSERT_NE(appendix, nullptr);
    EXPECT_EQ(appendix->characters(), " appendix.");

    const auto comment = RVObjectTextAttachment::annotation("Check this", "Ann");
    const auto restoredComment =
        std::dynamic_pointer_cast<RVObjectTextAttachment>(RVTextAttachment::fromArchive(comment->archive()));
    ASSERT_NE(restoredComment, nullptr);
    EXPECT_TRUE(restoredComment->isAnnotation());
    EXPECT_EQ(restoredComment->annotationAuthor(), "Ann");
    EXPECT_EQ(restoredComment->attributes().at(std::string(RVAttachmentTypeKey)), "annotation");
    EXPECT_EQ(restoredComment->contentsString(), "Check this");
}

TEST(TextAttachmentArchive, MalformedValuesGiveDefaults)
{
    // Child nodes nested far deeper than are kept.
    fd::Dictionary deep{{"name", "b"}};
    // Each round moves the structure built so far into a new parent, and deep is assigned again
    // before it is next used. The result is 1001 levels: the b node inside 1000 i nodes.
    for (int level = 0; level < 1000; ++level) {
        fd::Array children;
        children.push_back(std::move(deep));
        deep = fd::Dictionary{{"name", "i"}};
        deep["childNodes"] = std::move(children);
    }

    const fd::Dictionary archive{
        {"class", "RVObjectTextAttachment"},
        {"displaySize", "{abc, -5}"},
        {"originalSize", "{nan, 1e308"},
        {"maxImageSize", std::int64_t{12}},
        {"contentURL", fd::Array{}},
        {"contents", "text, not data"},
        {"attributes", fd::Dictionary{{"ok", "yes"}, {"number", 3}, {"list", fd::Array{}}}},
        {"verticalAlignment", 99},
        {"fileType", 1.5},
        {"childNodes", fd::Array{"not a node", fd::Dictionary{{"attributes", "no name"}}, deep}},
    };
    const auto restored = std::dynamic_pointer_cast<RVObjectTextAttachment>(RVTextAttachment::fromArchive(archive));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->displaySize(), (Size{0, 0}));
    // nan becomes 0 and 1e308 is cut to the bound of 100000. The missing closing brace does not
    // spoil the whole value.
    EXPECT_EQ(restored->originalSize(), (Size{0, 100000}));
    EXPECT_EQ(restored->maxImageSize(), (Size{0, 0}));
    EXPECT_FALSE(restored->contentURL());
    EXPECT_FALSE(restored->contents());
    // Values that are not strings are dropped one by one, without losing the rest of the map.
    EXPECT_EQ(restored->attributes(), (RVHTMLAttributeMap{{"ok", "yes"}}));
    EXPECT_EQ(restored->verticalAlignment(), RVTextAttachment::Baseline);
    EXPECT_EQ(restored->fileType(), "");
    EXPECT_EQ(restored->fileInfo(), "");

    // The string and the dictionary without a name are dropped, which leaves the deep chain.
    ASSERT_EQ(restored->childNodes().size(), 1u);
    int depth = 0;
    // Each level has a single child, so following the last child visits the whole chain until null
    // ends it.
    for (auto node = restored->childNodes().front(); node; node = node->lastChildNode())
        ++depth;
    EXPECT_EQ(depth, RVObjectTextAttachment::MaxArchivedNodeDepth);

    // An image that does not decode and an unknown class.
    auto image =
        RVTextAttachment::fromArchive({{"class", "RVImageTextAttachment"}, {"image", fd::Data("\x89PNG junk")}});
    // A picture that cannot be decoded costs only the picture, not the class. The static cast
    // below is valid only once this has passed.
    ASSERT_NE(std::dynamic_pointer_cast<RVImageTextAttachment>(image), nullptr);
    EXPECT_EQ(std::static_pointer_cast<RVImageTextAttachment>(image)->image(), nullptr);
    auto unknown = RVTextAttachment::fromArchive({{"class", "NoSuchClass"}});
    const RVTextAttachment& unknownRef = *unknown;
    EXPECT_EQ(typeid(unknownRef), typeid(RVTextAttachment));
    EXPECT_EQ(unknown->displaySize(), (Size{0, 0}));
}

TEST(TextAttachmentArchive, DeepChildNodesAreArchivedToTheDepthCap)
{
    auto top = std::make_shared<RVHTMLParserNode>("span", RVHTMLAttributeMap{});
    auto bottom = top;
    // top is the first level, so the chain has 300 nodes; MaxArchivedNodeDepth must not be larger
    // than that for the test to hold.
    for (int level = 1; level < 300; ++level) {
        auto child = std::make_shared<RVHTMLParserNode>("span", RVHTMLAttributeMap{});
        bottom->addChildNode(child);
        bottom = child;
    }
    auto note = RVObjectTextAttachment::footnote("deep");
    note->setChildNodes({top});

    const fd::Dictionary archive = note->archive();
    int depth = 0;
    // The pointers look into archive, which stays unchanged. Every archived node needs a
    // childNodes array, and the empty one at the deepest kept level ends the walk.
    for (const fd::Array* nodes = archive.at("childNodes").array(); !nodes->empty();
         nodes = nodes->front().dictionary()->at("childNodes").array())
        ++depth;
    EXPECT_EQ(depth, RVObjectTextAttachment::MaxArchivedNodeDepth);
}
