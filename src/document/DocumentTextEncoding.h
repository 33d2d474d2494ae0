#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/TextFileEncoding.h"

#include <optional>
#include <string>
#include <string_view>

namespace quill {

// The text of a Markdown, TeX, plain-text or HTML document file and the encoding it was
// written in, so that a save writes the text back as the file had it.
struct DocumentText {
    std::string text; // UTF-8, without the byte-order mark
    platform::foundation::TextEncoding encoding;
};

// Reads the bytes in the first of: the encoding their byte-order mark names; UTF-8 when they
// are UTF-8; the charset an HTML document declares; the charset the detector names with
// confidence; Windows-1252, which reads every byte. An HTML document that declares a charset
// and holds only ASCII keeps that charset for what is written into it later.
DocumentText decodeDocumentText(std::string_view bytes, bool isHTML);

// The text in `encoding`, with its byte-order mark when the file had one. A character the
// encoding lacks is written as a character reference in HTML; in the other kinds the whole text
// is written as UTF-8 instead, so that nothing is lost, and `encoding` becomes UTF-8.
platform::foundation::Data encodeDocumentText(std::string_view text, platform::foundation::TextEncoding& encoding, bool isHTML);

// The charset an HTML document declares in a `meta` element of its first 1024 bytes
// (`charset="..."` or `content="text/html; charset=..."`), as written; nothing without one.
std::optional<std::string> declaredHTMLCharset(std::string_view bytes);

} // namespace quill
