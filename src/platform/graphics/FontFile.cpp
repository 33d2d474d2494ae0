#include "platform/graphics/FontFile.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstddef>

namespace quill::platform::graphics {

namespace {

// A FreeType library and one face of a file, released together. A library per use keeps the
// readers of different threads apart (a FreeType library is not shared between threads).
class OpenFace {
public:
    OpenFace(const std::string& path, int faceIndex)
    {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return;
        }
        if (faceIndex < 0 || FT_New_Face(library_, path.c_str(), faceIndex, &face_) != 0)
            face_ = nullptr;
    }
    ~OpenFace()
    {
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }
    OpenFace(const OpenFace&) = delete;
    OpenFace& operator=(const OpenFace&) = delete;

    FT_Face face() const { return face_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

std::size_t readU16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]));
}

// Glyph substitution tables larger than this are not read.
constexpr FT_ULong MaxTableLength = 16u << 20;

} // namespace

std::optional<std::string> postScriptNameOfFontFile(const std::string& path, int faceIndex)
{
    OpenFace open(path, faceIndex);
    if (!open.face())
        return std::nullopt;
    const char* name = FT_Get_Postscript_Name(open.face());
    if (!name || !*name)
        return std::nullopt;
    return std::string(name);
}

std::optional<FontFileMetrics> metricsOfFontFile(const std::string& path, int faceIndex)
{
    OpenFace open(path, faceIndex);
    const FT_Face face = open.face();
    if (!face || !FT_IS_SCALABLE(face) || face->units_per_EM == 0)
        return std::nullopt;
    const double em = face->units_per_EM;
    FontFileMetrics metrics;
    metrics.ascent = face->ascender / em;
    metrics.descent = -face->descender / em;
    metrics.lineGap = std::max(0.0, (face->height - (face->ascender - face->descender)) / em);
    // A damaged or odd file must not push text far off its line.
    if (metrics.ascent < 0 || metrics.descent < 0 || metrics.ascent + metrics.descent <= 0 ||
        metrics.ascent + metrics.descent > 4 || metrics.lineGap > 4)
        return std::nullopt;
    return metrics;
}

bool fontFileHasSmallCaps(const std::string& path, int faceIndex)
{
    OpenFace open(path, faceIndex);
    if (!open.face() || !FT_IS_SFNT(open.face()))
        return false;
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(open.face(), TTAG_GSUB, 0, nullptr, &length) != 0 || length < 10 ||
        length > MaxTableLength)
        return false;
    std::string table(length, '\0');
    if (FT_Load_Sfnt_Table(open.face(), TTAG_GSUB, 0, reinterpret_cast<FT_Byte*>(table.data()), &length) != 0 ||
        length != table.size())
        return false;
    return substitutionTableListsFeature(table, "smcp");
}

bool substitutionTableListsFeature(std::string_view table, std::string_view tag)
{
    // Header: version (2 x 16 bits), script list offset, feature list offset, lookup list
    // offset. The feature list: a count, then records of a tag (4 bytes) and an offset.
    if (table.size() < 10 || tag.size() != 4)
        return false;
    const std::size_t featureList = readU16(table, 6);
    if (featureList + 2 > table.size())
        return false;
    const std::size_t count = readU16(table, featureList);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = featureList + 2 + i * 6;
        if (record + 6 > table.size())
            return false;
        if (table.substr(record, 4) == tag)
            return true;
    }
    return false;
}

} // namespace quill::platform::graphics
