#pragma once

#include <string_view>
#include <vector>

namespace quill::cli {

// quillaria new KIND FILE
int newDocument(const std::vector<std::string_view>& args);
// quillaria open FILE [--text]
int openDocument(const std::vector<std::string_view>& args);
// quillaria resave FILE [--no-backup]
int resaveDocument(const std::vector<std::string_view>& args);

} // namespace quill::cli
