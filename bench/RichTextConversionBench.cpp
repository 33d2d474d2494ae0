// Reader and writer throughput on generated documents, one core: HTML (10 MB) to attributed text
// and back, RTF (20 MB) to attributed text and back. Each benchmark also reports the peak memory
// growth of one conversion as a multiple of the input size ("memory_x"). BM_HTMLParserAlone runs
// the HTML page through the parsing library with callbacks that do nothing: the floor under the
// HTML reader on the same machine in the same minutes.

#include "BenchSupport.h"
#include "RichTextSamples.h"

#include "platform/foundation/UserDefaults.h"
#include "rivlet/html/RVHTMLAttributedStringBuilder.h"
#include "rivlet/html/RVHTMLWriter.h"
#include "rtf/KUIRTFReader.h"
#include "rtf/KUIRTFWriter.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>


namespace {

using namespace quill;
using namespace quill::platform::foundation;

constexpr std::size_t HTMLSampleBytes = 10u << 20;
constexpr std::size_t RTFSampleBytes = 20u << 20;

const std::string& htmlSample()
{
    static const std::string sample = bench::makeHTMLSample(HTMLSampleBytes);
    return sample;
}

const std::string& rtfSample()
{
    static const std::string sample = bench::makeRTFSample(RTFSampleBytes);
    return sample;
}

void reportMemory(benchmark::State& state, std::size_t inputBytes, const std::function<void()>& work)
{
    state.counters["memory_x"] = double(bench::peakGrowth(work)) / double(inputBytes);
}

void installDefaults()
{
    static const bool installed = [] {
        UserDefaults::setStandardUserDefaults(UserDefaults::inMemory());
        return true;
    }();
    (void)installed;
}

void BM_HTMLToAttributedString(benchmark::State& state)
{
    installDefaults();
    const std::string& html = htmlSample();
    reportMemory(state, html.size(), [&] { benchmark::DoNotOptimize(initWithHTMLData(html)); });
    for (auto _ : state) {
        auto text = initWithHTMLData(html);
        benchmark::DoNotOptimize(text->length());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * html.size()));
}

// libxml2's push parser alone, fed as the builder feeds it.
void BM_HTMLParserAlone(benchmark::State& state)
{
    const std::string& html = htmlSample();
    for (auto _ : state)
        bench::parseWithLibraryAlone(html);
    state.SetBytesProcessed(std::int64_t(state.iterations() * html.size()));
}

void BM_AttributedStringToHTML(benchmark::State& state)
{
    installDefaults();
    const MutableAttributedString text = *initWithHTMLData(htmlSample());
    std::size_t outputBytes = 0;
    reportMemory(state, htmlSample().size(), [&] { outputBytes = htmlString(text).size(); });
    for (auto _ : state) {
        std::string html = htmlString(text);
        benchmark::DoNotOptimize(html.data());
    }
    // Throughput in the bytes of the source document, the figure the target is set in.
    state.SetBytesProcessed(std::int64_t(state.iterations() * htmlSample().size()));
    state.counters["output_mb"] = double(outputBytes) / (1 << 20);
}

void BM_RTFToAttributedString(benchmark::State& state)
{
    installDefaults();
    const std::string& rtf = rtfSample();
    reportMemory(state, rtf.size(), [&] { benchmark::DoNotOptimize(KUIRTFReader::parseRTFString(rtf)); });
    for (auto _ : state) {
        AttributedString text = KUIRTFReader::parseRTFString(rtf);
        benchmark::DoNotOptimize(text.length());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * rtf.size()));
}

void BM_AttributedStringToRTF(benchmark::State& state)
{
    installDefaults();
    const AttributedString text = KUIRTFReader::parseRTFString(rtfSample());
    std::size_t outputBytes = 0;
    reportMemory(state, rtfSample().size(),
                 [&] { outputBytes = KUIRTFWriter::rtfDataForAttributedString(text, false, "Sample").size(); });
    for (auto _ : state) {
        Data rtf = KUIRTFWriter::rtfDataForAttributedString(text, false, "Sample");
        benchmark::DoNotOptimize(rtf.size());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * rtfSample().size()));
    state.counters["output_mb"] = double(outputBytes) / (1 << 20);
}

BENCHMARK(BM_HTMLToAttributedString)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_HTMLParserAlone)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_AttributedStringToHTML)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RTFToAttributedString)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_AttributedStringToRTF)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
