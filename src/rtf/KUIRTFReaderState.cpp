#include "rtf/KUIRTFReaderState.h"

#include "platform/graphics/NSParagraphStyle.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/text/RVCSSListStyle.h"

#include <algorithm>
#include <bit>

namespace quill {

using platform::foundation::AttributeDictionary;
using platform::foundation::ObjectArray;
using platform::foundation::ObjectPtr;

namespace {

constexpr double TwipsPerCentimetre = 566.96;

// Levels deeper than this share the deepest level's list: no program nests lists further, and
// a hostile list table must not make every marker carry a long array.
constexpr std::size_t MaximumListDepth = 9;

ObjectPtr newListStyle(std::int64_t type, std::int64_t start)
{
    auto style = std::make_shared<RVCSSListStyle>();
    style->setType(type);
    style->setPosition(RVCSSListStylePositionOutside);
    style->setStartingItemNumber(start);
    return style;
}

std::shared_ptr<const platform::graphics::NSParagraphStyle> paragraphStyle(const RTFParagraphValues& values)
{
    auto style = std::make_shared<platform::graphics::NSMutableParagraphStyle>();
    style->setAlignment(static_cast<std::int8_t>(values.alignment));
    style->setFirstLineHeadIndent(values.firstLineIndent != 0 ? values.firstLineIndent / TwipsPerCentimetre : 0.0);
    // The head indent is stored in the file's own unit (80/1096 of the indent); larger values
    // than 730 are not indents this program wrote and read as none.
    float headIndent = static_cast<float>(values.leftIndent) * 80.0f / 1096.0f;
    if (headIndent > 730.0f)
        headIndent = 0;
    style->setHeadIndent(headIndent);
    style->setTailIndent(0);
    double lineSpacing = values.lineSpacing == 1 ? 1.0 : values.lineSpacing / 240.0;
    if (lineSpacing > 1300)
        lineSpacing = 1;
    style->setMinimumLineSpacing(lineSpacing);
    style->setParagraphSpacing(values.paragraphSpacing / 20.0);
    style->setParagraphSpacingBefore(values.paragraphSpacingBefore / 20.0);
    style->setBaseWritingDirection(values.baseWritingDirection);
    return style;
}

} // namespace

KUIRTFReaderState::KUIRTFReaderState(const KUIRTFReaderState& other)
{
    *this = other;
}

KUIRTFReaderState& KUIRTFReaderState::operator=(const KUIRTFReaderState& other)
{
    if (this == &other)
        return *this;
    destination_ = other.destination_;
    discardText_ = other.discardText_;
    codePage_ = other.codePage_;
    fontCharacterSet_ = other.fontCharacterSet_;
    unicodeSkipCount_ = other.unicodeSkipCount_;
    fontNumber_ = other.fontNumber_;
    fontSize_ = other.fontSize_;
    bold_ = other.bold_;
    italic_ = other.italic_;
    strike_ = other.strike_;
    link_ = other.link_;
    underline_ = other.underline_;
    superscriptCount_ = other.superscriptCount_;
    foregroundColor_ = other.foregroundColor_;
    backgroundColor_ = other.backgroundColor_;
    paragraph_ = other.paragraph_;
    listID_ = other.listID_;
    levelList_ = other.levelList_;
    listPrefix_ = other.listPrefix_;
    listType_ = other.listType_;
    previousListID_ = other.previousListID_;
    previousLevelList_ = other.previousLevelList_;
    listIsFirstPrefix_ = other.listIsFirstPrefix_;
    closedListsCount_ = other.closedListsCount_;
    cache_.reset(); // a copy builds its own attributes, with list marks of its own
    keyed_ = other.keyed_;
    return *this;
}

void KUIRTFReaderState::resetCharacterAttributes()
{
    fontNumber_ = 0;
    fontSize_ = DefaultFontSize;
    bold_ = italic_ = strike_ = false;
    underline_ = 0;
    superscriptCount_ = 0;
    foregroundColor_.reset();
    backgroundColor_.reset();
    cache_.reset();
    keyed_.reset();
}

void KUIRTFReaderState::resetParagraphAttributes()
{
    paragraph_ = RTFParagraphValues{};
    listID_ = 0;
    levelList_ = 0;
    listType_ = 0;
    cache_.reset();
    keyed_.reset();
}

void RTFListMarks::set(std::string_view name, platform::foundation::AttributeValue value)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].first == name) {
            entries[i].second = std::move(value);
            return;
        }
    }
    entries[count].first = name;
    entries[count++].second.emplace(std::move(value));
}

void KUIRTFReaderState::addListMarks(ListMarks& attributes, RTFRunContext& context)
{
    const std::uint32_t list = listID_;
    const std::int32_t level = levelList_;
    // The lists around a run, outermost first: the list objects of the outer levels are the ones
    // their own markers started, so that nested lists stay nested. A level nests once in the
    // lists open around it, however many levels lie between (a list whose first item is at its
    // second level is one list, not a list inside an empty one). `startsLevel` gives a marker's
    // level a new list object. Only markers move the open lists on; the text of an item takes
    // the lists its marker left.
    std::vector<OpenList>& open = context.openLists();
    auto listsAtLevel = [&](bool startsLevel) {
        // The open lists the run stays in: those of shallower levels and, unless a marker starts
        // its level anew, the one of its own level.
        std::size_t kept = 0;
        while (kept < open.size() &&
               (open[kept].level < level || (open[kept].level == level && !(listPrefix_ && startsLevel))))
            ++kept;
        const bool opensLevel = (kept == 0 || open[kept - 1].level < level) && kept < MaximumListDepth;
        auto newList = [&] {
            const std::optional<RTFListLevel> table = context.listLevel(list, level);
            return newListStyle(listType_, table ? table->start : 1);
        };
        std::vector<ObjectPtr> lists;
        lists.reserve(kept + 1);
        for (std::size_t i = 0; i < kept; ++i)
            lists.push_back(open[i].style);
        if (!listPrefix_) {
            // The lists a marker would leave, without moving the open lists on.
            if (opensLevel)
                lists.push_back(newList());
            return std::make_shared<const ObjectArray>(std::move(lists));
        }
        open.resize(kept);
        if (opensLevel) {
            open.push_back(OpenList{newList(), list, level});
            lists.push_back(open.back().style);
        }
        return std::make_shared<const ObjectArray>(std::move(lists));
    };
    // Word processors may give a nested level a list of its own: a new list that starts below
    // the lists open around it nests in them, and a marker back at a level that an earlier list
    // opened carries on that list.
    const bool nestsInOpenLists = level > 0 && level > previousLevelList_ && previousLevelList_ != 999 &&
                                  !open.empty() && open.back().level < level;
    const bool returnsToOpenList = list != previousListID_ && level < previousLevelList_ &&
                                   std::any_of(open.begin(), open.end(), [&](const OpenList& at) {
                                       return at.level == level && at.list == list;
                                   });

    if (level == 0 && list > previousListID_)
        attributes.set(RVTextEndOfAllOpenedLists, std::string(RVTextEndOfAllOpenedLists));
    if (level >= previousLevelList_ || list > previousListID_) {
        // The lists a marker starts are the same objects as the lists it is an item of, so that
        // the HTML writer finds where they begin and opens them.
        std::shared_ptr<const ObjectArray> started;
        if (list > previousListID_) {
            // A new list; the one before it, if any, has ended unless the new one nests in it.
            if (listPrefix_ && !nestsInOpenLists)
                open.clear();
            started = listsAtLevel(true);
            attributes.set(RVTextListsAttribute, started);
            listIsFirstPrefix_ = 1;
            if (previousListID_ != 0 && !nestsInOpenLists) {
                attributes.set(RVTextEndOfListAttribute, std::string(RVTextEndOfListAttribute));
                ++closedListsCount_;
            }
            previousListID_ = list;
            previousLevelList_ = level;
        } else if (list == previousListID_ && level > previousLevelList_) {
            // A deeper level of the same list.
            started = listsAtLevel(true);
            attributes.set(RVTextListsAttribute, started);
            previousLevelList_ = level;
        } else if (list == previousListID_ && level == previousLevelList_ && listIsFirstPrefix_ >= 1 && !listPrefix_) {
            // The text of a further item (a further item's marker takes its lists below).
            attributes.set(RVTextIsListAttribute, listsAtLevel(false));
        }
        if (listPrefix_) {
            attributes.set(RVFieldAttribute, std::string(RVFieldAttribute));
            attributes.set(RVTextIsListAttribute, started ? started : listsAtLevel(false));
        }
        return;
    }
    if (listIsFirstPrefix_ < 1)
        return;
    if ((list == previousListID_ || returnsToOpenList) && previousLevelList_ != 999 && listPrefix_) {
        // The marker of a shallower level: the deeper one has ended, and later items of this
        // level are plain further items.
        attributes.set(RVFieldAttribute, std::string(RVFieldAttribute));
        attributes.set(RVTextEndOfListAttribute, std::string(RVTextEndOfListAttribute));
        ++closedListsCount_;
        attributes.set(RVTextIsListAttribute, listsAtLevel(false));
        previousLevelList_ = level;
        previousListID_ = list;
        return;
    }
    if (returnsToOpenList) {
        // The text of that item: its list is the one read from now on.
        previousLevelList_ = level;
        previousListID_ = list;
        return;
    }
    previousLevelList_ = level;
    if (closedListsCount_ < context.listCount() + 1 || listPrefix_)
        ++closedListsCount_;
    else
        context.allListsFinished() = true;
}

RTFRunKey KUIRTFReaderState::runKey() const
{
    return RTFRunKey{fontNumber_, fontSize_, bold_, italic_, strike_, underline_, superscriptCount_,
                     foregroundColor_, backgroundColor_, paragraph_};
}

std::size_t RTFRunKeyHash::operator()(const RTFRunKey& key) const
{
    // Looked up for nearly every group that changes the format: a multiply-xor mix of the raw
    // fields, without the library hash of a double (a call that hashes its bytes).
    std::uint64_t h = std::bit_cast<std::uint64_t>(key.fontSize + 0.0); // -0.0 equals 0.0: one hash
    const auto mix = [&h](std::uint64_t value) {
        h = (h ^ value) * 0x9E3779B97F4A7C15ULL;
        h ^= h >> 29;
    };
    const RTFParagraphValues& p = key.paragraph;
    mix(static_cast<std::uint32_t>(key.fontNumber) |
        std::uint64_t{key.bold} << 32 | std::uint64_t{key.italic} << 33 | std::uint64_t{key.strike} << 34 |
        std::uint64_t{p.alignment} << 40 | std::uint64_t{static_cast<std::uint8_t>(p.baseWritingDirection)} << 48);
    mix(key.underline | std::uint64_t{static_cast<std::uint32_t>(key.superscriptCount)} << 32);
    mix(static_cast<std::uint32_t>(p.firstLineIndent) | std::uint64_t{static_cast<std::uint32_t>(p.leftIndent)} << 32);
    mix(static_cast<std::uint32_t>(p.rightIndent) | std::uint64_t{static_cast<std::uint32_t>(p.lineSpacing)} << 32);
    mix(static_cast<std::uint32_t>(p.paragraphSpacing) |
        std::uint64_t{static_cast<std::uint32_t>(p.paragraphSpacingBefore)} << 32);
    mix(reinterpret_cast<std::uintptr_t>(key.foregroundColor.get()));
    mix(reinterpret_cast<std::uintptr_t>(key.backgroundColor.get()));
    // Mixed, so that the low bits alone index a table well.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
}

AttributeDictionary KUIRTFReaderState::buildAttributes(RTFRunContext& context) const
{
    AttributeDictionary attributes;
    if (foregroundColor_)
        attributes[kCTForegroundColorAttributeName] = foregroundColor_;
    if (backgroundColor_)
        attributes[NSBackgroundColorAttributeName] = backgroundColor_;
    if ((underline_ & 0xFF) != 0)
        attributes[kCTUnderlineStyleAttributeName] = static_cast<std::int64_t>(underline_);
    if (FontPtr font = context.fontFor(fontNumber_, fontSize_, bold_, italic_))
        attributes[kCTFontAttributeName] = std::move(font);
    if (strike_)
        attributes[RVStrikeOutAttribute] = std::int64_t{1};
    if (superscriptCount_ != 0)
        attributes[kCTSuperscriptAttributeName] = static_cast<std::int64_t>(superscriptCount_);
    attributes[kCTParagraphStyleAttributeName] = paragraphStyle(paragraph_);
    attributes[RVIsTableAttribute] = std::int64_t{0};
    attributes[RVIsTableRowAttribute] = std::int64_t{0};
    return attributes;
}

const std::shared_ptr<const AttributeDictionary>& KUIRTFReaderState::stringAttributes(RTFRunContext& context)
{
    if (cache_)
        return cache_;
    // List marking runs once per build of the cache, as it always has: it moves the list
    // memory on. Runs without marks share the parse's attributes for the key; runs with marks
    // share those made for the same key and equal marks.
    ListMarks marks;
    if (!context.allListsFinished())
        addListMarks(marks, context);
    if (!keyed_) {
        std::shared_ptr<const AttributeDictionary>& shared = context.sharedAttributes(runKey());
        if (!shared)
            shared = context.shareEqualAttributes(std::make_shared<const AttributeDictionary>(buildAttributes(context)));
        keyed_ = shared;
    }
    cacheHasListMarks_ = marks.count != 0;
    if (marks.count == 0) {
        cache_ = keyed_;
    } else if (std::shared_ptr<const AttributeDictionary>& marked = context.markedAttributes(keyed_, marks)) {
        cache_ = marked;
    } else {
        // The copy and the additions share one allocation.
        AttributeDictionary attributes = keyed_->copyWithRoom(marks.count);
        for (std::size_t i = 0; i < marks.count; ++i) // the key's own values win, as they always have
            attributes.try_emplace(marks.entries[i].first, std::move(*marks.entries[i].second));
        cache_ = marked = std::make_shared<const AttributeDictionary>(std::move(attributes));
    }
    return cache_;
}

} // namespace quill
