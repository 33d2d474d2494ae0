#pragma once

#include "platform/foundation/AttributedString.h"
#include "rivlet/css/RVCSSStylesheet.h"
#include "rivlet/html/RVHTMLBuilderOptions.h"
#include "rivlet/html/RVHTMLElement.h"
#include "rivlet/html/RVHTMLParser.h"
#include "rivlet/text/RivletFontDescriptor.h"
#include "rivlet/text/RivletParagraphStyle.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Turns HTML bytes into rich text: parses them, keeps a tree of styled elements (the style
// sheet's cascaded styles applied), and appends the rich text of each finished top-level block
// to the result. A document that needed repair is read whole, as the parser repaired it, and
// says so (`inputWasDamaged`). Nothing is fetched from the network: style-sheet links are read
// only from local files.
namespace quill {

class RVHTMLElement;

class RVHTMLAttributedStringBuilder : private RVHTMLParserDelegate {
public:
    using ElementCallback = std::function<void(const RVHTMLElement&)>;

    // Elements nested deeper than this are not made; their text goes to the deepest element.
    static constexpr std::size_t MaximumDepth = 512;

    explicit RVHTMLAttributedStringBuilder(std::string data, RVHTMLBuilderOptions options = {});
    ~RVHTMLAttributedStringBuilder() override;
    // The builder reads its bytes through a view of its own copy: it is not copied.
    RVHTMLAttributedStringBuilder(const RVHTMLAttributedStringBuilder&) = delete;
    RVHTMLAttributedStringBuilder& operator=(const RVHTMLAttributedStringBuilder&) = delete;

    // The rich text, built on first use; nullopt for empty data or an unknown character set.
    const std::optional<platform::foundation::MutableAttributedString>& generatedAttributedString();
    // The same, handed over without a copy; the builder keeps nothing of it.
    std::optional<platform::foundation::MutableAttributedString> takeGeneratedAttributedString();

    // Whether the parser had to repair the input (see RVHTMLParser::isDamaged), and what it found.
    bool inputWasDamaged() const { return damaged_; }
    const std::vector<RVHTMLParseError>& parseErrors() const { return errors_; }

    // Called with each top-level element just before its rich text is appended.
    const ElementCallback& willFlushCallback() const { return willFlushCallback_; }
    void setWillFlushCallback(ElementCallback callback) { willFlushCallback_ = std::move(callback); }
    // Keep the output elements and their children (off: they are dropped once appended).
    bool shouldKeepDocumentNodeTree() const { return keepTree_; }
    void setShouldKeepDocumentNodeTree(bool keep) { keepTree_ = keep; }

    // The root element of the last build (html), for callers that keep the tree.
    const std::shared_ptr<RVHTMLElement>& rootNode() const { return rootNode_; }
    // The base font: the `defaultFont` family at `defaultFontSize` points from the settings,
    // else no family at 12 points.
    const RivletFontDescriptor& defaultFontDescriptor() const { return defaultFontDescriptor_; }

private:
    friend std::optional<platform::foundation::MutableAttributedString>
    initWithHTMLData(std::span<const std::string_view> pieces, const RVHTMLBuilderOptions& options, bool* inputWasDamaged);
    // Reads the pieces in place, as one text; they must outlive the builder.
    struct BorrowedData {};
    RVHTMLAttributedStringBuilder(BorrowedData, std::span<const std::string_view> pieces, RVHTMLBuilderOptions options);

    void didStartElement(std::string_view name, RVHTMLAttributes::Map attributes) override;
    void didEndElement(std::string_view name) override;
    void foundCharacters(std::string_view text) override;
    void foundCDATA(std::string_view bytes) override;
    void parserDidEndDocument() override {}

    void build();
    void prepareDefaults();
    // Applies the style sheet's cascaded style to a new element.
    void applyCascadedStyle(RVHTMLElement& element);
    // Empties the cascaded styles worked out per tag and per tag and style attribute; called
    // whenever the style sheet changes.
    void forgetCascadedStyles();
    void startHandler(RVHTMLElement& element);
    void endHandler(RVHTMLElement& element);
    void flush(RVHTMLElement& element);
    // The parts of flush before and after the element's own rich text.
    void beforeFlushedText(const RVHTMLElement& element);
    void afterFlushedText(RVHTMLElement& element);
    // Starts the result's dictionary caches afresh when it has grown enough since the last time.
    void compactResultIfDue();

    // A block whose rich text is made in parts as it is read (RVHTMLElement::RichTextParts): a
    // div of the body, and divs directly inside such a div. A long document wrapped in one div
    // (as the editing page's content is) is then never held whole.
    struct BlockInParts {
        std::shared_ptr<RVHTMLElement> element;
        RVHTMLElement::RichTextParts parts;
        std::size_t resultLength = 0; // the result's length before anything of the block
    };
    static constexpr std::size_t MaximumBlocksInParts = 32;
    // A child was added to `parent`: the finished children before it are made into rich text,
    // and a child that can begins its own in parts.
    void childAdded(RVHTMLElement& parent, RVHTMLElement& child);
    // The innermost block in parts has ended (or was closed with an outer one).
    void finishBlockInParts();

    std::string ownData_;
    std::vector<std::string_view> data_; // ownData_, or pieces of one text the caller keeps
    std::size_t dataSize_ = 0;

    RVHTMLBuilderOptions options_;
    double textScale_ = 1.0;
    RVCSSStylesheet globalStyleSheet_;
    // A cascaded style with the values applying it reads, made once.
    struct CascadedStyle {
        explicit CascadedStyle(RVCSSStyle cascaded) : style(std::move(cascaded)), values(style) {}
        RVCSSStyle style;
        RVHTMLElement::StyleValues values;
    };
    // What the cascade of a tag's elements depends on, worked out once per tag; emptied
    // whenever the sheet changes.
    struct TagCascade {
        // No descendant rule ends at the tag: an element of it without id and class cascades by
        // its tag and style attribute alone.
        bool byTag = false;
        // The cascaded style of its elements without a style attribute (when byTag), once made.
        bool styleMade = false;
        std::optional<CascadedStyle> style;
    };
    TagCascade& tagCascade(const RVHTMLElement& element);
    std::array<std::optional<TagCascade>, RVHTMLTagCount> knownTagCascades_; // by RVHTMLTag
    std::map<std::string, TagCascade, std::less<>> otherTagCascades_;        // bounded
    // The cascaded style of elements whose style follows from their tag and style attribute,
    // keyed by both ("tag\0style"); bounded, and emptied with the tags' cascades.
    std::unordered_map<std::string, std::optional<CascadedStyle>> inlineStyles_;
    std::string inlineStyleKey_; // reused for lookups
    // The last link address read and its URL.
    std::optional<std::pair<std::string, std::optional<platform::foundation::URL>>> lastLink_;
    RivletFontDescriptor defaultFontDescriptor_;
    RivletParagraphStyle defaultParagraphStyle_;
    std::shared_ptr<RVHTMLElement> defaultTag_;
    std::optional<platform::foundation::MutableAttributedString> result_;
    bool built_ = false;

    std::shared_ptr<RVHTMLElement> rootNode_;
    std::shared_ptr<RVHTMLElement> bodyElement_;
    std::shared_ptr<RVHTMLElement> currentTag_;
    std::size_t depth_ = 0;
    std::size_t skippedDepth_ = 0;
    bool ignoreParseEvents_ = false;
    bool keepTree_ = false;
    // A block was the last thing written to the body's text without ending its paragraph.
    bool breakBeforeInline_ = false;
    bool droppedBodyChildren_ = false;
    std::vector<BlockInParts> inParts_; // outermost first
    // The result's length at which its dictionary caches are next started afresh.
    static constexpr std::size_t CompactionInterval = std::size_t{1} << 18;
    std::size_t compactAtLength_ = CompactionInterval;
    bool ignoreInlineStyles_ = false;
    ElementCallback willFlushCallback_;
    bool damaged_ = false;
    std::vector<RVHTMLParseError> errors_;
};

// The HTML category of attributed strings. nullopt for empty data. `inputWasDamaged`, when
// given, tells whether the HTML needed repair; the document-attributes out-parameter of the
// platform form is left out, as no document attributes come out of HTML.
std::optional<platform::foundation::MutableAttributedString>
initWithHTMLData(std::string_view data, const RVHTMLBuilderOptions& options = {}, bool* inputWasDamaged = nullptr);
// The same for a text given in pieces, read as one without joining them.
std::optional<platform::foundation::MutableAttributedString>
initWithHTMLData(std::span<const std::string_view> pieces, const RVHTMLBuilderOptions& options = {}, bool* inputWasDamaged = nullptr);
std::optional<platform::foundation::MutableAttributedString>
initWithHTMLData_baseURL(std::string_view data, const std::optional<platform::foundation::URL>& baseURL,
                         bool* inputWasDamaged = nullptr);

} // namespace quill
