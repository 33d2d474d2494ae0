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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quill {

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

namespace {

using Attribute = std::pair<std::string, std::string>;
using ListPtr = std::shared_ptr<const RVCSSListStyle>;

constexpr std::string_view NoBreakSpace = "\xC2\xA0";

// How text content carries ASCII: as it is, escaped or rewritten by writeText, or, for a space,
// as it is unless another space follows.
enum class TextASCII : std::uint8_t { Plain, Special, Space };
constexpr std::array<TextASCII, 128> TextASCIIClasses = [] {
    std::array<TextASCII, 128> classes{};
    for (char c : {'&', '<', '>', '\r', '\0', '\t'})
        classes[static_cast<unsigned char>(c)] = TextASCII::Special;
    classes[' '] = TextASCII::Space;
    return classes;
}();

#if defined(__SSE2__)
// Of the 8 UTF-16 units at `units`, those that surely go over as they are (as bits of
// _mm_movemask_epi8, two per unit): printable ASCII other than "&<>", and a space unless the one
// after it (`after` for the last, 0 for none) is a space too and `convertSpaces`. Controls are
// left to the caller's exact test.
inline unsigned surelyPlainUnits(const char16_t* units, char16_t after, bool convertSpaces)
{
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    // 0x20..0x7F: no bits above 0x7F, and at least 0x20 (signed compare is exact below 0x8000).
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(block, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
    __m128i bad = _mm_cmplt_epi16(block, _mm_set1_epi16(0x20));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi16(block, _mm_set1_epi16('&')));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi16(block, _mm_set1_epi16('<')));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi16(block, _mm_set1_epi16('>')));
    if (convertSpaces) {
        // Each unit's next one: the block moved down a unit, with `after` on top.
        const __m128i next = _mm_insert_epi16(_mm_srli_si128(block, 2), after, 7);
        const __m128i space = _mm_set1_epi16(' ');
        bad = _mm_or_si128(bad, _mm_and_si128(_mm_cmpeq_epi16(block, space), _mm_cmpeq_epi16(next, space)));
    }
    return unsigned(_mm_movemask_epi8(_mm_andnot_si128(bad, ascii)));
}
#endif

// Writes `count` ASCII units as bytes at `to`.
inline void narrowASCII(const char16_t* from, std::size_t count, char* to)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // The units are below 0x80, so saturating to bytes keeps them.
    for (; i + 16 <= count; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(low, high));
    }
    if (count >= 8) {
        // The rest in at most two blocks of 8, the last one ending at `count` (it may write
        // bytes again, with the same values).
        for (std::size_t at : {std::min(i, count - 8), count - 8}) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to + at), _mm_packus_epi16(units, units));
        }
        return;
    }
#endif
    for (; i < count; ++i)
        to[i] = static_cast<char>(from[i]);
}

// Where the paragraph that starts at `start` ends: at the next "\n" or "\r", or at `size`.
inline std::size_t paragraphEnd(const char16_t* text, std::size_t start, std::size_t size)
{
    std::size_t end = start;
#if defined(__SSE2__)
    for (; end + 8 <= size; end += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + end));
        const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi16(block, _mm_set1_epi16('\n')),
                                            _mm_cmpeq_epi16(block, _mm_set1_epi16('\r')));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(breaks)))
            return end + std::size_t(__builtin_ctz(mask)) / 2;
    }
#endif
    // Most characters are above "\r": one compare each.
    while (end < size && (text[end] > u'\r' || (text[end] != u'\n' && text[end] != u'\r')))
        ++end;
    return end;
}

bool isTrue(const AttributeValue* value) { return value && (value->isNumber() ? value->boolValue() : true); }

// Whether `name` can stand as an attribute name as written: a name read from elsewhere that
// holds a quote, "=", ">" or a space would otherwise become markup of its own.
bool isSafeAttributeName(std::string_view name)
{
    if (name.empty())
        return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == ':' || c == '.';
    });
}

// The list styles of a list attribute's value.
std::vector<ListPtr> listsOf(const AttributeValue& value)
{
    std::vector<ListPtr> lists;
    if (auto array = value.as<ObjectArray>()) {
        for (std::size_t i = 0; i < array->count(); ++i) {
            if (auto list = array->objectAtIndex<RVCSSListStyle>(i))
                lists.push_back(std::move(list));
        }
    }
    return lists;
}

// The element name and CSS list type of a list kind.
std::pair<std::string_view, std::string_view> listTag(const RVCSSListStyle& list)
{
    switch (list.type()) {
    case RVCSSListStyleTypeNone: return {"ul", "none"};
    case RVCSSListStyleTypeCircle: return {"ul", "circle"};
    case RVCSSListStyleTypeDecimal: return {"ol", "decimal"};
    case RVCSSListStyleTypeDecimalLeadingZero: return {"ol", "decimal-leading-zero"};
    case RVCSSListStyleTypeSquare: return {"ul", "square"};
    case RVCSSListStyleTypeUpperAlpha: return {"ol", "upper-alpha"};
    case RVCSSListStyleTypeUpperLatin: return {"ol", "upper-latin"};
    case RVCSSListStyleTypeLowerAlpha: return {"ol", "lower-alpha"};
    case RVCSSListStyleTypeLowerLatin: return {"ol", "lower-latin"};
    case RVCSSListStyleTypePlus: return {"ul", "plus"};
    case RVCSSListStyleTypeUpperRoman: return {"ol", "upper-roman"};
    case RVCSSListStyleTypeLowerRoman: return {"ol", "lower-roman"};
    case RVCSSListStyleTypeDiamond: return {"ul", "diamond"};
    case RVCSSListStyleTypeCheck: return {"ul", "check"};
    case RVCSSListStyleTypeHyphen: return {"ul", "hyphen"};
    case RVCSSListStyleTypeUnderscore: return {"ul", "underscore"};
    case RVCSSListStyleTypeImage: return {"ul", "image"};
    default: return {"ul", "disc"};
    }
}

struct Paragraph {
    std::size_t start = 0;
    std::size_t length = 0;
};

// The object an attribute holds, without taking a reference to it; null for other values.
const Object* objectOf(const AttributeValue* value)
{
    const ObjectPtr* object = value ? std::get_if<ObjectPtr>(&value->storage()) : nullptr;
    return object ? object->get() : nullptr;
}

// The address a link value holds, if it holds one.
const URL* linkURL(const AttributeValue* value) { return dynamic_cast<const URL*>(objectOf(value)); }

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
const auto InfoFields = [] {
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

std::string Build::run()
{
    attachments_.fileName = writer_.fileName();
    attachments_.forPrint = writer_.forPrint();
    attachments_.forEPub = writer_.forEPub();
    // The markup is a few bytes per character and, for the paragraph and span around them, a
    // hundred or so per run. Pages of the reserve that are not written to take no memory,
    // while a string that has to grow holds itself twice as it copies itself.
    out_.reserve(4 * text_.size() + 128 * string_.runCount());

    // Paragraphs end at every "\n" and every "\r"; a last empty paragraph is not written.
    const char16_t* const text = text_.data();
    const std::size_t size = text_.size();
    for (std::size_t start = 0; start < size;) {
        const std::size_t end = paragraphEnd(text, start, size);
        const bool last = end + 1 >= size;
        writeParagraph({start, end - start}, last ? std::nullopt : std::optional(end + 1));
        start = end + 1;
    }

    // Close what is still open, innermost first. No line feed goes with them: read back, it is
    // text after the list, an empty paragraph more on every save.
    while (!openLists_.empty()) {
        out_ += format("</%@>", listTag(*openLists_.back()).first);
        openLists_.pop_back();
        if (!openLists_.empty())
            out_ += "</li>";
    }
    std::string html = out_.take();
    if (fragment_)
        return html;
    // The head lists the classes the body used, so it is made last and put in front of the
    // body in place rather than into a copy of it.
    constexpr std::string_view end = "</body>\n</html>\n";
    const std::string head = documentHead();
    html.reserve(head.size() + html.size() + end.size());
    html.insert(0, head);
    html += end;
    return html;
}

DictionaryInfo& Build::infoFor(const AttributeDictionary& attributes)
{
    if (&attributes == lastDictionary_)
        return *lastInfo_;
    DictionaryInfo* info = dictionaries_.find(&attributes);
    if (!info) {
        info = &dictionaries_.add(&attributes);
        ReadValues values;
        for (const auto& [name, value] : attributes) {
            if (const auto field = infoFieldNamed(name))
                values.*field = &value;
        }
        static_cast<KeptValues&>(*info) = values;
        if (values.custom) {
            info->html = values.custom->as<RVHTMLAttributes>();
            if (info->html && info->html->attributes().empty())
                info->html.reset();
        }
        if (values.lists)
            info->listStyles = listsOf(*values.lists);
        if (const URL* url = linkURL(info->link)) {
            std::string address = url->absoluteString();
            if (isAllowedLinkAddress(address)) // otherwise the text is written without a link
                info->linkAddress = &*linkAddresses_.insert(std::move(address)).first;
        }
        const bool listItem = !info->listStyles.empty() && info->field;
        const std::int64_t level = values.headerLevel ? values.headerLevel->integerValue() : 0;
        info->elementName = level >= 1 && level <= 6 ? headerName(level) : listItem ? itemName_ : paragraphName_;
    }
    lastDictionary_ = &attributes;
    return *(lastInfo_ = info);
}

const std::string* Build::headerName(std::int64_t level)
{
    const std::string*& name = headerNames_[level - 1];
    if (!name)
        name = intern(format("h%d", level));
    return name;
}

// The run holding `index`: paragraphs and their runs are read front to back, so it is usually
// the run looked at last or one of the next few (a newline may have a run of its own).
std::size_t Build::runAt(std::size_t index)
{
    for (std::size_t run = runCursor_; run < string_.runCount() && run <= runCursor_ + 3; ++run) {
        if (string_.runRangeAt(run).contains(index))
            return runCursor_ = run;
    }
    return runCursor_ = string_.runIndexAt(index);
}

// Whether every run over `range`, from `run` (the one holding its start) on, has an equal font
// value (or none, like the first). The runs' infos are kept in paragraphRuns_, up to the first
// with another font.
bool Build::hasOneFont(std::size_t run, Range range)
{
    paragraphRuns_.clear();
    paragraphRuns_.push_back(&infoFor(string_.runAttributesAt(run)));
    const AttributeValue* font = paragraphRuns_.front()->font;
    for (; string_.runRangeAt(run).end() < range.end(); ++run) {
        prefetchRun(run + 4);
        DictionaryInfo& next = infoFor(string_.runAttributesAt(run + 1));
        paragraphRuns_.push_back(&next);
        if (next.font != font && !(next.font && font && *next.font == *font))
            return false;
    }
    return true;
}

void Build::writeParagraph(const Paragraph& paragraph, std::optional<std::size_t> next)
{
    // An empty paragraph is read at its newline, which carries the paragraph's attributes.
    const Range whole{paragraph.start, std::max<std::size_t>(paragraph.length, 1)};
    const std::size_t firstRun = runAt(paragraph.start);
    const AttributeDictionary& attributes = string_.runAttributesAt(firstRun);
    DictionaryInfo& info = infoFor(attributes);
    const bool singleFont = hasOneFont(firstRun, whole);

    const bool pageBreak = isTrue(info.pageBreak);
    if (pageBreak || isTrue(info.rule)) {
        if (pageBreak)
            out_ += writer_.forPrint() ? R"(<div style="page-break-before:always;"></div>)"
                                       : R"(<hr class="vellumix-pagebreak" style='page-break-before:always;'/>)";
        else // The documented form ends in a lone double quote, which made every rule a parse
             // error when read back; the element is written without it.
            out_ += writer_.forEPub() ? "<hr/>" : R"(<hr id="horizontalLine" noshade color="#000000" size="0.5">)";
        previousHadLists_ = false;
        // RTF gives a break as one form feed that the paragraph's own text follows; that text
        // is written as a paragraph of its own, not lost.
        if (paragraph.length > 1 && text_[paragraph.start] == u'\f') {
            writeParagraph({paragraph.start + 1, paragraph.length - 1}, next);
        }
        return;
    }

    const std::vector<ListPtr>& lists = info.listStyles;
    static const ListPtr noList;
    const ListPtr& current = lists.empty() ? noList : lists.back();
    const bool field = info.field != nullptr;
    const bool empty = paragraph.length == 0;
    const bool listItem = current && field;

    // An empty paragraph keeps its own font: in the next paragraph's font, as it was written,
    // each save moved the font of every empty line one paragraph up.
    auto writeEmptyParagraph = [&] {
        if (next) {
            writeEmptyLine(paragraph.start);
            return;
        }
        std::string css = lists.empty() ? paragraphStyleInfo(info).css : std::string();
        if (singleFont)
            css += fontCSS(info, attributes);
        writeStyle("div", css);
        out_ += "<br/></div>";
    };

    if (!lists.empty() && !field && empty) {
        // A list paragraph without marker or text: an empty line that keeps the lists open.
        writeEmptyParagraph();
        previousHadLists_ = true;
        return;
    }
    // Lists named from the outermost (as readers give them) that this paragraph shares with the
    // open ones: the open lists after those have ended.
    std::size_t shared = 0;
    while (shared < openLists_.size() && shared < lists.size() && openLists_[shared] == lists[shared])
        ++shared;
    if (openLists_.size() > lists.size() || info.endOfList || info.endOfAll || (!lists.empty() && !field) ||
        (shared > 0 && shared < openLists_.size()))
        closeLists(current, info.endOfAll != nullptr, shared > 0 ? shared : lists.size());
    if (listItem)
        openLists(lists, paragraph.start);

    if (empty && !listItem) {
        writeEmptyParagraph();
        previousHadLists_ = !lists.empty();
        return;
    }

    // Custom HTML attributes that span the whole paragraph belong to its element.
    RVHTMLAttributes::Map paragraphAttributes;
    if (info.html) {
        std::vector<Attribute> elementAttributes;
        for (const auto& [name, value] : info.html->attributes()) {
            Range range = rangeOfHTMLAttribute(string_, name, paragraph.start);
            if (range.location <= paragraph.start && range.location + range.length >= paragraph.start + paragraph.length &&
                name != "style" && name != "class" && name != "dir") {
                paragraphAttributes.emplace(name, value);
                elementAttributes.emplace_back(name, value);
            }
        }
        out_ += elementOpeningTag(elementKey(info, attributes, singleFont), std::move(elementAttributes));
    } else {
        const std::string*& tag = info.elementTag[singleFont];
        if (!tag) {
            const ElementKey key = elementKey(info, attributes, singleFont);
            auto [kept, added] = elementTags_.try_emplace(key);
            if (added)
                kept->second = intern(elementOpeningTag(key, {}));
            tag = kept->second;
        }
        out_ += *tag;
    }

    writeRuns(paragraph, firstRun, paragraphAttributes, listItem, singleFont);

    if (info.elementName != itemName_) { // names are interned: a paragraph tag named "li" is itemName_ too
        out_ += "</";
        out_ += *info.elementName;
        out_ += '>';
    } else if (!next || infoFor(attributesAt(*next)).listStyles.empty()) {
        out_ += "</li>";
    }
    if (listItem && empty) {
        if (next)
            writeEmptyLine(*next);
        else
            out_ += "<br/>";
    }
    previousHadLists_ = !lists.empty();
}

ElementKey Build::elementKey(const DictionaryInfo& info, const AttributeDictionary& attributes, bool singleFont)
{
    return ElementKey{info.elementName, &paragraphStyleInfo(info),
                      singleFont ? &fontCSS(info, attributes) : nullptr, !info.listStyles.empty()};
}

// "<p dir=... class=...>": a paragraph's element with its custom attributes, direction and
// paragraph CSS (with the font when the paragraph has one).
std::string Build::elementOpeningTag(const ElementKey& key, std::vector<Attribute> elementAttributes)
{
    const ParagraphStyleInfo& style = *key.style;
    std::string css;
    if (!key.inList)
        css = style.css;
    if (key.font)
        css += *key.font;
    if (style.present) {
        if (style.baseWritingDirection == -1)
            elementAttributes.emplace_back("dir", "auto");
        else if (style.baseWritingDirection == 1)
            elementAttributes.emplace_back("dir", "rtl");
    }
    if (fragment_) {
        if (!css.empty())
            elementAttributes.emplace_back("style", css);
    } else if (!css.empty()) {
        elementAttributes.emplace_back("class", classFor(*key.name, css));
    }
    std::string tag = "<" + *key.name;
    appendAttributes(tag, elementAttributes);
    tag += ">";
    return tag;
}

// An empty line in the font of the character at `index`.
void Build::writeEmptyLine(std::size_t index)
{
    const AttributeDictionary& attributes = attributesAt(index);
    DictionaryInfo& info = infoFor(attributes);
    if (!info.emptyLine) {
        const std::string& font = fontCSS(info, attributes);
        auto [kept, added] = emptyLines_.try_emplace(&font);
        if (added)
            kept->second = intern(styleTag("div", font) + "<br/></div>");
        info.emptyLine = kept->second;
    }
    out_ += *info.emptyLine;
}

// Closes open lists from the innermost outwards, stopping at the current list: at least one,
// and then those beyond the first `depth`, or all when the paragraph ends all open lists.
// (Closing only one list per paragraph left a paragraph after a nested list, or an item two
// levels up, inside lists that had ended.)
void Build::closeLists(const ListPtr& current, bool endOfAll, std::size_t depth)
{
    while (!openLists_.empty() && openLists_.back() != current) {
        out_ += format("</%@>", listTag(*openLists_.back()).first);
        openLists_.pop_back();
        if (!endOfAll && openLists_.size() <= depth)
            break;
    }
}

void Build::openLists(const std::vector<ListPtr>& lists, std::size_t start)
{
    const bool all = !previousHadLists_;
    for (const ListPtr& list : lists) {
        if (!all && std::find(openLists_.begin(), openLists_.end(), list) != openLists_.end())
            continue;
        if (!all && rangeOfTextList(string_, list.get(), start).location != start)
            continue;
        out_ += listOpeningTag(*list, start);
        openLists_.push_back(list);
    }
}

std::string Build::listOpeningTag(const RVCSSListStyle& list, std::size_t start)
{
    auto [element, typeName] = listTag(list);
    // The first item's paragraph settings with both indents at 0; the head indent sets the
    // list's width and padding.
    std::optional<RivletParagraphStyle> style = paragraphStyle(attributesAt(start));
    const double h = style ? style->headIndent() : 0;
    std::string paragraphCSS;
    if (style) {
        style->setHeadIndent(0);
        style->setFirstLineHeadIndent(0);
        paragraphCSS = style->cssStyleRepresentation().value_or("");
    }
    const double scale = writer_.textScale();
    const double width = (h / -54) * ((h + 20) / scale) * 4 / 100 + 90;
    std::string css = format("list-style:%@;%@;width:%f%%;", typeName, paragraphCSS, width);
    if ((h + 20) / scale > 0)
        css += format("padding-left:%.0fpx;", (h + 20) / scale);
    std::string tag = "<" + std::string(element);
    // A numbered list that starts after 1 (an RTF list that restarts at 7) keeps its start; a
    // list without a first number (0) starts at 1.
    if (element == "ol" && list.startingItemNumber() > 1)
        tag += format(" start=\"%ld\"", list.startingItemNumber());
    if (fragment_)
        tag += " style=\"" + escapeHTMLAttribute(css) + "\">";
    else
        tag += " class=\"" + escapeHTMLAttribute(classFor(element, css)) + "\">";
    return tag;
}

// `singleFont`: the paragraph's text has one font, which its element's style carries. `run`
// holds the paragraph's first character.
void Build::writeRuns(const Paragraph& paragraph, std::size_t run, const RVHTMLAttributes::Map& paragraphAttributes,
                      bool listItem, bool singleFont)
{
    const std::size_t end = paragraph.start + paragraph.length;
    const std::size_t firstRun = run;
    for (std::size_t position = paragraph.start; position < end; ++run) {
        prefetchRun(run + 4);
        const Range range{position, std::min(string_.runRangeAt(run).end(), end) - position};
        position = range.end();
        const AttributeDictionary& attributes = string_.runAttributesAt(run);
        // hasOneFont found the first runs' infos already.
        const std::size_t inParagraph = run - firstRun;
        DictionaryInfo& info = inParagraph < paragraphRuns_.size() ? *paragraphRuns_[inParagraph] : infoFor(attributes);
        // The item element shows its own marker; the U+FEFF that stands for an RTF list text,
        // written as well, would come back as text on every read.
        if (listItem && info.field &&
            std::u16string_view(text_).substr(range.location, range.length).find_first_not_of(u'\uFEFF') ==
                std::u16string_view::npos)
            continue;
        if (info.attachment) {
            // Attachments stand outside link markup; the link opens again at the next text run.
            closeLink();
            out_ += attachmentHTML(*info.attachment, attributes, attachments_);
            continue;
        }
        if (!openLink_ && (info.link || info.anchor)) {
            closeSpan();
            openLink(info, run, range.location, paragraph);
        }
        writeTextRun(info, attributes, range, singleFont, paragraphAttributes);
        if (openLink_ && range.location + range.length >= openLink_->location + openLink_->length)
            closeLink();
    }
    // The next paragraph starts in the last run written or the one after it.
    if (run > firstRun)
        runCursor_ = run - 1;
    // A link never reaches past its paragraph's element.
    closeLink();
}

// What rangeOfLinkAtIndex answers for a character of `run`, found from the runs next to it: the
// runs around it whose links are an equal address.
Range Build::linkRange(std::size_t run, const std::string** address)
{
    const std::string* target = infoFor(string_.runAttributesAt(run)).linkAddress;
    if (!target)
        return Range{Range::NotFound, 0};
    // URLs are equal by their addresses, which are interned.
    auto sameLink = [&](std::size_t other) { return infoFor(string_.runAttributesAt(other)).linkAddress == target; };
    std::size_t first = run;
    while (first > 0 && sameLink(first - 1))
        --first;
    std::size_t last = run;
    while (last + 1 < string_.runCount() && sameLink(last + 1))
        ++last;
    *address = target;
    const std::size_t start = string_.runRangeAt(first).location;
    return Range{start, string_.runRangeAt(last).end() - start};
}

void Build::openLink(const DictionaryInfo& info, std::size_t run, std::size_t index, const Paragraph& paragraph)
{
    std::vector<Attribute> linkAttributes;
    Range range{Range::NotFound, 0};
    const std::string* address = nullptr;
    if (info.link)
        range = linkRange(run, &address);
    const AttributeValue* anchor = info.anchor;
    if (range.location == Range::NotFound && anchor && anchor->string()) {
        // The anchor's own runs around this index: another anchor of the same name elsewhere
        // must not decide where this one ends.
        string_.attribute(RVAnchorAttribute, index, &range, Range{paragraph.start, paragraph.length});
    }
    if (range.location == Range::NotFound)
        return;
    if (anchor && anchor->string())
        linkAttributes.emplace_back("name", *anchor->string());
    if (info.html) {
        for (const auto& [name, value] : info.html->attributes()) {
            Range own = rangeOfHTMLAttribute(string_, name, index);
            if (own.location == range.location && own.length == range.length && name != "href" && name != "name")
                linkAttributes.emplace_back(name, value);
        }
    }
    out_ += "<a";
    if (address) {
        // Documents link to few addresses many times: each address is escaped once.
        std::string& href = hrefs_[address];
        if (href.empty())
            href = " href=\"" + escapeHTMLAttribute(*address) + "\"";
        out_ += href;
    }
    appendAttributes(out_, linkAttributes);
    out_ += ">";
    openLink_ = range;
}

void Build::closeLink()
{
    closeSpan();
    if (!openLink_)
        return;
    out_ += "</a>";
    openLink_.reset();
}

void Build::writeTextRun(DictionaryInfo& info, const AttributeDictionary& attributes, Range range, bool singleFont,
                         const RVHTMLAttributes::Map& paragraphAttributes)
{
    const std::string* tag = nullptr;
    if (info.html) {
        std::vector<Attribute> custom;
        for (const auto& [name, value] : info.html->attributes()) {
            if (name == "style" || name == "class" || paragraphAttributes.count(name))
                continue;
            if (openLink_) {
                Range own = rangeOfHTMLAttribute(string_, name, range.location);
                if (own.location == openLink_->location && own.length == openLink_->length)
                    continue;
            }
            custom.emplace_back(name, value);
        }
        tag = intern(spanOpeningTag(runStyle(spanKey(info, attributes, singleFont)), custom));
    } else {
        const std::string*& kept = info.spanTag[singleFont];
        if (!kept) {
            const SpanKey key = spanKey(info, attributes, singleFont);
            auto [found, added] = spanTags_.try_emplace(key);
            if (added)
                found->second = intern(spanOpeningTag(runStyle(key), {}));
            kept = found->second;
        }
        tag = kept;
    }
    // Neighbouring runs that look alike share one span (a list marker and its item text differ
    // only in attributes HTML does not carry), so that a second cycle writes the same markup.
    // Tags are interned: equal tags are the same string.
    if (tag != openSpan_) {
        closeSpan();
        out_ += *tag;
        openSpan_ = tag;
    }
    writeText(std::u16string_view(text_).substr(range.location, range.length));
}

// A run's "<span ...>" with its style or class and its custom attributes; "" when it has neither.
std::string Build::spanOpeningTag(std::string style, const std::vector<Attribute>& custom) const
{
    std::vector<Attribute> attributes;
    if (!style.empty())
        attributes.emplace_back(fragment_ ? "style" : "class", std::move(style));
    attributes.insert(attributes.end(), custom.begin(), custom.end());
    std::string tag;
    if (!attributes.empty()) {
        tag = "<span";
        appendAttributes(tag, attributes);
        tag += ">";
    }
    return tag;
}

void Build::closeSpan()
{
    if (openSpan_ && !openSpan_->empty())
        out_ += "</span>";
    openSpan_ = nullptr;
}

const std::string& Build::fontCSS(const DictionaryInfo& info, const AttributeDictionary& attributes)
{
    return fontCSS_.get(objectOf(info.font), [&] {
        auto descriptor = fontDescriptor(attributes);
        if (!descriptor)
            return std::string();
        double size = descriptor->pointSize() - (writer_.forPrint() ? 2 : 0);
        descriptor->setPointSize(size / writer_.textScale());
        return descriptor->cssStyleRepresentation();
    });
}

const ParagraphStyleInfo& Build::paragraphStyleInfo(const DictionaryInfo& info)
{
    const Object* object = objectOf(info.paragraphStyle);
    if (object == lastParagraphStyle_)
        return *lastParagraphStyleInfo_;
    lastParagraphStyle_ = object;
    const auto* style = dynamic_cast<const platform::graphics::NSParagraphStyle*>(object);
    if (!style)
        return *(lastParagraphStyleInfo_ = &noParagraphStyle_);
    auto [found, added] = paragraphStyles_.try_emplace(ParagraphSettings(*style));
    if (added) {
        const RivletParagraphStyle paragraph(*style);
        found->second.present = true;
        found->second.css = paragraph.cssStyleRepresentation().value_or("");
        found->second.baseWritingDirection = paragraph.baseWritingDirection();
    }
    return *(lastParagraphStyleInfo_ = &found->second);
}

// What a run's span style is made of: its font (unless the paragraph has one font), spacing,
// colours, decoration and vertical alignment.
SpanKey Build::spanKey(const DictionaryInfo& info, const AttributeDictionary& attributes, bool singleFont)
{
    SpanKey key;
    if (!singleFont)
        key.font = &fontCSS(info, attributes);
    if (double kern = info.kern ? info.kern->doubleValue() : 0; kern != 0 && std::isfinite(kern))
        key.kern = kern;
    if (info.foreground) {
        key.foreground = &foregroundCSS_.get(objectOf(info.foreground), [&] {
            auto hex = RVHexStringFromRVColor(foregroundColor(attributes));
            return hex ? format("color:#%@;", *hex) : std::string();
        });
    }
    key.background = &backgroundCSS_.get(objectOf(info.background), [&] {
        auto background = backgroundColor(attributes);
        auto hex = background ? RVHexStringFromRVColor(*background) : std::nullopt;
        return hex && *hex != "ffffff" ? format("background-color:#%@;", *hex) : std::string();
    });
    if (info.underline)
        key.decoration = 1;
    else if (info.strikeOut && info.strikeOut->boolValue())
        key.decoration = 2;
    if (info.superscript) {
        const std::int64_t value = info.superscript->isNumber() ? info.superscript->integerValue() : 0;
        key.vertical = value == 1 ? 1 : value == -1 ? 2 : 3;
    }
    return key;
}

// The style (fragments) or class of a run's span; empty when there is none.
std::string Build::runStyle(const SpanKey& key)
{
    std::string css;
    if (key.font)
        css += *key.font;
    if (key.kern != 0)
        css += format("letter-spacing:%.0fpx;", key.kern);
    if (key.foreground)
        css += *key.foreground;
    css += *key.background;
    if (key.decoration == 1)
        css += "text-decoration:underline;";
    else if (key.decoration == 2)
        css += "text-decoration:line-through;";
    if (key.vertical)
        css += key.vertical == 1 ? "vertical-align:super;" : key.vertical == 2 ? "vertical-align:sub;" : "vertical-align:baseline;";
    if (css.empty() || fragment_)
        return css;
    return classFor("span", css);
}

std::string Build::classFor(std::string_view tag, const std::string& css)
{
    auto list = styleLookup_.find(tag);
    if (list == styleLookup_.end())
        list = styleLookup_.emplace(std::string(tag), StyleList()).first;
    auto [position, added] = list->second.positions.try_emplace(css, list->second.styles.size() + 1);
    if (added)
        list->second.styles.push_back(css);
    std::string name(tag.substr(0, 1));
    name += std::to_string(position->second);
    return name;
}

// "<div" with the paragraph CSS as a style or class, and ">".
std::string Build::styleTag(std::string_view tag, const std::string& css)
{
    std::string element = "<" + std::string(tag);
    if (fragment_)
        element += " style=\"" + escapeHTMLAttribute(css) + "\">";
    else
        element += " class=\"" + escapeHTMLAttribute(classFor(tag, css)) + "\">";
    return element;
}

template <class To>
void Build::appendAttributes(To& to, const std::vector<Attribute>& attributes) const
{
    for (const auto& [name, value] : attributes) {
        if (!isSafeAttributeName(name))
            continue;
        to += " " + name + "=\"" + escapeHTMLAttribute(value) + "\"";
    }
}

// Text content, converted to UTF-8 as it is written (lone surrogates become U+FFFD): escaped as
// HTML text; tabs in white-space spans, two spaces in a row as a space and a no-break space, line
// separators as line breaks.
void Build::writeText(std::u16string_view text)
{
    const bool convertSpaces = writer_.useAppleConvertedSpace();
    const std::size_t size = text.size();
    auto plain = [&](std::size_t i) {
        const char16_t c = text[i];
        if (c >= 0x80)
            return false;
        const TextASCII kind = TextASCIIClasses[c];
        return kind == TextASCII::Plain ||
               (kind == TextASCII::Space && (!convertSpaces || i + 1 >= size || text[i + 1] != u' '));
    };
    std::size_t i = 0;
    while (i < size) {
        // A stretch of plain ASCII goes over in one piece; it is found 8 units at a time where
        // they are surely plain, and a unit at a time where they might not be.
        std::size_t stretch = i;
#if defined(__SSE2__)
        while (stretch < size && size >= 8) {
            // The block of 8 from the stretch's end, or the last 8 units; the units before
            // the stretch's end are shifted out of the mask.
            const std::size_t base = std::min(stretch, size - 8);
            const unsigned mask = surelyPlainUnits(text.data() + base, base + 8 < size ? text[base + 8] : u'\0',
                                                   convertSpaces) >> (2 * (stretch - base));
            stretch += std::size_t(__builtin_ctz(~mask)) / 2;
            if (stretch == base + 8)
                continue;
            if (!plain(stretch))
                break;
            ++stretch;
        }
#endif
        while (stretch < size && plain(stretch))
            ++stretch;
        if (stretch > i) {
            narrowASCII(text.data() + i, stretch - i, out_.claim(stretch - i));
            i = stretch;
            if (i == size)
                break;
        }
        const char16_t c = text[i++];
        switch (c) {
        case u'&': out_ += "&amp;"; continue;
        case u'<': out_ += "&lt;"; continue;
        case u'>': out_ += "&gt;"; continue;
        case u'\r': out_ += "&#13;"; continue;
        case u'\0': out_ += "\xEF\xBF\xBD"; continue;
        case u'\t':
            out_ += fragment_ ? "<span style=\"white-space:pre;\">\t</span>" : "<span class=\"Apple-tab-span\">\t</span>";
            wroteTab_ = true;
            continue;
        case u' ': // the first of two spaces
            out_ += ' ';
            out_ += NoBreakSpace;
            ++i;
            continue;
        case u'\u2028': out_ += "<br/>"; continue;
        default: break;
        }
        char32_t scalar = c;
        if (platform::foundation::isHighSurrogate(c) && i < size && platform::foundation::isLowSurrogate(text[i]))
            scalar = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
        else if (platform::foundation::isSurrogate(c))
            scalar = platform::foundation::ReplacementCharacter;
        char bytes[4];
        std::size_t length = 0;
        if (scalar < 0x800) {
            bytes[length++] = static_cast<char>(0xC0 | (scalar >> 6));
        } else if (scalar < 0x10000) {
            bytes[length++] = static_cast<char>(0xE0 | (scalar >> 12));
            bytes[length++] = static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        } else {
            bytes[length++] = static_cast<char>(0xF0 | (scalar >> 18));
            bytes[length++] = static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
            bytes[length++] = static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        }
        bytes[length++] = static_cast<char>(0x80 | (scalar & 0x3F));
        out_ += std::string_view(bytes, length);
    }
}

std::string Build::documentHead() const
{
    std::string head = "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
                       "<html>\n<head>\n"
                       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
                       "<meta http-equiv=\"Content-Style-Type\" content=\"text/css\">\n"
                       "<meta name=\"Generator\" content=\"Rivlet HTML Writer\">\n"
                       "<style type=\"text/css\">\n";
    for (const auto& [element, list] : styleLookup_) {
        const std::vector<std::string>& styles = list.styles;
        for (std::size_t i = 0; i < styles.size(); ++i)
            head += format("%@.%@ {%@}\n", element, format("%@%d", element.substr(0, 1), i + 1), styles[i]);
    }
    if (wroteTab_)
        head += "span.Apple-tab-span {white-space:pre;}\n";
    head += "</style>\n</head>\n<body>\n";
    return head;
}

// The document (or, with `fragment`, the body alone) for `string`, written with the settings
// of `settings`; an empty string has an empty fragment.
std::string buildHTML(const RVHTMLWriter& settings, const AttributedString& string, bool fragment)
{
    if (string.length() == 0)
        return fragment ? std::string() : Build(settings, string, false).run();
    return Build(settings, string, fragment).run();
}

} // namespace

RVHTMLWriter::RVHTMLWriter(AttributedString attributedString) : attributedString_(std::move(attributedString)) {}

RVHTMLWriter::RVHTMLWriter(AttributedString attributedString, bool forPrint, bool applyPageMargins, bool imagesEmbeded,
                           std::string fileName, bool forEpub)
    : attributedString_(std::move(attributedString)), forPrint_(forPrint), applyPageMargins_(applyPageMargins),
      imagesEmbeded_(imagesEmbeded), forEPub_(forEpub), fileName_(std::move(fileName))
{
}

void RVHTMLWriter::setParagraphTagName(std::string name)
{
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c); });
    if (plain)
        paragraphTagName_ = std::move(name);
}

const std::string& RVHTMLWriter::HTMLFragment()
{
    if (!fragment_)
        fragment_ = build(true);
    return *fragment_;
}

const std::string& RVHTMLWriter::HTMLString()
{
    if (!document_)
        document_ = build(false);
    return *document_;
}

std::string RVHTMLWriter::build(bool fragment) { return buildHTML(*this, attributedString_, fragment); }

// The entries below give the writer only the settings and hand it the string to read in place:
// neither the text nor the result is copied.
std::string htmlString(const AttributedString& string, bool forPrint, bool applyPageMargins, bool imagesEmbeded,
                       std::string_view fileName, bool forEpub)
{
    const RVHTMLWriter settings(AttributedString(), forPrint, applyPageMargins, imagesEmbeded, std::string(fileName),
                                forEpub);
    return buildHTML(settings, string, true);
}

std::string htmlString(const AttributedString& string)
{
    return buildHTML(RVHTMLWriter(AttributedString()), string, false);
}

std::string htmlFragment(const AttributedString& string)
{
    return buildHTML(RVHTMLWriter(AttributedString()), string, true);
}

std::u16string plainTextString(const AttributedString& string)
{
    std::u16string text = string.string();
    text.erase(std::remove(text.begin(), text.end(), u'\uFFFC'), text.end());
    return text;
}

} // namespace quill
