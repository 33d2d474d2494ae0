#pragma once

#include "platform/foundation/Data.h"
#include "platform/graphics/UIImage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The PNG and JPEG codecs behind UIImage. Decoders check the UIImage limits before they
// allocate pixels; no codec prints, exits or throws. A failure gives its code and a reason in
// lower case ("the PNG data ends before the image is complete") for the caller to prefix.
namespace quill::platform::graphics::detail {

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba; // not premultiplied, 4 * width * height bytes
    // How the stored pixels are to be turned to be upright: the EXIF orientation 1 (as stored)
    // to 8. Only JPEG data says anything else.
    int orientation = 1;
    // The JPEG's reduction at decoding: its sides were divided by this (rounded up).
    unsigned reduction = 1;
};

// The box (pixels, upright) a decoded picture is to be fitted into: a JPEG larger than it is
// decoded at the smallest of libjpeg's reductions 1/2, 1/4, 1/8 that still covers the fitted
// size. Zero sides: full size.
struct DecodeBox {
    double width = 0;
    double height = 0;
};

struct CodecFailure {
    ImageErrorCode code = ImageErrorCode::Corrupt;
    std::string reason;
};

// Whether a width and height are within the decoding limits; fills `failure` when not.
bool withinImageLimits(std::uint64_t width, std::uint64_t height, const char* format, CodecFailure& failure);

bool isPNG(const foundation::Data& data);
bool isJPEG(const foundation::Data& data);
bool isGIF(const foundation::Data& data);

bool decodePNG(const foundation::Data& data, DecodedImage& image, CodecFailure& failure);
// `level`: zlib's compression level 0-9, or -1 for its default.
std::optional<foundation::Data> encodePNG(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                                          CodecFailure& failure, int level = -1);

bool decodeJPEG(const foundation::Data& data, DecodedImage& image, CodecFailure& failure, DecodeBox box = {});

// The orientation an EXIF block (an APP1 segment's contents after its length) gives; 1 when it
// gives none or cannot be read.
int exifOrientation(const std::uint8_t* bytes, std::size_t length);

// The reduction 1, 2, 4 or 8 to decode a `width` x `height` JPEG at (stored orientation) so that
// it still covers its fitted size in `box` (upright: the sides swap for orientations 5 to 8).
unsigned jpegReduction(std::uint32_t width, std::uint32_t height, int orientation, DecodeBox box);
// `quality` 1 to 100. Alpha is laid over white.
std::optional<foundation::Data> encodeJPEG(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                                           int quality, CodecFailure& failure);

} // namespace quill::platform::graphics::detail
