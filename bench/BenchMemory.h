#pragma once

// Peak memory of one call, for the benchmarks' "memory_x" counters.

#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <malloc.h>

namespace quill::bench {

// One "VmRSS:" / "VmHWM:" figure of /proc/self/status, in bytes.
inline std::size_t statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::stoull(line.substr(length)) * 1024;
    return 0;
}

// The peak resident growth of one call: freed memory goes back to the system first and the
// kernel's high-water mark is reset, so the figure is this call's own.
inline std::size_t peakGrowth(const std::function<void()>& work)
{
    malloc_trim(0);
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    const std::size_t before = statusBytes("VmRSS:");
    work();
    const std::size_t peak = statusBytes("VmHWM:");
    return peak > before ? peak - before : 0;
}

} // namespace quill::bench
