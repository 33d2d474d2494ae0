// The paragraph and character words of the RTF writer: what it writes at the start of each
// paragraph and each run, against the last written values.

#include "rtf/KUIRTFWriter.h"

#include "platform/foundation/Format.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIColor.h"
#include "rivlet/RVAttributeNames.h"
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

} // namespace

// MARK: Paragraph words

void KUIRTFWriter::writeParagraphAttributes(const AttributeDictionary& attributes)
{
    if (find(attributes, RVPageBreakAttribute)) {
        buffer_ += PageBreakWord;
        return;
    }
    if (find(attributes, RVHorizontalRuleStyleAttribute)) {
        buffer_ += HorizontalRuleGroup;
        return;
    }

    // A setting missing from the style counts as natural alignment and direction, single line
    // spacing and 0 for the rest.
    const fd::AttributeValue* styleValue = find(attributes, kCTParagraphStyleAttributeName);
    auto style = styleValue ? styleValue->as<pg::NSParagraphStyle>() : nullptr;
    std::int32_t alignment = style ? style->alignment() : std::int32_t{pg::TextAlignmentNatural};
    std::int32_t direction = style ? style->baseWritingDirection() : std::int32_t{pg::WritingDirectionNatural};
    double headIndent = style ? style->headIndent() : 0;
    double firstLineIndent = style ? style->firstLineHeadIndent() : 0;
    double spacing = style ? style->paragraphSpacing() : 0;
    double spacingBefore = style ? style->paragraphSpacingBefore() : 0;
    double lineMultiple = style && style->hasSetting(pg::ParagraphStyleSetting::MinimumLineSpacing)
                              ? style->minimumLineSpacing()
                              : 1.0;

    // The lists of a marker: those it starts or, for a later item of text read from RTF, those
    // it is an item of.
    const fd::AttributeValue* listsValue = find(attributes, RVTextListsAttribute);
    if (!listsValue)
        listsValue = find(attributes, RVTextIsListAttribute);
    auto lists = listsValue ? listsValue->as<fd::ObjectArray>() : nullptr;
    if (lists && isFieldMarker(attributes))
        writeListWords(*lists);
    else if (!listsValue)
        writtenListPlace_.reset();

    bool wrote = false;
    std::int32_t left = headIndentUnits(headIndent);
    if (left != state_.leftIndent) {
        appendWord(buffer_, "\\li", left);
        state_.leftIndent = left;
        wrote = true;
    }
    if (listsValue) {
        // List paragraphs always carry "\fi" with the "\li" number.
        appendWord(buffer_, "\\fi", left);
        state_.firstLineIndent = left;
        wrote = true;
    } else {
        if (static_cast<float>(firstLineIndent) == DefaultFirstLineIndent || firstLineIndent < 0 ||
            firstLineIndent > MaximumFirstLineIndent)
            firstLineIndent = 0;
        std::int32_t first = firstLineIndentTwips(firstLineIndent);
        if (first != state_.firstLineIndent) {
            appendWord(buffer_, "\\fi", first);
            state_.firstLineIndent = first;
            wrote = true;
        }
    }
    if (std::int32_t after = spacingTwips(spacing); after != state_.paragraphSpacing) {
        appendWord(buffer_, "\\sa", after);
        state_.paragraphSpacing = after;
        wrote = true;
    }
    if (std::int32_t before = spacingTwips(spacingBefore); before != state_.paragraphSpacingBefore) {
        appendWord(buffer_, "\\sb", before);
        state_.paragraphSpacingBefore = before;
        wrote = true;
    }
    if (std::int32_t line = lineSpacingUnits(lineMultiple); line != state_.lineSpacing) {
        std::int32_t written = line > LineSpacingCap ? LineSpacingCapped : line;
        appendWord(buffer_, "\\sl", written);
        buffer_ += "\\slmult1";
        state_.lineSpacing = written;
        wrote = true;
    }
    if (direction != state_.direction) {
        if (direction == pg::WritingDirectionRightToLeft)
            buffer_ += "\\rtlpar";
        else if (direction == pg::WritingDirectionLeftToRight)
            buffer_ += "\\ltrpar";
        state_.direction = direction;
        wrote = true;
    }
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

void KUIRTFWriter::writeListWords(const fd::ObjectArray& lists)
{
    for (const ListPlace& place : listPlaces_) {
        if (!place.lists->isEqual(lists))
            continue;
        const std::pair<std::int64_t, std::int64_t> at{place.number, place.level};
        if (writtenListPlace_ != at) {
            buffer_ += fd::format(ListWordsFormat, place.number, place.level);
            writtenListPlace_ = at;
        }
        return;
    }
}

// MARK: Character words

void KUIRTFWriter::writeFontAttributes(const AttributeDictionary& attributes, fd::Range range)
{
    writeAttachment(attributes);

    const RunFont font = runFont(attributes);
    auto fontEntry = registeredFonts_.find(font.name);
    const std::int32_t index = fontEntry == registeredFonts_.end() ? 0 : fontEntry->second;
    const std::int32_t size = halfPoints(font.size);
    const bool strike = isTrue(find(attributes, RVStrikeOutAttribute));
    const bool first = state_.fontIndex == -1;
    bool wrote = false;

    // Footnote table marks.
    const std::int64_t footnoteTable = integerValue(find(attributes, RVTextIsFootnoteTableAttribute), 0);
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
    const std::optional<std::string> link = linkAddress(attributes);
    const bool linkChanged = state_.link != link.has_value() || link != previousLink_;
    if (linkChanged && previousLink_ && link != previousLink_ && shouldWriteTerminatingLink_) {
        buffer_ += LinkClose;
        shouldWriteTerminatingLink_ = false;
    }

    // The end of the list marker group: at the first run that is not marker text.
    const bool hasLists = find(attributes, RVTextListsAttribute) != nullptr;
    const bool marker = isFieldMarker(attributes);
    const bool listEnd = find(attributes, RVListEndAttribute) != nullptr;
    if (!marker && state_.isPrefixIndex) {
        buffer_ += '}';
        state_.isPrefixIndex = false;
    }

    if (first || index != state_.fontIndex) {
        appendWord(buffer_, "\\f", index);
        state_.fontIndex = index;
        wrote = true;
    }
    if (font.bold != state_.bold) {
        buffer_ += font.bold ? "\\b" : "\\b0";
        state_.bold = font.bold;
        wrote = true;
    }
    if (font.italic != state_.italic) {
        buffer_ += font.italic ? "\\i" : "\\i0";
        state_.italic = font.italic;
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

    const std::int64_t underline = integerValue(find(attributes, kCTUnderlineStyleAttributeName), 0);
    if (underline != state_.underline) {
        buffer_ += underlineWord(underline);
        state_.underline = underline;
        wrote = true;
    }

    const std::int64_t level = std::clamp(integerValue(find(attributes, kCTSuperscriptAttributeName), 0),
                                          -MaximumSuperscriptLevel, MaximumSuperscriptLevel);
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
    writeColorAttributes(attributes);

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
        previousLink_ = link;
    }
}

void KUIRTFWriter::writeColorAttributes(const AttributeDictionary& attributes)
{
    // "\cf0" is black or no colour; another colour is its registry number + 1.
    const std::int32_t foreground = colorNumber(find(attributes, kCTForegroundColorAttributeName));
    const std::int32_t cf = foreground < 1 ? 0 : foreground + 1;
    if (cf != state_.foregroundColorIndex) {
        appendWord(buffer_, "\\cf", cf);
        buffer_ += ' ';
        state_.foregroundColorIndex = cf;
    }

    // "\cb1" (white) is no background. A black background is table entry 0, so that it stays
    // black; a fully transparent colour is no background.
    const fd::AttributeValue* background = find(attributes, NSBackgroundColorAttributeName);
    std::int32_t cb = 1;
    if (auto entry = KUIRTFColorTableEntry::entryForColor(background)) {
        auto color = background->as<pg::UIColor>();
        if (color->alpha() > 0) {
            std::int32_t number = colorNumber(background);
            cb = number < 1 ? 0 : number + 1;
        }
    }
    if (cb != state_.backgroundColorIndex) {
        appendWord(buffer_, "\\cb", cb);
        buffer_ += ' ';
        state_.backgroundColorIndex = cb;
    }
}

} // namespace quill
