#include "platform/graphics/ImageCodec.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quill::platform::graphics::detail {

using foundation::Data;

namespace {

// A progressive file may hold any number of scans, each a pass over the whole image; more
// than this is a way to make decoding take forever, not a real image.
constexpr int MaxScans = 500;

// libjpeg's own working memory (coefficient buffers of progressive files) may not grow past this.
constexpr long MaxWorkingMemory = static_cast<long>(UIImage::MaxPixelBytes) * 2;

// Instead of printing and exiting, errors record their reason and jump back to the setjmp of
// the operation; warnings are counted silently, except that running out of data is an error.
struct ErrorManager {
    jpeg_error_mgr base; // first, so that libjpeg's pointer to it is a pointer to this
    std::jmp_buf jump;
    ImageErrorCode code = ImageErrorCode::Corrupt;
    char message[JMSG_LENGTH_MAX + 64] = {};
};

ErrorManager& managerOf(j_common_ptr cinfo) { return *reinterpret_cast<ErrorManager*>(cinfo->err); }

[[noreturn]] void failWith(j_common_ptr cinfo, ImageErrorCode code, const char* reason)
{
    ErrorManager& manager = managerOf(cinfo);
    if (!manager.message[0]) {
        manager.code = code;
        std::snprintf(manager.message, sizeof manager.message, "%s", reason);
    }
    std::longjmp(manager.jump, 1);
}

[[noreturn]] void onError(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX] = {};
    cinfo->err->format_message(cinfo, text);
    char reason[JMSG_LENGTH_MAX + 64];
    std::snprintf(reason, sizeof reason, "the JPEG data is damaged (%s)", text);
    failWith(cinfo, ImageErrorCode::Corrupt, reason);
}

void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    if (cinfo->err->msg_code == JWRN_JPEG_EOF)
        failWith(cinfo, ImageErrorCode::Truncated, "the JPEG data ends before the image is complete");
    cinfo->err->num_warnings++;
}

void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MaxScans)
        failWith(cinfo, ImageErrorCode::Corrupt, "the JPEG data has too many scans");
}

void installErrorManager(ErrorManager& manager)
{
    jpeg_std_error(&manager.base);
    manager.base.error_exit = onError;
    manager.base.emit_message = onMessage;
    manager.base.output_message = onOutput;
}

// Printer's inks to screen colours, one row in place. Files written by the common editors
// store the inks inverted (marked by an Adobe segment): 255 is no ink.
void cmykToRGBA(std::uint8_t* row, std::uint32_t width, bool inverted)
{
    for (std::uint32_t x = 0; x < width; ++x, row += 4) {
        unsigned c = row[0], m = row[1], y = row[2], k = row[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        row[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
        row[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        row[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
        row[3] = 0xFF;
    }
}

struct DecompressGuard {
    jpeg_decompress_struct* cinfo;
    ~DecompressGuard() { jpeg_destroy_decompress(cinfo); } // safe on a struct never created
};

struct CompressGuard {
    jpeg_compress_struct* cinfo;
    unsigned char** buffer;
    ~CompressGuard()
    {
        jpeg_destroy_compress(cinfo);
        std::free(*buffer); // jpeg_mem_dest allocates with malloc and leaves the buffer to us
    }
};

} // namespace

int exifOrientation(const std::uint8_t* bytes, std::size_t length)
{
    // "Exif" and two zero bytes, then a TIFF header: byte order, 42, the first directory's offset.
    constexpr std::size_t tiff = 6;
    if (length < tiff + 8 || std::memcmp(bytes, "Exif\0\0", 6) != 0)
        return 1;
    const std::uint8_t* t = bytes + tiff;
    const std::size_t size = length - tiff;
    bool little;
    if (t[0] == 'I' && t[1] == 'I')
        little = true;
    else if (t[0] == 'M' && t[1] == 'M')
        little = false;
    else
        return 1;
    auto u16 = [&](std::size_t at) -> std::uint32_t { return little ? t[at] | t[at + 1] << 8 : t[at] << 8 | t[at + 1]; };
    auto u32 = [&](std::size_t at) -> std::uint32_t { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    if (u16(2) != 42)
        return 1;
    const std::size_t directory = u32(4);
    if (directory > size || size - directory < 2)
        return 1;
    const std::size_t entries = u16(directory);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + i * 12;
        if (entry > size || size - entry < 12)
            return 1;
        if (u16(entry) != 0x0112)
            continue;
        // A SHORT with a count of one keeps its value in the entry itself.
        if (u16(entry + 2) != 3 || u32(entry + 4) != 1)
            return 1;
        const std::uint32_t value = u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

unsigned jpegReduction(std::uint32_t width, std::uint32_t height, int orientation, DecodeBox box)
{
    if (!(box.width > 0) || !(box.height > 0) || width == 0 || height == 0)
        return 1;
    const bool turned = orientation >= 5;
    const double uprightWidth = turned ? height : width, uprightHeight = turned ? width : height;
    const double factor = std::min({box.width / uprightWidth, box.height / uprightHeight, 1.0});
    if (factor >= 1)
        return 1;
    // The fitted size, rounded up so that the reduced picture is never smaller than it.
    const double fittedUprightWidth = std::max(1.0, std::ceil(uprightWidth * factor));
    const double fittedUprightHeight = std::max(1.0, std::ceil(uprightHeight * factor));
    const double neededWidth = turned ? fittedUprightHeight : fittedUprightWidth;
    const double neededHeight = turned ? fittedUprightWidth : fittedUprightHeight;
    for (unsigned reduction : {8u, 4u, 2u})
        if ((width + reduction - 1) / reduction >= neededWidth && (height + reduction - 1) / reduction >= neededHeight)
            return reduction;
    return 1;
}

bool decodeJPEG(const Data& data, DecodedImage& image, CodecFailure& failure, DecodeBox box)
{
    // Everything a jump back must find intact is declared before setjmp.
    ErrorManager manager;
    jpeg_decompress_struct cinfo{};
    jpeg_progress_mgr progress{};
    DecompressGuard guard{&cinfo};
    bool invertedInks = false;

    installErrorManager(manager);
    cinfo.err = &manager.base;
    if (setjmp(manager.jump)) {
        failure = {manager.code, manager.message};
        image = {};
        return false;
    }

    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = MaxWorkingMemory;
    progress.progress_monitor = onProgress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF); // the EXIF block, for the orientation
    jpeg_read_header(&cinfo, TRUE);
    if (!withinImageLimits(cinfo.image_width, cinfo.image_height, "JPEG", failure))
        return false;
    image.orientation = 1;
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 && std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
            image.orientation = exifOrientation(marker->data, marker->data_length);
            break;
        }
    const unsigned reduction = jpegReduction(cinfo.image_width, cinfo.image_height, image.orientation, box);
    cinfo.scale_num = 1;
    cinfo.scale_denom = reduction;

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA; // grey and YCbCr become RGB, alpha opaque
    invertedInks = cinfo.saw_Adobe_marker;
    jpeg_start_decompress(&cinfo);
    const std::uint32_t width = cinfo.output_width;
    const std::uint32_t height = cinfo.output_height;
    if (width != (cinfo.image_width + reduction - 1) / reduction || height != (cinfo.image_height + reduction - 1) / reduction ||
        cinfo.output_components != 4) {
        failure = {ImageErrorCode::Corrupt, "the JPEG data has a pixel layout that cannot be read"};
        return false;
    }

    try {
        image.rgba.assign(std::size_t{width} * height * 4, 0);
    } catch (const std::bad_alloc&) {
        failure = {ImageErrorCode::TooLarge, "there is not enough memory for the JPEG image"};
        image = {};
        return false;
    }
    while (cinfo.output_scanline < height) {
        JSAMPROW row = image.rgba.data() + std::size_t{cinfo.output_scanline} * width * 4;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            failure = {ImageErrorCode::Truncated, "the JPEG data ends before the image is complete"};
            image = {};
            return false;
        }
        if (cmyk)
            cmykToRGBA(row, width, invertedInks);
    }
    // The pixels are complete; what follows them is not needed, so the rest is not read.
    image.width = width;
    image.height = height;
    image.reduction = reduction;
    return true;
}

std::optional<Data> encodeJPEG(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba, int quality,
                               CodecFailure& failure)
{
    ErrorManager manager;
    jpeg_compress_struct cinfo{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> row;
    CompressGuard guard{&cinfo, &buffer};

    try {
        row.resize(std::size_t{width} * 3);
    } catch (const std::bad_alloc&) {
        failure = {ImageErrorCode::TooLarge, "there is not enough memory for the JPEG data"};
        return std::nullopt;
    }
    installErrorManager(manager);
    cinfo.err = &manager.base;
    if (setjmp(manager.jump)) {
        failure = {manager.code, manager.message};
        return std::nullopt;
    }

    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < height) {
        const std::uint8_t* source = rgba + std::size_t{cinfo.next_scanline} * width * 4;
        for (std::uint32_t x = 0; x < width; ++x, source += 4) {
            const unsigned alpha = source[3];
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = static_cast<std::uint8_t>((source[c] * alpha + 255 * (255 - alpha) + 127) / 255);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);

    try {
        return Data(reinterpret_cast<const char*>(buffer), size);
    } catch (const std::bad_alloc&) {
        failure = {ImageErrorCode::TooLarge, "there is not enough memory for the JPEG data"};
        return std::nullopt;
    }
}

} // namespace quill::platform::graphics::detail
