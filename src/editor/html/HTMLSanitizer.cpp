#include "editor/html/HTMLSanitizer.h"

#include "platform/foundation/Escape.h"
#include "platform/foundation/Unicode.h"
#include "rivlet/html/RVHTMLParser.h"
#include "rivlet/text/RVLinkAddress.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <optional>
#include <vector>

namespace quill::editor {

namespace fd = platform::foundation;

namespace {

// What becomes of an element: written with its content, replaced by its content, or left out
// with its content.
enum class Treatment { Keep, Unwrap, Drop };

// Sorted tables (checked below), searched by name.
constexpr std::string_view PasteKeptElements[] = {
    "a",       "abbr",   "acronym", "address", "article", "aside",      "b",      "bdi",    "bdo",    "big",
    "blockquote", "br",  "caption", "center",  "cite",    "code",       "col",    "colgroup", "dd",   "del",
    "dfn",     "div",    "dl",      "dt",      "em",      "figcaption", "figure", "font",   "footer", "h1",
    "h2",      "h3",     "h4",      "h5",      "h6",      "header",     "hr",     "i",      "img",    "ins",
    "kbd",     "li",     "main",    "mark",    "nav",     "ol",         "p",      "pre",    "q",      "rp",
    "rt",      "ruby",   "s",       "samp",    "section", "small",      "span",   "strike", "strong", "sub",
    "sup",     "table",  "tbody",   "td",      "tfoot",   "th",         "thead",  "time",   "tr",     "tt",
    "u",       "ul",     "var",     "wbr",
};

constexpr std::string_view PasteDroppedElements[] = {
    "applet",   "area",     "audio",  "base",  "button",    "canvas", "datalist", "embed",   "frame",    "frameset",
    "head",     "iframe",   "input",  "link",  "map",       "math",   "meta",     "noembed", "noframes", "noscript",
    "object",   "optgroup", "option", "param", "plaintext", "script", "select",   "source",  "style",    "svg",
    "template", "textarea", "title",  "track", "video",     "xml",    "xmp",
};

constexpr std::string_view PasteKeptAttributes[] = {
    "align",   "alt",      "bgcolor", "border", "cellpadding", "cellspacing", "class", "clear",   "color",  "colspan",
    "data-latex", "datetime", "dir",  "face",   "headers",     "height",      "lang",  "noshade", "nowrap", "reversed",
    "rowspan", "scope",    "size",    "span",   "start",       "style",       "title", "type",    "valign", "value",
    "width",
};

// Elements that have no end tag in HTML.
constexpr std::string_view VoidElements[] = {
    "area", "base",  "basefont", "bgsound", "br",   "col",   "embed",  "frame", "hr",
    "img",  "input", "keygen",   "link",    "meta", "param", "source", "track", "wbr",
};

template <std::size_t N>
constexpr bool isSorted(const std::string_view (&table)[N])
{
    for (std::size_t i = 1; i < N; ++i)
        if (!(table[i - 1] < table[i]))
            return false;
    return true;
}
static_assert(isSorted(PasteKeptElements) && isSorted(PasteDroppedElements) && isSorted(PasteKeptAttributes) &&
              isSorted(VoidElements));

template <std::size_t N>
bool contains(const std::string_view (&table)[N], std::string_view name)
{
    return std::binary_search(std::begin(table), std::end(table), name);
}

Treatment treatmentOf(std::string_view name, HTMLSanitizerPolicy policy)
{
    if (name == "html" || name == "body" || name == "head")
        return policy == HTMLSanitizerPolicy::Paste && name == "head" ? Treatment::Drop : Treatment::Unwrap;
    if (policy == HTMLSanitizerPolicy::PageCopy)
        return name == "meta" || name == "base" ? Treatment::Drop : Treatment::Keep;
    if (policy == HTMLSanitizerPolicy::Markup)
        return name == "script" || name == "meta" || name == "base" ? Treatment::Drop : Treatment::Keep;
    if (contains(PasteKeptElements, name))
        return Treatment::Keep;
    if (contains(PasteDroppedElements, name))
        return Treatment::Drop;
    return Treatment::Unwrap;
}

// Whether an address names the "data:" scheme, read as a browser reads it.
bool isDataAddress(std::string_view address)
{
    std::size_t i = 0;
    while (i < address.size() && static_cast<unsigned char>(address[i]) <= 0x20)
        ++i;
    constexpr std::string_view scheme = "data:";
    std::size_t matched = 0;
    for (; i < address.size() && matched < scheme.size(); ++i) {
        char c = address[i];
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
        if (c != scheme[matched])
            return false;
        ++matched;
    }
    return matched == scheme.size();
}

// Whether an address runs a script when followed ("javascript:", "vbscript:").
bool isScriptAddress(std::string_view address) { return !isAllowedLinkAddress(address) && !isDataAddress(address); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool isEventHandler(std::string_view attribute)
{
    return attribute.size() >= 2 && lower(attribute[0]) == 'o' && lower(attribute[1]) == 'n';
}

bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view prefix)
{
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[at + i]) != prefix[i])
            return false;
    return true;
}

bool containsIgnoringCase(std::string_view text, std::string_view lowerNeedle)
{
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
        if (startsWithIgnoringCase(text, at, lowerNeedle))
            return true;
    return false;
}

// A comment that an HTML parser ends where it ended for libxml2: one that starts with ">" or
// "->", holds "--!>" or ends with "<!-" would end earlier and let its rest become markup.
bool isSafeComment(std::string_view text)
{
    return !text.starts_with(">") && !text.starts_with("->") && text.find("--!>") == std::string_view::npos &&
           !text.ends_with("<!-") && text.find("-->") == std::string_view::npos;
}

// Whether the page copy must be rewritten: only HTML that holds a "meta" or "base" tag, or a
// comment that a browser could end early, changes under that policy.
bool pageCopyNeedsRewrite(std::string_view html)
{
    return containsIgnoringCase(html, "<meta") || containsIgnoringCase(html, "<base") ||
           html.find("--!>") != std::string_view::npos || html.find("<!-->") != std::string_view::npos ||
           html.find("<!--->") != std::string_view::npos;
}

// The text with every ill-formed UTF-8 sequence and every NUL replaced by U+FFFD; nullopt when
// it has neither. (The parser would otherwise read the rest of the text as Latin-1, or stop.)
std::optional<std::string> repairedUTF8(std::string_view text)
{
    if (fd::isValidUtf8(text) && std::memchr(text.data(), 0, text.size()) == nullptr)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte != 0 && byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
        } else if (byte == 0) {
            fd::appendUtf8(out, fd::ReplacementCharacter);
            ++i;
        } else {
            fd::appendUtf8(out, fd::decodeUtf8(text, i));
        }
    }
    return out;
}

// Writes the parser's events back out as HTML under a policy.
class SanitizingWriter final : public RVHTMLParserDelegate {
public:
    SanitizingWriter(HTMLSanitizerPolicy policy, std::size_t sizeHint) : policy_(policy) { out_.reserve(sizeHint + sizeHint / 8); }

    std::string take()
    {
        while (!open_.empty())
            close();
        return std::move(out_);
    }

    void didStartElement(std::string_view name, RVHTMLAttributes::Map attributes) override
    {
        Treatment treatment = dropped_ > 0 ? Treatment::Drop : treatmentOf(name, policy_);
        // An element without content in HTML that the parser does not know as such (embed,
        // source, track) holds what follows it: that goes on.
        if (treatment == Treatment::Drop && dropped_ == 0 && contains(VoidElements, name))
            treatment = Treatment::Unwrap;
        std::string attributeText;
        if (treatment == Treatment::Keep) {
            attributeText = attributesOf(name, attributes);
            // A picture whose address was refused is no picture.
            if (policy_ == HTMLSanitizerPolicy::Paste && name == "img" && attributes.count("src") &&
                attributeText.find(" src=\"") == std::string::npos)
                treatment = Treatment::Drop;
        }
        const bool foreign = name == "svg" || name == "math";
        open_.push_back({std::string(name), treatment, foreign});
        foreign_ += foreign;
        if (treatment == Treatment::Drop)
            ++dropped_;
        if (treatment != Treatment::Keep)
            return;
        out_ += '<';
        out_ += name;
        out_ += attributeText;
        out_ += '>';
    }

    void didEndElement(std::string_view name) override
    {
        if (open_.empty())
            return;
        // An element the parser dropped unannounced (a start tag cut by the end of the input)
        // lies above the one that ends.
        if (open_.back().name != name && open_.size() > 1 && open_[open_.size() - 2].name == name)
            close();
        close();
    }

    void foundCharacters(std::string_view text) override
    {
        if (dropped_ == 0)
            out_ += fd::escapeHTMLText(text);
    }

    // The content of a script or style element, as the parser read it (up to its end tag).
    void foundCDATA(std::string_view bytes) override
    {
        if (dropped_ > 0)
            return;
        // Raw, as it came, where a browser reads it raw too. Inside SVG or MathML the browser
        // reads it as markup, so there it is escaped text (as it must be there).
        const std::string_view element = open_.empty() ? std::string_view() : std::string_view(open_.back().name);
        const bool raw = foreign_ == 0 && (element == "script" || element == "style") &&
                         !containsIgnoringCase(bytes, "</" + std::string(element));
        out_ += raw ? std::string(bytes) : fd::escapeHTMLText(bytes);
    }

    void foundComment(std::string_view text) override
    {
        if (dropped_ > 0 || policy_ == HTMLSanitizerPolicy::Paste || !isSafeComment(text))
            return;
        out_ += "<!--";
        out_ += text;
        out_ += "-->";
    }

    void parserDidEndDocument() override {}

private:
    struct Open {
        std::string name;
        Treatment treatment;
        bool foreign;
    };

    void close()
    {
        const Open& open = open_.back();
        if (open.treatment == Treatment::Drop)
            --dropped_;
        else if (open.treatment == Treatment::Keep && !contains(VoidElements, open.name))
            out_ += "</" + open.name + ">";
        foreign_ -= open.foreign;
        open_.pop_back();
    }

    std::string attributesOf(std::string_view element, const RVHTMLAttributes::Map& attributes) const
    {
        std::string text;
        for (const auto& [name, value] : attributes) {
            if (policy_ == HTMLSanitizerPolicy::Paste && !pasteKeeps(element, name, value))
                continue;
            if (policy_ == HTMLSanitizerPolicy::Markup && (isEventHandler(name) || isScriptAddress(value)))
                continue;
            text += ' ';
            text += name;
            text += "=\"";
            text += fd::escapeHTMLAttribute(value);
            text += '"';
        }
        return text;
    }

    static bool pasteKeeps(std::string_view element, std::string_view name, std::string_view value)
    {
        if (name == "href")
            return element == "a" && isAllowedLinkAddress(value) && !isDataAddress(value);
        if (name == "src")
            return element == "img" && isAllowedLinkAddress(value);
        return contains(PasteKeptAttributes, name);
    }

    HTMLSanitizerPolicy policy_;
    std::string out_;
    std::vector<Open> open_;
    std::size_t dropped_ = 0; // open elements within a dropped one, itself included
    std::size_t foreign_ = 0; // open SVG and MathML elements
};

} // namespace

std::string sanitizedHTML(std::string_view html, HTMLSanitizerPolicy policy)
{
    if (policy == HTMLSanitizerPolicy::PageCopy && !pageCopyNeedsRewrite(html))
        return std::string(html);
    const std::optional<std::string> repaired = repairedUTF8(html);
    const std::string_view input = repaired ? std::string_view(*repaired) : html;
    SanitizingWriter writer(policy, input.size());
    RVHTMLParser parser(input);
    parser.setReadsBodyContent(true);
    parser.setDelegate(&writer);
    parser.parse();
    return writer.take();
}

} // namespace quill::editor
