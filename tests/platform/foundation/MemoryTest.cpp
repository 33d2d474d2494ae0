#include "platform/foundation/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quill::platform::foundation;

// The "VmFlags:" line of the mapping of /proc/self/smaps that holds `address`; empty if none.
std::string flagsOfMappingAt(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream header(line);
        if (header >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= at && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return {};
}

bool hugePagesOnAdvice()
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

TEST(MemoryTest, LargeReservationsAreAdvisedForHugePages)
{
    if (!hugePagesOnAdvice())
        GTEST_SKIP() << "this kernel gives no huge pages on advice";
    std::vector<char> large;
    reserveLarge(large, std::size_t{24} << 20);
    ASSERT_GE(large.capacity(), std::size_t{24} << 20);
    // The middle of the buffer lies in whole 2 MB pages, whatever its alignment.
    EXPECT_NE(flagsOfMappingAt(large.data() + (12 << 20)).find(" hg"), std::string::npos);

    // Small buffers are left alone; odd and empty arguments are harmless.
    std::u16string small;
    reserveLarge(small, 1000);
    EXPECT_GE(small.capacity(), 1000u);
    EXPECT_EQ(flagsOfMappingAt(small.data()).find(" hg"), std::string::npos);
    adviseHugePages(nullptr, std::size_t{64} << 20);
    adviseHugePages(large.data() + 1, 0);
}

} // namespace
