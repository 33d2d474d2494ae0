// The export command: the document browser's exports, driven from a shell.

#include "cli/ExportCommand.h"

#include "cli/Messages.h"

#include "document/AppController.h"
#include "export/EPubExport.h"
#include "export/ExportRequests.h"
#include "export/RTFDExport.h"
#include "export/TextExports.h"
#include "export/plug/ExportMakersPlug.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quill::cli {

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;

namespace {

// The accepted values of --to. A format added here needs a branch in run(), which otherwise
// returns an empty result, and its name in the two messages of parse(), which spell the list out.
constexpr std::array<std::string_view, 6> Formats = {"pdf", "html", "txt", "png", "rtfd", "epub"};

// What parse() hands to exportDocument(): `format` is then one of Formats, and an `output` without
// a value means that defaultOutput() picks the name.
struct ExportCall {
    std::string file;
    std::string format;
    std::optional<std::string> output;
    bool force = false;
};

// FILE, "--to FORMAT", "-o OUT" (or "--output OUT") and "--force", in any order; "--" ends
// the options. Nothing after printing what is wrong.
std::optional<ExportCall> parse(const std::vector<std::string_view>& args)
{
    // splitArguments() knows only flags without values; here --to and -o take the word after them,
    // so the loop runs by index and can step over it.
    ExportCall call;
    std::vector<std::string_view> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Tested before the options, so that after "--" even a word such as "--force" is taken as
        // a file name.
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--force") {
            call.force = true;
        } else if (arg == "--to" || arg == "-o" || arg == "--output") {
            // The value is the next word whatever it looks like: "-o --force" names an output
            // called "--force" and does not set the flag. When the option is repeated, the last
            // value stands.
            if (i + 1 >= args.size()) {
                usageError("'" + std::string(arg) + "' needs a value");
                return std::nullopt;
            }
            (arg == "--to" ? call.format : call.output.emplace()) = std::string(args[++i]);
        } else {
            usageError("unknown option '" + std::string(arg) + "'");
            return std::nullopt;
        }
    }
    // An empty format covers both a missing --to and one given an empty value.
    if (operands.size() != 1 || call.format.empty()) {
        usageError("'export' takes a file and --to pdf|html|txt|png|rtfd|epub");
        return std::nullopt;
    }
    if (std::find(Formats.begin(), Formats.end(), call.format) == Formats.end()) {
        usageError("unknown export format '" + call.format + "' (pdf, html, txt, png, rtfd, epub)");
        return std::nullopt;
    }
    call.file = std::string(operands.front());
    return call;
}

// The output a call names by default: the file's name with the format's extension, beside it.
std::string defaultOutput(const std::string& file, const std::string& format)
{
    // "notes/a.rtf" becomes "notes/a.pdf" for pdf and "notes/a.rtfd.zip" for rtfd.
    std::string base = fd::stringByDeletingPathExtension(file);
    // When taking the extension off leaves no file name, the whole name is kept and the new
    // extension is added to it.
    if (base.empty() || base.ends_with("/"))
        base = file;
    return base + (format == "rtfd" ? ".rtfd.zip" : "." + format);
}

// Whether the user says yes to replacing `path`: asked only on a terminal.
bool confirmReplace(const std::string& path)
{
    // The question goes to stderr and the answer comes from stdin, so both must be terminals. In a
    // script or a pipe the answer is no at once, instead of a wait for input.
    if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO))
        return false;
    std::fprintf(stderr, "quillaria: '%s' exists; replace it? [y/N] ", path.c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    // Only the first letter counts, so "yes" agrees; a bare Enter declines, as the capital N in
    // the prompt says.
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// Says on stderr that the export is under way once it has taken a second.
class Progress {
public:
    explicit Progress(std::string message)
        : thread_([this, message = std::move(message)] {
              std::unique_lock lock(mutex_);
              // The wait gives back `done_`, so an export that ends within the second prints
              // nothing. Testing the flag also covers a notification sent before the wait began,
              // and wakeups without one.
              if (!changed_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; }))
                  std::fprintf(stderr, "quillaria: %s...\n", message.c_str());
          })
    {
    }
    // Sets the flag under the lock so that the waiting thread cannot miss it, then joins. The
    // notice therefore cannot appear after the destructor returns.
    ~Progress()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    // Declared last because members are constructed in this order: the thread uses the mutex, the
    // condition and the flag as soon as it starts.
    std::thread thread_;
};

// The result of a maker that answers through its completion.
std::optional<std::string> waitForMaker(const std::function<bool(ExportCompletion, fd::Error*)>& start, fd::Error* error)
{
    // The completion writes to these locals by reference, so once `start` has returned true the
    // function must stay until the completion has run. When `start` returns false, no completion
    // is awaited and the reason is in `error`.
    bool done = false;
    std::optional<std::string> result;
    if (!start([&](const std::optional<std::string>& path, const fd::Error& failure) {
            result = path;
            if (!path && error)
                *error = failure;
            done = true;
        }, error))
        return std::nullopt;
    while (!done)
        fd::RunLoop::main().runOnce(0.1);
    return result;
}

// The export itself: the bytes or the file it made.
struct Made {
    // run() fills one of the two at most; both empty means that the export failed.
    std::optional<fd::Data> bytes;
    std::optional<std::string> file;
};

// HTML and text come back as bytes in memory, the other formats as the path of a file. PDF and PNG
// answer through a completion and so go through waitForMaker().
Made run(const KDSFileItem& item, const std::string& format, fd::Error* error)
{
    Made made;
    if (format == "html")
        made.bytes = documentPicker_HTMLDataForFileItem(item, error);
    else if (format == "txt")
        made.bytes = documentPicker_TXTDataForFileItem(item, error);
    else if (format == "rtfd")
        made.file = documentPicker_RTFDURLForFileItem(item, error);
    else if (format == "epub")
        made.file = documentPicker_ePubURLForFileItem(item, error);
    else if (format == "pdf")
        made.file = waitForMaker([&](ExportCompletion done, fd::Error* e) { return documentPicker_PDFURLForFileItem(item, 0, std::move(done), e); },
                                 error);
    else if (format == "png")
        made.file = waitForMaker([&](ExportCompletion done, fd::Error* e) { return exportPNGForFileItem(item, std::move(done), e); }, error);
    return made;
}

} // namespace

int exportDocument(const std::vector<std::string_view>& args)
{
    auto call = parse(args);
    if (!call)
        return 2;
    std::error_code ec;
    const std::filesystem::path source(call->file);
    if (!std::filesystem::exists(source, ec))
        return failure("'" + call->file + "': No such file or directory");
    if (!std::filesystem::is_regular_file(source, ec))
        return failure("'" + call->file + "': not a document file");
    // The export reads the file behind any symbolic link, while the messages and the default
    // output keep the name as given: a link's export lands beside the link, not beside its target.
    const std::string resolved = std::filesystem::canonical(source, ec).string();
    if (ec)
        return failure("'" + call->file + "': " + ec.message());

    const std::string output = call->output ? *call->output : defaultOutput(call->file, call->format);
    // Compares the files themselves, not the spelling of their paths, so a link to the source is
    // caught too. It comes before the --force test, which cannot override it: "a.html --to html"
    // without -o stops here.
    if (std::filesystem::exists(output, ec) && std::filesystem::equivalent(output, resolved, ec))
        return failure("'" + output + "' is the file being exported; name another with -o");
    if (std::filesystem::is_directory(output, ec))
        return failure("'" + output + "' is a folder");
    // Looks at the link itself, so a symbolic link whose target is gone still counts as existing
    // and is not replaced without consent.
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(output, ec));
    if (exists && !call->force && !confirmReplace(output))
        return failure("'" + output + "' exists; use --force to replace it");

    AppController app;
    // Only these two formats use the makers, and they must be installed before run() asks for one.
    if (call->format == "pdf" || call->format == "png")
        installExportMakers();
    KDSFileItem item = KDSFileItem::itemWithPath(resolved);
    fd::Error error;
    Made made;
    {
        // The block ends the notice before the result is handled, so the "exported" line comes
        // after it.
        Progress progress("exporting '" + call->file + "' to " + call->format);
        try {
            made = run(item, call->format, &error);
        } catch (const std::bad_alloc&) {
            return failure("'" + call->file + "': there is not enough memory to export the document");
        }
    }
    if (!made.bytes && !made.file)
        return failure(error.message.empty() ? "'" + call->file + "': the export failed" : error.message);

    if (made.file) {
        // The export's own folder in the temporary folder is no longer needed once copied.
        auto bytes = fd::readFile(*made.file, &error);
        // Removed after the read but before its result is checked, so that a failed read leaves no
        // folder behind either. The prefix test keeps a folder with another kind of name from
        // being deleted.
        const std::string folder = fd::stringByDeletingLastPathComponent(*made.file);
        if (fd::lastPathComponent(folder).starts_with("quillaria-"))
            fd::removeItem(folder, nullptr);
        if (!bytes)
            return failure(error.message);
        made.bytes = std::move(bytes);
    }
    // By now each format has its result in `bytes`, so one write serves them all.
    if (!fd::writeFileAtomically(output, *made.bytes, &error))
        return failure(error.message);
    std::printf("exported %s\n", output.c_str());
    return 0;
}

} // namespace quill::cli
