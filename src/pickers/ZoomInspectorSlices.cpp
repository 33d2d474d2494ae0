/*
 * Lets the user step or type a document's zoom, and shows the result in a text well. The web slice
 * works in whole percent stored in the editor, while the Markdown twin works in a scale factor
 * stored in the document; both share one widget builder and one parser for typed text. A button or
 * Return computes a value held to the slice's range, stores it, then rewrites the well from what
 * was stored. At the end, a registry keyed by editor address keeps one inspector per web editor,
 * reused between openings and removed when the editor closes.
 */
#include "pickers/ZoomInspectorSlices.h"

#include "document/TextDocument.h"
#include "editor/WebEditorController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/kestrin/KUIInspector.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Signals.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

namespace quill {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

void logUnparsable(const std::string& text)
{
    // The message names the text with its non-digits cut, as it was read.
    fd::NSLog("Unable to parse zoom well text '%@'", text);
}

// Cuts only what stands before the first digit and after the last, so "Zoom 150%" gives "150" and
// "-50" gives "50", while "1.5" keeps its point. Text without digits gives an empty string.
std::string trimmedToDigits(const std::string& text)
{
    auto first = std::find_if(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
    auto last = std::find_if(text.rbegin(), text.rend(), [](unsigned char c) { return std::isdigit(c); }).base();
    return first < last ? std::string(first, last) : std::string();
}

} // namespace

namespace {

// The slice's look, shared by both twins: its title, a small and a large "A" and the well
// between them. The buttons and Return in the well call the given steps.
struct ZoomSliceWidgets {
    GtkWidget* box = nullptr;
    GtkWidget* entry = nullptr;
};

// A template because the twins share method names: `Slice` must offer `zoomDecrease`,
// `zoomIncrease`, `zoomChanged` and `syncing`. The slice travels as plain signal data, which gives
// the widgets no ownership of it.
template <typename Slice>
ZoomSliceWidgets makeZoomSliceWidgets(Slice* slice, const std::string& well)
{
    ZoomSliceWidgets made;
    made.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* heading = gtk_label_new(DocumentContentsZoomInspectorSlice::title().c_str());
    gtk_widget_add_css_class(heading, "heading");
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    auto button = [&](const char* markup, void (*clicked)(GtkButton*, Slice*)) {
        GtkWidget* b = gtk_button_new();
        GtkWidget* label = gtk_label_new(nullptr);
        gtk_label_set_markup(GTK_LABEL(label), markup);
        gtk_button_set_child(GTK_BUTTON(b), label);
        gtk_widget_set_size_request(b, 56, 48);
        g_signal_connect(b, "clicked", ui::detail::signalHandler(clicked), slice);
        return b;
    };
    GtkWidget* smaller = button("<span font_weight='bold' size='14pt' foreground='#0078FF'>A</span>", +[](GtkButton*, Slice* self) { self->zoomDecrease(); });
    GtkWidget* larger = button("<span font_weight='bold' size='32pt' foreground='#0078FF'>A</span>", +[](GtkButton*, Slice* self) { self->zoomIncrease(); });
    // Both buttons show just "A", so a screen reader needs these labels to tell them apart.
    gtk_accessible_update_property(GTK_ACCESSIBLE(smaller), GTK_ACCESSIBLE_PROPERTY_LABEL, ui::NSLocalizedString("Smaller Text", "").c_str(), -1);
    gtk_accessible_update_property(GTK_ACCESSIBLE(larger), GTK_ACCESSIBLE_PROPERTY_LABEL, ui::NSLocalizedString("Larger Text", "").c_str(), -1);
    // Filled with an empty string to leave only the words before the number, which the entry
    // beside it shows.
    GtkWidget* label = gtk_label_new(fd::format(ui::NSLocalizedString("Zoom: %@", ""), std::string()).c_str());
    made.entry = gtk_entry_new();
    // Only a hint to the input method: other characters can still arrive, and the well's own text
    // ends in "%", so the handler has to parse what it gets.
    gtk_entry_set_input_purpose(GTK_ENTRY(made.entry), GTK_INPUT_PURPOSE_DIGITS);
    gtk_editable_set_width_chars(GTK_EDITABLE(made.entry), 6);
    gtk_editable_set_text(GTK_EDITABLE(made.entry), well.c_str());
    // The unary plus turns the lambda into a plain function pointer, the form a C signal callback
    // takes.
    g_signal_connect(made.entry, "activate", ui::detail::signalHandler(+[](GtkEntry* entry, Slice* self) {
                         if (!self->syncing())
                             self->zoomChanged(gtk_editable_get_text(GTK_EDITABLE(entry)));
                     }),
                     slice);
    gtk_box_append(GTK_BOX(row), smaller);
    gtk_box_append(GTK_BOX(row), label);
    gtk_box_append(GTK_BOX(row), made.entry);
    gtk_box_append(GTK_BOX(row), larger);
    gtk_box_append(GTK_BOX(made.box), heading);
    gtk_box_append(GTK_BOX(made.box), row);
    return made;
}

// Shows `well` in the entry without it counting as typed.
void showWell(GtkWidget* entry, const std::string& well, bool& syncing)
{
    // There is no entry until `widget()` has run; the text waits in `well_`, from which the entry
    // is first filled.
    if (!entry)
        return;
    syncing = true;
    gtk_editable_set_text(GTK_EDITABLE(entry), well.c_str());
    syncing = false;
}

} // namespace

// ---- The web slice -------------------------------------------------------------------------------

DocumentContentsZoomInspectorSlice::DocumentContentsZoomInspectorSlice(editor::WebEditorController& editor)
    : editor_(std::static_pointer_cast<void>(editor.shared_from_this())), raw_(&editor)
{
    // Fills `well_` before any widget exists, and turns an unset zoom of 0 into 100.
    updateInterfaceFromInspectedObjects(1);
}

DocumentContentsZoomInspectorSlice::~DocumentContentsZoomInspectorSlice()
{
    if (box_)
        g_signal_handlers_disconnect_by_data(entry_, this);
}

std::string DocumentContentsZoomInspectorSlice::title() { return ui::localizedStringForKey("View", "View", "Inspectors"); }

// Rounds to thousandths before the cast cuts the fraction, so 109.99999 becomes 110 and not 109,
// while 72.9 becomes 72. Clamping before the cast also keeps huge values within the integer's
// range.
std::int64_t DocumentContentsZoomInspectorSlice::heldPercent(double percent)
{
    if (!std::isfinite(percent))
        return 100;
    percent = std::round(percent * 1000) / 1000;
    return static_cast<std::int64_t>(std::clamp(percent, 50.0, 350.0));
}

// Moves by ten percentage points: 120 goes up to (1200 + 100) / 10 = 130. At the ends the result
// is held, so 345 goes up to 350 and 50 stays at 50 going down. A zoom of 0 counts as unset and
// gives 100.
std::int64_t DocumentContentsZoomInspectorSlice::steppedPercent(std::int64_t current, int direction)
{
    if (current == 0)
        return 100;
    double next = std::round(static_cast<double>(current) * 10 + (direction > 0 ? 100 : -100)) / 10;
    if (next == 0)
        return 100;
    return heldPercent(next);
}

double DocumentContentsZoomInspectorSlice::typedNumber(const std::string& text)
{
    std::string digits = trimmedToDigits(text);
    // No digits gives 0, which callers take as unparsable. Text over 12 characters after trimming
    // isn't parsed but becomes 1e12, which the callers' clamps bring down to their upper limit.
    if (digits.empty() || digits.size() > 12)
        return digits.empty() ? 0 : 1e12;
    return std::strtod(digits.c_str(), nullptr);
}

// A reference into the editor, so writing to it changes the stored zoom. It goes through the raw
// pointer, so check `editor_` for expiry before calling.
std::int64_t& DocumentContentsZoomInspectorSlice::percent() { return raw_->documentTextZoomPercentSlot(); }

void DocumentContentsZoomInspectorSlice::updateInterfaceFromInspectedObjects(int reason)
{
    if (editor_.expired())
        return;
    // Reason 0 resets the stored zoom to 100. Otherwise the stored value is left alone even when
    // it's out of range: 400 stays stored while the well shows "350%".
    auto& current = percent();
    if (reason == 0 || current == 0)
        current = 100;
    well_ = fd::format("%ld%%", static_cast<long>(heldPercent(static_cast<double>(current))));
    showWell(entry_, well_, syncing_);
}

// Expects a value already held to the range, as it stores it unchecked. The last step rewrites the
// well, so a typed "150" comes back as "150%".
void DocumentContentsZoomInspectorSlice::apply(std::int64_t value)
{
    if (editor_.expired() || raw_->receivedDocumentDidClose())
        return;
    percent() = value;
    raw_->documentViewZoomModified(static_cast<double>(value));
    updateInterfaceFromInspectedObjects(1);
}

void DocumentContentsZoomInspectorSlice::zoomDecrease()
{
    if (!editor_.expired())
        apply(steppedPercent(percent(), -1));
}

void DocumentContentsZoomInspectorSlice::zoomIncrease()
{
    if (!editor_.expired())
        apply(steppedPercent(percent(), +1));
}

void DocumentContentsZoomInspectorSlice::zoomChanged(const std::string& text)
{
    double typed = typedNumber(text);
    // The minus sign is lost in trimming, so this catches text without digits and plain zeros, not
    // negative numbers.
    if (typed <= 0) {
        logUnparsable(trimmedToDigits(text).empty() ? text : trimmedToDigits(text));
        updateInterfaceFromInspectedObjects(0);
        return;
    }
    // A typed zoom is held to the range the buttons keep.
    apply(heldPercent(typed));
}


GtkWidget* DocumentContentsZoomInspectorSlice::widget()
{
    // Built on first use and then reused; later calls return the same box.
    if (!box_) {
        auto made = makeZoomSliceWidgets(this, well_);
        box_ = made.box;
        entry_ = made.entry;
    }
    return box_;
}

// ---- The Markdown twin ---------------------------------------------------------------------------

double DocumentContentsZoomInspectorSliceMD::heldScale(double scale) { return std::isfinite(scale) ? std::clamp(scale, 0.25, 3.0) : 1; }

// Steps by a tenth and lands on whole tenths: 1.0 goes up to 1.1, and 0.25 goes up to round(3.5) /
// 10 = 0.4. Going down from 0.25 gives 0.2, which is held at 0.25.
double DocumentContentsZoomInspectorSliceMD::steppedScale(double scale, int direction)
{
    return heldScale(std::round(scale * 10 + (direction > 0 ? 1 : -1)) / 10);
}

// Falls back to 1 when the document is gone or its scale isn't positive, so the well then reads
// "100%".
double DocumentContentsZoomInspectorSliceMD::scale() const
{
    auto document = document_.lock();
    return document && document->scale() > 0 ? document->scale() : 1;
}

DocumentContentsZoomInspectorSliceMD::~DocumentContentsZoomInspectorSliceMD()
{
    if (entry_)
        g_signal_handlers_disconnect_by_data(entry_, this);
}

void DocumentContentsZoomInspectorSliceMD::updateInterfaceFromInspectedObjects(int)
{
    // Rounded, not cut, because 0.29 * 100 falls just under 29 in floating point and would show as
    // 28%.
    well_ = fd::format("%ld%%", static_cast<long>(std::lround(scale() * 100)));
    showWell(entry_, well_, syncing_);
}

GtkWidget* DocumentContentsZoomInspectorSliceMD::widget()
{
    if (!box_) {
        auto made = makeZoomSliceWidgets(this, well_);
        box_ = made.box;
        entry_ = made.entry;
    }
    return box_;
}

void DocumentContentsZoomInspectorSliceMD::zoomDecrease()
{
    if (auto document = document_.lock())
        document->setScale(steppedScale(scale(), -1));
    updateInterfaceFromInspectedObjects(1);
}

void DocumentContentsZoomInspectorSliceMD::zoomIncrease()
{
    if (auto document = document_.lock())
        document->setScale(steppedScale(scale(), +1));
    updateInterfaceFromInspectedObjects(1);
}

void DocumentContentsZoomInspectorSliceMD::zoomChanged(const std::string& text)
{
    double typed = DocumentContentsZoomInspectorSlice::typedNumber(text);
    // Unlike the web slice, this twin ignores the reason passed on, so unparsable text leaves the
    // scale alone and the well returns to the current zoom.
    if (typed <= 0) {
        logUnparsable(text);
        updateInterfaceFromInspectedObjects(0);
        return;
    }
    // Typed text is in percent: "150" becomes 1.5, and "10" becomes 0.1, held at 0.25, so the well
    // then shows "25%".
    if (auto document = document_.lock())
        document->setScale(heldScale(typed / 100));
    updateInterfaceFromInspectedObjects(1);
}

// ---- The View inspector ----------------------------------------------------------------------------

namespace {
// The weak pointer tells whether the entry still belongs to the editor now living at its key's
// address.
struct ViewInspector {
    std::weak_ptr<ui::UIResponder> editor;
    std::shared_ptr<platform::kestrin::KUIInspector> inspector;
    std::unique_ptr<DocumentContentsZoomInspectorSlice> slice;
};
std::map<const void*, ViewInspector>& viewInspectors()
{
    static std::map<const void*, ViewInspector> inspectors;
    return inspectors;
}
} // namespace

std::shared_ptr<platform::kestrin::KUIInspector> showViewInspector(editor::WebEditorController& editor, GtkWidget* anchor)
{
    if (editor.receivedDocumentDidClose())
        return nullptr;
    // Creates an empty entry on the first call. Its weak pointer is empty too, so the check below
    // also sets up new entries.
    auto& entry = viewInspectors()[&editor];
    // An entry left by an editor that went without closing, whose address this one now has, goes.
    if (entry.editor.lock().get() != &editor) {
        if (entry.inspector) {
            entry.inspector->onDismiss = nullptr;
            entry.inspector->dismiss();
            entry.inspector->detach();
        }
        entry = ViewInspector{};
        entry.editor = editor.weak_from_this();
    }
    if (entry.inspector && entry.inspector->isVisible()) {
        entry.inspector->dismiss(); // a second tap closes it
        return entry.inspector;
    }
    // Runs after the toggle test above, so a visible inspector is closed by that branch and not
    // reopened here.
    editor.dismissAllPopover();
    if (!entry.inspector) {
        entry.slice = std::make_unique<DocumentContentsZoomInspectorSlice>(editor);
        entry.inspector = std::make_shared<platform::kestrin::KUIInspector>();
        entry.inspector->addPane(DocumentContentsZoomInspectorSlice::title(), {entry.slice->widget()});
        // The registry is static and owns the inspector, so a shared pointer in this callback
        // would keep the editor alive.
        std::weak_ptr<ui::UIResponder> weak = editor.weak_from_this();
        entry.inspector->onDismiss = [weak] {
            if (auto self = std::static_pointer_cast<editor::WebEditorController>(weak.lock()))
                self->isAnyInspectorOrMenuVisible = false;
        };
        // The inspector and its slice go with the editor.
        const void* key = &editor;
        // Added once per inspector, when it's built. The key serves only for lookup and isn't
        // dereferenced. `onDismiss` is cleared first so that the dismissal doesn't call back into
        // the closing editor, and the erase comes last because it ends `found`.
        editor.menus().addCloseHandler([key] {
            auto found = viewInspectors().find(key);
            if (found == viewInspectors().end())
                return;
            found->second.inspector->onDismiss = nullptr;
            found->second.inspector->dismiss();
            found->second.inspector->detach();
            viewInspectors().erase(found);
        });
    }
    // The slice is reused between openings, and the zoom may have changed since the last one.
    entry.slice->updateInterfaceFromInspectedObjects(1);
    editor.isAnyInspectorOrMenuVisible = true;
    entry.inspector->presentFromWidget(anchor, 300);
    return entry.inspector;
}

} // namespace quill
