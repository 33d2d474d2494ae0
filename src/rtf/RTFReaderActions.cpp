// The flag, value and toggle control words: character, paragraph, list and page values.
#include "rtf/RTFReaderParser.h"

#include "rivlet/text/RVAttributeNames.h"

#include <algorithm>

namespace quill {

namespace {

// Margins arrive in twips and are noted in centimetres: 1134 / 566.96 gives about 2.
constexpr double TwipsPerCentimetre = 566.96;

std::int32_t clampTo(std::int32_t value, std::int32_t low, std::int32_t high)
{
    return std::clamp(value, low, high);
}

} // namespace

// The values form a list of key and number pairs, searched from the front. A key seen again
// overwrites its number in place, so there is one entry for each key and the last value in the
// document wins.
void RTFReaderParser::notePageValue(std::string_view key, double value)
{
    auto& numbers = found_.numbers;
    auto last = std::find_if(numbers.begin(), numbers.end(), [key](const auto& number) { return number.first == key; });
    if (last == numbers.end())
        numbers.emplace_back(key, value);
    else
        last->second = value;
}

// "\ansicpg", "\mac", "\pc" and "\pca": the code page of "\'hh" bytes in text whose font
// gives no character set of its own.
void RTFReaderParser::setDocumentCodePage(int codePage)
{
    // The member is the fallback for fonts selected later. The current state holds a code page of
    // its own, which would otherwise stay as it was until something such as a font word set it.
    ansiCodePage_ = codePage;
    current_.setCodePage(codePage);
}

// Works from the table's value alone; a parameter in the document never arrives here. An action
// without a case has no effect.
void RTFReaderParser::flag(const RTFControlWord& word)
{
    switch (word.action) {
    case RTFAction::NewParagraph:
        appendText(u"\n");
        break;
    case RTFAction::PageBreak:
        // A break inside a note, a page header or a table is dropped, since its form feed belongs
        // to body text only.
        if (current_.destination() == RTFDestination::Body)
            appendFormFeed(RVPageBreakAttribute);
        break;
    case RTFAction::HorizontalRule:
        if (current_.destination() == RTFDestination::Body) {
            appendFormFeed(RVHorizontalRuleStyleAttribute);
            ruleDepth_ = stack_.size();
        }
        break;
    case RTFAction::UnderlineStyle:
        current_.setUnderline(static_cast<std::uint32_t>(word.value));
        break;
    case RTFAction::SuperSubScript: {
        // Only the sign of the value counts, and each word moves one step from the level in force:
        // at level 1 a positive value gives 2, a negative one 0. A value of 0 returns to the
        // baseline at once.
        const std::int32_t level = current_.superscriptCount();
        if (word.value == 0)
            current_.setSuperscriptCount(0);
        else // bounded, so that no number of words overflows the level
            current_.setSuperscriptCount(clampTo(level + (word.value > 0 ? 1 : -1), -100, 100));
        break;
    }
    case RTFAction::Plain:
        current_.resetCharacterAttributes();
        break;
    case RTFAction::ParagraphDefault:
        current_.resetParagraphAttributes();
        break;
    case RTFAction::Alignment:
        // The narrowing cast takes the table's number, so no parameter from a document can be cut
        // short here.
        current_.editParagraph().alignment = static_cast<std::uint8_t>(word.value);
        break;
    case RTFAction::WritingDirection:
        current_.editParagraph().baseWritingDirection = static_cast<std::int8_t>(word.value);
        break;
    case RTFAction::ListStart:
        // Opens an empty list at the end of the table being read. Levels go to the last list and
        // level properties to the last level, so the order list, level, property matters.
        if (current_.destination() == RTFDestination::ListTable)
            listTable_.emplace_back();
        break;
    case RTFAction::ListLevelStart:
        if (current_.destination() == RTFDestination::ListTable && !listTable_.empty())
            listTable_.back().emplace_back();
        break;
    case RTFAction::Field:
        // Each field starts without a target, so that a field that is not a hyperlink never
        // takes the previous field's.
        linkURL_.reset();
        break;
    case RTFAction::PictureType:
        // The word's name is itself the type; finishPicture compares it with "wmetafile". It has
        // to follow the start of the picture group, which resets the whole record.
        picture_.type = std::string(word.name);
        break;
    case RTFAction::DocumentCharset:
        setDocumentCodePage(word.value);
        break;
    case RTFAction::NumberingBody:
        // The kind set here is only a fallback: finishNumbering prefers the one from
        // NumberingKind, whichever word came first.
        numbering_.level = 0;
        numbering_.levelKind = word.value;
        break;
    case RTFAction::NumberingContinue:
        numbering_.continued = true;
        break;
    case RTFAction::NumberingKind:
        numbering_.kind = word.value;
        break;
    default:
        break;
    }
}

// The parameter is the document's own number, or the table's value when the word had none, so it
// can be negative or very large.
void RTFReaderParser::value(const RTFControlWord& word, std::int32_t parameter)
{
    switch (word.action) {
    // For example, -3913 becomes 61623.
    case RTFAction::UnicodeCharacter:
        // A negative parameter is the unit less 65536.
        appendUnicodeUnit(static_cast<char16_t>(static_cast<std::uint32_t>(parameter) & 0xFFFF));
        // Taken from the state at this moment: the file gives this many substitute characters
        // after the unit for readers without Unicode, and they must not appear as text too.
        fallbackToSkip_ = current_.unicodeSkipCount();
        break;
    case RTFAction::UnicodeSkipCount:
        current_.setUnicodeSkipCount(clampTo(parameter, 0, MaximumUnicodeSkipCount));
        break;
    case RTFAction::AnsiCodePage:
        if (parameter > 0)
            setDocumentCodePage(parameter);
        break;
    case RTFAction::FontNumber:
        // Inside the font table the number names the entry being defined, under which
        // finishFontEntry stores it, so there is nothing to look up yet.
        if (current_.destination() == RTFDestination::FontTable) {
            current_.setFontNumber(parameter);
            break;
        }
        current_.setFontNumber(parameter);
        // A font missing from the table, or whose entry has no code page, takes the document's.
        // The page is settled here, so a later change to the table does not reach this state.
        if (auto entry = fontTable_.find(parameter); entry != fontTable_.end())
            current_.setCodePage(entry->second.codePage.value_or(ansiCodePage_));
        else
            current_.setCodePage(ansiCodePage_);
        break;
    // A size of 0 gives no size: the text takes the default size (a font of size 0 would be
    // written back as the smallest size the writer has).
    case RTFAction::FontSize:
        // Half points: 25 gives 12.5.
        current_.setFontSize(parameter > 0 ? parameter * 0.5 : KUIRTFReaderState::DefaultFontSize);
        break;
    case RTFAction::FontMilliSize:
        current_.setFontSize(parameter > 0 ? parameter / 1000.0 : KUIRTFReaderState::DefaultFontSize);
        break;
    case RTFAction::ForegroundColor:
    case RTFAction::BackgroundColor: {
        ColorPtr color;
        // An index outside the table leaves the colour null, just as an empty "auto" entry does.
        // With three entries, 2 is the last valid index.
        if (parameter >= 0 && static_cast<std::size_t>(parameter) < colorTable_.size())
            color = colorTable_[static_cast<std::size_t>(parameter)];
        if (word.action == RTFAction::ForegroundColor)
            current_.setForegroundColor(std::move(color));
        else
            current_.setBackgroundColor(std::move(color));
        break;
    }
    case RTFAction::FootnoteTable:
        // An explicit off is stored as -1, not as 0.
        footnoteTable_ = parameter != 0 ? 1 : -1;
        break;
    case RTFAction::FirstLineIndent:
        current_.editParagraph().firstLineIndent = parameter;
        break;
    case RTFAction::LeftIndent:
        current_.editParagraph().leftIndent = parameter;
        break;
    case RTFAction::RightIndent:
        current_.editParagraph().rightIndent = parameter;
        break;
    case RTFAction::LineSpacing:
        current_.editParagraph().lineSpacing = parameter;
        break;
    case RTFAction::SpacingAfter:
        current_.editParagraph().paragraphSpacing = parameter;
        // The paragraph keeps the raw number, while the document's value is in points and follows
        // the latest paragraph: 240 gives 12.
        notePageValue("vellumixParagraphSpacing", parameter / 20);
        break;
    case RTFAction::SpacingBefore:
        current_.editParagraph().paragraphSpacingBefore = parameter;
        notePageValue("vellumixParagraphSpacingBefore", parameter / 20);
        break;
    case RTFAction::FontCharset:
        current_.setFontCharacterSet(parameter);
        break;
    case RTFAction::ColorRed:
        // finishColorEntry reads a negative component as missing, so clamping also makes a given
        // -5 count as a present 0; 300 becomes 255.
        red_ = clampTo(parameter, 0, 255);
        break;
    case RTFAction::ColorGreen:
        green_ = clampTo(parameter, 0, 255);
        break;
    case RTFAction::ColorBlue:
        blue_ = clampTo(parameter, 0, 255);
        break;
    case RTFAction::LevelNumberFormat:
        // Applies to the level opened last. Both checks are needed, because the word may come
        // before any list or level and back() on an empty vector is undefined.
        if (current_.destination() == RTFDestination::ListTable && !listTable_.empty() && !listTable_.back().empty())
            listTable_.back().back().numberFormat = parameter;
        break;
    // Stored from 0: 3 becomes 2, and 12 becomes 8.
    case RTFAction::NumberingLevel:
        // Levels 1 to 9; deeper ones count as the ninth.
        numbering_.level = std::clamp(parameter, 1, 9) - 1;
        break;
    case RTFAction::NumberingStart:
        numbering_.start = std::max(parameter, 0);
        break;
    case RTFAction::LevelStartAt:
        if (current_.destination() == RTFDestination::ListTable && !listTable_.empty() && !listTable_.back().empty())
            listTable_.back().back().start = std::max(parameter, 0);
        break;
    case RTFAction::ListID:
        // Zero or a negative number means no list; both selections below then fail and change
        // nothing. The number must be set first, because selectListLevel reads it from the state.
        current_.setListID(parameter > 0 ? static_cast<std::uint32_t>(parameter) : 0);
        // Other programs leave out "\ilvl0": the list's first level counts until one is given.
        // A level the list does not have gives its first.
        if (!selectListLevel(current_.levelList()))
            selectListLevel(0);
        break;
    // With "\ilvl1\ls1" the 1 waits in the state until the list word selects it. Once a list is
    // set, a level it lacks leaves the current kind and level alone.
    case RTFAction::ListLevel:
        // Some programs write the level before the list ("\ilvl1\ls1"): kept for the list.
        if (current_.listID() == 0 && parameter >= 0)
            current_.setLevelList(parameter);
        else
            selectListLevel(parameter);
        break;
    case RTFAction::MarginLeft:
        notePageValue("vellumixPageMarginLeft", parameter / TwipsPerCentimetre);
        break;
    case RTFAction::MarginRight:
        notePageValue("vellumixPageMarginRight", parameter / TwipsPerCentimetre);
        break;
    case RTFAction::MarginTop:
        notePageValue("vellumixPageMarginTop", parameter / TwipsPerCentimetre);
        break;
    case RTFAction::MarginBottom:
        notePageValue("vellumixPageMarginBottom", parameter / TwipsPerCentimetre);
        break;
    case RTFAction::PictureWidth:
        picture_.width = parameter;
        break;
    case RTFAction::PictureHeight:
        picture_.height = parameter;
        break;
    case RTFAction::PictureWidthGoal:
        // When no goal is given, finishPicture takes 100 in its place.
        picture_.widthGoal = parameter;
        break;
    case RTFAction::PictureHeightGoal:
        picture_.heightGoal = parameter;
        break;
    case RTFAction::WrapText:
        picture_.wrap = parameter;
        break;
    case RTFAction::GraphicWidth:
        graphic_.width = parameter;
        break;
    case RTFAction::GraphicHeight:
        graphic_.height = parameter;
        break;
    default:
        break;
    }
}

// Lists count from 1, with 0 for none, and levels from 0: list 2, level 0 is listTypes_[1][0]. The
// result is a copy, so it outlives a rebuilt list table.
std::optional<RTFListLevel> RTFReaderParser::listLevel(std::uint32_t list, std::int32_t level) const
{
    if (list == 0 || list > listTypes_.size() || level < 0)
        return std::nullopt;
    const std::vector<RTFListLevel>& levels = listTypes_[list - 1];
    if (static_cast<std::size_t>(level) >= levels.size())
        return std::nullopt;
    return levels[static_cast<std::size_t>(level)];
}

// Kind and level change together or not at all, and the caller learns which, so it can try another
// level. finishNumbering also relies on this after adding its own list.
bool RTFReaderParser::selectListLevel(std::int32_t level)
{
    // Only a level that the list table has selects a kind.
    const std::uint32_t list = current_.listID();
    if (list == 0 || list > listTypes_.size() || level < 0)
        return false;
    const std::vector<RTFListLevel>& levels = listTypes_[list - 1];
    if (static_cast<std::size_t>(level) >= levels.size())
        return false;
    current_.setListType(levels[static_cast<std::size_t>(level)].kind);
    current_.setLevelList(level);
    return true;
}

void RTFReaderParser::toggle(const RTFControlWord& word, bool on)
{
    switch (word.action) {
    case RTFAction::Bold:
        current_.setBold(on);
        break;
    case RTFAction::Italic:
        current_.setItalic(on);
        break;
    case RTFAction::Strike:
        current_.setStrike(on);
        break;
    case RTFAction::Underline:
        // Shares one value with the UnderlineStyle flag: on replaces any style with 1, and off
        // clears whichever style was set.
        current_.setUnderline(on ? 1u : 0u);
        break;
    default:
        break;
    }
}

} // namespace quill
