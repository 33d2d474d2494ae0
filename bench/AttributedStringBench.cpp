// Attributed string throughput on a 2 MB document of about 100k runs, the shape a reader builds:
// run after run appended, each with one of a handful of attribute sets, then enumerated by a
// writer.

#include "platform/foundation/AttributedString.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quill::platform::foundation;

constexpr std::size_t RunCount = 100'000;
constexpr std::size_t RunLength = 10; // UTF-16 units, 2 bytes each: 2 MB in all

class Colour : public Object {
public:
    explicit Colour(int rgb) : rgb_(rgb) {}
    bool isEqual(const Object& other) const override
    {
        const Colour* colour = sameType(*this, other);
        return colour && colour->rgb_ == rgb_;
    }
    std::size_t hash() const override { return std::hash<int>{}(rgb_); }

private:
    int rgb_;
};

// Eight attribute sets, as a styled manuscript uses them: fonts, sizes, bold, colours. Each run
// gets a fresh dictionary with fresh colour objects, as a reader makes them.
AttributeDictionary attributesFor(std::size_t run)
{
    AttributeDictionary attributes{{"NSFont", run % 2 ? "Georgia" : "Helvetica"}, {"NSFontSize", 12 + run % 3 * 2}};
    if (run % 4 == 1)
        attributes.emplace("bold", true);
    if (run % 8 >= 4)
        attributes.emplace("NSColor", std::make_shared<Colour>(0xFF0000));
    return attributes;
}

std::u16string textFor(std::size_t run)
{
    std::u16string text(RunLength, u'a' + char16_t(run % 26));
    text.back() = u' ';
    return text;
}

MutableAttributedString buildDocument()
{
    MutableAttributedString document;
    for (std::size_t run = 0; run < RunCount; ++run)
        document.appendAttributedString(AttributedString(textFor(run), attributesFor(run)));
    return document;
}

const AttributedString& document()
{
    static const AttributedString built = buildDocument();
    return built;
}

// The cost of making the pieces alone, to subtract from the appending benchmark.
void BM_MakePiecesOnly(benchmark::State& state)
{
    for (auto _ : state) {
        for (std::size_t run = 0; run < RunCount; ++run) {
            AttributedString piece(textFor(run), attributesFor(run));
            benchmark::DoNotOptimize(piece.length());
        }
    }
}

void BM_BuildByAppending(benchmark::State& state)
{
    for (auto _ : state) {
        MutableAttributedString built = buildDocument();
        benchmark::DoNotOptimize(built.length());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RunCount * RunLength * 2));
}

// Appending characters, then styling them: the other way readers build.
void BM_BuildByReplacingAndStyling(benchmark::State& state)
{
    for (auto _ : state) {
        MutableAttributedString built;
        for (std::size_t run = 0; run < RunCount; ++run) {
            std::size_t start = built.length();
            built.replaceCharactersInRange(Range{start, 0}, textFor(run));
            built.setAttributes(attributesFor(run), Range{start, RunLength});
        }
        benchmark::DoNotOptimize(built.length());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RunCount * RunLength * 2));
}

void BM_EnumerateAttributes(benchmark::State& state)
{
    const AttributedString& text = document();
    for (auto _ : state) {
        std::size_t runs = 0;
        text.enumerateAttributesInRange(Range{0, text.length()}, 0,
                                        [&](const AttributeDictionary&, Range, bool&) { ++runs; });
        benchmark::DoNotOptimize(runs);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * RunCount));
}

// One attribute, merging neighbouring runs with an equal value (the colour spans four runs).
void BM_EnumerateAttributeLongest(benchmark::State& state)
{
    const AttributedString& text = document();
    for (auto _ : state) {
        std::size_t spans = 0;
        text.enumerateAttribute("NSColor", Range{0, text.length()}, 0,
                                [&](const AttributeValue*, Range, bool&) { ++spans; });
        benchmark::DoNotOptimize(spans);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * RunCount));
}

void BM_AttributeAtIndex(benchmark::State& state)
{
    const AttributedString& text = document();
    std::size_t index = 0;
    for (auto _ : state) {
        Range range;
        benchmark::DoNotOptimize(text.attribute("NSFont", index, &range));
        index = (index + 7919) % text.length();
    }
}

// Whole-document restyling, as a "make all text this size" command does.
void BM_AddAttributeEverywhere(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        MutableAttributedString text(document());
        state.ResumeTiming();
        text.addAttribute("NSFontSize", 14, Range{0, text.length()});
        benchmark::DoNotOptimize(text.length());
    }
}

BENCHMARK(BM_MakePiecesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildByAppending)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildByReplacingAndStyling)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnumerateAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnumerateAttributeLongest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttributeAtIndex);
BENCHMARK(BM_AddAttributeEverywhere)->Unit(benchmark::kMillisecond);

} // namespace
