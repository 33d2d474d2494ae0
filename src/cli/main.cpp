// quillaria: starts the application (the document browser and document windows), or does one
// job from a shell.

#include "cli/ApplicationCommand.h"
#include "cli/Arguments.h"
#include "cli/DocumentCommands.h"
#include "cli/ExportCommand.h"
#include "cli/Messages.h"
#include "rivlet/entities/NSStringHTML.h"
#include "rivlet/entities/UIColorHTML.h"

#include "BuildInfo.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quill::cli::usageError;

int entities(const std::vector<std::string_view>& args)
{
    auto split = quill::cli::splitArguments(args, {});
    if (split.unknownOption)
        return usageError("unknown option '" + std::string(*split.unknownOption) + "'");
    if (split.operands.size() != 2)
        return usageError("'entities' takes 'encode' or 'decode' and one text");
    std::string result;
    if (split.operands[0] == "encode")
        result = quill::stringByAddingHTMLEntities(split.operands[1]);
    else if (split.operands[0] == "decode")
        result = quill::stringByReplacingHTMLEntities(split.operands[1]);
    else
        return usageError("unknown entities action '" + std::string(split.operands[0]) + "'");
    std::printf("%s\n", result.c_str());
    return 0;
}

int color(const std::vector<std::string_view>& args)
{
    auto split = quill::cli::splitArguments(args, {});
    if (split.unknownOption)
        return usageError("unknown option '" + std::string(*split.unknownOption) + "'");
    if (split.operands.size() != 1)
        return usageError("'color' takes one colour text");
    auto parsed = quill::platform::graphics::colorWithHTMLName(split.operands[0]);
    if (!parsed)
        return quill::cli::failure("'" + std::string(split.operands[0]) + "' is not a colour");
    std::printf("%s alpha %g\n", parsed->htmlHexString().c_str(), parsed->alpha());
    return 0;
}

struct Command {
    std::string_view name;
    std::string_view help; // its lines in the usage, which `COMMAND --help` prints alone
    int (*run)(const std::vector<std::string_view>& args);
};

int edit(const std::vector<std::string_view>& args) { return quill::cli::runApplication(args, true); }

constexpr std::array<Command, 8> Commands = {{
    {"edit",
     "  edit FILE... [--screenshots FOLDER]\n"
     "                         start the application and open each document in its editor\n"
     "  edit --scripted FILE [--screenshot PNG]\n"
     "                         open FILE (RTF, HTML, LK text or LK outline) in its editor, type a\n"
     "                         sentence with one bold word through the browser engine, wait for\n"
     "                         the autosave, write a picture of the window, close and print the\n"
     "                         new text as read back from the file\n",
     edit},
    {"entities",
     "  entities encode TEXT   write TEXT with HTML entities\n"
     "  entities decode TEXT   replace the HTML entities and references in TEXT\n",
     entities},
    {"color", "  color TEXT             read a CSS colour (#hex, rgb(), rgba() or a name)\n", color},
    {"new",
     "  new KIND FILE          create a blank document (rtf, html, lktext, lkoutline, md, tex, txt);\n"
     "                         FILE without an extension gets the kind's, one with another kind's\n"
     "                         extension is refused; an existing file is never replaced\n",
     quill::cli::newDocument},
    {"open",
     "  open FILE [--text]     read a document and show its kind, paper colour, margins and text\n"
     "                         length; --text prints its text (HTML for the rich kinds)\n",
     quill::cli::openDocument},
    {"resave",
     "  resave FILE [--no-backup]\n"
     "                         read a document and save it back, first copying it to FILE.bak\n"
     "                         (FILE.bak.1, ... when taken); a file that another program changed\n"
     "                         meanwhile is left as it is\n",
     quill::cli::resaveDocument},
    {"export",
     "  export FILE --to pdf|html|txt|png|rtfd|epub [-o OUT] [--force]\n"
     "                         export a document; OUT is FILE with the format's extension\n"
     "                         (.rtfd.zip for rtfd) unless named; an existing OUT is replaced\n"
     "                         only after a yes on a terminal or with --force\n",
     quill::cli::exportDocument},
    {"help", "  help                   show this help\n", nullptr},
}};

void printUsage()
{
    std::fputs("usage: quillaria COMMAND [ARGUMENTS]\n"
               "       quillaria              start the application with the document browser (needs a display)\n"
               "\ncommands:\n",
               stdout);
    for (const auto& command : Commands)
        std::fputs(command.help.data(), stdout);
    std::fputs("\n"
               "options:\n"
               "  --help                 show this help; after a command, that command's help\n"
               "  --version              show the version\n"
               "  --                     ends the options: the words after it are files or texts,\n"
               "                         even when they start with \"-\"\n"
               "  --screenshots FOLDER   with the application: once its windows are drawn, write pictures of\n"
               "                         the browser and the first document window there, then quit\n",
               stdout);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty() || args.front() == "--screenshots")
        return quill::cli::runApplication(args, false);
    std::string_view name = args.front();
    args.erase(args.begin());

    if (name == "--help" || name == "-h" || name == "help") {
        printUsage();
        return 0;
    }
    if (name == "--version") {
        std::printf("quillaria %s (build %s)\n", QUILL_VERSION, QUILL_BUILD);
        return 0;
    }
    for (const auto& command : Commands) {
        if (command.name != name || !command.run)
            continue;
        if (quill::cli::asksForHelp(args)) {
            std::printf("usage:\n%s", command.help.data());
            return 0;
        }
        return command.run(args);
    }
    return usageError("unknown command '" + std::string(name) + "'");
}
