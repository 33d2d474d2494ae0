#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/kestrin/KUIDocument.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quill::platform::kestrin {

// The document class the application answers for a URL: its name and how to make one.
struct DocumentClass {
    std::string name;
    std::function<std::shared_ptr<KUIDocument>(const foundation::URL& url)> make;
};

// The kinds of file the framework creates; each has a hook that answers its type identifier.
enum class NewDocumentKind {
    RichText, Template, LKText, HTML, LKOutline, Markdown, TeX, TXT, PDF, Ink, Pencil, Sketch, SketchDrawing, Scribble, RichPDF,
};

// The kinds the document browser offers to create (those the application edits), in its order,
// with their names and file extensions.
struct NewDocumentChoice {
    NewDocumentKind kind;
    const char* title;
    const char* extension;
};
const std::vector<NewDocumentChoice>& newDocumentChoices();

// The framework's documents without windows: it opens, creates and closes documents and asks
// the application's hooks (overridden by the application) what to make. The document
// application controller adds the windows on top; the shell's commands use this part alone,
// so that they need nothing of the window system. Main thread only; completions run on the
// main thread.
class KUIDocumentController {
public:
    KUIDocumentController() = default;
    virtual ~KUIDocumentController();
    KUIDocumentController(const KUIDocumentController&) = delete;
    KUIDocumentController& operator=(const KUIDocumentController&) = delete;

    // --- The application's hooks.
    virtual DocumentClass documentClassForURL(const foundation::URL& url) = 0;
    // Type identifiers of new files; `caller` is the framework object asking, unused here.
    virtual std::string documentStoreDocumentTypeForNewFiles(const void* caller) = 0;
    virtual std::string documentStoreDocumentTypeForNewTemplateFiles(const void* caller) = 0;
    virtual std::string documentStoreDocumentTypeForLKTextFiles(const void* caller) = 0;
    virtual std::string documentStoreDocumentTypeForHTMLFiles(const void* caller) = 0;
    virtual std::string documentStoreDocumentTypeForLKOutlineFiles(const void* caller) = 0;
    virtual std::string documentStoreDocumentTypeForMarkdownFiles(const void* caller) = 0;
    virtual std::string documentStoreDocumentTypeForTeXFiles(const void* caller) = 0;
    virtual std::string documentStoreDocumentTypeForTXTFiles(const void* caller) = 0;
    virtual std::string documentStoreDocumentTypeForPDFFiles(const void* caller) = 0;
    virtual std::string documentStoreDocumentTypeForInkFiles(const void* caller) = 0;
    virtual std::string documentStoreDocumentTypeForPencilFiles(const void* caller) = 0;
    virtual std::string documentStoreDocumentTypeForSketchFiles(const void* caller) = 0;
    virtual std::string documentStoreDocumentTypeForSketchDrawingFiles(const void* caller) = 0;
    virtual std::string documentStoreDocumentTypeForScribbleFiles(const void* caller) = 0;
    virtual std::string documentStoreDocumentTypeForRichPDFFiles(const void* caller) = 0;

    // The type identifier the hooks give a kind of new file.
    std::string typeIdentifierForNewDocument(NewDocumentKind kind);

    // --- Documents.
    // The open document (with windows: the one whose window was used last), or nullptr.
    std::shared_ptr<KUIDocument> document() const { return document_; }
    void setDocument(std::shared_ptr<KUIDocument> document) { document_ = std::move(document); }
    // The open document's path relative to the user's documents folder (else its full path).
    std::string documentRelativePath() const;

    // Opens the file at `url` as the document the hooks name; on success it becomes the open
    // document.
    using DocumentCompletion = std::function<void(std::shared_ptr<KUIDocument> document, const foundation::Error& error)>;
    void openDocumentAtURL(const foundation::URL& url, DocumentCompletion completion);
    // Creates a new blank document of `kind` at `url` and saves it for the first time. Refuses
    // a URL where anything exists (a dangling link included); a failed creation leaves nothing
    // behind. The setting `isNewBlankDocument` is on from creation until the editor's page is
    // ready; with no editor to present (`presentsEditors` false) it is turned off again once
    // the document is saved.
    void newDocumentAtURL(NewDocumentKind kind, const foundation::URL& url, DocumentCompletion completion);
    // Closes the open document (see KUIDocument::closeWithCompletionHandler).
    virtual void closeDocument(std::function<void(bool success)> completion);

    bool presentsEditors() const { return presentsEditors_; }
    void setPresentsEditors(bool presents) { presentsEditors_ = presents; }

protected:
    std::shared_ptr<KUIDocument> document_;
    bool presentsEditors_ = false;
};

} // namespace quill::platform::kestrin
