#include "rtf/KUIRTFWriter.h"
#include "rtf/RTFWriterPass.h"

#include "platform/foundation/Format.h"
#include "platform/graphics/UIColor.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/text/RVCSSListStyle.h"
#include "rtf/KUIRTFWriterAttributes.h"
#include "rtf/RTFUnits.h"
#include "rtf/RTFWriterTables.h"

#include <map>
#include <tuple>
#include <unordered_map>

namespace quill {

namespace fd = platform::foundation;
namespace pg = platform::graphics;
using namespace rtf;
using namespace rtf::detail;

// MARK: Colour table entries

std::optional<KUIRTFColorTableEntry> KUIRTFColorTableEntry::entryForColor(const fd::AttributeValue* color)
{
    auto uiColor = color ? color->as<platform::graphics::UIColor>() : nullptr;
    double red = 0, green = 0, blue = 0, alpha = 0;
    if (!uiColor || !uiColor->getRed(&red, &green, &blue, &alpha))
        return std::nullopt;
    return KUIRTFColorTableEntry(colorComponent(red), colorComponent(green), colorComponent(blue));
}

KUIRTFColorTableEntry KUIRTFColorTableEntry::entryWithColor(const fd::AttributeValue* color)
{
    return entryForColor(color).value_or(KUIRTFColorTableEntry());
}

std::uint32_t KUIRTFColorTableEntry::hash() const
{
    return static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 |
           static_cast<std::uint32_t>(blue);
}

void KUIRTFColorTableEntry::writeToDataBuffer(std::string& buffer) const
{
    if (red == 0 && green == 0 && blue == 0)
        buffer += BlackAndWhiteEntries;
    else
        buffer += fd::format(ColorEntryFormat, red, green, blue);
}

// MARK: Whole file

KUIRTFWriter::Data KUIRTFWriter::rtfDataForAttributedString(const AttributedString& attributedString, bool isRTFD,
                                                            const std::string& documentName,
                                                            const std::optional<std::string>& pictureFolder,
                                                            bool isNewBlankDocument)
{
    KUIRTFWriter writer(attributedString);
    writer.setIsRTFDDocument(isRTFD);
    writer.setDocumentName(documentName);
    writer.setPictureFolder(pictureFolder);
    writer.setIsNewBlankDocument(isNewBlankDocument);
    return writer.writeRTFData();
}

KUIRTFWriter::Data KUIRTFWriter::writeRTFData() { return rtf::RTFWriterPass(*this).write(); }

rtf::RTFWriterPass::Data rtf::RTFWriterPass::write()
{
    buffer_.clear();
    // Two bytes per character and a few words per run cover styled text with some escapes, so
    // that the buffer is rarely copied to grow; pages it never writes cost no memory.
    buffer_.reserve(attributedString_.length() * 2 + attributedString_.runCount() * 16 + 1024);

    const AttributeDictionary& document = attributedString_.attributesAtIndex(0);
    collectRunStyles();
    writeHeader(document);
    writeFontTable();
    writeColorTable();
    writeListTable();

    if (auto header = stringValue(document, RVDocumentPageHeaderAttribute)) {
        buffer_ += PageHeaderOpen;
        writeEscapedText(buffer_, *header);
        buffer_ += "}\n";
    }
    if (auto footer = stringValue(document, RVDocumentPageFooterAttribute)) {
        buffer_ += PageFooterOpen;
        writeEscapedText(buffer_, *footer);
        buffer_ += "}\n";
    }
    if (auto paperColor = stringValue(document, RVDocumentPaperColorAttribute))
        buffer_ += fd::format(BackgroundFormat, paperColorNumber(*paperColor));

    writeBody();

    // Groups still open at the end: a list marker group and a link field.
    if (state_.isPrefixIndex)
        buffer_ += '}';
    if (shouldWriteTerminatingLink_)
        buffer_ += LinkClose;
    buffer_ += '}';
    return Data(std::move(buffer_));
}

std::int64_t rtf::RTFWriterPass::paperColorNumber(const std::string& hex)
{
    // Three equal parts of the text, read as hexadecimal: red + green × 256 + blue × 65536.
    std::u16string text = fd::utf16(hex);
    std::size_t part = text.size() / 3;
    auto partValue = [&](std::size_t index) {
        return static_cast<std::int64_t>(hexValueOfString(fd::utf8(std::u16string_view(text).substr(index * part, part))));
    };
    return partValue(0) + partValue(1) * 256 + partValue(2) * 65536;
}

void rtf::RTFWriterPass::writeHeader(const AttributeDictionary& document)
{
    auto number = [&](std::string_view name) {
        auto text = stringValue(document, name);
        return text ? static_cast<float>(doubleValueOfString(*text)) : 0.0f;
    };
    float left = number(RVDocumentLeftMarginAttribute);
    float right = number(RVDocumentRightMarginAttribute);
    float top = number(RVDocumentTopMarginAttribute);
    float bottom = number(RVDocumentBottomMarginAttribute);
    const bool newBlank = isNewBlankDocument_;

    // The right value is the margin's position on a 21.59 cm ruler; the file holds its width.
    float marginLeft, marginRight, marginTop, marginBottom;
    if ((left == 0 && right == 0) || newBlank) {
        marginLeft = twipsFromCentimetres(DefaultMarginCentimetres);
        marginRight = DefaultFarMarginTwips;
    } else {
        marginLeft = twipsFromCentimetres(left);
        marginRight = right >= RulerPageWidthCentimetres ? 0.0f : twipsFromCentimetres(RulerPageWidthCentimetres - right);
    }
    if (top == 0 && bottom == 0) {
        marginTop = twipsFromCentimetres(DefaultMarginCentimetres);
        marginBottom = DefaultFarMarginTwips;
    } else {
        marginTop = twipsFromCentimetres(top);
        marginBottom = bottom >= PageHeightCentimetres ? 0.0f : twipsFromCentimetres(bottom);
    }

    if (auto bookmark = stringValue(document, RVDocumentBookmarkAttribute)) {
        std::string escaped;
        writeEscapedName(escaped, *bookmark);
        buffer_ += fd::format(BookmarkHeaderFormat, marginLeft, marginRight, marginTop, marginBottom, escaped);
    } else {
        buffer_ += fd::format(HeaderFormat, marginLeft, marginRight, marginTop, marginBottom);
    }
    if (auto paperColor = stringValue(document, RVDocumentPaperColorAttribute))
        buffer_ += fd::format(PaperColorFormat, paperColorNumber(*paperColor));
}

// MARK: Tables

void rtf::RTFWriterPass::writeFontTable()
{
    // Fonts get their indices by name in order of first use; styles_ is in order of first use.
    buffer_ += "{\\fonttbl";
    for (RunStyle& style : styles_) {
        FontWords& font = fonts_[style.font];
        if (font.tableIndex < 0) {
            auto [entry, added] = registeredFonts_.try_emplace(font.name, static_cast<std::int32_t>(registeredFonts_.size()));
            font.tableIndex = entry->second;
            if (added) {
                buffer_ += "\\f";
                appendInteger(buffer_, entry->second);
                buffer_ += "\\fnil\\fcharset0 ";
                writeEscapedName(buffer_, font.name);
                buffer_ += ';';
            }
        }
        style.fontIndex = font.tableIndex;
    }
    buffer_ += "}\n";
}

void rtf::RTFWriterPass::writeColorTable()
{
    // Black is 0; every other colour gets the next number in order of first use in the text.
    buffer_ += "{\\colortbl";
    KUIRTFColorTableEntry black;
    registeredColors_.emplace(black.hash(), 0);
    black.writeToDataBuffer(buffer_);
    for (const RunStyle& style : styles_) {
        for (const fd::AttributeValue* value : {style.foreground, style.background}) {
            if (!value)
                continue;
            KUIRTFColorTableEntry entry = KUIRTFColorTableEntry::entryWithColor(value);
            if (registeredColors_.contains(entry.hash()))
                continue;
            registeredColors_.emplace(entry.hash(), static_cast<std::int32_t>(registeredColors_.size()));
            entry.writeToDataBuffer(buffer_);
        }
    }
    buffer_ += "}\n\\pard\n";

    for (RunStyle& style : styles_) {
        // "\cf0" is black or no colour; another colour is its registry number + 1.
        const std::int32_t foreground = colorNumber(style.foreground);
        style.cf = foreground < 1 ? 0 : foreground + 1;
        // "\cb1" (white) is no background. A black background is table entry 0, so that it
        // stays black; a fully transparent colour is no background.
        style.cb = 1;
        if (auto entry = KUIRTFColorTableEntry::entryForColor(style.background)) {
            if (style.background->as<pg::UIColor>()->alpha() > 0) {
                std::int32_t number = colorNumber(style.background);
                style.cb = number < 1 ? 0 : number + 1;
            }
        }
    }
}

std::int32_t rtf::RTFWriterPass::colorNumber(const fd::AttributeValue* color) const
{
    if (!color)
        return 0;
    auto it = registeredColors_.find(KUIRTFColorTableEntry::entryWithColor(color).hash());
    return it == registeredColors_.end() ? 0 : it->second;
}

namespace {

using ListValue = std::shared_ptr<const fd::ObjectArray>;

// The RVTextLists value of a run when it holds at least one list.
ListValue listValue(const fd::AttributeValue* value)
{
    auto lists = value ? value->as<fd::ObjectArray>() : nullptr;
    return lists && !lists->empty() ? lists : nullptr;
}

// RTF lists have nine levels.
constexpr std::size_t MaximumListLevels = 9;

} // namespace

void rtf::RTFWriterPass::writeListTable()
{
    // The distinct list values in order of first use (styles_ is in that order). Lists are
    // equal only to themselves, so a value is its list objects, outermost first.
    using ListKey = std::vector<const fd::Object*>;
    auto keyOf = [](const fd::ObjectArray& lists) {
        ListKey key;
        for (const fd::ObjectPtr& list : lists.objects())
            key.push_back(list.get());
        return key;
    };
    // Each outermost list is one list of the table, and the lists nested in it are its levels
    // by depth: sibling lists inside one list share a level, and a list after a list that
    // nests another starts a list of its own. A level takes the kind of the first list met at
    // its depth.
    std::vector<std::vector<const fd::Object*>> tableLists; // each list's lists by depth, outermost first
    std::unordered_map<const fd::Object*, std::size_t> listOfOutermost;
    std::map<ListKey, std::pair<std::int64_t, std::int64_t>> places;
    for (const RunStyle& style : styles_) {
        ListValue lists = listValue(style.lists);
        if (!lists)
            continue;
        const auto [place, isNew] = places.try_emplace(keyOf(*lists));
        if (!isNew)
            continue;
        const std::vector<fd::ObjectPtr>& objects = lists->objects();
        const auto [found, added] = listOfOutermost.try_emplace(objects.front().get(), tableLists.size());
        if (added)
            tableLists.emplace_back();
        std::vector<const fd::Object*>& levels = tableLists[found->second];
        const std::size_t depth = std::min(objects.size(), MaximumListLevels);
        for (std::size_t level = levels.size(); level < depth; ++level)
            levels.push_back(objects[level].get());
        place->second = {static_cast<std::int64_t>(found->second) + 1, static_cast<std::int64_t>(depth) - 1};
    }
    if (tableLists.empty())
        return;

    std::uint64_t templateNumber = 1;
    buffer_ += "{\\*\\listtable\n";
    for (std::size_t number = 1; number <= tableLists.size(); ++number) {
        const std::vector<const fd::Object*>& levels = tableLists[number - 1];
        if (number > 1)
            buffer_ += '\n';
        buffer_ += fd::format(ListHeaderFormat, number);
        for (std::size_t level = 1; level <= levels.size(); ++level) {
            auto style = dynamic_cast<const RVCSSListStyle*>(levels[level - 1]);
            std::int64_t kind = style ? style->type() : RVCSSListStyleTypeInherit;
            // The number of the first item; a list without one (0) starts at 1.
            const std::int64_t start = style && style->startingItemNumber() > 1 ? style->startingItemNumber() : 1;
            buffer_ += fd::format(ListLevelFormat, RVCSSListStyle::RTFNumberTypeForLevel(kind),
                                  RVCSSListStyle::RTFNumberTypeForLevel(kind), start,
                                  RVCSSListStyle::listStyleRTFString(kind), templateNumber, level * 720, level * 720);
            // Each level but a list's last takes the next template number.
            if (level < levels.size())
                ++templateNumber;
        }
        buffer_ += fd::format(ListCloseFormat, number);
    }
    // A marker names the lists it starts or, in text read from RTF, the lists it is an item of.
    for (RunStyle& style : styles_) {
        auto lists = style.lists ? style.lists->as<fd::ObjectArray>() : nullptr;
        if (!lists && style.itemLists)
            lists = style.itemLists->as<fd::ObjectArray>();
        if (!lists || !style.marker)
            continue;
        if (auto place = places.find(keyOf(*lists)); place != places.end())
            std::tie(style.listNumber, style.listLevel) = place->second;
    }
    buffer_ += "}\n{\\*\\listoverridetable";
    for (std::uint64_t j = 1; j <= tableLists.size(); ++j)
        buffer_ += fd::format(ListOverrideFormat, j, j);
    buffer_ += "}\n";
    state_.listCount = static_cast<std::int32_t>(tableLists.size() + 1);
}

// MARK: Body

void rtf::RTFWriterPass::writeBody()
{
    const std::u16string& text = attributedString_.string();
    bool paragraphStart = true;
    for (std::size_t run = 0; run < runStyles_.size(); ++run) {
        const RunStyle& style = styles_[runStyles_[run]];
        const fd::Range range = attributedString_.runRangeAt(run);
        std::size_t i = range.location;
        if (paragraphStart) {
            writeParagraphAttributes(style);
            // "\page" and the rule's group stand for the form feed that carries them, as the
            // reader gives it; writing it as well would double it on every read.
            if (text[i] == u'\f' && (style.pageBreak || style.horizontalRule))
                ++i;
        }
        writeFontAttributes(style, range);
        // A list's last paragraph ends with "\pard" after its line feed.
        writeBodyText(buffer_, std::u16string_view(text).substr(i, range.location + range.length - i),
                      state_.previousWasList);
        paragraphStart = range.length > 0 && text[range.location + range.length - 1] == u'\n';
    }
}

} // namespace quill
