#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the RTF writer emits, as tables: the fixed texts and format strings of a file, the
// underline words, and the escapes of text characters.
namespace quill::rtf {

// Header line without and with a bookmark; the four margins in twips ("%.0f").
inline constexpr std::string_view HeaderFormat =
    "{\\rtf1\\ansi\\ansicpg1252\\paperw11900\\paperh16840\\margl%.0f\\margr%.0f\\margt%.0f\\margb%.0f"
    "\\vieww18540\\viewh17280\\viewscale100\\lin0\\rin0\n";
inline constexpr std::string_view BookmarkHeaderFormat =
    "{\\rtf1\\ansi\\ansicpg1252\\paperw11900\\paperh16840\\margl%.0f\\margr%.0f\\margt%.0f\\margb%.0f"
    "\\vieww10800\\viewh8400\\viewscale100\\lin0\\rin0\\xebookmark%@\n";
inline constexpr std::string_view PaperColorFormat = "{\\papercolor%lld}\n";
inline constexpr std::string_view BackgroundFormat =
    "{\\*\\background {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright0\\shpbottom0\\shpfhdr0\\shpbxmargin"
    "\\shpbymargin\\shpwr0\\shpwrk0\\shpfblwtxt1\\shpz0\\shplid1025{\\sp{\\sn shapeType}{\\sv 1}}"
    "{\\sp{\\sn fFlipH}{\\sv 0}}{\\sp{\\sn fFlipV}{\\sv 0}}{\\sp{\\sn fillColor}{\\sv %lld}}"
    "{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn lineWidth}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}"
    "{\\sp{\\sn bWMode}{\\sv 9}}{\\sp{\\sn fBackground}{\\sv 1}}}}}\n";
inline constexpr std::string_view PageHeaderOpen = "{\\*\\pageHeader ";
inline constexpr std::string_view PageFooterOpen = "{\\*\\pageFooter ";

// Colour table: black always followed by white.
inline constexpr std::string_view ColorEntryFormat = "\\red%d\\green%d\\blue%d;";
inline constexpr std::string_view BlackAndWhiteEntries = "\\red0\\green0\\blue0;\\red255\\green255\\blue255;";

// List table.
inline constexpr std::string_view ListHeaderFormat = "{\\list\\listtemplateid%lu\\listhybrid";
inline constexpr std::string_view ListLevelFormat =
    "{\\listlevel\\levelnfc%ld\\levelnfcn%ld\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat%ld\\levelspace360"
    "\\levelindent0{\\*\\levelmarker \\{%@}{\\leveltext\\leveltemplateid%lu\\'02\\'00.;}\\fi-360\\li%lu\\lin%lu}\n";
inline constexpr std::string_view ListCloseFormat = "{\\listname ;}\\listid%lu}";
inline constexpr std::string_view ListOverrideFormat = "{\\listoverride\\listid%lu\\listoverridecount0\\ls%lu}";
inline constexpr std::string_view ListWordsFormat = "\\ls%d\\ilvl%ld\n";

// Paragraph-only words.
inline constexpr std::string_view PageBreakWord = "\\page ";
inline constexpr std::string_view HorizontalRuleGroup =
    "{\\*\\do\\dobxcolumn\\dobypara\\dodhgt\\dpline\\dpxsize9200\\dplinesolid\\dplinew30} ";

// Objects.
inline constexpr std::string_view FootnoteOpen = "{\\*\\footnote {\\chftn} ";
inline constexpr std::string_view FootnoteClose = "}\\f0\n";
inline constexpr std::string_view AnnotationIdOpen = "{{\\*\\atnid ";
inline constexpr std::string_view AnnotationAuthorOpen = "}{\\*\\atnauthor ";
inline constexpr std::string_view AnnotationTextOpen = "}\\chatn{\\*\\annotation {\\*\\atnref} ";
inline constexpr std::string_view AnnotationClose = "}}";
inline constexpr std::string_view NeXTGraphicFormat = "{{\\NeXTGraphic %@ \\width%.0f \\height%.0f}\u00AC}";
// The "\shppict" picture: opening (file information, original size, goal size in twips, picture
// kind), the image data, then the closing.
inline constexpr std::string_view ShapePictureFormat =
    "{\\*\\shppict {\\pict {\\*\\nisusfilename %@} \\picw%.0f \\pich%.0f \\picwgoal%.0f \\pichgoal%.0f \\%@ ";
inline constexpr std::string_view ShapePictureClose = "}}\n";
// The "\pict" picture: its kind ("pngblip" for PNG bytes, else "jpegblip"), wrap alignment,
// original and display size in twelfths of a point, a line feed, the image data, then the closing.
inline constexpr std::string_view PictureFormat =
    "{{\\pict\\%@\\wraptext%u\\picw%.0f\\pich%.0f\\picwgoal%.0f\\pichgoal%.0f\n";
inline constexpr std::string_view PictureClose = "\n} }\n";
inline constexpr std::string_view LinkOpen = "{\\field{\\*\\fldinst{HYPERLINK \"";
inline constexpr std::string_view LinkResult = "\"}}{\\fldrslt ";
inline constexpr std::string_view LinkClose = "}}";
inline constexpr std::string_view ListTextOpen = "{\\listtext";

// The underline word of an underline style: "\ul0" when the low byte is 0, the word of a known
// style, "\ul" for any other.
std::string_view underlineWord(std::int64_t style);

// Appends one UTF-16 unit of text with the escapes of body text. With `dropControls` set, the
// ASCII characters that would be written with a backslash ("\", "{", "}", controls) are left out.
void writeCharacter(std::string& out, char16_t unit, bool dropControls);
// Appends body text with the escapes of writeCharacter. With `pardAfterLineFeed` set, the first
// line feed is followed by "\pard" and a line feed, and the flag is cleared.
void writeBodyText(std::string& out, std::u16string_view text, bool& pardAfterLineFeed);
// Appends text with the escapes of body text.
void writeEscapedText(std::string& out, std::u16string_view text);
void writeEscapedText(std::string& out, std::string_view utf8);

// Appends a name that sits inside a control group (a font-table entry, a picture's file
// information): as body text, except that ";" and control characters are written as "\'hh", so
// that no name can end its entry early or start a paragraph.
void writeEscapedName(std::string& out, std::u16string_view name);
void writeEscapedName(std::string& out, std::string_view utf8);

// Appends a link address for a HYPERLINK field: printable ASCII as it is, except that the
// quotation mark, the backslash, the braces, and every space, control and non-ASCII byte are
// percent-encoded, so that an address can neither end its field nor hold a control word.
void writeLinkAddress(std::string& out, std::string_view address);

// appendInteger for any number.
void appendAnyInteger(std::string& out, std::int64_t value);

// Appends a signed decimal number.
inline void appendInteger(std::string& out, std::int64_t value)
{
    // Most numbers are one or two digits (font, colour and size numbers): those are written
    // here, inline, without the general conversion.
    if (value >= 0 && value < 100) {
        if (value >= 10)
            out += static_cast<char>('0' + value / 10);
        out += static_cast<char>('0' + value % 10);
        return;
    }
    appendAnyInteger(out, value);
}

} // namespace quill::rtf
