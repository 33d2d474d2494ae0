// The shell command's hand-off of the jobs that need the window system: the application,
// `edit` and `export` (which draws PDF and PNG pages) run in "quillaria-app", the executable
// beside this one that links GTK and WebKit. The document commands stay here, so that they do
// not load those libraries at every start.

#include "cli/ApplicationCommand.h"
#include "cli/ExportCommand.h"
#include "cli/Messages.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>
#include <unistd.h>

namespace quill::cli {

namespace {

// Replaces this process by the application's executable with the same command line: `command`
// (the words main took off) followed by `args`. Returns only when it cannot be started.
int handOff(std::initializer_list<std::string_view> command, const std::vector<std::string_view>& args)
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return failure("cannot find the application's executable: " + ec.message());
    const std::string application = (self.parent_path() / "quillaria-app").string();

    std::vector<std::string> words{program_invocation_name};
    words.insert(words.end(), command.begin(), command.end());
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    ::execv(application.c_str(), argv.data());
    return failure("cannot start the application '" + application + "': " + std::strerror(errno));
}

} // namespace

int runApplication(const std::vector<std::string_view>& args, bool edit)
{
    if (edit)
        return handOff({"edit"}, args);
    return handOff({}, args);
}

int exportDocument(const std::vector<std::string_view>& args) { return handOff({"export"}, args); }

} // namespace quill::cli
