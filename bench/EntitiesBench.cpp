// Entity coding throughput on 10 MB of mixed prose: plain ASCII, accented Latin, typography,
// CJK, emoji and markup characters, as documents mix them.

#include "rivlet/entities/NSStringHTML.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Runs two encoders and one decoder over the same repeated paragraph, passing every result to
// DoNotOptimize so that the calls cannot be dropped. The plain text is built once, and the
// decoder's input is made from it by the full encoder, so BM_Decode's figures shift if that
// encoder's output changes. Throughput counts input bytes, which for decoding means the encoded
// text.
constexpr std::size_t TextSize = 10 * 1024 * 1024;

const std::string& prose()
{
    static const std::string text = [] {
        const std::string paragraph =
            "The caf\u00E9 on the corner served cr\u00E8me br\u00FBl\u00E9e & espresso \u2014 "
            "\u201Cthe best in town,\u201D she wrote <em>twice</em>. Prices: 5 \u20AC or \u00A33; "
            "\u4E2D\u6587 and \U0001F600 too. Plain sentences of ordinary English prose make up "
            "most of any manuscript, and they should cost next to nothing to encode.\n";
        std::string t;
        t.reserve(TextSize + paragraph.size());
        // Whole paragraphs are appended, so the text ends at or just past TextSize and no UTF-8
        // sequence is cut in half. The extra paragraph in the reserve covers that overshoot
        // without a reallocation.
        while (t.size() < TextSize)
            t += paragraph;
        return t;
    }();
    return text;
}

const std::string& encodedProse()
{
    // Made on the first call, which BM_Decode issues before its loop, so the encoding is not
    // timed.
    static const std::string text = quill::stringByAddingHTMLEntities(prose());
    return text;
}

void BM_EncodeFull(benchmark::State& state)
{
    const std::string& text = prose();
    for (auto _ : state)
        benchmark::DoNotOptimize(quill::stringByAddingHTMLEntities(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_EncodeText(benchmark::State& state)
{
    const std::string& text = prose();
    for (auto _ : state)
        benchmark::DoNotOptimize(quill::stringByAddingHTMLEntitiesInText(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Decode(benchmark::State& state)
{
    const std::string& text = encodedProse();
    for (auto _ : state)
        benchmark::DoNotOptimize(quill::stringByReplacingHTMLEntities(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_EncodeFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

} // namespace
