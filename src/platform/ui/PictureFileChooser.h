#pragma once

#include <functional>
#include <optional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace quill::platform::ui {

// The toolkit's chooser of one PNG or JPEG file (GTK 4.8: the native chooser), modal to `parent`
// when one is given. `done` gets the chosen file's path, or nothing when the person cancels.
void choosePictureFile(GtkWindow* parent, const std::string& title, std::function<void(std::optional<std::string>)> done);

} // namespace quill::platform::ui
