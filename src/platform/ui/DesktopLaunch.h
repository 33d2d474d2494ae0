#pragma once

#include <functional>
#include <string>
#include <vector>

// Handing a link or a document to the desktop: GIO's default-application launch, with the URI as
// an argument of the application that takes it. No shell and no command line is ever made from
// it. The completion runs on the main thread: true when an application took it, else false with
// one line saying why. Main thread only.

namespace quill::platform::ui {

using LaunchCompletion = std::function<void(bool launched, const std::string& error)>;

// Opens `url` with the desktop's application for its scheme (a browser for https, the mail
// program for mailto). Refused unless it is a well-formed absolute URI (no spaces or control
// characters) whose scheme is one of `allowedSchemes` (compared without case).
void openURL(const std::string& url, const std::vector<std::string>& allowedSchemes, LaunchCompletion completion);

// Opens an existing regular file with the desktop's application for its type.
void openFileWithDefaultApplication(const std::string& path, LaunchCompletion completion);

} // namespace quill::platform::ui
