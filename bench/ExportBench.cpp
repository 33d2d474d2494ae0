// The archive exports of a long document: RTFD and ePub of a generated 10 MB RTF file, each from
// the file on disk to the finished archive (read, pre-scan, parse, HTML, archive). Target: under
// 0.6 s each on one core.

#include "RichTextSamples.h"

#include "export/EPubExport.h"
#include "export/RTFDExport.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/UserDefaults.h"
#include "rivlet/html/RVHTMLWriter.h"
#include "rtf/KUIRTFReader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace quill;
namespace fd = quill::platform::foundation;

constexpr std::size_t SampleBytes = 10u << 20;

// A folder of the run's own for the sample, the exports and the settings.
struct ExportBenchPlace {
    std::string folder;
    KDSFileItem item;
    ExportBenchPlace()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-export-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        ::setenv("TMPDIR", folder.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
        const std::string path = folder + "/long.rtf";
        std::ofstream(path, std::ios::binary) << bench::makeRTFSample(SampleBytes);
        item = KDSFileItem::itemWithPath(path);
    }
};

ExportBenchPlace& place()
{
    static ExportBenchPlace shared;
    return shared;
}

void finish(benchmark::State& state, const std::optional<std::string>& archive)
{
    if (!archive) {
        state.SkipWithError("the export failed");
        return;
    }
    // Each export made a folder of its own; the next run starts without it.
    fd::removeItem(fd::stringByDeletingLastPathComponent(*archive), nullptr);
}

void BM_RTFDExport(benchmark::State& state)
{
    auto& p = place();
    for (auto _ : state)
        finish(state, documentPicker_RTFDURLForFileItem(p.item, nullptr));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SampleBytes));
}
BENCHMARK(BM_RTFDExport)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EPubExport(benchmark::State& state)
{
    auto& p = place();
    for (auto _ : state)
        finish(state, documentPicker_ePubURLForFileItem(p.item, nullptr));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SampleBytes));
}
BENCHMARK(BM_EPubExport)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

namespace {

// The ePub export's steps alone, to see where its time goes: the RTF read, the ePub-form HTML
// and the chapter written from it.
struct EPubSteps {
    fd::AttributedString text;
    std::string html;
    EPubSteps()
    {
        auto& p = place();
        text = KUIRTFReader::parseRTFString(*fd::readFile(p.item.fileURL.path(), nullptr));
        html = htmlString(text, true, false, false, "long.rtf", true);
    }
};
EPubSteps& steps()
{
    static EPubSteps shared;
    return shared;
}

void BM_EPubStepRTFRead(benchmark::State& state)
{
    auto& p = place();
    for (auto _ : state)
        benchmark::DoNotOptimize(KUIRTFReader::parseRTFString(*fd::readFile(p.item.fileURL.path(), nullptr)));
}
BENCHMARK(BM_EPubStepRTFRead)->Unit(benchmark::kMillisecond);

void BM_EPubStepHTML(benchmark::State& state)
{
    auto& s = steps();
    for (auto _ : state)
        benchmark::DoNotOptimize(htmlString(s.text, true, false, false, "long.rtf", true));
    state.counters["html_mb"] = static_cast<double>(s.html.size()) / (1 << 20);
}
BENCHMARK(BM_EPubStepHTML)->Unit(benchmark::kMillisecond);

void BM_EPubStepChapter(benchmark::State& state)
{
    auto& s = steps();
    for (auto _ : state)
        benchmark::DoNotOptimize(chapterXHTML(s.html, nullptr));
}
BENCHMARK(BM_EPubStepChapter)->Unit(benchmark::kMillisecond);

} // namespace
