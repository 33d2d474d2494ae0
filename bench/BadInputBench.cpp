// Time and output size of the readers on hostile shapes of input, which must stay linear in
// the input: one HTML element with very many attributes, and Markdown tables whose header is
// much wider than their rows. Each reports its input size; the table also reports its output as
// a multiple of the input ("output_x").

#include "RichTextSamples.h"

#include "markdown/QLMMarkdown.h"
#include "platform/foundation/UserDefaults.h"
#include "rivlet/html/RVHTMLAttributeLimit.h"
#include "rivlet/html/RVHTMLAttributedStringBuilder.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace quill;

// <div a0="v" a1="v" ...>x</div> with `count` attributes.
std::string manyAttributes(std::size_t count)
{
    std::string html = "<html><body><div";
    for (std::size_t i = 0; i < count; ++i)
        html += " a" + std::to_string(i) + "=\"v\"";
    html += ">x</div></body></html>";
    return html;
}

void installDefaults()
{
    static const bool installed = [] {
        platform::foundation::UserDefaults::setStandardUserDefaults(platform::foundation::UserDefaults::inMemory());
        return true;
    }();
    (void)installed;
}

void BM_HTMLManyAttributes(benchmark::State& state)
{
    installDefaults();
    const std::string html = manyAttributes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto text = initWithHTMLData(html);
        benchmark::DoNotOptimize(text->length());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(std::int64_t(state.iterations() * html.size()));
}

// Tags that each hold as many attributes as the reader keeps: the most it hands the parsing
// library per byte of input.
void BM_HTMLFullTags(benchmark::State& state)
{
    installDefaults();
    std::string tag = "<span";
    for (int i = 0; i < 256; ++i)
        tag += " a" + std::to_string(i) + "=\"\"";
    tag += ">t</span>";
    std::string html = "<html><body><div>";
    while (html.size() < (1u << 20))
        html += tag;
    html += "</div></body></html>";
    for (auto _ : state) {
        auto text = initWithHTMLData(html);
        benchmark::DoNotOptimize(text->length());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * html.size()));
}

// What looking for crowded tags costs the reader on the 10 MB page of the conversion benchmarks,
// where it finds none.
void BM_HTMLAttributeLimitScan(benchmark::State& state)
{
    static const std::string html = bench::makeHTMLSample(10u << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(detail::withoutExcessAttributes(html, 256));
    state.SetBytesProcessed(std::int64_t(state.iterations() * html.size()));
}

// A table of `columns` header cells and as many one-cell rows as fit the same number of bytes.
std::string wideTable(std::size_t columns)
{
    std::string header = "|", rule = "|";
    for (std::size_t i = 0; i < columns; ++i) {
        header += "a|";
        rule += "-|";
    }
    std::string text = header + "\n" + rule + "\n";
    const std::size_t rows = (header.size() + rule.size()) / 2;
    for (std::size_t i = 0; i < rows; ++i)
        text += "b\n";
    return text;
}

void BM_MarkdownWideTable(benchmark::State& state)
{
    const std::string text = wideTable(static_cast<std::size_t>(state.range(0)));
    std::size_t outputBytes = 0;
    for (auto _ : state) {
        QLMMarkdown markdown(text);
        outputBytes = markdown.html().size();
        benchmark::DoNotOptimize(outputBytes);
    }
    state.SetComplexityN(static_cast<std::int64_t>(text.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
    state.counters["input_kb"] = double(text.size()) / 1024;
    state.counters["output_x"] = double(outputBytes) / double(text.size());
}

BENCHMARK(BM_HTMLManyAttributes)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_HTMLFullTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTMLAttributeLimitScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownWideTable)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
