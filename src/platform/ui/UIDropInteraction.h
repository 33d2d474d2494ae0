#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/URL.h"
#include "platform/ui/UIView.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quill::platform::ui {

// Type identifiers of dropped content beyond the pasteboard's own (UIPasteboard.h).
inline constexpr const char* UITypeIdentifierText = "public.text";
inline constexpr const char* UITypeIdentifierPlainText = "public.plain-text";
inline constexpr const char* UITypeIdentifierImage = "public.image";
inline constexpr const char* UITypeIdentifierURL = "public.url";
inline constexpr const char* UITypeIdentifierFileURL = "public.file-url";
inline constexpr const char* UITypeIdentifierData = "public.data";

// The type identifier of a MIME type (text/html: public.html, image/jpeg: public.jpeg ...), or
// of a file's content type; "public.data" for anything else.
std::string typeIdentifierForMimeType(const std::string& mimeType);
// Whether `type` is `parent` or a kind of it: public.html and public.rtf are text,
// public.utf8-plain-text is plain text and text, PNG and JPEG are images, a file URL is a URL.
bool typeIdentifierConformsTo(const std::string& type, const std::string& parent);

// One representation of a dropped item: its bytes, or the file it is.
struct NSItemProviderItem {
    foundation::Data data;
    std::optional<foundation::URL> fileURL;
};

// What a dropped item offers: representations by type identifier, in the order offered.
class NSItemProvider {
public:
    void registerData(std::string type, foundation::Data data);
    void registerFile(std::string type, foundation::URL url);

    const std::vector<std::string>& registeredTypeIdentifiers() const { return types_; }
    bool hasItemConformingToTypeIdentifier(const std::string& type) const;
    // Calls `completion` with the first representation that conforms to `type` (nullopt when
    // there is none). Everything was read when the item was dropped: it answers at once.
    void loadItemForTypeIdentifier(const std::string& type,
                                   const std::function<void(std::optional<NSItemProviderItem>)>& completion) const;

private:
    std::vector<std::string> types_;
    std::vector<NSItemProviderItem> items_;
};

struct UIDragItem {
    std::shared_ptr<NSItemProvider> itemProvider;
};

// A drop: its items and where it lands.
class UIDropSession {
public:
    UIDropSession(std::vector<UIDragItem> items, const UIView* view, CGPoint location)
        : items_(std::move(items)), view_(view), location_(location)
    {
    }
    const std::vector<UIDragItem>& items() const { return items_; }
    CGPoint locationInView(const UIView* view) const;
    bool hasItemsConformingToTypeIdentifiers(const std::vector<std::string>& types) const;

private:
    std::vector<UIDragItem> items_;
    const UIView* view_;
    CGPoint location_;
};

enum class UIDropOperation { Cancel = 0, Forbidden = 1, Copy = 2, Move = 3 };

class UIDropProposal {
public:
    explicit UIDropProposal(UIDropOperation operation) : operation_(operation) {}
    UIDropOperation operation() const { return operation_; }

private:
    UIDropOperation operation_;
};

class UIDropInteraction;

class UIDropInteractionDelegate {
public:
    virtual ~UIDropInteractionDelegate() = default;
    virtual bool dropInteractionCanHandleSession(UIDropInteraction&, const UIDropSession&) { return true; }
    // Copy or move takes the drop; without an answer the drop is cancelled.
    virtual UIDropProposal dropInteractionSessionDidUpdate(UIDropInteraction&, const UIDropSession&)
    {
        return UIDropProposal(UIDropOperation::Cancel);
    }
    virtual void dropInteractionPerformDrop(UIDropInteraction&, const UIDropSession&) {}
};

// Drops onto a view (a GtkDropTargetAsync on its widget). What is dropped is read in every
// format understood (HTML, RTF, text, PNG, JPEG, a list of files or links), and then the
// delegate is asked: can it handle the session, which operation (did-update), and performs the
// drop. The other formats' content becomes one item with a representation per format; each
// file of a file list becomes an item of its own (its type from its content, and its file URL),
// each other link an item with its URL. Add it to the view with `addInteraction`.
class UIDropInteraction : public UIInteraction, public std::enable_shared_from_this<UIDropInteraction> {
public:
    // Not owned: the delegate outlives the interaction.
    explicit UIDropInteraction(UIDropInteractionDelegate* delegate) : delegate_(delegate) {}
    ~UIDropInteraction() override;

    UIDropInteractionDelegate* delegate() const { return delegate_; }

    // The MIME types read from a drop, in the order their representations are offered.
    static const std::vector<std::string>& acceptedMimeTypes();

    // Handles content dropped at `point` of the view (MIME type and bytes per format), as a
    // drop that GTK delivered is handled once it is read. Answers the operation done: Cancel
    // or Forbidden when the drop was refused.
    UIDropOperation performDropOfContent(CGPoint point, const std::vector<std::pair<std::string, foundation::Data>>& content);

    GtkDropTargetAsync* dropTarget() const { return target_; }
    // Whether the view sees a drop before the widgets inside it (the capture phase), so that a
    // child with a drop target of its own (a web view) does not take it. Set before adding.
    void setCapturesBeforeChildren(bool captures) { captures_ = captures; }

protected:
    void didMoveToView(UIView* view) override;

private:
    struct Reading;
    static void readNext(std::shared_ptr<Reading> reading);

    UIDropInteractionDelegate* delegate_;
    GtkDropTargetAsync* target_ = nullptr;
    GtkWidget* widget_ = nullptr;
    bool captures_ = false;
};

} // namespace quill::platform::ui
