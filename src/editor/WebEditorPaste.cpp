/*
 * Puts a picture into the open page by building an HTML fragment and passing it to the page's
 * insertHTML command. The Text variant writes the picture to a PNG file and refers to it by path,
 * while the other variants carry it inside the markup as a base64 JPEG. The script is sent last,
 * so a picture that cannot be encoded or written leaves the page as it was.
 */
#include "editor/WebEditorController.h"

#include "document/TextDocument.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UUID.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/ui/Localization.h"
#include "rivlet/attachments/RVTextAttachment.h"

#include <cmath>

namespace quill::editor {

namespace fd = platform::foundation;
using platform::ui::NSLocalizedString;

void WebEditorController::insertImage(const std::shared_ptr<const platform::graphics::UIImage>& image, bool autoResize)
{
    (void)autoResize; // every picture comes at the size it has (a paste has fitted it already)
    if (!image || !webViewEditor() || isClosingDocument())
        return;
    // lround takes halves away from zero, so 120.5 by 80.4 becomes 121 by 80.
    const long width = std::lround(image->size().width);
    const long height = std::lround(image->size().height);
    std::string html;
    if (variant() == EditorVariant::Text) {
        // A PNG file in the document's picture folder, which the page shows and the save keeps.
        auto document = textDocument();
        auto data = platform::kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL();
        auto png = image->dataForPNGRepresentation();
        if (!document || !data || !png) {
            insertions().showHUDError(NSLocalizedString("The picture could not be saved.", ""));
            return;
        }
        // A new file of its own, never over another; a failed write says so and changes nothing.
        const std::string folder = fd::stringByAppendingPathComponent(data->path(), imageFolderName(document->fileURL().lastPathComponent()));
        // Stays empty when the folder cannot be created, so the test below reports that failure
        // too.
        std::string file;
        if (fd::createDirectory(folder, true, nullptr))
            file = fd::stringByAppendingPathComponent(folder, EditorInsertions::newImageFileName(folder));
        if (file.empty() || fd::fileExists(file) || !fd::writeFileAtomically(file, *png, nullptr)) {
            insertions().showHUDError(NSLocalizedString("The picture could not be saved.", ""));
            return;
        }
        // The path holds the document's name, and a quote in it would end the src attribute early
        // if it were not escaped.
        html = fd::format("<div style=\"text-align:center;\"><img id=\"vellumix_555\" info=\"\" src=\"%@\" width=\"%ldpx\" height=\"%ldpx\" "
                          "style=\"float:none;\"></div>",
                          fd::escapeHTMLAttribute(file), width, height);
    } else {
        // Base64 turns every 3 bytes into 4 characters, so the lower JPEG quality also shortens
        // the script.
        auto jpeg = image->dataForJPEGRepresentation(0.5);
        if (!jpeg)
            return;
        html = fd::format("<p></p><p style=\"text-align:center;\"><img id=\"imageSelected_555\" src=\"data:image/jpeg;base64,%@\" "
                          "style=\"width:%ldpx;height:%ldpx;\"></p><p></p>",
                          fd::base64Encode(*jpeg), width, height);
    }
    const char* insert = variant() == EditorVariant::Text ? "document.execCommand('insertHTML',false,'%@');"
                                                          : "tinymce.activeEditor.execCommand('insertHTML',false,'%@');";
    // JavaScript escaping comes after the attribute escaping because the page undoes the layers in
    // the opposite order.
    evaluate(fd::format(insert, fd::escapeJavaScriptString(html)));
}

} // namespace quill::editor
