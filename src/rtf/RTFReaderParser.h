#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Encodings.h"
#include "platform/foundation/RecentValues.h"
#include "platform/foundation/URL.h"
#include "rivlet/text/RVCSSListStyle.h"
#include "rtf/KUIRTFReaderState.h"
#include "rtf/RTFControlWords.h"
#include "rtf/RTFTokenizer.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

// One parse of RTF text into an attributed string. Everything a parse learns (the tables, the
// pending attachment, the link target, the comment author) lives in this object, so parses on
// different threads never meet. The parse is a loop over tokens with a stack of group states;
// nothing recurses, so the depth of nesting cannot exhaust the call stack.
namespace quill {

// What a parse found besides the text: the page values that KUIRTFReader leaves in the settings,
// and the annotations sidecar it writes.
struct RTFReadResult {
    platform::foundation::AttributedString text;
    // The numeric page and paragraph values by settings key, in the order first read, each with
    // the last value read.
    std::vector<std::pair<std::string_view, double>> numbers;
    // The page header and footer control strings, the last of each.
    std::optional<std::string> pageHeader;
    std::optional<std::string> pageFooter;
    // The bytes of the last annotations sidecar of a named document.
    std::optional<std::string> annotations;
};

class RTFReaderParser final : public RTFRunContext {
public:
    using Dictionary = platform::foundation::AttributeDictionary;
    using DictionaryPtr = std::shared_ptr<const Dictionary>;

    // Groups nested deeper than this share the state of the deepest one: RTF that other
    // programs write nests a few dozen levels, and a hostile file must not make the state
    // stack grow with every "{".
    static constexpr std::size_t MaximumGroupDepth = 512;
    // Font numbers above this are not stored (no program writes them).
    static constexpr std::int32_t MaximumFontNumber = 32767;
    // "\uc" beyond this counts as this.
    static constexpr std::int32_t MaximumUnicodeSkipCount = 16;
    // Characters of text reserved before a parse, at most.
    static constexpr std::size_t MaximumTextReservation = std::size_t{1} << 26;
    // Dictionaries of one hash kept for sharing.
    static constexpr std::size_t MaximumSameHash = 8;

    RTFReaderParser(std::string_view rtf, std::optional<std::string> documentName);
    // Not copied: lastKey_ points into the parser's own key table.
    RTFReaderParser(const RTFReaderParser&) = delete;
    RTFReaderParser& operator=(const RTFReaderParser&) = delete;

    RTFReadResult parse();

    // RTFRunContext
    FontPtr fontFor(std::int32_t fontNumber, double size, bool bold, bool italic) override;
    std::size_t listCount() const override { return listTypes_.size(); }
    bool& allListsFinished() override { return allListsFinished_; }
    std::vector<OpenList>& openLists() override { return openLists_; }
    std::optional<RTFListLevel> listLevel(std::uint32_t list, std::int32_t level) const override;
    DictionaryPtr& sharedAttributes(const RTFRunKey& key) override;
    DictionaryPtr shareEqualAttributes(DictionaryPtr attributes) override
    {
        return sharedDictionary(attributes, Sharing::Fresh);
    }
    DictionaryPtr& markedAttributes(const DictionaryPtr& keyed, const RTFListMarks& marks) override;

private:
    enum class PendingKind : std::uint8_t { Image, Note, File };
    struct FontEntry {
        std::string name;
        std::optional<int> codePage; // none: the document's \ansicpg
    };
    struct ListLevel {
        std::int32_t numberFormat = -1;
        std::int32_t start = 1;
        std::u16string marker;
    };
    struct Picture {
        std::string hex;
        std::string binary;
        std::optional<std::int32_t> width, height, widthGoal, heightGoal, wrap;
        std::string type;
        std::u16string fileInfo;
        bool inShape = false;
    };
    struct Graphic {
        std::int32_t width = 0, height = 0;
    };
    // What a "{\*\pn ...}" group gives its paragraph.
    struct Numbering {
        std::int32_t level = 0;
        std::int64_t levelKind = RVCSSListStyleTypeDecimal; // of "\pnlvlbody" or "\pnlvlblt"
        std::optional<std::int64_t> kind;                   // "\pndec", "\pnucltr", ...
        std::int64_t start = 1;
        bool continued = false;
    };
    using Run = platform::foundation::AttributedString::Run;
    // How a run's dictionary is shared with equal ones: the parse's attributes for a key,
    // shared when they were made (`Keyed`); made for this run (`Fresh`); or holding list marks,
    // shared where they were made with the runs of the same lists and never looked up by
    // content (`Own`).
    enum class Sharing : std::uint8_t { Keyed, Fresh, Own };

    // Tokens (RTFReaderParser.cpp)
    void handleToken(const RTFToken& token);
    void openGroup();
    void closeGroup();
    void skipCurrentGroup();
    bool consumeFallback(RTFToken& token);
    void controlWord(const RTFToken& token);
    void controlSymbol(char symbol);
    void text(std::string_view raw);
    void flushBytes();

    // Output (RTFReaderParser.cpp)
    void appendText(std::u16string_view text);
    void appendUnicodeUnit(char16_t unit);
    void flushSurrogate();
    void appendBody(std::u16string_view text);
    void appendAwaitedMarker();
    bool endsWithMarker() const;
    void appendMarkerCharacter();
    void appendRun(std::u16string_view text, const DictionaryPtr& attributes, Sharing sharing = Sharing::Fresh);
    DictionaryPtr sharedDictionary(const DictionaryPtr& attributes, Sharing sharing);
    void appendFormFeed(std::string_view attribute);
    void placePendingAttachment();
    // The text of a piece of raw text, valid until the next call.
    std::u16string_view decodeRaw(std::string_view raw);
    // Appends ASCII body text straight to the text when it only extends the last run; false,
    // having appended nothing, when it needs the full path.
    bool appendToLastRun(std::string_view raw);
    std::u16string decodeBytes(std::string_view bytes, int codePage);

    // Control words by kind (RTFReaderActions.cpp)
    void flag(const RTFControlWord& word);
    void value(const RTFControlWord& word, std::int32_t parameter);
    void toggle(const RTFControlWord& word, bool on);
    // Selects a level of the current list; false, changing nothing, when the list has no such level.
    bool selectListLevel(std::int32_t level);
    // Notes a page value for the settings under `key` (its last value counts).
    void notePageValue(std::string_view key, double value);
    void setDocumentCodePage(int codePage);

    // Destinations (RTFReaderDestinations.cpp)
    void startDestination(const RTFControlWord& word);
    void finishDestination(const KUIRTFReaderState& state);
    void tableText(std::string_view raw);
    void finishFontEntry(const KUIRTFReaderState& state);
    void finishColorEntry();
    void finishListTable();
    void finishNote(bool footnote);
    void finishFieldInstruction();
    void finishPicture();
    void finishGraphic();
    void finishAnnotationsSidecar();
    void finishNumbering();
    std::u16string& buffer(RTFDestination destination) { return buffers_[static_cast<std::size_t>(destination)]; }

    RTFTokenizer tokenizer_;
    std::optional<std::string> documentName_;
    std::size_t inputSize_;
    // The page values and sidecar found so far (the text is filled in at the end).
    RTFReadResult found_;

    KUIRTFReaderState current_;
    std::vector<KUIRTFReaderState> stack_;
    std::size_t surplusDepth_ = 0; // groups opened beyond MaximumGroupDepth
    bool ignorable_ = false;       // "\*" seen, waiting for its word
    // The writer closes a picture as "{{\pict ...} }" and a rule as "{\*\do ...\dpline ...} ":
    // those spaces only delimit and are no text. `closedObject_` is set when such a group
    // closes; `spaceAfterPicture_` while a picture's space waits to see whether its group ends
    // next. `ruleDepth_` is the depth of the group that holds a "\dpline", 0 for none.
    enum class ClosedObject : std::uint8_t { None, Picture, Rule };
    ClosedObject closedObject_ = ClosedObject::None;
    bool spaceAfterPicture_ = false;
    std::size_t ruleDepth_ = 0;

    // Output text and runs, made into an attributed string at the end. Runs share equal
    // dictionaries (see Sharing); equal neighbours merge when the string is made.
    std::u16string text_;
    std::vector<Run> runs_;
    DictionaryPtr lastAttributes_; // the last run's dictionary as it was given
    std::unordered_multimap<std::size_t, DictionaryPtr> sharedByContent_;

    // Decoding
    int ansiCodePage_ = 1252;
    std::string pendingBytes_;
    char16_t pendingHighSurrogate_ = 0;
    std::int32_t fallbackToSkip_ = 0;
    std::map<int, platform::foundation::CodePageDecoder> decoders_;
    std::u16string decoded_; // decodeRaw's result

    // Tables
    std::map<std::int32_t, FontEntry> fontTable_;
    std::vector<ColorPtr> colorTable_;
    std::int32_t red_ = -1, green_ = -1, blue_ = -1;
    std::vector<std::vector<ListLevel>> listTable_;
    std::vector<std::vector<RTFListLevel>> listTypes_;
    std::map<std::tuple<std::int32_t, double, bool, bool>, FontPtr> fonts_;
    // The attributes of each format key. A key is looked up for nearly every group that changes
    // the format, so the open-addressed index is kept small enough to stay in cache: each slot
    // holds the key's hash in its upper half and its place in `keys_` plus one (0: empty) in
    // the lower; the keys themselves are only read when the hashes match. A deque, so that
    // the slot answered by sharedAttributes stays where it is when later keys are added.
    struct KeyEntry {
        RTFRunKey key;
        std::uint32_t hash;
        DictionaryPtr attributes;
    };
    std::deque<KeyEntry> keys_;
    std::vector<std::uint64_t> keyIndex_;
    // The entry found last, tried first: a list item's marker and text, and the items of one
    // list, look the same key up in a row, and the table's probes miss the cache in long files.
    KeyEntry* lastKey_ = nullptr;

    // The attributes made last for list-marked runs, by the key's attributes and the names of
    // the marks; a slot is reused when the values it holds under those names equal the marks.
    struct MarkedEntry {
        DictionaryPtr keyed;
        std::array<std::string_view, 5> names;
        std::size_t count = 0;
        DictionaryPtr attributes;
    };
    platform::foundation::RecentValues<MarkedEntry, 8> marked_;

    // What the body's runs take besides the state's attributes.
    platform::foundation::ObjectPtr pendingAttachment_;
    PendingKind pendingKind_ = PendingKind::Image;
    std::shared_ptr<const platform::foundation::URL> linkURL_;
    int footnoteTable_ = 0;
    bool allListsFinished_ = false;
    bool markerAwaitsList_ = false; // a list marker waits for its paragraph's text
    std::vector<OpenList> openLists_;
    std::string author_;

    // Destinations that collect text, one buffer each.
    std::u16string buffers_[static_cast<std::size_t>(RTFDestination::AnnotationsSidecar) + 1];
    Picture picture_;
    std::string sidecarHex_; // the hexadecimal payload of "\vellumixannotations"
    bool sidecarRead_ = false;
    Graphic graphic_;
    Numbering numbering_;
    // The list that paragraphs numbered the older way are read into (after the lists of the
    // list table), 0 before the first.
    std::uint32_t numberingList_ = 0;
};

} // namespace quill
