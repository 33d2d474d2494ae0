#pragma once

#include "platform/foundation/Format.h"

#include <functional>
#include <string>
#include <string_view>

namespace quill::platform::foundation {

// Writes one line to the system log (standard error here). Any thread.
void writeLogLine(const std::string& line);

// The same, formatted as `format` does. There are no levels.
template <class... Args>
void NSLog(std::string_view fmt, const Args&... args)
{
    writeLogLine(format(fmt, args...));
}

// While set, every line goes to `sink` instead (tests read what was logged). Pass nullptr to
// log to standard error again.
void setLogSink(std::function<void(const std::string& line)> sink);

} // namespace quill::platform::foundation
