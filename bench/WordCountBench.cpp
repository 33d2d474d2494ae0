// The word counter on a 1 MB text of Markdown prose: each count on its own, and a full count
// through the counter (background tasks, result on the main run loop); the statistics panel's
// figures of ten such megabytes.

#include "pickers/JOTTextCounter.h"
#include "pickers/StatisticsController.h"
#include "pickers/TextCounting.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Unicode.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

namespace foundation = quill::platform::foundation;

constexpr std::size_t TextSize = 1024 * 1024;

const std::u16string& text()
{
    static const std::u16string t = [] {
        const std::u16string paragraph =
            u"## A heading of the chapter\n\n"
            u"The \"quick\" brown fox -- it's *quick* -- jumps over the **lazy** dog. Then she wrote a "
            u"[letter](http://example.org) of 1,200 words, and marked it twice. Does it matter? Yes!\n"
            u"A second line of the same paragraph, with caf\u00e9, na\u00efve and \u2014 dashes.\n\n";
        std::u16string s;
        while (s.size() < TextSize)
            s += paragraph;
        s.resize(TextSize);
        return s;
    }();
    return t;
}

void BM_CountWords(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(quill::countWords(text()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text().size() * 2));
}
BENCHMARK(BM_CountWords)->Unit(benchmark::kMillisecond);

void BM_CountSentences(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(quill::countSentences(text()));
}
BENCHMARK(BM_CountSentences)->Unit(benchmark::kMillisecond);

void BM_CountLinesAndParagraphs(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(quill::countLines(text()));
        benchmark::DoNotOptimize(quill::countParagraphs(text()));
    }
}
BENCHMARK(BM_CountLinesAndParagraphs)->Unit(benchmark::kMillisecond);

// The statistics panel's figures of ten such megabytes (what the panel computes on the main
// thread when it opens).
void BM_StatisticsOfTenMegabytes(benchmark::State& state)
{
    std::u16string big;
    for (int i = 0; i < 10; ++i)
        big += text();
    for (auto _ : state)
        benchmark::DoNotOptimize(quill::statisticsOfText(big));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(big.size() * 2));
}
BENCHMARK(BM_StatisticsOfTenMegabytes)->Unit(benchmark::kMillisecond);

void BM_CountComposedCharacters(benchmark::State& state)
{
    const std::string utf8 = foundation::utf8(text());
    for (auto _ : state)
        benchmark::DoNotOptimize(quill::countComposedCharacterSequences(utf8));
}
BENCHMARK(BM_CountComposedCharacters)->Unit(benchmark::kMillisecond);

// From the request to the notification on the main thread, with the counter's options.
void BM_TextCounter(benchmark::State& state)
{
    auto counter = quill::JOTTextCounter::initWithOptions(unsigned(state.range(0)));
    int posted = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserverForName(
        quill::JOTTextCounterDidUpdateCountNotification, counter.get(), [&](const foundation::Notification&) { ++posted; });
    for (auto _ : state) {
        const int before = posted;
        counter->forceCountWithText(text());
        while (posted == before)
            foundation::RunLoop::main().runOnce(0.001);
    }
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
}
BENCHMARK(BM_TextCounter)->Arg(quill::JOTTextCounter::Words)->Arg(3)->Arg(31)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
