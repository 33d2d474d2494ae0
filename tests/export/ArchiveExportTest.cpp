#include "ExportTestSupport.h"

#include "export/EPubExport.h"
#include "export/RTFDExport.h"
#include "export/ExportSources.h"
#include "platform/foundation/Files.h"
#include "platform/kestrin/KUIZipArchive.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <zip.h>

#include <map>

namespace quill {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fd = platform::foundation;

// The entries of a zip archive in their order, with their contents.
std::vector<std::pair<std::string, std::string>> entries(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> out;
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string bytes(stat.size, '\0');
        if (zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)) {
            zip_fread(file, bytes.data(), stat.size);
            zip_fclose(file);
        }
        out.emplace_back(stat.name, bytes);
    }
    zip_close(archive);
    return out;
}

std::vector<std::string> names(const std::vector<std::pair<std::string, std::string>>& list)
{
    std::vector<std::string> out;
    for (const auto& [name, bytes] : list)
        out.push_back(name);
    return out;
}

std::map<std::string, std::string> byName(const std::vector<std::pair<std::string, std::string>>& list)
{
    return {list.begin(), list.end()};
}

// The values an XPath finds in a well-formed XML text (namespaces: opf, dc, x for XHTML).
std::vector<std::string> xpath(const std::string& xml, const char* expression)
{
    std::vector<std::string> out;
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "in.xml", nullptr, XML_PARSE_NONET);
    if (!doc) {
        ADD_FAILURE() << "not well-formed XML: " << xml.substr(0, 200);
        return out;
    }
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathRegisterNs(context, BAD_CAST "opf", BAD_CAST "http://www.idpf.org/2007/opf");
    xmlXPathRegisterNs(context, BAD_CAST "dc", BAD_CAST "http://purl.org/dc/elements/1.1/");
    xmlXPathRegisterNs(context, BAD_CAST "x", BAD_CAST "http://www.w3.org/1999/xhtml");
    xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST expression, context);
    if (found && found->nodesetval)
        for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
            xmlChar* value = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
            out.emplace_back(value ? reinterpret_cast<const char*>(value) : "");
            xmlFree(value);
        }
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
    return out;
}

// The first local header of a zip file: name, compression method and extra-field length.
struct LocalHeader {
    std::string name;
    int method;
    int extra;
};
LocalHeader firstLocalHeader(const std::string& path)
{
    const std::string bytes = *fd::readFile(path, nullptr);
    auto u16 = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8; };
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
    return {bytes.substr(30, u16(26)), u16(8), u16(28)};
}

TEST(RTFDExport, TheZipHoldsTheTextAndExactlyThePicturesItNames)
{
    test::ExportSandbox sandbox;
    auto item = sandbox.document("story.rtf", "{\\rtf1\\ansi One " + test::rtfPicture(test::RedPNG) + " two " +
                                                  test::rtfPicture(test::BluePNG) + "\\par}");
    // A stale picture of the document's folder, and one with an upper-case suffix.
    const std::string pictures = sandbox.documentData() + "/story";
    std::filesystem::create_directories(pictures);
    std::ofstream(pictures + "/stale.png") << "old";
    std::ofstream(pictures + "/upper.PNG") << "old";

    fd::Error error;
    auto zip = documentPicker_RTFDURLForFileItem(item, &error);
    ASSERT_TRUE(zip) << error.message;
    EXPECT_EQ(fd::lastPathComponent(*zip), "story.rtfd.zip");
    auto list = entries(*zip);
    const auto all = byName(list);
    ASSERT_TRUE(all.count("story.rtfd/TXT.rtf"));
    const std::string& rtf = all.at("story.rtfd/TXT.rtf");
    std::vector<std::string> named;
    for (std::size_t at = 0; (at = rtf.find("\\NeXTGraphic ", at)) != std::string::npos;) {
        at += 13;
        named.push_back("story.rtfd/" + rtf.substr(at, rtf.find_first_of(" \\}", at) - at));
    }
    ASSERT_EQ(named.size(), 2u) << rtf;
    std::vector<std::string> files;
    for (const auto& name : names(list))
        if (!name.ends_with("/") && name != "story.rtfd/TXT.rtf")
            files.push_back(name);
    std::sort(named.begin(), named.end());
    EXPECT_EQ(files, named);
    EXPECT_EQ(all.at(named[0]).substr(1, 3), "PNG");
    // The staging folder is gone; only the zip is left in the export's own folder.
    EXPECT_EQ(fd::contentsOfDirectory(fd::stringByDeletingLastPathComponent(*zip), nullptr),
              (std::vector<std::string>{"story.rtfd.zip"}));
}

TEST(RTFDExport, EveryKindExportsAndBadNamesDeleteNothingOutside)
{
    test::ExportSandbox sandbox;
    std::ofstream(sandbox.tmp() + "/neighbour.txt") << "mine";
    struct Case {
        std::string name, bytes, text;
    } cases[] = {
        {"..rtf", "{\\rtf1 dots\\par}", "dots"},
        {"...rtf", "{\\rtf1 three\\par}", "three"},
        {"plain.md", "# Head\n\nmark *down*\n", "down"},
        {"page.html", "<p>web page</p>", "web page"},
        {"notes.lktext", "", "lk words"},
    };
    for (const auto& c : cases) {
        auto item = c.name.ends_with(".lktext") ? sandbox.lkDocument(c.name, "<p>lk words</p>") : sandbox.document(c.name, c.bytes);
        fd::Error error;
        auto zip = documentPicker_RTFDURLForFileItem(item, &error);
        ASSERT_TRUE(zip) << c.name << ": " << error.message;
        auto list = entries(*zip);
        ASSERT_FALSE(list.empty()) << c.name;
        bool found = false;
        for (const auto& [name, bytes] : list)
            if (name.ends_with(".rtfd/TXT.rtf")) {
                found = true;
                EXPECT_THAT(bytes, HasSubstr(c.text)) << c.name;
                EXPECT_TRUE(bytes.starts_with("{\\rtf")) << c.name;
            }
        EXPECT_TRUE(found) << c.name;
    }
    EXPECT_EQ(*fd::readFile(sandbox.tmp() + "/neighbour.txt", nullptr), "mine");
    EXPECT_TRUE(std::filesystem::exists(sandbox.docs() + "/..rtf"));

    fd::Error error;
    EXPECT_FALSE(documentPicker_RTFDURLForFileItem(sandbox.document("junk.rtf", "junk"), &error));
    EXPECT_THAT(error.message, HasSubstr("not RTF"));
}

// What epubcheck says of a book: its report, or why it could not run.
std::string epubcheck(const std::string& book)
{
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    const gchar* argv[] = {"java", "-jar", "/usr/share/java/epubcheck.jar", book.c_str(), nullptr};
    GError* failure = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status, &failure)) {
        std::string why = failure ? failure->message : "epubcheck did not start";
        g_clear_error(&failure);
        return why;
    }
    std::string report = std::string(out ? out : "") + (err ? err : "");
    g_free(out);
    g_free(err);
    return report;
}

TEST(EPubExport, TheBookIsAValidContainerWithTheChaptersPicturesOnly)
{
    test::ExportSandbox sandbox;
    auto item = sandbox.document("Tale.rtf", "{\\rtf1\\ansi Caf\\'e9 &amp; <tag> " + test::rtfPicture(test::RedPNG) + " and " +
                                                 test::rtfPicture(test::BluePNG) + "\\par}");
    // A stale third picture where the writer puts the book's pictures.
    std::filesystem::create_directories(sandbox.tmp() + "/Tale");
    std::ofstream(sandbox.tmp() + "/Tale/image-stale.png") << "old";

    fd::Error error;
    auto book = documentPicker_ePubURLForFileItem(item, &error);
    ASSERT_TRUE(book) << error.message;
    EXPECT_EQ(fd::lastPathComponent(*book), "Tale.epub");

    const LocalHeader first = firstLocalHeader(*book);
    EXPECT_EQ(first.name, "mimetype");
    EXPECT_EQ(first.method, 0);
    EXPECT_EQ(first.extra, 0);
    auto list = entries(*book);
    auto all = byName(list);
    EXPECT_EQ(list.front().second, "application/epub+zip");
    for (const char* name : {"META-INF/container.xml", "OPS/css/book.css", "OPS/epb.ncx", "OPS/epb.opf", "OPS/toc.xhtml", "OPS/chapter-1.xhtml"})
        EXPECT_TRUE(all.count(name)) << name;

    const std::string& opf = all["OPS/epb.opf"];
    EXPECT_THAT(xpath(all["META-INF/container.xml"], "//*[local-name()='rootfile']/@full-path"), ElementsAre("OPS/epb.opf"));
    ASSERT_EQ(xpath(opf, "//dc:creator").size(), 1u);
    EXPECT_NE(xpath(opf, "//dc:creator")[0], "");
    EXPECT_THAT(xpath(opf, "//dc:contributor"), ElementsAre("Quillaria"));
    EXPECT_THAT(xpath(opf, "//dc:title"), ElementsAre("Tale"));
    const auto modified = xpath(opf, "//opf:meta[@property='dcterms:modified']");
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(modified[0].size(), 20u);
    EXPECT_EQ(modified[0][10], 'T');
    EXPECT_TRUE(modified[0].ends_with("Z")) << modified[0];

    // The manifest lists exactly the pictures the chapter shows, and the book holds them.
    const std::string& chapter = all["OPS/chapter-1.xhtml"];
    auto shown = xpath(chapter, "//x:img/@src");
    ASSERT_EQ(shown.size(), 2u) << chapter;
    auto listed = xpath(opf, "//opf:item[starts-with(@media-type,'image/')]/@href");
    std::sort(shown.begin(), shown.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, shown);
    std::vector<std::string> shipped;
    for (const auto& name : names(list))
        if (name.starts_with("OPS/data/"))
            shipped.push_back(name.substr(4));
    EXPECT_EQ(shipped, shown);

    // The chapter is XHTML: characters decoded, markup characters still escaped.
    EXPECT_THAT(xpath(chapter, "//x:title"), ElementsAre("1 Chapter 1 | Tale"));
    EXPECT_THAT(chapter, HasSubstr("Caf\xC3\xA9 &amp;amp; &lt;tag&gt;"));
    EXPECT_THAT(chapter, Not(HasSubstr("&eacute;")));
    EXPECT_EQ(xpath(all["OPS/toc.xhtml"], "//x:nav//x:a/@href"), std::vector<std::string>{"chapter-1.xhtml"});

    // The staging folders and the book's picture folder are gone.
    EXPECT_EQ(fd::contentsOfDirectory(fd::stringByDeletingLastPathComponent(*book), nullptr), (std::vector<std::string>{"Tale.epub"}));
    EXPECT_FALSE(std::filesystem::exists(sandbox.tmp() + "/Tale"));

    // The reference checker finds nothing wrong with the book (its jar as the package installs it).
    const std::string report = epubcheck(*book);
    EXPECT_THAT(report, HasSubstr("0 fatals / 0 errors")) << report;

    // A second export is a new book.
    auto again = documentPicker_ePubURLForFileItem(item, &error);
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *book);
    EXPECT_NE(xpath(byName(entries(*again))["OPS/epb.opf"], "//dc:identifier"), xpath(opf, "//dc:identifier"));
}

TEST(EPubExport, ChaptersOfEveryKindAreXHTMLWithTheirParagraphs)
{
    test::ExportSandbox sandbox;
    struct Case {
        std::string name, bytes, expected;
    } cases[] = {
        {"m.md", "Some *mark* down\n\nline<br>two\n", "<p>Some <em>mark</em> down</p>"},
        {"h.html", "<!DOCTYPE html><html><head><title>t</title><style>p{}</style></head><body><p>one<br>two</p><script>alert(1)</script><p>&eacute;</p></body></html>",
         "<p>one<br/>two</p><p>\xC3\xA9</p></body></html>"},
        {"empty.html", "", "</body></html>"},
        {"word.html", "<p onclick=\"x()\" o:x=\"1\" class=\"a&quot;b\">a<b>b</b>\x01" "c</p>", "<p class=\"a&quot;b\">a<b>b</b>c</p></body></html>"},
    };
    for (const auto& c : cases) {
        fd::Error error;
        auto book = documentPicker_ePubURLForFileItem(sandbox.document(c.name, c.bytes), &error);
        ASSERT_TRUE(book) << c.name << ": " << error.message;
        const std::string chapter = byName(entries(*book))["OPS/chapter-1.xhtml"];
        EXPECT_THAT(chapter, HasSubstr("<body>" + c.expected)) << c.name;
        EXPECT_EQ(xpath(chapter, "//x:html/@lang"), std::vector<std::string>{"en"}) << c.name;
    }
}

TEST(KUIZipArchive, FoldersGoInWithoutFollowingLinks)
{
    test::TemporaryFolder folder("zip");
    const std::string staging = folder.file("pack.rtfd");
    std::filesystem::create_directories(staging + "/sub");
    std::ofstream(staging + "/TXT.rtf") << "{\\rtf1}";
    std::ofstream(staging + "/sub/a.png") << "png";
    std::ofstream(folder.file("secret")) << "secret";
    std::filesystem::create_symlink(folder.file("secret"), staging + "/link.png");

    auto wrapper = platform::kestrin::KUIFileWrapper::directoryWrapperWithPath(staging, nullptr);
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->preferredFilename, "pack.rtfd");
    fd::Error error;
    ASSERT_TRUE(platform::kestrin::KUIZipArchive::createZipFile(folder.file("pack.zip"), {*wrapper}, &error)) << error.message;
    EXPECT_THAT(names(entries(folder.file("pack.zip"))), ElementsAre("pack.rtfd/", "pack.rtfd/TXT.rtf", "pack.rtfd/sub/", "pack.rtfd/sub/a.png"));
    // An existing archive is never replaced by a new one.
    EXPECT_FALSE(platform::kestrin::KUIZipArchive::createZipFile(folder.file("pack.zip"), {*wrapper}, &error));
    EXPECT_FALSE(platform::kestrin::KUIZipArchive::createAppendZipFile(folder.file("none.zip"), {staging}, &error));
    EXPECT_FALSE(platform::kestrin::KUIFileWrapper::directoryWrapperWithPath(folder.file("secret"), nullptr));
}

} // namespace
} // namespace quill

namespace quill {
namespace {

// The writer's HTML is cut only between top-level elements; anything else stays whole.
TEST(EPubExport, ALongChapterWrittenInPiecesIsTheSameAsInOne)
{
    struct Case {
        std::string html;
        std::size_t pieces;
    } cases[] = {
        {"<div a=\"x>y\">1</div><div>2<br>3</div><ol><li>4</li></ol>", 3},
        {"<div><div>1</div></div><div>2</div>", 2},
        {"<!-- c --><div>1</div><div>2</div>", 1},
        {"<div>1</div><script>x</script><div>2</div>", 1},
        {"<div>1<div>2</div>", 1},
        {"<div>1</div></div><div>2</div>", 1},
        // The writer's lists leave out all but the last "</li>".
        {"<ol><li>1<li>2<li>3</li></ol><div>4</div>", 2},
        {"<ol><li>1<li>2</ol><div><p>3</div>", 2},
        {"<ol><li>1<div>2</ol>", 1},
    };
    for (const auto& c : cases) {
        auto pieces = topLevelPieces(c.html, 8);
        EXPECT_EQ(pieces.size(), c.pieces) << c.html;
        std::string joined;
        for (auto piece : pieces)
            joined += piece;
        EXPECT_EQ(joined, c.html);
    }

    std::string html;
    for (int i = 0; html.size() < (std::size_t{3} << 20); ++i)
        html += "<div dir=\"auto\" style=\"font-family:'A &amp; B';\"><span>caf&eacute; &lt;" + std::to_string(i) +
                "&gt;</span><br><img src=\"data/image-" + std::to_string(i % 7) + ".png\"><div><b>nested</b></div></div><ol><li>x<li>y</li></ol>";
    std::vector<std::string> onePictures, piecePictures;
    const std::string one = chapterXHTML(html, &onePictures);
    const std::string inPieces = chapterXHTMLInPieces(html, &piecePictures);
    EXPECT_GT(topLevelPieces(html, 4).size(), 1u);
    EXPECT_EQ(inPieces, one);
    EXPECT_EQ(piecePictures, onePictures);
    EXPECT_EQ(onePictures.size(), 7u);
}

} // namespace
} // namespace quill

namespace quill {
namespace {

std::string bytesOfHex(const std::string& hex) { return *hexStringToData(hex); }

// A Markdown or HTML book carries the pictures of the document's folder that its chapter shows;
// nothing from outside that folder.
TEST(EPubExport, PicturesBesideTheDocumentGoIntoTheBook)
{
    test::ExportSandbox sandbox;
    std::filesystem::create_directories(sandbox.docs() + "/sub");
    std::ofstream(sandbox.docs() + "/pic one.png", std::ios::binary) << bytesOfHex(test::RedPNG);
    std::ofstream(sandbox.docs() + "/sub/blue.png", std::ios::binary) << bytesOfHex(test::BluePNG);
    std::ofstream(sandbox.docs() + "/notes.txt") << "not a picture";
    std::ofstream(sandbox.folder().file("outside.png"), std::ios::binary) << bytesOfHex(test::RedPNG);
    auto item = sandbox.document("pics.md", "![a](pic%20one.png) ![b](sub/blue.png) ![c](../outside.png) ![d](notes.txt) "
                                            "![e](http://example.org/x.png)\n");
    fd::Error error;
    auto book = documentPicker_ePubURLForFileItem(item, &error);
    ASSERT_TRUE(book) << error.message;
    auto all = byName(entries(*book));
    const std::string& chapter = all["OPS/chapter-1.xhtml"];
    EXPECT_THAT(xpath(chapter, "//x:img/@src"),
                ElementsAre("data/pic one.png", "data/blue.png", "../outside.png", "notes.txt", "http://example.org/x.png"));
    EXPECT_EQ(all["OPS/data/pic one.png"], bytesOfHex(test::RedPNG));
    EXPECT_EQ(all["OPS/data/blue.png"], bytesOfHex(test::BluePNG));
    auto listed = xpath(all["OPS/epb.opf"], "//opf:item[starts-with(@media-type,'image/')]/@href");
    EXPECT_THAT(listed, ElementsAre("data/pic one.png", "data/blue.png"));
    EXPECT_EQ(all.count("OPS/data/outside.png"), 0u);
}

} // namespace
} // namespace quill
