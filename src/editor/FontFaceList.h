#pragma once

#include "editor/EditorVariant.h"
#include "platform/graphics/FontCatalogue.h"

#include <map>
#include <string>
#include <vector>

// The font-face list of the editing pages: one "@font-face" rule per font the page may show,
// each loading its file through a "myFont://" URL.
namespace quill::editor {

struct FontFaceSources {
    // Font table "CSSFonts": family or font name -> font file name.
    std::map<std::string, std::string> table;
    // The installed fonts (fontconfig).
    std::vector<platform::graphics::FontFace> installed;
    // The custom fonts: the folder holding "customFontsDB" and the font files' folder.
    std::string customFontsFolder;
    std::string customFontFiles;
};

// The sources of this machine and user.
FontFaceSources currentFontFaceSources();

// One rule, "@font-face     {font-family:'NAME';src:url('myFont://FILE');}" and the
// terminator. The name is CSS-escaped; the file name is percent-encoded (a URL cannot hold a
// space) and CSS-escaped.
std::string fontFaceRule(const std::string& name, const std::string& fileName, const std::string& terminator);

// The list of `variant`'s page (empty for the outline page, which has none): installed
// families sorted by the user's collation ignoring case, their font names likewise, then the
// custom fonts listed in "customFontsDB" (each face of each file that still exists).
std::string fontFaceList(EditorVariant variant, const FontFaceSources& sources);

// The PostScript names of the faces of a font file, one per face (a collection has several).
std::vector<std::string> fontNamesOfFile(const std::string& path);

} // namespace quill::editor
