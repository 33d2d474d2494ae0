#include "rivlet/html/RVHTMLParser.h"
#include "rivlet/html/RVHTMLParserValueKeys.h"

#include "rivlet/html/RVHTMLAttributeLimit.h"
#include "rivlet/html/RVHTMLOpenElements.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace quill {

using namespace htmlscan;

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

// The name of the end tag whose "</" is at `at`, read as the library reads it: lower case, at
// most 100 characters of letters, digits, ":", "-", "_" and "."; empty when none begins there.
std::string endTagName(std::string_view html, std::size_t at)
{
    std::string name;
    std::size_t i = at + 2;
    if (i >= html.size() || !(isLetter(html[i]) || html[i] == '_' || html[i] == ':' || html[i] == '.'))
        return name;
    for (; i < html.size() && name.size() < 100; ++i) {
        const char c = html[i];
        if (!(isLetter(c) || isDigit(c) || c == ':' || c == '-' || c == '_' || c == '.'))
            break;
        name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    return name;
}

// Where the library stops reading the end tag whose "</" is at `at`: just past the first ">"
// after its name (it skips anything else up to there), or the end of the text.
std::size_t endOfEndTag(std::string_view html, std::size_t at)
{
    const std::size_t close = html.find('>', at + 2);
    return close == std::string_view::npos ? html.size() : close + 1;
}

// Where the raw text of the script or style element `name` that runs at `from` ends for the
// library: just past the first "</" and the name, in any case; npos when it runs to the end.
std::size_t endOfRawText(std::string_view html, std::size_t from, std::string_view name)
{
    for (std::size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 1)) {
        if (html.size() - at - 2 < name.size())
            return std::string_view::npos;
        std::size_t i = 0;
        while (i < name.size() && (html[at + 2 + i] | 0x20) == name[i])
            ++i;
        if (i == name.size())
            return at + 2 + name.size();
    }
    return std::string_view::npos;
}

constexpr bool isNameCharacter(char c)
{
    return isLetter(c) || isDigit(c) || c == ':' || c == '-' || c == '_' || c == '.';
}

// Where the input is cut for the library: before an end tag ("</" and a name's first
// character) or before the start tag of an element whose text the library reads raw.
struct Cut {
    std::size_t at = std::string_view::npos;
    std::string_view raw; // "script" or "style" for such a start tag
};

Cut nextCut(std::string_view html, std::size_t from)
{
    while (from < html.size()) {
        const void* found = std::memchr(html.data() + from, '<', html.size() - from);
        if (!found)
            break;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - html.data());
        if (at + 2 < html.size() && html[at + 1] == '/' &&
            (isLetter(html[at + 2]) || html[at + 2] == '_' || html[at + 2] == ':' || html[at + 2] == '.'))
            return {at, {}};
        for (std::string_view raw : {std::string_view("script"), std::string_view("style")}) {
            std::size_t i = 0;
            while (i < raw.size() && at + 1 + i < html.size() && (html[at + 1 + i] | 0x20) == raw[i])
                ++i;
            if (i == raw.size() && (at + 1 + i >= html.size() || !isNameCharacter(html[at + 1 + i])))
                return {at, raw};
        }
        from = at + 1;
    }
    return {};
}

// Whether the library has read everything it was given but a final "</", and is about to read
// an end tag there (not the text of a script, a comment or a tag that the "</" is inside).
bool atEndTag(htmlParserCtxtPtr context)
{
    xmlParserInputPtr input = context->input;
    return context->instate == XML_PARSER_END_TAG && input && input->cur && input->end && input->end - input->cur == 2;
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
        const bool clean = self.errorCount_ == self.errorsAtLastEvent_;
        self.errorsAtLastEvent_ = self.errorCount_;
        if (self.open_)
            self.open_->push(view(name));
        if (!self.delegate_)
            return;
        RVHTMLAttributes::Map map;
        for (const xmlChar** attribute = attributes; attribute && attribute[0]; attribute += 2) {
            // An attribute without a value ("noshade") has its name as value, as in HTML 4.
            std::string_view value = attribute[1] ? view(attribute[1]) : view(attribute[0]);
            if (self.keys_ && attribute[1] && !value.empty() && value.front() == RVHTMLParser::ValueKeys::Mark)
                value = self.keys_->valueOf(value, clean);
            map.emplace(std::string(view(attribute[0])), std::string(value)); // the first of a repeated name wins
        }
        self.delegate_->didStartElement(view(name), std::move(map));
    }

    static void endElement(void* context, const xmlChar* name)
    {
        RVHTMLParser& self = parser(context);
        self.errorsAtLastEvent_ = self.errorCount_;
        if (self.open_)
            self.open_->pop();
        if (self.delegate_)
            self.delegate_->didEndElement(view(name));
    }

    static void characters(void* context, const xmlChar* text, int length)
    {
        RVHTMLParser& self = parser(context);
        self.errorsAtLastEvent_ = self.errorCount_;
        if (self.delegate_ && length > 0)
            self.delegate_->foundCharacters(view(text, length));
    }

    static void cdata(void* context, const xmlChar* text, int length)
    {
        RVHTMLParser& self = parser(context);
        self.errorsAtLastEvent_ = self.errorCount_;
        if (self.delegate_ && length > 0)
            self.delegate_->foundCDATA(view(text, length));
    }

    static void comment(void* context, const xmlChar* text)
    {
        RVHTMLParser& self = parser(context);
        if (self.injectedComments_ > 0 && view(text).empty()) {
            --self.injectedComments_; // a separator of our own
            return;
        }
        if (self.delegate_)
            self.delegate_->foundComment(view(text));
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
        ++self.errorCount_;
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

RVHTMLParser::~RVHTMLParser() = default;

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
    sax.comment = &RVHTMLParserCallbacks::comment;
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
    errorCount_ = errorsAtLastEvent_ = 0;
    detail::RVHTMLOpenElements open;
    open_ = &open;
    injectedComments_ = 0;
    feed(context.get(), limited ? std::vector<std::string_view>{*limited} : pieces_);
    open_ = nullptr;
    return !damaged_;
}

void RVHTMLParser::feed(void* xml, const std::vector<std::string_view>& input)
{
    auto* context = static_cast<htmlParserCtxtPtr>(xml);
    StartTagRescan rescannedTag;
    // The keys are for UTF-8 input, which libxml2 reads byte for byte as the filter does.
    keys_.reset();
    if (keysRepeatedValues_ && !encodingName_ && ValueKeys::canServe(input))
        keys_ = std::make_unique<ValueKeys>();

    // Bytes of the input go to libxml2 through the value keys; bytes of our own, and the "</"
    // of an end tag when the filter holds no unfinished tag, go straight.
    std::string filtered;
    const auto parseChunk = [&](std::string_view bytes, bool last) {
        resumeStartTagSearch(context, rescannedTag);
        htmlParseChunk(context, bytes.data(), static_cast<int>(bytes.size()), last ? 1 : 0);
    };
    // The input's last bytes go with the end of the text, as libxml2 reads a text pushed whole.
    bool ended = false;
    const auto push = [&](std::string_view bytes, bool last = false) {
        ended = last;
        if (!keys_)
            return parseChunk(bytes, last);
        filtered.clear();
        keys_->filter(bytes, filtered);
        if (last)
            keys_->finish(filtered);
        parseChunk(filtered, last);
    };
    const auto pushDirect = [&](std::string_view bytes) {
        if (keys_ && keys_->holdsTag())
            return push(bytes);
        parseChunk(bytes, false);
    };
    // Large pieces go in chunks, as a stream would arrive.
    const auto pushChunked = [&](std::string_view bytes, bool last = false) {
        for (std::size_t offset = 0; offset < bytes.size(); offset += ChunkSize)
            push(bytes.substr(offset, ChunkSize), last && bytes.size() - offset <= ChunkSize);
    };

    if (readsBodyContent_)
        parseChunk("<body>", false);

    // Each piece goes to the parser up to each end tag, then its "</"; with everything before
    // it read, the open elements are known. An end tag that would close nothing is replaced by
    // an empty comment: after "</" it ends the tag unread (no name) and keeps text on both sides
    // apart as it was. A script or a style goes in whole: its start tag up to its ">", then its
    // text up to its end tag's name in one piece, as the library must have it (it reads such
    // text differently when it arrives in pieces). What runs on past a piece's end goes as it
    // is; the library reads the pieces as one text.
    detail::RVHTMLOpenElements& open = *open_;
    // The end of a piece that holds the beginning of a tag ("<", "</di"), kept to go with the
    // next piece's bytes through the tag's end: the scan sees such a tag whole, and the library
    // gets an end tag's "</" and its name in one push.
    std::string held;
    constexpr std::size_t MaximumHeld = 128;
    // The text of a script or style that runs on past a piece's end is kept whole instead, to
    // go in one push with its end tag.
    bool heldRawText = false;
    const auto inRawText = [&] {
        const std::string_view raw = open.innermost();
        return (raw == "script" || raw == "style") && context->instate == XML_PARSER_CONTENT;
    };
    const auto scanText = [&](std::string_view text, bool lastPiece) {
        if (ended)
            return;
        std::size_t offset = 0;
        std::size_t from = 0;
        bool afterEndTagStart = false; // the last bytes pushed were a "</"
        // Raw text the library is in goes in one push with the end tag that may end it.
        const auto pushRawText = [&]() {
            const std::string_view raw = open.innermost();
            const std::size_t nameEnd = endOfRawText(text, afterEndTagStart ? offset - 2 : offset, raw);
            afterEndTagStart = false;
            if (nameEnd == std::string_view::npos) {
                // The rest of the piece is the element's text: it goes with the text's end, or
                // is kept until the piece that holds its end tag.
                if (lastPiece) {
                    push(text.substr(offset), true);
                } else if (offset < text.size()) {
                    held.assign(text.substr(offset));
                    heldRawText = true;
                }
                offset = from = text.size();
                return false;
            }
            const std::size_t end = endOfEndTag(text, nameEnd - raw.size() - 2);
            push(text.substr(offset, end - offset));
            offset = from = end;
            return true;
        };
        for (;;) {
            if (inRawText()) {
                if (!pushRawText())
                    break;
                continue;
            }
            const Cut cut = nextCut(text, from);
            if (cut.at == std::string_view::npos)
                break;
            pushChunked(text.substr(offset, cut.at - offset));
            offset = from = cut.at;
            afterEndTagStart = false;
            if (!lastPiece && text.size() - cut.at <= MaximumHeld && text.find('>', cut.at) == std::string_view::npos) {
                held.assign(text.substr(cut.at)); // the tag runs on into the next piece
                return;
            }
            if (!cut.raw.empty()) {
                // A start tag (unless inside a comment or a tag): ">" by ">" until the library
                // has read it; then the element's text.
                do {
                    const std::size_t close = text.find('>', offset);
                    const std::size_t end = close == std::string_view::npos ? text.size() : close + 1;
                    push(text.substr(offset, end - offset));
                    offset = from = end;
                } while (offset < text.size() && context->instate == XML_PARSER_START_TAG);
                continue;
            }
            pushDirect(text.substr(cut.at, 2));
            offset = from = cut.at + 2;
            afterEndTagStart = true;
            if (!atEndTag(context))
                continue;
            const std::string name = endTagName(text, cut.at);
            bool skip;
            if (name == "html" || name == "body" || name == "head")
                skip = readsBodyContent_ ? name != "head" || open.endTagClosesNothing(name)
                                         : context->depth == 0 && open.endTagClosesNothing(name);
            else
                skip = open.endTagClosesNothing(name);
            // (An end tag that runs on far into the next piece is read as it is.)
            const std::size_t close = text.find('>', cut.at + 2);
            if (!skip || (close == std::string_view::npos && !lastPiece))
                continue;
            ++injectedComments_;
            pushDirect("<!---->");
            offset = from = close == std::string_view::npos ? text.size() : close + 1;
            afterEndTagStart = false;
            damaged_ = true;
        }
        if (const std::size_t tag = text.rfind('<'); !lastPiece && offset < text.size() && tag != std::string_view::npos &&
                                                      tag >= offset && text.size() - tag <= MaximumHeld &&
                                                      text.find('>', tag) == std::string_view::npos) {
            pushChunked(text.substr(offset, tag - offset));
            held.assign(text.substr(tag));
            return;
        }
        // A carriage return at a piece's end waits for what follows it too (libxml2 reads one
        // that ends a push as the end of its text).
        if (!lastPiece && offset < text.size() && text.back() == '\r') {
            pushChunked(text.substr(offset, text.size() - 1 - offset));
            held.assign("\r");
            return;
        }
        if (!ended)
            pushChunked(text.substr(offset), lastPiece);
    };
    const auto scanPiece = [&](std::string_view text, bool lastPiece) {
        while (!held.empty() && !text.empty()) {
            std::size_t length;
            if (heldRawText) {
                // The raw text runs on through this piece up to its end tag's name: one that
                // begins in what is kept, or else one in the piece.
                const std::string endTag = "</" + std::string(open.innermost());
                const std::size_t kept = std::min(held.size(), endTag.size() - 1);
                const std::string seam = held.substr(held.size() - kept) + std::string(text.substr(0, endTag.size() - 1));
                length = endOfRawText(seam, 0, endTag.substr(2));
                length = length != std::string_view::npos && length > kept ? length - kept : endOfRawText(text, 0, endTag.substr(2));
                if (length == std::string_view::npos && !lastPiece) {
                    held.append(text);
                    return;
                }
                length = std::min(length, text.size());
                heldRawText = false;
            } else {
                // Up to the markup after the tag's end, so that the next push begins with
                // markup (libxml2 reads text cut after an ill-formed end tag differently).
                const std::string_view window = text.substr(0, 8 * MaximumHeld);
                const std::size_t close = window.find('>');
                const std::size_t next = close == std::string_view::npos ? close : window.find('<', close);
                length = next != std::string_view::npos ? next : window.size();
            }
            std::string joint = std::move(held);
            held.clear();
            joint.append(text.substr(0, length));
            text.remove_prefix(length);
            scanText(joint, lastPiece && text.empty());
        }
        if (!text.empty() || (lastPiece && held.empty()))
            scanText(text, lastPiece);
    };

    // The scan reads bytes as ASCII; in UTF-16 and UTF-32 everything goes to the parser as is.
    const bool scan = !encodingName_ || isASCIICompatible(*encodingName_);
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (scan)
            scanPiece(input[i], i + 1 == input.size());
        else
            pushChunked(input[i], i + 1 == input.size());
    }
    if (!ended)
        push(held, true);
}

} // namespace quill
