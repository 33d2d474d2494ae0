#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct cmark_node;
struct cmark_iter;

// The parsed form of a Markdown text, as the renderers see it: a tree of nodes of a few kinds,
// walked in document order with an enter and an exit event per container. The parser behind it
// stays out of this interface.
namespace quill::markdown {

enum class NodeKind : std::uint8_t {
    Document,
    BlockQuote,
    List,
    Item,
    CodeBlock,
    HtmlBlock,
    Paragraph,
    Heading,
    ThematicBreak,
    FootnoteDefinition,
    Table,
    TableRow,
    TableCell,
    Text,
    SoftBreak,
    LineBreak,
    Code,
    HtmlInline,
    Emphasis,       // *text*
    Underline,      // _text_
    Strong,         // **text** or __text__
    TripleEmphasis, // ***text*** or ___text___
    Merged,         // the inner half of a triple emphasis; renders nothing of its own
    Strikethrough,
    Highlight,
    Superscript,
    Link,
    Image,
    FootnoteReference,
    Other, // anything else the parser may make; renders its content only
};

enum class Alignment : std::uint8_t { None, Left, Center, Right };

class MarkdownTree;

// One node seen by the walker; valid until the walker moves on.
class MarkdownNode {
public:
    NodeKind kind() const { return kind_; }
    bool isBlock() const;

    // Text, Code, CodeBlock, HtmlBlock and HtmlInline: the text as written (entities and escapes
    // of text already resolved).
    std::string_view literal() const;
    // Text: where the parser read it, as written in the source (entities and escapes not yet
    // resolved); with `atBlockColumn`, the place taken as relative to its leaf block's first
    // column, which is how the parser reports places on lazy continuation lines. Empty when the
    // place lies outside the source.
    std::string_view source(bool atBlockColumn = false) const;
    // Whether the lines of the leaf block the node is in hold an "&" (else its text holds no
    // entity or character reference).
    bool blockHasAmpersand() const { return blockHasAmpersand_; }
    // Link and Image: the address and the title.
    std::string_view url() const;
    std::string_view title() const;
    // CodeBlock: the first word of the fence's info string, empty when there is none.
    std::string_view language() const;
    // Heading: 1 to 6.
    int headingLevel() const;
    // List: numbered or bulleted.
    bool isOrderedList() const;
    // Paragraph: directly inside an item of a tight list (written without its paragraph markup).
    bool isInTightList() const;
    // TableRow and TableCell: belongs to the header row.
    bool isHeader() const { return header_; }
    // TableRow: the first row after the header.
    bool isFirstBodyRow() const { return firstBodyRow_; }
    // TableCell: the alignment of its column.
    Alignment alignment() const { return alignment_; }
    // FootnoteReference and FootnoteDefinition: the note's number, from 1 in order of first use.
    int footnoteNumber() const { return number_; }
    // Link: made from a bare or angle-bracketed address; the address as shown (without "mailto:").
    bool isAutolink() const;
    std::string_view autolinkAddress() const;

private:
    friend class MarkdownTree;
    const MarkdownTree* tree_ = nullptr;
    cmark_node* node_ = nullptr;
    int blockColumn_ = 1;
    bool blockHasAmpersand_ = false;
    NodeKind kind_ = NodeKind::Other;
    bool header_ = false;
    bool firstBodyRow_ = false;
    Alignment alignment_ = Alignment::None;
    int number_ = 0;
};

class MarkdownTree {
public:
    // Parses any text: invalid UTF-8 and NUL bytes are replaced by U+FFFD first, a leading
    // byte order mark is dropped.
    explicit MarkdownTree(std::string_view text);
    ~MarkdownTree();
    MarkdownTree(const MarkdownTree&) = delete;
    MarkdownTree& operator=(const MarkdownTree&) = delete;

    // Walks the tree without recursion: enter and exit events for containers, one enter event
    // for leaves.
    class Walker {
    public:
        explicit Walker(const MarkdownTree& tree);
        ~Walker();
        Walker(const Walker&) = delete;
        Walker& operator=(const Walker&) = delete;

        bool next();
        bool entering() const { return entering_; }
        const MarkdownNode& node() const { return node_; }

    private:
        const MarkdownTree& tree_;
        cmark_iter* iter_;
        MarkdownNode node_;
        bool entering_ = false;
        int blockColumn_ = 1;
        bool blockHasAmpersand_ = false;
        int footnotes_ = 0;
        std::size_t column_ = 0;
        bool headerSeen_ = false;
        bool bodySeen_ = false;
    };

    // The bytes of columns `first` to `last` (from 1) of a line (from 1); empty when they are not
    // all within that line.
    std::string_view lineSpan(int line, long first, long last) const;
    // Whether lines `firstLine` to `lastLine` (from 1) hold the byte `c`.
    bool linesHold(char c, int firstLine, int lastLine) const;

private:
    NodeKind classify(cmark_node* node, int blockColumn) const;
    char delimiterOf(cmark_node* node, int blockColumn) const;

    std::string source_;
    std::vector<std::size_t> lineStarts_;
    bool hasAmpersand_ = false; // the source holds an "&" (so its text may hold references)
    cmark_node* root_ = nullptr;
};

} // namespace quill::markdown
