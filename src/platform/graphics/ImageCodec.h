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
std::optional<foundation::Data> encodePNG(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                                          CodecFailure& failure);

bool decodeJPEG(const foundation::Data& data, DecodedImage& image, CodecFailure& failure);
// `quality` 1 to 100. Alpha is laid over white.
std::optional<foundation::Data> encodeJPEG(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                                           int quality, CodecFailure& failure);

} // namespace quill::platform::graphics::detail
