// One pass of the RTF writer over an attributed string: what it reads of the runs once, the
// values it wrote last, and the tables it builds. Internal to the writer (KUIRTFWriter makes one
// per file).
#pragma once

#include "rtf/KUIRTFWriter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quill {
class RVTextAttachment;
}

namespace quill::rtf {

class RTFWriterPass {
public:
    using AttributedString = platform::foundation::AttributedString;
    using AttributeDictionary = platform::foundation::AttributeDictionary;
    using Data = platform::foundation::Data;

    explicit RTFWriterPass(const KUIRTFWriter& writer)
        : attributedString_(writer.attributedString()), isRTFDDocument_(writer.isRTFDDocument()),
          documentName_(writer.documentName()), pictureFolder_(writer.pictureFolder()),
          isNewBlankDocument_(writer.isNewBlankDocument())
    {
    }

    // Writes the whole file; a pass writes once.
    Data write();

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
    const bool isRTFDDocument_;
    const std::string& documentName_;
    const std::optional<std::string>& pictureFolder_;
    const bool isNewBlankDocument_;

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

} // namespace quill::rtf
