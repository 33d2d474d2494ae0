#pragma once

#include <string_view>
#include <vector>

namespace quill::cli {

// quillaria export FILE --to pdf|html|txt|png|rtfd|epub [-o OUT] [--force]
int exportDocument(const std::vector<std::string_view>& args);

} // namespace quill::cli
