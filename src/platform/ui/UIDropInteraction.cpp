/*
 * Turns a drop that GTK delivers into items and lets the delegate take or refuse it. The drop
 * handler queues the accepted formats that are on offer, and readNext reads them one at a time,
 * each finished read starting the next. Once the queue is empty, the bytes are grouped into item
 * providers and the delegate is asked about them through a session. GDK is then told the outcome,
 * even when the interaction has gone meanwhile. Requests for a type are matched by walking a small
 * table of parent types.
 */
#include "platform/ui/UIDropInteraction.h"
#include "platform/ui/Signals.h"

#include "platform/ui/Streams.h"
#include "platform/ui/UIPasteboard.h"

#include <algorithm>
#include <deque>

namespace quill::platform::ui {

namespace {

// One step up the type hierarchy. A type has at most one row, so its ancestors form a single
// chain, and a type without a row ends it.
struct Kind {
    const char* type;
    const char* parent;
};

// What each type identifier is a kind of.
constexpr Kind kKinds[] = {
    {UIPasteboardTypeHTML, UITypeIdentifierText},
    {UIPasteboardTypeRTF, UITypeIdentifierText},
    {UIPasteboardTypeUTF8PlainText, UITypeIdentifierPlainText},
    {UITypeIdentifierPlainText, UITypeIdentifierText},
    {UIPasteboardTypePNG, UITypeIdentifierImage},
    {UIPasteboardTypeJPEG, UITypeIdentifierImage},
    {UITypeIdentifierFileURL, UITypeIdentifierURL},
    {UITypeIdentifierText, UITypeIdentifierData},
    {UITypeIdentifierImage, UITypeIdentifierData},
};

constexpr const char* kURIList = "text/uri-list";

// Cancel and Forbidden both become 0, which tells GDK that the drop was not taken.
GdkDragAction dragAction(UIDropOperation operation)
{
    return operation == UIDropOperation::Copy ? GDK_ACTION_COPY
           : operation == UIDropOperation::Move ? GDK_ACTION_MOVE
                                                : GdkDragAction(0);
}

// The items of a drop: one for the content in its formats, one per file or link of a list.
std::vector<UIDragItem> itemsForContent(const std::vector<std::pair<std::string, foundation::Data>>& content)
{
    std::vector<UIDragItem> items;
    auto formats = std::make_shared<NSItemProvider>();
    // The first content for a type wins, so the order of the content matters and a later duplicate
    // is dropped.
    for (const auto& [mime, data] : content) {
        if (mime == kURIList)
            continue;
        std::string type = typeIdentifierForMimeType(mime);
        const auto& known = formats->registeredTypeIdentifiers();
        if (std::find(known.begin(), known.end(), type) == known.end()) // text/plain after its UTF-8 twin
            formats->registerData(type, data);
    }
    if (!formats->registeredTypeIdentifiers().empty())
        items.push_back({formats});
    for (const auto& [mime, data] : content) {
        if (mime != kURIList)
            continue;
        gchar** uris = g_uri_list_extract_uris(data.c_str());
        for (gchar** uri = uris; uri && *uri; ++uri) {
            auto provider = std::make_shared<NSItemProvider>();
            // A URI that is not a valid file URI gives null here and is kept as a link.
            if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
                // With no data passed, the type is guessed from the file name alone, and the file
                // is not opened.
                gchar* contentType = g_content_type_guess(path, nullptr, 0, nullptr);
                gchar* fileMime = contentType ? g_content_type_get_mime_type(contentType) : nullptr;
                foundation::URL url = foundation::URL::fileURLWithPath(path);
                // The content type goes in before the file URL, as loading takes the first match.
                // For a PNG file, a request for an image finds the first entry and one for a URL
                // finds the second.
                provider->registerFile(typeIdentifierForMimeType(fileMime ? fileMime : ""), url);
                provider->registerFile(UITypeIdentifierFileURL, url);
                g_free(fileMime);
                g_free(contentType);
                g_free(path);
            } else {
                provider->registerData(UITypeIdentifierURL, foundation::Data(std::string(*uri)));
            }
            items.push_back({provider});
        }
        g_strfreev(uris);
    }
    return items;
}

} // namespace

std::string typeIdentifierForMimeType(const std::string& mimeType)
{
    std::string mime;
    for (char c : mimeType)
        if (c != ' ')
            mime += g_ascii_tolower(c);
    // Exact matches come before the prefixes below, or text/html would end up as plain text.
    for (const char* type : {UIPasteboardTypeHTML, UIPasteboardTypeRTF, UIPasteboardTypeUTF8PlainText,
                             UIPasteboardTypePNG, UIPasteboardTypeJPEG})
        if (mimeTypeForPasteboardType(type) == mime)
            return type;
    if (mime == "application/rtf")
        return UIPasteboardTypeRTF;
    if (mime == "text/plain")
        return UIPasteboardTypeUTF8PlainText; // what this desktop writes
    if (mime.rfind("text/", 0) == 0)
        return UITypeIdentifierPlainText;
    if (mime.rfind("image/", 0) == 0)
        return UITypeIdentifierImage;
    return UITypeIdentifierData;
}

// Climbs from the type through its parents until it meets the one asked for, as in
// public.utf8-plain-text, public.plain-text, public.text, public.data. The table must not contain
// a cycle, or the loop would not end for a parent outside it.
bool typeIdentifierConformsTo(const std::string& type, const std::string& parent)
{
    std::string current = type;
    while (!current.empty()) {
        if (current == parent)
            return true;
        const Kind* kind = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const Kind& k) { return current == k.type; });
        current = kind == std::end(kKinds) ? "" : kind->parent;
    }
    return false;
}

// ---- Item provider -------------------------------------------------------------------------

void NSItemProvider::registerData(std::string type, foundation::Data data)
{
    // types_ and items_ run in parallel: index i of one belongs to index i of the other, so both
    // must grow together.
    types_.push_back(std::move(type));
    items_.push_back({std::move(data), std::nullopt});
}

// The bytes stay empty here; whoever loads the representation gets the URL and has to read the
// file.
void NSItemProvider::registerFile(std::string type, foundation::URL url)
{
    types_.push_back(std::move(type));
    items_.push_back({{}, std::move(url)});
}

bool NSItemProvider::hasItemConformingToTypeIdentifier(const std::string& type) const
{
    // The match goes upwards only: a provider with HTML answers for public.text, but one with just
    // public.text does not answer for HTML.
    return std::any_of(types_.begin(), types_.end(), [&](const std::string& t) { return typeIdentifierConformsTo(t, type); });
}

void NSItemProvider::loadItemForTypeIdentifier(const std::string& type,
                                               const std::function<void(std::optional<NSItemProviderItem>)>& completion) const
{
    // Registration order decides between several matches: with HTML before plain text, a request
    // for public.text gets the HTML.
    for (std::size_t i = 0; i < types_.size(); ++i)
        if (typeIdentifierConformsTo(types_[i], type)) {
            completion(items_[i]);
            return;
        }
    completion(std::nullopt);
}

// ---- Session -------------------------------------------------------------------------------

CGPoint UIDropSession::locationInView(const UIView* view) const
{
    return view_ ? view_->convertPoint(location_, view) : location_;
}

bool UIDropSession::hasItemsConformingToTypeIdentifiers(const std::vector<std::string>& types) const
{
    for (const auto& item : items_)
        for (const auto& type : types)
            if (item.itemProvider && item.itemProvider->hasItemConformingToTypeIdentifier(type))
                return true;
    return false;
}

// ---- Interaction ---------------------------------------------------------------------------

const std::vector<std::string>& UIDropInteraction::acceptedMimeTypes()
{
    // The order counts twice: formats are read in it, and the first one read for a type is the one
    // kept.
    static const std::vector<std::string> types = {
        "text/html", "text/rtf", "application/rtf", "text/plain;charset=utf-8", "text/plain", "image/png", "image/jpeg", kURIList,
    };
    return types;
}

// A drop being read, one format after the other, before the delegate sees it.
struct UIDropInteraction::Reading {
    // Weak, so that a slow read does not keep a removed interaction alive.
    std::weak_ptr<UIDropInteraction> interaction;
    GdkDrop* drop = nullptr;
    CGPoint point;
    std::deque<std::string> mimes;
    std::vector<std::pair<std::string, foundation::Data>> content;

    ~Reading()
    {
        if (drop)
            g_object_unref(drop);
    }
};

// The signal handlers hold this object as a raw pointer, so they have to be gone before it is.
UIDropInteraction::~UIDropInteraction() { didMoveToView(nullptr); }

void UIDropInteraction::didMoveToView(UIView* view)
{
    if (target_) {
        g_signal_handlers_disconnect_by_data(target_, this);
        gtk_widget_remove_controller(widget_, GTK_EVENT_CONTROLLER(target_));
        g_object_unref(target_);
        g_object_unref(widget_);
        target_ = nullptr;
        widget_ = nullptr;
    }
    if (!view)
        return;
    GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
    for (const std::string& mime : acceptedMimeTypes())
        gdk_content_formats_builder_add_mime_type(builder, mime.c_str());
    target_ = gtk_drop_target_async_new(gdk_content_formats_builder_free_to_formats(builder),
                                        GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    widget_ = GTK_WIDGET(g_object_ref(view->widget()));
    // Over the view a drop would be copied; whether it is taken is decided once it is read.
    auto offer = detail::signalHandler(+[](GtkDropTargetAsync*, GdkDrop*, double, double, gpointer) {
        return GDK_ACTION_COPY;
    });
    g_signal_connect(target_, "drag-enter", offer, this);
    g_signal_connect(target_, "drag-motion", offer, this);
    g_signal_connect(target_, "drop",
                     detail::signalHandler(+[](GtkDropTargetAsync*, GdkDrop* drop, double x, double y,
                                               UIDropInteraction* self) -> gboolean {
                         auto reading = std::make_shared<Reading>();
                         // weak_from_this is empty unless a shared_ptr owns the interaction, and
                         // the drop would then be cancelled.
                         reading->interaction = self->weak_from_this();
                         reading->drop = GDK_DROP(g_object_ref(drop));
                         CGPoint origin = self->view() ? self->view()->bounds().origin : CGPoint{};
                         // GTK counts from the widget's corner, the view from its bounds origin.
                         // With an origin of (0, 200), a drop at (10, 30) lands at (10, 230).
                         reading->point = {x + origin.x, y + origin.y};
                         GdkContentFormats* offered = gdk_drop_get_formats(drop);
                         for (const std::string& mime : acceptedMimeTypes())
                             if (gdk_content_formats_contain_mime_type(offered, mime.c_str()))
                                 reading->mimes.push_back(mime);
                         readNext(reading);
                         // TRUE takes on the duty to call gdk_drop_finish, which readNext does
                         // when the queue is empty.
                         return TRUE;
                     }),
                     this);
    if (captures_)
        gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target_), GTK_PHASE_CAPTURE);
    // Adding the controller hands one reference to the widget; this extra one keeps target_ valid
    // until the view changes.
    g_object_ref(target_);
    gtk_widget_add_controller(widget_, GTK_EVENT_CONTROLLER(target_));
}

// Takes one format off the queue per call and is called again from the callbacks, which keep the
// reading alive. An empty queue, at the start or the end, finishes the drop.
void UIDropInteraction::readNext(std::shared_ptr<Reading> reading)
{
    if (reading->mimes.empty()) {
        // With the interaction gone the drop is still finished, as cancelled, so that its source
        // is not left waiting.
        auto interaction = reading->interaction.lock();
        UIDropOperation operation =
            interaction ? interaction->performDropOfContent(reading->point, reading->content) : UIDropOperation::Cancel;
        gdk_drop_finish(reading->drop, dragAction(operation));
        return;
    }
    std::string mime = reading->mimes.front();
    reading->mimes.pop_front();
    const char* mimes[] = {mime.c_str(), nullptr};
    using Holder = std::pair<std::shared_ptr<Reading>, std::string>;
    gdk_drop_read_async(
        reading->drop, mimes, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back ownership of the holder made for this read, so both ways out free it.
            std::unique_ptr<Holder> holder(static_cast<Holder*>(data));
            GInputStream* stream = gdk_drop_read_finish(GDK_DROP(source), result, nullptr, nullptr);
            // A format that cannot be read is skipped; the others may still make a usable drop.
            if (!stream) {
                readNext(holder->first);
                return;
            }
            detail::readStreamAsync(stream, [reading = holder->first, mime = holder->second](std::optional<foundation::Data> data) {
                if (data)
                    reading->content.emplace_back(mime, std::move(*data));
                readNext(reading);
            });
            g_object_unref(stream);
        },
        new Holder(reading, mime));
}

UIDropOperation UIDropInteraction::performDropOfContent(CGPoint point,
                                                        const std::vector<std::pair<std::string, foundation::Data>>& content)
{
    UIView* view = this->view();
    std::vector<UIDragItem> items = itemsForContent(content);
    if (!view || !delegate_ || items.empty())
        return UIDropOperation::Cancel;
    auto keep = weak_from_this().lock(); // the delegate may remove the interaction
    UIDropSession session(std::move(items), view, point);
    if (!delegate_->dropInteractionCanHandleSession(*this, session))
        return UIDropOperation::Cancel;
    // Only copy or move goes on to perform the drop. A refusal is handed back as it came, so a
    // direct caller can tell Cancel from Forbidden.
    UIDropOperation operation = delegate_->dropInteractionSessionDidUpdate(*this, session).operation();
    if (operation != UIDropOperation::Copy && operation != UIDropOperation::Move)
        return operation;
    delegate_->dropInteractionPerformDrop(*this, session);
    return operation;
}

} // namespace quill::platform::ui
