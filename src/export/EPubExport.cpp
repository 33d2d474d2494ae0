#include "export/EPubExport.h"

#include "export/ExportStaging.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UUID.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/kestrin/KUIZipArchive.h"
#include "rivlet/attachments/RVTextAttachment.h"
#include "rivlet/html/RVHTMLWriter.h"

#include <glib.h>
#include <libxml/HTMLparser.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace quill {

namespace fd = platform::foundation;
namespace kestrin = platform::kestrin;

namespace {

constexpr const char* ApplicationName = "Quillaria";

std::string timeText(const char* pattern, bool utc)
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (utc)
        gmtime_r(&now, &parts);
    else
        localtime_r(&now, &parts);
    char text[64];
    std::strftime(text, sizeof text, pattern, &parts);
    return text;
}

std::string xhtmlHead(const std::string& title, const std::string& uuid, bool nav)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE html>"
                       "<html xmlns=\"http://www.w3.org/1999/xhtml\"") +
           (nav ? " xmlns:epub=\"http://www.idpf.org/2007/ops\"" : "") +
           " lang=\"en\" xml:lang=\"en\"><head><title>" + fd::escapeHTMLText(title) +
           "</title><link rel=\"stylesheet\" type=\"text/css\" href=\"css/book.css\"/><meta charset=\"UTF-8\"/>"
           "<meta name=\"EPB-UUID\" content=\"" + fd::escapeHTMLAttribute(uuid) + "\"/></head><body>";
}

std::string containerXML()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><container version=\"1.0\" "
           "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile full-path=\"OPS/epb.opf\" "
           "media-type=\"application/oebps-package+xml\"/></rootfiles></container>";
}

std::string bookCSS()
{
    return "p {margin: 0px;} sub {font-size: 67%; vertical-align: -10%;} sup {font-size: 67%; vertical-align: 33%;} "
           ".s1 {color: #000000; font-family: \"Helvetica\"; font-size: 68.7500%; font-style: normal; font-variant: normal; "
           "font-weight: normal; hyphens: none; letter-spacing: 0; margin: 0; padding: 0; text-indent: 0; text-align: left; "
           "text-decoration: none; text-transform: none;}";
}

std::string ncx(const std::string& title, const std::string& uuid)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">"
           "<head><meta name=\"dtb:uid\" content=\"" + fd::escapeHTMLAttribute(uuid) + "\"/><meta name=\"epub-creator\" content=\"" +
           ApplicationName + "\"/><meta name=\"dtb:depth\" content=\"1\"/><meta name=\"dtb:totalPageCount\" content=\"0\"/>"
           "<meta name=\"dtb:maxPageNumber\" content=\"0\"/></head><docTitle><text>" + fd::escapeHTMLText(title) +
           "</text></docTitle><docAuthor><text></text></docAuthor><navMap><navPoint id=\"navpoint-1\" playOrder=\"1\">"
           "<navLabel><text>Chapter-1</text></navLabel><content src=\"chapter-1.xhtml\"/></navPoint></navMap></ncx>";
}

std::string mediaType(const std::string& name)
{
    std::string lower = fd::lowercasePathExtension(name);
    return lower == "png" ? "image/png" : lower == "gif" ? "image/gif" : lower == "svg" ? "image/svg+xml" : "image/jpeg";
}

std::string opf(const std::string& title, const std::string& uuid, const std::vector<std::string>& pictures)
{
    std::string items;
    for (std::size_t i = 0; i < pictures.size(); ++i)
        items += "<item id=\"picture-" + std::to_string(i + 1) + "\" href=\"data/" + fd::escapeHTMLAttribute(pictures[i]) +
                 "\" media-type=\"" + mediaType(pictures[i]) + "\"/>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
           "xmlns:ibooks=\"http://www.idpf.org/2007/opf\" prefix=\"ibooks: http://www.idpf.org/2007/opf\" version=\"3.0\" "
           "unique-identifier=\"BookId\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:title>" + fd::escapeHTMLText(title) + "</dc:title>"
           "<dc:creator id=\"creator\">" + fd::escapeHTMLText(bookCreatorName()) + "</dc:creator>"
           "<meta refines=\"#creator\" property=\"role\" scheme=\"marc:relators\">aut</meta>"
           "<dc:contributor id=\"contributor\">" + ApplicationName + "</dc:contributor>"
           "<meta refines=\"#contributor\" property=\"role\" scheme=\"marc:relators\">bkp</meta>"
           "<dc:date>" + timeText("%Y-%m-%d", false) + "</dc:date><dc:subject>-</dc:subject>"
           "<dc:identifier id=\"BookId\">" + fd::escapeHTMLText(uuid) + "</dc:identifier><dc:language>en</dc:language>"
           "<meta property=\"dcterms:modified\">" + timeText("%Y-%m-%dT%H:%M:%SZ", true) + "</meta>"
           "<meta property=\"ibooks:specified-fonts\">true</meta><meta name=\"cover\" content=\"cover-image\"/></metadata>"
           "<manifest><item id=\"toc\" href=\"toc.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>"
           "<item id=\"chapter-1\" href=\"chapter-1.xhtml\" media-type=\"application/xhtml+xml\"/>"
           "<item id=\"stylesheet\" href=\"css/book.css\" media-type=\"text/css\"/>"
           "<item id=\"ncx\" href=\"epb.ncx\" media-type=\"application/x-dtbncx+xml\"/>" + items +
           "</manifest><spine toc=\"ncx\"><itemref idref=\"toc\" linear=\"yes\"/><itemref idref=\"chapter-1\" linear=\"yes\"/>"
           "</spine><guide><reference type=\"text\" title=\"Chapter-1\" href=\"chapter-1.xhtml\"/></guide></package>";
}

std::string tocXHTML(const std::string& uuid)
{
    return xhtmlHead("Contents", uuid, true) +
           "<div class=\"body\" style=\"white-space:pre-wrap; line-break:strict;\"><nav epub:type=\"toc\" id=\"toc\">"
           "<ol style=\"padding-left:0em; margin-left:2em;list-style-position:inside;\"><li><a href=\"chapter-1.xhtml\">"
           "Chapter-1</a></li></ol></nav></div></body></html>";
}

// The "data/NAME" pictures below `node`, by their plain file names; script elements are taken
// out (a book's page runs no document scripts, and an undeclared script makes the book invalid).
void collectPictures(xmlNode* node, std::vector<std::string>* pictures)
{
    for (xmlNode* child = node, *next = nullptr; child; child = next) {
        next = child->next;
        if (child->type == XML_ELEMENT_NODE && xmlStrcasecmp(child->name, BAD_CAST "script") == 0) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
            continue;
        }
        if (child->type == XML_ELEMENT_NODE && xmlStrcasecmp(child->name, BAD_CAST "img") == 0) {
            if (xmlChar* src = xmlGetProp(child, BAD_CAST "src")) {
                std::string_view value(reinterpret_cast<const char*>(src));
                if (value.starts_with("data/")) {
                    std::string name(value.substr(5));
                    if (!name.empty() && fd::safeFileName(name) == name && name != "." &&
                        std::find(pictures->begin(), pictures->end(), name) == pictures->end())
                        pictures->push_back(name);
                }
                xmlFree(src);
            }
        }
        if (child->children)
            collectPictures(child->children, pictures);
    }
}

bool writeText(const std::string& path, const std::string& text, fd::Error* error)
{
    return fd::writeFileAtomically(path, fd::Data(text), error);
}

} // namespace

std::string bookCreatorName()
{
    const char* real = g_get_real_name();
    if (real && *real && std::string_view(real) != "Unknown")
        return real;
    const char* user = g_get_user_name();
    return user && *user ? user : "Unknown";
}

std::string chapterXHTML(std::string_view html, std::vector<std::string>* pictures)
{
    const std::string input(html);
    htmlDocPtr document = htmlReadMemory(input.data(), static_cast<int>(std::min<std::size_t>(input.size(), INT32_MAX)), nullptr,
                                         "UTF-8", HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!document)
        return std::string();
    std::string out;
    xmlNode* root = xmlDocGetRootElement(document);
    xmlNode* body = nullptr;
    for (xmlNode* child = root ? root->children : nullptr; child && !body; child = child->next)
        if (child->type == XML_ELEMENT_NODE && xmlStrcasecmp(child->name, BAD_CAST "body") == 0)
            body = child;
    if (body) {
        std::vector<std::string> found;
        collectPictures(body->children, pictures ? pictures : &found);
        // Written as XML: empty elements closed, text and attributes escaped.
        document->type = XML_DOCUMENT_NODE;
        // Straight into the string: libxml2's own buffer grows by exact reallocations, which is
        // quadratic on a long document.
        auto write = [](void* context, const char* bytes, int length) {
            static_cast<std::string*>(context)->append(bytes, static_cast<std::size_t>(length));
            return length;
        };
        xmlSaveCtxtPtr saver = xmlSaveToIO(write, nullptr, &out, "UTF-8", XML_SAVE_AS_XML | XML_SAVE_NO_DECL);
        for (xmlNode* child = body->children; child && saver; child = child->next)
            xmlSaveTree(saver, child);
        if (saver)
            xmlSaveClose(saver);
        document->type = XML_HTML_DOCUMENT_NODE;
    }
    xmlFreeDoc(document);
    return out;
}

std::optional<std::string> documentPicker_ePubURLForFileItem(const KDSFileItem& item, fd::Error* error)
{
    if (item.fileURL.path().empty()) {
        fd::fail(error, "Export", 1, "the item has no file");
        return std::nullopt;
    }
    const std::string uuid = fd::uuidString();
    const std::string title = fd::stringByDeletingPathExtension(item.name());
    const std::string fileName = item.fileURL.lastPathComponent();

    // The content by the page rules; RTF in the writer's ePub form, whose pictures go to the
    // temporary folder's folder of the document, named "data/..." in the HTML.
    std::optional<std::string> html;
    std::optional<std::string> pictureFolder;
    if (exportKindForType(item.fileType) == ExportKind::RTF) {
        auto rtf = readRTFSource(item, std::nullopt, false, error);
        if (!rtf)
            return std::nullopt;
        html = htmlString(rtf->text, true, false, false, fileName, true);
        if (const std::string folder = imageFolderName(fileName); !folder.empty())
            pictureFolder = fd::stringByAppendingPathComponent(fd::temporaryDirectory(), folder);
        else
            pictureFolder = fd::temporaryDirectory();
    } else if (auto source = pageSourceForFileItem(item, error)) {
        html = std::move(source->content);
    }
    if (!html)
        return std::nullopt;
    std::vector<std::string> pictures;
    const std::string chapter = chapterXHTML(*html, &pictures);

    auto root = makeExportFolder("epub", error);
    if (!root)
        return std::nullopt;
    const std::string ops = fd::stringByAppendingPathComponent(*root, "OPS");
    const std::string metaInf = fd::stringByAppendingPathComponent(*root, "META-INF");
    const std::string book = fd::stringByAppendingPathComponent(*root, exportFileName(item.displayedName ? *item.displayedName : item.name(), ".epub"));
    fd::Error failure;
    auto fail = [&]() -> std::optional<std::string> {
        fd::removeItem(*root, nullptr);
        if (error)
            *error = failure;
        return std::nullopt;
    };
    const std::string resource = fd::stringByAppendingPathComponent(kestrin::bundleResourcesPath(), "emptyEpub.epub");
    if (!fd::copyItem(resource, book, &failure)) {
        std::fprintf(stderr, "%s\n", fd::format("Warning: rsc can not be copied to ePub temporary folder: %@", ops).c_str());
        return fail();
    }

    // Only the pictures the chapter shows, each once, and each listed in the manifest.
    std::vector<std::string> shipped;
    if (pictureFolder && !pictures.empty()) {
        const std::string data = fd::stringByAppendingPathComponent(ops, "data");
        if (!fd::createDirectory(data, true, &failure))
            return fail();
        for (const auto& name : pictures) {
            const std::string from = fd::stringByAppendingPathComponent(*pictureFolder, name);
            if (fd::copyItem(from, fd::stringByAppendingPathComponent(data, name), &failure))
                shipped.push_back(name);
            else
                std::fprintf(stderr, "%s\n", fd::format("Warning: image can not be copied to ePub temporary folder: %@", ops).c_str());
        }
    }

    const bool written = fd::createDirectory(metaInf, true, &failure) &&
                         fd::createDirectory(fd::stringByAppendingPathComponent(ops, "css"), true, &failure) &&
                         writeText(fd::stringByAppendingPathComponent(metaInf, "container.xml"), containerXML(), &failure) &&
                         writeText(fd::stringByAppendingPathComponent(ops, "css/book.css"), bookCSS(), &failure) &&
                         writeText(fd::stringByAppendingPathComponent(ops, "epb.ncx"), ncx(title, uuid), &failure) &&
                         writeText(fd::stringByAppendingPathComponent(ops, "epb.opf"), opf(title, uuid, shipped), &failure) &&
                         writeText(fd::stringByAppendingPathComponent(ops, "toc.xhtml"), tocXHTML(uuid), &failure) &&
                         writeText(fd::stringByAppendingPathComponent(ops, "chapter-1.xhtml"),
                                   fd::format("%@%@</body></html>", xhtmlHead(fd::format("1 Chapter 1 | %@", title), uuid, false), chapter),
                                   &failure);
    if (!written)
        return fail();
    if (!kestrin::KUIZipArchive::createAppendZipFile(book, {metaInf, ops}, &failure))
        return fail();
    fd::removeItem(metaInf, nullptr);
    fd::removeItem(ops, nullptr);
    // The writer's pictures of this book; never the temporary folder itself.
    if (pictureFolder && *pictureFolder != fd::temporaryDirectory())
        fd::removeItem(*pictureFolder, nullptr);
    return book;
}

} // namespace quill
