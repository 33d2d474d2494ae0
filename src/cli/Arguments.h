#pragma once

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace quill::cli {

// A command's arguments split into the options it knows and its operands. Before "--", a word
// that starts with "-" (other than "-" alone) is an option; after it every word is an operand,
// so that a file whose name starts with "-" can be named.
struct Arguments {
    std::vector<std::string_view> options;
    std::vector<std::string_view> operands;
    std::optional<std::string_view> unknownOption;

    bool has(std::string_view option) const { return std::find(options.begin(), options.end(), option) != options.end(); }
};

inline Arguments splitArguments(const std::vector<std::string_view>& args, std::initializer_list<std::string_view> known)
{
    Arguments split;
    bool operandsOnly = false;
    for (auto arg : args) {
        if (operandsOnly || arg == "-" || !arg.starts_with("-")) {
            split.operands.push_back(arg);
        } else if (arg == "--") {
            operandsOnly = true;
        } else if (std::find(known.begin(), known.end(), arg) != known.end() && !split.has(arg)) {
            split.options.push_back(arg);
        } else if (!split.unknownOption) {
            split.unknownOption = arg;
        }
    }
    return split;
}

// Whether "--help" stands among the options (before any "--").
inline bool asksForHelp(const std::vector<std::string_view>& args)
{
    for (auto arg : args) {
        if (arg == "--")
            return false;
        if (arg == "--help")
            return true;
    }
    return false;
}

} // namespace quill::cli
