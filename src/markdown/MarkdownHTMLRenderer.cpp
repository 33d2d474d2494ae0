/*
 * Writes a Markdown tree as HTML by answering the events of the walk in MarkdownRendererBase. Each
 * event appends to out_, and entering tells the opening visit of a container from the closing one.
 * Paragraphs, list items and footnotes change text already written when they close, so they
 * remember offsets into out_, which stay usable when the string grows. Pushes and pops of starts_
 * must pair up, or an inner block would hide the start of the one around it. Text and code are
 * escaped, while HTML in the source is written as it stands.
 */
#include "markdown/MarkdownHTMLRenderer.h"

#include "markdown/MarkdownEscaping.h"
#include "markdown/MarkdownRendererBase.h"
#include "markdown/MarkdownTree.h"

#include <string_view>
#include <vector>

namespace quill::markdown {
namespace {

// Ends inside the code tag, so that CodeBlock can add a language class before it writes the
// closing bracket.
constexpr std::string_view preOpen = "<pre style=\"border: 1px solid #ddd;padding: 10px;background-color: #f2f2f2\"><code";
constexpr std::string_view blockquoteOpen =
    "<blockquote style=\"margin-top: 10px;margin-bottom: 10px;margin-left: 50px;padding-left: 15px;"
    "border-left: 6px solid #ccc; \">\n";
constexpr std::string_view tableOpen = "<table style=\"border-collapse: collapse;margin: 15px\">\n";
constexpr std::string_view stripedRow = "<tr style=\"background-color: #f2f2f2\">\n";

// Each style ends with the bracket that closes the "<th" or "<td" written just before it.
std::string_view cellStyle(Alignment alignment)
{
    switch (alignment) {
    case Alignment::Left: return " style=\"text-align: left;border: 1px solid #ddd;padding: 10px;\">";
    case Alignment::Right: return " style=\"text-align: right;border: 1px solid #ddd;padding: 10px;\">";
    case Alignment::Center: return " style=\"text-align: center;border: 1px solid #ddd;padding: 10px;\">";
    case Alignment::None: break;
    }
    return " style=\"border: 1px solid #ddd;padding: 10px;\">";
}

// The walk's events; see MarkdownRendererBase.
class HTMLRenderer : public MarkdownRendererBase<HTMLRenderer> {
public:
    using MarkdownRendererBase::MarkdownRendererBase;

private:
    // The base class calls event on the derived type, and event is private here.
    friend class MarkdownRendererBase<HTMLRenderer>;

    void number(int n) { out_ += std::to_string(n); }

    void event(const MarkdownNode& node, bool entering)
    {
        // Image nodes still go to the switch while inside an image, because image has to count
        // both of their visits to keep imageDepth_ balanced.
        if (imageDepth_ > 0 && node.kind() != NodeKind::Image) {
            altText(node);
            return;
        }
        switch (node.kind()) {
        case NodeKind::Document:
            if (entering) {
                // The document's content starts at offset 0. This entry is not popped, so it stays
                // at the bottom of the stack for the whole walk.
                starts_.push_back(0);
            } else if (footnotesOpen_) {
                // The notes section is closed here and not after a definition, so that all
                // definitions share one list.
                out_ += "\n</ol>\n</div>\n";
            }
            break;
        case NodeKind::BlockQuote:
            if (entering) {
                separate();
                out_ += blockquoteOpen;
                // Taken after the opening tag, so the offset marks the start of the quote's
                // content.
                starts_.push_back(out_.size());
            } else {
                starts_.pop_back();
                out_ += "</blockquote>\n";
            }
            break;
        case NodeKind::List:
            if (entering) {
                separate();
                out_ += node.isOrderedList() ? "<ol>\n" : "<ul>\n";
            } else {
                out_ += node.isOrderedList() ? "</ol>\n" : "</ul>\n";
            }
            break;
        case NodeKind::Item:
            if (entering) {
                out_ += "<li>";
                starts_.push_back(out_.size());
            } else {
                // Drops the newlines that inner blocks leave, so an item ending in a nested list
                // closes as "</ul></li>". The stored start stops the loop at the item's own
                // content, and an empty item becomes "<li></li>".
                while (out_.size() > starts_.back() && out_.back() == '\n')
                    out_.pop_back();
                starts_.pop_back();
                out_ += "</li>\n";
            }
            break;
        case NodeKind::Paragraph: paragraph(node, entering); break;
        case NodeKind::Heading:
            if (entering) {
                separate();
                out_ += "<h";
                number(node.headingLevel());
                out_ += " id=\"toc_";
                // Headings are numbered through the document whatever their level, so the first
                // has the id toc_0 and the next toc_1.
                number(headings_++);
                out_ += "\">";
            } else {
                out_ += "</h";
                number(node.headingLevel());
                out_ += ">\n";
            }
            break;
        case NodeKind::ThematicBreak:
            separate();
            out_ += "<hr>\n";
            break;
        case NodeKind::CodeBlock:
            separate();
            out_ += preOpen;
            if (!node.language().empty()) {
                out_ += " class=\"language-";
                appendEscapedHTML(out_, node.language());
                out_ += '"';
            }
            out_ += '>';
            appendEscapedHTML(out_, node.literal());
            out_ += "</code></pre>\n";
            break;
        case NodeKind::HtmlBlock: {
            std::string_view block = node.literal();
            // Only the view shrinks; newlines within the block stay. A block of nothing but
            // newlines writes nothing, not even a separator.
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
        case NodeKind::FootnoteDefinition: footnote(node, entering); break;
        case NodeKind::Table: table(entering); break;
        case NodeKind::TableRow: tableRow(node, entering); break;
        case NodeKind::TableCell:
            if (entering) {
                out_ += node.isHeader() ? "<th" : "<td";
                out_ += cellStyle(node.alignment());
            } else {
                out_ += node.isHeader() ? "</th>\n" : "</td>\n";
            }
            break;
        case NodeKind::Text: text(node); break;
        case NodeKind::SoftBreak: out_ += '\n'; break;
        case NodeKind::LineBreak: out_ += "<br>\n"; break;
        case NodeKind::Code:
            out_ += "<code>";
            appendEscapedHTML(out_, node.literal());
            out_ += "</code>";
            break;
        case NodeKind::HtmlInline: out_ += node.literal(); break;
        case NodeKind::Emphasis: out_ += entering ? "<em>" : "</em>"; break;
        case NodeKind::Underline: out_ += entering ? "<u>" : "</u>"; break;
        case NodeKind::Strong: out_ += entering ? "<strong>" : "</strong>"; break;
        // The closing tags come in reverse order to keep the nesting valid.
        case NodeKind::TripleEmphasis: out_ += entering ? "<strong><em>" : "</em></strong>"; break;
        case NodeKind::Strikethrough: out_ += entering ? "<del>" : "</del>"; break;
        case NodeKind::Highlight: out_ += entering ? "<mark>" : "</mark>"; break;
        case NodeKind::Superscript: out_ += entering ? "<sup>" : "</sup>"; break;
        case NodeKind::Link:
            if (entering) {
                out_ += "<a href=\"";
                appendEscapedHref(out_, node.url());
                if (!node.title().empty()) {
                    // This first closes the href value. The quote written after the condition then
                    // ends whichever attribute came last.
                    out_ += "\" title=\"";
                    appendEscapedHTML(out_, node.title());
                }
                out_ += "\">";
            } else {
                out_ += "</a>";
            }
            break;
        case NodeKind::Image: image(node, entering); break;
        case NodeKind::FootnoteReference:
            // The ids pair up with those in footnote: this one is the target of the note's link
            // back, and the link here leads to the note's own id, fn and the number.
            out_ += "<sup id=\"fnref";
            number(node.footnoteNumber());
            out_ += "\"><a href=\"#fn";
            number(node.footnoteNumber());
            out_ += "\" rel=\"footnote\">";
            number(node.footnoteNumber());
            out_ += "</a></sup>";
            break;
        // These kinds write nothing of their own.
        case NodeKind::Merged:
        case NodeKind::Other: break;
        }
    }

    // Entity and character references are written as they stand in the source ("&copy;" stays
    // "&copy;"). The text is read back from where the parser places it, and written decoded when
    // that place does not read as the text.
    void text(const MarkdownNode& node)
    {
        const std::string_view literal = node.literal();
        // Tries the node's two possible source positions in turn. A failed try appends nothing, so
        // the next one, or the plain escaping at the end, starts from the same output.
        for (bool atBlockColumn : {false, true}) {
            if (!node.blockHasAmpersand())
                break;
            const std::string_view source = node.source(atBlockColumn);
            // Equal source and text mean that no reference was decoded, so an ampersand here is a
            // plain character and has to become "&amp;".
            if (source == literal)
                break; // read from there, as it stands
            if (source.find('&') != std::string_view::npos && appendEscapedHTMLKeepingReferences(out_, source, literal))
                return;
        }
        appendEscapedHTML(out_, literal);
    }

    // A paragraph skips its leading white space and writes nothing when it is blank; in a tight
    // list its content stands in the item without paragraph markup.
    void paragraph(const MarkdownNode& node, bool entering)
    {
        // Skipped on both visits, so paragraphStart_ is neither set nor read for such a paragraph.
        if (node.isInTightList())
            return;
        if (entering) {
            separate();
            paragraphStart_ = out_.size();
            return;
        }
        // The opening tag is put in only now, because whether the paragraph is blank is known once
        // its content is written. Content of "  Hi" has i two past the start, and the replacement
        // turns it into "<p>Hi".
        std::size_t i = paragraphStart_;
        while (i < out_.size() && isSpace(out_[i]))
            ++i;
        if (i == out_.size()) {
            out_.resize(paragraphStart_);
            return;
        }
        out_.replace(paragraphStart_, i - paragraphStart_, "<p>");
        out_ += "</p>\n";
    }

    // The notes follow the text in one section; each links back from the end of its first
    // paragraph.
    void footnote(const MarkdownNode& node, bool entering)
    {
        if (entering) {
            // The first definition opens the section and the list; later ones add only their item.
            if (!footnotesOpen_) {
                separate();
                out_ += "<div class=\"footnotes\">\n<hr>\n<ol>\n";
                footnotesOpen_ = true;
            }
            out_ += "\n<li id=\"fn";
            number(node.footnoteNumber());
            out_ += "\">\n";
            starts_.push_back(out_.size());
            return;
        }
        // Searching from this note's start keeps the link out of earlier notes. A note without a
        // paragraph end gets no link back.
        const std::size_t close = out_.find("</p>", starts_.back());
        if (close != std::string::npos) {
            const std::string n = std::to_string(node.footnoteNumber());
            out_.insert(close, "&nbsp;<a href=\"#fnref" + n + "\" rev=\"footnote\">&#8617;</a>");
        }
        starts_.pop_back();
        out_ += "</li>\n";
    }

    // Rows are striped from the header row on; the count belongs to one table.
    void table(bool entering)
    {
        if (entering) {
            separate();
            out_ += tableOpen;
            tableStart_ = out_.size();
            stripe_ = 0;
            bodyOpen_ = false;
            return;
        }
        // A table with a header row only still gets an empty body, so that the closing tag below
        // has its opening one.
        if (!bodyOpen_)
            openBody();
        out_ += "</tbody>\n</table>\n";
        stripe_ = 0;
    }

    void openBody()
    {
        // Output past tableStart_ means that a header was written, and a blank line then sets the
        // body apart from it.
        if (out_.size() > tableStart_)
            out_ += '\n';
        out_ += "<tbody>\n";
        bodyOpen_ = true;
    }

    void tableRow(const MarkdownNode& node, bool entering)
    {
        if (entering) {
            if (node.isHeader())
                out_ += "<thead>\n";
            else if (!bodyOpen_)
                openBody();
            // The header row counts as row 0 and is shaded, so the first body row is plain and the
            // second shaded.
            out_ += stripe_ % 2 == 0 ? stripedRow : std::string_view("<tr>\n");
            ++stripe_;
        } else {
            out_ += "</tr>\n";
            if (node.isHeader())
                out_ += "</thead>\n";
        }
    }

    void image(const MarkdownNode& node, bool entering)
    {
        if (entering) {
            // Only the outermost image writes a tag. An image within its description just raises
            // the depth, and its text joins the outer alt value.
            if (imageDepth_++ > 0)
                return;
            out_ += "<img src=\"";
            appendEscapedHref(out_, node.url());
            out_ += "\" alt=\"";
        } else {
            if (--imageDepth_ > 0)
                return;
            if (!node.title().empty()) {
                // Closes the alt value, which has stayed open while the description was written.
                out_ += "\" title=\"";
                appendEscapedHTML(out_, node.title());
            }
            out_ += "\">";
        }
    }

    // Inside an image only the text of its description is written, as the alt attribute.
    void altText(const MarkdownNode& node)
    {
        switch (node.kind()) {
        case NodeKind::Text:
        case NodeKind::Code: appendEscapedHTML(out_, node.literal()); break;
        case NodeKind::SoftBreak:
        case NodeKind::LineBreak: out_ += '\n'; break;
        // Emphasis, links and the like lose their tags here, but the text within them arrives as
        // events of its own. Inline HTML is left out altogether.
        default: break;
        }
    }

    // One offset is enough, without a stack, because a Markdown paragraph cannot contain another
    // paragraph.
    std::size_t paragraphStart_ = 0;
    std::size_t tableStart_ = 0;
    int headings_ = 0;
    std::uint32_t stripe_ = 0;
    bool bodyOpen_ = false;
    // Stays true once set, so a document has at most one notes section.
    bool footnotesOpen_ = false;
    int imageDepth_ = 0;
};

} // namespace

// A new renderer for each call, so heading numbers, stripes and the notes section start afresh.
std::string renderHTML(const MarkdownTree& tree)
{
    return HTMLRenderer(tree).run();
}

} // namespace quill::markdown
