/*
 * Adds two inline syntaxes to cmark-gfm and hands them out together with the library's table,
 * strikethrough and autolink extensions. While a text is parsed, the library calls the match
 * functions at "=" and "^". A superscript is finished on the spot as one node, whereas a highlight
 * takes two stages: matchHighlight leaves text nodes with delimiters, and insertHighlight later
 * joins a pair of them. The callbacks read the two node types from file-level variables, which
 * inlineExtensions() sets once before it returns the extensions.
 */
#include "markdown/MarkdownInlineExtensions.h"

#include "markdown/MarkdownTableLimit.h"

#include <cmark-gfm-core-extensions.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace quill::markdown {
namespace {

cmark_node_type highlightType = CMARK_NODE_NONE;
cmark_node_type superscriptType = CMARK_NODE_NONE;

// The library asks this before it puts a child under a node, so both appends in this file depend
// on it. Masking childType leaves its block-or-inline class: a highlight may hold text or
// emphasis, but not a paragraph.
int canContainInlines(cmark_syntax_extension*, cmark_node* node, cmark_node_type childType)
{
    const auto type = cmark_node_get_type(node);
    return (type == highlightType || type == superscriptType) && (childType & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE;
}

cmark_llist* specialCharacter(char c)
{
    // The list's data pointer carries the character itself, not an address. Going through unsigned
    // char keeps a value above 127 from being sign-extended.
    return cmark_llist_append(cmark_get_default_mem_allocator(), nullptr,
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(static_cast<unsigned char>(c))));
}

cmark_node* textNode(const std::string& literal)
{
    cmark_node* node = cmark_node_new_with_mem(CMARK_NODE_TEXT, cmark_get_default_mem_allocator());
    cmark_node_set_literal(node, literal.c_str());
    return node;
}

// "==": a run of exactly two equals signs that may open or close becomes a delimiter; any
// other run stays text.
cmark_node* matchHighlight(cmark_syntax_extension*, cmark_parser*, cmark_node*, unsigned char character,
    cmark_inline_parser* inlineParser)
{
    if (character != '=')
        return nullptr;
    int leftFlanking = 0, rightFlanking = 0, punctBefore = 0, punctAfter = 0;
    // The scan also moves the parser past the run, so the text node must hold the same number of
    // signs or they would be lost. For "===" count is 3: the node shows "===" and no delimiter is
    // pushed.
    const int count = cmark_inline_parser_scan_delimiters(inlineParser, 100, '=', &leftFlanking, &rightFlanking,
        &punctBefore, &punctAfter);
    cmark_node* node = textNode(std::string(static_cast<std::size_t>(count), '='));
    if (count == 2 && (leftFlanking || rightFlanking))
        cmark_inline_parser_push_delimiter(inlineParser, character, leftFlanking, rightFlanking, node);
    return node;
}

// Turns the opener's text node into the highlight and moves everything up to the closer into it.
delimiter* insertHighlight(cmark_syntax_extension* self, cmark_parser*, cmark_inline_parser* inlineParser,
    delimiter* opener, delimiter* closer)
{
    // Read before the clean-up below, which frees the closer; the library continues its delimiter
    // processing from here.
    delimiter* result = closer->next;
    cmark_node* highlight = opener->inl_text;
    if (std::strcmp(cmark_node_get_literal(opener->inl_text), cmark_node_get_literal(closer->inl_text)) == 0
        && cmark_node_set_type(highlight, highlightType)) {
        // Must come before the appends, because the library finds canContainInlines through the
        // node's extension.
        cmark_node_set_syntax_extension(highlight, self);
        cmark_node* node = cmark_node_next(highlight);
        while (node && node != closer->inl_text) {
            // Taken first, since appending unlinks the node from its old siblings.
            cmark_node* next = cmark_node_next(node);
            cmark_node_append_child(highlight, node);
            node = next;
        }
        cmark_node_free(closer->inl_text);
    }
    // Drops the closer, the delimiters between and finally the opener, whether or not a highlight
    // was made. An unmatched "*" inside thus stays text and cannot pair with one beyond the
    // highlight.
    delimiter* d = closer;
    while (d && d != opener) {
        delimiter* previous = d->previous;
        cmark_inline_parser_remove_delimiter(inlineParser, d);
        d = previous;
    }
    cmark_inline_parser_remove_delimiter(inlineParser, opener);
    return result;
}

bool isSuperscriptEnd(unsigned char c)
{
    return c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// "^word" takes everything up to white space; "^(phrase)" everything up to the next ")".
// "^()" consumes its three characters and shows nothing. A lone "^" stays text.
cmark_node* matchSuperscript(cmark_syntax_extension* self, cmark_parser*, cmark_node*, unsigned char character,
    cmark_inline_parser* inlineParser)
{
    if (character != '^')
        return nullptr;
    const int start = cmark_inline_parser_get_offset(inlineParser);
    // "[^" begins a footnote reference, not a superscript.
    if (start > 0 && cmark_inline_parser_peek_at(inlineParser, start - 1) == '[')
        return nullptr;
    std::string content;
    // The offset just after the superscript. For "x^2 + 1" start is 1 and end is 3, so the space
    // is parsed as usual; for "^(a b)" start is 0 and end is 6, past the bracket.
    int end;
    if (cmark_inline_parser_peek_at(inlineParser, start + 1) == '(') {
        int i = start + 2;
        unsigned char c;
        while ((c = cmark_inline_parser_peek_at(inlineParser, i)) != 0 && c != ')') {
            content += static_cast<char>(c);
            ++i;
        }
        // The scan met a zero byte before a ")". The parser has not been moved yet, so only the
        // "^" becomes text and the phrase is parsed normally.
        if (c != ')')
            return nullptr;
        end = i + 1;
    } else {
        int i = start + 1;
        unsigned char c;
        while (!isSuperscriptEnd(c = cmark_inline_parser_peek_at(inlineParser, i))) {
            content += static_cast<char>(c);
            ++i;
        }
        if (content.empty())
            return nullptr;
        end = i;
    }
    cmark_inline_parser_set_offset(inlineParser, end);
    if (content.empty())
        return textNode("");
    cmark_node* node = cmark_node_new_with_mem_and_ext(superscriptType, cmark_get_default_mem_allocator(), self);
    // The content goes in as one literal text node, so markup in it is not parsed: "^*a*" shows
    // its asterisks.
    cmark_node_append_child(node, textNode(content));
    return node;
}

cmark_syntax_extension* makeExtension(const char* name, char special, cmark_match_inline_func match)
{
    cmark_syntax_extension* extension = cmark_syntax_extension_new(name);
    cmark_syntax_extension_set_match_inline_func(extension, match);
    cmark_syntax_extension_set_can_contain_func(extension, canContainInlines);
    // Without this the library would run over the character as ordinary text and not call the
    // match function.
    cmark_syntax_extension_set_special_inline_chars(extension, specialCharacter(special));
    return extension;
}

} // namespace

const InlineExtensions& inlineExtensions()
{
    static InlineExtensions extensions;
    static std::once_flag once;
    std::call_once(once, [] {
        // Registration has to precede the look-ups by name below, and the node types must exist
        // before a match function can create nodes of them.
        cmark_gfm_core_extensions_ensure_registered();
        highlightType = cmark_syntax_extension_add_node(1);
        superscriptType = cmark_syntax_extension_add_node(1);
        extensions.highlight = makeExtension("quill_highlight", '=', matchHighlight);
        cmark_syntax_extension_set_inline_from_delim_func(extensions.highlight, insertHighlight);
        extensions.superscript = makeExtension("quill_superscript", '^', matchSuperscript);
        extensions.highlightType = highlightType;
        extensions.superscriptType = superscriptType;
        extensions.table = cmark_find_syntax_extension("table");
        // Replaces the table extension's block opener, so it follows the look-up; inside the once
        // guard it is in place before a caller receives the extension.
        rationTablePadding(extensions.table);
        extensions.strikethrough = cmark_find_syntax_extension("strikethrough");
        extensions.autolink = cmark_find_syntax_extension("autolink");
    });
    return extensions;
}

} // namespace quill::markdown
