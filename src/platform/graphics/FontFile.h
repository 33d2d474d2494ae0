#pragma once

#include <optional>
#include <string>

namespace quill::platform::graphics {

// Facts read from a font file with FreeType. A file that cannot be read answers nullopt or false.

// The PostScript name of the face at `faceIndex` of the file.
std::optional<std::string> postScriptNameOfFontFile(const std::string& path, int faceIndex);

// Whether the face's glyph substitution table lists the small-capitals feature ("smcp").
bool fontFileHasSmallCaps(const std::string& path, int faceIndex);

} // namespace quill::platform::graphics
