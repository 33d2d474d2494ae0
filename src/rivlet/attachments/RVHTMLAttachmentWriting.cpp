/*
 * Picks the HTML for one attachment by trying its value as an object attachment, then as an image.
 * The caller keeps one context for a whole writer run, because the footnote counter in it advances
 * from call to call. Print and ePub share the short form of notes, while only ePub changes how
 * images are written.
 */
#include "rivlet/attachments/RVHTMLAttachmentWriting.h"

#include "platform/foundation/Format.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/attachments/RVTextAttachment.h"

namespace quill {

using platform::foundation::format;

std::string attachmentHTML(const platform::foundation::AttributeValue& value,
                           const platform::foundation::AttributeDictionary& runAttributes,
                           HTMLAttachmentContext& context)
{
    (void)runAttributes;
    const bool shortForm = context.forPrint || context.forEPub;
    if (auto object = value.as<RVObjectTextAttachment>()) {
        if (object->isAnnotation())
            return shortForm ? std::string() : object->stringByEncodingAsHTML(0);
        if (object->isFootnote()) {
            // Only footnotes take a number, so a comment between two footnotes leaves them 1 and
            // 2.
            const std::int64_t number = context.nextFootnoteNumber++;
            return object->stringByEncodingAsHTMLAndIncludeObjects(!shortForm, number);
        }
        return {};
    }
    if (auto image = value.as<RVImageTextAttachment>()) {
        std::string html = context.folders
                               ? image->stringByEncodingAsHTMLWithFileName(context.fileName, context.forEPub, *context.folders)
                               : image->stringByEncodingAsHTMLWithFileName(context.fileName, context.forEPub);
        if (!context.forEPub)
            return html;
        // The span uses the same capped size as the img inside it, so box and picture agree.
        const auto size = image->cappedDisplaySize();
        return format("<span style=\"display:inline-block;text-indent:0px;vertical-align:baseline;width:%.0fpx;height:%.0fpx;\">",
                      size.width, size.height) +
               html + "</span>";
    }
    // Video and frame attachments are not written.
    return {};
}

} // namespace quill
