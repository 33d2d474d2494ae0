#include "rtf/KUIRTFReader.h"

#include "rtf/RTFReaderParser.h"

namespace quill {

platform::foundation::AttributedString KUIRTFReader::parseRTFString(std::string_view rtf,
                                                                    std::optional<std::string> documentName)
{
    if (rtf.empty())
        return {};
    RTFReaderParser parser(rtf, std::move(documentName));
    return parser.parse();
}

} // namespace quill
