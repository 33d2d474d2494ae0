/*
 * Tests how UIImage decodes, encodes, scales and turns pictures, and how it refuses data it cannot
 * use. Helpers make pixel patterns and encode them through UIImage itself; forms it never writes
 * are built with libpng, libjpeg or by hand, byte by byte. The tests decode such data and compare
 * pixels, sizes, kept source bytes and error codes. Pixels are rows of four bytes, red, green,
 * blue and alpha, with no padding, and colours are not premultiplied by alpha. Later tests cover
 * EXIF orientation and the reduced decoding of large JPEGs, including the internal functions that
 * choose them.
 */
#include "platform/graphics/UIImage.h"

#include "platform/foundation/Files.h"
#include "platform/graphics/ImageCodec.h"

#include <gtest/gtest.h>

// For fixtures in stored forms that UIImage itself never writes (grey, 16-bit, palette, CMYK).
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using quill::platform::foundation::Data;
using quill::platform::foundation::Error;
using quill::platform::graphics::ImageDataKind;
using quill::platform::graphics::ImageErrorCode;
using quill::platform::graphics::ImageErrorDomain;
using quill::platform::graphics::Size;
using quill::platform::graphics::UIImage;

namespace {

using Pixels = std::vector<std::uint8_t>;

// A pattern in which neighbouring pixels differ in every channel; alpha varies unless opaque.
Pixels pattern(std::uint32_t width, std::uint32_t height, bool opaque)
{
    // Widening the first factor makes the whole product std::size_t, so it does not wrap at 32
    // bits.
    Pixels pixels(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * 4];
            // The casts keep the low eight bits: at x = 7, y = 0 the red value 259 becomes 3. The
            // channels step differently, so swapped channels, rows or columns show up in a
            // comparison.
            p[0] = static_cast<std::uint8_t>(x * 37 + y * 11);
            p[1] = static_cast<std::uint8_t>(x * 5 + y * 53);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 29);
            p[3] = opaque ? 255 : static_cast<std::uint8_t>(x * 71 + y * 13);
        }
    }
    return pixels;
}

// A smooth image, as photographs are, for the lossy JPEG round trip.
Pixels gradient(std::uint32_t width, std::uint32_t height)
{
    Pixels pixels(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * 4];
            // Dividing by width - 1 brings the last column to exactly 255, and the rows do the
            // same with height. Both sides must therefore be at least 2.
            p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
            p[2] = 128;
            p[3] = 255;
        }
    }
    return pixels;
}

// Encodes pixels as PNG. The buffer must hold width * height * 4 bytes, since the image is used
// without a check; a failed encoding gives empty data, which the decoding tests then report.
Data pngOf(std::uint32_t width, std::uint32_t height, Pixels pixels)
{
    auto image = UIImage::imageWithPixels(width, height, std::move(pixels));
    std::optional<Data> png = image->dataForPNGRepresentation();
    return png ? *png : Data();
}

// The JPEG counterpart of pngOf, with the same demands on its arguments. Alpha is lost on the way,
// as JPEG has none.
Data jpegOf(std::uint32_t width, std::uint32_t height, Pixels pixels, double quality = 0.9)
{
    auto image = UIImage::imageWithPixels(width, height, std::move(pixels));
    std::optional<Data> jpeg = image->dataForJPEGRepresentation(quality);
    return jpeg ? *jpeg : Data();
}

// Computes the CRC-32 that closes every PNG chunk, bit by bit from the low end. The inner term 0u
// - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is mixed
// in only for a set bit, without a branch.
std::uint32_t crc32Of(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// PNG stores its numbers with the highest byte first: 13 becomes 00 00 00 0D.
std::string bigEndian(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A valid PNG signature and IHDR chunk (with its checksum) claiming the given size, and
// nothing else.
Data pngHeader(std::uint32_t width, std::uint32_t height)
{
    // The last five bytes say 8 bits per channel, RGBA, and the standard compression and filter
    // without interlacing. Their length is given because the zero bytes would otherwise end the
    // string early.
    std::string body = "IHDR" + bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
    // The 13 counts only the chunk's data, 4 + 4 + 5 bytes. The checksum covers the chunk's type
    // as well, which is why body begins with "IHDR".
    return Data("\x89PNG\r\n\x1a\n" + bigEndian(13) + body + bigEndian(crc32Of(body)));
}

// `jpeg` with the size in its frame header replaced.
Data withJPEGSize(Data jpeg, std::uint16_t width, std::uint16_t height)
{
    // FF C0 opens the frame header of a baseline JPEG. Two marker bytes, two of length and one of
    // sample precision come before the height at offset 5 and the width at offset 7, each high
    // byte first: 60000 is EA 60. Without such a header the result is empty, which a caller sees
    // as the error code Empty and not TooLarge.
    std::size_t frame = jpeg.find("\xFF\xC0");
    if (frame == std::string::npos)
        return Data();
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width);
    return jpeg;
}

} // namespace

TEST(UIImage, PNGRoundTripKeepsPixelsExactly)
{
    const struct {
        std::uint32_t width, height;
        bool opaque;
    } cases[] = {{1, 1, true}, {1, 1, false}, {3, 2, true}, {17, 5, false}, {64, 33, true}, {5, 40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.opaque ? " opaque" : ""));
        Pixels pixels = pattern(c.width, c.height, c.opaque);
        // A copy of the pixels is passed, since the original is needed for the comparison below.
        Data png = pngOf(c.width, c.height, pixels);
        Error error;
        auto image = UIImage::imageWithData(png, 1, &error);
        ASSERT_TRUE(image) << error.message;
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.height);
        // Alpha is compared too, so neither premultiplying nor dropping it would pass.
        EXPECT_EQ(image->pixels(), pixels);
        EXPECT_EQ(image->originalDataKind(), ImageDataKind::PNG);
        EXPECT_EQ(image->originalData(), png);
        // Already PNG: written out as the very bytes it came from.
        EXPECT_EQ(image->dataForPNGRepresentation(), std::optional<Data>(png));
    }
}

TEST(UIImage, JPEGRoundTripStaysClose)
{
    const std::uint32_t width = 48, height = 32;
    Pixels pixels = gradient(width, height);
    Data jpeg = jpegOf(width, height, pixels, 0.95);
    ASSERT_FALSE(jpeg.empty());
    Error error;
    auto image = UIImage::imageWithData(jpeg, 1, &error);
    ASSERT_TRUE(image) << error.message;
    EXPECT_EQ(image->originalDataKind(), ImageDataKind::JPEG);
    ASSERT_EQ(image->pixels().size(), pixels.size());
    int worst = 0;
    // The largest difference of a single byte is taken, not the mean, so one badly wrong pixel is
    // enough to fail.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(image->pixels()[i]) - int(pixels[i])));
    EXPECT_LE(worst, 12);
    // Starting at byte 3 in steps of 4 visits only the alpha bytes, which have to be exact because
    // a JPEG is opaque.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        ASSERT_EQ(image->pixels()[i], 255);

    // Lower quality gives fewer bytes; a re-encoded JPEG comes from the pixels, PNG from them too.
    EXPECT_LT(image->dataForJPEGRepresentation(0.1)->size(), image->dataForJPEGRepresentation(1.0)->size());
    auto png = image->dataForPNGRepresentation();
    ASSERT_TRUE(png);
    // The loss lies in the JPEG step alone: writing the decoded pixels as PNG and reading them
    // back changes nothing.
    EXPECT_EQ(UIImage::imageWithData(*png)->pixels(), image->pixels());
}

TEST(UIImage, JPEGLaysTransparencyOverWhite)
{
    Pixels pixels(8 * 8 * 4, 0); // transparent black
    auto image = UIImage::imageWithData(jpegOf(8, 8, pixels));
    ASSERT_TRUE(image);
    // The loop takes in the alpha bytes as well. The bound of 250 leaves room for JPEG rounding,
    // while black kept from under the transparency would give values near 0.
    for (std::uint8_t value : image->pixels())
        ASSERT_GE(value, 250);
}

TEST(UIImage, DecodesOtherStoredForms)
{
    // Grey, grey with alpha, 16-bit grey and a palette with transparency, written by libpng.
    const std::uint16_t grey16[] = {0x0000, 0x8080, 0xFFFF};
    const std::uint8_t grey[] = {0, 128, 255};
    const std::uint8_t greyAlpha[] = {10, 0, 200, 128, 255, 255};
    const std::uint8_t colormap[] = {255, 0, 0, 255, 0, 0, 255, 64};
    const std::uint8_t indices[] = {1, 0, 1};
    // Grey is copied into three channels and a missing alpha becomes 255. The 16-bit value 0x8080
    // gives 128 whether its high byte is taken or it is divided by 257. The palette holds red and
    // a blue with alpha 64, so the indices 1, 0, 1 read blue, red, blue.
    const struct {
        const char* name;
        png_uint_32 format;
        const void* buffer;
        const void* colormap;
        int colormapEntries;
        Pixels expected;
    } cases[] = {
        {"grey", PNG_FORMAT_GRAY, grey, nullptr, 0, {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
        {"grey alpha", PNG_FORMAT_GA, greyAlpha, nullptr, 0, {10, 10, 10, 0, 200, 200, 200, 128, 255, 255, 255, 255}},
        {"grey 16", PNG_FORMAT_LINEAR_Y, grey16, nullptr, 0, {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
        {"palette", PNG_FORMAT_RGBA_COLORMAP, indices, colormap, 2, {0, 0, 255, 64, 255, 0, 0, 255, 0, 0, 255, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The simplified libpng interface needs a zeroed structure with its version set, or it
        // refuses to write.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = 3;
        image.height = 1;
        image.format = c.format;
        image.colormap_entries = c.colormapEntries;
        std::vector<char> memory(4096);
        // Goes in as the room available and comes back as the bytes written, so only that part of
        // the buffer is decoded.
        png_alloc_size_t size = memory.size();
        // The first 0 stops libpng from bringing 16-bit input down to 8 bits, which would defeat
        // the "grey 16" row. The second says that the rows are packed without gaps.
        ASSERT_TRUE(png_image_write_to_memory(&image, memory.data(), &size, 0, c.buffer, 0, c.colormap))
            << image.message;
        auto decoded = UIImage::imageWithData(Data(memory.data(), size));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixels(), c.expected);
    }
}

TEST(UIImage, DecodesGreyCMYKAndProgressiveJPEG)
{
    // One row of two pixels: red and white as inks (stored inverted, 255 = no ink, as the
    // Adobe segment libjpeg writes for CMYK says), grey, and RGB in a progressive file.
    const std::uint8_t cmyk[] = {255, 0, 0, 255, 255, 255, 255, 255};
    const std::uint8_t grey[] = {0, 255};
    const std::uint8_t rgb[] = {255, 255, 255, 0, 0, 0};
    // Expected values are RGBA. The first CMYK pixel has no cyan, full magenta and yellow and no
    // black, which is red; four times 255 is no ink at all, so white.
    const struct {
        const char* name;
        J_COLOR_SPACE space;
        int components;
        bool progressive;
        const std::uint8_t* row;
        Pixels expected;
    } cases[] = {
        {"cmyk", JCS_CMYK, 4, false, cmyk, {255, 0, 0, 255, 255, 255, 255, 255}},
        {"grey", JCS_GRAYSCALE, 1, false, grey, {0, 0, 0, 255, 255, 255, 255, 255}},
        {"progressive", JCS_RGB, 3, true, rgb, {255, 255, 255, 255, 0, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr errors;
        // The error handler must be in place before the compressor is created, because creating it
        // can already report errors.
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        // With a null buffer and size 0, jpeg_mem_dest allocates the memory itself and enlarges it
        // as needed.
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = 2;
        cinfo.image_height = 1;
        cinfo.input_components = c.components;
        cinfo.in_color_space = c.space;
        // The defaults depend on the input colour space, so this follows the fields above. It also
        // resets quality and scan layout, so jpeg_set_quality and jpeg_simple_progression have to
        // come after it.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 100, TRUE);
        if (c.progressive)
            jpeg_simple_progression(&cinfo);
        jpeg_start_compress(&cinfo, TRUE);
        // libjpeg's row type is not const, though compressing only reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(c.row);
        jpeg_write_scanlines(&cinfo, &row, 1);
        jpeg_finish_compress(&cinfo);
        // Finishing the compression has set buffer and size. The bytes are copied here because the
        // buffer is released below.
        Data jpeg(reinterpret_cast<const char*>(buffer), size);
        jpeg_destroy_compress(&cinfo);
        // Destroying the compressor does not release the output buffer; that is left to the
        // caller, with free.
        std::free(buffer);

        Error error;
        auto image = UIImage::imageWithData(jpeg, 1, &error);
        ASSERT_TRUE(image) << error.message;
        ASSERT_EQ(image->pixels().size(), c.expected.size());
        // Even at quality 100 the colour conversion and the transform round, hence the small
        // tolerance.
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(image->pixels()[i], c.expected[i], 3) << "byte " << i;
    }
}

TEST(UIImage, SizeIsPixelsOverScale)
{
    auto image = UIImage::imageWithPixels(200, 100, Pixels(200 * 100 * 4, 255), 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{100, 50}));
    EXPECT_EQ(image->scale(), 2);

    Data png = pngOf(30, 20, pattern(30, 20, true));
    EXPECT_EQ(UIImage::imageWithData(png, 2)->size(), (Size{15, 10}));
    // Sizes in points are not rounded: 20 pixels at scale 3 are 6.67 points high.
    EXPECT_EQ(UIImage::imageWithData(png, 3)->size(), (Size{10, 20.0 / 3}));
    // A scale that is no scale counts as 1.
    for (double scale : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(UIImage::imageWithData(png, scale)->size(), (Size{30, 20}));
}

TEST(UIImage, ScalingToFitKeepsAspectAndNeverEnlarges)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The box is in points and the expected sizes are in pixels, so the box is first multiplied by
    // the scale. In the 100 x 300 row the height shrinks to 50, a sixth, and the width becomes 100
    // / 6. An infinite side sets no limit.
    const struct {
        std::uint32_t width, height;
        double scale;
        Size maxSize;
        std::uint32_t expectedWidth, expectedHeight;
    } cases[] = {
        {200, 100, 1, {100, 100}, 100, 50},
        {200, 100, 1, {300, 300}, 200, 100}, // fits already: not enlarged
        {200, 100, 1, {200, 100}, 200, 100}, // exactly
        {200, 100, 2, {50, 50}, 100, 50},    // 100 x 50 points into 50 x 50: pixels stay at scale 2
        {100, 300, 1, {50, 50}, 17, 50},     // 16.67 rounds, height limits
        {1000, 1, 1, {10, 10}, 10, 1},
        {3, 3, 1, {0.1, 0.1}, 1, 1}, // never below one pixel
        {300, 200, 1, {inf, 20}, 30, 20},
        {7, 5, 1, {6.9, 100}, 6, 4}, // 6.9 wide allows 6 pixels; the height follows: 5 * 6 / 7
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " into " +
                     std::to_string(c.maxSize.width) + "x" + std::to_string(c.maxSize.height));
        auto image = UIImage::imageWithPixels(c.width, c.height, pattern(c.width, c.height, false), c.scale);
        auto fitted = image->imageByScalingToFitSize(c.maxSize);
        ASSERT_TRUE(fitted);
        EXPECT_EQ(fitted->pixelWidth(), c.expectedWidth);
        EXPECT_EQ(fitted->pixelHeight(), c.expectedHeight);
        EXPECT_EQ(fitted->scale(), c.scale);
        EXPECT_EQ(fitted->pixels().size(), std::size_t{c.expectedWidth} * c.expectedHeight * 4);
        // Rows whose expected size equals their own are those where nothing has to shrink.
        if (c.expectedWidth == c.width && c.expectedHeight == c.height) {
            EXPECT_EQ(fitted, image); // the same object, not a copy
        }
    }

    auto image = UIImage::imageWithPixels(2, 2, Pixels(16, 9));
    // A box with a side that is zero, negative or not a number gives no image, unlike a bad scale,
    // which falls back to 1.
    for (Size bad : {Size{0, 10}, Size{10, -1}, Size{std::numeric_limits<double>::quiet_NaN(), 10}})
        EXPECT_FALSE(image->imageByScalingToFitSize(bad));
}

TEST(UIImage, ScalingAveragesAreasWeightedByAlpha)
{
    // Black and white columns average to grey; a uniform colour stays exactly itself.
    Pixels stripes;
    // Eight pixels fill a picture 4 wide and 2 high. As the width is even, odd values of i fall in
    // odd columns and the stripes stand upright.
    for (int i = 0; i < 4 * 2; ++i) {
        std::uint8_t v = i % 2 ? 255 : 0;
        stripes.insert(stripes.end(), {v, v, v, 255});
    }
    // Each result pixel covers a block of 2 x 2 with as much black as white: 127.5, rounded up to
    // 128.
    auto grey = UIImage::imageWithPixels(4, 2, stripes)->imageByScalingToFitSize({2, 1});
    EXPECT_EQ(grey->pixels(), (Pixels{128, 128, 128, 255, 128, 128, 128, 255}));

    Pixels uniform;
    for (int i = 0; i < 9 * 7; ++i)
        uniform.insert(uniform.end(), {12, 200, 77, 255});
    // 9 x 7 becomes 4 x 3, so each result pixel covers 2.25 columns and parts of pixels count. If
    // the weights of the parts did not add up to one, the uniform colour would drift.
    auto small = UIImage::imageWithPixels(9, 7, uniform)->imageByScalingToFitSize({4, 4});
    ASSERT_EQ(small->pixelWidth(), 4u);
    for (std::size_t i = 0; i < small->pixels().size(); i += 4)
        EXPECT_EQ((Pixels(small->pixels().begin() + i, small->pixels().begin() + i + 4)), (Pixels{12, 200, 77, 255}));

    // A transparent red pixel beside an opaque blue one: blue, half covered, no red fringe.
    auto mixed = UIImage::imageWithPixels(2, 1, Pixels{255, 0, 0, 0, 0, 0, 255, 255})->imageByScalingToFitSize({1, 1});
    // Each colour counts by its alpha, so the red weighs nothing and blue stays at 255. Alpha
    // itself is a plain average, (0 + 255) / 2 rounded up to 128.
    EXPECT_EQ(mixed->pixels(), (Pixels{0, 0, 255, 128}));
}

TEST(UIImage, HostileDataFailsCleanly)
{
    Data png = pngOf(40, 30, pattern(40, 30, false));
    Data jpeg = jpegOf(64, 48, gradient(64, 48));
    Data corruptPNG = png;
    corruptPNG[png.size() / 2] ^= 0x55; // inside the image data: its checksum no longer matches
    // The fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 random(7);
    Data noise(512, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    // PNG, JPEG and GIF data start with 89, FF and 'G', so an 'x' in front rules out a chance
    // match.
    noise[0] = 'x';

    // The bare PNG headers end right after the size, so TooLarge instead of Truncated shows that
    // the size is judged before any pixel data is wanted. 20000 x 1 has few pixels and is still
    // refused: a long side is enough.
    const struct {
        const char* name;
        Data data;
        ImageErrorCode code;
        const char* reason;
    } cases[] = {
        {"empty", Data(), ImageErrorCode::Empty, "empty"},
        {"random bytes", noise, ImageErrorCode::UnknownFormat, "not a PNG, JPEG or GIF"},
        {"PNG signature only", Data(png.substr(0, 8)), ImageErrorCode::Truncated, "ends before"},
        {"PNG cut in half", Data(png.substr(0, png.size() / 2)), ImageErrorCode::Truncated, "ends before"},
        {"PNG without its last bytes", Data(png.substr(0, png.size() - 20)), ImageErrorCode::Truncated, "ends before"},
        {"PNG 100000 x 100000", pngHeader(100000, 100000), ImageErrorCode::TooLarge, "100000 x 100000"},
        {"PNG 20000 x 1", pngHeader(20000, 1), ImageErrorCode::TooLarge, "20000 x 1"},
        {"PNG 8193 x 8193", pngHeader(8193, 8193), ImageErrorCode::TooLarge, "8193 x 8193"},
        {"PNG 0 x 5", pngHeader(0, 5), ImageErrorCode::Corrupt, "no pixels"},
        {"PNG with a bad checksum", corruptPNG, ImageErrorCode::Corrupt, "damaged"},
        {"JPEG signature only", Data("\xFF\xD8\xFF"), ImageErrorCode::Truncated, "ends before"},
        {"JPEG cut in half", Data(jpeg.substr(0, jpeg.size() / 2)), ImageErrorCode::Truncated, "ends before"},
        {"JPEG 60000 x 60000", withJPEGSize(jpeg, 60000, 60000), ImageErrorCode::TooLarge, "60000 x 60000"},
        {"JPEG followed by noise", Data(jpeg.substr(0, 200) + noise), ImageErrorCode::Corrupt, "damaged"},
        {"GIF signature only", Data("GIF89a"), ImageErrorCode::Truncated, "ends before"},
        {"GIF 0 x 0", Data(std::string("GIF89a\0\0\0\0", 10)), ImageErrorCode::Corrupt, "no pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared afresh for each row, so an error left by the row before cannot satisfy the
        // checks.
        Error error;
        EXPECT_FALSE(UIImage::imageWithData(c.data, 1, &error));
        EXPECT_EQ(error.domain, ImageErrorDomain);
        EXPECT_EQ(error.code, static_cast<int>(c.code)) << error.message;
        EXPECT_NE(error.message.find(c.reason), std::string::npos) << error.message;
        EXPECT_FALSE(UIImage::imageWithData(c.data)); // no error asked for: still no crash
    }
}

TEST(UIImage, EveryCutOfAnImageFailsOrDecodes)
{
    // Each prefix of a PNG and a JPEG either fails with a reason or (for a cut after the
    // pixels) gives the full-size image; never a crash, a hang or a sanitizer report.
    for (const Data& whole : {pngOf(9, 7, pattern(9, 7, false)), jpegOf(24, 16, gradient(24, 16))}) {
        // The length stops one short of the whole, so each input lacks at least its last byte.
        // Length 0 is included.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            Error error;
            auto image = UIImage::imageWithData(Data(whole.substr(0, length)), 1, &error);
            if (image) {
                // The pictures are 9 and 24 pixels wide, so more than 8 means that no narrower,
                // partial picture was handed out.
                EXPECT_GT(image->pixelWidth(), 8u) << length;
            } else {
                EXPECT_FALSE(error.message.empty()) << length;
            }
        }
    }
}

TEST(UIImage, GIFIsKeptAsBytes)
{
    // A GIF stores its size low byte first after the six signature bytes: 03 00 is 3 and 02 01 is
    // 0x0102, or 258. Two different height bytes reveal a reader that swaps them.
    Data gif(std::string("GIF89a\x03\x00\x02\x01", 10) + std::string("\x00\x00\x00\x3B", 4));
    Error error;
    auto image = UIImage::imageWithData(gif, 2, &error);
    ASSERT_TRUE(image) << error.message;
    EXPECT_EQ(image->originalDataKind(), ImageDataKind::GIF);
    EXPECT_EQ(image->originalData(), gif);
    EXPECT_EQ(image->pixelWidth(), 3u);
    EXPECT_EQ(image->pixelHeight(), 258u);
    EXPECT_EQ(image->size(), (Size{1.5, 129}));
    // Only the header is read for the size. With no decoded pixels there is nothing to encode,
    // which is why both representations fail below.
    EXPECT_FALSE(image->hasPixels());

    EXPECT_FALSE(image->dataForPNGRepresentation(&error));
    EXPECT_EQ(error.code, static_cast<int>(ImageErrorCode::Unsupported));
    EXPECT_FALSE(image->dataForJPEGRepresentation(0.5, &error));

    // At scale 2 the picture is 1.5 x 129 points. The height limit of 64.5 halves it, giving 0.75
    // x 64.5, and since the bytes stay as they are, the result is not rounded to whole pixels.
    auto fitted = image->imageByScalingToFitSize({100, 64.5});
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->originalData(), gif);
    EXPECT_EQ(fitted->size(), (Size{0.75, 64.5}));
}

TEST(UIImage, PixelsMustMatchTheirSize)
{
    Error error;
    // 2 x 2 pixels need 16 bytes, and 15 are given.
    EXPECT_FALSE(UIImage::imageWithPixels(2, 2, Pixels(15), 1, &error));
    EXPECT_EQ(error.code, static_cast<int>(ImageErrorCode::Invalid));
    // An empty buffer does match a width of 0, but an image without pixels is refused all the
    // same.
    EXPECT_FALSE(UIImage::imageWithPixels(0, 2, Pixels(), 1, &error));
    // The buffer has the right length, 20000 * 4, so it is the long side that is refused.
    EXPECT_FALSE(UIImage::imageWithPixels(20000, 1, Pixels(80000), 1, &error));
    EXPECT_EQ(error.code, static_cast<int>(ImageErrorCode::TooLarge));

    auto image = UIImage::imageWithPixels(1, 1, Pixels{1, 2, 3, 4});
    ASSERT_TRUE(image);
    // An image made from pixels has no source file, hence no kind and no bytes.
    EXPECT_EQ(image->originalDataKind(), ImageDataKind::None);
    EXPECT_TRUE(image->originalData().empty());
}

TEST(UIImage, ReadsFilesAndNamesTheFileInErrors)
{
    namespace fs = quill::platform::foundation;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::string folder = fs::temporaryDirectory() + "quill-image-" + std::to_string(::getpid()) + "/";
    ASSERT_TRUE(fs::createDirectory(folder, true, nullptr));
    Data png = pngOf(5, 4, pattern(5, 4, false));
    ASSERT_TRUE(fs::writeFileAtomically(folder + "picture.png", png, nullptr));
    // The signature and the header chunk take 8 + 25 = 33 bytes, so 30 bytes end inside the
    // header's checksum.
    ASSERT_TRUE(fs::writeFileAtomically(folder + "broken.png", Data(png.substr(0, 30)), nullptr));

    Error error;
    auto image = UIImage::imageWithContentsOfFile(folder + "picture.png", &error);
    ASSERT_TRUE(image) << error.message;
    EXPECT_EQ(image->pixels(), pattern(5, 4, false));
    EXPECT_EQ(image->scale(), 1);

    // For the missing file only its name is asked for, so the test does not depend on the system's
    // wording.
    const struct {
        const char* name;
        const char* reason;
    } failures[] = {{"broken.png", "ends before"}, {"missing.png", "missing.png"}};
    for (const auto& f : failures) {
        // error is reused here, so the name check also proves that each failure replaces the
        // earlier message.
        EXPECT_FALSE(UIImage::imageWithContentsOfFile(folder + f.name, &error));
        EXPECT_NE(error.message.find(f.name), std::string::npos) << error.message;
        EXPECT_NE(error.message.find(f.reason), std::string::npos) << error.message;
    }
    fs::removeItem(folder, nullptr);
}

namespace {

// An EXIF block giving `orientation`, in either byte order, as the APP1 segment that carries it.
std::string exifSegment(int orientation, bool little)
{
    // The block opens with its byte order, II for low byte first or MM for high byte first, then
    // the number 42 and the offset of the first directory, 8, which is right behind this header.
    std::string tiff = little ? std::string("II\x2A\x00\x08\x00\x00\x00", 8) : std::string("MM\x00\x2A\x00\x00\x00\x08", 8);
    const char v = static_cast<char>(orientation);
    // One directory entry: tag 0x0112 for orientation, type 3 for a 16-bit number, count 1, then
    // four bytes for the value. The number fills the first two of them, so its low byte comes
    // first in II order and second in MM order.
    tiff += little ? std::string("\x01\x00" "\x12\x01\x03\x00\x01\x00\x00\x00", 10) + v + std::string("\x00\x00\x00", 3)
                   : std::string("\x00\x01" "\x01\x12\x00\x03\x00\x00\x00\x01\x00", 11) + v + std::string("\x00\x00", 2);
    tiff += std::string(4, '\0'); // no next directory
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    // A segment's length counts its own two bytes but not the marker before it. Here the body has
    // 6 + 8 + 2 + 12 + 4 = 32 bytes, so the length is 34.
    const std::size_t length = body.size() + 2;
    return std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body;
}

// `jpeg` with an APP1 segment put right after its start marker.
Data withSegment(const Data& jpeg, const std::string& segment) { return Data(jpeg.substr(0, 2) + segment + jpeg.substr(2)); }

// Quadrants of four colours: top left red, top right green, bottom left blue, bottom right white.
Pixels quadrants(std::uint32_t width, std::uint32_t height)
{
    // All bytes start at 255, so white and every alpha are already right, and the branches below
    // only clear the channels a colour lacks.
    Pixels pixels(std::size_t{width} * height * 4, 255);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * 4];
            const bool right = x >= width / 2, bottom = y >= height / 2;
            if (!right && !bottom)
                p[1] = p[2] = 0;
            else if (right && !bottom)
                p[0] = p[2] = 0;
            else if (!right)
                p[0] = p[1] = 0;
        }
    return pixels;
}

// The colour at the middle of a quadrant: 'R', 'G', 'B', 'W' or '?'.
char quadrant(const UIImage& image, bool right, bool bottom)
{
    // Samples lie at a quarter and three quarters of each side, for a width of 64 at columns 16
    // and 48, well away from the edges where JPEG blurs the colours together.
    const std::uint32_t x = image.pixelWidth() * (right ? 3 : 1) / 4, y = image.pixelHeight() * (bottom ? 3 : 1) / 4;
    const std::uint8_t* p = &image.pixels()[(std::size_t{y} * image.pixelWidth() + x) * 4];
    // Wide margins allow for JPEG loss. A value from 55 to 200 is neither on nor off and ends in
    // '?', which matches no expected corner.
    auto on = [](std::uint8_t c) { return c > 200; };
    auto off = [](std::uint8_t c) { return c < 55; };
    if (on(p[0]) && on(p[1]) && on(p[2]))
        return 'W';
    if (on(p[0]) && off(p[1]) && off(p[2]))
        return 'R';
    if (off(p[0]) && on(p[1]) && off(p[2]))
        return 'G';
    if (off(p[0]) && off(p[1]) && on(p[2]))
        return 'B';
    return '?';
}

} // namespace

// Each EXIF orientation turns the stored quadrants upright (the corners read top left, top right,
// bottom left, bottom right), in both byte orders; the plain decoder leaves them as stored.
TEST(UIImage, EXIFOrientationTurnsPicturesUpright)
{
    // The sides differ, so a turn by 90 degrees shows in the size as well as in the corners.
    const Data jpeg = jpegOf(64, 32, quadrants(64, 32), 0.95);
    // Orientation 6, for example, asks for a quarter turn clockwise: the stored bottom left, blue,
    // comes to the top left and the stored top left, red, to the top right, which reads BRWG.
    const struct {
        int orientation;
        const char* corners;
    } cases[] = {
        {1, "RGBW"}, {2, "GRWB"}, {3, "WBGR"}, {4, "BWRG"}, {5, "RBGW"}, {6, "BRWG"}, {7, "WGBR"}, {8, "GWRB"},
    };
    for (const auto& c : cases)
        for (bool little : {true, false}) {
            SCOPED_TRACE(std::to_string(c.orientation) + (little ? " II" : " MM"));
            const Data data = withSegment(jpeg, exifSegment(c.orientation, little));
            Error error;
            // Without a box to fit, any change to the picture comes from the orientation alone.
            auto image = UIImage::uprightImageWithData(data, std::nullopt, &error);
            ASSERT_TRUE(image) << error.message;
            // Orientations 5 to 8 swap rows and columns, and with them width and height.
            const bool turned = c.orientation >= 5;
            EXPECT_EQ(image->pixelWidth(), turned ? 32u : 64u);
            EXPECT_EQ(image->pixelHeight(), turned ? 64u : 32u);
            const std::string corners = {quadrant(*image, false, false), quadrant(*image, true, false), quadrant(*image, false, true),
                                         quadrant(*image, true, true)};
            EXPECT_EQ(corners, c.corners);
            // Upright as stored, the picture keeps its bytes; turned, it has none.
            EXPECT_EQ(image->originalDataKind(), c.orientation == 1 ? ImageDataKind::JPEG : ImageDataKind::None);
            auto stored = UIImage::imageWithData(data);
            ASSERT_TRUE(stored);
            EXPECT_EQ(std::string({quadrant(*stored, false, false), quadrant(*stored, true, true)}), "RW");
        }

    // EXIF blocks that cannot be read give no orientation.
    using quill::platform::graphics::detail::exifOrientation;
    // Skips the two marker bytes and the two length bytes, since exifOrientation takes the
    // segment's body. A shorter string would make the size wrap around, so callers pass at least
    // four bytes.
    auto orientationOf = [](const std::string& segment) {
        return exifOrientation(reinterpret_cast<const std::uint8_t*>(segment.data()) + 4, segment.size() - 4);
    };
    std::string good = exifSegment(6, true);
    EXPECT_EQ(orientationOf(good), 6);
    // Orientations run from 1 to 8. Values outside, such as 9 and 0, count as 1, upright.
    EXPECT_EQ(orientationOf(exifSegment(9, true)), 1);
    EXPECT_EQ(orientationOf(exifSegment(0, false)), 1);
    // The segment has 36 bytes and its last four are the next directory's offset, so the answer is
    // 6 from a cut of 32 on and 1 below it.
    for (std::size_t cut = 4; cut <= good.size(); ++cut) // every truncation (the next directory's offset is not needed)
        EXPECT_EQ(orientationOf(good.substr(0, cut)), cut >= good.size() - 4 ? 6 : 1) << cut;
    std::string far = good;
    // The index passes marker and length (4), the Exif header (6) and the first four bytes of the
    // block. The offset changes from 8 to 127, while the block has only 26 bytes.
    far[4 + 6 + 4] = '\x7F'; // the directory's offset past the end
    EXPECT_EQ(orientationOf(far), 1);
    std::string many = good;
    // The two bytes at offset 8 hold the number of entries, which becomes 65535. The reader must
    // come upon the first entry before the lack of the others matters.
    many[4 + 6 + 8] = '\xFF'; // more entries than there are bytes
    many[4 + 6 + 9] = '\xFF';
    EXPECT_EQ(orientationOf(many), 6) << "the orientation is the first entry";
    std::string longer = good;
    // Past the number of entries (2), the tag and the type (4) lies the entry's own count.
    longer[4 + 6 + 8 + 2 + 4] = '\x02'; // a count of two is not one orientation
    EXPECT_EQ(orientationOf(longer), 1);
    const Data turned = withSegment(jpeg, good);
    // The added segment lands in front of the good one, so the search has to go on past it to find
    // orientation 6. Its literal is split because E is a hex digit and would otherwise be taken
    // into the \x06 escape.
    auto image = UIImage::uprightImageWithData(withSegment(turned, std::string("\xFF\xE1\x00\x06" "Exif", 8)), std::nullopt);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 32u) << "a segment without the EXIF header is passed over";
}

// A JPEG larger than its fitted size is decoded at libjpeg's reduction that still covers it, and
// comes out as the full decode fitted would, near enough; bad sizes and GIFs are refused.
TEST(UIImage, LargeJPEGsAreDecodedReducedToTheirFittedSize)
{
    using quill::platform::graphics::detail::DecodeBox;
    using quill::platform::graphics::detail::jpegReduction;
    // The reduction divides both stored sides by 1, 2, 4 or 8, and the largest one that still
    // covers the fitted size is wanted, since enlarging afterwards would blur. At 2000 x 1000 into
    // 1001 x 1001, half the width is 1000, one pixel short, so the decode stays at full size.
    const struct {
        std::uint32_t width, height;
        int orientation;
        DecodeBox box;
        unsigned reduction;
    } cases[] = {
        {6000, 4000, 1, {1024, 1024}, 4}, // 1500 x 1000 covers 1024 x 683; 750 wide does not
        {4000, 6000, 1, {1024, 1024}, 4},
        {6000, 4000, 6, {1024, 1024}, 4}, // upright 4000 x 6000: fitted 683 x 1024, stored 1024 x 683
        {6000, 4000, 6, {1024, 400}, 8},  // upright fitted 267 x 400: stored 400 x 267, 750 x 500 covers it
        {6000, 4000, 1, {512, 512}, 8},
        {2000, 1000, 1, {1000, 1000}, 2},
        {2000, 1000, 1, {1001, 1001}, 1},
        {2001, 1001, 1, {1000, 1000}, 2}, // 1001 x 501 covers 1000 x 500.25 rounded up
        {800, 600, 1, {1024, 1024}, 1},   // fits already
        {6000, 4000, 1, {0, 0}, 1},       // no box: full size
    };
    for (const auto& c : cases)
        EXPECT_EQ(jpegReduction(c.width, c.height, c.orientation, c.box), c.reduction)
            << c.width << "x" << c.height << " o" << c.orientation << " into " << c.box.width << "x" << c.box.height;

    const Data jpeg = jpegOf(1200, 800, gradient(1200, 800));
    Error error;
    // 1200 x 800 into 300 x 300 is fitted to 300 x 200, which a reduction of 4 meets exactly.
    auto reduced = UIImage::uprightImageWithData(jpeg, Size{300, 300}, &error);
    ASSERT_TRUE(reduced) << error.message;
    // The yardstick: the same JPEG decoded in full and then scaled down by area averaging.
    auto full = UIImage::imageWithData(jpeg)->imageByScalingToFitSize({300, 300});
    ASSERT_EQ(reduced->pixelWidth(), 300u);
    ASSERT_EQ(reduced->pixelHeight(), 200u);
    ASSERT_EQ(full->pixelWidth(), 300u);
    ASSERT_EQ(full->pixelHeight(), 200u);
    // The source bytes describe the larger picture, so a reduced one does not keep them.
    EXPECT_EQ(reduced->originalDataKind(), ImageDataKind::None);
    double difference = 0;
    for (std::size_t i = 0; i < full->pixels().size(); ++i)
        difference += std::abs(int(full->pixels()[i]) - int(reduced->pixels()[i]));
    // The mean difference per byte is bounded here, not the worst one, because the two ways of
    // averaging may part at single pixels.
    EXPECT_LT(difference / full->pixels().size(), 2.0);

    // A picture that already fits keeps its bytes; a PNG is fitted as before.
    auto small = UIImage::uprightImageWithData(jpeg, Size{2000, 2000});
    ASSERT_TRUE(small);
    EXPECT_EQ(small->originalData(), jpeg);
    auto png = UIImage::uprightImageWithData(pngOf(40, 20, pattern(40, 20, true)), Size{10, 10});
    ASSERT_TRUE(png);
    // 40 x 20 into 10 x 10 is limited by the width, so the height follows as 5.
    EXPECT_EQ(png->pixelWidth(), 10u);
    EXPECT_EQ(png->pixelHeight(), 5u);

    // The JPEG itself decodes, so the code Invalid can only come from the box.
    EXPECT_FALSE(UIImage::uprightImageWithData(jpeg, Size{0, 10}, &error));
    EXPECT_EQ(error.code, static_cast<int>(ImageErrorCode::Invalid));
    // These are the bytes that imageWithData accepts in GIFIsKeptAsBytes. This call gives upright
    // pixels, which a GIF kept as bytes does not have.
    EXPECT_FALSE(UIImage::uprightImageWithData(Data(std::string("GIF89a\x03\x00\x02\x01\x00\x00\x00\x3B", 14)), std::nullopt, &error));
    EXPECT_EQ(error.code, static_cast<int>(ImageErrorCode::Unsupported));
    // The size claimed in the file is what counts: a small box does not let an oversized JPEG
    // through, even though it would be decoded reduced.
    EXPECT_FALSE(UIImage::uprightImageWithData(withJPEGSize(jpeg, 60000, 60000), Size{100, 100}, &error));
    EXPECT_EQ(error.code, static_cast<int>(ImageErrorCode::TooLarge));
}
