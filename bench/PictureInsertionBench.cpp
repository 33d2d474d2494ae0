// Pictures going into the rich-text editor, without the page: a chosen 24-megapixel photograph
// (about 9 MB of JPEG) fitted into a 1024-point square and written as the editor's PNG file, the
// way it was first done (every pixel decoded, then reduced) and the way it is done now (decoded
// at libjpeg's reduced size, then fitted), at zlib's default level and at fast levels; and a
// dropped one, which goes in unscaled: its whole 24 megapixels written as PNG.

#include "PhotographSample.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Files.h"
#include "platform/graphics/UIImage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fd = quill::platform::foundation;
using quill::platform::graphics::Size;
using quill::platform::graphics::UIImage;

std::string outputPath()
{
    return (std::filesystem::temp_directory_path() / ("quill-picture-bench-" + std::to_string(::getpid()) + ".png")).string();
}

// Chosen: decoded, fitted to 1024 x 1024 points, written as PNG. range(0): 0 every pixel decoded,
// 1 decoded reduced; range(1): zlib's level (-1 its default, 6).
void BM_ChosenPhotographFittedAndWritten(benchmark::State& state)
{
    const fd::Data& jpeg = quill::bench::photograph();
    const bool reduced = state.range(0) == 1;
    const int level = static_cast<int>(state.range(1));
    const std::string path = outputPath();
    std::size_t written = 0;
    for (auto _ : state) {
        std::shared_ptr<const UIImage> fitted;
        if (reduced)
            fitted = UIImage::uprightImageWithData(jpeg, Size{1024, 1024});
        else if (auto image = UIImage::imageWithData(jpeg))
            fitted = image->imageByScalingToFitSize({1024, 1024});
        auto png = fitted ? fitted->dataForPNGRepresentation(nullptr, level) : std::nullopt;
        if (!png || !fd::writeFileAtomically(path, *png, nullptr)) {
            state.SkipWithError("the picture was not written");
            break;
        }
        written = png->size();
    }
    state.counters["jpeg_MB"] = jpeg.size() / 1e6;
    state.counters["png_MB"] = written / 1e6;
    std::filesystem::remove(path);
}
BENCHMARK(BM_ChosenPhotographFittedAndWritten)
    ->ArgNames({"reduced", "level"})
    ->Args({0, -1})
    ->Args({1, -1})
    ->Args({1, 1})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Dropped: decoded whole and written whole as PNG at zlib's level range(0).
void BM_DroppedPhotographWrittenWhole(benchmark::State& state)
{
    const fd::Data& jpeg = quill::bench::photograph();
    const int level = static_cast<int>(state.range(0));
    const std::string path = outputPath();
    std::size_t written = 0;
    for (auto _ : state) {
        auto image = UIImage::uprightImageWithData(jpeg, std::nullopt);
        auto png = image ? image->dataForPNGRepresentation(nullptr, level) : std::nullopt;
        if (!png || !fd::writeFileAtomically(path, *png, nullptr)) {
            state.SkipWithError("the picture was not written");
            break;
        }
        written = png->size();
    }
    state.counters["png_MB"] = written / 1e6;
    std::filesystem::remove(path);
}
BENCHMARK(BM_DroppedPhotographWrittenWhole)->ArgName("level")->Arg(-1)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
