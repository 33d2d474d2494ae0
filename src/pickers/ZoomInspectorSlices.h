#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quill {

class TextDocument;
namespace editor {
class WebEditorController;
}
namespace platform::kestrin {
class KUIInspector;
}

// The "View" slice of the web editors' inspector: a small and a large "A" that zoom the
// document's text by 10 percent, between 50 and 350, and a well that shows the zoom and takes a
// typed one (held to the same range). The percent is the editor's applied one. Main thread only.
class DocumentContentsZoomInspectorSlice {
public:
    explicit DocumentContentsZoomInspectorSlice(editor::WebEditorController& editor);
    ~DocumentContentsZoomInspectorSlice();

    static std::string title();
    // The next percent after a step of `direction` (+1 larger, -1 smaller) from `current`.
    static std::int64_t steppedPercent(std::int64_t current, int direction);
    // A percent held between 50 and 350.
    static std::int64_t heldPercent(double percent);
    // The number in a typed well text (non-digits cut from both ends); 0 when there is none.
    static double typedNumber(const std::string& text);

    void updateInterfaceFromInspectedObjects(int reason);
    void zoomDecrease();
    void zoomIncrease();
    void zoomChanged(const std::string& text);
    const std::string& wellText() const { return well_; }
    // The slice's widget (made on first use; the inspector takes it).
    GtkWidget* widget();
    // While the well is being set from code (not typed).
    bool syncing() const { return syncing_; }

private:
    std::int64_t& percent();
    void apply(std::int64_t percent);
    std::weak_ptr<void> editor_;
    editor::WebEditorController* raw_;
    std::string well_;
    GtkWidget* box_ = nullptr;
    GtkWidget* entry_ = nullptr;
    bool syncing_ = false;
};

// The Markdown twin: the document's display scale, 0.25 to 3 in steps of 0.1, which the
// document passes to its Markdown editor's text.
class DocumentContentsZoomInspectorSliceMD {
public:
    explicit DocumentContentsZoomInspectorSliceMD(std::shared_ptr<TextDocument> document) : document_(std::move(document))
    {
        updateInterfaceFromInspectedObjects(1);
    }
    ~DocumentContentsZoomInspectorSliceMD();
    DocumentContentsZoomInspectorSliceMD(const DocumentContentsZoomInspectorSliceMD&) = delete;
    DocumentContentsZoomInspectorSliceMD& operator=(const DocumentContentsZoomInspectorSliceMD&) = delete;
    static double steppedScale(double scale, int direction);
    static double heldScale(double scale);
    void updateInterfaceFromInspectedObjects(int reason);
    void zoomDecrease();
    void zoomIncrease();
    void zoomChanged(const std::string& text);
    const std::string& wellText() const { return well_; }
    // The slice's widget (made on first use; the inspector takes it).
    GtkWidget* widget();
    bool syncing() const { return syncing_; }

private:
    double scale() const;
    std::weak_ptr<TextDocument> document_;
    std::string well_;
    GtkWidget* box_ = nullptr;
    GtkWidget* entry_ = nullptr;
    bool syncing_ = false;
};

// The web editor's "View" inspector (the zoom slice), pointing at `anchor`; a second call while
// it is shown closes it. It closes with its editor.
std::shared_ptr<platform::kestrin::KUIInspector> showViewInspector(editor::WebEditorController& editor, GtkWidget* anchor);

} // namespace quill
