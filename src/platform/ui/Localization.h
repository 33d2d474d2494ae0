#pragma once

#include <string>

namespace quill::platform::ui {

// The texts the interface shows, looked up by their English text in a string table of a
// bundle. There are no translations yet: every table answers the key (or the default value
// given), so the English text shows as written.
std::string NSLocalizedString(const std::string& key, const std::string& comment);
std::string localizedStringForKey(const std::string& key, const std::string& value, const std::string& table);

} // namespace quill::platform::ui
