#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quill::platform::graphics {

inline constexpr const char* ImageErrorDomain = "QuillImage";

enum class ImageErrorCode {
    Empty = 1,     // no bytes at all
    UnknownFormat, // neither PNG, JPEG nor GIF
    Truncated,     // the data ends before the image is complete
    TooLarge,      // beyond the decoding limits of UIImage
    Corrupt,       // the data is damaged or not what its header says
    Unsupported,   // a valid image that this operation cannot handle (a GIF has no pixels)
    Invalid,       // bad arguments (pixel count that does not match the size, bad scale)
};

// The format of the bytes an image was made from.
enum class ImageDataKind { None, PNG, JPEG, GIF };

// An immutable bitmap image: 8-bit RGBA pixels, not premultiplied, rows top to bottom with no
// padding (pixel (x, y) starts at byte 4 * (y * pixelWidth + x)). An image read from PNG or
// JPEG data keeps those bytes as well, so that writing it out again loses nothing. A GIF is
// recognised by its header and kept as bytes only: it has a size but no pixels.
//
// Images are attribute values; two images are equal only when they are the same object.
// Create them only through the static functions, which answer shared pointers.
class UIImage : public foundation::Object, public std::enable_shared_from_this<UIImage> {
public:
    // Decoding limits, so that hostile data cannot take all memory: each side at most
    // MaxPixelDimension pixels, and the RGBA pixels at most MaxPixelBytes.
    static constexpr std::uint32_t MaxPixelDimension = 16384;
    static constexpr std::size_t MaxPixelBytes = std::size_t{256} << 20;

    // An image from PNG, JPEG or GIF data, its size in points being its pixels divided by
    // `scale` (a scale that is not a positive finite number counts as 1). Nullptr with an
    // error naming the reason for anything else, for damaged or truncated data and beyond
    // the limits.
    static std::shared_ptr<const UIImage> imageWithData(const foundation::Data& data, double scale = 1,
                                                        foundation::Error* error = nullptr);

    // An image from a file, at scale 1; the error names the file.
    static std::shared_ptr<const UIImage> imageWithContentsOfFile(std::string_view path,
                                                                  foundation::Error* error = nullptr);

    // A picture to show, from PNG or JPEG data (scale 1): turned upright by its EXIF orientation
    // and, with `maxSize`, made small enough to fit it as `imageByScalingToFitSize` does. A JPEG
    // larger than that is decoded at one of libjpeg's reduced sizes (1/2, 1/4, 1/8) that still
    // covers the fitted size, far faster than every pixel. A picture that needs no change keeps
    // its bytes; a changed one has none. Nullptr with an error as `imageWithData`, or for a
    // `maxSize` with a side that is not positive; a GIF has no pixels to turn and is refused.
    static std::shared_ptr<const UIImage> uprightImageWithData(const foundation::Data& data, std::optional<Size> maxSize,
                                                               foundation::Error* error = nullptr);
    static std::shared_ptr<const UIImage> uprightImageWithContentsOfFile(std::string_view path, std::optional<Size> maxSize,
                                                                         foundation::Error* error = nullptr);

    // An image of the given RGBA pixels (not premultiplied, 4 * width * height bytes).
    // Nullptr for a size of zero, beyond the limits, or a byte count that does not match.
    static std::shared_ptr<const UIImage> imageWithPixels(std::uint32_t width, std::uint32_t height,
                                                          std::vector<std::uint8_t> rgba, double scale = 1,
                                                          foundation::Error* error = nullptr);

    // The size in points: pixels divided by the scale.
    Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }
    double scale() const { return scale_; }
    std::uint32_t pixelWidth() const { return pixelWidth_; }
    std::uint32_t pixelHeight() const { return pixelHeight_; }

    // Whether the image has pixels (false only for a GIF kept as bytes).
    bool hasPixels() const { return !pixels_.empty(); }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

    // The bytes the image was read from and their format (empty and None for an image made
    // from pixels).
    const foundation::Data& originalData() const { return originalData_; }
    ImageDataKind originalDataKind() const { return originalKind_; }

    // PNG data of the image: the original bytes when they are PNG, else the pixels encoded.
    // Fails for an image without pixels.
    // `compressionLevel` is zlib's, 0 (none) to 9 (smallest), or -1 for zlib's default; it applies
    // only when the pixels are encoded.
    std::optional<foundation::Data> dataForPNGRepresentation(foundation::Error* error = nullptr, int compressionLevel = -1) const;

    // JPEG data of the pixels at `compressionQuality` 0 (smallest) to 1 (best). JPEG has no
    // transparency, so transparent pixels are laid over white. Fails for an image without
    // pixels.
    std::optional<foundation::Data> dataForJPEGRepresentation(double compressionQuality,
                                                              foundation::Error* error = nullptr) const;

    // The image made small enough to fit `maxSize` (points) at the same scale, keeping the
    // aspect ratio; never enlarged, and at least one pixel each way. Pixels are averaged over
    // the area each new pixel covers. An image that already fits is answered as it is; a GIF
    // keeps its bytes and is given a larger scale instead. Nullptr when `maxSize` has a side
    // that is not positive.
    std::shared_ptr<const UIImage> imageByScalingToFitSize(Size maxSize) const;

private:
    struct Passkey {};

public:
    UIImage(Passkey, std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixels, double scale,
            foundation::Data originalData, ImageDataKind kind);

private:
    std::uint32_t pixelWidth_;
    std::uint32_t pixelHeight_;
    double scale_;
    std::vector<std::uint8_t> pixels_;
    foundation::Data originalData_;
    ImageDataKind originalKind_;
};

} // namespace quill::platform::graphics
