#pragma once

#include "document/AppController.h"
#include "platform/foundation/URL.h"
#include "platform/ui/UIApplication.h"

#include <optional>
#include <string>

namespace quill::cli {

// quillaria edit --scripted FILE [--screenshot PNG], once the application runs with FILE open:
// types a sentence with one bold word into its editing page through the browser engine (the
// page's own bold command for the word), waits for the autosave, writes a picture of the
// window, closes the document and reads the file back. Prints the text typed, the save, the new
// text as read back with its formatting, and the picture's path. Answers the command's exit
// status; quits the application when done.
int runScriptedEdit(AppController& controller, platform::ui::UIApplication& application, const platform::foundation::URL& url,
                    const std::optional<std::string>& screenshot);

} // namespace quill::cli
