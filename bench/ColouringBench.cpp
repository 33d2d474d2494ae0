// Syntax colouring of Markdown source without a display: the rules' patterns and the storage's
// attributes over a megabyte of mixed Markdown, and one keystroke's restyle in it, in a
// megabyte-long single line and in a 20 KB line of "*a ".

#include "markdown/ZMMarkdownSyntaxStorage.h"
#include "platform/foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

namespace fd = quill::platform::foundation;
using quill::ZMMarkdownSyntaxStorage;

std::u16string mixedMarkdown(std::size_t size)
{
    const std::string section =
        "## Chapter notes\n\n"
        "The quick brown fox -- it's *quick* -- jumps over the **lazy** dog. Then _she_ wrote "
        "a [letter](http://example.org/letters) and ==marked== it ~~twice~~.\n"
        "A second line of the same paragraph runs on with ordinary words and a `code` span.\n\n"
        "- first item with some words\n- second item\n  - a nested item\n\n"
        "1. one\n2. two\n\n"
        "| Name | Value |\n|:-----|------:|\n| alpha | 1 |\n\n"
        "```\nint main() { return 0; }\n```\n\n"
        "> A quotation of some length.\n\n"
        "    an indented code line\n\n";
    std::string text;
    while (text.size() < size)
        text += section;
    return fd::utf16(text);
}

std::u16string singleLine(std::size_t size)
{
    std::u16string text = mixedMarkdown(size);
    for (char16_t& c : text)
        if (c == u'\n')
            c = u' ';
    return text;
}

std::u16string starLine()
{
    std::u16string text;
    while (text.size() < 20 * 1024)
        text += u"*a ";
    return text;
}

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
    const std::u16string text = mixedMarkdown(1 << 20);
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

void BM_KeystrokeInMegabyte(benchmark::State& state) { keystrokes(state, mixedMarkdown(1 << 20)); }
void BM_KeystrokeInMegabyteLine(benchmark::State& state) { keystrokes(state, singleLine(1 << 20)); }
void BM_KeystrokeInStarLine(benchmark::State& state) { keystrokes(state, starLine()); }
BENCHMARK(BM_KeystrokeInMegabyte)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeInMegabyteLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeInStarLine)->Unit(benchmark::kMicrosecond);

} // namespace
