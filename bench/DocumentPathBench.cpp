// The open and save paths of a rich-text document, stage by stage and whole, one core.
//
// Opening (`quillaria open FILE --text`): an 11 MB RTF in an office suite's form (tables, lists,
// fonts, colours) is read from disk, checked as UTF-8, scanned for the paper colour and for
// tables, read into attributed text and written as page HTML; BM_OpenDocument is all of that as
// the document does it.
//
// Saving (`quillaria resave FILE`, and every editor save): the page HTML of an RTF of plain
// paragraphs with bold and italic runs (1, 4 and 16 MB) is read back into attributed text and
// written as RTF; BM_SaveDocument is all of that as the document does it, and
// BM_Save0ParserAlone the parsing library alone over that HTML.
//
// "memory_x" is the peak memory growth of one run as a multiple of the RTF file's size;
// "s_per_mb" the time per megabyte (2^20 bytes) of that file, in seconds ("m": milliseconds).

#include "BenchSupport.h"
#include "RichTextSamples.h"

#include "document/PaperColorScan.h"
#include "document/TextDocument.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/UserDefaults.h"
#include "rivlet/html/RVHTMLAttributedStringBuilder.h"
#include "rivlet/html/RVHTMLWriter.h"
#include "rtf/KUIRTFReader.h"
#include "rtf/KUIRTFWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

using namespace quill;
namespace fd = quill::platform::foundation;

constexpr std::size_t OfficeSampleBytes = 11u << 20;

void installDefaults()
{
    static const bool installed = [] {
        fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
        return true;
    }();
    (void)installed;
}

// A folder of this run's sample files, removed when the program ends.
const std::filesystem::path& sampleFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(sampleFolder()); });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// `contents` written to a file of that name once: its path.
const std::string& sampleFile(const std::string& name, const std::string& contents)
{
    static std::map<std::string, std::string> files;
    auto known = files.find(name);
    if (known == files.end()) {
        const std::string path = (sampleFolder() / name).string();
        if (!fd::writeFileAtomically(path, fd::Data(contents), nullptr))
            std::abort();
        known = files.emplace(name, path).first;
    }
    return known->second;
}

const std::string& officeSample()
{
    static const std::string sample = bench::makeWordProcessorRTFSample(OfficeSampleBytes);
    return sample;
}

const std::string& officeFile() { return sampleFile("office.rtf", officeSample()); }

// The runs sample of `megabytes` MB.
const std::string& runsSample(std::int64_t megabytes)
{
    static std::map<std::int64_t, std::string> samples;
    auto known = samples.find(megabytes);
    if (known == samples.end())
        known = samples.emplace(megabytes, bench::makeRunsRTFSample(std::size_t(megabytes) << 20)).first;
    return known->second;
}

void report(benchmark::State& state, std::size_t fileBytes, std::size_t peak)
{
    state.SetBytesProcessed(std::int64_t(state.iterations() * fileBytes));
    state.counters["memory_x"] = double(peak) / double(fileBytes);
    state.counters["s_per_mb"] = benchmark::Counter(double(state.iterations()) * double(fileBytes) / double(1 << 20),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- Opening ------------------------------------------------------------------------------

void BM_Open1ReadFile(benchmark::State& state)
{
    const std::string& path = officeFile();
    std::size_t peak = bench::peakGrowth([&] { benchmark::DoNotOptimize(fd::readFile(path, nullptr)); });
    for (auto _ : state)
        benchmark::DoNotOptimize(fd::readFile(path, nullptr));
    report(state, officeSample().size(), peak);
}

void BM_Open2CheckUTF8(benchmark::State& state)
{
    const std::string& rtf = officeSample();
    for (auto _ : state)
        benchmark::DoNotOptimize(fd::isValidUtf8(rtf));
    report(state, rtf.size(), 0);
}

void BM_Open3PaperColourScan(benchmark::State& state)
{
    // The sample has no paper colour, so the scan leaves it as it is.
    std::string rtf = officeSample();
    for (auto _ : state)
        benchmark::DoNotOptimize(scanPaperColor(rtf));
    report(state, rtf.size(), 0);
}

void BM_Open4TableScan(benchmark::State& state)
{
    const std::string& rtf = officeSample();
    for (auto _ : state)
        benchmark::DoNotOptimize(rtf.find("\\trowd"));
    report(state, rtf.size(), 0);
}

void BM_Open5RTFToAttributedString(benchmark::State& state)
{
    installDefaults();
    const std::string& rtf = officeSample();
    std::size_t peak = bench::peakGrowth([&] { benchmark::DoNotOptimize(KUIRTFReader::parseRTFString(rtf, "office.rtf")); });
    for (auto _ : state)
        benchmark::DoNotOptimize(KUIRTFReader::parseRTFString(rtf, "office.rtf"));
    report(state, rtf.size(), peak);
}

void BM_Open6AttributedStringToHTML(benchmark::State& state)
{
    installDefaults();
    const fd::AttributedString text = KUIRTFReader::parseRTFString(officeSample(), "office.rtf");
    std::size_t htmlBytes = 0;
    std::size_t peak = bench::peakGrowth([&] { htmlBytes = htmlString(text, false, false, false, "office.rtf", false).size(); });
    for (auto _ : state)
        benchmark::DoNotOptimize(htmlString(text, false, false, false, "office.rtf", false));
    report(state, officeSample().size(), peak);
    state.counters["html_mb"] = double(htmlBytes) / (1 << 20);
}

void BM_OpenDocument(benchmark::State& state)
{
    installDefaults();
    const fd::URL url = fd::URL::fileURLWithPath(officeFile());
    const auto open = [&] {
        TextDocument doc(url);
        if (!doc.readFromURL(url, nullptr))
            std::abort();
        benchmark::DoNotOptimize(doc.text().size());
    };
    std::size_t peak = bench::peakGrowth(open);
    for (auto _ : state)
        open();
    report(state, officeSample().size(), peak);
}

// ---- Saving -------------------------------------------------------------------------------

// A document opened from the runs sample of the benchmark's size, as a save finds it.
std::unique_ptr<TextDocument> openRunsDocument(std::int64_t megabytes)
{
    installDefaults();
    const std::string name = "runs-" + std::to_string(megabytes) + ".rtf";
    const std::string& path = sampleFile(name, runsSample(megabytes));
    auto doc = std::make_unique<TextDocument>(fd::URL::fileURLWithPath(path));
    if (!doc->readFromURL(doc->fileURL(), nullptr))
        std::abort();
    doc->setFileType("public.rtf");
    return doc;
}

// The parsing library alone over the same HTML, fed as the reader feeds it, with callbacks that
// do nothing: the floor under the HTML reader.
void BM_Save0ParserAlone(benchmark::State& state)
{
    auto doc = openRunsDocument(state.range(0));
    const std::string html = "<div>" + doc->text() + "</div>";
    for (auto _ : state)
        bench::parseWithLibraryAlone(html);
    report(state, runsSample(state.range(0)).size(), 0);
    state.counters["html_mb"] = double(html.size()) / (1 << 20);
}

void BM_Save1HTMLToAttributedString(benchmark::State& state)
{
    auto doc = openRunsDocument(state.range(0));
    // The page's content goes inside a div, as the document hands it to the reader.
    const std::string html = "<div>" + doc->text() + "</div>";
    std::size_t peak = bench::peakGrowth([&] { benchmark::DoNotOptimize(initWithHTMLData(html)); });
    for (auto _ : state)
        benchmark::DoNotOptimize(initWithHTMLData(html));
    report(state, runsSample(state.range(0)).size(), peak);
}

void BM_Save2AttributedStringToRTF(benchmark::State& state)
{
    auto doc = openRunsDocument(state.range(0));
    const fd::MutableAttributedString text = *initWithHTMLData("<div>" + doc->text() + "</div>");
    std::size_t peak = bench::peakGrowth([&] { benchmark::DoNotOptimize(KUIRTFWriter::rtfDataForAttributedString(text, false, "runs.rtf")); });
    for (auto _ : state)
        benchmark::DoNotOptimize(KUIRTFWriter::rtfDataForAttributedString(text, false, "runs.rtf"));
    report(state, runsSample(state.range(0)).size(), peak);
}

void BM_SaveDocument(benchmark::State& state)
{
    auto doc = openRunsDocument(state.range(0));
    const auto save = [&] {
        if (!doc->contentsForType("public.rtf", nullptr))
            std::abort();
    };
    std::size_t peak = bench::peakGrowth(save);
    for (auto _ : state)
        save();
    report(state, runsSample(state.range(0)).size(), peak);
}

BENCHMARK(BM_Open1ReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open2CheckUTF8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open3PaperColourScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open4TableScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open5RTFToAttributedString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open6AttributedStringToHTML)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save0ParserAlone)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save1HTMLToAttributedString)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save2AttributedStringToRTF)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDocument)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace
