#pragma once

#include "platform/foundation/AttributedString.h"

#include <optional>
#include <string>
#include <string_view>

// Reads RTF, of this program's own dialect or written by another program, into rich text.
namespace quill {

class KUIRTFReader {
public:
    // The attributed string of an RTF text (UTF-8; 8-bit text that is not UTF-8 is read in the
    // document's code page). Empty input gives an empty string; any other input gives what
    // could be read: the reader reports no errors and never fails.
    //
    // Besides its result the parse leaves the document's page values in the standard user
    // defaults: "vellumixPageMarginLeft", "...Right", "...Top", "...Bottom" (centimetres),
    // "vellumixParagraphSpacing" and "vellumixParagraphSpacingBefore" (whole points), and
    // "currentDocumentHeaderControl" and "currentDocumentFooterControl", which every parse
    // first removes. `documentName` is the document's file name, or none; a named document's
    // annotations sidecar is saved as "<name>.annotations" in "Doc_temp" of the documents folder.
    // The parse itself (RTFReaderParser) only reports these; they are applied here, once it ends.
    //
    // Each call is a parse of its own with its own state: calls on different threads do not
    // share anything but the user defaults.
    static platform::foundation::AttributedString parseRTFString(std::string_view rtf,
                                                                 std::optional<std::string> documentName = std::nullopt);
};

} // namespace quill
