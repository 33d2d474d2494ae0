/*
 * Opens, saves, autosaves and closes a document. Reads and saves run on two serial background
 * queues and hand their results back to the main thread, which adjusts the change count, the
 * file's URL and the timer. The identity of the file last read or written is kept with its path
 * under a lock and passed to the next write, so that a change by another program can be noticed.
 * Work in progress holds the document by shared pointer, so documents must be owned by one.
 */
#include "platform/kestrin/KUIDocument.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace quill::platform::kestrin {

namespace fd = quill::platform::foundation;

namespace {

// The file a path names, its symbolic links followed; the path itself when it names nothing.
std::string resolvedLink(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    // Given no buffer, realpath allocates the result, which has to be released with free. It fails
    // on a dangling link, and the path is then used as it is.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

// One reading and one saving thread for every document: reads and saves run in the order
// they were asked, and never on the main thread.
fd::DispatchQueue& readingQueue()
{
    static auto queue = fd::DispatchQueue::serial("kestrin.document.reading");
    return *queue;
}

// Separate from the reading queue, so a long read does not hold up a save.
fd::DispatchQueue& savingQueue()
{
    static auto queue = fd::DispatchQueue::serial("kestrin.document.saving");
    return *queue;
}

} // namespace

KUIDocument::KUIDocument(fd::URL fileURL) : fileURL_(std::move(fileURL)) {}

KUIDocument::~KUIDocument()
{
    if (autosaveTimer_)
        autosaveTimer_->invalidate();
}

// The base version does not use the template; it only takes the URL to save to. A subclass that
// needs the template's contents has to read them itself.
bool KUIDocument::initWithContentsOfTemplateAtURL(const std::optional<fd::URL>&, const fd::URL& saveURL, fd::Error*)
{
    fileURL_ = saveURL;
    return true;
}

void KUIDocument::setDocumentViewController(std::shared_ptr<KUIDocumentViewController> controller)
{
    documentViewController_ = std::move(controller);
    // shared_from_this needs an existing shared owner, so this cannot be called from a
    // constructor.
    if (documentViewController_)
        documentViewController_->setDocument(shared_from_this());
}

bool KUIDocument::writeContents(const fd::Data& contents, const fd::URL& url, UIDocumentSaveOperation,
                                const std::optional<fd::URL>&, fd::Error* error)
{
    const std::string path = url.path();
    // The link's target is replaced, not the link, so a document opened through a link stays
    // linked.
    const std::string target = resolvedLink(path);
    fd::FileIdentity written;
    if (!fd::replaceFile(target, contents, fileIdentityFor(path), &written, error)) {
        // The error would speak of the link's target; the message is rewritten with the path the
        // document was opened by.
        if (error && error->code == ESTALE && target != path)
            error->message = fd::changedSinceOpenedMessage(path);
        return false;
    }
    // Keeps the identity of the file just written, under the path as given and not the link's
    // target. Otherwise the next save would pass on the identity of the file this one replaced.
    setFileIdentity(path, written);
    didWriteToURL(url);
    return true;
}

std::optional<fd::FileIdentity> KUIDocument::fileIdentity() const
{
    std::lock_guard lock(identityLock_);
    return fileIdentity_;
}

void KUIDocument::setFileIdentity(const std::string& path, std::optional<fd::FileIdentity> identity)
{
    std::lock_guard lock(identityLock_);
    identityPath_ = path;
    fileIdentity_ = identity;
}

// The identity counts only for the path it was taken from; saving to another path gets none and so
// has nothing to compare with.
std::optional<fd::FileIdentity> KUIDocument::fileIdentityFor(const std::string& path) const
{
    std::lock_guard lock(identityLock_);
    return identityPath_ == path ? fileIdentity_ : std::nullopt;
}

// Reads on the reading queue and calls the completion on the main thread. On success the change
// count starts from 0.
void KUIDocument::openWithCompletionHandler(Completion completion)
{
    auto self = shared_from_this();
    readingQueue().async([self, completion = std::move(completion)] {
        fd::Error error;
        bool ok = self->readChecked(&error);
        if (!ok && error.message.empty())
            error = fd::Error{"KUIDocument", 1, "The document \"" + self->fileURL_.lastPathComponent() + "\" could not be opened."};
        fd::dispatchAsyncMain([self, ok, error, completion] {
            if (ok)
                self->changeCount_ = 0;
            if (completion)
                completion(ok, error);
        });
    });
}

// Reads the file again when its identity changed during the read, three times at most, then fails
// with ESTALE. readFromURL may therefore run more than once in one opening and must replace what
// it read before.
bool KUIDocument::readChecked(fd::Error* error)
{
    const std::string path = fileURL_.path();
    // The identity before and after the read: the same means the read saw that file, unchanged.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto before = fd::identityOfRegularFile(path, error);
        if (!before)
            return false;
        if (!readFromURL(fileURL_, error))
            return false;
        // If the file has vanished by now, the empty identity does not match, and the next attempt
        // reports the reason.
        if (fd::identityOfRegularFile(path, nullptr) == before) {
            setFileIdentity(path, before);
            return true;
        }
    }
    return fd::fail(error, fd::FileErrorDomain, ESTALE, "'" + path + "': another program kept changing it while it was read");
}

void KUIDocument::saveToURL(const fd::URL& url, UIDocumentSaveOperation saveOperation, Completion completion)
{
    auto self = shared_from_this();
    // Taken when the save is asked for, so later changes stay counted: with 3 changes at the start
    // and 2 more during the save, 5 - 3 = 2 remain.
    const long long countAtStart = changeCount_;
    ++savesUnderWay_;
    fd::NotificationCenter::defaultCenter().postNotification(KUIDocumentSaveDidBeginNotification, this);
    savingQueue().async([self, url, saveOperation, countAtStart, completion = std::move(completion)] {
        fd::Error error;
        std::optional<fd::URL> original;
        // Where the document is kept now, if that file exists; a document not yet written has no
        // original to pass on.
        if (fd::fileExists(self->fileURL_.path()))
            original = self->fileURL_;
        bool ok = false;
        if (auto contents = self->contentsForType(self->fileType_, &error))
            ok = self->writeContents(*contents, url, saveOperation, original, &error);
        if (!ok && error.message.empty())
            error = fd::Error{"KUIDocument", 2, "The document \"" + url.lastPathComponent() + "\" could not be saved."};
        fd::dispatchAsyncMain([self, url, saveOperation, countAtStart, ok, error, completion] {
            --self->savesUnderWay_;
            if (ok) {
                // Saves queued behind each other each took the count of their start; the
                // contents of the later ones include the earlier ones' changes.
                self->changeCount_ = countAtStart > 0 ? std::max(0LL, self->changeCount_ - countAtStart) : self->changeCount_ - countAtStart;
                // Only a save that worked moves the document, so after a failure autosaves still
                // go to the old place.
                self->fileURL_ = url;
                if (saveOperation == UIDocumentSaveOperation::ForCreating)
                    self->isBeingCreated_ = false;
                if (self->documentViewController_)
                    self->documentViewController_->documentDidSave();
            }
            // Covers changes made during the save and saves that failed: what is still unsaved is
            // tried again after the autosave delay.
            if (self->hasUnsavedChanges())
                self->scheduleAutosave();
            fd::Dictionary info{{"success", ok}};
            if (!ok)
                info["error"] = error.message;
            fd::NotificationCenter::defaultCenter().postNotification(KUIDocumentSaveDidEndNotification, self.get(), std::move(info));
            if (completion)
                completion(ok, error);
        });
    });
}

void KUIDocument::autosaveWithCompletionHandler(Completion completion)
{
    // With nothing to write this counts as success, and the completion runs before the call
    // returns.
    if (!hasUnsavedChanges() || closed_) {
        if (completion)
            completion(true, fd::Error{});
        return;
    }
    saveToURL(fileURL_, UIDocumentSaveOperation::ForOverwriting, std::move(completion));
}

void KUIDocument::closeWithCompletionHandler(std::function<void(bool)> completion)
{
    if (closed_) {
        if (completion)
            completion(true);
        return;
    }
    if (documentViewController_)
        documentViewController_->documentWillClose();
    // Done after documentWillClose, since a change made there may have started the timer. Such a
    // change is also seen by the check below and saved.
    if (autosaveTimer_) {
        autosaveTimer_->invalidate();
        autosaveTimer_.reset();
    }
    auto self = shared_from_this();
    // The document closes even when the last save fails; the completion's false is how the caller
    // learns of it.
    auto finish = [self, completion](bool ok) {
        self->didClose();
        if (completion)
            completion(ok);
    };
    if (hasUnsavedChanges())
        saveToURL(fileURL_, UIDocumentSaveOperation::ForOverwriting, [finish](bool ok, const fd::Error&) { finish(ok); });
    else
        finish(true);
}

void KUIDocument::didClose()
{
    closed_ = true;
    // A failed closing save may have started the timer again just before its completion led here.
    if (autosaveTimer_) {
        autosaveTimer_->invalidate();
        autosaveTimer_.reset();
    }
}

// The count is signed: undoing a change that was already saved takes it from 0 to -1, and redoing
// it brings it back to 0.
void KUIDocument::updateChangeCount(UIDocumentChangeKind kind)
{
    switch (kind) {
    case UIDocumentChangeKind::Done:
    case UIDocumentChangeKind::Redone:
        ++changeCount_;
        break;
    case UIDocumentChangeKind::Undone:
        --changeCount_;
        break;
    case UIDocumentChangeKind::Cleared:
        changeCount_ = 0;
        break;
    }
    if (hasUnsavedChanges())
        scheduleAutosave();
}

void KUIDocument::scheduleAutosave()
{
    // A timer already running is left alone, so steady typing does not keep putting the autosave
    // off. Without a path there is nowhere to save.
    if (closed_ || fileURL_.path().empty() || (autosaveTimer_ && autosaveTimer_->isValid()))
        return;
    // Held weakly, so a waiting timer does not keep the document alive.
    std::weak_ptr<KUIDocument> weak = weak_from_this();
    autosaveTimer_ = fd::Timer::scheduledTimer(autosaveDelay_, false, [weak](fd::Timer&) {
        if (auto self = weak.lock()) {
            // Cleared before saving, so that a change or a failed save can start a new timer.
            self->autosaveTimer_.reset();
            self->autosaveWithCompletionHandler(nullptr);
        }
    });
}

} // namespace quill::platform::kestrin
