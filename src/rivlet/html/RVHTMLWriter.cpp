#include "rivlet/html/RVHTMLWriterBuild.h"

#include "platform/foundation/Memory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quill {

namespace html_writer_detail {

namespace {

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

} // namespace

std::string Build::run()
{
    attachments_.fileName = writer_.fileName();
    attachments_.folders = writer_.folders();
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

} // namespace html_writer_detail

using platform::foundation::AttributedString;
using namespace html_writer_detail;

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

std::string htmlString(const AttributedString& string, bool forPrint, bool applyPageMargins, bool imagesEmbeded,
                       std::string_view fileName, bool forEpub, const RVFolders& folders)
{
    RVHTMLWriter settings(AttributedString(), forPrint, applyPageMargins, imagesEmbeded, std::string(fileName), forEpub);
    settings.setFolders(folders);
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
