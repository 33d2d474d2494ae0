/*
 * Converts between XML property list text and Value trees. Reading lets libxml2 build a document
 * tree, which Reader then walks recursively, turning elements into values; the first failure fills
 * in the caller's Error and ends the whole read with nullopt. Writing goes the other way without a
 * tree: Writer appends tagged, indented text to one string as it visits the value. The date,
 * number and escaping helpers serve these two, and the forms the writer gives dates and reals are
 * ones the reader accepts.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Unicode.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace quill::platform::foundation {
namespace {

// MARK: - Dates ("2024-01-31T12:00:00Z")

constexpr std::int64_t SecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so that a leap day falls at the end of its year and the month
    // formula below needs no leap case. January and February belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to get the floor; yoe
    // then stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 -
    // 719468 gives 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month, day;
};

// The inverse of daysFromCivil, by the same March-based years. Day 0 gives era 4, doe 135080, yoe
// 369, doy 306 and mp 10, hence day 1, month 1 and, with the year moved on for January, 1970.
constexpr CivilDate civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered so far, so that dividing by 365 cannot run into the next
    // year on the last day of a leap year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2), month, day};
}

// The limits formatDate clamps to: the years 0 to 9999, the ones that fit the four digits
// parseDate demands. The latest is the last second of its day.
constexpr std::int64_t EarliestDate = daysFromCivil(0, 1, 1) * SecondsPerDay;
constexpr std::int64_t LatestDate = daysFromCivil(9999, 12, 31) * SecondsPerDay + SecondsPerDay - 1;

bool isLeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; parseDate tests that earlier in the same
// condition.
unsigned daysInMonth(std::int64_t year, unsigned month)
{
    static constexpr unsigned Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : Days[month - 1];
}

std::optional<Date> parseDate(std::string_view s)
{
    // Exactly "YYYY-MM-DDTHH:MM:SSZ".
    static constexpr std::string_view Shape = "0000-00-00T00:00:00Z";
    if (s.size() != Shape.size())
        return std::nullopt;
    // Once each position matches the shape, number() below can take its characters as digits
    // without checking again.
    for (std::size_t i = 0; i < s.size(); ++i) {
        bool digitWanted = Shape[i] == '0';
        bool isDigit = s[i] >= '0' && s[i] <= '9';
        if (digitWanted ? !isDigit : s[i] != Shape[i])
            return std::nullopt;
    }
    auto number = [&](std::size_t at, std::size_t length) {
        unsigned n = 0;
        for (std::size_t i = at; i < at + length; ++i)
            n = n * 10 + static_cast<unsigned>(s[i] - '0');
        return n;
    };
    const std::int64_t year = number(0, 4);
    const unsigned month = number(5, 2), day = number(8, 2);
    const unsigned hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // The order matters: daysInMonth is reached only with a valid month. A 29 February passes in
    // 2000 but not in 1900, and a leap second written as 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::int64_t seconds = daysFromCivil(year, month, day) * SecondsPerDay + hour * 3600 + minute * 60 + second;
    return Date(static_cast<double>(seconds));
}

std::string formatDate(Date date)
{
    double t = date.timeIntervalSince1970();
    // Clamped while still a double, because converting an out-of-range value to an integer is
    // undefined. NaN has no place in the order and becomes 1970-01-01.
    std::int64_t seconds = std::isnan(t) ? 0
                         : t <= static_cast<double>(EarliestDate) ? EarliestDate
                         : t >= static_cast<double>(LatestDate) ? LatestDate
                         : static_cast<std::int64_t>(std::floor(t));
    std::int64_t days = seconds / SecondsPerDay;
    std::int64_t rest = seconds % SecondsPerDay;
    // Division truncates toward zero, so times before 1970 borrow a day. For t = -0.5 the floor is
    // -1, days 0 and rest -1, which become day -1 and 86399: 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += SecondsPerDay;
        --days;
    }
    CivilDate civil = civilFromDays(days);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(civil.year), civil.month,
                  civil.day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return text;
}

// MARK: - Numbers

std::string_view trimXmlSpace(std::string_view s)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isBlank(std::string_view s) { return trimXmlSpace(s).empty(); }

// Only `a` is folded, so `b` must be given in lower-case letters. Setting bit 0x20 turns 'N' into
// 'n', and no character other than the two cases of a letter ends up as that letter.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != b[i])
            return false;
    return true;
}

std::string formatReal(double d)
{
    if (std::isnan(d))
        return "nan";
    if (std::isinf(d))
        return d > 0 ? "+infinity" : "-infinity";
    char text[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // and it ignores the locale.
    auto result = std::to_chars(text, text + sizeof text, d);
    return std::string(text, result.ptr);
}

// MARK: - Reading

// Entity declarations stop the parse: property lists have no use for them, and refusing them
// rules out both entity expansion bombs and external entities reaching for files.
struct ReadState {
    bool sawEntityDeclaration = false;
};

// The parser hands itself over as the context, and its _private field leads to the ReadState that
// readPropertyList put there. The flag lets that function tell this stop from malformed XML.
void refuseEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    static_cast<ReadState*>(parser->_private)->sawEntityDeclaration = true;
    xmlStopParser(parser);
}

// Joins the pieces of a message.
std::string concat(std::initializer_list<std::string_view> parts)
{
    std::string joined;
    for (std::string_view part : parts)
        joined += part;
    return joined;
}

// A null pointer gives an empty view. The view points into the libxml2 tree, so it must not
// outlive the document.
std::string_view text(const xmlChar* s)
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// Walks the parsed tree by mutual recursion: readValue picks a reader by element name, and the
// container readers call it back one level deeper. Failures go through failAt, whose empty result
// is passed up unchanged, so no partly read container is returned.
class Reader {
public:
    explicit Reader(Error* error) : error_(error) {}

    std::optional<Value> readDocument(xmlNodePtr root)
    {
        if (!root || text(root->name) != "plist")
            return failAt(root, "the root element is not <plist>");
        auto children = elementChildren(root);
        if (!children)
            return std::nullopt;
        if (children->size() != 1)
            return failAt(root, "<plist> must hold exactly one value");
        return readValue(children->front(), 1);
    }

private:
    std::optional<Value> failAt(xmlNodePtr node, std::string message)
    {
        std::string where = node ? "line " + std::to_string(xmlGetLineNo(node)) + ": " : "";
        fail(error_, PropertyListErrorDomain, 1, "invalid property list: " + where + message);
        return std::nullopt;
    }

    // The element children of a container; text other than white space is refused.
    std::optional<std::vector<xmlNodePtr>> elementChildren(xmlNodePtr node)
    {
        std::vector<xmlNodePtr> elements;
        for (xmlNodePtr child = node->children; child; child = child->next) {
            switch (child->type) {
            case XML_ELEMENT_NODE: elements.push_back(child); break;
            case XML_COMMENT_NODE:
            case XML_PI_NODE: break;
            case XML_TEXT_NODE:
                // Indentation between elements is skipped. Other text falls through to the
                // refusal, as does a CDATA section, even a blank one.
                if (isBlank(text(child->content)))
                    break;
                [[fallthrough]];
            default:
                failAt(child, concat({"unexpected text in <", text(node->name), ">"}));
                return std::nullopt;
            }
        }
        return elements;
    }

    // The text of a leaf element; elements and entity references inside are refused.
    std::optional<std::string> textContent(xmlNodePtr node)
    {
        std::string content;
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
                // The pieces are joined, so a comment in the middle does not cut the text: ab<!--
                // x -->cd reads as abcd.
                content += text(child->content);
            } else if (child->type != XML_COMMENT_NODE && child->type != XML_PI_NODE) {
                failAt(child, concat({"<", text(node->name), "> may hold only text"}));
                return std::nullopt;
            }
        }
        return content;
    }

    std::optional<Value> readValue(xmlNodePtr node, int depth)
    {
        // Checked on entry, before any children are visited, which bounds the recursion. The value
        // directly inside <plist> counts as level 1.
        if (depth > PropertyListMaxDepth)
            return failAt(node, "nested deeper than " + std::to_string(PropertyListMaxDepth) + " levels");
        const std::string_view name = text(node->name);
        if (name == "dict")
            return readDictionary(node, depth);
        if (name == "array")
            return readArray(node, depth);

        // Containers have been dealt with above, because textContent refuses child elements.
        // Strings keep their white space; `trimmed` further down is a view into this content,
        // which therefore has to stay alive.
        auto content = textContent(node);
        if (!content)
            return std::nullopt;
        if (name == "string")
            return Value(std::move(*content));
        if (name == "true" || name == "false") {
            if (!isBlank(*content))
                return failAt(node, concat({"<", name, "/> must be empty"}));
            return Value(name == "true");
        }
        const std::string_view trimmed = trimXmlSpace(*content);
        if (name == "integer")
            return readInteger(node, trimmed);
        if (name == "real")
            return readReal(node, trimmed);
        if (name == "data") {
            if (auto data = base64Decode(*content))
                return Value(std::move(*data));
            return failAt(node, "<data> is not valid base64");
        }
        if (name == "date") {
            if (auto date = parseDate(trimmed))
                return Value(*date);
            return failAt(node, concat({"\"", trimmed.substr(0, 40), "\" is not a date of the form 2024-01-31T12:00:00Z"}));
        }
        return failAt(node, concat({"unknown element <", name.substr(0, 40), ">"}));
    }

    std::optional<Value> readInteger(xmlNodePtr node, std::string_view s)
    {
        // from_chars takes a minus sign but no plus sign, so a plus is removed here. That would
        // let +-5 through as -5; comparing the leading minus of both views below catches it.
        std::string_view digits = s.starts_with('+') ? s.substr(1) : s;
        std::int64_t n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (digits.empty() || digits.starts_with('-') != s.starts_with('-') || ec == std::errc::invalid_argument ||
            end != digits.data() + digits.size())
            return failAt(node, concat({"\"", s.substr(0, 40), "\" is not an integer"}));
        // Tested after the check for leftover characters, so 99999999999999999999 is reported as
        // out of range, but the same digits followed by x as not an integer.
        if (ec == std::errc::result_out_of_range)
            return failAt(node, concat({"the integer ", s.substr(0, 40), " is out of range"}));
        return Value(n);
    }

    std::optional<Value> readReal(xmlNodePtr node, std::string_view s)
    {
        const bool negative = s.starts_with('-');
        // The sign is taken off and put back at the end, which also keeps -0 negative. A second
        // sign, as in --1, is refused below, since from_chars would accept the minus.
        std::string_view magnitude = s.starts_with('+') || negative ? s.substr(1) : s;
        if (equalsIgnoringCase(magnitude, "nan"))
            return Value(std::nan(""));
        if (equalsIgnoringCase(magnitude, "inf") || equalsIgnoringCase(magnitude, "infinity"))
            return Value(negative ? -HUGE_VAL : HUGE_VAL);
        double d = 0;
        auto [end, ec] = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), d);
        // A value too large for a double, such as 1e999, sets ec and is refused; infinity has to
        // be spelled out.
        if (magnitude.empty() || magnitude.starts_with('-') || magnitude.starts_with('+') || ec != std::errc() ||
            end != magnitude.data() + magnitude.size())
            return failAt(node, concat({"\"", s.substr(0, 40), "\" is not a real number"}));
        return Value(negative ? -d : d);
    }

    std::optional<Value> readArray(xmlNodePtr node, int depth)
    {
        auto children = elementChildren(node);
        if (!children)
            return std::nullopt;
        Array array;
        array.reserve(children->size());
        for (xmlNodePtr child : *children) {
            auto value = readValue(child, depth + 1);
            if (!value)
                return std::nullopt;
            array.push_back(std::move(*value));
        }
        return Value(std::move(array));
    }

    std::optional<Value> readDictionary(xmlNodePtr node, int depth)
    {
        auto children = elementChildren(node);
        if (!children)
            return std::nullopt;
        Dictionary dictionary;
        // Children are taken in pairs of key and value. With an odd count, such as key, value,
        // key, the last round has i = 2 and i + 1 equal to the size, which is caught before the
        // value is looked up.
        for (std::size_t i = 0; i < children->size(); i += 2) {
            xmlNodePtr keyNode = (*children)[i];
            if (text(keyNode->name) != "key")
                return failAt(keyNode, "a value in <dict> has no <key>");
            auto key = textContent(keyNode);
            if (!key)
                return std::nullopt;
            if (i + 1 == children->size())
                return failAt(keyNode, concat({"the key \"", std::string_view(*key).substr(0, 80), "\" has no value"}));
            xmlNodePtr valueNode = (*children)[i + 1];
            if (text(valueNode->name) == "key")
                return failAt(valueNode, concat({"the key \"", std::string_view(*key).substr(0, 80), "\" is followed by another key"}));
            auto value = readValue(valueNode, depth + 1);
            if (!value)
                return std::nullopt;
            // When a key occurs twice, the later value replaces the earlier one.
            dictionary.insert_or_assign(std::move(*key), std::move(*value));
        }
        return Value(std::move(dictionary));
    }

    Error* error_;
};

// MARK: - Writing

// Appends text escaped for XML character data; see writePropertyList for what is replaced.
void appendEscaped(std::string& out, std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        auto byte = static_cast<unsigned char>(s[i]);
        if (byte >= 0x20 && byte < 0x80) {
            switch (byte) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        // This path has no increment of its own: decodeUtf8 must move i past what it read, or the
        // loop would not end.
        char32_t c = decodeUtf8(s, i);
        // An XML parser turns a bare carriage return into a line feed, so it is written as a
        // character reference to survive reading. The control characters replaced below are not
        // allowed in XML 1.0 even as references.
        if (c == '\r')
            out += "&#13;";
        else if (c == '\t' || c == '\n')
            out += static_cast<char>(c);
        else if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
            appendUtf8(out, ReplacementCharacter);
        else
            appendUtf8(out, c);
    }
}

// Builds the text in `out`. write puts the indentation and line end around a value, and std::visit
// picks the writeValue overload for the type held; containers call write again for their items,
// one level deeper.
class Writer {
public:
    std::string out;

    void write(const Value& value, int depth)
    {
        out.append(static_cast<std::size_t>(depth), '\t');
        std::visit([&](const auto& v) { writeValue(v, depth); }, value.storage());
        out += '\n';
    }

private:
    // The text goes in as it is, so callers must pass something without markup characters;
    // numbers, base64 and dates have none.
    void element(std::string_view name, std::string_view escapedText)
    {
        out.append("<").append(name).append(">").append(escapedText).append("</").append(name).append(">");
    }

    void writeValue(const std::string& s, int)
    {
        out += "<string>";
        appendEscaped(out, s);
        out += "</string>";
    }
    void writeValue(bool b, int) { out += b ? "<true/>" : "<false/>"; }
    void writeValue(std::int64_t n, int) { element("integer", std::to_string(n)); }
    void writeValue(double d, int) { element("real", formatReal(d)); }
    void writeValue(const Data& data, int) { element("data", base64Encode(data)); }
    void writeValue(Date date, int) { element("date", formatDate(date)); }

    void writeValue(const Array& array, int depth)
    {
        if (array.empty()) {
            out += "<array/>";
            return;
        }
        out += "<array>\n";
        for (const Value& item : array)
            write(item, depth + 1);
        // write has indented only the opening tag, so the closing one gets its own tabs. An array
        // holding 1 at depth 0 gives <array>, a line with one tab and <integer>1</integer>, then
        // </array>.
        out.append(static_cast<std::size_t>(depth), '\t').append("</array>");
    }

    void writeValue(const Dictionary& dictionary, int depth)
    {
        if (dictionary.empty()) {
            out += "<dict/>";
            return;
        }
        out += "<dict>\n";
        for (const auto& [key, item] : dictionary) {
            out.append(static_cast<std::size_t>(depth + 1), '\t').append("<key>");
            appendEscaped(out, key);
            out += "</key>\n";
            write(item, depth + 1);
        }
        out.append(static_cast<std::size_t>(depth), '\t').append("</dict>");
    }
};

} // namespace

std::optional<Value> readPropertyList(std::string_view xml, Error* error)
{
    // The parser takes the size as an int, so a larger one would be cut by the cast below.
    if (xml.size() > INT_MAX) {
        fail(error, PropertyListErrorDomain, 2, "invalid property list: the file is too large");
        return std::nullopt;
    }
    // Sets up libxml2's global state once, even when several threads read their first list
    // together.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> parser(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!parser) {
        fail(error, PropertyListErrorDomain, 2, "invalid property list: out of memory");
        return std::nullopt;
    }
    ReadState state;
    parser->_private = &state;
    // Changes the handler table of this parser alone; other users of libxml2 in the process are
    // not affected.
    parser->sax->entityDecl = refuseEntityDeclaration;

    // No network, no DTD loading, no entity substitution (XML_PARSE_NOENT is left out) and the
    // parser's own size and depth limits (XML_PARSE_HUGE is left out).
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        xmlCtxtReadMemory(parser.get(), xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, options),
        &xmlFreeDoc);
    // Looked at before the document, because a stopped parse also fails and would otherwise be
    // reported as malformed XML.
    if (state.sawEntityDeclaration) {
        fail(error, PropertyListErrorDomain, 1, "invalid property list: entity declarations are not allowed");
        return std::nullopt;
    }
    if (!document) {
        std::string reason = "not well-formed XML";
        if (const xmlError* last = xmlCtxtGetLastError(parser.get()); last && last->message) {
            reason = "line " + std::to_string(last->line) + ": " + std::string(trimXmlSpace(last->message));
        }
        fail(error, PropertyListErrorDomain, 1, "invalid property list: " + reason);
        return std::nullopt;
    }
    // The Reader copies what it keeps into the Value, so the result stays valid when the document
    // and the parser are freed on return.
    return Reader(error).readDocument(xmlDocGetRootElement(document.get()));
}

Data writePropertyList(const Value& value)
{
    Writer writer;
    writer.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    // The top value is written at depth 0, so it starts at the margin just like the <plist> tag
    // around it.
    writer.write(value, 0);
    writer.out += "</plist>\n";
    return Data(std::move(writer.out));
}

} // namespace quill::platform::foundation
