#pragma once

// The HTML reader's filter of repeated attribute values (see RVHTMLParserValueKeys.cpp), and the
// character classes it shares with the reader. Internal to rivlet/html.

#include "rivlet/html/RVHTMLParser.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quill {

namespace htmlscan {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace htmlscan

// Long attribute values repeat through a document (the style of every paragraph and every run
// of a page is one of a few), and libxml2 reads a value a character at a time through several
// calls: reading a page of short runs spent over a third of its time in them. The input goes to
// libxml2 through this filter, which hands such a value over in full until libxml2 has read it
// once without an error; from then on a short key stands in its place, and the start-element
// callback puts back what libxml2 made of the value. What libxml2 reads and reports is otherwise
// the same: each value is read as it stood, and no line of the input changes.
//
// A key is DEL followed by the value's number. While the value is not yet known, the number and a
// space go before the value itself, and the callback keeps what follows them. No value of the
// document can be taken for a key: the filter serves only inputs that hold no DEL and no
// reference to it.
//
// Values are replaced only where the input is plain for certain: text, end tags, and start tags
// whose names and attributes are well-formed as libxml2 reads them. From the first thing that is
// not (a comment or declaration, a script, style or meta element, any odd tag) the rest of the
// input goes as it is.
class RVHTMLParser::ValueKeys {
public:
    static constexpr char Mark = '\x7F';

    // Whether the filter can serve `pieces` (read as one text).
    static bool canServe(const std::vector<std::string_view>& pieces);

    // Appends what libxml2 is to read of `input` (the next bytes of the text) to `out`.
    void filter(std::string_view input, std::string& out);

    // Whether a tag that began in the text so far waits for its end.
    bool holdsTag() const { return !tag_.empty(); }

    // At the end of the text: a tag left open goes as it is.
    void finish(std::string& out);

    // The value that libxml2 gave as `given` (which starts with Mark) stands for; `clean`: the
    // tag was read without an error, so a value read in full becomes known.
    std::string_view valueOf(std::string_view given, bool clean);

private:
    // Values shorter than MinimumLength or longer than MaximumLength are read by libxml2 as they
    // are, and so are the values past the first MaximumValues different ones (the table holds at
    // most a few megabytes); a tag longer than MaximumTag ends the filtering.
    static constexpr std::size_t MinimumLength = 12;
    static constexpr std::size_t MaximumLength = 1024;
    static constexpr std::size_t MaximumValues = 4096;
    static constexpr std::size_t MaximumTag = 64 * 1024;

    struct Value {
        std::string text; // what libxml2 made of it
        bool known = false;
    };

    // Where the tag goes on to end in `text` from `from`: its '>' outside quotes, `quote` being
    // the quote it is inside of (kept up to date); npos when it does not end there.
    static std::size_t tagEnd(std::string_view text, std::size_t from, char& quote);

    // Writes `tag` (a whole tag, "<" to ">") to `out`, its long values as keys; or, when it is
    // not plain, as it is, and everything after it too.
    void writeTag(std::string_view tag, std::string& out);

    // The elements whose text or attributes libxml2 reads otherwise than plain markup: text
    // that is not markup, or a character set for the rest of the input.
    static bool plainElement(std::string_view name);

    void writeValue(std::string_view value, std::string& out);

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> numbers_; // by the value as written
    std::vector<Value> values_;
    std::string tag_; // a tag that began in an earlier part of the text, from its '<'
    char quote_ = 0;  // the quote the tag read so far is inside of
    bool plain_ = false;
};

} // namespace quill
