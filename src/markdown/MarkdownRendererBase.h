#pragma once

#include "markdown/MarkdownTree.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace quill::markdown {

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What both renderers share: the tree walk and one output string. Each container remembers
// where its content starts, which is what "the output is not empty" means for the blocks inside
// it; nothing is copied per level, so deep nesting costs no more than flat text. `Renderer`
// handles the walk's events with `event(node, entering)`.
template <class Renderer>
class MarkdownRendererBase {
public:
    explicit MarkdownRendererBase(const MarkdownTree& tree) : tree_(tree) {}

    std::string run()
    {
        MarkdownTree::Walker walker(tree_);
        while (walker.next())
            static_cast<Renderer*>(this)->event(walker.node(), walker.entering());
        return std::move(out_);
    }

protected:
    // A line feed when the enclosing content is not empty.
    void separate()
    {
        if (out_.size() > starts_.back())
            out_ += '\n';
    }

    const MarkdownTree& tree_;
    std::string out_;
    std::vector<std::size_t> starts_;
};

} // namespace quill::markdown
