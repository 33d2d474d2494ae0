// Syntax colouring of Markdown source without a display: the rules' patterns and the storage's
// attributes over a megabyte of mixed Markdown, and one keystroke's restyle in it, in a
// megabyte-long single line and in a 20 KB line of "*a ".

#include "MarkdownSamples.h"
#include "markdown/ZMMarkdownSyntaxStorage.h"
#include "platform/foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

namespace fd = quill::platform::foundation;
using quill::ZMMarkdownSyntaxStorage;
using quill::bench::mixedMarkdown;
using quill::bench::singleLine;
using quill::bench::starLine;

void useInMemoryDefaults()
{
    static bool done = [] {
        fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
        return true;
    }();
    (void)done;
}

// Colouring a whole megabyte: every chunk.
void BM_ColourMegabyte(benchmark::State& state)
{
    useInMemoryDefaults();
    const std::u16string text = mixedMarkdown();
    for (auto _ : state) {
        ZMMarkdownSyntaxStorage storage;
        storage.replaceCharactersInRange(fd::Range{0, 0}, text);
        storage.finishDeferredProcessing();
        benchmark::DoNotOptimize(storage.length());
    }
}
BENCHMARK(BM_ColourMegabyte)->Unit(benchmark::kMillisecond);

// One character typed and then deleted again, mid-text: two restyles.
void keystrokes(benchmark::State& state, const std::u16string& text)
{
    useInMemoryDefaults();
    ZMMarkdownSyntaxStorage storage;
    storage.replaceCharactersInRange(fd::Range{0, 0}, text);
    storage.finishDeferredProcessing();
    const std::size_t at = text.size() / 2;
    for (auto _ : state) {
        storage.replaceCharactersInRange(fd::Range{at, 0}, u"x");
        storage.replaceCharactersInRange(fd::Range{at, 1}, u"");
    }
    state.SetItemsProcessed(2 * state.iterations());
}

void BM_KeystrokeInMegabyte(benchmark::State& state) { keystrokes(state, mixedMarkdown()); }
void BM_KeystrokeInMegabyteLine(benchmark::State& state) { keystrokes(state, singleLine()); }
void BM_KeystrokeInStarLine(benchmark::State& state) { keystrokes(state, starLine()); }
BENCHMARK(BM_KeystrokeInMegabyte)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeInMegabyteLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeInStarLine)->Unit(benchmark::kMicrosecond);

} // namespace
