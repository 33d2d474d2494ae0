/*
 * Turns PNG, JPEG and GIF bytes, files or raw RGBA into immutable images, and scales and
 * re-encodes them. The leading bytes, not a file name, choose the decoder; a CodecFailure from
 * that layer becomes an Error with a sentence for the caller in front. Original bytes are kept
 * just while they still describe the pixels, so turned, reduced or resampled images carry none.
 * Fitting works out whole-pixel sides first and then averages areas in two passes, while a GIF,
 * having no pixels, changes its scale instead.
 */
#include "platform/graphics/UIImage.h"

#include "platform/foundation/Files.h"
#include "platform/graphics/ImageCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace quill::platform::graphics {

using foundation::Data;
using foundation::Error;

namespace detail {

bool withinImageLimits(std::uint64_t width, std::uint64_t height, const char* format, CodecFailure& failure)
{
    // Zero is refused here because later steps divide by the sides and take an empty pixel vector
    // to mean an image without pixels.
    if (width == 0 || height == 0) {
        failure = {ImageErrorCode::Corrupt, std::string("the ") + format + " image has no pixels (" +
                                                std::to_string(width) + " x " + std::to_string(height) + ")"};
        return false;
    }
    // The sides are tested before the product, so the multiplication runs only on values up to
    // 16384 and cannot overflow 64 bits. Both limits matter: 16384 x 16384 passes the side test
    // but needs 1 GiB, while 8192 x 8192 needs exactly 256 MiB and is still accepted.
    if (width > UIImage::MaxPixelDimension || height > UIImage::MaxPixelDimension ||
        width * height * 4 > UIImage::MaxPixelBytes) {
        failure = {ImageErrorCode::TooLarge, std::string("the ") + format + " image is " + std::to_string(width) +
                                                 " x " + std::to_string(height) +
                                                 " pixels, more than an image may have"};
        return false;
    }
    return true;
}

// The length test comes first so that memcmp never reads past the end of short data. A match
// proves the signature alone; damage further on is left for the decoder to report.
bool isPNG(const Data& data) { return data.size() >= 8 && std::memcmp(data.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }

bool isJPEG(const Data& data) { return data.size() >= 3 && std::memcmp(data.data(), "\xFF\xD8\xFF", 3) == 0; }

bool isGIF(const Data& data)
{
    return data.size() >= 6 && (data.compare(0, 6, "GIF87a") == 0 || data.compare(0, 6, "GIF89a") == 0);
}

} // namespace detail

namespace {

using detail::CodecFailure;

bool fail(Error* error, ImageErrorCode code, std::string message)
{
    return foundation::fail(error, ImageErrorDomain, static_cast<int>(code), std::move(message));
}

// Joins the caller's sentence and the codec's reason, as in "The GIF image could not be read: the
// GIF data ends before its size".
bool fail(Error* error, const CodecFailure& failure, const std::string& subject)
{
    return fail(error, failure.code, subject + ": " + failure.reason);
}

// NaN, infinity, zero and negative values become 1, since size() divides by the scale.
double validScale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }

// The size of a GIF from its logical screen, the bytes after the six of its signature.
bool readGIFSize(const Data& data, std::uint32_t& width, std::uint32_t& height, CodecFailure& failure)
{
    // Ten bytes are the six of the signature plus two for each side.
    if (data.size() < 10) {
        failure = {ImageErrorCode::Truncated, "the GIF data ends before its size"};
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // Low byte first: the bytes 0x40 0x01 give 64 + 256 = 320.
    width = bytes[6] | bytes[7] << 8;
    height = bytes[8] | bytes[9] << 8;
    return detail::withinImageLimits(width, height, "GIF", failure);
}

// One pass of area averaging along one axis: for each destination index, the source indices it
// covers with the share of each.
struct Contribution {
    std::uint32_t source;
    // A share of the destination pixel, not of the source pixel, so the weights of one destination
    // index add up to about 1.
    float weight;
};

// Reducing 5 to 2 gives a step of 2.5. Index 0 covers sources 0 and 1 fully and half of 2, with
// weights 0.4, 0.4 and 0.2; index 1 takes the other half of 2, then 3 and 4, with 0.2, 0.4 and
// 0.4. The target length must not be zero, which fittedLength ensures.
std::vector<std::vector<Contribution>> areaWeights(std::uint32_t sourceLength, std::uint32_t targetLength)
{
    std::vector<std::vector<Contribution>> weights(targetLength);
    const double step = static_cast<double>(sourceLength) / targetLength;
    for (std::uint32_t i = 0; i < targetLength; ++i) {
        const double begin = i * step;
        // Rounding could push the last end slightly past the source, so it is held to the source
        // length.
        const double end = std::min<double>((i + 1) * step, sourceLength);
        auto first = static_cast<std::uint32_t>(begin);
        for (std::uint32_t s = first; s < sourceLength && s < end; ++s) {
            const double covered = std::min<double>(s + 1, end) - std::max<double>(s, begin);
            // Slivers this thin come from floating-point rounding at a boundary, not from real
            // coverage.
            if (covered > 1e-9)
                weights[i].push_back({s, static_cast<float>(covered / step)});
        }
    }
    return weights;
}

// Box-filtered reduction of RGBA pixels. Colours are weighted by alpha while averaging, so that
// the colour of fully transparent pixels does not bleed into their neighbours.
std::vector<std::uint8_t> reducePixels(const std::vector<std::uint8_t>& source, std::uint32_t sourceWidth,
                                       std::uint32_t sourceHeight, std::uint32_t width, std::uint32_t height)
{
    // Splitting the work by axis means each source pixel is weighted along its row first, and
    // whole rows are then blended, instead of visiting a full rectangle per result pixel.
    const auto columns = areaWeights(sourceWidth, width);
    const auto rows = areaWeights(sourceHeight, height);

    // Horizontal pass: sourceHeight rows of `width` premultiplied pixels.
    std::vector<float> wide(std::size_t{sourceHeight} * width * 4);
    for (std::uint32_t y = 0; y < sourceHeight; ++y) {
        const std::uint8_t* in = source.data() + std::size_t{y} * sourceWidth * 4;
        float* out = wide.data() + std::size_t{y} * width * 4;
        for (std::uint32_t x = 0; x < width; ++x, out += 4) {
            for (const Contribution& c : columns[x]) {
                const std::uint8_t* p = in + std::size_t{c.source} * 4;
                // Alpha stays on the 0 to 255 scale and the colours are multiplied by it, so they
                // are sums of colour times alpha until the second pass divides. Opaque red
                // averaged equally with transparent green gives red 255 * 127.5 and alpha 127.5,
                // which comes back as pure red at alpha 128.
                const float alpha = p[3] * c.weight;
                out[0] += p[0] * alpha;
                out[1] += p[1] * alpha;
                out[2] += p[2] * alpha;
                out[3] += alpha;
            }
        }
    }

    // Vertical pass, then back to colours that are not premultiplied.
    std::vector<std::uint8_t> result(std::size_t{width} * height * 4);
    std::vector<float> sum(std::size_t{width} * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        // The row buffer is reused, so the previous row's totals must be cleared first.
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (const Contribution& c : rows[y]) {
            const float* in = wide.data() + std::size_t{c.source} * width * 4;
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] += in[i] * c.weight;
        }
        std::uint8_t* out = result.data() + std::size_t{y} * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            const float* p = sum.data() + std::size_t{x} * 4;
            const float alpha = p[3];
            // A fully transparent result has no colour to recover; skipping it avoids dividing by
            // zero and leaves the colour bytes at the zero they were created with.
            if (alpha > 0) {
                for (int c = 0; c < 3; ++c)
                    out[x * 4 + c] = static_cast<std::uint8_t>(std::clamp(p[c] / alpha + 0.5f, 0.0f, 255.0f));
            }
            // Adding 0.5 makes the truncating cast round to nearest, and the clamp keeps
            // accumulated float error from leaving the byte range.
            out[x * 4 + 3] = static_cast<std::uint8_t>(std::clamp(alpha + 0.5f, 0.0f, 255.0f));
        }
    }
    return result;
}

// The pixel count of one side after fitting: `factor` of the source, rounded, but never past
// `limit` (points times scale) and never below one pixel.
std::uint32_t fittedLength(std::uint32_t length, double factor, double limit)
{
    double fitted = std::round(length * factor);
    // The small addition lets a limit such as 99.9999999, meant as 100, still count as 100 pixels.
    // A limit of 49.75 allows 49, even where rounding the length gave 50.
    fitted = std::min(fitted, std::floor(limit + 1e-6));
    // The length must be at least 1, or the clamp's bounds would be reversed. A limit below one
    // pixel floors to 0 and is raised to 1 here.
    return static_cast<std::uint32_t>(std::clamp(fitted, 1.0, static_cast<double>(length)));
}

// The stored pixels turned upright for an EXIF orientation (2 mirrored, 3 turned half round, 4
// upside down, 5 mirrored along the main diagonal, 6 turned a quarter clockwise, 7 mirrored along
// the other diagonal, 8 turned a quarter counter-clockwise); the sides swap from 5 on.
std::vector<std::uint8_t> orientPixels(const std::vector<std::uint8_t>& source, std::uint32_t width, std::uint32_t height,
                                       int orientation, std::uint32_t& uprightWidth, std::uint32_t& uprightHeight)
{
    const bool turned = orientation >= 5;
    uprightWidth = turned ? height : width;
    uprightHeight = turned ? width : height;
    // Swapping the sides leaves the pixel count alone, so the buffer size is the same for each
    // orientation.
    std::vector<std::uint8_t> result(source.size());
    for (std::uint32_t y = 0; y < uprightHeight; ++y)
        for (std::uint32_t x = 0; x < uprightWidth; ++x) {
            // The loop runs over upright positions and looks up the stored pixel for each, so the
            // result is filled without gaps. For orientation 6, a stored 3 x 2 picture becomes 2 x
            // 3, and upright (0, 0) reads stored (0, 1), the bottom left corner. Values outside 2
            // to 8 leave the coordinates unchanged.
            std::uint32_t sx = x, sy = y;
            switch (orientation) {
            case 2: sx = width - 1 - x; break;
            case 3: sx = width - 1 - x; sy = height - 1 - y; break;
            case 4: sy = height - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = height - 1 - x; break;
            case 7: sx = width - 1 - y; sy = height - 1 - x; break;
            case 8: sx = width - 1 - y; sy = x; break;
            default: break;
            }
            std::memcpy(result.data() + (std::size_t{y} * uprightWidth + x) * 4, source.data() + (std::size_t{sy} * width + sx) * 4, 4);
        }
    return result;
}

} // namespace

// Nothing is checked here: the creating functions must pass a positive scale and a pixel vector
// that is either empty or exactly 4 * width * height bytes. The constructor is public so that
// std::make_shared can reach it.
UIImage::UIImage(Passkey, std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixels, double scale,
                 Data originalData, ImageDataKind kind)
    : pixelWidth_(width)
    , pixelHeight_(height)
    , scale_(scale)
    , pixels_(std::move(pixels))
    , originalData_(std::move(originalData))
    , originalKind_(kind)
{
}

// Pixels stay as stored: the EXIF orientation of a JPEG is not applied here, unlike in
// uprightImageWithData.
std::shared_ptr<const UIImage> UIImage::imageWithData(const Data& data, double scale, Error* error)
{
    scale = validScale(scale);
    if (data.empty()) {
        fail(error, ImageErrorCode::Empty, "The image data is empty");
        return nullptr;
    }

    CodecFailure failure;
    detail::DecodedImage decoded;
    ImageDataKind kind;
    if (detail::isPNG(data)) {
        kind = ImageDataKind::PNG;
        if (!detail::decodePNG(data, decoded, failure)) {
            fail(error, failure, "The PNG image could not be read");
            return nullptr;
        }
    } else if (detail::isJPEG(data)) {
        kind = ImageDataKind::JPEG;
        if (!detail::decodeJPEG(data, decoded, failure)) {
            fail(error, failure, "The JPEG image could not be read");
            return nullptr;
        }
    } else if (detail::isGIF(data)) {
        kind = ImageDataKind::GIF;
        // Only the sides are filled in. The pixel vector stays empty, which is what hasPixels()
        // later reports on.
        if (!readGIFSize(data, decoded.width, decoded.height, failure)) {
            fail(error, failure, "The GIF image could not be read");
            return nullptr;
        }
    } else {
        fail(error, ImageErrorCode::UnknownFormat, "The data is not a PNG, JPEG or GIF image");
        return nullptr;
    }
    // Building the image also takes a copy of the input bytes, so memory can run out here even
    // after decoding succeeded.
    try {
        return std::make_shared<const UIImage>(Passkey{}, decoded.width, decoded.height, std::move(decoded.rgba),
                                               scale, data, kind);
    } catch (const std::bad_alloc&) {
        fail(error, ImageErrorCode::TooLarge, "There is not enough memory for the image");
        return nullptr;
    }
}

std::shared_ptr<const UIImage> UIImage::imageWithContentsOfFile(std::string_view path, Error* error)
{
    // A compressed image is far smaller than its pixels; no real image file comes near this.
    std::optional<Data> data = foundation::readFile(path, error, MaxPixelBytes);
    if (!data)
        return nullptr;
    // The decoder writes to a local error so that the path can be put in front of its message. A
    // failure to read the file goes straight to the caller's error from readFile.
    Error reason;
    std::shared_ptr<const UIImage> image = imageWithData(*data, 1, &reason);
    if (!image && error) {
        reason.message = "The image file \"" + std::string(path) + "\" could not be read: " + reason.message;
        *error = std::move(reason);
    }
    return image;
}

std::shared_ptr<const UIImage> UIImage::uprightImageWithData(const Data& data, std::optional<Size> maxSize, Error* error)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative sides.
    if (maxSize && (!(maxSize->width > 0) || !(maxSize->height > 0))) {
        fail(error, ImageErrorCode::Invalid, "The picture cannot be fitted to a size of nothing");
        return nullptr;
    }
    // Other formats have no orientation applied and take the ordinary path, which also reports
    // empty or unknown data.
    if (!detail::isJPEG(data)) {
        std::shared_ptr<const UIImage> image = imageWithData(data, 1, error);
        // A GIF loads successfully in imageWithData, so it has to be turned into a failure here.
        if (image && !image->hasPixels()) {
            fail(error, ImageErrorCode::Unsupported, "The picture has no pixels to show");
            return nullptr;
        }
        return image && maxSize ? image->imageByScalingToFitSize(*maxSize) : image;
    }

    CodecFailure failure;
    detail::DecodedImage decoded;
    const detail::DecodeBox box = maxSize ? detail::DecodeBox{maxSize->width, maxSize->height} : detail::DecodeBox{};
    if (!detail::decodeJPEG(data, decoded, failure, box)) {
        fail(error, failure, "The JPEG image could not be read");
        return nullptr;
    }
    try {
        std::shared_ptr<const UIImage> image;
        if (decoded.orientation == 1) {
            // Decoded at full size, the pixels are the bytes' own.
            const bool whole = decoded.reduction == 1;
            // Reduced pixels no longer match the JPEG bytes, so the bytes are dropped with them;
            // otherwise originalData() would describe a larger picture than pixels() holds.
            image = std::make_shared<const UIImage>(Passkey{}, decoded.width, decoded.height, std::move(decoded.rgba), 1.0,
                                                    whole ? data : Data(), whole ? ImageDataKind::JPEG : ImageDataKind::None);
        } else {
            std::uint32_t width = 0, height = 0;
            auto upright = orientPixels(decoded.rgba, decoded.width, decoded.height, decoded.orientation, width, height);
            // The stored bytes still hold the unturned picture, so they are not kept beside the
            // upright pixels, even at full size.
            image = std::make_shared<const UIImage>(Passkey{}, width, height, std::move(upright), 1.0, Data(), ImageDataKind::None);
        }
        // The decoder's reduced sizes are coarse, so a last fit brings the picture down to the
        // exact box. When it already fits, the same object comes back with any bytes it kept.
        return maxSize ? image->imageByScalingToFitSize(*maxSize) : image;
    } catch (const std::bad_alloc&) {
        fail(error, ImageErrorCode::TooLarge, "There is not enough memory for the image");
        return nullptr;
    }
}

std::shared_ptr<const UIImage> UIImage::uprightImageWithContentsOfFile(std::string_view path, std::optional<Size> maxSize, Error* error)
{
    std::optional<Data> data = foundation::readFile(path, error, MaxPixelBytes);
    if (!data)
        return nullptr;
    // As in imageWithContentsOfFile, a local error collects the reason so that the path can be
    // added.
    Error reason;
    std::shared_ptr<const UIImage> image = uprightImageWithData(*data, maxSize, &reason);
    if (!image && error) {
        reason.message = "The image file \"" + std::string(path) + "\" could not be read: " + reason.message;
        *error = std::move(reason);
    }
    return image;
}

std::shared_ptr<const UIImage> UIImage::imageWithPixels(std::uint32_t width, std::uint32_t height,
                                                        std::vector<std::uint8_t> rgba, double scale, Error* error)
{
    CodecFailure failure;
    // The limits are checked before the byte count, so the product below is taken from bounded
    // sides.
    if (!detail::withinImageLimits(width, height, "RGBA", failure)) {
        fail(error, failure, "The image could not be made");
        return nullptr;
    }
    // The rows have no padding, so a 2 x 3 image must come with exactly 24 bytes.
    if (rgba.size() != std::size_t{width} * height * 4) {
        fail(error, ImageErrorCode::Invalid,
             "The image could not be made: " + std::to_string(rgba.size()) + " bytes are not the pixels of a " +
                 std::to_string(width) + " x " + std::to_string(height) + " RGBA image");
        return nullptr;
    }
    return std::make_shared<const UIImage>(Passkey{}, width, height, std::move(rgba), validScale(scale), Data(),
                                           ImageDataKind::None);
}

std::optional<Data> UIImage::dataForPNGRepresentation(Error* error, int compressionLevel) const
{
    // Returning the stored bytes avoids a new encoding and keeps whatever else the PNG holds. An
    // image read from JPEG goes on to be encoded from its pixels.
    if (originalKind_ == ImageDataKind::PNG)
        return originalData_;
    if (!hasPixels()) {
        fail(error, ImageErrorCode::Unsupported, "A GIF image cannot be written as PNG: it is kept as its bytes");
        return std::nullopt;
    }
    CodecFailure failure;
    std::optional<Data> png = detail::encodePNG(pixelWidth_, pixelHeight_, pixels_.data(), failure, compressionLevel);
    if (!png)
        fail(error, failure, "The image could not be written as PNG");
    return png;
}

std::optional<Data> UIImage::dataForJPEGRepresentation(double compressionQuality, Error* error) const
{
    // There is no shortcut for an image read from JPEG: the pixels are encoded again so that the
    // requested quality takes effect.
    if (!hasPixels()) {
        fail(error, ImageErrorCode::Unsupported, "A GIF image cannot be written as JPEG: it is kept as its bytes");
        return std::nullopt;
    }
    // This must precede the clamp, which lets NaN through, and std::lround has no defined result
    // for NaN.
    if (std::isnan(compressionQuality))
        compressionQuality = 0.75;
    // Maps 0 to 1 onto whole steps from 1 to 100: 0 gives 1, 0.75 gives 74 + 1 = 75, and 1 gives
    // 100.
    const int quality = static_cast<int>(std::lround(std::clamp(compressionQuality, 0.0, 1.0) * 99)) + 1;
    CodecFailure failure;
    std::optional<Data> jpeg = detail::encodeJPEG(pixelWidth_, pixelHeight_, pixels_.data(), quality, failure);
    if (!jpeg)
        fail(error, failure, "The image could not be written as JPEG");
    return jpeg;
}

std::shared_ptr<const UIImage> UIImage::imageByScalingToFitSize(Size maxSize) const
{
    if (!(maxSize.width > 0) || !(maxSize.height > 0)) // also refuses NaN
        return nullptr;
    const Size current = size();
    // The tighter side decides, and the 1.0 rules out enlarging. A 400 x 300 pixel image at scale
    // 2 measures 200 x 150 points; in a 100 x 100 box the factors are 0.5 and 0.67, so 0.5 wins
    // and the result is 200 x 150 pixels.
    const double factor = std::min({maxSize.width / current.width, maxSize.height / current.height, 1.0});
    if (factor >= 1.0)
        return shared_from_this();

    // Dividing the scale by the factor shrinks the size in points alone: 200 x 100 pixels at scale
    // 1 in a 50 x 50 box has factor 0.25, so scale 4 shows it as 50 x 25 points.
    if (!hasPixels()) {
        // A GIF's bytes cannot be resampled: it keeps them and is shown at a higher scale instead.
        return std::make_shared<const UIImage>(Passkey{}, pixelWidth_, pixelHeight_, pixels_, scale_ / factor,
                                               originalData_, originalKind_);
    }
    // The box is in points and the lengths below are in pixels, so the limits are converted with
    // the scale that the result keeps.
    const double widthLimit = maxSize.width * scale_;
    const double heightLimit = maxSize.height * scale_;
    std::uint32_t width = fittedLength(pixelWidth_, factor, widthLimit);
    std::uint32_t height = fittedLength(pixelHeight_, factor, heightLimit);
    // A side cut down to whole pixels shrinks the other side with it, so the shape is kept.
    const double actual = std::min(double(width) / pixelWidth_, double(height) / pixelHeight_);
    width = fittedLength(pixelWidth_, actual, widthLimit);
    height = fittedLength(pixelHeight_, actual, heightLimit);
    // The one-pixel minimum can undo the reduction: a 1 x 1 image in a box of half a point stays 1
    // x 1, so the image itself is returned with its bytes.
    if (width == pixelWidth_ && height == pixelHeight_)
        return shared_from_this();
    // The float buffers of reducePixels are allocated while the arguments are evaluated, so this
    // block covers them too. With no error parameter, running out of memory shows up as nullptr.
    try {
        return std::make_shared<const UIImage>(Passkey{}, width, height,
                                               reducePixels(pixels_, pixelWidth_, pixelHeight_, width, height),
                                               scale_, Data(), ImageDataKind::None);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace quill::platform::graphics
