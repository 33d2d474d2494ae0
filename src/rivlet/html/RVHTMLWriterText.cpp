#include "rivlet/html/RVHTMLWriterBuild.h"


#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quill::html_writer_detail {

namespace {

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

} // namespace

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

} // namespace quill::html_writer_detail
