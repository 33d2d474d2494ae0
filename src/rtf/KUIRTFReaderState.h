#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The formatting in force in one open RTF group, and the run attributes it gives text.
namespace quill {

using ColorPtr = std::shared_ptr<const platform::graphics::UIColor>;
using FontPtr = std::shared_ptr<const platform::graphics::UIFont>;

// What a group's text is for: the body, one of the header tables, a note, a picture...
enum class RTFDestination : std::uint8_t {
    Body,
    Discard,
    FontTable,
    ColorTable,
    ListTable,
    LevelMarker,
    ListText,
    NumberText,         // "\pntext": the marker text of a paragraph numbered the older way
    ParagraphNumbering, // "{\*\pn ...}": that paragraph's numbering
    PageHeader,
    PageFooter,
    Footnote,
    Annotation,
    AnnotationAuthor,
    FieldInstruction,
    Picture,
    ShapePicture,
    NisusFileName,
    NeXTGraphic,
    AnnotationsSidecar,
};

// Paragraph values as RTF gives them (twips and the other raw units); converted when a run
// is built.
struct RTFParagraphValues {
    std::uint8_t alignment = 0; // 0 left, 1 right, 2 centre, 3 justified
    std::int32_t firstLineIndent = 0;
    std::int32_t leftIndent = 0;
    std::int32_t rightIndent = 0; // kept, not used: the tail indent is always 0
    std::int32_t lineSpacing = 1; // 1 means single
    std::int32_t paragraphSpacing = 0;
    std::int32_t paragraphSpacingBefore = 0;
    std::int8_t baseWritingDirection = -1; // natural

    auto operator<=>(const RTFParagraphValues&) const = default;
};

// The values that decide a run's attributes apart from its list marks: states with equal keys
// give equal attributes, so a parse builds them once per key.
struct RTFRunKey {
    std::int32_t fontNumber;
    double fontSize;
    bool bold, italic, strike;
    std::uint32_t underline;
    std::int32_t superscriptCount;
    ColorPtr foregroundColor; // by identity: the parse's colour table holds them
    ColorPtr backgroundColor;
    RTFParagraphValues paragraph;

    auto operator<=>(const RTFRunKey&) const = default;
};

struct RTFRunKeyHash {
    std::size_t operator()(const RTFRunKey& key) const;
};

// The list attributes of a run (five names at most), gathered before they join the key's.
// The values are optional so that the many runs without marks construct and destroy none.
struct RTFListMarks {
    std::array<std::pair<std::string_view, std::optional<platform::foundation::AttributeValue>>, 5> entries;
    std::size_t count = 0;
    void set(std::string_view name, platform::foundation::AttributeValue value);
};

// A level of a list of the list table: its list kind (RVCSSListStyleType) and the number of its
// first item.
struct RTFListLevel {
    std::int64_t kind = 0;
    std::int64_t start = 1;
};

// A list open around the text being read: its list object, the list ("\ls" number) whose marker
// opened it and the level it stands for.
struct OpenList {
    platform::foundation::ObjectPtr style;
    std::uint32_t list = 0;
    std::int32_t level = 0;
};

// What a state needs of its parse to build run attributes.
class RTFRunContext {
public:
    virtual ~RTFRunContext() = default;
    // The font of an entry of the font table ("Helvetica" for a missing one) in a size (0 for
    // none) with the traits; made once per parse.
    virtual FontPtr fontFor(std::int32_t fontNumber, double size, bool bold, bool italic) = 0;
    // Lists in the list table.
    virtual std::size_t listCount() const = 0;
    // List marking ends for the rest of the parse once this is set.
    virtual bool& allListsFinished() = 0;
    // The lists open around the text being read, from the outermost.
    virtual std::vector<OpenList>& openLists() = 0;
    // A level of a list of the list table, if the table has it.
    virtual std::optional<RTFListLevel> listLevel(std::uint32_t list, std::int32_t level) const = 0;
    // The parse's slot for the attributes of a key, empty until the first state with it fills it.
    virtual std::shared_ptr<const platform::foundation::AttributeDictionary>& sharedAttributes(const RTFRunKey& key) = 0;
    // Attributes just built for a key, or equal ones built before for another key.
    virtual std::shared_ptr<const platform::foundation::AttributeDictionary>
    shareEqualAttributes(std::shared_ptr<const platform::foundation::AttributeDictionary> attributes) = 0;
    // The parse's slot for a key's attributes with list marks added, empty until a state fills
    // it. Marks of equal values (list objects by identity) find the same slot again, so the
    // items of one list share their attributes.
    virtual std::shared_ptr<const platform::foundation::AttributeDictionary>&
    markedAttributes(const std::shared_ptr<const platform::foundation::AttributeDictionary>& keyed,
                     const RTFListMarks& marks) = 0;
};

// The state of one group. "{" copies it (the copy starts without cached attributes, but keeps
// the parse's attributes for its key), "}" returns to the enclosing group's. Every setter of a
// value that reaches the run attributes empties the cache; those of the key's values also
// forget the key's attributes.
class KUIRTFReaderState {
public:
    // The size of text that has none of its own ("\fs0" included), in points.
    static constexpr double DefaultFontSize = 12.0;
    // The font character set of a font-table entry that gives none.
    static constexpr std::int32_t NoCharacterSet = -1;

    KUIRTFReaderState() = default;
    KUIRTFReaderState(const KUIRTFReaderState& other);
    KUIRTFReaderState& operator=(const KUIRTFReaderState& other);
    // A move keeps the cache.
    KUIRTFReaderState(KUIRTFReaderState&&) = default;
    KUIRTFReaderState& operator=(KUIRTFReaderState&&) = default;

    // What this group's text is for and whether it is thrown away.
    RTFDestination destination() const { return destination_; }
    void setDestination(RTFDestination destination) { destination_ = destination; }
    bool discardText() const { return discardText_; }
    void setDiscardText(bool discard) { discardText_ = discard; }

    // Code page of "\'hh" bytes.
    int codePage() const { return codePage_; }
    void setCodePage(int codePage) { codePage_ = codePage; }
    std::int32_t fontCharacterSet() const { return fontCharacterSet_; }
    void setFontCharacterSet(std::int32_t charset) { fontCharacterSet_ = charset; }
    std::int32_t unicodeSkipCount() const { return unicodeSkipCount_; }
    void setUnicodeSkipCount(std::int32_t count) { unicodeSkipCount_ = count; }

    std::int32_t fontNumber() const { return fontNumber_; }
    void setFontNumber(std::int32_t number) { set(fontNumber_, number); }
    double fontSize() const { return fontSize_; }
    void setFontSize(double size) { set(fontSize_, size); }
    bool bold() const { return bold_; }
    void setBold(bool on) { set(bold_, on); }
    bool italic() const { return italic_; }
    void setItalic(bool on) { set(italic_, on); }
    bool strike() const { return strike_; }
    void setStrike(bool on) { set(strike_, on); }
    std::uint32_t underline() const { return underline_; }
    void setUnderline(std::uint32_t style) { set(underline_, style); }
    std::int32_t superscriptCount() const { return superscriptCount_; }
    void setSuperscriptCount(std::int32_t count) { set(superscriptCount_, count); }
    const ColorPtr& foregroundColor() const { return foregroundColor_; }
    void setForegroundColor(ColorPtr color) { set(foregroundColor_, std::move(color)); }
    const ColorPtr& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ColorPtr color) { set(backgroundColor_, std::move(color)); }
    bool link() const { return link_; }
    void setLink(bool on) { setUnkeyed(link_, on); }

    // "\plain": font 0 of 12 points, no traits, underline, script level or colours.
    void resetCharacterAttributes();

    const RTFParagraphValues& paragraph() const { return paragraph_; }
    // For changing one paragraph value; empties the cache.
    RTFParagraphValues& editParagraph()
    {
        cache_.reset();
        keyed_.reset();
        return paragraph_;
    }
    // "\pard": the paragraph values back to their defaults; also ends list membership, so
    // that one list's values and marks do not carry into the paragraphs after it.
    void resetParagraphAttributes();

    std::uint32_t listID() const { return listID_; }
    void setListID(std::uint32_t id) { listID_ = id; }
    std::int32_t levelList() const { return levelList_; }
    void setLevelList(std::int32_t level) { setUnkeyed(levelList_, level); }
    bool listPrefix() const { return listPrefix_; }
    void setListPrefix(bool on) { setUnkeyed(listPrefix_, on); }
    std::int64_t listType() const { return listType_; }
    void setListType(std::int64_t type) { setUnkeyed(listType_, type); }

    // The run attributes of text in this state, built once and reused until a setter changes
    // the state. List marking advances this state's memory of the last list start as it
    // builds, so runs that share the cached attributes share their list marks.
    const std::shared_ptr<const platform::foundation::AttributeDictionary>& stringAttributes(RTFRunContext& context);
    // Whether the attributes stringAttributes answered last hold list marks: they are shared
    // only with runs of the same key and the same list objects, where they are made.
    bool attributesHaveListMarks() const { return cacheHasListMarks_; }
    // The attributes stringAttributes would answer without building, or nullptr when it would
    // build them (and move the list memory on).
    const platform::foundation::AttributeDictionary* cachedAttributes() const { return cache_.get(); }

private:
    // A value of the run key.
    template <class T, class U>
    void set(T& field, U&& value)
    {
        field = std::forward<U>(value);
        cache_.reset();
        keyed_.reset();
    }
    // A value that reaches the attributes besides the key (the list marks).
    template <class T, class U>
    void setUnkeyed(T& field, U&& value)
    {
        field = std::forward<U>(value);
        cache_.reset();
    }
    using ListMarks = RTFListMarks;
    void addListMarks(ListMarks& attributes, RTFRunContext& context);
    RTFRunKey runKey() const;
    platform::foundation::AttributeDictionary buildAttributes(RTFRunContext& context) const;

    RTFDestination destination_ = RTFDestination::Body;
    bool discardText_ = false;
    int codePage_ = 1252;
    std::int32_t fontCharacterSet_ = NoCharacterSet;
    std::int32_t unicodeSkipCount_ = 1;

    std::int32_t fontNumber_ = 0;
    double fontSize_ = DefaultFontSize;
    bool bold_ = false;
    bool italic_ = false;
    bool strike_ = false;
    bool link_ = false;
    std::uint32_t underline_ = 0;
    std::int32_t superscriptCount_ = 0;
    ColorPtr foregroundColor_;
    ColorPtr backgroundColor_;
    RTFParagraphValues paragraph_;

    // Lists: the current list and level, and the memory of the last list start.
    std::uint32_t listID_ = 0;
    std::int32_t levelList_ = 0;
    bool listPrefix_ = false;
    std::int64_t listType_ = 0;
    std::uint32_t previousListID_ = 0;
    std::int32_t previousLevelList_ = 999;
    std::int32_t listIsFirstPrefix_ = 0;
    std::uint32_t closedListsCount_ = 0;

    std::shared_ptr<const platform::foundation::AttributeDictionary> cache_;
    bool cacheHasListMarks_ = false;
    // The parse's attributes for this state's key; a copy keeps them, so that a group opened
    // without a change of format does not look its key up again.
    std::shared_ptr<const platform::foundation::AttributeDictionary> keyed_;
};

} // namespace quill
