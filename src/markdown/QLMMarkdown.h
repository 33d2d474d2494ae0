#pragma once

#include <optional>
#include <string>

namespace quill {

// Converts the Markdown source of a document into its HTML form (copied as HTML, embedded in
// the exports) and its plain-text form (copied as text, counted, exported as text). Each form
// is computed on first request and kept until the text changes. A converter holds no state
// shared with other converters, so converters may run on different threads at once; one
// converter is used by one thread at a time.
//
// The HTML form keeps raw HTML of the source as written; pages that show it must make it safe.
class QLMMarkdown {
public:
    // The parser extensions in use (tables, fenced code, footnotes, autolinks, strikethrough,
    // underline, highlight, superscript, space after "#" in headings): fixed for every converter.
    static constexpr unsigned DefaultExtensions = 0x317F;

    QLMMarkdown() = default;
    explicit QLMMarkdown(std::string text);
    static QLMMarkdown initWithText(std::string text) { return QLMMarkdown(std::move(text)); }

    const std::string& text() const { return text_; }
    // Replaces the text and forgets both computed forms.
    void setText(std::string text);

    unsigned extensions() const { return extensions_; }

    // Both forms begin with a line feed; an empty text gives "\n". Any text, also invalid
    // UTF-8 (read with U+FFFD for the broken bytes), gives both forms.
    const std::string& html();
    // The plain text with its HTML entities (escapes and typographic punctuation) replaced
    // by their characters.
    const std::string& plainText();

private:
    std::string text_;
    unsigned extensions_ = DefaultExtensions;
    std::optional<std::string> html_;
    std::optional<std::string> plainText_;
};

} // namespace quill
