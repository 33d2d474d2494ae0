/*
 * Turns an attributed string into HTML, either a fragment with inline styles or a document whose
 * styles are gathered as classes in its head. RVHTMLWriter holds the string and options and keeps
 * the results; a Build made for one run does the work. It cuts the text into paragraphs, adjusts
 * the open lists, writes each paragraph's element and fills it with links, spans and escaped text.
 * The output buffer and the open lists, link and span are shared by its methods, so closing order
 * matters: span, then link, then paragraph. The head is made last, when all classes are known.
 */
#include "rivlet/RVHTMLWriter.h"

#include "platform/foundation/Escape.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/URL.h"
#include "rivlet/NSAttributedStringHTML.h"
#include "rivlet/NSAttributedStringRivlet.h"
#include "rivlet/NSDictionaryRivlet.h"
#include "rivlet/RVAttributeNames.h"
#include "rivlet/RVHTMLAttachmentWriting.h"
#include "rivlet/UIColorHTML.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>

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
// U+2028 in UTF-8. Its first byte also begins many other characters, so writeText compares all
// three bytes before it writes a line break.
constexpr std::string_view LineSeparator = "\xE2\x80\xA8";

// The result points into the dictionary, so it is valid only as long as the dictionary lives
// unchanged; null means the attribute is absent.
const AttributeValue* find(const AttributeDictionary& attributes, std::string_view name)
{
    auto found = attributes.find(name);
    return found == attributes.end() ? nullptr : &found->second;
}

// An absent attribute is false, a number counts by its value, and a value of another kind is true
// by being there.
bool isTrue(const AttributeValue* value) { return value && (value->isNumber() ? value->boolValue() : true); }

// Whether `name` can stand as an attribute name as written: a name read from elsewhere that
// holds a quote, "=", ">" or a space would otherwise become markup of its own.
bool isSafeAttributeName(std::string_view name)
{
    if (name.empty())
        return false;
    // The parameter is unsigned char because std::isalnum is undefined for negative values, which
    // a plain char can hold for bytes from 0x80 up.
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == ':' || c == '.';
    });
}

// The lists a paragraph stands in, outermost first, so that back() is the list its item belongs
// to. Without the attribute, or when its value is not an array, the result is empty; entries that
// are not list styles are skipped.
std::vector<ListPtr> listsOf(const AttributeDictionary& attributes)
{
    std::vector<ListPtr> lists;
    const AttributeValue* value = find(attributes, RVTextIsListAttribute);
    if (auto array = value ? value->as<ObjectArray>() : nullptr) {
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
    // The element decides how the list is marked up, the type goes into its list-style. Kinds
    // without a case of their own are written as a disc list.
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

// A stretch of the text in UTF-16 units, without the newline that ends it; length 0 is an empty
// paragraph.
struct Paragraph {
    std::size_t start = 0;
    std::size_t length = 0;
};

// Appends the UTF-8 form of UTF-16 text, lone surrogates as U+FFFD.
void appendUTF8(std::string& out, std::u16string_view text)
{
    // One byte per unit is the least the text can need, so ASCII text causes at most one
    // allocation here.
    out.reserve(out.size() + text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] < 0x80) {
            out += static_cast<char>(text[i++]);
            continue;
        }
        // decodeUtf16 moves i past what it read, two units for a surrogate pair, which is what
        // lets the loop end.
        platform::foundation::appendUtf8(out, platform::foundation::decodeUtf16(text, i));
    }
}

// The object an attribute holds, without taking a reference to it; null for other values.
const Object* objectOf(const AttributeValue* value)
{
    const ObjectPtr* object = value ? std::get_if<ObjectPtr>(&value->storage()) : nullptr;
    return object ? object->get() : nullptr;
}

// Text derived from attribute objects, computed once per value: the same object is found by its
// pointer, an equal object held elsewhere by value.
template <class Entry>
class ObjectCache {
public:
    template <class Compute>
    const Entry& get(const Object* object, Compute compute)
    {
        // Neighbouring runs mostly share their object, so the last answer is tried before any
        // hashing. last_ is tested first because a null object is a valid key and equals the
        // initial lastObject_.
        if (last_ && object == lastObject_)
            return *last_;
        lastObject_ = object;
        if (auto found = byPointer_.find(object); found != byPointer_.end())
            return *(last_ = found->second);
        const Entry* entry = nullptr;
        // Equal objects must have equal hashes for this to find them; a different object with the
        // same hash is told apart by isEqual below.
        std::size_t hash = object ? object->hash() : 0;
        if (object) {
            auto [first, last] = byValue_.equal_range(hash);
            for (auto it = first; it != last && !entry; ++it) {
                if (it->second.first->isEqual(*object))
                    entry = it->second.second;
            }
        }
        // A null object is cached by pointer only, so all lookups without an object share the
        // result computed first. The compute function must therefore depend on nothing but the
        // object and settings that stay fixed during the run.
        if (!entry) {
            entry = &entries_.emplace_back(compute());
            if (object)
                byValue_.emplace(hash, std::pair(object, entry));
            // An object found by value is also entered by pointer, so its next lookup needs no
            // comparison.
            byPointer_.emplace(object, entry);
        }
        return *(last_ = entry);
    }

private:
    // A deque, because the maps and the callers hold pointers and references to entries, and
    // emplace_back on a deque leaves these valid where a vector would move its elements.
    std::deque<Entry> entries_;
    const Object* lastObject_ = nullptr;
    const Entry* last_ = nullptr;
    // The keys are not owned: the attributed string has to keep the objects alive and unchanged
    // while the cache is used.
    std::unordered_map<const Object*, const Entry*> byPointer_;
    std::unordered_multimap<std::size_t, std::pair<const Object*, const Entry*>> byValue_;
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
    // Counted from 1, as the number goes into the class name; position n belongs to styles[n - 1].
    std::unordered_map<std::string, std::size_t> positions;
};

// One run of the writer: the state that lives only while the output is built.
class Build {
public:
    // Only references are stored, so the writer and the string must outlive the object.
    // RVHTMLWriter::build keeps to this by using it as a temporary.
    Build(const RVHTMLWriter& writer, const AttributedString& string, bool fragment)
        : writer_(writer), string_(string), text_(string.string()), fragment_(fragment)
    {
    }

    std::string run();

private:
    void writeParagraph(std::size_t index);
    void writeRuns(const Paragraph& paragraph, const RVHTMLAttributes::Map& paragraphAttributes, bool listItem,
                   bool singleFont);
    void writeTextRun(const AttributeDictionary& attributes, Range range, bool singleFont,
                      const RVHTMLAttributes::Map& paragraphAttributes);
    void openLink(const AttributeDictionary& attributes, std::size_t index, const Paragraph& paragraph);
    void closeLink();
    void closeSpan();
    void closeLists(const ListPtr& current, bool endOfAll);
    void openLists(const std::vector<ListPtr>& lists, std::size_t start);
    std::string listOpeningTag(const RVCSSListStyle& list, std::size_t start);

    const std::string& fontCSS(const AttributeDictionary& attributes);
    std::string fontCSSAt(std::size_t index);
    const ParagraphStyleInfo& paragraphStyleInfo(const AttributeDictionary& attributes);
    std::string runStyle(const AttributeDictionary& attributes, bool singleFont);
    const AttributeDictionary& attributesAt(std::size_t index) const { return string_.attributesAtIndex(index); }
    std::string classFor(std::string_view tag, const std::string& css);
    void writeStyle(std::string_view tag, const std::string& css);
    void writeAttributes(const std::vector<Attribute>& attributes);
    void writeText(std::u16string_view text);
    std::string documentHead() const;

    const RVHTMLWriter& writer_;
    const AttributedString& string_;
    const std::u16string& text_;
    const bool fragment_;
    // Filled completely before the first paragraph is written. writeParagraph may replace an entry
    // but never adds one, so references to entries stay valid.
    std::vector<Paragraph> paragraphs_;
    std::string out_;
    // Lists whose opening tag is in the output and whose closing tag is not, outermost first. They
    // are compared by pointer, so two equal list styles are still two lists.
    std::vector<ListPtr> openLists_;
    // The lists of the paragraph written last; empty at the start, after a paragraph outside lists
    // and after a break or rule. openLists then opens every list of the item.
    std::vector<ListPtr> previousLists_;
    // The range of the link whose <a> is open. It can reach beyond the current paragraph, although
    // the element itself is closed there.
    std::optional<Range> openLink_;
    std::optional<std::string> openSpan_; // the opening tag of the open span ("" for bare text)
    HTMLAttachmentContext attachments_;
    // One StyleList per element name. std::less<> allows lookup by string_view without making a
    // string, and the map's order fixes the order of the rules in the head.
    std::map<std::string, StyleList, std::less<>> styleLookup_;
    ObjectCache<std::string> fontCSS_;
    ObjectCache<std::string> foregroundCSS_;
    ObjectCache<std::string> backgroundCSS_;
    ObjectCache<ParagraphStyleInfo> paragraphStyles_;
    std::string utf8_; // scratch for writeText
    bool wroteTab_ = false;
};

// To be called once per object, since it moves the output away and leaves the lists and styles of
// this run behind.
std::string Build::run()
{
    attachments_.fileName = writer_.fileName();
    attachments_.forPrint = writer_.forPrint();
    attachments_.forEPub = writer_.forEPub();
    // The markup is usually somewhat longer than the UTF-8 text.
    out_.reserve(text_.size() + text_.size() / 2);

    // Paragraphs end at every "\n" and every "\r"; a last empty paragraph is not written.
    std::size_t start = 0;
    // For "a\r\nb" this gives {0,1}, {2,0} and {3,1}: the pair counts as two ends with an empty
    // paragraph between them. "a\n" gives only {0,1}, because nothing follows its newline.
    for (std::size_t i = 0; i < text_.size(); ++i) {
        if (text_[i] == u'\n' || text_[i] == u'\r') {
            paragraphs_.push_back({start, i - start});
            start = i + 1;
        }
    }
    if (start < text_.size())
        paragraphs_.push_back({start, text_.size() - start});

    for (std::size_t i = 0; i < paragraphs_.size(); ++i)
        writeParagraph(i);

    // Close what is still open, innermost first.
    while (!openLists_.empty()) {
        out_ += format("</%@>\n", listTag(*openLists_.back()).first);
        openLists_.pop_back();
        // An inner list stands inside an item of the next outer one, and that item's end tag was
        // left out when the inner list followed, so it is written here.
        if (!openLists_.empty())
            out_ += "</li>";
    }
    if (fragment_)
        return std::move(out_);
    // Must come after the paragraphs: classFor and writeText record the classes and the tab rule
    // that the head lists.
    std::string document = documentHead();
    constexpr std::string_view end = "</body>\n</html>\n";
    document.reserve(document.size() + out_.size() + end.size());
    document += out_;
    document += end;
    return document;
}

// Writes one paragraph in fixed steps: breaks and rules first, then lists to close, lists to open,
// the element with its attributes, its runs and its end tag. The early returns handle paragraphs
// that get no element of their own.
void Build::writeParagraph(std::size_t index)
{
    const Paragraph& paragraph = paragraphs_[index];
    const bool last = index + 1 == paragraphs_.size();
    const std::optional<std::size_t> next = last ? std::nullopt : std::optional(paragraphs_[index + 1].start);
    // An empty paragraph is read at its newline, which carries the paragraph's attributes.
    const Range whole{paragraph.start, std::max<std::size_t>(paragraph.length, 1)};
    const AttributeDictionary& attributes = attributesAt(paragraph.start);

    // attribute() reports how far the font at the paragraph's start reaches within the paragraph.
    // If that is all of it, the element carries the font and the spans leave it out.
    Range fontRange{paragraph.start, 0};
    string_.attribute(kCTFontAttributeName, paragraph.start, &fontRange, whole);
    const bool singleFont = fontRange.location == whole.location && fontRange.length >= whole.length;

    const bool pageBreak = isTrue(find(attributes, RVPageBreakAttribute));
    if (pageBreak || isTrue(find(attributes, RVHorizontalRuleStyleAttribute))) {
        if (pageBreak)
            out_ += writer_.forPrint() ? R"(<div style="page-break-before:always;"></div>)"
                                       : R"(<hr class="vellumix-pagebreak" style='page-break-before:always;'/>)";
        else // The documented form ends in a lone double quote, which made every rule a parse
             // error when read back; the element is written without it.
            out_ += writer_.forEPub() ? "<hr/>" : R"(<hr id="horizontalLine" noshade color="#000000" size="0.5">)";
        // The next list item after a break opens all its lists anew, as openLists takes an empty
        // previousLists_ to mean.
        previousLists_.clear();
        // RTF gives a break as one form feed that the paragraph's own text follows; that text
        // is written as a paragraph of its own, not lost.
        if (paragraph.length > 1 && text_[paragraph.start] == u'\f') {
            // The entry is shortened by the form feed and written again, so the rest is read with
            // the attributes at its own start. Each such call drops one unit, which bounds the
            // recursion.
            paragraphs_[index] = {paragraph.start + 1, paragraph.length - 1};
            writeParagraph(index);
        }
        return;
    }

    const std::vector<ListPtr> lists = listsOf(attributes);
    const ListPtr current = lists.empty() ? nullptr : lists.back();
    const bool field = find(attributes, RVFieldAttribute) != nullptr;
    const bool endOfList = find(attributes, RVTextEndOfListAttribute) != nullptr;
    const bool endOfAll = find(attributes, RVTextEndOfAllOpenedLists) != nullptr;
    const bool empty = paragraph.length == 0;
    const bool listItem = current && field;

    const ParagraphStyleInfo& style = paragraphStyleInfo(attributes);
    std::string css;
    // Inside a list the paragraph settings are left out here, because listOpeningTag puts those of
    // the list's first item on the list element.
    if (lists.empty())
        css = style.css;
    if (singleFont)
        css += fontCSS(attributes);

    // An empty line takes the font of the paragraph that follows it, so its height fits that text;
    // the last paragraph falls back to its own style.
    auto writeEmptyParagraph = [&] {
        writeStyle("div", next ? fontCSSAt(*next) : css);
        out_ += "<br/></div>";
    };

    if (!lists.empty() && !field && empty) {
        // A list paragraph without marker or text: an empty line that keeps the lists open.
        writeEmptyParagraph();
        previousLists_ = lists;
        return;
    }
    // Runs before openLists, so that a list which ended is closed before a new one opens beside
    // it. A paragraph in a list but without a marker also asks for closing, though closeLists
    // stops at once if its list is the innermost open one.
    if (openLists_.size() > lists.size() || endOfList || (!lists.empty() && !field))
        closeLists(current, endOfAll);
    if (listItem)
        openLists(lists, paragraph.start);

    if (empty && !listItem) {
        writeEmptyParagraph();
        previousLists_ = lists;
        return;
    }

    std::string tag = listItem ? "li" : writer_.paragraphTagName();
    // Only levels 1 to 6 have an HTML element. A valid level replaces whatever tag was chosen
    // above, and the later test for "li" then sees the heading tag.
    if (std::int64_t level = headerLevel(attributes); level >= 1 && level <= 6)
        tag = format("h%d", level);

    // Custom HTML attributes that span the whole paragraph belong to its element.
    RVHTMLAttributes::Map paragraphAttributes;
    std::vector<Attribute> elementAttributes;
    if (auto custom = HTMLAttributesAtIndex(string_, paragraph.start)) {
        for (const auto& [name, value] : custom->attributes()) {
            Range range = rangeOfHTMLAttribute(string_, name, paragraph.start);
            // For a paragraph at 10 with length 5, an attribute over 8 to 20 qualifies, while one
            // over 10 to 13 is left to the spans. style, class and dir are kept out because this
            // method writes them itself, and an element must not carry an attribute twice.
            if (range.location <= paragraph.start && range.location + range.length >= paragraph.start + paragraph.length &&
                name != "style" && name != "class" && name != "dir") {
                // Handed on to writeTextRun, which leaves these names out of the spans.
                paragraphAttributes.emplace(name, value);
                elementAttributes.emplace_back(name, value);
            }
        }
    }
    if (style.present) {
        // Direction 0 writes no attribute, so the paragraph takes its direction from its
        // surroundings.
        if (style.baseWritingDirection == -1)
            elementAttributes.emplace_back("dir", "auto");
        else if (style.baseWritingDirection == 1)
            elementAttributes.emplace_back("dir", "rtl");
    }
    if (fragment_) {
        if (!css.empty())
            elementAttributes.emplace_back("style", css);
    } else if (!css.empty()) {
        // The class is asked for under the final tag, since its rule in the head is bound to that
        // element name.
        elementAttributes.emplace_back("class", classFor(tag, css));
    }
    out_ += "<" + tag;
    writeAttributes(elementAttributes);
    out_ += ">";

    writeRuns(paragraph, paragraphAttributes, listItem, singleFont);

    // HTML lets the end tag of li be left out. It is omitted when the next paragraph is in a list,
    // because a nested list opened there has to stand inside this item.
    if (tag != "li")
        out_ += "</" + tag + ">";
    else if (!next || listsOf(attributesAt(*next)).empty())
        out_ += "</li>";
    // writeRuns wrote nothing for an empty item, so a line break gives it height; before another
    // paragraph it sits in a div with that paragraph's font.
    if (listItem && empty) {
        if (next) {
            writeStyle("div", fontCSSAt(*next));
            out_ += "<br/></div>";
        } else {
            out_ += "<br/>";
        }
    }
    previousLists_ = lists;
}

// Closes open lists from the innermost outwards, stopping at the current list; one list per
// paragraph unless the paragraph ends all open lists.
void Build::closeLists(const ListPtr& current, bool endOfAll)
{
    // With lists A and B open and A current, B is closed and A stays. With no current list and
    // endOfAll set, both are closed.
    while (!openLists_.empty() && openLists_.back() != current) {
        out_ += format("</%@>", listTag(*openLists_.back()).first);
        openLists_.pop_back();
        if (!endOfAll)
            break;
    }
}

void Build::openLists(const std::vector<ListPtr>& lists, std::size_t start)
{
    // After a paragraph outside lists every list of the item is opened. Otherwise a list is opened
    // only if it is not open yet and its text starts at this very paragraph.
    const bool all = previousLists_.empty();
    for (const ListPtr& list : lists) {
        if (!all && std::find(openLists_.begin(), openLists_.end(), list) != openLists_.end())
            continue;
        if (!all && rangeOfTextList(string_, list.get(), start).location != start)
            continue;
        out_ += listOpeningTag(*list, start);
        // Appended in the order of the nesting, which keeps the innermost list at the back for
        // closeLists.
        openLists_.push_back(list);
    }
}

std::string Build::listOpeningTag(const RVCSSListStyle& list, std::size_t start)
{
    auto [element, typeName] = listTag(list);
    // The first item's paragraph settings with both indents at 0; the head indent sets the
    // list's width and padding.
    std::optional<RivletParagraphStyle> style = paragraphStyle(attributesAt(start));
    // Read before the indents are set to 0 below. The style is a copy, so the string's own
    // paragraph style keeps its indents.
    const double h = style ? style->headIndent() : 0;
    std::string paragraphCSS;
    if (style) {
        style->setHeadIndent(0);
        style->setFirstLineHeadIndent(0);
        paragraphCSS = style->cssStyleRepresentation().value_or("");
    }
    const double scale = writer_.textScale();
    // For a head indent of 36 and a scale of 1 this is -36/54 * 56 * 4/100 + 90, about 88.5
    // percent, with 56px of padding. Without an indent it is 90 percent and 20px.
    const double width = (h / -54) * ((h + 20) / scale) * 4 / 100 + 90;
    std::string css = format("list-style:%@;%@;width:%f%%;", typeName, paragraphCSS, width);
    if ((h + 20) / scale > 0)
        css += format("padding-left:%.0fpx;", (h + 20) / scale);
    std::string tag = "<" + std::string(element);
    if (fragment_)
        tag += " style=\"" + escapeHTMLAttribute(css) + "\">";
    else
        tag += " class=\"" + escapeHTMLAttribute(classFor(element, css)) + "\">";
    return tag;
}

// `singleFont`: the paragraph's text has one font, which its element's style carries.
void Build::writeRuns(const Paragraph& paragraph, const RVHTMLAttributes::Map& paragraphAttributes, bool listItem,
                      bool singleFont)
{
    if (paragraph.length == 0)
        return;
    // Unlike the range in writeParagraph this one excludes the newline, which must not reach
    // writeText.
    const Range whole{paragraph.start, paragraph.length};

    string_.enumerateAttributesInRange(whole, 0, [&](const AttributeDictionary& attributes, Range range, bool&) {
        // The item element shows its own marker; the U+FEFF that stands for an RTF list text,
        // written as well, would come back as text on every read.
        if (listItem && find(attributes, RVFieldAttribute) &&
            std::u16string_view(text_).substr(range.location, range.length).find_first_not_of(u'\uFEFF') ==
                std::u16string_view::npos)
            return;
        if (const AttributeValue* attachment = find(attributes, NSAttachmentAttributeName)) {
            // Attachments stand outside link markup; the link opens again at the next text run.
            closeLink();
            out_ += attachmentHTML(*attachment, attributes, attachments_);
            return;
        }
        // Tried again at each run while no link is open, which is how a link resumes after an
        // attachment. The span must be closed first, or the <a> would start inside it and end
        // outside.
        if (!openLink_ && (find(attributes, RVLinkAttribute) || find(attributes, RVAnchorAttribute))) {
            closeSpan();
            openLink(attributes, range.location, paragraph);
        }
        writeTextRun(attributes, range, singleFont, paragraphAttributes);
        // Closing right at the link's end lets a link that begins with the next run get an element
        // of its own.
        if (openLink_ && range.location + range.length >= openLink_->location + openLink_->length)
            closeLink();
    });
    // A link never reaches past its paragraph's element.
    closeLink();
}

void Build::openLink(const AttributeDictionary& attributes, std::size_t index, const Paragraph& paragraph)
{
    std::vector<Attribute> linkAttributes;
    Range range{Range::NotFound, 0};
    std::shared_ptr<const URL> url;
    // A link's range comes first, and the anchor's is used only if no link was found. With
    // neither, nothing is written and openLink_ stays empty.
    if (find(attributes, RVLinkAttribute))
        range = rangeOfLinkAtIndex(string_, index, &url);
    const AttributeValue* anchor = find(attributes, RVAnchorAttribute);
    if (range.location == Range::NotFound && anchor && anchor->string()) {
        // The anchor's own runs around this index: another anchor of the same name elsewhere
        // must not decide where this one ends.
        string_.attribute(RVAnchorAttribute, index, &range, Range{paragraph.start, paragraph.length});
    }
    if (range.location == Range::NotFound)
        return;
    // A run that is only an anchor has no URL and becomes an <a> with just a name.
    if (url)
        linkAttributes.emplace_back("href", url->absoluteString());
    if (anchor && anchor->string())
        linkAttributes.emplace_back("name", *anchor->string());
    if (auto custom = HTMLAttributesAtIndex(string_, index)) {
        for (const auto& [name, value] : custom->attributes()) {
            Range own = rangeOfHTMLAttribute(string_, name, index);
            // A custom attribute belongs to the link only if it covers exactly the same range;
            // writeTextRun makes the same comparison to avoid writing it again on the span. href
            // and name are already set from the link and the anchor.
            if (own.location == range.location && own.length == range.length && name != "href" && name != "name")
                linkAttributes.emplace_back(name, value);
        }
    }
    out_ += "<a";
    writeAttributes(linkAttributes);
    out_ += ">";
    openLink_ = range;
}

// Closes the span in any case, and the link only if one is open. Callers rely on the first part to
// end spans at attachments and at the paragraph's end.
void Build::closeLink()
{
    closeSpan();
    if (!openLink_)
        return;
    out_ += "</a>";
    openLink_.reset();
}

void Build::writeTextRun(const AttributeDictionary& attributes, Range range, bool singleFont,
                         const RVHTMLAttributes::Map& paragraphAttributes)
{
    std::vector<Attribute> spanAttributes;
    // With fragments the string is the CSS itself, otherwise the name of a class that runStyle has
    // already registered.
    if (std::string style = runStyle(attributes, singleFont); !style.empty())
        spanAttributes.emplace_back(fragment_ ? "style" : "class", std::move(style));
    if (auto custom = find(attributes, RVCustomAttributesAttribute)) {
        if (auto html = custom->as<RVHTMLAttributes>()) {
            for (const auto& [name, value] : html->attributes()) {
                // The writer sets style and class itself, and the paragraph's element already
                // carries the names in paragraphAttributes.
                if (name == "style" || name == "class" || paragraphAttributes.count(name))
                    continue;
                if (openLink_) {
                    Range own = rangeOfHTMLAttribute(string_, name, range.location);
                    if (own.location == openLink_->location && own.length == openLink_->length)
                        continue;
                }
                spanAttributes.emplace_back(name, value);
            }
        }
    }
    // Neighbouring runs that look alike share one span (a list marker and its item text differ
    // only in attributes HTML does not carry), so that a second cycle writes the same markup.
    std::string tag;
    if (!spanAttributes.empty()) {
        // writeAttributes appends to out_, so out_ is exchanged with the empty tag while the
        // span's tag is built and exchanged back afterwards. Nothing between the two swaps may
        // write real output.
        std::swap(tag, out_);
        out_ += "<span";
        writeAttributes(spanAttributes);
        out_ += ">";
        std::swap(tag, out_);
    }
    // The opening tag serves as the key for "looks alike". Plain text has the empty tag, so two
    // plain runs in a row continue without markup, and a styled run after them starts its span
    // here.
    if (!openSpan_ || *openSpan_ != tag) {
        closeSpan();
        out_ += tag;
        openSpan_ = std::move(tag);
    }
    writeText(std::u16string_view(text_).substr(range.location, range.length));
}

void Build::closeSpan()
{
    // An empty string means plain text is being written and has no end tag; no value at all means
    // no run is open.
    if (openSpan_ && !openSpan_->empty())
        out_ += "</span>";
    openSpan_.reset();
}

const std::string& Build::fontCSS(const AttributeDictionary& attributes)
{
    // Keyed by the font object, so a font used by many runs is turned into CSS once. The reference
    // stays valid for the life of the Build.
    return fontCSS_.get(objectOf(find(attributes, kCTFontAttributeName)), [&] {
        auto descriptor = fontDescriptor(attributes);
        if (!descriptor)
            return std::string();
        // For print, 2 points are taken off before scaling: size 14 at a scale of 2 gives (14 - 2)
        // / 2 = 6.
        double size = descriptor->pointSize() - (writer_.forPrint() ? 2 : 0);
        descriptor->setPointSize(size / writer_.textScale());
        return descriptor->cssStyleRepresentation();
    });
}

std::string Build::fontCSSAt(std::size_t index)
{
    // A paragraph start can never lie past the text, but the check keeps attributesAt from being
    // asked for an index outside it.
    return index < text_.size() ? fontCSS(attributesAt(index)) : std::string();
}

const ParagraphStyleInfo& Build::paragraphStyleInfo(const AttributeDictionary& attributes)
{
    return paragraphStyles_.get(objectOf(find(attributes, kCTParagraphStyleAttributeName)), [&] {
        ParagraphStyleInfo info;
        if (auto style = paragraphStyle(attributes)) {
            info.present = true;
            info.css = style->cssStyleRepresentation().value_or("");
            info.baseWritingDirection = style->baseWritingDirection();
        }
        return info;
    });
}

// The style (fragments) or class of a run's span, from its font (unless the paragraph has one
// font), spacing, colours, decoration and vertical alignment; empty when there is none.
std::string Build::runStyle(const AttributeDictionary& attributes, bool singleFont)
{
    std::string css;
    if (!singleFont)
        css += fontCSS(attributes);
    // Infinity and NaN are excluded because they have no form that CSS accepts as a length.
    if (double kern = kerning(attributes); kern != 0 && std::isfinite(kern))
        css += format("letter-spacing:%.0fpx;", kern);
    if (const AttributeValue* color = find(attributes, kCTForegroundColorAttributeName)) {
        css += foregroundCSS_.get(objectOf(color), [&] {
            auto hex = RVHexStringFromRVColor(foregroundColor(attributes));
            return hex ? format("color:#%@;", *hex) : std::string();
        });
    }
    css += backgroundCSS_.get(objectOf(find(attributes, NSBackgroundColorAttributeName)), [&] {
        auto background = backgroundColor(attributes);
        auto hex = background ? RVHexStringFromRVColor(*background) : std::nullopt;
        // White is taken as the page's own background and left out, as is a colour without a hex
        // form.
        return hex && *hex != "ffffff" ? format("background-color:#%@;", *hex) : std::string();
    });
    // The two decorations exclude each other here, and underline wins when a run has both.
    if (find(attributes, kCTUnderlineStyleAttributeName))
        css += "text-decoration:underline;";
    else if (isStrikethrough(attributes))
        css += "text-decoration:line-through;";
    if (const AttributeValue* superscript = find(attributes, kCTSuperscriptAttributeName)) {
        const std::int64_t value = superscript->isNumber() ? superscript->integerValue() : 0;
        // 1 is raised and -1 lowered; other numbers, and values that are not numbers, give the
        // baseline.
        css += value == 1 ? "vertical-align:super;" : value == -1 ? "vertical-align:sub;" : "vertical-align:baseline;";
    }
    if (css.empty() || fragment_)
        return css;
    // Registering the same CSS again returns the same class, so equal runs get equal tags and can
    // share a span.
    return classFor("span", css);
}

std::string Build::classFor(std::string_view tag, const std::string& css)
{
    auto list = styleLookup_.find(tag);
    if (list == styleLookup_.end())
        list = styleLookup_.emplace(std::string(tag), StyleList()).first;
    // The number is used only if the CSS is new. The first two styles of span become s1 and s2,
    // and the first one met again is still s1.
    auto [position, added] = list->second.positions.try_emplace(css, list->second.styles.size() + 1);
    if (added)
        list->second.styles.push_back(css);
    // Only the first letter is used, so h1 and h2 can both have a class "h1". They do not clash,
    // because the head writes the rules as h1.h1 and h2.h1.
    std::string name(tag.substr(0, 1));
    name += std::to_string(position->second);
    return name;
}

// "<div" with the paragraph CSS as a style or class, and ">".
void Build::writeStyle(std::string_view tag, const std::string& css)
{
    // Only the opening tag is written; the caller adds the content and the end tag.
    out_ += "<" + std::string(tag);
    if (fragment_)
        out_ += " style=\"" + escapeHTMLAttribute(css) + "\">";
    else
        out_ += " class=\"" + escapeHTMLAttribute(classFor(tag, css)) + "\">";
}

void Build::writeAttributes(const std::vector<Attribute>& attributes)
{
    for (const auto& [name, value] : attributes) {
        // A name cannot be escaped the way a value can, so an attribute whose name fails the test
        // is dropped together with its value.
        if (!isSafeAttributeName(name))
            continue;
        out_ += " " + name + "=\"" + escapeHTMLAttribute(value) + "\"";
    }
}

// Text content: escaped as HTML text; tabs in white-space spans, two spaces in a row as a space
// and a no-break space, line separators as line breaks.
void Build::writeText(std::u16string_view text)
{
    // The UTF-8 form is well formed (lone surrogates become U+FFFD), so escaping only has to
    // look at single bytes.
    utf8_.clear();
    appendUTF8(utf8_, text);
    const std::string_view utf8 = utf8_;
    const bool convertSpaces = writer_.useAppleConvertedSpace();
    out_.reserve(out_.size() + utf8.size() + utf8.size() / 8);
    // Start of the bytes not yet written. Unchanged stretches are copied whole by flush, and each
    // replacement must then set piece past what it replaced, or those bytes would be written
    // twice.
    std::size_t piece = 0;
    auto flush = [&](std::size_t end, std::string_view replacement) {
        out_.append(utf8.data() + piece, end - piece);
        out_ += replacement;
    };
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        switch (utf8[i]) {
        case '&': flush(i, "&amp;"); break;
        case '<': flush(i, "&lt;"); break;
        case '>': flush(i, "&gt;"); break;
        case '\r': flush(i, "&#13;"); break;
        // NUL is not allowed in HTML, so U+FFFD is written in its place.
        case '\0': flush(i, "\xEF\xBF\xBD"); break;
        case '\t':
            flush(i, fragment_ ? "<span style=\"white-space:pre;\">\t</span>" : "<span class=\"Apple-tab-span\">\t</span>");
            wroteTab_ = true;
            break;
        case ' ':
            // A space at the end of the run, or before anything but another space, stays in the
            // pending stretch.
            if (!convertSpaces || i + 1 >= utf8.size() || utf8[i + 1] != ' ')
                continue;
            flush(i, " ");
            out_ += NoBreakSpace;
            // Both spaces are used up at once: three spaces become space, no-break space, space,
            // as the third has no partner.
            piece = ++i + 1;
            continue;
        case '\xE2':
            if (utf8.compare(i, LineSeparator.size(), LineSeparator) != 0)
                continue;
            flush(i, "<br/>");
            // Skips the separator's remaining two bytes; the loop's own increment takes the third
            // step.
            i += LineSeparator.size() - 1;
            piece = i + 1;
            continue;
        default: continue;
        }
        piece = i + 1;
    }
    // Writes the stretch after the last replacement, or the whole text if nothing was replaced.
    flush(utf8.size(), {});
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
    // The name goes into the markup unescaped, so only letters and digits are accepted; any other
    // name, or an empty one, leaves the current one in place. It has to be set before the first
    // call for HTML, whose result is kept.
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c); });
    if (plain)
        paragraphTagName_ = std::move(name);
}

const std::string& RVHTMLWriter::HTMLFragment()
{
    // Built on the first call and kept; the reference belongs to the writer. The fragment and the
    // document are kept separately, as their styles are written differently.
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

std::string RVHTMLWriter::build(bool fragment)
{
    // An empty string has an empty fragment, but still a complete document with an empty body.
    if (attributedString_.length() == 0)
        return fragment ? std::string() : Build(*this, attributedString_, false).run();
    return Build(*this, attributedString_, fragment).run();
}

std::string htmlString(const AttributedString& string, bool forPrint, bool applyPageMargins, bool imagesEmbeded,
                       std::string_view fileName, bool forEpub)
{
    // Gives the fragment form, without a head, unlike the overload that takes only a string.
    // Returning by value copies the text before the temporary writer goes away.
    return RVHTMLWriter(string, forPrint, applyPageMargins, imagesEmbeded, std::string(fileName), forEpub).HTMLFragment();
}

std::string htmlString(const AttributedString& string) { return RVHTMLWriter(string).HTMLString(); }

std::string htmlFragment(const AttributedString& string) { return RVHTMLWriter(string).HTMLFragment(); }

std::u16string plainTextString(const AttributedString& string)
{
    std::u16string text = string.string();
    // U+FFFC is the character that stands for an attachment in the text. It is removed without a
    // substitute, so two words with only an attachment between them end up joined.
    text.erase(std::remove(text.begin(), text.end(), u'\uFFFC'), text.end());
    return text;
}

} // namespace quill
