// The document commands: the same framework paths (new-document, open, save) that the
// application uses, driven from a shell.

#include "cli/DocumentCommands.h"

#include "cli/Messages.h"

#include "document/AppController.h"
#include "document/TextDocument.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Unicode.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quill::cli {

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;

namespace {

// The arguments of a command that takes one file and one optional flag; false for anything else.
bool fileAndFlag(const std::vector<std::string_view>& args, std::string_view flagName, std::string_view* file, bool* flag)
{
    bool haveFile = false;
    *flag = false;
    for (auto arg : args) {
        if (arg == flagName && !*flag) {
            *flag = true;
        } else if (!haveFile && !arg.starts_with("--")) {
            *file = arg;
            haveFile = true;
        } else {
            return false;
        }
    }
    return haveFile;
}

// Turns the main run loop until the framework has called back.
template <class Done> void runUntil(const Done& done)
{
    while (!done())
        fd::RunLoop::main().runOnce(0.1);
}

// The file an existing document path names, with symbolic links resolved so that saving
// writes to the file itself rather than replacing the link.
std::optional<std::string> existingFile(std::string_view path, std::string* problem)
{
    std::error_code ec;
    auto resolved = std::filesystem::canonical(std::filesystem::path(path), ec);
    if (ec) {
        *problem = "'" + std::string(path) + "': " + ec.message();
        return std::nullopt;
    }
    return resolved.string();
}

std::string kindName(const TextDocument& doc)
{
    if (doc.isMDDocument())
        return "markdown";
    if (doc.isTeXDocument())
        return "tex";
    if (doc.isTXTDocument())
        return "text";
    if (doc.isLKTextDocument())
        return "lktext";
    if (doc.isLKOutlineDocument())
        return "lkoutline";
    if (doc.isHTMLDocument())
        return "html";
    return doc.isRTFDocument() ? "rtf (with tables)" : "rtf";
}

std::string typeFor(const TextDocument& doc, AppController& app)
{
    if (doc.isMDDocument())
        return app.documentStoreDocumentTypeForMarkdownFiles(nullptr);
    if (doc.isTeXDocument())
        return app.documentStoreDocumentTypeForTeXFiles(nullptr);
    if (doc.isTXTDocument())
        return app.documentStoreDocumentTypeForTXTFiles(nullptr);
    if (doc.isLKTextDocument())
        return app.documentStoreDocumentTypeForLKTextFiles(nullptr);
    if (doc.isLKOutlineDocument())
        return app.documentStoreDocumentTypeForLKOutlineFiles(nullptr);
    if (doc.isHTMLDocument())
        return app.documentStoreDocumentTypeForHTMLFiles(nullptr);
    return app.documentStoreDocumentTypeForNewFiles(nullptr);
}

// Opens the document at `path` through the framework; nullptr after printing the error.
std::shared_ptr<TextDocument> open(AppController& app, const std::string& path)
{
    bool done = false;
    std::shared_ptr<kestrin::KUIDocument> opened;
    fd::Error error;
    app.openDocumentAtURL(fd::URL::fileURLWithPath(path), [&](std::shared_ptr<kestrin::KUIDocument> doc, const fd::Error& e) {
        opened = std::move(doc);
        error = e;
        done = true;
    });
    runUntil([&] { return done; });
    if (!opened)
        failure(error.message);
    return std::dynamic_pointer_cast<TextDocument>(opened);
}

// The document a command names: its path with links resolved, opened through the framework;
// nullptr after printing the reason.
std::shared_ptr<TextDocument> openNamedDocument(AppController& app, std::string_view file, std::string* path)
{
    std::string problem;
    auto resolved = existingFile(file, &problem);
    if (!resolved) {
        failure(problem);
        return nullptr;
    }
    *path = *resolved;
    return open(app, *path);
}

std::string orNone(const std::optional<std::string>& value) { return value ? *value : "none"; }

// A free name beside `path` for its backup: "NAME.bak", else "NAME.bak.1", ...
std::optional<std::string> backupPath(const std::string& path)
{
    for (int i = 0; i < 1000; ++i) {
        std::string candidate = path + ".bak" + (i ? "." + std::to_string(i) : "");
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)))
            return candidate;
    }
    return std::nullopt;
}

} // namespace

int newDocument(const std::vector<std::string_view>& args)
{
    static const std::map<std::string_view, kestrin::NewDocumentKind> kinds = {
        {"rtf", kestrin::NewDocumentKind::RichText}, {"html", kestrin::NewDocumentKind::HTML},
        {"lktext", kestrin::NewDocumentKind::LKText}, {"lkoutline", kestrin::NewDocumentKind::LKOutline},
        {"md", kestrin::NewDocumentKind::Markdown},   {"tex", kestrin::NewDocumentKind::TeX},
        {"txt", kestrin::NewDocumentKind::TXT},
    };
    if (args.size() != 2)
        return usageError("'new' takes a kind (rtf, html, lktext, lkoutline, md, tex, txt) and a file");
    auto kind = kinds.find(args[0]);
    if (kind == kinds.end())
        return usageError("unknown kind '" + std::string(args[0]) + "' (rtf, html, lktext, lkoutline, md, tex, txt)");
    AppController app;
    bool done = false;
    fd::Error error;
    std::shared_ptr<kestrin::KUIDocument> made;
    app.newDocumentAtURL(kind->second, fd::URL::fileURLWithPath(args[1]), [&](std::shared_ptr<kestrin::KUIDocument> doc, const fd::Error& e) {
        made = std::move(doc);
        error = e;
        done = true;
    });
    runUntil([&] { return done; });
    if (!made)
        return failure(error.message);
    std::printf("created %s\n", made->fileURL().path().c_str());
    return 0;
}

int openDocument(const std::vector<std::string_view>& args)
{
    bool printText;
    std::string_view file;
    if (!fileAndFlag(args, "--text", &file, &printText))
        return usageError("'open' takes a file and optionally --text");
    AppController app;
    std::string path;
    auto doc = openNamedDocument(app, file, &path);
    if (!doc)
        return 1;
    if (printText) {
        std::fwrite(doc->text().data(), 1, doc->text().size(), stdout);
        if (!doc->text().empty() && doc->text().back() != '\n')
            std::fputc('\n', stdout);
        return 0;
    }
    std::printf("kind: %s\n", kindName(*doc).c_str());
    std::printf("paper colour: %s\n", orNone(doc->paperColor()).c_str());
    std::printf("margins: left %s, right %s, top %s, bottom %s\n", orNone(doc->docLeftMargin()).c_str(), orNone(doc->docRightMargin()).c_str(),
                orNone(doc->docTopMargin()).c_str(), orNone(doc->docBottomMargin()).c_str());
    std::printf("text length: %zu\n", fd::utf16Length(doc->text()));
    return 0;
}

int resaveDocument(const std::vector<std::string_view>& args)
{
    bool noBackup;
    std::string_view file;
    if (!fileAndFlag(args, "--no-backup", &file, &noBackup))
        return usageError("'resave' takes a file and optionally --no-backup");
    const bool backup = !noBackup;
    AppController app;
    std::string path;
    auto doc = openNamedDocument(app, file, &path);
    if (!doc)
        return 1;
    doc->setFileType(typeFor(*doc, app));

    std::optional<std::string> backupFile;
    if (backup) {
        backupFile = backupPath(path);
        fd::Error error;
        if (!backupFile)
            return failure("'" + path + "': no free name for its backup");
        if (!fd::copyItem(path, *backupFile, &error))
            return failure(error.message);
    }
    bool done = false, saved = false;
    fd::Error error;
    doc->saveToURL(doc->fileURL(), kestrin::UIDocumentSaveOperation::ForOverwriting, [&](bool ok, const fd::Error& e) {
        saved = ok;
        error = e;
        done = true;
    });
    runUntil([&] { return done; });
    if (!saved) {
        // The file is untouched; its backup is not needed.
        if (backupFile)
            fd::removeItem(*backupFile, nullptr);
        return failure(error.message);
    }
    if (backupFile)
        std::printf("saved %s (backup %s)\n", path.c_str(), backupFile->c_str());
    else
        std::printf("saved %s\n", path.c_str());
    return 0;
}

} // namespace quill::cli
