#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileSaving.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/kestrin/KUIDocumentViewController.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quill::platform::kestrin {

// Posted on the main thread (object: the document) as a save begins and when it has ended;
// the end carries "success" (a bool) and, after a failure, "error" (the reason).
inline constexpr const char* KUIDocumentSaveDidBeginNotification = "KUIDocumentSaveDidBeginNotification";
inline constexpr const char* KUIDocumentSaveDidEndNotification = "KUIDocumentSaveDidEndNotification";

enum class UIDocumentSaveOperation { ForCreating = 0, ForOverwriting = 1 };
enum class UIDocumentChangeKind { Done = 0, Undone = 1, Redone = 2, Cleared = 3 };

// The framework's document: it reads its file on a reading thread, makes and writes its
// contents on a saving thread (never the main thread), counts changes, autosaves on the main
// run loop and closes in order. Subclasses give the contents (`readFromURL`,
// `contentsForType`).
//
// Threads: the public operations are called on the main thread; completions run on the main
// thread. `readFromURL` runs on the reading thread and `contentsForType` and `writeContents`
// on the saving thread; they reach the main thread only by synchronous hops, so the main
// thread must keep its run loop turning until a completion has run.
class KUIDocument : public std::enable_shared_from_this<KUIDocument> {
public:
    using Completion = std::function<void(bool success, const foundation::Error& error)>;

    // Seconds from the first unsaved change to the autosave.
    static constexpr double DefaultAutosaveDelay = 5.0;

    explicit KUIDocument(foundation::URL fileURL);
    virtual ~KUIDocument();
    KUIDocument(const KUIDocument&) = delete;
    KUIDocument& operator=(const KUIDocument&) = delete;

    // A document to be saved to `saveURL`, made from a template or, without one, empty. The
    // base only takes the URL; it never fails.
    virtual bool initWithContentsOfTemplateAtURL(const std::optional<foundation::URL>& templateURL,
                                                 const foundation::URL& saveURL, foundation::Error* error);

    const foundation::URL& fileURL() const { return fileURL_; }
    const std::string& fileType() const { return fileType_; }
    void setFileType(std::string type) { fileType_ = std::move(type); }

    // Set by the framework's new-document path until the creating save has succeeded: only
    // such a document may be written with blank contents.
    bool isBeingCreated() const { return isBeingCreated_.load(); }
    void setIsBeingCreated(bool creating) { isBeingCreated_ = creating; }

    bool forPreviewGeneration() const { return forPreviewGeneration_; }
    void setForPreviewGeneration(bool preview) { forPreviewGeneration_ = preview; }

    std::shared_ptr<KUIDocumentViewController> documentViewController() const { return documentViewController_; }
    // Keeps `controller` and sets its document.
    void setDocumentViewController(std::shared_ptr<KUIDocumentViewController> controller);

    // --- Contents: the subclass's part.
    virtual bool readFromURL(const foundation::URL& url, foundation::Error* error) = 0;
    virtual std::optional<foundation::Data> contentsForType(const std::string& typeName, foundation::Error* error) = 0;
    // Writes the contents to the file (see foundation::replaceFile: the old file stays whole
    // until the new one is complete, and keeps its permissions, owner, attributes and other
    // names), then reports `didWriteToURL`. A symbolic link is written through, so it stays a
    // link. The file this document last read or wrote is written only while it is still that
    // file: one that another program changed since is left as it is, and the save fails with
    // "changed by another program since it was opened".
    virtual bool writeContents(const foundation::Data& contents, const foundation::URL& url, UIDocumentSaveOperation saveOperation,
                               const std::optional<foundation::URL>& originalContentsURL, foundation::Error* error);
    virtual void didWriteToURL(const foundation::URL& url) { (void)url; }

    // --- Life cycle.
    // Reads the file on the reading thread. Unsaved changes are forgotten on success. Only a
    // regular file is read (a folder, a pipe or a device is refused); a file that changes while
    // it is read is read again.
    void openWithCompletionHandler(Completion completion);
    // Makes the contents and writes them on the saving thread. Saves run one at a time in the
    // order asked. On success the changes counted when the save began are cleared (changes
    // made meanwhile stay unsaved) and the view controller hears `documentDidSave`.
    void saveToURL(const foundation::URL& url, UIDocumentSaveOperation saveOperation, Completion completion);
    // Saves over the file when there are unsaved changes; else completes at once with success.
    void autosaveWithCompletionHandler(Completion completion);
    // The close: the view controller hears `documentWillClose`, unsaved changes are saved,
    // then `didClose` runs and the completion gets whether the save (if any) succeeded. The
    // document is closed even when that save failed.
    void closeWithCompletionHandler(std::function<void(bool success)> completion);
    // Called by the close, after the framework's own close work. Subclasses call the base.
    virtual void didClose();
    bool isClosed() const { return closed_; }

    // --- Changes.
    void updateChangeCount(UIDocumentChangeKind kind);
    bool hasUnsavedChanges() const { return changeCount_ != 0; }
    double autosaveDelay() const { return autosaveDelay_; }
    void setAutosaveDelay(double seconds) { autosaveDelay_ = seconds; }
    bool isSaving() const { return savesUnderWay_ > 0; }

    // The identity of the file as this document last read or wrote it; nothing before.
    std::optional<foundation::FileIdentity> fileIdentity() const;

private:
    void scheduleAutosave();
    // `readFromURL` on a regular file that stayed the same while it was read; records its identity.
    bool readChecked(foundation::Error* error);

    void setFileIdentity(const std::string& path, std::optional<foundation::FileIdentity> identity);
    // The identity recorded for `path`, when the document last read or wrote that file.
    std::optional<foundation::FileIdentity> fileIdentityFor(const std::string& path) const;

    foundation::URL fileURL_;
    // Set on the reading and saving threads.
    mutable std::mutex identityLock_;
    std::string identityPath_;
    std::optional<foundation::FileIdentity> fileIdentity_;
    std::string fileType_;
    std::atomic<bool> isBeingCreated_ = false; // read on the saving thread
    bool forPreviewGeneration_ = false;
    bool closed_ = false;
    std::shared_ptr<KUIDocumentViewController> documentViewController_;

    // Main thread only.
    long long changeCount_ = 0;
    int savesUnderWay_ = 0;
    double autosaveDelay_ = DefaultAutosaveDelay;
    std::shared_ptr<foundation::Timer> autosaveTimer_;
};

} // namespace quill::platform::kestrin
