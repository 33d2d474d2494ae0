/*
 * Computes the pixels from sine waves plus random grain, encodes them once and keeps the JPEG for
 * the life of the process, so the first caller pays for the work and later ones get the same
 * bytes.
 */
#pragma once

// A photograph as a camera writes it, for the picture benchmarks: 6000 x 4000 pixels of smooth
// shapes with grain, JPEG at quality 92 (about 9 MB).

#include "platform/foundation/Data.h"
#include "platform/graphics/UIImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace quill::bench {

inline const platform::foundation::Data& photograph()
{
    static const platform::foundation::Data jpeg = [] {
        const std::uint32_t width = 6000, height = 4000;
        // Four bytes a pixel, 96,000,000 in all; std::size_t keeps the index arithmetic wide.
        std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
        std::mt19937 random(26);
        std::uniform_int_distribution<int> grain(-20, 20);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * 4];
                // Both waves stay within 0 to 1. Red therefore runs from 60 - 20 = 40 to 60 + 150
                // + 20 = 230, and the clamp matters only if these factors are raised.
                const double sky = 0.5 + 0.5 * std::sin(x / 310.0 + y / 170.0);
                const double hill = 0.5 + 0.5 * std::cos(x / 90.0) * std::sin(y / 140.0);
                p[0] = static_cast<std::uint8_t>(std::clamp(60 + 150 * sky + grain(random), 0.0, 255.0));
                p[1] = static_cast<std::uint8_t>(std::clamp(80 + 120 * hill + grain(random), 0.0, 255.0));
                p[2] = static_cast<std::uint8_t>(std::clamp(40 + 90 * sky * hill + grain(random), 0.0, 255.0));
                p[3] = 255;
            }
        auto image = platform::graphics::UIImage::imageWithPixels(width, height, std::move(pixels));
        // A failed encoding gives empty data, not an error.
        return image->dataForJPEGRepresentation(0.92).value_or(platform::foundation::Data());
    }();
    return jpeg;
}

} // namespace quill::bench
