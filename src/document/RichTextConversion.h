#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quill {

// The document attributes a rich-text save sets on the attributed text before it is written
// as RTF ("papercolor", "docLeftMargin", "docRightMargin", "docTopMargin", "docBottomMargin",
// "pageHeader", "pageFooter"). A key that is present replaces the attribute of that name that
// the HTML reader made; a key that is absent leaves the reader's attribute as it is.
using DocumentAttributes = std::map<std::string, std::string>;

// The rich-text conversion chain as the document uses it: RTF to document HTML on reading,
// document HTML to RTF on saving. The RTF and HTML readers and writers provide it.
class RichTextConverter {
public:
    virtual ~RichTextConverter() = default;
    // The HTML of an RTF text (its "\papercolorFFFFFF" control word already cut out);
    // nothing, with the reason, when the text is not RTF that can be read.
    virtual std::optional<std::string> htmlFromRTF(std::string_view rtf, const std::string& documentName,
                                                   platform::foundation::Error* error) = 0;
    // The same for an RTF text that nothing else needs: a converter may let go of it once it has
    // read it, before it writes the HTML. Unless overridden, as htmlFromRTF.
    virtual std::optional<std::string> htmlFromOwnedRTF(std::string rtf, const std::string& documentName,
                                                        platform::foundation::Error* error)
    {
        return htmlFromRTF(rtf, documentName, error);
    }
    // The RTF file of the document HTML with the document attributes applied; an empty HTML
    // text is an empty document.
    virtual std::optional<platform::foundation::Data> rtfFromHTML(std::string_view html, const DocumentAttributes& attributes,
                                                                  const std::string& documentName,
                                                                  platform::foundation::Error* error) = 0;
    // The same for document HTML given in pieces that read as one text (the document's HTML
    // between a div's tags): a converter that reads them in place makes no joined copy of a long
    // document. Unless overridden, the pieces are joined.
    virtual std::optional<platform::foundation::Data> rtfFromHTMLPieces(std::span<const std::string_view> pieces,
                                                                        const DocumentAttributes& attributes,
                                                                        const std::string& documentName,
                                                                        platform::foundation::Error* error)
    {
        std::string html;
        for (std::string_view piece : pieces)
            html += piece;
        return rtfFromHTML(html, attributes, documentName, error);
    }
};

// The process-wide converter: the application's own chain unless another one (a test's) is
// installed; installing nothing restores the application's.
std::shared_ptr<RichTextConverter> richTextConverter();
void setRichTextConverter(std::shared_ptr<RichTextConverter> converter);

} // namespace quill
