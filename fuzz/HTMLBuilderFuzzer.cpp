// Any bytes as HTML: the builder gives a result or nothing, and the result is well-formed rich text.
// Cutting crowded start tags leaves no tag with more than the limit and one stray word.
#include "platform/foundation/UserDefaults.h"
#include "rivlet/html/RVHTMLAttributeLimit.h"
#include "rivlet/html/RVHTMLAttributedStringBuilder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace quill;
using platform::foundation::UserDefaults;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The builder reads its default font from the settings; keep them off the disk.
    UserDefaults::setStandardUserDefaults(UserDefaults::inMemory());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto cut = detail::withoutExcessAttributes(text, 3); cut && detail::withoutExcessAttributes(*cut, 4))
        std::abort();
    RVHTMLAttributedStringBuilder builder(text);
    const auto& result = builder.generatedAttributedString();
    if (!result)
        return 0;
    // Walk every run, so that a broken run table shows up here and not in a later reader.
    std::size_t covered = 0;
    const auto length = result->length();
    result->enumerateAttributesInRange({0, length}, 0, [&](const platform::foundation::AttributeDictionary&,
                                                          platform::foundation::Range range, bool&) {
        if (range.location != covered)
            std::abort();
        covered = range.location + range.length;
    });
    if (covered != length)
        std::abort();
    return 0;
}
