#include "platform/foundation/Memory.h"

#include <cstdint>

#include <sys/mman.h>

namespace quill::platform::foundation {

void adviseHugePages(const void* data, std::size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;
    // Below a few huge pages the faults saved are not worth a system call.
    if (!data || bytes < 4 * HugePage)
        return;
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (address + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t last = (address + bytes) & ~(HugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // refused: no harm
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace quill::platform::foundation
