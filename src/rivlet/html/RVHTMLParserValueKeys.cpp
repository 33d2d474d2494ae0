// The HTML reader's filter of repeated attribute values: long values go to libxml2 once, then
// short keys stand in for them (see RVHTMLParserValueKeys.h).

#include "rivlet/html/RVHTMLParserValueKeys.h"

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstring>

namespace quill {

using namespace htmlscan;

// Refuses a raw DEL and a reference that decodes to one. `state` and `number` outlive each piece,
// so "&#1" at the end of one piece and "27;" at the start of the next still make 127.
bool RVHTMLParser::ValueKeys::canServe(const std::vector<std::string_view>& pieces)
{
    // A character reference to DEL ("&#127;", "&#x7F;", with any leading zeros, a semicolon or
    // not) is found digit by digit, across the pieces' ends.
    enum { Outside, Ampersand, Hash, Decimal, Hex } state = Outside;
    std::uint32_t number = 0;
    for (std::string_view piece : pieces) {
        if (std::memchr(piece.data(), Mark, piece.size()))
            return false;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const char c = piece[i];
            if (state == Decimal && isDigit(c)) {
                // The cap keeps a long run of digits from wrapping round to 127: 2^24 * 10 + 9
                // fits 32 bits, and a capped number stays capped. Leading zeros add nothing, so
                // "&#00127" still comes to 127.
                number = std::min<std::uint32_t>(number * 10 + std::uint32_t(c - '0'), 1u << 24);
                continue;
            }
            if (state == Hex && std::isxdigit(static_cast<unsigned char>(c))) {
                // Setting 0x20 folds the letter to lower case: "7F" gives 7, then 7 * 16 + 15 =
                // 127.
                number = std::min<std::uint32_t>(number * 16 + std::uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10), 1u << 24);
                continue;
            }
            // Judged only when a character that is no digit ends the number, so "&#1270;" passes.
            // That character is still read below, as it may be the '&' of another reference.
            if ((state == Decimal || state == Hex) && number == 127)
                return false;
            if (state == Hash && (c == 'x' || c == 'X')) {
                state = Hex;
                number = 0;
                continue;
            }
            if (state == Hash && isDigit(c)) {
                state = Decimal;
                number = std::uint32_t(c - '0');
                continue;
            }
            if (state == Ampersand && c == '#') {
                state = Hash;
                continue;
            }
            state = c == '&' ? Ampersand : Outside;
            if (state == Outside) {
                // The next '&'.
                const void* next = std::memchr(piece.data() + i + 1, '&', piece.size() - i - 1);
                // One before the '&', because the loop's ++i then lands on it.
                i = next ? std::size_t(static_cast<const char*>(next) - piece.data()) - 1 : piece.size();
            }
        }
    }
    // A reference may also be ended by the end of the text.
    return !((state == Decimal || state == Hex) && number == 127);
}

// Copies text through and gives whole tags to writeTag. A tag without its end stays in tag_, and
// its open quote in quote_, until a later call or finish(), so `out` can receive less than was
// given. Calls must follow the order of the text.
void RVHTMLParser::ValueKeys::filter(std::string_view input, std::string& out)
{
    std::size_t i = 0;
    while (i < input.size()) {
        // Tested on every round, since writeTag may just have set plain_ for what is left of this
        // same input.
        if (plain_) {
            out.append(input.substr(i));
            return;
        }
        if (!tag_.empty()) {
            // The rest of a tag that began in an earlier part of the text.
            const std::size_t end = tagEnd(input, i, quote_);
            if (end == std::string_view::npos) {
                tag_.append(input.substr(i));
                // tag_ already holds the rest of `input`, so writing it loses nothing before the
                // filter gives up.
                if (tag_.size() > MaximumTag) {
                    out += tag_;
                    tag_.clear();
                    plain_ = true;
                }
                return;
            }
            tag_.append(input.substr(i, end + 1 - i));
            writeTag(tag_, out);
            tag_.clear();
            i = end + 1;
            continue;
        }
        const void* open = std::memchr(input.data() + i, '<', input.size() - i);
        if (!open) {
            out.append(input.substr(i));
            return;
        }
        const std::size_t at = std::size_t(static_cast<const char*>(open) - input.data());
        out.append(input.substr(i, at - i));
        quote_ = 0;
        const std::size_t end = tagEnd(input, at + 1, quote_);
        if (end == std::string_view::npos) {
            tag_.assign(input.substr(at));
            return;
        }
        writeTag(input.substr(at, end + 1 - at), out);
        i = end + 1;
    }
}

void RVHTMLParser::ValueKeys::finish(std::string& out)
{
    out += tag_;
    tag_.clear();
}

// Undoes writeValue: a number alone stands for the kept text, a number and a space precede the
// value itself. Anything else comes back as given. The result points into the table or into
// `given`, so it must be used before either changes.
std::string_view RVHTMLParser::ValueKeys::valueOf(std::string_view given, bool clean)
{
    std::size_t end = 1;
    std::size_t number = 0;
    // Stopping once the number is past the table keeps a long run of digits from overflowing.
    while (end < given.size() && isDigit(given[end]) && number < values_.size())
        number = number * 10 + std::size_t(given[end++] - '0');
    if (end == 1 || number >= values_.size())
        return given;
    Value& value = values_[number];
    if (end == given.size())
        return value.text;
    if (given[end] != ' ')
        return given;
    const std::string_view read = given.substr(end + 1);
    // A value read with an error is still returned but not kept, so its next occurrence goes out
    // in full again.
    if (clean && !value.known) {
        value.text = read;
        value.known = true;
    }
    return read;
}

// In `<p title="a > b">` the first '>' is passed over, being inside quotes. On npos `quote` tells
// the next call whether to look for a closing quote first.
std::size_t RVHTMLParser::ValueKeys::tagEnd(std::string_view text, std::size_t from, char& quote)
{
    for (std::size_t i = from; i < text.size();) {
        if (quote) {
            const void* close = std::memchr(text.data() + i, quote, text.size() - i);
            if (!close)
                return std::string_view::npos;
            i = std::size_t(static_cast<const char*>(close) - text.data()) + 1;
            quote = 0;
            continue;
        }
        const char c = text[i];
        if (c == '>')
            return i;
        if (c == '"' || c == '\'')
            quote = c;
        ++i;
    }
    return std::string_view::npos;
}

// Relies on `tag` ending in a '>' outside quotes: the loops below that test no length stop there
// at the latest.
void RVHTMLParser::ValueKeys::writeTag(std::string_view tag, std::string& out)
{
    const std::size_t written = out.size();
    // Takes back the keys already written for this tag. Values it added to the table stay there,
    // but no later key is written.
    const auto notPlain = [&] {
        out.resize(written);
        out += tag;
        plain_ = true;
    };
    std::size_t at = 1;
    const bool endTag = tag[at] == '/';
    if (endTag)
        ++at;
    const std::size_t nameStart = at;
    if (at >= tag.size() || !isLetter(tag[at]))
        return notPlain();
    // A name stops at the first other character, so "<o:p>" gives "o" and is found not plain at
    // the ':'.
    while (at < tag.size() && (isLetter(tag[at]) || isDigit(tag[at])))
        ++at;
    if (endTag) {
        while (isBlank(tag[at]))
            ++at;
        if (tag[at] != '>')
            return notPlain();
        out += tag;
        return;
    }
    if (!plainElement(tag.substr(nameStart, at - nameStart)))
        return notPlain();
    std::size_t copied = 0;
    for (;;) {
        // Remembered to require a blank before each attribute: `a="1"b="2"` is not plain.
        const std::size_t blanks = at;
        while (isBlank(tag[at]))
            ++at;
        if (tag[at] == '>' || (tag[at] == '/' && tag[at + 1] == '>' && at + 2 == tag.size()))
            break;
        if (at == blanks || !(isLetter(tag[at]) || tag[at] == '_' || tag[at] == ':'))
            return notPlain();
        while (isLetter(tag[at]) || isDigit(tag[at]) || tag[at] == '_' || tag[at] == ':' || tag[at] == '-' || tag[at] == '.')
            ++at;
        std::size_t next = at;
        while (isBlank(tag[next]))
            ++next;
        // `at` stays at the end of the name, so the blanks looked past here are counted again as
        // the gap before the next attribute.
        if (tag[next] != '=')
            continue; // an attribute without a value
        ++next;
        while (isBlank(tag[next]))
            ++next;
        at = next;
        const char quote = tag[at];
        if (quote == '"' || quote == '\'') {
            const std::size_t close = tag.find(quote, at + 1);
            if (close == std::string_view::npos)
                return notPlain();
            const std::string_view value = tag.substr(at + 1, close - at - 1);
            // Printable ASCII can be a key; another control character than a blank is not
            // plain.
            bool printable = true;
            for (char c : value) {
                // Bytes from 0x80 up fail one compare or the other, whether char is signed or not.
                // Such a value, or one with a tab or line break, stays as written and the tag
                // remains plain.
                if (c < 0x20 || c > 0x7E) {
                    printable = false;
                    if (static_cast<unsigned char>(c) < 0x20 && !isBlank(c))
                        return notPlain();
                }
            }
            if (printable && value.size() >= MinimumLength && value.size() <= MaximumLength) {
                // `copied` marks what of the tag is still unwritten. For `<p style="color:
                // #ff0000">` this writes up to the opening quote, then the 14-character value goes
                // through writeValue, and the closing quote follows with the next copy.
                out.append(tag.substr(copied, at + 1 - copied));
                writeValue(value, out);
                copied = close;
            }
            at = close + 1;
        } else {
            // Unquoted: up to a blank or the tag's end, with no character that would make
            // the tag read otherwise.
            const std::size_t start = at;
            while (at < tag.size() && !isBlank(tag[at]) && tag[at] != '>') {
                const char c = tag[at++];
                if (c == '"' || c == '\'' || c == '<' || c == '=' || c == '`' || static_cast<unsigned char>(c) < 0x20)
                    return notPlain();
            }
            // An equals sign with no value after it is not plain either.
            if (at == start)
                return notPlain();
        }
    }
    out.append(tag.substr(copied));
}

bool RVHTMLParser::ValueKeys::plainElement(std::string_view name)
{
    static constexpr std::string_view others[] = {"script",  "style",    "meta",   "xmp",    "plaintext", "textarea", "title",
                                                  "iframe",  "noembed",  "noframes", "noscript", "template", "svg", "math"};
    for (std::string_view other : others) {
        // The name holds only letters and digits. Setting 0x20 lowers the letters and leaves
        // digits as they are, so "SCRIPT" matches and "h1" is unharmed. The sizes are compared
        // first because std::equal is given no end for `other`.
        if (other.size() == name.size() &&
            std::equal(name.begin(), name.end(), other.begin(), [](char a, char b) { return (a | 0x20) == b; }))
            return false;
    }
    return true;
}

void RVHTMLParser::ValueKeys::writeValue(std::string_view value, std::string& out)
{
    auto found = numbers_.find(value);
    if (found == numbers_.end()) {
        // With the table full, known values still get keys; only new ones go without.
        if (values_.size() >= MaximumValues) {
            out.append(value);
            return;
        }
        // The number is the size before the entry is added, which makes it the index of that entry
        // in values_. Both tables must grow together.
        found = numbers_.emplace(std::string(value), values_.size()).first;
        values_.emplace_back();
    }
    const std::size_t number = found->second;
    out += Mark;
    out += std::to_string(number);
    // A value can go out in full several times, until valueOf has marked it known.
    if (values_[number].known)
        return;
    // The space ends the number, so a value that itself begins with a digit cannot run into it.
    out += ' ';
    out.append(value);
}

} // namespace quill
