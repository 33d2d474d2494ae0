// Any bytes as RTF, read and written again: the writer accepts whatever the reader made, and the
// reader reads the writer's file back. No picture file is read (no picture folder).
#include "platform/foundation/UserDefaults.h"
#include "rtf/KUIRTFReader.h"
#include "rtf/KUIRTFWriter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace quill;
using platform::foundation::UserDefaults;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UserDefaults::setStandardUserDefaults(UserDefaults::inMemory());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto first = KUIRTFReader::parseRTFString(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto rtf = KUIRTFWriter::rtfDataForAttributedString(first, false, "fuzz.rtf");
    KUIRTFReader::parseRTFString(rtf);
    return 0;
}
