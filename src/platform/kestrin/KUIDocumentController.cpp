/*
 * Opens, creates and closes the single current document, document_, and maps each kind of new
 * document to its type identifier. Opening and creating both get the document from
 * documentClassForURL and set document_ only on success, before the completion runs. Creating
 * first claims the file name on disk, then saves into it, and removes the file if that save fails.
 * Closing clears document_ once the document reports that it has closed.
 */
#include "platform/kestrin/KUIDocumentController.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill::platform::kestrin {

namespace fd = quill::platform::foundation;

namespace {

constexpr const char* ErrorDomain = "KUIDocumentAppController";

void setNewBlankDocument(bool on)
{
    auto defaults = fd::UserDefaults::standardUserDefaults();
    defaults->setBool(on, "isNewBlankDocument");
    defaults->synchronize();
}

// Takes the name for the new file, so that nothing that appears meanwhile is overwritten.
bool claimNewFile(const std::string& path, fd::Error* error)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is missing also counts as an
    // existing name.
    if (::lstat(path.c_str(), &st) == 0)
        return fd::fail(error, fd::FileErrorDomain, EEXIST, "'" + path + "' already exists; a new document never replaces a file");
    // O_EXCL is the real guarantee: if the name appears after the check above, the open fails
    // instead of reusing that file. The umask still narrows the 0666 mode.
    int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0) {
        // errno is copied at once because building the message can change it.
        int code = errno;
        return fd::fail(error, fd::FileErrorDomain, code, "cannot create '" + path + "': " + std::strerror(code));
    }
    ::close(file);
    // Leaves an empty file holding the name until the creating save fills it.
    return true;
}

} // namespace

const std::vector<NewDocumentChoice>& newDocumentChoices()
{
    // Built once and kept for the whole run, so the returned reference stays valid. Extensions
    // carry no dot.
    static const std::vector<NewDocumentChoice> choices = {
        {NewDocumentKind::RichText, "Rich Text", "rtf"}, {NewDocumentKind::HTML, "HTML", "html"},
        {NewDocumentKind::LKText, "LK Text", "lktext"},  {NewDocumentKind::LKOutline, "LK Outline", "lkoutline"},
        {NewDocumentKind::Markdown, "Markdown", "md"},   {NewDocumentKind::TeX, "TeX", "tex"},
        {NewDocumentKind::TXT, "Plain Text", "txt"},
    };
    return choices;
}

KUIDocumentController::~KUIDocumentController() = default;

std::string KUIDocumentController::typeIdentifierForNewDocument(NewDocumentKind kind)
{
    switch (kind) {
    case NewDocumentKind::RichText: return documentStoreDocumentTypeForNewFiles(this);
    case NewDocumentKind::Template: return documentStoreDocumentTypeForNewTemplateFiles(this);
    case NewDocumentKind::LKText: return documentStoreDocumentTypeForLKTextFiles(this);
    case NewDocumentKind::HTML: return documentStoreDocumentTypeForHTMLFiles(this);
    case NewDocumentKind::LKOutline: return documentStoreDocumentTypeForLKOutlineFiles(this);
    case NewDocumentKind::Markdown: return documentStoreDocumentTypeForMarkdownFiles(this);
    case NewDocumentKind::TeX: return documentStoreDocumentTypeForTeXFiles(this);
    case NewDocumentKind::TXT: return documentStoreDocumentTypeForTXTFiles(this);
    case NewDocumentKind::PDF: return documentStoreDocumentTypeForPDFFiles(this);
    case NewDocumentKind::Ink: return documentStoreDocumentTypeForInkFiles(this);
    case NewDocumentKind::Pencil: return documentStoreDocumentTypeForPencilFiles(this);
    case NewDocumentKind::Sketch: return documentStoreDocumentTypeForSketchFiles(this);
    case NewDocumentKind::SketchDrawing: return documentStoreDocumentTypeForSketchDrawingFiles(this);
    case NewDocumentKind::Scribble: return documentStoreDocumentTypeForScribbleFiles(this);
    case NewDocumentKind::RichPDF: return documentStoreDocumentTypeForRichPDFFiles(this);
    }
    // Reached only when kind matches none of the cases; the caller then gets an empty identifier.
    return {};
}

std::string KUIDocumentController::documentRelativePath() const
{
    if (!document_)
        return {};
    std::string path = document_->fileURL().path();
    if (auto documents = KDSLocalDirectoryScope::userDocumentsDirectoryURL()) {
        // The closing slash keeps sibling folders apart: with "/home/a/Documents/",
        // "/home/a/Documents/Notes/x.rtf" gives "Notes/x.rtf", while "/home/a/Documents2/x.rtf"
        // does not match and is returned whole.
        std::string folder = documents->path() + "/";
        if (path.starts_with(folder))
            return path.substr(folder.size());
    }
    return path;
}

void KUIDocumentController::openDocumentAtURL(const fd::URL& url, DocumentCompletion completion)
{
    auto documentClass = documentClassForURL(url);
    // An empty factory and one that returns null are handled alike; the completion then runs
    // before this method returns.
    auto document = documentClass.make ? documentClass.make(url) : nullptr;
    if (!document) {
        if (completion)
            completion(nullptr, fd::Error{ErrorDomain, 1, "'" + url.path() + "': no document class for this file"});
        return;
    }
    // The capture keeps the new document alive while it is read. On failure document_ still holds
    // the earlier document.
    document->openWithCompletionHandler([this, document, completion](bool ok, const fd::Error& error) {
        if (ok)
            document_ = document;
        if (completion)
            completion(ok ? document : nullptr, error);
    });
}

void KUIDocumentController::newDocumentAtURL(NewDocumentKind kind, const fd::URL& url, DocumentCompletion completion)
{
    // Used by the early returns and by the save's callback, so an empty completion is checked in
    // one place.
    auto finish = [completion](std::shared_ptr<KUIDocument> document, const fd::Error& error) {
        if (completion)
            completion(std::move(document), error);
    };
    const std::string path = url.path();
    fd::Error error;
    auto documentClass = documentClassForURL(url);
    auto document = documentClass.make ? documentClass.make(url) : nullptr;
    if (!document)
        return finish(nullptr, fd::Error{ErrorDomain, 1, "'" + path + "': no document class for this file"});
    // Runs before the name is claimed, so a failure here leaves nothing on disk.
    if (!document->initWithContentsOfTemplateAtURL(std::nullopt, url, &error))
        return finish(nullptr, error);
    if (!claimNewFile(path, &error))
        return finish(nullptr, error);
    document->setFileType(typeIdentifierForNewDocument(kind));
    // Must be set before the save, because the saving thread reads it and blank contents may be
    // written only while it is true.
    document->setIsBeingCreated(true);
    setNewBlankDocument(true);
    document->saveToURL(url, UIDocumentSaveOperation::ForCreating,
                        [this, document, path, finish](bool ok, const fd::Error& saveError) {
                            // Done before the outcome is looked at, so without presentsEditors_
                            // the flag is cleared after a failed save too; with it, the flag stays
                            // true here.
                            if (!presentsEditors_)
                                setNewBlankDocument(false);
                            if (!ok) {
                                // This is the file claimed above, not one that was there before;
                                // removing it frees the name for another try. The caller gets the
                                // save's error, not one from the removal.
                                fd::removeItem(path, nullptr);
                                return finish(nullptr, saveError);
                            }
                            document_ = document;
                            finish(document, fd::Error{});
                        });
}

void KUIDocumentController::closeDocument(std::function<void(bool)> completion)
{
    auto document = document_;
    // Having nothing open counts as a successful close.
    if (!document) {
        if (completion)
            completion(true);
        return;
    }
    document->closeWithCompletionHandler([this, document, completion](bool ok) {
        // Another document may have become current while the close ran, so document_ is cleared
        // only if it is still this one. That happens even when ok is false, since the document
        // closes although its save failed.
        if (document_ == document)
            document_.reset();
        if (completion)
            completion(ok);
    });
}

} // namespace quill::platform::kestrin
