// quillaria: the command that stands in for the document browser on this platform.

#include "cli/DocumentCommands.h"
#include "cli/Messages.h"
#include "rivlet/entities/NSStringHTML.h"
#include "rivlet/entities/UIColorHTML.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quill::cli::usageError;

constexpr const char* Usage =
    "usage: quillaria COMMAND [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  entities encode TEXT   write TEXT with HTML entities\n"
    "  entities decode TEXT   replace the HTML entities and references in TEXT\n"
    "  color TEXT             read a CSS colour (#hex, rgb(), rgba() or a name)\n"
    "  new KIND FILE          create a blank document (rtf, html, lktext, lkoutline, md, tex, txt);\n"
    "                         an existing file is never replaced\n"
    "  open FILE [--text]     read a document and show its kind, paper colour, margins and text\n"
    "                         length; --text prints its text (HTML for the rich kinds)\n"
    "  resave FILE [--no-backup]\n"
    "                         read a document and save it back, first copying it to FILE.bak\n"
    "\n"
    "options:\n"
    "  --help                 show this help\n"
    "  --version              show the version\n";

int entities(const std::vector<std::string_view>& args)
{
    if (args.size() != 2)
        return usageError("'entities' takes 'encode' or 'decode' and one text");
    std::string result;
    if (args[0] == "encode")
        result = quill::stringByAddingHTMLEntities(args[1]);
    else if (args[0] == "decode")
        result = quill::stringByReplacingHTMLEntities(args[1]);
    else
        return usageError("unknown entities action '" + std::string(args[0]) + "'");
    std::printf("%s\n", result.c_str());
    return 0;
}

int color(const std::vector<std::string_view>& args)
{
    if (args.size() != 1)
        return usageError("'color' takes one colour text");
    auto parsed = quill::platform::graphics::colorWithHTMLName(args[0]);
    if (!parsed) {
        return quill::cli::failure("'" + std::string(args[0]) + "' is not a colour");
    }
    std::printf("%s alpha %g\n", parsed->htmlHexString().c_str(), parsed->alpha());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty())
        return usageError("no command given");
    std::string_view command = args.front();
    args.erase(args.begin());

    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("quillaria %s\n", QUILL_VERSION);
        return 0;
    }
    if (command == "entities")
        return entities(args);
    if (command == "color")
        return color(args);
    if (command == "new")
        return quill::cli::newDocument(args);
    if (command == "open")
        return quill::cli::openDocument(args);
    if (command == "resave")
        return quill::cli::resaveDocument(args);
    return usageError("unknown command '" + std::string(command) + "'");
}
