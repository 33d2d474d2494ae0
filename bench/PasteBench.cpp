// Clipboard HTML: the paste sanitiser, the page copy and the four text conversions over copied
// web pages of 1 and 4 MB (the same throughput at both sizes is linear time), and the sanitiser
// over hostile clipboards of the same sizes.

#include "editor/html/HTMLSanitizer.h"
#include "editor/html/HTMLTextConversions.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

using namespace quill::editor;

std::size_t megabytes(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)) << 20; }

// A copied web page's fragment: paragraphs, runs with styles and classes, links, a list, a
// picture, a table, a handler and a script here and there.
std::string copiedPage(std::size_t size)
{
    const std::string block =
        "<div class=\"post\"><h2 id=\"t\">A caf\u00e9 \u2014 review</h2><p style=\"margin:0 0 1em;font-family:Georgia\">The "
        "<b>espresso</b> was <span style=\"color:#a33;font-size:15px\">excellent</span>, see "
        "<a href=\"https://example.com/menu?x=1&amp;y=2#prices\" onclick=\"track()\">the menu</a>. Visit "
        "https://example.org/about today.</p><ul><li>Hours: 8&ndash;18</li><li>Price: 3 &euro;</li></ul>"
        "<img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"cup\" width=\"40\"><table><tr><td>a</td><td>b</td></tr>"
        "</table><script>var a = '</div>';</script><br class=\"Apple-interchange-newline\"></div>\n";
    std::string html;
    html.reserve(size + block.size());
    while (html.size() < size)
        html += block;
    return html;
}

// Hostile clipboards: elements nested as deep as the text allows with as many end tags that
// close nothing, one attribute value the size of the text, bytes that are not UTF-8.
std::string deeplyNested(std::size_t size)
{
    std::string html;
    html.reserve(size + 16);
    while (html.size() < size / 2)
        html += "<div><span>";
    while (html.size() < size)
        html += "</p></b>";
    return html;
}

std::string oneHugeAttribute(std::size_t size) { return "<p title=\"" + std::string(size, 'x') + "\">t</p>"; }

std::string notUTF8(std::size_t size)
{
    std::string html;
    html.reserve(size + 16);
    while (html.size() < size)
        html += "<p>\xff\xfe caf\xe9 \xc3(</p>";
    return html;
}

template <std::string (*make)(std::size_t), std::string (*convert)(std::string_view)>
void run(benchmark::State& state)
{
    const std::string input = make(megabytes(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(convert(input));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

std::string pageCopyWithMeta(std::size_t size) { return "<meta http-equiv=\"refresh\" content=\"0\">" + copiedPage(size); }

BENCHMARK(run<copiedPage, sanitizedPastedHTML>)->Name("Paste/sanitise")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(run<pageCopyWithMeta, sanitizedPageCopy>)->Name("PageCopy/sanitise")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(run<deeplyNested, sanitizedPastedHTML>)->Name("Paste/deeplyNested")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(run<oneHugeAttribute, sanitizedPastedHTML>)->Name("Paste/oneHugeAttribute")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(run<notUTF8, sanitizedPastedHTML>)->Name("Paste/notUTF8")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(run<copiedPage, flattenHTML>)->Name("Conversions/flattenHTML")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(run<copiedPage, stringByLinkifyingURLs>)->Name("Conversions/linkify")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(run<copiedPage, stringByEncodingHTMLEntities>)->Name("Conversions/encodeEntities")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(run<copiedPage, stringByConvertingHTMLToPlainText>)->Name("Conversions/plainText")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
