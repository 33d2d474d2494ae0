#include "platform/graphics/ImageCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace quill::platform::graphics::detail {

using foundation::Data;

namespace {

// Chunks other than the image data (text, colour profiles) may not ask for more than this.
constexpr png_alloc_size_t MaxChunkBytes = png_alloc_size_t{8} << 20;

// Everything libpng's callbacks touch lives here, outside the frame that calls setjmp, so
// that nothing is lost or left half-built when an error jumps back.
struct PngSession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool writing = false;
    bool opaque = false; // writing an image without transparency

    const unsigned char* input = nullptr;
    std::size_t inputSize = 0;
    std::size_t position = 0;
    Data output;

    ImageErrorCode code = ImageErrorCode::Corrupt;
    char message[160] = {};

    ~PngSession()
    {
        if (writing)
            png_destroy_write_struct(&png, &info);
        else
            png_destroy_read_struct(&png, &info, nullptr);
    }
};

void fillFailure(const PngSession& session, CodecFailure& failure)
{
    failure.code = session.code;
    failure.reason = session.message[0] ? session.message : "the PNG data is damaged";
}

// Records the first reason and jumps back to the setjmp in decodePNG or encodePNG.
[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
    if (!session->message[0])
        std::snprintf(session->message, sizeof session->message, "the PNG data is damaged (%s)", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
    if (length > session->inputSize - session->position) {
        session->code = ImageErrorCode::Truncated;
        std::snprintf(session->message, sizeof session->message, "the PNG data ends before the image is complete");
        png_error(png, "truncated");
    }
    std::memcpy(out, session->input + session->position, length);
    session->position += length;
}

void writeBytes(png_structp png, png_bytep bytes, png_size_t length)
{
    auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        session->output.append(reinterpret_cast<const char*>(bytes), length);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed) {
        session->code = ImageErrorCode::TooLarge;
        std::snprintf(session->message, sizeof session->message, "there is not enough memory for the PNG data");
        png_error(png, "out of memory");
    }
}

void flushBytes(png_structp) {}

std::uint32_t bigEndian32(const unsigned char* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool isOpaque(const std::uint8_t* rgba, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (rgba[i * 4 + 3] != 0xFF)
            return false;
    }
    return true;
}

} // namespace

bool decodePNG(const Data& data, DecodedImage& image, CodecFailure& failure)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());

    // The header is checked here first so that an oversized image is reported as such, before
    // libpng's own limits (kept as a second guard) turn it into a generic error.
    if (data.size() >= 24 && std::memcmp(bytes + 12, "IHDR", 4) == 0 &&
        !withinImageLimits(bigEndian32(bytes + 16), bigEndian32(bytes + 20), "PNG", failure))
        return false;

    // Declared before setjmp: a jump back must not skip any destructor.
    std::vector<png_bytep> rows;
    PngSession session;
    session.input = bytes;
    session.inputSize = data.size();
    session.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, onError, onWarning);
    if (session.png)
        session.info = png_create_info_struct(session.png);
    if (!session.png || !session.info) {
        failure = {ImageErrorCode::TooLarge, "there is not enough memory to read the PNG data"};
        return false;
    }
    if (setjmp(png_jmpbuf(session.png))) {
        fillFailure(session, failure);
        image = {};
        return false;
    }

    png_set_user_limits(session.png, UIImage::MaxPixelDimension, UIImage::MaxPixelDimension);
    png_set_chunk_malloc_max(session.png, MaxChunkBytes);
    png_set_read_fn(session.png, &session, readBytes);
    png_read_info(session.png, session.info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(session.png, session.info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    if (!withinImageLimits(width, height, "PNG", failure))
        return false;

    // Whatever the stored form, read 8-bit RGBA: palettes and low bit depths expanded,
    // transparency chunks made alpha, 16-bit samples scaled, grey made RGB, opaque alpha added.
    png_set_expand(session.png);
    if (depth == 16)
        png_set_scale_16(session.png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(session.png);
    png_set_add_alpha(session.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(session.png);
    png_read_update_info(session.png, session.info);
    if (png_get_rowbytes(session.png, session.info) != std::size_t{width} * 4) {
        failure = {ImageErrorCode::Corrupt, "the PNG data has a pixel layout that cannot be read"};
        return false;
    }

    try {
        image.rgba.assign(std::size_t{width} * height * 4, 0);
        rows.resize(height);
    } catch (const std::bad_alloc&) {
        failure = {ImageErrorCode::TooLarge, "there is not enough memory for the PNG image"};
        image = {};
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.rgba.data() + std::size_t{y} * width * 4;
    // The rows are complete once read; what follows the image data (text chunks, the end
    // marker) is not needed, so a file cut just after its pixels still reads.
    png_read_image(session.png, rows.data());

    image.width = width;
    image.height = height;
    return true;
}

std::optional<Data> encodePNG(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                              CodecFailure& failure, int level)
{
    const std::size_t count = std::size_t{width} * height;

    std::vector<png_bytep> rows;
    PngSession session;
    session.writing = true;
    session.opaque = isOpaque(rgba, count);
    try {
        rows.resize(height);
        session.output.reserve(count / 2 + 1024);
    } catch (const std::bad_alloc&) {
        failure = {ImageErrorCode::TooLarge, "there is not enough memory for the PNG data"};
        return std::nullopt;
    }
    for (std::uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(rgba + std::size_t{y} * width * 4);

    session.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &session, onError, onWarning);
    if (session.png)
        session.info = png_create_info_struct(session.png);
    if (!session.png || !session.info) {
        failure = {ImageErrorCode::TooLarge, "there is not enough memory for the PNG data"};
        return std::nullopt;
    }
    if (setjmp(png_jmpbuf(session.png))) {
        fillFailure(session, failure);
        return std::nullopt;
    }

    png_set_write_fn(session.png, &session, writeBytes, flushBytes);
    if (level >= 0 && level <= 9)
        png_set_compression_level(session.png, level);
    // An opaque image is written as RGB: a quarter smaller, and read back with opaque alpha.
    png_set_IHDR(session.png, session.info, width, height, 8, session.opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(session.png, session.info);
    if (session.opaque)
        png_set_filler(session.png, 0, PNG_FILLER_AFTER); // drops the fourth byte of each pixel
    png_write_image(session.png, rows.data());
    png_write_end(session.png, nullptr);
    return std::move(session.output);
}

} // namespace quill::platform::graphics::detail
