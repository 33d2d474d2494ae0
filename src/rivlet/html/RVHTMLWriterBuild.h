// The state of one run of the HTML writer and the tables it keeps while it writes, shared by the
// writer's sources (paragraphs, text, styles, lists, links). Internal to the writer.
#pragma once

#include "rivlet/html/RVHTMLWriter.h"

#include "platform/foundation/Escape.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Memory.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/URL.h"
#include "rivlet/html/NSAttributedStringHTML.h"
#include "rivlet/text/NSAttributedStringRivlet.h"
#include "rivlet/text/NSDictionaryRivlet.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/text/RVLinkAddress.h"
#include "rivlet/attachments/RVHTMLAttachmentWriting.h"
#include "rivlet/entities/UIColorHTML.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace quill::html_writer_detail {

using platform::foundation::AttributedString;
using platform::foundation::AttributeDictionary;
using platform::foundation::AttributeValue;
using platform::foundation::escapeHTMLAttribute;
using platform::foundation::escapeHTMLText;
using platform::foundation::format;
using platform::foundation::Object;
using platform::foundation::ObjectArray;
using platform::foundation::ObjectPtr;
using platform::foundation::Range;
using platform::foundation::URL;

using Attribute = std::pair<std::string, std::string>;
using ListPtr = std::shared_ptr<const RVCSSListStyle>;

// Whether `name` can stand as an attribute name as written: a name read from elsewhere that
// holds a quote, "=", ">" or a space would otherwise become markup of its own.
inline bool isSafeAttributeName(std::string_view name)
{
    if (name.empty())
        return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == ':' || c == '.';
    });
}


// The list styles of a list attribute's value.
std::vector<ListPtr> listsOf(const AttributeValue& value);

// The element name and CSS list type of a list kind.
std::pair<std::string_view, std::string_view> listTag(const RVCSSListStyle& list);

struct Paragraph {
    std::size_t start = 0;
    std::size_t length = 0;
};

// The object an attribute holds, without taking a reference to it; null for other values.
inline const Object* objectOf(const AttributeValue* value)
{
    const ObjectPtr* object = value ? std::get_if<ObjectPtr>(&value->storage()) : nullptr;
    return object ? object->get() : nullptr;
}

// The address a link value holds, if it holds one.
inline const URL* linkURL(const AttributeValue* value) { return dynamic_cast<const URL*>(objectOf(value)); }

// Text derived from attribute objects, computed once per value. Objects are found by value:
// readers often give every run an object of its own. The object looked up last, and most of the
// few objects a document uses over and over, are found again by address without hashing the
// value: the recent ones are kept in a few slots chosen by address.
template <class Entry>
class ObjectCache {
public:
    template <class Compute>
    const Entry& get(const Object* object, Compute compute)
    {
        if (last_ && object == lastObject_)
            return *last_;
        lastObject_ = object;
        if (!object) {
            if (!none_)
                none_ = &entries_.emplace_back(compute());
            return *(last_ = none_);
        }
        // Allocations are 16-byte aligned, so the address bits above those choose the slot.
        auto& recent = recent_[(reinterpret_cast<std::uintptr_t>(object) >> 4) % RecentSlots];
        if (recent.first == object)
            return *(last_ = recent.second);
        const Entry* entry = nullptr;
        const std::size_t hash = object->hash();
        auto [first, last] = byValue_.equal_range(hash);
        for (auto it = first; it != last && !entry; ++it) {
            if (it->second.first == object || it->second.first->isEqual(*object))
                entry = it->second.second;
        }
        if (!entry) {
            entry = &entries_.emplace_back(compute());
            byValue_.emplace(hash, std::pair(object, entry));
        }
        recent = {object, entry};
        return *(last_ = entry);
    }

private:
    std::deque<Entry> entries_; // stable addresses
    const Object* lastObject_ = nullptr;
    const Entry* last_ = nullptr;
    const Entry* none_ = nullptr; // for no object
    std::unordered_multimap<std::size_t, std::pair<const Object*, const Entry*>> byValue_;
    static constexpr std::size_t RecentSlots = 16;
    std::array<std::pair<const Object*, const Entry*>, RecentSlots> recent_{};
};

// What the writer needs of a paragraph style.
struct ParagraphStyleInfo {
    bool present = false;
    std::string css;
    int baseWritingDirection = 0;
};

// The styles written for one element name: in order of first use, with their positions.
struct StyleList {
    std::vector<std::string> styles;
    std::unordered_map<std::string, std::size_t> positions;
};

// The values of a dictionary that the writer reads, null where absent: those it keeps...
struct KeptValues {
    const AttributeValue* font = nullptr;
    const AttributeValue* paragraphStyle = nullptr;
    const AttributeValue* foreground = nullptr;
    const AttributeValue* background = nullptr;
    const AttributeValue* kern = nullptr;
    const AttributeValue* underline = nullptr;
    const AttributeValue* strikeOut = nullptr;
    const AttributeValue* superscript = nullptr;
    const AttributeValue* attachment = nullptr;
    const AttributeValue* link = nullptr;
    const AttributeValue* anchor = nullptr;
    const AttributeValue* field = nullptr;
    const AttributeValue* pageBreak = nullptr;
    const AttributeValue* rule = nullptr;
    const AttributeValue* endOfList = nullptr;
    const AttributeValue* endOfAll = nullptr;
};

// ...and those it reads once, into what DictionaryInfo keeps of them (a document has many
// dictionaries: each byte of DictionaryInfo counts).
struct ReadValues : KeptValues {
    const AttributeValue* headerLevel = nullptr;
    const AttributeValue* lists = nullptr;
    const AttributeValue* custom = nullptr;
};

// What the writer reads of one attribute dictionary, found once per distinct dictionary: runs
// share their dictionaries, so a document has fewer dictionaries than runs. The markup kept here
// is made on first use, where the writer would first have made it (class numbers go by first
// use), and is the same each later time; it is interned, so equal markup has one address.
struct DictionaryInfo : KeptValues {
    // Custom HTML attributes, when there are any: their markup depends on where they reach, so
    // runs and paragraphs that have them are written without the kept markup below.
    std::shared_ptr<const RVHTMLAttributes> html;
    std::vector<ListPtr> listStyles;
    const std::string* elementName = nullptr; // of a paragraph that starts with these attributes
    // Indexed by whether the paragraph has one font: the span opening tag ("" for bare text) and
    // the paragraph's opening tag.
    const std::string* spanTag[2] = {};
    const std::string* elementTag[2] = {};
    const std::string* emptyLine = nullptr; // an empty line in this font
    // The address of a link to a URL, interned: links to equal addresses have the same one.
    const std::string* linkAddress = nullptr;
};

// The attributes DictionaryInfo receives.
struct InfoField {
    std::string_view name;
    const AttributeValue* ReadValues::*field = nullptr;
};

// The InfoFields slot a name starts its search at: its length and two of its bytes tell the
// names apart well enough that a search is mostly one probe.
constexpr std::size_t InfoSlots = 64;
inline std::size_t infoSlotOf(std::string_view name)
{
    const auto byte = [&](std::size_t i) { return std::size_t(static_cast<unsigned char>(name[i])); };
    return (name.size() * 5 + byte(2) * 3 + byte(name.size() - 1)) & (InfoSlots - 1);
}

// The fields by name, by open addressing (linear probing), so that each entry of a dictionary
// is matched by a probe or two instead of by compares against the names in order.
inline const auto InfoFields = [] {
    const InfoField fields[] = {
        {kCTFontAttributeName, &ReadValues::font},
        {kCTParagraphStyleAttributeName, &ReadValues::paragraphStyle},
        {kCTForegroundColorAttributeName, &ReadValues::foreground},
        {NSBackgroundColorAttributeName, &ReadValues::background},
        {kCTKernAttributeName, &ReadValues::kern},
        {kCTUnderlineStyleAttributeName, &ReadValues::underline},
        {RVStrikeOutAttribute, &ReadValues::strikeOut},
        {kCTSuperscriptAttributeName, &ReadValues::superscript},
        {NSAttachmentAttributeName, &ReadValues::attachment},
        {RVLinkAttribute, &ReadValues::link},
        {RVAnchorAttribute, &ReadValues::anchor},
        {RVFieldAttribute, &ReadValues::field},
        {RVPageBreakAttribute, &ReadValues::pageBreak},
        {RVHorizontalRuleStyleAttribute, &ReadValues::rule},
        {RVTextEndOfListAttribute, &ReadValues::endOfList},
        {RVTextEndOfAllOpenedLists, &ReadValues::endOfAll},
        {RVHeaderLevelAttribute, &ReadValues::headerLevel},
        {RVTextIsListAttribute, &ReadValues::lists},
        {RVCustomAttributesAttribute, &ReadValues::custom},
    };
    std::array<InfoField, InfoSlots> slots{};
    for (const InfoField& field : fields) {
        std::size_t slot = infoSlotOf(field.name);
        while (slots[slot].field)
            slot = (slot + 1) & (InfoSlots - 1);
        slots[slot] = field;
    }
    return slots;
}();

// The ReadValues field an attribute name fills, or null.
inline const AttributeValue* ReadValues::*infoFieldNamed(std::string_view name)
{
    if (name.size() < 3) // shorter than every field name
        return nullptr;
    for (std::size_t slot = infoSlotOf(name);; slot = (slot + 1) & (InfoSlots - 1)) {
        const InfoField& field = InfoFields[slot];
        if (!field.field)
            return nullptr;
        if (field.name == name)
            return field.field;
    }
}

// Dictionary address -> its DictionaryInfo, by open addressing: one probe of a flat array in the
// usual case, where a node-based map would chase a pointer per lookup.
class DictionaryTable {
public:
    void prefetch(const AttributeDictionary* key) const { __builtin_prefetch(&slots_[slotOf(key)]); }

    DictionaryInfo* find(const AttributeDictionary* key) const
    {
        for (std::size_t slot = slotOf(key);; slot = (slot + 1) & mask()) {
            if (slots_[slot].first == key)
                return slots_[slot].second;
            if (!slots_[slot].first)
                return nullptr;
        }
    }

    DictionaryInfo& add(const AttributeDictionary* key)
    {
        if (2 * (count_ + 1) > slots_.size())
            grow();
        if (count_ % ChunkSize == 0)
            chunks_.push_back(std::make_unique<DictionaryInfo[]>(ChunkSize));
        DictionaryInfo& info = chunks_.back()[count_++ % ChunkSize];
        place(key, &info);
        return info;
    }

private:
    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t slotOf(const AttributeDictionary* key) const
    {
        // Fibonacci hashing: the high bits of the product mix all bits of the address.
        return (reinterpret_cast<std::uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_;
    }
    void place(const AttributeDictionary* key, DictionaryInfo* info)
    {
        std::size_t slot = slotOf(key);
        while (slots_[slot].first)
            slot = (slot + 1) & mask();
        slots_[slot] = {key, info};
    }
    void grow()
    {
        std::vector<std::pair<const AttributeDictionary*, DictionaryInfo*>> old(slots_.size() * 2);
        old.swap(slots_);
        --shift_;
        for (const auto& [key, info] : old) {
            if (key)
                place(key, info);
        }
    }

    // The infos in blocks, so that their addresses stay put and they are allocated a block at a time.
    static constexpr std::size_t ChunkSize = 1024;
    std::vector<std::unique_ptr<DictionaryInfo[]>> chunks_;
    std::size_t count_ = 0;
    std::vector<std::pair<const AttributeDictionary*, DictionaryInfo*>> slots_ =
        std::vector<std::pair<const AttributeDictionary*, DictionaryInfo*>>(64);
    int shift_ = 64 - 6; // slots_.size() == 1 << (64 - shift_)
};

// What a paragraph element's opening tag is made of, when the paragraph has no custom
// attributes: equal keys make the same tag. The pointers are to kept (interned or cached) text.
struct ElementKey {
    const std::string* name = nullptr;
    const ParagraphStyleInfo* style = nullptr;
    const std::string* font = nullptr; // when the paragraph has one font
    bool inList = false;               // the list, not the paragraph, carries the paragraph CSS
    bool operator==(const ElementKey&) const = default;
};

// What a run's style is made of: equal keys make the same style and span tag.
struct SpanKey {
    const std::string* font = nullptr; // unless the paragraph has one font
    double kern = 0;                   // 0 when not written
    const std::string* foreground = nullptr;
    const std::string* background = nullptr;
    int decoration = 0; // none, underline, line-through
    int vertical = 0;   // none, super, sub, baseline
    bool operator==(const SpanKey&) const = default;
};

// The settings of a paragraph style that its CSS and direction are made of: those that
// RivletParagraphStyle::cssStyleRepresentation reads. Styles that differ only in lists, tab stops
// or blocks (readers give each list paragraph a style of its own) share one ParagraphStyleInfo.
struct ParagraphSettings {
    explicit ParagraphSettings(const platform::graphics::NSParagraphStyle& style)
        : alignment(style.alignment()), direction(style.baseWritingDirection()),
          firstLineHeadIndent(style.firstLineHeadIndent()), headIndent(style.headIndent()),
          tailIndent(style.tailIndent()), spacing(style.paragraphSpacing()),
          spacingBefore(style.paragraphSpacingBefore()), lineSpacing(style.minimumLineSpacing()),
          lineHeightMultiple(style.lineHeightMultiple())
    {
    }
    std::int8_t alignment;
    std::int8_t direction;
    double firstLineHeadIndent;
    double headIndent;
    double tailIndent;
    double spacing;
    double spacingBefore;
    double lineSpacing;
    double lineHeightMultiple;
    bool operator==(const ParagraphSettings&) const = default;
};

// A double's hash from its bits, inline (std::hash<double> hashes its bytes out of line);
// both zeros compare equal and hash alike.
inline std::size_t hashOfDouble(double value) { return value == 0 ? 0 : std::bit_cast<std::uint64_t>(value); }

struct KeyHash {
    std::size_t operator()(const ParagraphSettings& key) const
    {
        std::size_t h = std::size_t(key.alignment) * 8 + std::size_t(key.direction + 1);
        for (double value : {key.firstLineHeadIndent, key.headIndent, key.tailIndent, key.spacing, key.spacingBefore,
                             key.lineSpacing, key.lineHeightMultiple})
            h = platform::foundation::hashCombine(h, hashOfDouble(value));
        return h;
    }
    std::size_t operator()(const ElementKey& key) const
    {
        std::size_t h = std::hash<const void*>{}(key.name);
        h = platform::foundation::hashCombine(h, std::hash<const void*>{}(key.style));
        h = platform::foundation::hashCombine(h, std::hash<const void*>{}(key.font));
        return platform::foundation::hashCombine(h, key.inList);
    }
    std::size_t operator()(const SpanKey& key) const
    {
        std::size_t h = std::hash<const void*>{}(key.font);
        h = platform::foundation::hashCombine(h, hashOfDouble(key.kern));
        h = platform::foundation::hashCombine(h, std::hash<const void*>{}(key.foreground));
        h = platform::foundation::hashCombine(h, std::hash<const void*>{}(key.background));
        return platform::foundation::hashCombine(h, std::size_t(key.decoration * 4 + key.vertical));
    }
};

// The markup being written. Appending to a std::string goes through an out-of-line call per
// piece, and the writer appends a few short pieces per run: here an append that fits is a
// compare and a copy. The string is kept sized ahead of what is written, a step at a time, so
// that pages of its reserve that are never written to still take no memory.
class Output {
public:
    void reserve(std::size_t size) { platform::foundation::reserveLarge(buffer_, size); }
    std::size_t size() const { return used_; }
    // Inlined, so that a literal's copy is a few stores of known size rather than a call.
    [[gnu::always_inline]] Output& operator+=(std::string_view text)
    {
        std::memcpy(claim(text.size()), text.data(), text.size());
        return *this;
    }
    [[gnu::always_inline]] Output& operator+=(char c)
    {
        *claim(1) = c;
        return *this;
    }
    // Room for `count` more bytes, counted as written: the caller fills it.
    [[gnu::always_inline]] char* claim(std::size_t count)
    {
        if (count > buffer_.size() - used_)
            grow(count);
        char* at = buffer_.data() + used_;
        used_ += count;
        return at;
    }
    // What was written.
    std::string take()
    {
        buffer_.resize(used_);
        used_ = 0;
        return std::move(buffer_);
    }

private:
    void grow(std::size_t count)
    {
        // Past its capacity the string doubles that, as it would have for appends.
        constexpr std::size_t Step = 64 * 1024;
        buffer_.resize(std::max(used_ + count, buffer_.size() + Step));
    }

    std::string buffer_; // written up to used_
    std::size_t used_ = 0;
};

// One run of the writer: the state that lives only while the output is built.
class Build {
public:
    Build(const RVHTMLWriter& writer, const AttributedString& string, bool fragment)
        : writer_(writer), string_(string), text_(string.string()), fragment_(fragment)
    {
    }

    std::string run();

private:
    // `next`: where the next paragraph starts, if one follows.
    void writeParagraph(const Paragraph& paragraph, std::optional<std::size_t> next);
    void writeRuns(const Paragraph& paragraph, std::size_t run, const RVHTMLAttributes::Map& paragraphAttributes,
                   bool listItem, bool singleFont);
    void writeTextRun(DictionaryInfo& info, const AttributeDictionary& attributes, Range range, bool singleFont,
                      const RVHTMLAttributes::Map& paragraphAttributes);
    void openLink(const DictionaryInfo& info, std::size_t run, std::size_t index, const Paragraph& paragraph);
    Range linkRange(std::size_t run, const std::string** address);
    void closeLink();
    void closeSpan();
    void closeLists(const ListPtr& current, bool endOfAll, std::size_t depth);
    void openLists(const std::vector<ListPtr>& lists, std::size_t start);
    std::string listOpeningTag(const RVCSSListStyle& list, std::size_t start);
    ElementKey elementKey(const DictionaryInfo& info, const AttributeDictionary& attributes, bool singleFont);
    std::string elementOpeningTag(const ElementKey& key, std::vector<Attribute> elementAttributes);
    std::string spanOpeningTag(std::string style, const std::vector<Attribute>& custom) const;
    void writeEmptyLine(std::size_t index);

    DictionaryInfo& infoFor(const AttributeDictionary& attributes);
    const std::string* intern(std::string markup) { return &*markup_.insert(std::move(markup)).first; }
    std::size_t runAt(std::size_t index);
    // Reading dictionaries waits on memory: the ones a few runs ahead are asked for early.
    void prefetchRun(std::size_t run) const
    {
        if (run < string_.runCount()) {
            const AttributeDictionary* attributes = &string_.runAttributesAt(run);
            __builtin_prefetch(attributes);
            dictionaries_.prefetch(attributes);
        }
    }
    bool hasOneFont(std::size_t run, Range range);
    const std::string& fontCSS(const DictionaryInfo& info, const AttributeDictionary& attributes);
    const ParagraphStyleInfo& paragraphStyleInfo(const DictionaryInfo& info);
    SpanKey spanKey(const DictionaryInfo& info, const AttributeDictionary& attributes, bool singleFont);
    std::string runStyle(const SpanKey& key);
    const std::string* headerName(std::int64_t level);
    const AttributeDictionary& attributesAt(std::size_t index) { return string_.runAttributesAt(runAt(index)); }
    std::string classFor(std::string_view tag, const std::string& css);
    std::string styleTag(std::string_view tag, const std::string& css);
    void writeStyle(std::string_view tag, const std::string& css) { out_ += styleTag(tag, css); }
    template <class To>
    void appendAttributes(To& to, const std::vector<Attribute>& attributes) const;
    void writeText(std::u16string_view text);
    std::string documentHead() const;

    const RVHTMLWriter& writer_;
    const AttributedString& string_;
    const std::u16string& text_;
    const bool fragment_;
    Output out_;
    std::vector<ListPtr> openLists_;
    bool previousHadLists_ = false; // whether the paragraph before was in a list
    std::optional<Range> openLink_;
    const std::string* openSpan_ = nullptr; // the open span's interned opening tag ("" for bare text)
    HTMLAttachmentContext attachments_;
    std::map<std::string, StyleList, std::less<>> styleLookup_;
    ObjectCache<std::string> fontCSS_;
    ObjectCache<std::string> foregroundCSS_;
    ObjectCache<std::string> backgroundCSS_;
    std::unordered_set<std::string> linkAddresses_;                  // interned
    std::unordered_map<const std::string*, std::string> hrefs_; // ' href="..."' by link address
    std::unordered_map<ParagraphSettings, ParagraphStyleInfo, KeyHash> paragraphStyles_;
    const ParagraphStyleInfo noParagraphStyle_;
    const Object* lastParagraphStyle_ = nullptr;
    const ParagraphStyleInfo* lastParagraphStyleInfo_ = &noParagraphStyle_;
    DictionaryTable dictionaries_;
    const AttributeDictionary* lastDictionary_ = nullptr;
    DictionaryInfo* lastInfo_ = nullptr;
    std::unordered_set<std::string> markup_;
    std::unordered_map<ElementKey, const std::string*, KeyHash> elementTags_;
    std::unordered_map<SpanKey, const std::string*, KeyHash> spanTags_;
    std::unordered_map<const std::string*, const std::string*> emptyLines_; // by font CSS
    const std::string* paragraphName_ = intern(writer_.paragraphTagName());
    const std::string* itemName_ = intern("li");
    const std::string* headerNames_[6] = {};
    std::vector<DictionaryInfo*> paragraphRuns_; // of the paragraph being written, from hasOneFont
    std::size_t runCursor_ = 0;
    bool wroteTab_ = false;
};

template <class To>
void Build::appendAttributes(To& to, const std::vector<Attribute>& attributes) const
{
    for (const auto& [name, value] : attributes) {
        if (!isSafeAttributeName(name))
            continue;
        to += " " + name + "=\"" + escapeHTMLAttribute(value) + "\"";
    }
}

} // namespace quill::html_writer_detail
