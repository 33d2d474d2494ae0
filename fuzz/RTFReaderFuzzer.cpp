// Any bytes as RTF: the reader always gives an attributed string, whose runs cover it exactly.
#include "platform/foundation/UserDefaults.h"
#include "rtf/KUIRTFReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quill;
using platform::foundation::UserDefaults;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reader leaves the page values in the settings; keep them off the disk.
    UserDefaults::setStandardUserDefaults(UserDefaults::inMemory());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto result = KUIRTFReader::parseRTFString(std::string_view(reinterpret_cast<const char*>(data), size));
    std::size_t covered = 0;
    result.enumerateAttributesInRange({0, result.length()}, 0,
                                      [&](const platform::foundation::AttributeDictionary&,
                                          platform::foundation::Range range, bool&) {
                                          if (range.location != covered)
                                              std::abort();
                                          covered = range.end();
                                      });
    if (covered != result.length())
        std::abort();
    return 0;
}
