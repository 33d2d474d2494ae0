#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quill::platform::graphics {

// Facts read from a font file with FreeType. A file that cannot be read answers nullopt or false.

// The PostScript name of the face at `faceIndex` of the file.
std::optional<std::string> postScriptNameOfFontFile(const std::string& path, int faceIndex);

// A face's vertical metrics in fractions of its em: the ascent above the baseline, the descent
// below it (positive) and the gap the face adds between lines.
struct FontFileMetrics {
    double ascent = 0;
    double descent = 0;
    double lineGap = 0;
};

// The metrics of the face at `faceIndex` of the file; nullopt for a face without scalable
// outlines or with metrics no text face has.
std::optional<FontFileMetrics> metricsOfFontFile(const std::string& path, int faceIndex);

// Whether the face's glyph substitution table lists the small-capitals feature ("smcp").
bool fontFileHasSmallCaps(const std::string& path, int faceIndex);

// Whether a glyph substitution table (the bytes of a font's "GSUB" table) lists a feature of
// that four-letter tag. A truncated or malformed table lists nothing past the damage.
bool substitutionTableListsFeature(std::string_view table, std::string_view tag);

} // namespace quill::platform::graphics
