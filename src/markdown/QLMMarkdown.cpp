/*
 * Parses, renders and applies typographic punctuation on the first request for a form, then
 * answers from the stored string; a returned reference holds until setText() drops both forms.
 */
#include "markdown/QLMMarkdown.h"

#include "markdown/MarkdownHTMLRenderer.h"
#include "markdown/MarkdownPlainTextRenderer.h"
#include "markdown/MarkdownTree.h"
#include "markdown/Smartypants.h"
#include "rivlet/entities/NSStringHTML.h"

namespace quill {

QLMMarkdown::QLMMarkdown(std::string text) : text_(std::move(text)) {}

void QLMMarkdown::setText(std::string text)
{
    text_ = std::move(text);
    html_.reset();
    plainText_.reset();
}

const std::string& QLMMarkdown::html()
{
    if (!html_) {
        const std::string rendered = markdown::renderHTML(markdown::MarkdownTree(text_));
        std::string result = "\n";
        markdown::appendSmartypants(result, rendered);
        html_ = std::move(result);
    }
    return *html_;
}

const std::string& QLMMarkdown::plainText()
{
    if (!plainText_) {
        const std::string rendered = markdown::renderPlainText(markdown::MarkdownTree(text_));
        std::string result = "\n";
        markdown::appendSmartypants(result, rendered);
        // Must come last: the punctuation pass writes entities such as `&mdash;`, and this step
        // turns them into characters.
        plainText_ = stringByReplacingHTMLEntities(result);
    }
    return *plainText_;
}

} // namespace quill
