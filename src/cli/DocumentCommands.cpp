// The document commands: the same framework paths (new-document, open, save) that the
// application uses, driven from a shell.

#include "cli/DocumentCommands.h"

#include "cli/Arguments.h"
#include "cli/Messages.h"

#include "document/DocumentHooks.h"
#include "document/TextDocument.h"
#include "platform/foundation/FileSaving.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Unicode.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quill::cli {

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;

namespace {

// The arguments of a command that takes one file and one optional flag; false after printing
// what is wrong with them (`usage` when no option is at fault).
bool fileAndFlag(const std::vector<std::string_view>& args, std::string_view flagName, std::string_view* file, bool* flag,
                 const std::string& usage)
{
    Arguments split = splitArguments(args, {flagName});
    if (split.unknownOption) {
        usageError("unknown option '" + std::string(*split.unknownOption) + "'");
        return false;
    }
    if (split.operands.size() != 1) {
        usageError(usage);
        return false;
    }
    *file = split.operands.front();
    *flag = split.has(flagName);
    return true;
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

std::string typeFor(const TextDocument& doc, DocumentController& app)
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
std::shared_ptr<TextDocument> open(DocumentController& app, const std::string& path)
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
std::shared_ptr<TextDocument> openNamedDocument(DocumentController& app, std::string_view file, std::string* path)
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

// The names a backup of `path` may take, in order: "NAME.bak", then "NAME.bak.1", ...
std::string backupName(const std::string& path, int index)
{
    return path + ".bak" + (index ? "." + std::to_string(index) : "");
}
constexpr int BackupNames = 1000;

// The kinds `new` makes: the kind's extensions (the first is the one a bare name gets).
struct NewKind {
    kestrin::NewDocumentKind kind;
    std::vector<std::string_view> extensions;
};

const std::map<std::string_view, NewKind>& newKinds()
{
    static const std::map<std::string_view, NewKind> kinds = {
        {"rtf", {kestrin::NewDocumentKind::RichText, {"rtf"}}},
        {"html", {kestrin::NewDocumentKind::HTML, {"html"}}},
        {"lktext", {kestrin::NewDocumentKind::LKText, {"lktext"}}},
        {"lkoutline", {kestrin::NewDocumentKind::LKOutline, {"lkoutline"}}},
        {"md", {kestrin::NewDocumentKind::Markdown, {"md", "markdown"}}},
        {"tex", {kestrin::NewDocumentKind::TeX, {"tex"}}},
        {"txt", {kestrin::NewDocumentKind::TXT, {"txt"}}},
    };
    return kinds;
}

// The file name a new document of `kindName` takes: `name` with the kind's extension when it
// has none; nothing when its extension would open it as another kind (reading goes by the
// extension, and every extension no kind claims opens as rich text).
std::optional<std::string> newDocumentName(std::string_view kindName, std::string_view name)
{
    const std::string extension = fd::lowercasePathExtension(name);
    const NewKind& kind = newKinds().at(kindName);
    if (extension.empty())
        return std::string(name) + "." + std::string(kind.extensions.front());
    if (std::find(kind.extensions.begin(), kind.extensions.end(), extension) != kind.extensions.end())
        return std::string(name);
    if (kindName != "rtf" || extension == "pdf" || extension == "scb")
        return std::nullopt;
    for (const auto& [other, otherKind] : newKinds())
        if (std::find(otherKind.extensions.begin(), otherKind.extensions.end(), extension) != otherKind.extensions.end())
            return std::nullopt;
    return std::string(name);
}

} // namespace

int newDocument(const std::vector<std::string_view>& args)
{
    Arguments split = splitArguments(args, {});
    if (split.unknownOption)
        return usageError("unknown option '" + std::string(*split.unknownOption) + "'");
    if (split.operands.size() != 2)
        return usageError("'new' takes a kind (rtf, html, lktext, lkoutline, md, tex, txt) and a file");
    const std::string_view kindName = split.operands[0];
    auto kind = newKinds().find(kindName);
    if (kind == newKinds().end())
        return usageError("unknown kind '" + std::string(kindName) + "' (rtf, html, lktext, lkoutline, md, tex, txt)");
    auto name = newDocumentName(kindName, split.operands[1]);
    if (!name)
        return usageError("'" + std::string(split.operands[1]) + "' would open as another kind of document; a new " +
                          std::string(kindName) + " document takes ." + std::string(kind->second.extensions.front()) +
                          " or no extension");
    DocumentController app;
    bool done = false;
    fd::Error error;
    std::shared_ptr<kestrin::KUIDocument> made;
    app.newDocumentAtURL(kind->second.kind, fd::URL::fileURLWithPath(*name), [&](std::shared_ptr<kestrin::KUIDocument> doc, const fd::Error& e) {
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
    if (!fileAndFlag(args, "--text", &file, &printText, "'open' takes a file and optionally --text"))
        return 2;
    DocumentController app;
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
    if (!fileAndFlag(args, "--no-backup", &file, &noBackup, "'resave' takes a file and optionally --no-backup"))
        return 2;
    const bool backup = !noBackup;
    DocumentController app;
    std::string path;
    auto doc = openNamedDocument(app, file, &path);
    if (!doc)
        return 1;
    doc->setFileType(typeFor(*doc, app));

    // The backup is of the file as it was read; when another program changed it since, neither
    // the backup nor the save is made.
    std::optional<std::string> backupFile;
    if (backup) {
        fd::Error error;
        backupFile = fd::copyFileToFreeName(path, doc->fileIdentity(), [&](int index) { return backupName(path, index); },
                                            BackupNames, &error);
        if (!backupFile)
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
