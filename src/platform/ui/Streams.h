#pragma once

#include "platform/foundation/Data.h"

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>

namespace quill::platform::ui::detail {

// Reads a stream to its end without blocking (its writer may be this process, which writes while
// the main loop turns), then calls `done` once on the main context with the bytes, or nullopt
// when the reading failed, was cancelled through `cancellable` (which may be null) or passed
// `maximumBytes`. Takes its own references to the stream and the cancellable and closes the
// stream.
void readStreamAsync(GInputStream* stream, std::function<void(std::optional<foundation::Data>)> done,
                     std::size_t maximumBytes = std::numeric_limits<std::size_t>::max(),
                     GCancellable* cancellable = nullptr);

} // namespace quill::platform::ui::detail
