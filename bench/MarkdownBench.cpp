// Markdown conversion on a 10 MB document of prose, lists, tables, code and links, next to
// the parser library's own HTML rendering of the same text with the same extensions.

#include "markdown/QLMMarkdown.h"

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <string>

namespace {

// Times two conversions through QLMMarkdown and one through cmark-gfm directly, all over one
// shared text that is built before the timed loops. Each pass starts again from the source text
// and includes the parse, and throughput is counted in source bytes, so the three figures can be
// set side by side.
constexpr std::size_t DocumentSize = 10 * 1024 * 1024;

const std::string& document()
{
    static const std::string text = [] {
        const std::string section =
            "## Chapter notes\n\n"
            "The \"quick\" brown fox -- it's *quick* -- jumps over the **lazy** dog... Then _she_ wrote "
            "a [letter](http://example.org/letters?id=42&lang=en \"Letters\") and ==marked== it ~~twice~~.\n"
            "A second line of the same paragraph runs on with ordinary words and a `code span`.\n\n"
            "- first item with some words\n- second item, with a link to www.example.com\n"
            "  - a nested item\n- third item\n\n"
            "1. one\n2. two\n3. three\n\n"
            "| Name | Value | Note |\n|:-----|------:|:----:|\n| alpha | 1 | first |\n| beta | 2 | second |\n\n"
            "```cpp\nint main() { return \"x\" == 0; }\n```\n\n"
            "> A quotation of some length, with 1/2 of a sentence (c) and an e-mail <me@example.org>.\n\n";
        std::string t;
        t.reserve(DocumentSize + section.size());
        // Adds complete sections, so the text overshoots DocumentSize by less than one section and
        // no table or fence is left open at the end.
        while (t.size() < DocumentSize)
            t += section;
        return t;
    }();
    return text;
}

void BM_MarkdownHTML(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state) {
        // Constructed inside the loop so that nothing the object may hold from one conversion can
        // serve the next pass.
        quill::QLMMarkdown markdown(text);
        benchmark::DoNotOptimize(markdown.html().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_MarkdownPlainText(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state) {
        quill::QLMMarkdown markdown(text);
        benchmark::DoNotOptimize(markdown.plainText().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The reference: parse and cmark_render_html with tables, strikethrough, autolinks and footnotes.
void BM_ParserLibraryHTML(benchmark::State& state)
{
    const std::string& text = document();
    // Must come before the lookups below: cmark_find_syntax_extension gives null for a name that
    // has not been registered.
    cmark_gfm_core_extensions_ensure_registered();
    for (auto _ : state) {
        // With the double-tilde option only ~~twice~~ is struck through; a single tilde stays
        // text.
        cmark_parser* parser = cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE);
        for (const char* name : {"table", "strikethrough", "autolink"})
            cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
        cmark_parser_feed(parser, text.data(), text.size());
        cmark_node* root = cmark_parser_finish(parser);
        // CMARK_OPT_UNSAFE lets raw HTML and all link schemes through instead of replacing them.
        // The extension list belongs to the parser, so the parser has to outlive this call.
        char* html = cmark_render_html(root, CMARK_OPT_UNSAFE, cmark_parser_get_syntax_extensions(parser));
        benchmark::DoNotOptimize(html);
        // The rendered string and the tree are the caller's to release, separately from the
        // parser; missing one would leak a whole document's worth on every pass.
        std::free(html);
        cmark_node_free(root);
        cmark_parser_free(parser);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(BM_ParserLibraryHTML)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownHTML)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownPlainText)->Unit(benchmark::kMillisecond);
