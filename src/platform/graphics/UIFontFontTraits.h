#pragma once

#include "platform/graphics/UIFont.h"

#include <optional>

// The bold, italic and bold-italic faces of a font, as the Markdown colouring asks for them.
namespace quill::platform::graphics {

// The face of the font's family that has the font's traits plus bold (italic, both), at the
// font's size, with its matrix and small capitals; nullopt when the family has no such face
// (or the machine does not know the family). A face that already has the trait answers itself.
std::optional<UIFont> boldFont(const UIFont& font);
std::optional<UIFont> italicFont(const UIFont& font);
std::optional<UIFont> boldItalicFont(const UIFont& font);

} // namespace quill::platform::graphics
