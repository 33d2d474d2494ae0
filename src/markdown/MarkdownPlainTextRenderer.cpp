/*
 * Writes a document's text into one string in a single walk over its tree, with line feeds where
 * blocks meet. Containers push the position where their content starts and pop it on leaving, and
 * separate() compares the output's size with the innermost position, so the first block inside a
 * container gets no line feed in front. Images and the children of autolinks are passed over by
 * counting depth. The state lives in the renderer and is not reset at the end, so one object
 * serves one run.
 */
#include "markdown/MarkdownPlainTextRenderer.h"

#include "markdown/MarkdownEscaping.h"
#include "markdown/MarkdownRendererBase.h"
#include "markdown/MarkdownTree.h"

#include <string_view>
#include <vector>

namespace quill::markdown {
namespace {

// The walk's events; see MarkdownRendererBase.
class PlainTextRenderer : public MarkdownRendererBase<PlainTextRenderer> {
public:
    using MarkdownRendererBase::MarkdownRendererBase;

private:
    // event() is private, and the base class calls it from run().
    friend class MarkdownRendererBase<PlainTextRenderer>;

    // A block whose content is a buffer of its own: a line feed first when the enclosing
    // content is not empty.
    void container(bool entering)
    {
        if (entering) {
            separate();
            starts_.push_back(out_.size());
        } else {
            starts_.pop_back();
        }
    }

    void event(const MarkdownNode& node, bool entering)
    {
        // Inside a skipped subtree only the kinds that can start a skip change the depth. An image
        // within an image takes it 1, 2, 1, 0, and output resumes after the outer one.
        if (skipDepth_ > 0) {
            if (node.kind() == NodeKind::Image || (node.kind() == NodeKind::Link && node.isAutolink()))
                skipDepth_ += entering ? 1 : -1;
            return;
        }
        switch (node.kind()) {
        case NodeKind::Document:
            // The bottom entry, never popped: separate() reads starts_.back() and needs one to be
            // there.
            if (entering)
                starts_.push_back(0);
            break;
        case NodeKind::BlockQuote:
        case NodeKind::List: container(entering); break;
        case NodeKind::Table:
            if (entering) {
                container(true);
                bodyOpen_ = false;
            } else {
                // A table without body rows still gets the line feed that the first body row would
                // have brought. With a single header cell "a" the output goes "a\n", "a\n\n", then
                // "a\n\n\n".
                if (!bodyOpen_)
                    separate();
                container(false);
            }
            break;
        case NodeKind::Heading:
            if (entering)
                separate();
            break;
        case NodeKind::Item:
            if (entering) {
                starts_.push_back(out_.size());
            } else {
                // Nested blocks may have left line feeds of their own; trimming leaves exactly one
                // after the item. The bound at the item's start keeps an empty item from eating
                // the previous item's line feed.
                while (out_.size() > starts_.back() && out_.back() == '\n')
                    out_.pop_back();
                starts_.pop_back();
                out_ += '\n';
            }
            break;
        case NodeKind::Paragraph: paragraph(node, entering); break;
        case NodeKind::CodeBlock:
            // Code blocks, like the other leaves here, ignore `entering` and so rely on a single
            // event per node. The language runs straight into the code: "cpp" and "x\n" give
            // "cppx\n".
            separate();
            appendEscapedHTML(out_, node.language());
            appendEscapedHTML(out_, node.literal());
            break;
        case NodeKind::HtmlBlock: {
            std::string_view block = node.literal();
            // Only line feeds are trimmed, so indentation survives. A block of nothing but line
            // feeds writes nothing, not even a separator.
            while (!block.empty() && block.back() == '\n')
                block.remove_suffix(1);
            while (!block.empty() && block.front() == '\n')
                block.remove_prefix(1);
            if (!block.empty()) {
                separate();
                out_ += block;
                out_ += '\n';
            }
            break;
        }
        case NodeKind::FootnoteDefinition:
            if (entering) {
                // Only the first definition sets the notes apart from the text. As content starts
                // after the number, the first paragraph follows it directly: "a" and a note "b"
                // give "a\n\n1b".
                if (!footnotesOpen_) {
                    separate();
                    footnotesOpen_ = true;
                }
                out_ += '\n';
                out_ += std::to_string(node.footnoteNumber());
                starts_.push_back(out_.size());
            } else {
                starts_.pop_back();
            }
            break;
        case NodeKind::TableRow:
            if (entering) {
                // The header row and the body rows each stand in a section of the table.
                if (node.isHeader()) {
                    separate();
                } else if (!bodyOpen_) {
                    bodyOpen_ = true;
                    separate();
                }
            } else {
                out_ += '\n';
            }
            break;
        case NodeKind::TableCell:
            if (!entering)
                out_ += '\n';
            break;
        case NodeKind::Text:
        case NodeKind::Code: appendEscapedHTML(out_, node.literal()); break;
        case NodeKind::SoftBreak:
        case NodeKind::LineBreak: out_ += '\n'; break;
        case NodeKind::HtmlInline: out_ += node.literal(); break;
        case NodeKind::Link:
            if (!entering)
                break;
            if (node.isAutolink()) {
                appendEscapedHref(out_, node.autolinkAddress());
                appendEscapedHTML(out_, node.autolinkAddress());
                // The address has just been written as target and as text; skipping the children
                // keeps it from appearing a third time. The link's own leaving event brings the
                // depth back to 0.
                skipDepth_ = 1;
            } else {
                appendEscapedHref(out_, node.url());
                appendEscapedHTML(out_, node.title());
            }
            break;
        case NodeKind::Image:
            if (entering)
                skipDepth_ = 1;
            break;
        default: break;
        }
    }

    void paragraph(const MarkdownNode& node, bool entering)
    {
        if (node.isInTightList())
            return;
        if (entering) {
            separate();
            paragraphStart_ = out_.size();
            return;
        }
        // White space can lead a paragraph when what stood before it was left out: an image
        // followed by " text" leaves "text".
        std::size_t i = paragraphStart_;
        while (i < out_.size() && isSpace(out_[i]))
            ++i;
        out_.erase(paragraphStart_, i - paragraphStart_);
    }

    // One position is enough, without a stack, because Markdown paragraphs do not nest.
    std::size_t paragraphStart_ = 0;
    bool footnotesOpen_ = false;
    bool bodyOpen_ = false;
    int skipDepth_ = 0;
};

} // namespace

std::string renderPlainText(const MarkdownTree& tree)
{
    return PlainTextRenderer(tree).run();
}

} // namespace quill::markdown
