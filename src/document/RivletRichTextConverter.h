#pragma once

#include "document/RichTextConversion.h"

namespace quill {

// The rich-text chain of the application: RTF is read into attributed text and written as
// document HTML; document HTML is read back into attributed text, given the document
// attributes, and written as RTF. Pictures are read from the document data folder.
class RivletRichTextConverter : public RichTextConverter {
public:
    std::optional<std::string> htmlFromRTF(std::string_view rtf, const std::string& documentName,
                                           platform::foundation::Error* error) override;
    std::optional<std::string> htmlFromOwnedRTF(std::string rtf, const std::string& documentName,
                                                platform::foundation::Error* error) override;
    std::optional<platform::foundation::Data> rtfFromHTML(std::string_view html, const DocumentAttributes& attributes,
                                                          const std::string& documentName,
                                                          platform::foundation::Error* error) override;
    std::optional<platform::foundation::Data> rtfFromHTMLPieces(std::span<const std::string_view> pieces,
                                                                const DocumentAttributes& attributes, const std::string& documentName,
                                                                platform::foundation::Error* error) override;
};

} // namespace quill
