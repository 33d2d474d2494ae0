#pragma once

#include <string>

// Real key presses through the X server's test extension (XTest), as a person's keyboard makes
// them: they go to the window that has the X input focus, through GTK to the page.
namespace realkeys {

// Whether the default display is an X display with the test extension.
bool available();
// Gives the window (a GtkWindow) the X input focus.
bool focus(void* gtkWindow);
// Types `text` (printable ASCII) key by key.
bool type(const std::string& text);
// Presses one key by its X name ("Return", "BackSpace", "z"), with Control held when asked.
bool press(const std::string& keyName, bool control = false);

} // namespace realkeys
