#include "platform/ui/Localization.h"

namespace quill::platform::ui {

std::string NSLocalizedString(const std::string& key, const std::string&) { return key; }

std::string localizedStringForKey(const std::string& key, const std::string& value, const std::string&)
{
    // A key missing from the table answers the default value, or the key when there is none.
    return value.empty() ? key : value;
}

} // namespace quill::platform::ui
