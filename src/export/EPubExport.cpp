/*
 * Makes an EPUB 3 book from one document and answers the path of the finished archive. The
 * document's HTML is parsed by libxml2, whose events a writer turns into XHTML for a single
 * chapter while it notes which pictures the chapter shows. The chapter must therefore be converted
 * before the pictures are copied, and the pictures copied before the package file is written,
 * since its manifest lists only those that arrived. All files are staged in one export folder,
 * then added to a copy of an empty book. Large writer-made HTML is split at top-level elements and
 * converted on several threads, each with its own writer and picture list. One identifier is made
 * per export and passed to the package, the contents and each page head.
 */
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

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

namespace quill {

namespace fd = platform::foundation;
namespace kestrin = platform::kestrin;

namespace {

constexpr const char* ApplicationName = "Quillaria";

std::string timeText(const char* pattern, bool utc)
{
    // The reentrant conversions fill a local structure, so no shared static buffer is involved. A
    // pattern's result must fit in 63 characters; the longest one used here, a full UTC time
    // stamp, gives 20.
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
    // The page is left open after its body tag, and whoever uses this head must add the closing
    // body and html tags. The "epub" prefix is declared only for the contents page, whose
    // `epub:type` attribute would not be well-formed XML without it. The style sheet's address is
    // relative, so the page has to lie directly in the "OPS" folder.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE html>"
                       "<html xmlns=\"http://www.w3.org/1999/xhtml\"") +
           (nav ? " xmlns:epub=\"http://www.idpf.org/2007/ops\"" : "") +
           " lang=\"en\" xml:lang=\"en\"><head><title>" + fd::escapeHTMLText(title) +
           "</title><link rel=\"stylesheet\" type=\"text/css\" href=\"css/book.css\"/><meta charset=\"UTF-8\"/>"
           "<meta name=\"EPB-UUID\" content=\"" + fd::escapeHTMLAttribute(uuid) + "\"/></head><body>";
}

std::string containerXML()
{
    // Readers open this file first to find the package, so the path here must stay the same as the
    // one "epb.opf" is written to.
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
    // The older form of the contents, for readers that do not use the navigation page. Its
    // "dtb:uid" has to equal the package's identifier, which is why both are given the same
    // `uuid`. The single entry points at the one chapter.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">"
           "<head><meta name=\"dtb:uid\" content=\"" + fd::escapeHTMLAttribute(uuid) + "\"/><meta name=\"epub-creator\" content=\"" +
           ApplicationName + "\"/><meta name=\"dtb:depth\" content=\"1\"/><meta name=\"dtb:totalPageCount\" content=\"0\"/>"
           "<meta name=\"dtb:maxPageNumber\" content=\"0\"/></head><docTitle><text>" + fd::escapeHTMLText(title) +
           "</text></docTitle><docAuthor><text></text></docAuthor><navMap><navPoint id=\"navpoint-1\" playOrder=\"1\">"
           "<navLabel><text>Chapter-1</text></navLabel><content src=\"chapter-1.xhtml\"/></navPoint></navMap></ncx>";
}

std::string mediaType(const std::string& name)
{
    // Any extension other than png, gif and svg is declared as JPEG, which covers both "jpg" and
    // "jpeg".
    std::string lower = fd::lowercasePathExtension(name);
    return lower == "png" ? "image/png" : lower == "gif" ? "image/gif" : lower == "svg" ? "image/svg+xml" : "image/jpeg";
}

std::string opf(const std::string& title, const std::string& uuid, const std::vector<std::string>& pictures)
{
    std::string items;
    // Item identifiers count from 1, so the first picture is "picture-1"; an index is used because
    // a file name need not be a valid XML identifier. The names must be those of files really
    // present in "data", since the manifest may not list a missing file.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        items += "<item id=\"picture-" + std::to_string(i + 1) + "\" href=\"data/" + fd::escapeHTMLAttribute(pictures[i]) +
                 "\" media-type=\"" + mediaType(pictures[i]) + "\"/>";
    // "unique-identifier" refers to the element with the id "BookId", and the spine refers to
    // manifest items by id, so these ids must change together. The publication date is local,
    // while the modification time is taken in UTC because its pattern ends in a literal "Z".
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
    // This is the page the manifest marks with the "nav" property. It passes true for the "epub"
    // prefix and closes the body and html tags the head left open.
    return xhtmlHead("Contents", uuid, true) +
           "<div class=\"body\" style=\"white-space:pre-wrap; line-break:strict;\"><nav epub:type=\"toc\" id=\"toc\">"
           "<ol style=\"padding-left:0em; margin-left:2em;list-style-position:inside;\"><li><a href=\"chapter-1.xhtml\">"
           "Chapter-1</a></li></ol></nav></div></body></html>";
}

// The chapter's writer: libxml2's HTML parser reports the document (implied elements opened,
// unclosed ones closed, references decoded) and each event is written at once as XHTML. The body's
// children only; scripts, event handlers and style sheets are left out (a book's page runs no document scripts,
// and an undeclared script makes the book invalid); names that XML cannot take are left out
// with their markup, their text kept.
struct ChapterWriter {
    std::string out;
    // Book file names without their "data/" prefix, each once, in the order first met. It belongs
    // to the caller and may be null when the names are not wanted.
    std::vector<std::string>* pictures = nullptr;
    // The document's own folder and, by book name, the pictures of it that the chapter shows.
    std::string documentFolder;
    // Maps a name in the book to the resolved path of its source file. When it is null, or the
    // folder is empty, relative picture addresses are written as they came.
    std::map<std::string, std::string>* localPictures = nullptr;
    // The body itself counts as 1, so its children are at 2. For a paragraph in the body the count
    // runs 1, 2, 1, 0.
    int inBody = 0;     // depth of the body element, 0 outside it
    int skipping = 0;   // depth inside a left-out element (head, script, style)
    // Elements inside a left-out one have no entry, nor has the body; an element with an unusable
    // name has one that is false, so starts and ends still pair up.
    std::vector<bool> written; // per open element: whether its tags are written

    // `start` closes these elements at once with "/>", so `end` must not write a second closing
    // tag for them.
    static bool isVoid(std::string_view name)
    {
        static constexpr std::string_view Void[] = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                                    "link", "meta", "param", "source", "track", "wbr"};
        return std::find(std::begin(Void), std::end(Void), name) != std::end(Void);
    }
    static bool isXMLName(std::string_view name)
    {
        // Narrower than XML's own rule: ASCII only, and no colon. A prefixed name such as "o:p" is
        // refused because its prefix is not declared in the page; its text is still written.
        if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
            return false;
        return std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        });
    }
    // With `attribute` true the double quote is escaped as well, because values are written
    // between double quotes.
    void text(std::string_view bytes, bool attribute)
    {
        // Runs of ordinary bytes are copied whole; XML 1.0 takes no control character but tab
        // and line ends.
        std::size_t from = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            // The first test lets letters and all UTF-8 bytes above ASCII through quickly.
            // Whatever reaches the lines below is either a character to escape or a control
            // character, which is replaced by nothing.
            if (c > '>' || (c >= 0x20 && c != '&' && c != '<' && c != '>' && (c != '"' || !attribute)) || c == '\t' || c == '\n' ||
                c == '\r')
                continue;
            // The run before the special byte is written first, then its replacement, and the next
            // run starts after it. For "a<b" that is "a", the reference, and "b" from the append
            // after the loop.
            out.append(bytes.data() + from, i - from);
            from = i + 1;
            out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : "";
        }
        out.append(bytes.data() + from, bytes.size() - from);
    }

    // A picture file of the document's folder that a relative src names: its name in the book
    // (the file-name escaper's, made unique), or nothing. Only PNG, JPEG and GIF files inside
    // the folder, links resolved, are taken.
    std::optional<std::string> localPicture(std::string_view src)
    {
        if (!localPictures || documentFolder.empty() || src.empty() || src.front() == '/' || src.front() == '#' ||
            src.find(':') < src.find('/'))
            return std::nullopt;
        std::string decoded;
        // A query or fragment ends the file name, and percent escapes are decoded:
        // "my%20pic.png?x" gives "my pic.png". A "%" without two hexadecimal digits after it is
        // kept as it is.
        for (std::size_t i = 0; i < src.size() && src[i] != '?' && src[i] != '#'; ++i) {
            if (src[i] == '%' && i + 2 < src.size() && std::isxdigit(static_cast<unsigned char>(src[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(src[i + 2]))) {
                decoded += static_cast<char>(std::stoi(std::string(src.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                decoded += src[i];
            }
        }
        std::error_code ec;
        // The folder is resolved as well as the file, so that both paths have the same form when
        // they are compared. The error-code overloads report a missing path without throwing.
        const auto folder = std::filesystem::canonical(documentFolder, ec);
        if (ec)
            return std::nullopt;
        // Resolving removes ".." and follows links before the folder test. A decoded path that is
        // absolute replaces `folder` in the join, and must then pass the same test.
        const auto file = std::filesystem::canonical(folder / decoded, ec);
        const std::string extension = fd::lowercasePathExtension(file.string());
        // The slash added to the folder matters: without it a file in "/docs-old" would pass as
        // being inside "/docs".
        if (ec || !std::filesystem::is_regular_file(file, ec) || !file.string().starts_with(folder.string() + "/") ||
            (extension != "png" && extension != "jpg" && extension != "jpeg" && extension != "gif"))
            return std::nullopt;
        std::string name = fd::safeFileName(file.filename().string());
        // A name already standing for the same file is used again; one taken by another file gets
        // a number in front. Two different files "a.png" become "a.png" and "2-a.png", and a
        // second mention of either finds its earlier name.
        for (int count = 2;; ++count) {
            auto known = localPictures->find(name);
            if (known == localPictures->end() || known->second == file.string())
                break;
            name = fd::safeFileName(std::to_string(count) + "-" + file.filename().string());
        }
        (*localPictures)[name] = file.string();
        return name;
    }

    void start(std::string_view name, const xmlChar** attributes)
    {
        // Everything nested in a left-out element only deepens the count, so that the matching end
        // tag, not an inner one, finishes the skipping.
        if (skipping) {
            ++skipping;
            return;
        }
        // Before the body only the head matters, and it is skipped whole. Other elements here,
        // such as html, are not written or counted.
        if (!inBody) {
            if (name == "body")
                inBody = 1;
            else if (name == "head")
                skipping = 1;
            return;
        }
        // Counted before the script test and for void elements too, as libxml2 also reports an end
        // for those. `end` takes the one back.
        ++inBody;
        if (name == "script" || name == "style") {
            skipping = 1;
            return;
        }
        const bool keep = isXMLName(name);
        // Recorded even when the tags are left out, since `end` pops one entry for each such
        // element.
        written.push_back(keep);
        if (!keep)
            return;
        out += '<';
        out += name;
        // libxml2 passes names and values in turn, ended by a null name, and passes null when
        // there are no attributes.
        for (const xmlChar** a = attributes; a && a[0]; a += 2) {
            const std::string_view attribute(reinterpret_cast<const char*>(a[0]));
            // Event handlers are scripts too.
            if (!isXMLName(attribute) || attribute.starts_with("on"))
                continue;
            // An attribute without a value has a null here and is written with an empty one,
            // because XML does not allow a bare name.
            std::string_view value = a[1] ? std::string_view(reinterpret_cast<const char*>(a[1])) : std::string_view();
            // Declared outside the condition because `value` becomes a view of it and is read
            // further down.
            std::string local;
            if (name == "img" && attribute == "src" && !value.starts_with("data/"))
                if (auto named = localPicture(value)) {
                    local = "data/" + *named;
                    value = local;
                }
            out += ' ';
            out += attribute;
            out += "=\"";
            text(value, true);
            out += '"';
            // Tested after the rewriting above, so local pictures are noted as well as those that
            // came with "data/". A name that the file-name escaper would change is not noted, and
            // so is not copied into the book.
            if (name == "img" && attribute == "src" && pictures && value.starts_with("data/")) {
                std::string file(value.substr(5));
                if (!file.empty() && fd::safeFileName(file) == file && std::find(pictures->begin(), pictures->end(), file) == pictures->end())
                    pictures->push_back(std::move(file));
            }
        }
        out += isVoid(name) ? "/>" : ">";
    }
    void end(std::string_view name)
    {
        if (skipping) {
            // A script or style inside the body was counted in `inBody` before skipping began, so
            // its end gives that back. The head was met outside the body, where the count is 0 and
            // must not be lowered.
            if (--skipping == 0 && inBody)
                --inBody;
            return;
        }
        if (!inBody)
            return;
        // Reaching 0 means the body itself has ended. It has no entry in `written`, so the
        // function must return before the pop.
        if (--inBody == 0 || written.empty())
            return;
        const bool keep = written.back();
        written.pop_back();
        if (keep && !isVoid(name)) {
            out += "</";
            out += name;
            out += '>';
        }
    }
    void characters(std::string_view bytes)
    {
        // Text in the head, in scripts and in style sheets is dropped here, as is text outside the
        // body.
        if (inBody && !skipping)
            text(bytes, false);
    }
};

// The context is the writer's address given to the parser when it was created.
ChapterWriter& writerOf(void* context) { return *static_cast<ChapterWriter*>(context); }

// A scratch file of the staging folder: written plainly (it lives until the archive is made),
// from its parts in order.
bool writeText(const std::string& path, std::initializer_list<std::string_view> parts, fd::Error* error)
{
    // The "x" mode makes the call fail if the file already exists, so nothing in the staging
    // folder is overwritten.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (!file)
        return fd::fail(error, fd::FileErrorDomain, errno, "cannot write '" + path + "': " + std::strerror(errno));
    bool written = true;
    for (std::string_view text : parts)
        written = written && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The file is closed even after a failed write. The result counts as well, since buffered
    // bytes may only reach the disk, or fail to, at this point.
    const int closed = std::fclose(file);
    if (!written || closed != 0)
        return fd::fail(error, fd::FileErrorDomain, EIO, "cannot write '" + path + "'");
    return true;
}
bool writeText(const std::string& path, std::string_view text, fd::Error* error) { return writeText(path, {text}, error); }

// The chapter's file: its head, its pieces, its end.
bool writeChapter(const std::string& path, const std::string& head, const std::vector<std::string>& pieces, fd::Error* error)
{
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (!file)
        return fd::fail(error, fd::FileErrorDomain, errno, "cannot write '" + path + "': " + std::strerror(errno));
    bool written = std::fwrite(head.data(), 1, head.size(), file) == head.size();
    // The pieces are written one after another instead of being joined first, which would hold a
    // second copy of a large chapter in memory. Their order is the order of the text.
    for (const auto& piece : pieces)
        written = written && std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
    // Closes the two elements that `xhtmlHead` leaves open, so the pieces must hold only the
    // body's content.
    constexpr std::string_view End = "</body></html>";
    written = written && std::fwrite(End.data(), 1, End.size(), file) == End.size();
    const int closed = std::fclose(file);
    if (!written || closed != 0)
        return fd::fail(error, fd::FileErrorDomain, EIO, "cannot write '" + path + "'");
    return true;
}

} // namespace

std::string bookCreatorName()
{
    // GLib answers "Unknown" when it finds no real name, so that word counts as missing and the
    // login name is tried next.
    const char* real = g_get_real_name();
    if (real && *real && std::string_view(real) != "Unknown")
        return real;
    const char* user = g_get_user_name();
    return user && *user ? user : "Unknown";
}

namespace {

// Answers the body's content without the body tags. `html` is only viewed and must stay alive for
// the call. Both pointers may be null, and an empty folder turns the lookup of local pictures off.
std::string chapterXHTMLOf(std::string_view html, std::vector<std::string>* pictures, const std::string& documentFolder,
                           std::map<std::string, std::string>* localPictures)
{
    // XML takes no C0 control character but tab and line ends, and the HTML parser loses the text
    // after one: they are taken out first (in a copy; the usual text has none and is read as it is).
    auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'; };
    // Declared out here because `html` may be made to view it for the rest of the function.
    std::string cleaned;
    if (std::any_of(html.begin(), html.end(), isControl)) {
        cleaned.assign(html);
        std::erase_if(cleaned, isControl);
        html = cleaned;
    }
    ChapterWriter writer;
    writer.pictures = pictures;
    writer.documentFolder = documentFolder;
    writer.localPictures = localPictures;
    writer.out.reserve(html.size() + html.size() / 8);
    // The handler starts zeroed, so events that are not set below, comments among them, are
    // ignored and do not reach the chapter.
    htmlSAXHandler sax{};
    sax.startElement = [](void* context, const xmlChar* name, const xmlChar** attributes) {
        writerOf(context).start(reinterpret_cast<const char*>(name), attributes);
    };
    sax.endElement = [](void* context, const xmlChar* name) { writerOf(context).end(reinterpret_cast<const char*>(name)); };
    sax.characters = [](void* context, const xmlChar* bytes, int length) {
        writerOf(context).characters(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
    };
    // White space between elements goes the same way as text. Losing it would join words that only
    // a line end separates.
    sax.ignorableWhitespace = sax.characters;
    sax.cdataBlock = sax.characters;

    // Fed to the push parser in pieces that each end just before a "<", so that no piece's end
    // cuts a tag or a reference; a memory parse of the whole text moves its buffer again and again.
    htmlParserCtxtPtr context = htmlCreatePushParserCtxt(&sax, &writer, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    // Without a parser the chapter is empty; no error is reported from here.
    if (!context)
        return std::string();
    htmlCtxtUseOptions(context, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    constexpr std::size_t Piece = 64 * 1024;
    std::size_t at = 0;
    while (at < html.size()) {
        // The search starts a full piece ahead, so each round moves on by at least 64 KiB or
        // reaches the end. If no "<" follows, the rest is one piece. The limit of 2^30 bytes keeps
        // the length within the `int` that libxml2 takes.
        std::size_t end = at + Piece < html.size() ? html.find('<', at + Piece) : std::string::npos;
        if (end == std::string::npos || end - at > (std::size_t{1} << 30))
            end = std::min(html.size(), at + (std::size_t{1} << 30));
        htmlParseChunk(context, html.data() + at, static_cast<int>(end - at), 0);
        at = end;
    }
    // The closing call makes the parser finish what it holds and report ends for elements still
    // open; the writer needs those to close its tags.
    htmlParseChunk(context, nullptr, 0, 1);
    htmlFreeParserCtxt(context);
    return std::move(writer.out);
}

} // namespace

std::string chapterXHTML(std::string html, std::vector<std::string>* pictures, const std::string& documentFolder,
                         std::map<std::string, std::string>* localPictures)
{
    // The parameter owns the text during the call, as the function called only views it.
    return chapterXHTMLOf(html, pictures, documentFolder, localPictures);
}

std::vector<std::string_view> topLevelPieces(std::string_view html, std::size_t pieces)
{
    std::vector<std::string_view> out;
    // An answer of one piece means that the text is not split. Every doubtful case below gives the
    // same answer, so the caller can then convert the text in one go.
    if (pieces < 2 || html.empty())
        return {html};
    // Rounded up so that it is never 0: 100 bytes in 4 pieces give a target of 26.
    const std::size_t target = html.size() / pieces + 1;
    auto isVoid = [](std::string_view name) {
        static constexpr std::string_view Void[] = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                                    "link", "meta", "param", "source", "track", "wbr"};
        return std::find(std::begin(Void), std::end(Void), name) != std::end(Void);
    };
    // Elements whose end tag may be left out (the writer leaves out all but a list's last "</li>").
    auto endsByItself = [](std::string_view name) { return name == "li" || name == "p" || name == "dt" || name == "dd"; };
    std::size_t start = 0;
    // A cut is allowed only while this is empty, because each piece is parsed alone and could not
    // know of an element opened in an earlier one.
    std::vector<std::string> open; // the elements open at this point, innermost last
    for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i)) {
        if (i + 1 >= html.size())
            return {html};
        const bool closing = html[i + 1] == '/';
        const std::size_t nameStart = i + (closing ? 2 : 1);
        std::size_t nameEnd = nameStart;
        // Reading stops at the first character that is neither letter nor digit, so "my-tag" is
        // tracked as "my" in both its start and its end tag, and the two still match.
        while (nameEnd < html.size() && std::isalnum(static_cast<unsigned char>(html[nameEnd])))
            ++nameEnd;
        if (nameEnd == nameStart)
            return {html}; // a comment, a doctype or a stray "<": not the writer's plain form
        std::string name(html.substr(nameStart, nameEnd - nameStart));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The contents of the first four are not ordinary markup and may hold a "<" that starts no
        // tag. The last three would wrap the text, leaving no top-level place to cut.
        if (name == "script" || name == "style" || name == "textarea" || name == "title" || name == "html" || name == "body" ||
            name == "head")
            return {html};
        // The tag's end, past quoted attribute values.
        std::size_t end = nameEnd;
        // A ">" inside a quoted value, as in alt="a>b", does not end the tag.
        char quote = 0;
        for (; end < html.size(); ++end) {
            const char c = html[end];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (end >= html.size())
            return {html};
        // The cut falls just before a start tag at the top level, once the piece has reached its
        // target size. The last place is kept for the remainder, so there are never more than
        // `pieces`. Text between top-level elements stays with the piece before it.
        if (!closing && open.empty() && i - start >= target && out.size() + 1 < pieces) {
            out.push_back(html.substr(start, i - start));
            start = i;
        }
        if (closing) {
            // In a list written as "<ul><li>a<li>b</ul>" the second item replaces the first on the
            // stack, and the list's end tag removes the open item before the list itself.
            if (!isVoid(name)) {
                // An end tag also ends the open elements inside it whose end tags may be left out.
                while (!open.empty() && open.back() != name && endsByItself(open.back()))
                    open.pop_back();
                // An end tag that matches nothing open means the nesting is not understood, so the
                // text stays whole.
                if (open.empty() || open.back() != name)
                    return {html};
                open.pop_back();
            }
        } else if (!isVoid(name) && html[end - 1] != '/') {
            // A new item ends the item before it.
            if (endsByItself(name) && !open.empty() && open.back() == name)
                open.pop_back();
            open.push_back(std::move(name));
        }
        i = end + 1;
    }
    // Something left open means an earlier cut cannot be relied on, so the pieces found so far are
    // given up.
    if (!open.empty())
        return {html};
    // The pieces are views that follow each other without gaps, so joined they are the input
    // again. They are valid only as long as the text behind `html`.
    out.push_back(html.substr(start));
    return out;
}

std::vector<std::string> chapterXHTMLPieces(std::string_view html, std::vector<std::string>* pictures)
{
    constexpr std::size_t Small = std::size_t{2} << 20;
    // The library may answer 0 when it cannot tell the number of cores; that counts as one, and no
    // threads are started.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // Below 2 MiB the text is converted on the calling thread. No document folder is passed in
    // this function, so relative picture addresses are not looked up.
    if (html.size() < Small || cores < 2)
        return {chapterXHTMLOf(html, pictures, {}, nullptr)};
    const auto pieces = topLevelPieces(html, std::min<std::size_t>(cores, 4));
    if (pieces.size() < 2)
        return {chapterXHTMLOf(html, pictures, {}, nullptr)};
    // libxml2's global state is set up here on one thread, before several begin to use it.
    xmlInitParser();
    // Both vectors have their full size before any thread starts. Each thread writes only its own
    // places, so no lock is needed and nothing moves under it.
    std::vector<std::string> chapters(pieces.size());
    std::vector<std::vector<std::string>> found(pieces.size());
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run. Piece 0 is
    // left for the calling thread.
    for (std::size_t i = 1; i < pieces.size(); ++i)
        threads.emplace_back([&, i] { chapters[i] = chapterXHTMLOf(pieces[i], &found[i], {}, nullptr); });
    chapters[0] = chapterXHTMLOf(pieces[0], &found[0], {}, nullptr);
    // All threads must end before the results are read and before the local vectors they refer to
    // go away.
    for (auto& thread : threads)
        thread.join();
    // Merging in piece order gives the names in the order the chapter shows them. A picture used
    // in two pieces was noted by both and is kept once.
    if (pictures)
        for (auto& names : found)
            for (auto& name : names)
                if (std::find(pictures->begin(), pictures->end(), name) == pictures->end())
                    pictures->push_back(std::move(name));
    return chapters;
}

std::string chapterXHTMLInPieces(std::string html, std::vector<std::string>* pictures)
{
    std::string out;
    for (const auto& piece : chapterXHTMLPieces(html, pictures))
        out += piece;
    return out;
}

// Answers the book's path, or nothing with `error` filled in by the step that failed. The
// conversion comes before the folder is made, so a document that cannot be read leaves no folder
// behind.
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
    // Set only for RTF. An empty folder name means that the pictures lie in the temporary folder
    // itself, a case the clean-up at the end has to tell apart.
    std::optional<std::string> pictureFolder;
    const bool writerHTML = exportKindForType(item.fileType) == ExportKind::RTF;
    if (writerHTML) {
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
    // Filled only for documents other than RTF, where relative addresses are looked up beside the
    // document's file.
    std::map<std::string, std::string> localPictures;
    std::vector<std::string> chapter =
        writerHTML ? chapterXHTMLPieces(*html, &pictures)
                   : std::vector<std::string>{chapterXHTMLOf(*html, &pictures, fd::stringByDeletingLastPathComponent(item.fileURL.path()),
                                                             &localPictures)};
    html.reset(); // the source's memory goes before the files are written

    auto root = makeExportFolder("epub", error);
    if (!root)
        return std::nullopt;
    const std::string ops = fd::stringByAppendingPathComponent(*root, "OPS");
    const std::string metaInf = fd::stringByAppendingPathComponent(*root, "META-INF");
    const std::string book = fd::stringByAppendingPathComponent(*root, exportFileName(item.displayedName ? *item.displayedName : item.name(), ".epub"));
    // Errors are collected here and reach the caller only through `fail`, so a picture that could
    // not be copied does not show as an error of a successful export.
    fd::Error failure;
    auto fail = [&]() -> std::optional<std::string> {
        // Removing the staging folder also removes the unfinished book, which lies in it.
        fd::removeItem(*root, nullptr);
        if (error)
            *error = failure;
        return std::nullopt;
    };
    const std::string resource = fd::stringByAppendingPathComponent(kestrin::bundleResourcesPath(), "emptyEpub.epub");
    // The book starts as a copy of the application's empty one, and the two folders are added to
    // it later. The copy therefore has to exist before the archive step.
    if (!fd::copyItem(resource, book, &failure)) {
        std::fprintf(stderr, "%s\n", fd::format("Warning: rsc can not be copied to ePub temporary folder: %@", ops).c_str());
        return fail();
    }

    // Only the pictures the chapter shows, each once, and each listed in the manifest.
    std::vector<std::string> shipped;
    if (!pictures.empty()) {
        const std::string data = fd::stringByAppendingPathComponent(ops, "data");
        if (!fd::createDirectory(data, true, &failure))
            return fail();
        for (const auto& name : pictures) {
            auto local = localPictures.find(name);
            // An address that already began with "data/" in a document other than RTF has no known
            // source file, so it is passed over.
            if (local == localPictures.end() && !pictureFolder)
                continue;
            const std::string from = local != localPictures.end() ? local->second : fd::stringByAppendingPathComponent(*pictureFolder, name);
            // A failed copy gives a warning and the export goes on. The name stays out of
            // `shipped`, so the manifest does not list a file that is not there.
            if (fd::copyItem(from, fd::stringByAppendingPathComponent(data, name), &failure))
                shipped.push_back(name);
            else
                std::fprintf(stderr, "%s\n", fd::format("Warning: image can not be copied to ePub temporary folder: %@", ops).c_str());
        }
    }

    // The chain stops at the first failure, and `failure` then describes that step. The folders
    // come first because the files are opened inside them; making "css" also provides "OPS" when
    // there were no pictures.
    const bool written = fd::createDirectory(metaInf, true, &failure) &&
                         fd::createDirectory(fd::stringByAppendingPathComponent(ops, "css"), true, &failure) &&
                         writeText(fd::stringByAppendingPathComponent(metaInf, "container.xml"), containerXML(), &failure) &&
                         writeText(fd::stringByAppendingPathComponent(ops, "css/book.css"), bookCSS(), &failure) &&
                         writeText(fd::stringByAppendingPathComponent(ops, "epb.ncx"), ncx(title, uuid), &failure) &&
                         writeText(fd::stringByAppendingPathComponent(ops, "epb.opf"), opf(title, uuid, shipped), &failure) &&
                         writeText(fd::stringByAppendingPathComponent(ops, "toc.xhtml"), tocXHTML(uuid), &failure) &&
                         writeChapter(fd::stringByAppendingPathComponent(ops, "chapter-1.xhtml"),
                                      xhtmlHead(fd::format("1 Chapter 1 | %@", title), uuid, false), chapter, &failure);
    if (!written)
        return fail();
    if (!kestrin::KUIZipArchive::createAppendZipFile(book, {metaInf, ops}, &failure))
        return fail();
    // Only the scratch folders go once their files are in the archive. The staging folder stays,
    // because the book answered below lies in it.
    fd::removeItem(metaInf, nullptr);
    fd::removeItem(ops, nullptr);
    // The writer's pictures of this book; never the temporary folder itself.
    if (pictureFolder && *pictureFolder != fd::temporaryDirectory())
        fd::removeItem(*pictureFolder, nullptr);
    return book;
}

} // namespace quill
