/*
 * Parses Markdown with cmark-gfm and presents the parser's events as nodes of the kinds the
 * renderers know. The constructor cleans the text and records where its lines start, because the
 * parser's tree alone does not tell `*a*` from `_a_`: only the byte at the reported position does.
 * Walker::next() drives the parser's iterator and carries what a node needs from earlier events
 * (block column, table column, footnote count) into a fresh MarkdownNode. The string views a node
 * hands out point into the tree or its source, so the tree must outlive them and its walkers.
 */
#include "markdown/MarkdownTree.h"

#include "markdown/MarkdownInlineExtensions.h"
#include "platform/foundation/Unicode.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <charconv>
#include <cstring>
#include <mutex>

// Node types of the parser's table and strikethrough extensions. The extensions library
// exports them but installs no header that declares them.
extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace quill::markdown {
namespace {

namespace foundation = quill::platform::foundation;

// Without the first option the parser makes no footnote nodes; with the second only a doubled
// tilde strikes through, so `~a~` does not.
constexpr int parseOptions = CMARK_OPT_FOOTNOTES | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE;

// Building a string_view from a null pointer is undefined, and the parser's getters answer null
// for a node of the wrong type.
std::string_view view(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

// The text the parser sees: well-formed UTF-8 without NUL bytes or a leading byte order mark.
// The parser would itself replace NUL and skip the mark, but then the byte columns it reports
// would no longer match this text.
std::string cleanSource(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (foundation::isValidUtf8(text) && text.find('\0') == std::string_view::npos)
        return std::string(text);
    std::string clean;
    // A NUL grows from one byte to the three of U+FFFD, so this is a starting size and not an
    // upper bound.
    clean.reserve(text.size() + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte != 0 && byte < 0x80) {
            clean += static_cast<char>(byte);
            ++i;
            continue;
        }
        // Reached for NUL and for bytes from 0x80 up. The call must move i past what it read, as
        // nothing else advances the loop on this path.
        char32_t c = foundation::decodeUtf8(text, i);
        foundation::appendUtf8(clean, c == 0 ? U'\uFFFD' : c);
    }
    return clean;
}

// The blocks whose content is parsed into inline nodes; their start column is the reference for
// the columns of those nodes.
bool isLeafBlock(cmark_node_type type)
{
    return type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING || type == CMARK_NODE_TABLE_CELL;
}

} // namespace

MarkdownTree::MarkdownTree(std::string_view text) : source_(cleanSource(text))
{
    hasAmpersand_ = source_.find('&') != std::string::npos;
    // Line starts as the parser counts lines (ended by "\n", "\r\n" or "\r"), to find the
    // delimiter character of an emphasis from its reported position.
    lineStarts_.push_back(0);
    for (std::size_t i = 0; i < source_.size(); ++i) {
        // Steps onto the line feed of a "\r\n" pair so that the pair ends one line: "a\r\nb" gives
        // the starts 0 and 3.
        if (source_[i] == '\r' && i + 1 < source_.size() && source_[i + 1] == '\n')
            ++i;
        if (source_[i] == '\n' || source_[i] == '\r')
            lineStarts_.push_back(i + 1);
    }

    const InlineExtensions& extensions = inlineExtensions();
    cmark_parser* parser = cmark_parser_new_with_mem(parseOptions, cmark_get_default_mem_allocator());
    for (cmark_syntax_extension* extension : {extensions.table, extensions.strikethrough, extensions.autolink,
             extensions.highlight, extensions.superscript})
        cmark_parser_attach_syntax_extension(parser, extension);
    // The parser gets source_ and not the caller's text, so that the lines and columns it reports
    // can be looked up in source_ through lineStarts_.
    cmark_parser_feed(parser, source_.data(), source_.size());
    {
        // The parser library enters the inline characters of the attached extensions into a
        // process-wide table while it parses inlines and takes them out again at the end; two
        // conversions doing so at once would take each other's characters away.
        static std::mutex inlineTableMutex;
        std::lock_guard lock(inlineTableMutex);
        root_ = cmark_parser_finish(parser);
    }
    // The finished tree does not go with the parser; root_ owns it until the destructor frees it.
    cmark_parser_free(parser);
}

MarkdownTree::~MarkdownTree()
{
    cmark_node_free(root_);
}

// The byte that opened an emphasis: '*', '_', or 0 when the position does not show one. The
// parser reports columns of lazy continuation lines as if they carried the container's
// indentation, so the column is also tried less the leaf block's own indentation.
char MarkdownTree::delimiterOf(cmark_node* node, int blockColumn) const
{
    const int line = cmark_node_get_start_line(node);
    const int column = cmark_node_get_start_column(node);
    if (line < 1 || static_cast<std::size_t>(line) > lineStarts_.size() || column < 1)
        return 0;
    const std::size_t start = lineStarts_[static_cast<std::size_t>(line) - 1];
    const std::size_t end = static_cast<std::size_t>(line) < lineStarts_.size() ? lineStarts_[line] : source_.size();
    auto at = [&](long c) -> char {
        if (c < 1 || start + static_cast<std::size_t>(c) - 1 >= end)
            return 0;
        const char byte = source_[start + static_cast<std::size_t>(c) - 1];
        return (byte == '*' || byte == '_') ? byte : 0;
    };
    // With a reported column of 5 in a block at column 3, column 5 is tried first and then 5 - (3
    // - 1) = 3. The order matters when both places hold a delimiter: the first one wins.
    if (char byte = at(column))
        return byte;
    return at(static_cast<long>(column) - (blockColumn - 1));
}

// Looks at the node and its neighbours but not at the event, so a container gets the same kind on
// enter and exit as long as both pass the same block column.
NodeKind MarkdownTree::classify(cmark_node* node, int blockColumn) const
{
    const cmark_node_type type = cmark_node_get_type(node);
    switch (type) {
    case CMARK_NODE_DOCUMENT: return NodeKind::Document;
    case CMARK_NODE_BLOCK_QUOTE: return NodeKind::BlockQuote;
    case CMARK_NODE_LIST: return NodeKind::List;
    case CMARK_NODE_ITEM: return NodeKind::Item;
    case CMARK_NODE_CODE_BLOCK: return NodeKind::CodeBlock;
    case CMARK_NODE_HTML_BLOCK: return NodeKind::HtmlBlock;
    case CMARK_NODE_PARAGRAPH: return NodeKind::Paragraph;
    case CMARK_NODE_HEADING: return NodeKind::Heading;
    case CMARK_NODE_THEMATIC_BREAK: return NodeKind::ThematicBreak;
    case CMARK_NODE_FOOTNOTE_DEFINITION: return NodeKind::FootnoteDefinition;
    case CMARK_NODE_TEXT: return NodeKind::Text;
    case CMARK_NODE_SOFTBREAK: return NodeKind::SoftBreak;
    case CMARK_NODE_LINEBREAK: return NodeKind::LineBreak;
    case CMARK_NODE_CODE: return NodeKind::Code;
    case CMARK_NODE_HTML_INLINE: return NodeKind::HtmlInline;
    case CMARK_NODE_LINK: return NodeKind::Link;
    case CMARK_NODE_IMAGE: return NodeKind::Image;
    case CMARK_NODE_FOOTNOTE_REFERENCE: return NodeKind::FootnoteReference;
    case CMARK_NODE_EMPH: {
        // ***a*** parses as emphasis around strong; written with one delimiter character
        // throughout it is the triple emphasis of this dialect.
        cmark_node* child = cmark_node_first_child(node);
        const char delimiter = delimiterOf(node, blockColumn);
        // This test and the one for CMARK_NODE_STRONG must stay mirror images. `***a***` gives
        // TripleEmphasis around Merged, `_**a**_` gives Underline around Strong. If only one of
        // them changed, the strong half would be rendered twice or not at all. Two delimiters that
        // are both unknown (0) count as equal.
        if (child && child == cmark_node_last_child(node) && cmark_node_get_type(child) == CMARK_NODE_STRONG
            && delimiterOf(child, blockColumn) == delimiter)
            return NodeKind::TripleEmphasis;
        // An unknown delimiter falls back to Emphasis.
        return delimiter == '_' ? NodeKind::Underline : NodeKind::Emphasis;
    }
    case CMARK_NODE_STRONG: {
        cmark_node* parent = cmark_node_parent(node);
        if (parent && cmark_node_get_type(parent) == CMARK_NODE_EMPH && cmark_node_first_child(parent) == node
            && cmark_node_last_child(parent) == node
            && delimiterOf(parent, blockColumn) == delimiterOf(node, blockColumn))
            return NodeKind::Merged;
        return NodeKind::Strong;
    }
    default: break;
    }
    const InlineExtensions& extensions = inlineExtensions();
    // The types of extension nodes are variables set at run time, so they cannot be case labels in
    // the switch above.
    if (type == CMARK_NODE_TABLE)
        return NodeKind::Table;
    if (type == CMARK_NODE_TABLE_ROW)
        return NodeKind::TableRow;
    if (type == CMARK_NODE_TABLE_CELL)
        return NodeKind::TableCell;
    if (type == CMARK_NODE_STRIKETHROUGH)
        return NodeKind::Strikethrough;
    if (type == extensions.highlightType)
        return NodeKind::Highlight;
    if (type == extensions.superscriptType)
        return NodeKind::Superscript;
    return NodeKind::Other;
}

MarkdownTree::Walker::Walker(const MarkdownTree& tree) : tree_(tree), iter_(cmark_iter_new(tree.root_)) {}

MarkdownTree::Walker::~Walker()
{
    cmark_iter_free(iter_);
}

// Moves to the next event and rebuilds node_ for it. At the end it answers false and leaves node_
// and entering_ as they were.
bool MarkdownTree::Walker::next()
{
    cmark_event_type event;
    cmark_node* node;
    cmark_node_type type;
    do {
        event = cmark_iter_next(iter_);
        if (event == CMARK_EVENT_DONE || event == CMARK_EVENT_NONE)
            return false;
        node = cmark_iter_get_node(iter_);
        type = cmark_node_get_type(node);
        // The parser's iterator also exits a footnote reference, which has no content.
    } while (event == CMARK_EVENT_EXIT && type == CMARK_NODE_FOOTNOTE_REFERENCE);
    entering_ = event == CMARK_EVENT_ENTER;
    // Inline nodes carry no block column of their own, so the values taken here serve the events
    // that follow until another leaf block is entered. The flag for the whole source comes first
    // and spares the line search in texts without any "&".
    if (entering_ && isLeafBlock(type)) {
        blockColumn_ = cmark_node_get_start_column(node);
        blockHasAmpersand_ = tree_.hasAmpersand_
            && tree_.linesHold('&', cmark_node_get_start_line(node), cmark_node_get_end_line(node));
    }

    // Starts from the defaults so that no alignment, header flag or number of the previous node
    // stays behind.
    node_ = MarkdownNode();
    node_.tree_ = &tree_;
    node_.node_ = node;
    node_.blockColumn_ = blockColumn_;
    node_.blockHasAmpersand_ = blockHasAmpersand_;
    node_.kind_ = tree_.classify(node, blockColumn_);
    switch (node_.kind_) {
    case NodeKind::TableRow:
        node_.header_ = cmark_gfm_extensions_get_table_row_is_header(node) != 0;
        column_ = 0;
        break;
    case NodeKind::TableCell: {
        cmark_node* row = cmark_node_parent(node);
        cmark_node* table = row ? cmark_node_parent(row) : nullptr;
        node_.header_ = row && cmark_gfm_extensions_get_table_row_is_header(row) != 0;
        if (table && column_ < cmark_gfm_extensions_get_table_columns(table)) {
            const std::uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(table);
            // The parser gives one byte per column, 0 for a column without an alignment.
            switch (alignments ? alignments[column_] : 0) {
            case 'l': node_.alignment_ = Alignment::Left; break;
            case 'c': node_.alignment_ = Alignment::Center; break;
            case 'r': node_.alignment_ = Alignment::Right; break;
            default: break;
            }
        }
        // Counting on exit gives both events of a cell the same column: the second cell is entered
        // and left with column_ at 1, and only then does it become 2. The row resets it to 0.
        if (!entering_)
            ++column_;
        break;
    }
    case NodeKind::FootnoteDefinition:
        // Only the enter event counts, so the exit event of the first definition still reports 1.
        if (entering_)
            ++footnotes_;
        node_.number_ = footnotes_;
        break;
    case NodeKind::FootnoteReference: {
        std::string_view literal = view(cmark_node_get_literal(node));
        // The parser leaves the note's number as digits in the literal. If none can be read,
        // from_chars leaves number_ at 0.
        std::from_chars(literal.data(), literal.data() + literal.size(), node_.number_);
        break;
    }
    default: break;
    }
    return true;
}

bool MarkdownNode::isBlock() const
{
    // Extension nodes carry the block or inline bit in their type as well, so this also holds for
    // tables and their cells.
    return (cmark_node_get_type(node_) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
}

std::string_view MarkdownNode::literal() const
{
    return view(cmark_node_get_literal(node_));
}

std::string_view MarkdownNode::source(bool atBlockColumn) const
{
    // In a block at column 3 the shift is 2, so reported columns 7 to 9 are read as 5 to 7. A
    // shift that leads before column 1 gives an empty view from lineSpan().
    const long shift = atBlockColumn ? blockColumn_ - 1 : 0;
    return tree_->lineSpan(cmark_node_get_start_line(node_), cmark_node_get_start_column(node_) - shift,
        cmark_node_get_end_column(node_) - shift);
}

bool MarkdownTree::linesHold(char c, int firstLine, int lastLine) const
{
    if (firstLine < 1 || lastLine < firstLine || static_cast<std::size_t>(firstLine) > lineStarts_.size())
        return false;
    const std::size_t start = lineStarts_[static_cast<std::size_t>(firstLine) - 1];
    const std::size_t end = static_cast<std::size_t>(lastLine) < lineStarts_.size() ? lineStarts_[lastLine] : source_.size();
    return std::memchr(source_.data() + start, c, end - start) != nullptr;
}

std::string_view MarkdownTree::lineSpan(int line, long first, long last) const
{
    if (line < 1 || static_cast<std::size_t>(line) > lineStarts_.size() || first < 1 || last < first)
        return {};
    const std::size_t start = lineStarts_[static_cast<std::size_t>(line) - 1];
    const std::size_t end = static_cast<std::size_t>(line) < lineStarts_.size() ? lineStarts_[line] : source_.size();
    // The bound includes the line's own ending but nothing of the next line.
    if (start + static_cast<std::size_t>(last) > end)
        return {};
    return std::string_view(source_).substr(start + static_cast<std::size_t>(first) - 1, static_cast<std::size_t>(last - first) + 1);
}

std::string_view MarkdownNode::url() const
{
    return view(cmark_node_get_url(node_));
}

std::string_view MarkdownNode::title() const
{
    return view(cmark_node_get_title(node_));
}

std::string_view MarkdownNode::language() const
{
    std::string_view info = view(cmark_node_get_fence_info(node_));
    // An info string of "cpp numbered" gives "cpp".
    const std::size_t end = info.find_first_of(" \t");
    return end == std::string_view::npos ? info : info.substr(0, end);
}

int MarkdownNode::headingLevel() const
{
    return cmark_node_get_heading_level(node_);
}

bool MarkdownNode::isOrderedList() const
{
    return cmark_node_get_list_type(node_) == CMARK_ORDERED_LIST;
}

bool MarkdownNode::isInTightList() const
{
    // Exactly two levels up must be the list: a paragraph in a block quote inside an item has the
    // item there instead, and so answers false.
    cmark_node* item = cmark_node_parent(node_);
    cmark_node* list = item ? cmark_node_parent(item) : nullptr;
    return list && cmark_node_get_type(list) == CMARK_NODE_LIST && cmark_node_get_list_tight(list);
}

bool MarkdownNode::isAutolink() const
{
    cmark_node* child = cmark_node_first_child(node_);
    // The shown text can be compared with the address only when it is a single text node; a link
    // holding emphasis or several nodes fails here.
    if (!child || child != cmark_node_last_child(node_) || cmark_node_get_type(child) != CMARK_NODE_TEXT)
        return false;
    std::string_view address = url();
    std::string_view text = view(cmark_node_get_literal(child));
    // The prefix test must come first: it ensures at least 7 bytes, and substr(7) would throw on a
    // shorter address.
    return address == text || (address.substr(0, 7) == "mailto:" && address.substr(7) == text);
}

// Call it only where isAutolink() holds; that guarantees a first child that is the whole shown
// text.
std::string_view MarkdownNode::autolinkAddress() const
{
    return view(cmark_node_get_literal(cmark_node_first_child(node_)));
}

} // namespace quill::markdown
