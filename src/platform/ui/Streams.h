#pragma once

#include "platform/foundation/Data.h"

#include <gio/gio.h>

#include <functional>
#include <optional>

namespace quill::platform::ui::detail {

// Reads a stream to its end without blocking (its writer may be this process, which writes while
// the main loop turns), then calls `done` on the main context with the bytes, or nullopt when
// the reading failed. Takes its own reference to the stream and closes it.
void readStreamAsync(GInputStream* stream, std::function<void(std::optional<foundation::Data>)> done);

} // namespace quill::platform::ui::detail
