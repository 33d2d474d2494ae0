#pragma once

#include <string>
#include <string_view>

namespace quill::platform::ui {

// The one table from the system symbol names that the interface asks for ("doc.badge.gearshape")
// to icons of the installed icon theme ("document-properties-symbolic"). Empty for a name the
// table does not know.
std::string iconNameForSymbol(std::string_view symbol);
// Whether the icon theme of the default display has the icon (false without a display).
bool isIconInstalled(const std::string& iconName);
// Every symbol name the table knows, in table order (for checking the table against a theme).
const char* const* knownSymbols(std::size_t* count);

} // namespace quill::platform::ui
