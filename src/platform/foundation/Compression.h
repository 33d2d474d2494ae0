#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace quill::platform::foundation {

inline constexpr const char* CompressionErrorDomain = "Compression";

// Raw DEFLATE (RFC 1951: no zlib or gzip header, no checksum), as archives store it.
// Empty input gives the compressed form of nothing, which inflates back to empty.
Data rawDeflate(std::string_view bytes);

// Inflates one complete raw DEFLATE stream. Fails on corrupt data, on a stream that ends early
// (empty input included), on bytes after the end of the stream (the input is then not what its
// sender meant) and on output beyond `maxOutput`; never answers part of the text as success.
std::optional<Data> rawInflate(std::string_view compressed, Error* error,
                               std::size_t maxOutput = std::size_t{1} << 30);

} // namespace quill::platform::foundation
