/*
 * Builds small attributed texts, has writeRTF turn them into RTF and compares the result with
 * strings spelled out by hand, for links, lists, footnotes, comments and pictures. The helpers
 * wrap an attachment as an attribute value, which a test places on a U+FFFC character through
 * makeText. Most checks look at bodyOf(rtf), the part after the header and tables; the footnote
 * and comment rows compare the whole file because they also fix the font table. Expected strings
 * are exact down to spaces and line breaks, so a change of spacing in the writer shows up here
 * even when a reader would see no difference.
 */
#include "RTFWriterTestSupport.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/TextAttributes.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/text/RVCSSListStyle.h"
#include "rivlet/attachments/RVTextAttachment.h"

using namespace quill;
using namespace quill::rtftest;

namespace {

// Empty by itself; RTFWriterPictures extends it and chains to its SetUp and TearDown.
class RTFWriterObjects : public InMemoryDefaults {};

const std::string LinkKey(RVLinkAttribute);
const std::string AttachmentKey(NSAttachmentAttributeName);

// Makes an attachment whose type attribute selects what the writer emits and whose contents are
// the note's text. With a null author the author key is left out altogether, not set to an empty
// string.
fd::AttributeValue note(const char* type, const char* text, const char* author = nullptr)
{
    auto attachment = std::make_shared<RVTextAttachment>();
    RVHTMLAttributeMap attributes{{std::string(RVAttachmentTypeKey), type}};
    if (author)
        attributes[std::string(RVAnnotationAuthorKey)] = author;
    attachment->setAttributes(attributes);
    attachment->setContents(fd::Data(text));
    return std::shared_ptr<const RVTextAttachment>(attachment);
}

// Everything a picture row can vary. An absent url means a picture with no file at all, and an
// empty fileInfo or fileType is passed on as an empty string.
struct PictureSpec {
    std::optional<fd::URL> url;
    pg::Size original;
    pg::Size display;
    std::int64_t wrap = 0;
    std::string fileInfo;
    std::string fileType;
};

// Sets the sizes as they are, without the derivations of the setters.
struct PictureAttachment : RVTextAttachment {
    // A subclass is used because the two size members are assigned directly here; the spec is only
    // read during construction.
    explicit PictureAttachment(const PictureSpec& spec)
    {
        originalSize_ = spec.original;
        displaySize_ = spec.display;
    }
};

// The sizes are in place before the setters run. The result is handed over as a pointer to the
// const base class, so the writer sees an ordinary attachment.
fd::AttributeValue picture(const PictureSpec& spec)
{
    auto attachment = std::make_shared<PictureAttachment>(spec);
    attachment->setContentURL(spec.url);
    attachment->setWrapAlignment(spec.wrap);
    attachment->setFileInfo(spec.fileInfo);
    attachment->setFileType(spec.fileType);
    return std::shared_ptr<const RVTextAttachment>(attachment);
}

} // namespace

TEST_F(RTFWriterObjects, LinkFields)
{
    // A field is assembled as open + address + result + text. The result part closes the two
    // instruction groups and opens the result group, so "}}" ends a field and, in "A}}}", the
    // third brace ends the document.
    const std::string open = "{\\field{\\*\\fldinst{HYPERLINK \"";
    const std::string result = "\"}}{\\fldrslt ";
    const std::string fontKey(kCTFontAttributeName);
    struct Row {
        const char* name;
        std::vector<TextRun> runs;
        std::string body;
    };
    // Link values appear both as URLs and as plain strings, and both forms must give the same kind
    // of field. In the third row each byte that could break the quoted address is percent-encoded:
    // the quote becomes %22, the backslash %5C and the two UTF-8 bytes of é become %C3%A9. In the
    // last row the capitals in "JavaScript" make no difference.
    const Row rows[] = {
        {"one field over two runs of the same link, closed by a change and at a run without a link",
         {{u"A", {{LinkKey, url("http://x.org/")}}},
          {u"B", {{LinkKey, url("http://x.org/")}, {fontKey, font("Helvetica", 12, pg::FontTrait::Bold)}}},
          {u"C", {{LinkKey, url("http://y.org/")}}},
          {u"D", {}}},
         "\\ql\n\\f0\\fs24 \\cf0 " + open + "http://x.org/" + result + "A\\b B}}\\b0 " + open + "http://y.org/" +
             result + "C}}D}"},
        {"closed at the end of the file", {{u"A", {{LinkKey, url("http://x.org/")}}}},
         "\\ql\n\\f0\\fs24 \\cf0 " + open + "http://x.org/" + result + "A}}}"},
        {"an address cannot end its field or hold a control word",
         {{u"A", {{LinkKey, "a\"b}c{d\\e f\xC3\xA9"}}}},
         "\\ql\n\\f0\\fs24 \\cf0 " + open + "a%22b%7Dc%7Bd%5Ce%20f%C3%A9" + result + "A}}}"},
        {"an address that would run a script is no link; its text stays",
         {{u"A", {{LinkKey, url("JavaScript:alert(1)")}}}, {u"B", {{LinkKey, "data:text/html,<p>"}}}},
         "\\ql\n\\f0\\fs24 \\cf0 AB}"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(bodyOf(writeRTF(makeText(row.runs))), row.body) << row.name;
}

TEST_F(RTFWriterObjects, ListTables)
{
    auto decimal = std::make_shared<RVCSSListStyle>();
    decimal->setType(RVCSSListStyleTypeDecimal);
    auto disc = std::make_shared<RVCSSListStyle>();
    disc->setType(RVCSSListStyleTypeDisc);
    // The styles run from the outermost list to the innermost, so the array's length is the
    // nesting depth: one style gives \ilvl0, two give \ilvl1.
    auto lists = [](std::vector<fd::ObjectPtr> styles) -> fd::AttributeValue {
        return std::make_shared<const fd::ObjectArray>(std::move(styles));
    };
    const std::string listsKey(RVTextListsAttribute), fieldKey(RVFieldAttribute), endKey(RVListEndAttribute);
    // Spells out one list level. The marker argument brings its own closing "\}" because text may
    // follow that brace, as the ")" does for decimal, while disc has none. The indent grows by 720
    // twips a level, so the second level expects 1440.
    auto level = [](const char* nfc, const char* marker, int templateNumber, int indent) {
        return std::string("{\\listlevel\\levelnfc") + nfc + "\\levelnfcn" + nfc +
               "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1\\levelspace360\\levelindent0{\\*\\levelmarker \\{" +
               marker + "}{\\leveltext\\leveltemplateid" + std::to_string(templateNumber) + "\\'02\\'00.;}\\fi-360\\li" +
               std::to_string(indent) + "\\lin" + std::to_string(indent) + "}\n";
    };

    // A text that is one list only still gets its list table.
    std::string one = writeRTF(makeText({{u"\t1)\t", {{listsKey, lists({decimal})}, {fieldKey, "RVField"}}},
                                         {u"One\n", {{listsKey, lists({decimal})}, {endKey, "1"}}},
                                         {u"After", {}}}));
    // Traces a whole list: the tables come first, then the paragraph's \ls1\ilvl0, with the marker
    // run inside \listtext. The newline of "One" becomes a backslash and a line break, and the
    // list's end adds \pard so that "After" does not inherit the list's paragraph settings.
    EXPECT_EQ(bodyOf(one), "{\\*\\listtable\n{\\list\\listtemplateid1\\listhybrid" + level("0", "decimal\\})", 1, 720) +
                               "{\\listname ;}\\listid1}}\n"
                               "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\n"
                               "\\ls1\\ilvl0\n\\fi0\\ql\n\\f0\\fs24 \\cf0 {\\listtext\\tab 1)\\tab }One\\\n\\pard\nAfter}");

    // A nested list: the outer list's level, then the inner one, in one list.
    std::string nested = writeRTF(makeText({{u"\t1)\t", {{listsKey, lists({decimal})}, {fieldKey, "RVField"}}},
                                            {u"Outer\n", {{listsKey, lists({decimal})}}},
                                            {u"\t\u2022\t", {{listsKey, lists({decimal, disc})}, {fieldKey, "RVField"}}},
                                            {u"Inner", {{listsKey, lists({decimal, disc})}, {endKey, "1"}}}}));
    std::string body = bodyOf(nested);
    // Only the part before the override table is compared. If that table were absent, find would
    // give npos, substr would return the whole body and the comparison would fail.
    EXPECT_EQ(body.substr(0, body.find("{\\*\\listoverridetable")),
              "{\\*\\listtable\n{\\list\\listtemplateid1\\listhybrid" + level("0", "decimal\\})", 1, 720) +
                  level("23", "disc\\}", 2, 1440) + "{\\listname ;}\\listid1}}\n")
        << nested;
    // The inner paragraph keeps list number 1 and changes only its level, which counts from zero.
    EXPECT_NE(body.find("\\ls1\\ilvl1\n"), std::string::npos) << body;

    // A marker that begins with a letter is delimited from the group's word.
    std::string lettered = writeRTF(makeText({{u"a)", {{listsKey, lists({decimal})}, {fieldKey, "RVField"}}},
                                              {u"x", {{listsKey, lists({decimal})}}}}));
    // Without the space a reader would take the marker's "a" as part of the control word and see
    // \listtexta. A marker that starts with a tab needs none, since the backslash of \tab ends the
    // word.
    EXPECT_NE(lettered.find("{\\listtext a)}x}"), std::string::npos) << lettered;
    // A marker group still open at the end is closed.
    std::string open = writeRTF(makeText({{u"\t1)\t", {{listsKey, lists({decimal})}, {fieldKey, "RVField"}}}}));
    // The last seven characters are "\tab " and two braces, one for the marker group and one for
    // the document.
    EXPECT_EQ(open.substr(open.size() - 7), "\\tab }}") << open;
}

TEST_F(RTFWriterObjects, FootnotesAndComments)
{
    const std::string fontKey(kCTFontAttributeName);
    struct Row {
        const char* name;
        std::vector<TextRun> runs;
        std::string fonts;
        std::string body;
    };
    // The attachment's character itself leaves no text; the note's group stands in its place, and
    // the rest of the run follows with its formatting words. In the first row the Times run
    // therefore names \f1 both before "b" and not before the note. In the comment row the author
    // is written twice, as id and as name, with the same escaping.
    const Row rows[] = {
        {"the run's font is written again after a footnote; the text is escaped",
         {{u"A", {{fontKey, font("Georgia", 12)}}},
          {u"\uFFFCb", {{fontKey, font("Times", 12)}, {AttachmentKey, note("footnote", "N\xE2\x80\x99te {x}\\")}}}},
         "\\f0\\fnil\\fcharset0 Georgia;\\f1\\fnil\\fcharset0 Times;",
         "\\ql\n\\f0\\fs24 \\cf0 A{\\*\\footnote {\\chftn} N\\rquote te \\{x\\}\\\\}\\f0\n\\f1 b}"},
        {"a footnote in a run of font 0 needs no font word",
         {{u"\uFFFCb", {{AttachmentKey, note("footnote", "n")}}}},
         "\\f0\\fnil\\fcharset0 Helvetica;",
         "\\ql\n{\\*\\footnote {\\chftn} n}\\f0\n\\fs24 \\cf0 b}"},
        {"comment with escaped author and text",
         {{u"\uFFFCx", {{AttachmentKey, note("annotation", "c\\d}", "Ann}\xC3\xA9")}}}},
         "\\f0\\fnil\\fcharset0 Helvetica;",
         "\\ql\n{{\\*\\atnid Ann\\}\\'e9}{\\*\\atnauthor Ann\\}\\'e9}\\chatn{\\*\\annotation {\\*\\atnref} c\\\\d\\}}}"
         "\\f0\\fs24 \\cf0 x}"},
        {"another attachment type writes nothing", {{u"\uFFFCx", {{AttachmentKey, note("other", "n")}}}},
         "\\f0\\fnil\\fcharset0 Helvetica;", "\\ql\n\\f0\\fs24 \\cf0 x}"},
    };
    for (const Row& row : rows) {
        std::string rtf = writeRTF(makeText(row.runs));
        EXPECT_EQ(rtf, DefaultHeader + "{\\fonttbl" + row.fonts + "}\n" + BlackWhiteTable + row.body) << row.name;
    }
}

// Gives each test its own directory tree with a data folder and one file outside it. A failed
// assertion in SetUp skips the test body, but TearDown still runs and removes whatever was
// created.
class RTFWriterPictures : public RTFWriterObjects {
protected:
    void SetUp() override
    {
        RTFWriterObjects::SetUp();
        root_ = fd::stringByAppendingPathComponent(fd::temporaryDirectory(), "rtfw-" + fd::uuidString());
        // The data folder sits one level below root_, which leaves room for a file that is outside
        // it yet still removed with the tree.
        folder_ = root_ + "/data";
        ASSERT_TRUE(fd::createDirectory(folder_ + "/Doc", true, nullptr));
        ASSERT_TRUE(fd::writeFileAtomically(folder_ + "/Doc/pic.png", fd::Data("\x01\xAB"), nullptr));
        // There is no plain pic.jpg on disk. The row that names pic.jpg expects ffd8, so those
        // bytes can only come from this ".data" neighbour.
        ASSERT_TRUE(fd::writeFileAtomically(folder_ + "/Doc/pic.jpg.data", fd::Data("\xFF\xD8"), nullptr));
        // This file really exists, so an empty data part in the rows that point to it shows that
        // it was not read, rather than not found.
        ASSERT_TRUE(fd::writeFileAtomically(root_ + "/secret.png", fd::Data("\x5E\xC2"), nullptr));
    }
    void TearDown() override
    {
        fd::removeItem(root_, nullptr);
        RTFWriterObjects::TearDown();
    }

    std::string root_;
    std::string folder_;
};

TEST_F(RTFWriterPictures, PictureForms)
{
    auto file = [](const std::string& path) { return fd::URL::fileURLWithPath(path); };
    // Shared by the rows with original size 10 by 5, display size 20 by 10 and wrap 1. Both sizes
    // are multiplied by 12: 10 gives \picw120 and 20 gives \picwgoal240.
    const std::string pict = "{{\\pict\\jpegblip\\wraptext1\\picw120\\pich60\\picwgoal240\\pichgoal120\n";
    struct Row {
        const char* name;
        PictureSpec spec;
        bool rtfd;
        std::string object;
    };
    // The form depends on the row: RTFD writes only the file's last path component and the display
    // size, so that file need not exist. With file information the original size stays unscaled
    // and the goal is multiplied by 20, so 300 gives \picw300 and \picwgoal6000.
    const Row rows[] = {
        {"RTFD reference", {file("/any/where/image-1.png"), {}, {120, 80}, 0, "", ""}, true,
         "{{\\NeXTGraphic image-1.png \\width120 \\height80}\xC2\xAC}"},
        {"picture from the data folder", {file(folder_ + "/Doc/pic.png"), {10, 5}, {20, 10}, 1, "", ""}, false,
         pict + "01ab\n} }\n"},
        {"a relative path is taken below the data folder", {fd::URL::URLWithString("Doc/pic.png"), {10, 5}, {20, 10}, 1, "", ""},
         false, pict + "01ab\n} }\n"},
        {"an absolute path outside the data folder is not read", {file(root_ + "/secret.png"), {10, 5}, {20, 10}, 1, "", ""},
         false, pict + "\n} }\n"},
        {"a path that climbs out of the data folder is not read",
         {file(folder_ + "/Doc/../../secret.png"), {10, 5}, {20, 10}, 1, "", ""}, false, pict + "\n} }\n"},
        {"a missing file gives an empty data part", {file(folder_ + "/Doc/none.png"), {10, 5}, {20, 10}, 1, "", ""}, false,
         pict + "\n} }\n"},
        {"display size in twelfths of a point", {std::nullopt, {0, 0}, {300, 200}, 0, "", ""}, false,
         "{{\\pict\\jpegblip\\wraptext0\\picw0\\pich0\\picwgoal3600\\pichgoal2400\n\n} }\n"},
        {"with file information: goal sizes in twips and the JPEG's original bytes",
         {file(folder_ + "/Doc/pic.jpg"), {300, 200}, {300, 200}, 0, "a;b}.jpg", "jpegblip"}, false,
         "{\\*\\shppict {\\pict {\\*\\nisusfilename a\\'3bb\\}.jpg} \\picw300 \\pich200 \\picwgoal6000 \\pichgoal4000 "
         "\\jpegblip ffd8}}\n"},
        {"an unknown picture kind is written as PNG",
         {file(folder_ + "/Doc/pic.png"), {1, 1}, {1, 1}, 0, "p", "x}\\evil"}, false,
         "{\\*\\shppict {\\pict {\\*\\nisusfilename p} \\picw1 \\pich1 \\picwgoal20 \\pichgoal20 \\pngblip 01ab}}\n"},
    };
    for (const Row& row : rows) {
        std::string rtf = writeRTF(makeText({{u"\uFFFCx", {{AttachmentKey, picture(row.spec)}}}}), row.rtfd, folder_);
        // The "x" after the picture shows that the run's font, size and colour words come after
        // the picture's group and not inside it.
        EXPECT_EQ(bodyOf(rtf), "\\ql\n" + row.object + "\\f0\\fs24 \\cf0 x}") << row.name;
    }

    // Without a picture folder no file is read.
    std::string rtf = writeRTF(makeText({{u"\uFFFC", {{AttachmentKey, picture({file(folder_ + "/Doc/pic.png"), {10, 5}, {20, 10}, 1, "", ""})}}}}));
    // The picture file exists and the size words are unchanged; only the hex data is absent.
    EXPECT_EQ(bodyOf(rtf), "\\ql\n" + pict + "\n} }\n\\f0\\fs24 \\cf0 }");
}
