#pragma once

#include "rivlet/html/RVHTMLAttributes.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An HTML parser over libxml2's HTML push parser. It reports elements, text and CDATA to a
// delegate in document order; tag and attribute names arrive in lower case and entities are
// decoded. Start and end events are always balanced: an element left open is ended where the
// parser closes it. Nothing outside the bytes is ever read: no network, no external entities.
namespace quill {

namespace detail {
class RVHTMLOpenElements;
}

class RVHTMLParserDelegate {
public:
    virtual ~RVHTMLParserDelegate() = default;
    virtual void didStartElement(std::string_view name, RVHTMLAttributes::Map attributes) = 0;
    virtual void didEndElement(std::string_view name) = 0;
    virtual void foundCharacters(std::string_view text) = 0;
    virtual void foundCDATA(std::string_view bytes) = 0;
    virtual void parserDidEndDocument() = 0;
    // A comment's text (between "<!--" and "-->"); ignored unless a delegate wants it.
    virtual void foundComment(std::string_view) {}
};

struct RVHTMLParseError {
    int line = 0;
    int code = 0; // libxml2's error number
    std::string message;
};

class RVHTMLParser {
public:
    // `encodingName` is an IANA character-set name; UTF-8 when absent.
    explicit RVHTMLParser(std::string_view data, std::optional<std::string> encodingName = std::nullopt);
    // The same for a text given in pieces, read as one (no joined copy of them is made).
    explicit RVHTMLParser(std::vector<std::string_view> pieces, std::optional<std::string> encodingName = std::nullopt);
    ~RVHTMLParser();
    RVHTMLParser(const RVHTMLParser&) = delete;
    RVHTMLParser& operator=(const RVHTMLParser&) = delete;

    void setDelegate(RVHTMLParserDelegate* delegate) { delegate_ = delegate; }

    // Reads the input as the content of a body element, as a page's editable region holds it:
    // text at its start gets no implied paragraph, and "</body>" or "</html>" do not end the
    // reading (the content after them is read like the rest). Off by default.
    void setReadsBodyContent(bool on) { readsBodyContent_ = on; }

    // Parses the whole input, recovering from every error so that no text after a mistake is
    // lost. True when the input was well-formed apart from elements the HTML 4 tables do not
    // know (HTML5 elements); false when the parser had to repair it or the encoding is unknown.
    bool parse();

    // What the parser had to repair, in document order (at most MaximumErrors are kept).
    const std::vector<RVHTMLParseError>& errors() const { return errors_; }
    // Whether the input needed repair: errors other than unknown element names.
    bool isDamaged() const { return damaged_; }
    // False when nothing could be read: an unknown character set, or no parser.
    bool couldRead() const { return couldRead_; }

    static constexpr std::size_t MaximumErrors = 100;
    // Attributes read of one start tag; later ones are dropped (no document needs as many).
    static constexpr std::size_t MaximumAttributes = 256;

    // An end tag that closes nothing costs the parser a search of every open element, so many
    // of them under deep nesting took quadratic time; such end tags are skipped before the
    // parser sees them (detail::RVHTMLOpenElements), which changes nothing it builds. They
    // count as repairs.

    // Whether long attribute values that repeat are handed to libxml2 as short keys once it has
    // read them (RVHTMLParser.cpp); on unless turned off, which only tests that compare do.
    void setKeysRepeatedValues(bool keys) { keysRepeatedValues_ = keys; }

private:
    friend struct RVHTMLParserCallbacks;
    class ValueKeys;
    // Feeds `input` to the parser: as it is, or through the value keys; in the ASCII-compatible
    // character sets cut before end tags and around scripts and styles (RVHTMLParser.cpp).
    void feed(void* context, const std::vector<std::string_view>& input);

    std::vector<std::string_view> pieces_;
    std::optional<std::string> encodingName_;
    RVHTMLParserDelegate* delegate_ = nullptr;
    std::vector<RVHTMLParseError> errors_;
    bool damaged_ = false;
    bool couldRead_ = true;
    bool keysRepeatedValues_ = true;
    std::unique_ptr<ValueKeys> keys_;
    // Errors libxml2 reported, and how many it had reported at the end of the last event.
    std::size_t errorCount_ = 0;
    std::size_t errorsAtLastEvent_ = 0;
    bool readsBodyContent_ = false;
    detail::RVHTMLOpenElements* open_ = nullptr; // during parse()
    std::size_t injectedComments_ = 0;           // separators put in place of skipped end tags
};

} // namespace quill
