#pragma once

#include <string>

namespace quill::platform::ui {

// Starts GTK and libadwaita on the main thread (once) and runs the main run loop inside GLib's
// main context from then on. False, with a one-line reason, when no display can be opened.
bool initializeToolkit(std::string* error = nullptr);
bool isToolkitInitialized();

} // namespace quill::platform::ui
