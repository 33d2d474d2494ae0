/*
 * Builds the text of the @font-face rules that let an editor page load fonts by name through
 * myFont URLs. currentFontFaceSources gathers the font table, the installed faces and the
 * custom-font paths into one value, and fontFaceList turns that value into CSS. Installed families
 * come first, in the user's sort order, and get rules only where the table names a file for them.
 * Custom fonts follow, with their names read out of the font files by FreeType. No state is kept
 * between calls here, so changed fonts need a new gathering and a new list.
 */
#include "editor/FontFaceList.h"

#include "editor/PageResources.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URL.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace quill::editor {

namespace fd = quill::platform::foundation;

namespace {

// Sorted as the user's language sorts, case ignored.
void sortForUser(std::vector<std::string>& names)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(status));
    // Without a collator the names are still sorted, but by bytes, which puts capitals before
    // small letters.
    if (U_FAILURE(status) || !collator) {
        std::sort(names.begin(), names.end());
        return;
    }
    // Secondary strength compares letters and accents but not case, so "Arial" and "arial" are
    // equal while "e" and "é" differ.
    collator->setStrength(icu::Collator::SECONDARY);
    // The stable sort keeps names that compare equal in the order they came in.
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        UErrorCode s = U_ZERO_ERROR;
        return collator->compareUTF8(a, b, s) == UCOL_LESS;
    });
}

std::string withoutSpaces(std::string name)
{
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

std::vector<std::string> customFontFileNames(const std::string& folder)
{
    std::vector<std::string> names;
    // A file that is missing, unreadable or not a property-list array gives no names rather than
    // an error, and items that are not strings are passed over.
    auto bytes = fd::readFile(fd::stringByAppendingPathComponent(folder, "customFontsDB"), nullptr);
    auto list = bytes ? fd::readPropertyList(*bytes, nullptr) : std::nullopt;
    if (!list || !list->isArray())
        return names;
    for (const auto& item : *list->array())
        if (item.isString())
            names.push_back(*item.string());
    return names;
}

} // namespace

FontFaceSources currentFontFaceSources()
{
    FontFaceSources sources;
    sources.table = cssFontsTable();
    sources.installed = platform::graphics::FontCatalogue::installedFaces();
    sources.customFontsFolder = customFontsFolderPath().value_or("");
    sources.customFontFiles = customFontFilesPath().value_or("");
    return sources;
}

std::string fontFaceRule(const std::string& name, const std::string& fileName, const std::string& terminator)
{
    // The file name is encoded for the URL first and then escaped for the quoted CSS string, so
    // "My Font.ttf" becomes "My%20Font.ttf". The family name is not part of a URL and is only
    // escaped.
    std::string file = fd::percentEncode(fileName, fd::URLCharacterSet::Component);
    return "@font-face     {font-family:'" + fd::escapeCSSString(name) + "';src:url('myFont://" + fd::escapeCSSString(file) + "');}" + terminator;
}

std::vector<std::string> fontNamesOfFile(const std::string& path)
{
    std::vector<std::string> names;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return names;
    FT_Face probe = nullptr;
    FT_Long faces = 0;
    // Index -1 asks FreeType only how many faces the file holds, since a font collection can have
    // several. If the file cannot be opened the count stays 0 and the loop does not run.
    if (FT_New_Face(library, path.c_str(), -1, &probe) == 0) {
        faces = probe->num_faces;
        FT_Done_Face(probe);
    }
    for (FT_Long index = 0; index < faces; ++index) {
        FT_Face face = nullptr;
        // A face that fails to open is skipped and the others are still read.
        if (FT_New_Face(library, path.c_str(), index, &face) != 0)
            continue;
        // FreeType may return null for a face with no PostScript name. The name belongs to the
        // face, so it is copied into the list before the face is released.
        if (const char* name = FT_Get_Postscript_Name(face); name && *name)
            names.emplace_back(name);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return names;
}

std::string fontFaceList(EditorVariant variant, const FontFaceSources& sources)
{
    // The outline variant gets no rules at all.
    if (variant == EditorVariant::LKOutline)
        return {};
    const bool lk = variant == EditorVariant::LKText;
    const std::string end = lk ? " " : "\n";
    std::string list;

    std::vector<std::string> families;
    std::map<std::string, std::vector<std::string>> fontNames;
    std::map<std::string, std::string> regularName;
    for (const auto& face : sources.installed) {
        if (face.familyName.empty())
            continue;
        auto& names = fontNames[face.familyName];
        if (names.empty())
            families.push_back(face.familyName);
        // The same font name can be reported more than once for a family; only the first is kept.
        if (!face.fontName.empty() && std::find(names.begin(), names.end(), face.fontName) == names.end())
            names.push_back(face.fontName);
    }
    // The family's font at an ordinary size: its regular face.
    platform::graphics::FontCatalogue catalogue(sources.installed);
    for (const auto& family : families)
        if (const auto* face = catalogue.regularFaceOfFamily(family))
            regularName[family] = face->fontName;
    sortForUser(families);
    for (const auto& family : families) {
        if (auto it = sources.table.find(family); it != sources.table.end()) {
            auto named = regularName.find(family);
            // LKText names the rule after the regular face when one is known, while Text uses the
            // family name.
            list += fontFaceRule(lk && named != regularName.end() ? named->second : family, it->second, end);
            // A family with spaces gets a second rule without them, in both variants: "Times New
            // Roman" is also declared as "TimesNewRoman".
            if (family.find(' ') != std::string::npos)
                list += fontFaceRule(withoutSpaces(family), it->second, end);
        }
        auto& names = fontNames[family];
        sortForUser(names);
        for (const auto& name : names)
            if (auto it = sources.table.find(name); it != sources.table.end())
                list += fontFaceRule(name, it->second, end);
    }

    if (sources.customFontsFolder.empty() || sources.customFontFiles.empty())
        return list;
    // Custom fonts keep the order of their stored list and are not sorted.
    for (const auto& fileName : customFontFileNames(sources.customFontsFolder)) {
        // Listed names are file names in the custom-fonts folder, nothing else.
        if (fileName.empty() || fileName.find('/') != std::string::npos || fileName.front() == '.')
            continue;
        std::string path = fd::stringByAppendingPathComponent(sources.customFontFiles, fileName);
        bool isDirectory = false;
        // A listed font whose file is gone, or whose name is a folder, is skipped.
        if (!fd::fileExists(path, &isDirectory) || isDirectory)
            continue;
        for (const auto& name : fontNamesOfFile(path)) {
            list += fontFaceRule(name, fileName, end);
            // For custom fonts the name without spaces is added in the Text variant only, unlike
            // the family rule above.
            if (!lk && name.find(' ') != std::string::npos)
                list += fontFaceRule(withoutSpaces(name), fileName, end);
        }
    }
    return list;
}

} // namespace quill::editor
