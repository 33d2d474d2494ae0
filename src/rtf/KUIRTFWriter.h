#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quill {

class RVTextAttachment;

// One entry of an RTF colour table: red, green and blue, 0 to 255.
class KUIRTFColorTableEntry {
public:
    // Black.
    KUIRTFColorTableEntry() = default;
    KUIRTFColorTableEntry(std::int32_t red, std::int32_t green, std::int32_t blue) : red(red), green(green), blue(blue) {}
    // The entry of a colour attribute value: an RGB colour's components, a grey colour's level
    // three times, each × 255 to the nearest whole number; anything else (no colour, another
    // colour space, a value that is no colour) is black.
    static KUIRTFColorTableEntry entryWithColor(const platform::foundation::AttributeValue* color);
    // The same, but nullopt for a value that is no RGB or grey colour.
    static std::optional<KUIRTFColorTableEntry> entryForColor(const platform::foundation::AttributeValue* color);

    // red × 65536 + green × 256 + blue.
    std::uint32_t hash() const;
    friend bool operator==(const KUIRTFColorTableEntry&, const KUIRTFColorTableEntry&) = default;

    // "\red%d\green%d\blue%d;"; black writes black and then white, so that white always
    // follows black in the table.
    void writeToDataBuffer(std::string& buffer) const;

    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
};

// Writes an attributed string of the rich-text model as the bytes of an RTF file: a single pass
// over the text that remembers the last written value of each property and writes a control
// word only where the value changes. One writer per call; writers share no state, so several
// may run at once on different threads.
class KUIRTFWriter {
public:
    using AttributedString = platform::foundation::AttributedString;
    using AttributeDictionary = platform::foundation::AttributeDictionary;
    using Data = platform::foundation::Data;

    // The RTF file of `attributedString`. With `isRTFD`, pictures are written as references to
    // files beside the RTF. Picture files are read only from inside `pictureFolder` (the
    // document's data folder, which holds its image folders); a relative picture path is taken
    // below it. Without a picture folder no picture file is read.
    static Data rtfDataForAttributedString(const AttributedString& attributedString, bool isRTFD,
                                           const std::string& documentName,
                                           const std::optional<std::string>& pictureFolder = std::nullopt);

    explicit KUIRTFWriter(const AttributedString& attributedString) : attributedString_(attributedString) {}

    const AttributedString& attributedString() const { return attributedString_; }
    bool isRTFDDocument() const { return isRTFDDocument_; }
    void setIsRTFDDocument(bool on) { isRTFDDocument_ = on; }
    const std::string& documentName() const { return documentName_; }
    void setDocumentName(std::string name) { documentName_ = std::move(name); }
    const std::optional<std::string>& pictureFolder() const { return pictureFolder_; }
    void setPictureFolder(std::optional<std::string> folder) { pictureFolder_ = std::move(folder); }

    // Writes the whole file; a writer writes once.
    Data writeRTFData();

private:
    // The last written values.
    struct State {
        bool bold = false;
        bool italic = false;
        bool strike = false;
        std::int32_t fontSize = -1;  // half points
        std::int32_t fontIndex = -1; // -1: nothing written yet
        std::int32_t listCount = 0;
        std::int32_t listPrefixIndex = -1;
        bool isPrefixIndex = false; // a "{\listtext" group is open
        bool previousWasList = false;
        bool isFootnoteTable = false;
        bool previousWasFootnoteTable = false;
        std::int32_t foregroundColorIndex = -1; // the number written after "\cf"
        std::int32_t backgroundColorIndex = 1;  // the number written after "\cb"; 1 is none
        std::int64_t underline = 0;
        bool link = false;
        std::int64_t superscript = 0;
        std::int32_t alignment = -1; // nothing written yet
        std::int32_t direction = -1; // natural
        std::int32_t firstLineIndent = 0;
        std::int32_t leftIndent = 0;
        std::int32_t lineSpacing = 240;
        std::int32_t paragraphSpacing = 0;
        std::int32_t paragraphSpacingBefore = 0;
    };

    // The paper colour's number: the text cut into three equal parts, each read as hexadecimal,
    // red + green × 256 + blue × 65536.
    static std::int64_t paperColorNumber(const std::string& hex);

    // A font as written: its name for the font table, its size in half points and its traits.
    struct FontWords {
        std::string name;
        std::int32_t size = 0;
        bool bold = false;
        bool italic = false;
        std::int32_t tableIndex = -1; // set by the font table
    };
    // The paragraph words of a paragraph style value, in the units written.
    struct ParagraphWords {
        std::int32_t leftIndent = 0;
        std::int32_t firstLineIndent = 0; // for a paragraph outside lists
        std::int32_t paragraphSpacing = 0;
        std::int32_t paragraphSpacingBefore = 0;
        std::int32_t lineSpacing = 0;
        std::int32_t direction = 0;
        std::int32_t alignment = 0;
    };
    // What the writer takes from one distinct attribute dictionary, read once. Runs share their
    // dictionaries, so the body finds a run's values by the dictionary's address instead of
    // looking up attribute names in every run.
    struct RunStyle {
        const AttributeDictionary* attributes = nullptr;
        std::uint32_t font = 0;     // in fonts_
        std::int32_t fontIndex = 0; // in the font table, set by the font table
        std::int32_t fontSize = 0;  // half points
        bool bold = false;
        bool italic = false;
        bool strike = false;
        bool hasLists = false; // an RVTextLists value is present
        bool marker = false;   // list marker text
        bool listEnd = false;
        bool sublevelEnd = false;
        bool pageBreak = false;
        bool horizontalRule = false;
        bool hasAttachment = false;
        std::int8_t footnoteTable = 0; // 1 or -1 for the marks, 0 for any other value
        std::int8_t superscript = 0;   // clamped level
        std::int64_t underline = 0;
        std::int32_t link = -1; // in links_, -1 for none
        const platform::foundation::AttributeValue* lists = nullptr; // RVTextLists
        const platform::foundation::AttributeValue* itemLists = nullptr; // RVIsList
        // Where a marker's lists sit in the list table ("\ls" number from 1, "\ilvl" level), set
        // by the list table; 0 when they are not in it.
        std::int64_t listNumber = 0;
        std::int64_t listLevel = 0;
        std::int64_t listCount = 0;                                  // lists in an array value
        const platform::foundation::AttributeValue* foreground = nullptr;
        const platform::foundation::AttributeValue* background = nullptr;
        std::int32_t cf = 0; // "\cf" and "\cb" numbers, set by the colour table
        std::int32_t cb = 1;
        std::uint32_t paragraph = 0; // in paragraphs_
    };
    // Reads run styles, reading each font and paragraph style object once.
    class RunStyleReader;
    // Fills styles_, runStyles_, fonts_, paragraphs_ and links_.
    void collectRunStyles();

    void writeHeader(const AttributeDictionary& document);
    void writeFontTable();
    void writeColorTable();
    void writeListTable();
    void writeBody();

    void writeParagraphAttributes(const RunStyle& style);
    void writeListWords(const RunStyle& style);
    void writeFontAttributes(const RunStyle& style, platform::foundation::Range range);
    void writeColorAttributes(const RunStyle& style);
    void writeAttachment(const AttributeDictionary& attributes);
    void writePicture(const RVTextAttachment& attachment);
    // The picture file of an attachment when it lies inside the picture folder (with ".data"
    // added for the original bytes of a JPEG picture).
    std::optional<std::string> picturePath(const RVTextAttachment& attachment, bool dataCopy) const;
    // The file whose bytes a picture is written with: the ".data" copy of a JPEG picture when it
    // exists, else its file.
    std::optional<std::string> pictureFile(const RVTextAttachment& attachment) const;
    // The bytes of the file as lower-case hexadecimal; nothing for no file or an unreadable one.
    void writeImageData(const std::optional<Data>& data);

    // The registry number of a colour attribute value (0 for black and for none).
    std::int32_t colorNumber(const platform::foundation::AttributeValue* color) const;

    const AttributedString& attributedString_;
    bool isRTFDDocument_ = false;
    std::string documentName_;
    std::optional<std::string> pictureFolder_;

    std::unordered_map<std::uint32_t, std::int32_t> registeredColors_; // entry hash -> number
    std::unordered_map<std::string, std::int32_t> registeredFonts_;    // font name -> index
    std::string buffer_;
    State state_;
    std::vector<RunStyle> styles_;           // in order of first use
    std::vector<std::uint32_t> runStyles_;   // per run, its index in styles_
    std::vector<FontWords> fonts_;           // the fonts of styles_
    std::vector<ParagraphWords> paragraphs_; // the paragraph words of styles_
    std::vector<std::string> links_;         // the link addresses of styles_

    bool shouldWriteTerminatingLink_ = false;
    std::optional<std::string> previousLink_;
    // The list words last written ("\ls" and "\ilvl" numbers); a paragraph outside every list
    // forgets them, so that the next list paragraph writes its own.
    std::optional<std::pair<std::int64_t, std::int64_t>> writtenListPlace_;
};

} // namespace quill
