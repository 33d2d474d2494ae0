#pragma once

#include "platform/graphics/UIFont.h"

#include <optional>
#include <string>
#include <string_view>

// The bold, italic and bold-italic faces of a font, as the Markdown colouring asks for them.
namespace quill::platform::graphics {

// The face of the font's family that has the font's traits plus bold (italic, both), at the
// font's size, with its matrix and small capitals; nullopt when the family has no such face
// (or the machine does not know the family). A face that already has the trait answers itself.
std::optional<UIFont> boldFont(const UIFont& font);
std::optional<UIFont> italicFont(const UIFont& font);
std::optional<UIFont> boldItalicFont(const UIFont& font);

// The web editors' face builders. The PostScript name of the font of that name (looked up at
// 1 pt); nothing when no font has that name.
std::optional<std::string> postscriptNameFromFullName(std::string_view name);
// The font of that name at `size` with the asked traits switched on (unasked traits stay as the
// face has them); nothing when no font has that name or the family has no such face.
std::optional<UIFont> fontWithName(std::string_view name, double size, bool boldTrait, bool italicTrait);
// The same from the font's PostScript name, at `size` or at the font's own size.
std::optional<UIFont> fontWithBoldTrait(const UIFont& font, bool boldTrait, bool italicTrait, double size);
std::optional<UIFont> fontWithBoldTrait(const UIFont& font, bool boldTrait, bool italicTrait);
bool isBold(const UIFont& font);
bool isItalic(const UIFont& font);

} // namespace quill::platform::graphics
