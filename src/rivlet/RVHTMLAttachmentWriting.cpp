/*
 * Gives an attachment no markup of its own: the result is an empty string whatever the three
 * arguments hold.
 */
#include "rivlet/RVHTMLAttachmentWriting.h"

namespace quill {

std::string attachmentHTML(const platform::foundation::AttributeValue& value,
                           const platform::foundation::AttributeDictionary& runAttributes,
                           HTMLAttachmentContext& context)
{
    (void)value;
    (void)runAttributes;
    (void)context;
    return {};
}

} // namespace quill
