#include "rivlet/html/RVHTMLParser.h"

#include "rivlet/html/RVHTMLAttributeLimit.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <memory>

namespace quill {

namespace {

std::string_view view(const xmlChar* text) { return text ? std::string_view(reinterpret_cast<const char*>(text)) : ""; }

std::string_view view(const xmlChar* text, int length)
{
    return text && length > 0 ? std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length))
                              : std::string_view();
}

// Input is fed to libxml2 in pieces of this size, as a stream would arrive.
constexpr std::size_t ChunkSize = 64 * 1024;

struct ContextDeleter {
    void operator()(htmlParserCtxtPtr context) const { htmlFreeParserCtxt(context); }
};

// libxml2 2.9's push parser looks for the end of a start tag before parsing it, skipping quoted
// attribute values. When a piece ends inside a value, the search is resumed with the next piece
// knowing that it was inside a value but not which quote opened it: it never leaves the value,
// finds no end before the last piece, and the parser stops there, holding every byte pushed
// until the end of the document. Such a search is started again from the tag's beginning
// (the parser's position), where it is exact. Only when the unfinished tag has doubled since it
// was last searched from there, so that a huge tag (an embedded image) costs linear time.
struct StartTagRescan {
    unsigned long tagStart = 0; // the tag's offset in the input
    std::size_t searched = 0;   // its length when last searched from its beginning
};

void resumeStartTagSearch(htmlParserCtxtPtr context, StartTagRescan& rescan)
{
    xmlParserInputPtr input = context->input;
    // hasPErefs bit 0 is where libxml2 keeps "inside a quoted value" between pieces.
    if (context->instate != XML_PARSER_START_TAG || !(context->hasPErefs & 1) || context->checkIndex <= 0 ||
        !input || !input->cur || !input->end || input->cur < input->base)
        return;
    const unsigned long tagStart = input->consumed + static_cast<unsigned long>(input->cur - input->base);
    const std::size_t pending = static_cast<std::size_t>(input->end - input->cur);
    if (tagStart != rescan.tagStart)
        rescan = {tagStart, 0};
    if (pending < 2 * rescan.searched)
        return;
    rescan.searched = pending;
    context->checkIndex = 0;
    context->hasPErefs &= ~1;
}

// Whether a character set writes ASCII as single bytes (UTF-16 and UTF-32 do not).
bool isASCIICompatible(std::string_view encodingName)
{
    std::string name;
    for (char c : encodingName) {
        if (c != '-' && c != '_')
            name += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    return !(name.starts_with("utf16") || name.starts_with("utf32") || name.starts_with("ucs2") ||
             name.starts_with("ucs4") || name.starts_with("unicode"));
}

} // namespace

// The SAX callbacks; libxml2 hands each the parser as its user data.
struct RVHTMLParserCallbacks {
    static RVHTMLParser& parser(void* context)
    {
        auto* xml = static_cast<xmlParserCtxtPtr>(context);
        return *static_cast<RVHTMLParser*>(xml->_private);
    }

    static void startElement(void* context, const xmlChar* name, const xmlChar** attributes)
    {
        RVHTMLParser& self = parser(context);
        if (!self.delegate_)
            return;
        RVHTMLAttributes::Map map;
        for (const xmlChar** attribute = attributes; attribute && attribute[0]; attribute += 2) {
            // An attribute without a value ("noshade") has its name as value, as in HTML 4.
            std::string_view value = attribute[1] ? view(attribute[1]) : view(attribute[0]);
            map.emplace(std::string(view(attribute[0])), std::string(value)); // the first of a repeated name wins
        }
        self.delegate_->didStartElement(view(name), std::move(map));
    }

    static void endElement(void* context, const xmlChar* name)
    {
        RVHTMLParser& self = parser(context);
        if (self.delegate_)
            self.delegate_->didEndElement(view(name));
    }

    static void characters(void* context, const xmlChar* text, int length)
    {
        RVHTMLParser& self = parser(context);
        if (self.delegate_ && length > 0)
            self.delegate_->foundCharacters(view(text, length));
    }

    static void cdata(void* context, const xmlChar* text, int length)
    {
        RVHTMLParser& self = parser(context);
        if (self.delegate_ && length > 0)
            self.delegate_->foundCDATA(view(text, length));
    }

    static void endDocument(void* context)
    {
        RVHTMLParser& self = parser(context);
        if (self.delegate_)
            self.delegate_->parserDidEndDocument();
    }

    static void error(void* context, xmlErrorPtr error)
    {
        if (!error || error->level < XML_ERR_ERROR)
            return;
        RVHTMLParser& self = parser(context);
        // Element names outside the HTML 4 tables (section, nav, ...) are valid HTML today.
        if (error->code != XML_HTML_UNKNOWN_TAG)
            self.damaged_ = true;
        if (self.errors_.size() < RVHTMLParser::MaximumErrors) {
            std::string message = error->message ? error->message : "";
            while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
                message.pop_back();
            self.errors_.push_back({error->line, error->code, std::move(message)});
        }
    }
};

RVHTMLParser::RVHTMLParser(std::string_view data, std::optional<std::string> encodingName)
    : pieces_{data}, encodingName_(std::move(encodingName))
{
}

RVHTMLParser::RVHTMLParser(std::vector<std::string_view> pieces, std::optional<std::string> encodingName)
    : pieces_(std::move(pieces)), encodingName_(std::move(encodingName))
{
}

bool RVHTMLParser::parse()
{
    errors_.clear();
    damaged_ = false;
    couldRead_ = false;

    xmlCharEncodingHandlerPtr encoding = nullptr;
    if (encodingName_) {
        encoding = xmlFindCharEncodingHandler(encodingName_->c_str());
        if (!encoding) {
            errors_.push_back({0, XML_ERR_UNSUPPORTED_ENCODING, "unknown character set \"" + *encodingName_ + "\""});
            damaged_ = true;
            return false;
        }
    }

    htmlSAXHandler sax{};
    sax.startElement = &RVHTMLParserCallbacks::startElement;
    sax.endElement = &RVHTMLParserCallbacks::endElement;
    sax.characters = &RVHTMLParserCallbacks::characters;
    // The HTML parser reports some whitespace as ignorable; it is text like any other.
    sax.ignorableWhitespace = &RVHTMLParserCallbacks::characters;
    sax.cdataBlock = &RVHTMLParserCallbacks::cdata;
    sax.endDocument = &RVHTMLParserCallbacks::endDocument;
    sax.serror = &RVHTMLParserCallbacks::error;
    sax.initialized = XML_SAX2_MAGIC;

    std::unique_ptr<htmlParserCtxt, ContextDeleter> context(
        htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr,
                                 encoding ? XML_CHAR_ENCODING_NONE : XML_CHAR_ENCODING_UTF8));
    if (!context) {
        errors_.push_back({0, XML_ERR_NO_MEMORY, "the HTML parser could not be created"});
        damaged_ = true;
        return false;
    }
    // Without user data libxml2 hands the context to the callbacks; it leads back here.
    context->_private = this;
    // Never fetch anything; keep going after every error.
    htmlCtxtUseOptions(context.get(), HTML_PARSE_NONET | HTML_PARSE_RECOVER);
    if (encoding)
        xmlSwitchToEncoding(context.get(), encoding);
    couldRead_ = true;

    // Start tags with more attributes than any document needs are cut before the parser sees
    // them: it takes time quadratic in a tag's attributes. The byte scan needs a character set
    // in which "<", quotes and names are single ASCII bytes.
    std::optional<std::string> limited;
    if (!encodingName_ || isASCIICompatible(*encodingName_))
        limited = detail::withoutExcessAttributes(pieces_, MaximumAttributes);
    const std::vector<std::string_view> input = limited ? std::vector<std::string_view>{*limited} : pieces_;

    // The pieces go in chunks, as one text; the chunk that ends the text says so (an empty text
    // is one empty last chunk).
    std::size_t remaining = 0;
    for (std::string_view piece : input)
        remaining += piece.size();
    StartTagRescan rescannedTag;
    const auto feed = [&](const char* bytes, std::size_t length) {
        remaining -= length;
        resumeStartTagSearch(context.get(), rescannedTag);
        htmlParseChunk(context.get(), bytes, static_cast<int>(length), remaining == 0 ? 1 : 0);
    };
    if (remaining == 0)
        feed("", 0);
    for (std::string_view piece : input)
        for (std::size_t offset = 0; offset < piece.size(); offset += ChunkSize)
            feed(piece.data() + offset, std::min(ChunkSize, piece.size() - offset));
    return !damaged_;
}

} // namespace quill
