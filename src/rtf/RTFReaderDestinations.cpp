// Groups whose text is not body text: the header tables, notes, fields, pictures and the page
// header and footer. Each collects what its group holds and is finished when the group closes,
// so nothing a destination reads can reach past the end of its group.
#include "rtf/RTFReaderParser.h"

#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Unicode.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/text/RVCSSListStyle.h"
#include "rivlet/text/RVLinkAddress.h"
#include "rivlet/attachments/RVTextAttachment.h"

#include <cstdio>

namespace quill {

namespace foundation = platform::foundation;

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10; // only hexadecimal digits are collected
}

// The list kind of a list level: its marker name when it has one ("{decimal}", "{disc}", ...),
// else its number format.
std::int64_t levelKind(std::u16string_view marker, std::int32_t numberFormat)
{
    if (!marker.empty()) {
        static constexpr std::pair<std::u16string_view, RVCSSListStyleType> Markers[] = {
            {u"{decimal", RVCSSListStyleTypeDecimal},         {u"{disc", RVCSSListStyleTypeDisc},
            {u"{circle", RVCSSListStyleTypeCircle},           {u"{diamond", RVCSSListStyleTypeDiamond},
            {u"{square", RVCSSListStyleTypeSquare},           {u"{hyphen", RVCSSListStyleTypeHyphen},
            {u"{check", RVCSSListStyleTypeCheck},             {u"{upper-alpha", RVCSSListStyleTypeUpperAlpha},
            {u"{lower-alpha", RVCSSListStyleTypeLowerAlpha},  {u"{upper-roman", RVCSSListStyleTypeUpperRoman},
            {u"{lower-roman", RVCSSListStyleTypeLowerRoman},
        };
        for (const auto& [name, kind] : Markers) {
            if (marker.find(name) != std::u16string_view::npos)
                return kind;
        }
        return RVCSSListStyleTypeDisc;
    }
    switch (numberFormat) {
    case 0:
        return RVCSSListStyleTypeDecimal;
    case 1:
        return RVCSSListStyleTypeUpperRoman;
    case 2:
        return RVCSSListStyleTypeLowerRoman;
    case 3:
        return RVCSSListStyleTypeUpperAlpha;
    case 4:
        return RVCSSListStyleTypeLowerAlpha;
    default:
        return RVCSSListStyleTypeDisc;
    }
}

// A picture file name as a document may give it: one plain file name, which the document's
// data and image folders are searched for. A path of any kind, "." and ".." are refused, so
// that a document can never make another file part of itself.
bool isPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name) {
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    }
    return true;
}

} // namespace

void RTFReaderParser::startDestination(const RTFControlWord& word)
{
    const RTFDestination parent = current_.destination();
    auto collect = [this](RTFDestination destination) {
        current_.setDestination(destination);
        buffer(destination).clear();
    };
    switch (word.action) {
    case RTFAction::SkipDestination:
        skipCurrentGroup();
        break;
    case RTFAction::DrawingObject:
        current_.setDiscardText(true); // only its "\dpline" matters
        break;
    case RTFAction::FieldResult:
        current_.setLink(true);
        break;
    case RTFAction::ListText:
        current_.setListPrefix(true);
        current_.setDestination(RTFDestination::ListText);
        break;
    case RTFAction::NumberText:
        current_.setListPrefix(true);
        current_.setDestination(RTFDestination::NumberText);
        break;
    case RTFAction::ParagraphNumbering:
        current_.setDestination(RTFDestination::ParagraphNumbering);
        numbering_ = Numbering{};
        break;
    case RTFAction::FontTable:
        collect(RTFDestination::FontTable);
        break;
    case RTFAction::ColorTable:
        current_.setDestination(RTFDestination::ColorTable);
        red_ = green_ = blue_ = -1;
        break;
    case RTFAction::ListTable:
        current_.setDestination(RTFDestination::ListTable);
        listTable_.clear();
        break;
    case RTFAction::LevelMarker:
        collect(RTFDestination::LevelMarker);
        break;
    case RTFAction::PageHeader:
        collect(RTFDestination::PageHeader);
        break;
    case RTFAction::PageFooter:
        collect(RTFDestination::PageFooter);
        break;
    case RTFAction::AnnotationAuthor:
        collect(RTFDestination::AnnotationAuthor);
        break;
    case RTFAction::FieldInstruction:
        collect(RTFDestination::FieldInstruction);
        break;
    case RTFAction::NisusFileName:
        collect(RTFDestination::NisusFileName);
        break;
    case RTFAction::Footnote:
        placePendingAttachment(); // an earlier picture keeps its place
        collect(RTFDestination::Footnote);
        break;
    case RTFAction::Annotation:
        placePendingAttachment();
        collect(RTFDestination::Annotation);
        break;
    case RTFAction::Picture:
        placePendingAttachment();
        picture_ = Picture{};
        picture_.inShape = parent == RTFDestination::ShapePicture;
        current_.setDestination(RTFDestination::Picture);
        break;
    case RTFAction::ShapePicture:
        placePendingAttachment();
        current_.setDestination(RTFDestination::ShapePicture);
        break;
    case RTFAction::NeXTGraphic:
        placePendingAttachment();
        graphic_ = Graphic{};
        collect(RTFDestination::NeXTGraphic);
        break;
    case RTFAction::AnnotationsSidecar:
        current_.setDestination(RTFDestination::AnnotationsSidecar);
        sidecarHex_.clear();
        sidecarRead_ = false;
        break;
    default:
        break;
    }
}

void RTFReaderParser::finishDestination(const KUIRTFReaderState& state)
{
    const RTFDestination destination = state.destination();
    switch (destination) {
    case RTFDestination::FontTable:
        if (!trimmed(foundation::utf8(buffer(destination))).empty())
            finishFontEntry(state); // a last entry without its ";"
        break;
    case RTFDestination::ListTable:
        finishListTable();
        break;
    case RTFDestination::LevelMarker:
        if (!listTable_.empty() && !listTable_.back().empty())
            listTable_.back().back().marker = buffer(destination);
        break;
    case RTFDestination::PageHeader:
    case RTFDestination::PageFooter:
        (destination == RTFDestination::PageHeader ? found_.pageHeader : found_.pageFooter) =
            foundation::utf8(buffer(destination));
        break;
    case RTFDestination::Footnote:
    case RTFDestination::Annotation:
        finishNote(destination == RTFDestination::Footnote);
        break;
    case RTFDestination::AnnotationAuthor:
        author_ = foundation::utf8(buffer(destination));
        break;
    case RTFDestination::FieldInstruction:
        finishFieldInstruction();
        break;
    case RTFDestination::Picture:
        finishPicture();
        break;
    case RTFDestination::NisusFileName:
        picture_.fileInfo = buffer(destination);
        break;
    case RTFDestination::NeXTGraphic:
        finishGraphic();
        break;
    case RTFDestination::AnnotationsSidecar:
        finishAnnotationsSidecar();
        break;
    case RTFDestination::ParagraphNumbering:
        finishNumbering();
        break;
    default:
        break;
    }
    buffer(destination).clear();
}

void RTFReaderParser::tableText(std::string_view raw)
{
    const bool fonts = current_.destination() == RTFDestination::FontTable;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semicolon = raw.find(';', start);
        const std::string_view piece = raw.substr(start, semicolon - start);
        if (fonts && !piece.empty())
            buffer(RTFDestination::FontTable).append(decodeRaw(piece));
        if (semicolon == std::string_view::npos)
            break;
        if (fonts) {
            finishFontEntry(current_);
            // Entries without braces of their own share one state: the next gives its own.
            current_.setFontCharacterSet(KUIRTFReaderState::NoCharacterSet);
        } else {
            finishColorEntry();
        }
        start = semicolon + 1;
    }
}

void RTFReaderParser::finishFontEntry(const KUIRTFReaderState& state)
{
    std::string name = trimmed(foundation::utf8(buffer(RTFDestination::FontTable)));
    buffer(RTFDestination::FontTable).clear();
    const std::int32_t number = state.fontNumber();
    if (number < 0 || number > MaximumFontNumber)
        return;
    if (name == "TimesNewRomanMS")
        name = "TimesNewRomanPSMT";
    // Character sets 0 and 1 and an entry without one take the document's code page; a font
    // named "Symbol" without one is the symbol font.
    std::optional<int> codePage = foundation::codePageForCharset(state.fontCharacterSet());
    if (state.fontCharacterSet() == KUIRTFReaderState::NoCharacterSet && name == "Symbol")
        codePage = foundation::SymbolCodePage;
    fontTable_[number] = FontEntry{std::move(name), codePage};
    fonts_.clear(); // an entry may replace one that a run has used
}

void RTFReaderParser::finishColorEntry()
{
    // An entry that lacks a component (the "auto" entry other programs start with) is empty.
    if (red_ < 0 || green_ < 0 || blue_ < 0) {
        colorTable_.push_back(nullptr);
    } else {
        colorTable_.push_back(std::make_shared<const platform::graphics::UIColor>(
            platform::graphics::UIColor::colorWithRed(red_ / 255.0, green_ / 255.0, blue_ / 255.0)));
    }
    red_ = green_ = blue_ = -1;
}

void RTFReaderParser::finishListTable()
{
    listTypes_.clear();
    numberingList_ = 0;
    for (const std::vector<ListLevel>& list : listTable_) {
        std::vector<RTFListLevel> kinds;
        kinds.reserve(list.size());
        for (const ListLevel& level : list)
            kinds.push_back({levelKind(level.marker, level.numberFormat), level.start});
        listTypes_.push_back(std::move(kinds));
    }
    listTable_.clear();
}

// A paragraph numbered the older way ("{\*\pn\pnlvlbody\pndec ...}", with its marker in
// "\pntext"), in a file or paragraph without "\ls": it becomes an item of a list of the reader's
// own. Paragraphs go on in that list while its first level keeps its kind; a paragraph with
// "\ls" belongs to that list instead.
void RTFReaderParser::finishNumbering()
{
    const Numbering numbering = numbering_;
    if (numbering.continued || current_.listID() != 0 || current_.destination() != RTFDestination::Body)
        return;
    const RTFListLevel level{numbering.kind.value_or(numbering.levelKind), numbering.start};
    const auto depth = static_cast<std::size_t>(numbering.level) + 1;
    if (numberingList_ == 0 || (depth == 1 && listTypes_[numberingList_ - 1].front().kind != level.kind)) {
        listTypes_.emplace_back();
        numberingList_ = static_cast<std::uint32_t>(listTypes_.size());
    }
    std::vector<RTFListLevel>& levels = listTypes_[numberingList_ - 1];
    if (levels.size() < depth)
        levels.resize(depth, level);
    levels[depth - 1] = level;
    current_.setListID(numberingList_);
    selectListLevel(numbering.level);
}

void RTFReaderParser::finishNote(bool footnote)
{
    std::u16string& text = buffer(footnote ? RTFDestination::Footnote : RTFDestination::Annotation);
    // The space that follows the note's number mark.
    if (!text.empty() && text.front() == u' ')
        text.erase(0, 1);
    if (text.empty())
        return;
    auto attachment = std::make_shared<RVObjectTextAttachment>();
    RVHTMLAttributeMap attributes;
    attributes[std::string(RVAttachmentTypeKey)] = footnote ? "footnote" : "annotation";
    if (!footnote)
        attributes[std::string(RVAnnotationAuthorKey)] = author_;
    attachment->setAttributes(std::move(attributes));
    attachment->setContents(foundation::Data(foundation::utf8(text)));
    pendingAttachment_ = std::move(attachment);
    pendingKind_ = PendingKind::Note;
}

void RTFReaderParser::finishFieldInstruction()
{
    const std::string instruction = trimmed(foundation::utf8(buffer(RTFDestination::FieldInstruction)));
    static constexpr std::string_view Hyperlink = "HYPERLINK";
    if (instruction.compare(0, Hyperlink.size(), Hyperlink) != 0)
        return; // INDEX and every other field give no link
    std::string_view rest = std::string_view(instruction).substr(Hyperlink.size());
    bool bookmark = false;
    std::string target;
    while (!rest.empty()) {
        while (!rest.empty() && isSpace(rest.front()))
            rest.remove_prefix(1);
        if (rest.empty())
            break;
        if (rest.front() == '\\') {
            // A switch; "\l" names a bookmark of the document.
            bookmark = bookmark || rest.substr(0, 2) == "\\l";
            std::size_t end = 1;
            while (end < rest.size() && !isSpace(rest[end]))
                ++end;
            rest.remove_prefix(end);
            continue;
        }
        if (rest.front() == '"') {
            const std::size_t close = rest.find('"', 1);
            target = std::string(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        } else {
            std::size_t end = 0;
            while (end < rest.size() && !isSpace(rest[end]))
                ++end;
            target = std::string(rest.substr(0, end));
        }
        break;
    }
    if (target.empty() || !isAllowedLinkAddress(target))
        return; // the field's text stays, without a link
    if (bookmark)
        target.insert(0, "#");
    if (std::optional<foundation::URL> url = foundation::URL::URLWithString(target))
        linkURL_ = std::make_shared<const foundation::URL>(std::move(*url));
}

void RTFReaderParser::finishPicture()
{
    // A Windows metafile is not an image that this program can show.
    if (picture_.type == "wmetafile")
        return;
    std::string data = std::move(picture_.binary);
    if (data.empty()) {
        const std::string& hex = picture_.hex;
        data.reserve(hex.size() / 2);
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) // an odd last digit is ignored
            data.push_back(static_cast<char>(hexDigit(hex[i]) * 16 + hexDigit(hex[i + 1])));
    }
    if (data.empty())
        return;
    auto attachment = std::make_shared<RVImageTextAttachment>();
    attachment->setContents(foundation::Data(std::move(data)));
    const double widthGoal = picture_.widthGoal.value_or(100);
    const double heightGoal = picture_.heightGoal.value_or(100);
    if (picture_.inShape) {
        // Goals in twips.
        attachment->setDisplaySize(RVTextAttachment::Size{widthGoal / 20, heightGoal / 20});
        attachment->setOriginalDisplaySize(RVTextAttachment::Size{widthGoal, heightGoal});
        attachment->setOriginalSize(RVTextAttachment::Size{static_cast<double>(picture_.width.value_or(0)),
                                                           static_cast<double>(picture_.height.value_or(0))});
        attachment->setFileInfo(foundation::utf8(picture_.fileInfo));
        attachment->setFileType(picture_.type);
    } else {
        // Goals in twelfths of a point. The kind goes by the data, not by the picture's word:
        // this program has always named every such picture "\jpegblip".
        attachment->setDisplaySize(RVTextAttachment::Size{widthGoal / 12, heightGoal / 12});
        if (picture_.wrap)
            attachment->setWrapAlignment(*picture_.wrap);
        const std::string_view bytes = *attachment->contents();
        attachment->setFileType(bytes.starts_with("\xFF\xD8") ? "jpegblip" : "pngblip");
    }
    pendingAttachment_ = std::move(attachment);
    pendingKind_ = PendingKind::Image;
    picture_ = Picture{};
}

void RTFReaderParser::finishGraphic()
{
    const std::string name = trimmed(foundation::utf8(buffer(RTFDestination::NeXTGraphic)));
    if (!isPlainFileName(name))
        return;
    std::optional<foundation::URL> url =
        foundation::URL::URLWithString(foundation::percentEncode(name, foundation::URLCharacterSet::Component));
    if (!url)
        return;
    auto attachment = std::make_shared<RVTextAttachment>();
    attachment->setContentURL(std::move(url));
    attachment->setDisplaySize(RVTextAttachment::Size{static_cast<double>(graphic_.width),
                                                      static_cast<double>(graphic_.height)});
    pendingAttachment_ = std::move(attachment);
    pendingKind_ = PendingKind::File;
}

void RTFReaderParser::finishAnnotationsSidecar()
{
    // Only for a named document; KUIRTFReader saves the bytes beside the documents.
    std::string hex = std::move(sidecarHex_);
    sidecarHex_.clear();
    if (!documentName_ || documentName_->empty())
        return;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) // an odd last digit is ignored
        bytes.push_back(static_cast<char>(hexDigit(hex[i]) * 16 + hexDigit(hex[i + 1])));
    found_.annotations = std::move(bytes);
}

} // namespace quill
