#pragma once

#include "platform/graphics/FontFile.h"
#include "platform/graphics/UIFont.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quill::platform::graphics {

// One face that the machine knows: its family, PostScript name, symbolic traits (with the
// class bits) and, when a font file provides it, the file and the face's index in it.
struct FontFace {
    std::string familyName;
    std::string fontName;
    std::uint32_t symbolicTraits = 0;
    std::string filePath;
    int faceIndex = 0;

    friend bool operator==(const FontFace&, const FontFace&) = default;
};

// Every face the machine knows, in a fixed order: first a built-in catalogue of the common
// families with their faces' PostScript names and traits, the same on every machine, then the
// installed fonts that fontconfig lists. A face whose PostScript name is already known only
// lends its file to the known face. Immutable once made, so any thread may read it.
class FontCatalogue {
public:
    explicit FontCatalogue(std::vector<FontFace> faces);

    // The catalogue of this process: built-in faces and installed fonts, made once on first use.
    static const FontCatalogue& shared();

    // The built-in faces, without files.
    static std::vector<FontFace> builtInFaces();
    // The installed fonts as fontconfig lists them, sorted by family, then from the regular
    // face outwards (weight, width, slope), then by name; PostScript names missing from the
    // font's description are read from the file.
    static std::vector<FontFace> installedFaces();
    // The built-in faces followed by the installed ones, merged as described above.
    static std::vector<FontFace> merge(std::vector<FontFace> builtIn, const std::vector<FontFace>& installed);

    const std::vector<FontFace>& faces() const { return faces_; }

    // The face of that PostScript name (ASCII case ignored).
    const FontFace* faceNamed(std::string_view fontName) const;
    // The faces of a family (ASCII case ignored), in catalogue order.
    std::vector<const FontFace*> facesOfFamily(std::string_view familyName) const;
    // The face a family shows by default: its first face that is neither bold, italic,
    // condensed nor expanded, else its first face; nullptr for an unknown family.
    const FontFace* regularFaceOfFamily(std::string_view familyName) const;
    // The face of that PostScript name, else the regular face of the family of that name.
    const FontFace* faceForName(std::string_view name) const;
    // Family names in first-appearance order.
    const std::vector<std::string>& familyNames() const { return familyNames_; }

    // The best face for a descriptor among those that agree on the mandatory attributes
    // (FontMatch bits); nullptr when none agrees.
    const FontFace* bestMatch(const UIFontDescriptor& descriptor, unsigned mandatory) const;

    // Whether the face's font file offers small capitals; read once per face and remembered.
    bool hasSmallCaps(const FontFace& face) const;
    // The vertical metrics of the face's font file (nullopt without a readable file); read once
    // per face and remembered.
    std::optional<FontFileMetrics> metrics(const FontFace& face) const;

private:
    std::vector<FontFace> faces_;
    std::vector<std::string> familyNames_;
    std::unordered_map<std::string, std::size_t> byName_;                 // lower-case name -> face
    std::unordered_map<std::string, std::vector<std::size_t>> byFamily_;  // lower-case family -> faces

    mutable std::mutex fileFactsMutex_;
    mutable std::map<std::pair<std::string, int>, bool> smallCapsByFile_;
    mutable std::map<std::pair<std::string, int>, std::optional<FontFileMetrics>> metricsByFile_;
};

} // namespace quill::platform::graphics
