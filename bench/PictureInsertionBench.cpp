// Pictures going into the rich-text editor, without the page: a chosen 24-megapixel photograph
// (about 9 MB of JPEG) fitted into a 1024-point square and written as the editor's PNG file, the
// way it was first done (every pixel decoded, then reduced) and the way it is done now (decoded
// at libjpeg's reduced size, then fitted), at zlib's default level and at fast levels; and a
// dropped one, which goes in unscaled: its whole 24 megapixels written as PNG.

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

// A photograph's worth of JPEG: 6000 x 4000 pixels of smooth shapes with grain, at quality 92,
// which comes to about 9 MB as a camera's file does.
const fd::Data& photograph()
{
    static const fd::Data jpeg = [] {
        const std::uint32_t width = 6000, height = 4000;
        std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
        std::mt19937 random(26);
        std::uniform_int_distribution<int> grain(-20, 20);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * 4];
                const double sky = 0.5 + 0.5 * std::sin(x / 310.0 + y / 170.0);
                const double hill = 0.5 + 0.5 * std::cos(x / 90.0) * std::sin(y / 140.0);
                p[0] = static_cast<std::uint8_t>(std::clamp(60 + 150 * sky + grain(random), 0.0, 255.0));
                p[1] = static_cast<std::uint8_t>(std::clamp(80 + 120 * hill + grain(random), 0.0, 255.0));
                p[2] = static_cast<std::uint8_t>(std::clamp(40 + 90 * sky * hill + grain(random), 0.0, 255.0));
                p[3] = 255;
            }
        auto image = UIImage::imageWithPixels(width, height, std::move(pixels));
        return image->dataForJPEGRepresentation(0.92).value_or(fd::Data());
    }();
    return jpeg;
}

std::string outputPath()
{
    return (std::filesystem::temp_directory_path() / ("quill-picture-bench-" + std::to_string(::getpid()) + ".png")).string();
}

// Chosen: decoded, fitted to 1024 x 1024 points, written as PNG. range(0): 0 every pixel decoded,
// 1 decoded reduced; range(1): zlib's level (-1 its default, 6).
void BM_ChosenPhotographFittedAndWritten(benchmark::State& state)
{
    const fd::Data& jpeg = photograph();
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
    const fd::Data& jpeg = photograph();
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
