#pragma once

#include <string_view>
#include <vector>

namespace quill::cli {

// quillaria [--screenshots FOLDER] and quillaria edit FILE... [--screenshots FOLDER] (`edit`
// true, `args` after the command): starts the application with the document browser and opens
// the files given, each in its window. With --screenshots it writes the
// browser's and the first document window's pictures there once they are drawn, prints their
// paths, and quits (closing every document in order). Needs a display.
int runApplication(const std::vector<std::string_view>& args, bool edit);

} // namespace quill::cli
