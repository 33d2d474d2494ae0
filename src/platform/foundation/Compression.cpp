/*
 * Compresses and expands whole buffers in memory through zlib's streaming calls. Both directions
 * run the same loop: point the stream at the unread input and the free output, call zlib, then
 * advance two offsets by what it used and wrote, growing the output when it is full. Compression
 * ends when zlib reports the end of the stream; expansion must also have used all its input and
 * stayed within the caller's limit, and reports each failure through the error argument.
 */
#include "platform/foundation/Compression.h"

#include <algorithm>
#include <climits>
#include <string>
#include <zlib.h>

namespace quill::platform::foundation {
namespace {

// A negative window size tells zlib to leave out header and checksum; 15 is the largest window, 32
// KiB. Both directions must agree on the raw format.
constexpr int RawWindowBits = -15;
// zlib counts in unsigned int; larger buffers are fed in pieces of this size.
constexpr std::size_t MaxChunk = UINT_MAX / 2;

// zlib's pointers are not const, though it only reads through next_in; the cast serves both input
// and output.
Bytef* bytes(const char* p) { return reinterpret_cast<Bytef*>(const_cast<char*>(p)); }

bool failInflate(Error* error, int code, std::string message)
{
    return fail(error, CompressionErrorDomain, code, "cannot inflate the data: " + std::move(message));
}

} // namespace

Data rawDeflate(std::string_view input)
{
    z_stream stream{};
    // Empty data means failure here, since even empty input compresses to at least one byte.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, RawWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    Data out;
    // The bound lets an input of a single chunk normally finish in one call. Larger inputs start
    // at 1 MiB and rely on the doubling below.
    out.resize(input.size() <= MaxChunk ? deflateBound(&stream, static_cast<uLong>(input.size())) : 1 << 20);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        std::size_t inChunk = std::min(input.size() - consumed, MaxChunk);
        if (produced == out.size())
            out.resize(out.size() * 2);
        std::size_t outChunk = std::min(out.size() - produced, MaxChunk);
        // The pointers are set anew on each pass because the resize above may have moved the
        // output buffer.
        stream.next_in = bytes(input.data() + consumed);
        stream.avail_in = static_cast<uInt>(inChunk);
        stream.next_out = bytes(out.data() + produced);
        stream.avail_out = static_cast<uInt>(outChunk);
        // Z_FINISH may be given only once the rest of the input fits in this chunk; it is then
        // repeated until zlib has written out everything.
        bool last = consumed + inChunk == input.size();
        status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        consumed += inChunk - stream.avail_in;
        produced += outChunk - stream.avail_out;
        if (status == Z_STREAM_ERROR)
            break;
    }
    deflateEnd(&stream);
    out.resize(produced);
    return out;
}

std::optional<Data> rawInflate(std::string_view input, Error* error, std::size_t maxOutput)
{
    z_stream stream{};
    if (inflateInit2(&stream, RawWindowBits) != Z_OK) {
        failInflate(error, Z_MEM_ERROR, "out of memory");
        return std::nullopt;
    }
    // Releases zlib's state on every way out of the function, the early failures included.
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};

    Data out;
    // Compressed text usually grows three to five times; start there (within reason) and double
    // as needed, never beyond the cap (plus one byte to tell "exactly the cap" from "more").
    const std::size_t limit = maxOutput == SIZE_MAX ? maxOutput : maxOutput + 1;
    // The clamp keeps the first buffer between 1 KiB and 64 MiB: 1000 input bytes start with 4000.
    const std::size_t guess = std::clamp<std::size_t>(input.size(), 256, std::size_t{16} << 20) * 4;
    out.resize(std::min(limit, guess));
    std::size_t consumed = 0;
    std::size_t produced = 0;
    for (;;) {
        if (produced == out.size()) {
            // The extra byte is filled too, so there is more output than allowed. With maxOutput
            // 10 the limit is 11: a 10-byte result ends with one byte free, an 11-byte one fails
            // here or after the loop.
            if (out.size() >= limit) {
                failInflate(error, Z_BUF_ERROR, "the output is larger than " + std::to_string(maxOutput) + " bytes");
                return std::nullopt;
            }
            out.resize(std::min(limit, out.size() * 2));
        }
        std::size_t inChunk = std::min(input.size() - consumed, MaxChunk);
        std::size_t outChunk = std::min(out.size() - produced, MaxChunk);
        stream.next_in = bytes(input.data() + consumed);
        stream.avail_in = static_cast<uInt>(inChunk);
        stream.next_out = bytes(out.data() + produced);
        stream.avail_out = static_cast<uInt>(outChunk);
        int status = inflate(&stream, Z_NO_FLUSH);
        consumed += inChunk - stream.avail_in;
        produced += outChunk - stream.avail_out;

        if (status == Z_STREAM_END)
            break;
        if (status == Z_DATA_ERROR) {
            failInflate(error, status, std::string("corrupt data (") + (stream.msg ? stream.msg : "invalid stream") + ")");
            return std::nullopt;
        }
        if (status == Z_MEM_ERROR || status == Z_STREAM_ERROR || status == Z_NEED_DICT) {
            failInflate(error, status, status == Z_MEM_ERROR ? "out of memory" : "invalid stream");
            return std::nullopt;
        }
        // Z_BUF_ERROR with all input used and room left: the stream stops short of its end.
        if (status == Z_BUF_ERROR && consumed == input.size() && produced < out.size()) {
            failInflate(error, Z_BUF_ERROR, "the data ends before the end of the stream");
            return std::nullopt;
        }
    }
    // The stream can end exactly on the extra byte, which the check inside the loop does not see.
    if (produced > maxOutput) {
        failInflate(error, Z_BUF_ERROR, "the output is larger than " + std::to_string(maxOutput) + " bytes");
        return std::nullopt;
    }
    if (consumed != input.size()) {
        failInflate(error, Z_DATA_ERROR,
                    std::to_string(input.size() - consumed) + " bytes follow the end of the stream");
        return std::nullopt;
    }
    out.resize(produced);
    return out;
}

} // namespace quill::platform::foundation
