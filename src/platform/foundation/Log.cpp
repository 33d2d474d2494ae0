/*
 * Sends each line to the installed sink, or to standard error when there is none. One mutex guards
 * both the sink and the write.
 */
#include "platform/foundation/Log.h"

#include <cstdio>
#include <mutex>

namespace quill::platform::foundation {

namespace {
std::mutex logMutex;
std::function<void(const std::string&)>& logSink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}
} // namespace

void writeLogLine(const std::string& line)
{
    std::lock_guard lock(logMutex);
    if (logSink()) {
        // Called with the lock held, so a sink must not log.
        logSink()(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void setLogSink(std::function<void(const std::string& line)> sink)
{
    std::lock_guard lock(logMutex);
    logSink() = std::move(sink);
}

} // namespace quill::platform::foundation
