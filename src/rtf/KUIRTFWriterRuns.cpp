// The paragraph and character words of the RTF writer: what it writes at the start of each
// paragraph and each run, against the last written values.

#include "rtf/KUIRTFWriter.h"
#include "rtf/RTFWriterPass.h"

#include "platform/foundation/Format.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIColor.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rtf/KUIRTFWriterAttributes.h"
#include "rtf/RTFUnits.h"
#include "rtf/RTFWriterTables.h"

#include <algorithm>

namespace quill {

namespace fd = platform::foundation;
namespace pg = platform::graphics;
using namespace rtf;
using namespace rtf::detail;

namespace {

// A first-line indent of exactly 0.56 cm is the editing page's default and is not written.
constexpr float DefaultFirstLineIndent = 0.56f;
constexpr double MaximumFirstLineIndent = 11332;
// Superscript levels beyond this are written as this, so that a hostile level cannot make the
// writer emit an unbounded run of "\super".
constexpr std::int64_t MaximumSuperscriptLevel = 16;

void appendWord(std::string& out, std::string_view word, std::int64_t value)
{
    out += word;
    appendInteger(out, value);
}

bool isTrue(const fd::AttributeValue* value)
{
    if (!value)
        return false;
    return value->isNumber() ? value->doubleValue() != 0 : integerValue(value, 0) != 0;
}

bool isASCIIAlphanumeric(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Address -> number, open addressing with linear probing: one flat array, so that a lookup per
// run costs no node allocation and little pointer chasing.
class AddressNumbers {
public:
    // The number of `key`, inserting `next` for a new key; `added` tells which.
    std::uint32_t find(const void* key, std::uint32_t next, bool& added)
    {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        std::size_t i = slot(key);
        while (slots_[i].key && slots_[i].key != key)
            i = (i + 1) & (slots_.size() - 1);
        added = !slots_[i].key;
        if (added) {
            slots_[i] = {key, next};
            ++count_;
        }
        return slots_[i].number;
    }

private:
    struct Slot {
        const void* key = nullptr;
        std::uint32_t number = 0;
    };

    std::size_t slot(const void* key) const
    {
        // Fibonacci hashing spreads the aligned addresses over the table.
        auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(bits >> 32) & (slots_.size() - 1);
    }

    void grow()
    {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        for (const Slot& entry : old) {
            if (!entry.key)
                continue;
            std::size_t i = slot(entry.key);
            while (slots_[i].key)
                i = (i + 1) & (slots_.size() - 1);
            slots_[i] = entry;
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// The address of the object an attribute value holds; null for no value or one that is no object.
const void* objectAddress(const fd::AttributeValue* value)
{
    const fd::ObjectPtr* object = value ? std::get_if<fd::ObjectPtr>(&value->storage()) : nullptr;
    return object ? object->get() : nullptr;
}

} // namespace

// MARK: Run styles

class rtf::RTFWriterPass::RunStyleReader {
public:
    RunStyleReader(std::vector<FontWords>& fonts, std::vector<ParagraphWords>& paragraphs,
                   std::vector<std::string>& links)
        : fonts_(fonts), paragraphs_(paragraphs), links_(links)
    {
    }

    RunStyle read(const AttributeDictionary& attributes)
    {
        RunStyle style;
        style.attributes = &attributes;
        const RunValues values = runValues(attributes);

        style.font = fontNumber(values.font);
        const FontWords& font = fonts_[style.font];
        style.fontSize = font.size;
        style.bold = font.bold;
        style.italic = font.italic;
        style.strike = isTrue(values.strike);
        const std::int64_t footnoteTable = integerValue(values.footnoteTable, 0);
        style.footnoteTable = footnoteTable == 1 || footnoteTable == -1 ? static_cast<std::int8_t>(footnoteTable) : 0;
        if (std::optional<std::string> link = linkAddress(values.link)) {
            style.link = static_cast<std::int32_t>(links_.size());
            links_.push_back(std::move(*link));
        }
        style.lists = values.lists;
        style.itemLists = values.itemLists;
        style.hasLists = style.lists != nullptr;
        if (auto lists = style.lists ? style.lists->as<fd::ObjectArray>() : nullptr)
            style.listCount = static_cast<std::int64_t>(lists->count());
        style.marker = isFieldMarker(values.field);
        style.listEnd = values.listEnd != nullptr;
        style.sublevelEnd = values.sublevelEnd != nullptr;
        style.pageBreak = values.pageBreak != nullptr;
        style.horizontalRule = values.horizontalRule != nullptr;
        style.hasAttachment = values.attachment && values.attachment->isObject();
        style.underline = integerValue(values.underline, 0);
        style.superscript = static_cast<std::int8_t>(
            std::clamp(integerValue(values.superscript, 0), -MaximumSuperscriptLevel, MaximumSuperscriptLevel));
        style.foreground = values.foreground;
        style.background = values.background;
        style.paragraph = paragraphNumber(values.paragraphStyle);
        return style;
    }

private:
    // The entry in fonts_ of a font value, added on first sight of its object.
    std::uint32_t fontNumber(const fd::AttributeValue* value)
    {
        const void* object = objectAddress(value);
        if (!object) {
            // No font object: the default font, whatever else the value is.
            if (!defaultFont_)
                defaultFont_ = addFont(value);
            return *defaultFont_;
        }
        bool added = false;
        const auto next = static_cast<std::uint32_t>(fonts_.size());
        const std::uint32_t number = fontNumbers_.find(object, next, added);
        if (added)
            addFont(value);
        return number;
    }

    std::uint32_t addFont(const fd::AttributeValue* value)
    {
        RunFont font = runFont(value);
        fonts_.push_back(FontWords{std::move(font.name), halfPoints(font.size), font.bold, font.italic});
        return static_cast<std::uint32_t>(fonts_.size() - 1);
    }

    // The entry in paragraphs_ of a paragraph style value, added on first sight of its object.
    std::uint32_t paragraphNumber(const fd::AttributeValue* value)
    {
        const void* object = objectAddress(value);
        if (!object) {
            // No paragraph style object: the defaults, whatever else the value is.
            if (!defaultParagraph_) {
                defaultParagraph_ = static_cast<std::uint32_t>(paragraphs_.size());
                paragraphs_.push_back(paragraphWordsOf(nullptr));
            }
            return *defaultParagraph_;
        }
        bool added = false;
        const std::uint32_t number =
            paragraphNumbers_.find(object, static_cast<std::uint32_t>(paragraphs_.size()), added);
        if (added)
            paragraphs_.push_back(paragraphWordsOf(value->as<pg::NSParagraphStyle>().get()));
        return number;
    }

    // A setting missing from the paragraph style counts as natural alignment and direction,
    // single line spacing and 0 for the rest.
    static ParagraphWords paragraphWordsOf(const pg::NSParagraphStyle* paragraph)
    {
        ParagraphWords words;
        words.alignment = paragraph ? paragraph->alignment() : std::int32_t{pg::TextAlignmentNatural};
        words.direction = paragraph ? paragraph->baseWritingDirection() : std::int32_t{pg::WritingDirectionNatural};
        words.leftIndent = headIndentUnits(paragraph ? paragraph->headIndent() : 0);
        double firstLineIndent = paragraph ? paragraph->firstLineHeadIndent() : 0;
        if (static_cast<float>(firstLineIndent) == DefaultFirstLineIndent || firstLineIndent < 0 ||
            firstLineIndent > MaximumFirstLineIndent)
            firstLineIndent = 0;
        words.firstLineIndent = firstLineIndentTwips(firstLineIndent);
        words.paragraphSpacing = spacingTwips(paragraph ? paragraph->paragraphSpacing() : 0);
        words.paragraphSpacingBefore = spacingTwips(paragraph ? paragraph->paragraphSpacingBefore() : 0);
        words.lineSpacing = lineSpacingUnits(paragraph && paragraph->hasSetting(pg::ParagraphStyleSetting::MinimumLineSpacing)
                                                 ? paragraph->minimumLineSpacing()
                                                 : 1.0);
        return words;
    }

    std::vector<FontWords>& fonts_;
    std::vector<ParagraphWords>& paragraphs_;
    std::vector<std::string>& links_;
    std::optional<std::uint32_t> defaultFont_;
    std::optional<std::uint32_t> defaultParagraph_;
    AddressNumbers fontNumbers_;
    AddressNumbers paragraphNumbers_;
};

void rtf::RTFWriterPass::collectRunStyles()
{
    // First the distinct dictionaries in order of first use, then their styles: the style table
    // is allocated once at its size rather than copied as it grows.
    AddressNumbers known;
    std::vector<const AttributeDictionary*> distinct;
    const std::size_t runCount = attributedString_.runCount();
    runStyles_.reserve(runCount);
    for (std::size_t run = 0; run < runCount; ++run) {
        const AttributeDictionary& attributes = attributedString_.runAttributesAt(run);
        bool added = false;
        runStyles_.push_back(known.find(&attributes, static_cast<std::uint32_t>(distinct.size()), added));
        if (added)
            distinct.push_back(&attributes);
    }
    RunStyleReader reader(fonts_, paragraphs_, links_);
    styles_.reserve(distinct.size());
    for (const AttributeDictionary* attributes : distinct)
        styles_.push_back(reader.read(*attributes));
}

// MARK: Paragraph words

void rtf::RTFWriterPass::writeParagraphAttributes(const RunStyle& style)
{
    if (style.pageBreak) {
        buffer_ += PageBreakWord;
        return;
    }
    if (style.horizontalRule) {
        buffer_ += HorizontalRuleGroup;
        return;
    }

    if (style.listNumber > 0)
        writeListWords(style);
    else if (!style.lists && !style.itemLists)
        writtenListPlace_.reset();

    const ParagraphWords& words = paragraphs_[style.paragraph];
    bool wrote = false;
    const std::int32_t left = words.leftIndent;
    if (left != state_.leftIndent) {
        appendWord(buffer_, "\\li", left);
        state_.leftIndent = left;
        wrote = true;
    }
    if (style.hasLists) {
        // List paragraphs always carry "\fi" with the "\li" number.
        appendWord(buffer_, "\\fi", left);
        state_.firstLineIndent = left;
        wrote = true;
    } else if (words.firstLineIndent != state_.firstLineIndent) {
        appendWord(buffer_, "\\fi", words.firstLineIndent);
        state_.firstLineIndent = words.firstLineIndent;
        wrote = true;
    }
    if (words.paragraphSpacing != state_.paragraphSpacing) {
        appendWord(buffer_, "\\sa", words.paragraphSpacing);
        state_.paragraphSpacing = words.paragraphSpacing;
        wrote = true;
    }
    if (words.paragraphSpacingBefore != state_.paragraphSpacingBefore) {
        appendWord(buffer_, "\\sb", words.paragraphSpacingBefore);
        state_.paragraphSpacingBefore = words.paragraphSpacingBefore;
        wrote = true;
    }
    if (const std::int32_t line = words.lineSpacing; line != state_.lineSpacing) {
        std::int32_t written = line > LineSpacingCap ? LineSpacingCapped : line;
        appendWord(buffer_, "\\sl", written);
        buffer_ += "\\slmult1";
        state_.lineSpacing = written;
        wrote = true;
    }
    // Natural direction has no word: a file starts with it, and a paragraph of natural direction
    // after one with a direction of its own keeps that direction, as the reader gives it. (The
    // file used to start with left-to-right, so that a first left-to-right paragraph wrote no
    // word and came back natural.)
    if (words.direction != state_.direction && words.direction != pg::WritingDirectionNatural) {
        buffer_ += words.direction == pg::WritingDirectionRightToLeft ? "\\rtlpar" : "\\ltrpar";
        state_.direction = words.direction;
        wrote = true;
    }
    // Natural alignment is written, and read back, as left; the first paragraph always writes its
    // alignment.
    const std::int32_t alignment = words.alignment == pg::TextAlignmentNatural ? pg::TextAlignmentLeft : words.alignment;
    if (alignment != state_.alignment) {
        buffer_ += alignment == pg::TextAlignmentRight       ? "\\qr"
                   : alignment == pg::TextAlignmentCenter    ? "\\qc"
                   : alignment == pg::TextAlignmentJustified ? "\\qj"
                                                             : "\\ql";
        state_.alignment = alignment;
        wrote = true;
    }
    // The line feed also delimits the last number, so the text may begin with a digit.
    if (wrote)
        buffer_ += '\n';
}

void rtf::RTFWriterPass::writeListWords(const RunStyle& style)
{
    const std::pair place{style.listNumber, style.listLevel};
    if (writtenListPlace_ == place)
        return;
    buffer_ += fd::format(ListWordsFormat, place.first, place.second);
    writtenListPlace_ = place;
}

// MARK: Character words

void rtf::RTFWriterPass::writeFontAttributes(const RunStyle& style, fd::Range range)
{
    // An attachment is written for its object character: a run that only carries the attribute
    // beside it (the line end of a picture shown as a block) would write the picture twice.
    if (style.hasAttachment) {
        const std::u16string& text = attributedString_.string();
        for (std::size_t i = range.location; i < range.location + range.length && i < text.size(); ++i)
            if (text[i] == u'\uFFFC')
                writeAttachment(*style.attributes);
    }

    const std::int32_t index = style.fontIndex;
    const std::int32_t size = style.fontSize;
    const bool strike = style.strike;
    const bool first = state_.fontIndex == -1;
    bool wrote = false;

    // Footnote table marks.
    const std::int64_t footnoteTable = style.footnoteTable;
    if (footnoteTable == 1 && !state_.isFootnoteTable) {
        buffer_ += "\\footnotetable";
        state_.isFootnoteTable = state_.previousWasFootnoteTable = true;
        wrote = true;
    } else if (footnoteTable == -1 && state_.previousWasFootnoteTable) {
        buffer_ += "\\footnotetable0";
        state_.isFootnoteTable = state_.previousWasFootnoteTable = false;
        wrote = true; // delimited like the other words, so text that begins with a digit stays text
    }

    // The end of an open link field.
    const std::string* link = style.link < 0 ? nullptr : &links_[static_cast<std::size_t>(style.link)];
    const bool sameLink = link ? previousLink_ == *link : !previousLink_;
    const bool linkChanged = state_.link != (link != nullptr) || !sameLink;
    if (linkChanged && previousLink_ && !sameLink && shouldWriteTerminatingLink_) {
        buffer_ += LinkClose;
        shouldWriteTerminatingLink_ = false;
    }

    // The end of the list marker group: at the first run that is not marker text.
    const bool hasLists = style.hasLists;
    const bool marker = style.marker;
    const bool listEnd = style.listEnd;
    if (!marker && state_.isPrefixIndex) {
        buffer_ += '}';
        state_.isPrefixIndex = false;
    }

    if (first || index != state_.fontIndex) {
        appendWord(buffer_, "\\f", index);
        state_.fontIndex = index;
        wrote = true;
    }
    if (style.bold != state_.bold) {
        buffer_ += style.bold ? "\\b" : "\\b0";
        state_.bold = style.bold;
        wrote = true;
    }
    if (style.italic != state_.italic) {
        buffer_ += style.italic ? "\\i" : "\\i0";
        state_.italic = style.italic;
        wrote = true;
    }
    if (strike != state_.strike) {
        buffer_ += strike ? "\\strike" : "\\strike0";
        state_.strike = strike;
        wrote = true;
    }
    if (first || size != state_.fontSize) {
        appendWord(buffer_, "\\fs", size);
        state_.fontSize = size;
        wrote = true;
    }

    const std::int64_t underline = style.underline;
    if (underline != state_.underline) {
        buffer_ += underlineWord(underline);
        state_.underline = underline;
        wrote = true;
    }

    const std::int64_t level = style.superscript;
    if (std::int64_t current = state_.superscript; level != current) {
        if ((level < current && current > 0) || (level > current && current < 0)) {
            buffer_ += "\\nosupersub";
            current = 0;
        }
        for (; current < level; ++current)
            buffer_ += "\\super";
        for (; current > level; --current)
            buffer_ += "\\sub";
        state_.superscript = level;
        wrote = true;
    }

    if (wrote)
        buffer_ += ' ';
    writeColorAttributes(style);

    // The start of the list marker group.
    if (hasLists && !state_.isPrefixIndex) {
        if (marker) {
            buffer_ += ListTextOpen;
            // A marker that begins with a letter or digit would run into the control word.
            const std::u16string& text = attributedString_.string();
            if (range.length > 0 && isASCIIAlphanumeric(text[range.location]))
                buffer_ += ' ';
            state_.isPrefixIndex = true;
            ++state_.listPrefixIndex;
        }
        if (listEnd)
            state_.listPrefixIndex = -1;
    }
    state_.previousWasList = hasLists && listEnd && !marker;

    // The start of a link field.
    if (linkChanged) {
        if (link) {
            buffer_ += LinkOpen;
            writeLinkAddress(buffer_, *link);
            buffer_ += LinkResult;
            shouldWriteTerminatingLink_ = true;
            state_.link = true;
        } else {
            shouldWriteTerminatingLink_ = false;
            state_.link = false;
        }
        previousLink_ = link ? std::optional<std::string>(*link) : std::nullopt;
    }
}

void rtf::RTFWriterPass::writeColorAttributes(const RunStyle& style)
{
    if (style.cf != state_.foregroundColorIndex) {
        appendWord(buffer_, "\\cf", style.cf);
        buffer_ += ' ';
        state_.foregroundColorIndex = style.cf;
    }
    if (style.cb != state_.backgroundColorIndex) {
        appendWord(buffer_, "\\cb", style.cb);
        buffer_ += ' ';
        state_.backgroundColorIndex = style.cb;
    }
}

} // namespace quill
