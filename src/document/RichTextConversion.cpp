/*
 * Keeps the process-wide converter behind a mutex and builds the default one on first use.
 */
#include "document/RichTextConversion.h"

#include "document/RivletRichTextConverter.h"

#include <mutex>

namespace quill {

namespace {
std::mutex converterMutex;
std::shared_ptr<RichTextConverter>& installed()
{
    static std::shared_ptr<RichTextConverter> converter;
    return converter;
}
} // namespace

std::shared_ptr<RichTextConverter> richTextConverter()
{
    std::lock_guard lock(converterMutex);
    if (!installed())
        installed() = std::make_shared<RivletRichTextConverter>();
    return installed();
}

void setRichTextConverter(std::shared_ptr<RichTextConverter> converter)
{
    std::lock_guard lock(converterMutex);
    // After a null pointer the next richTextConverter call builds a new default; callers holding
    // the old converter keep it alive.
    installed() = std::move(converter);
}

} // namespace quill
