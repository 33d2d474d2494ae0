#include "document/AppController.h"
#include "document/TextDocument.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kestrin/KUIDocumentPickerViewController.h"
#include "platform/kestrin/KUIDocumentPreview.h"

#include <cairo.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// The browser's previews: snapshots of the open editor and of the PDF viewer, stored under the
// version of the file they show, and announced to the browser.
namespace quill {

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;

namespace {

constexpr const char* PreviewsUpdated = "KUIDocumentPreviewsUpdatedForFileItemNotification";

// Reads a PNG from bytes into a cairo surface; nullptr when they are not one.
cairo_surface_t* surfaceOfPNG(const fd::Data& png)
{
    struct Reader {
        const fd::Data* bytes;
        std::size_t at = 0;
    } reader{&png};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            if (r->bytes->size() - r->at < length)
                return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, r->bytes->data() + r->at, length);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

std::optional<fd::Data> pngOfSurface(cairo_surface_t* surface)
{
    fd::Data png;
    auto status = cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<fd::Data*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    return status == CAIRO_STATUS_SUCCESS ? std::optional(std::move(png)) : std::nullopt;
}

void cache(const std::optional<kestrin::KFFileEdit>& edit, const fd::Data& png)
{
    kestrin::KUIDocumentPreview::cachePreviewImages([&](const kestrin::KUIDocumentPreview::CacheCallback& callback) { callback(edit, png); });
}

} // namespace

std::string TextDocument::placeholderPreviewImageNameForFileURL(const fd::URL&, const std::string&)
{
    return "DocumentPreviewPlaceholderPenstroke.png";
}

void TextDocument::writePreviewsForDocument(TextDocument& document, std::function<void()> completionHandler)
{
    auto editor = document.documentViewController();
    document.setForPreviewGeneration(true);
    auto edit = kestrin::KFFileEdit::initWithFileURL(document.fileURL(), nullptr);
    std::optional<fd::Data> png;
    if (editor) {
        auto view = editor->view();
        view->layoutIfNeeded();
        png = view->snapshotPNGData();
    }
    // The mark only covers the snapshot: the editor goes back to its usual work.
    document.setForPreviewGeneration(false);
    if (png)
        cache(edit, *png);
    if (completionHandler)
        fd::RunLoop::main().perform(std::move(completionHandler));
}

void AppController::updatePreview(const kestrin::KDSFileItem* item)
{
    fd::NotificationCenter::defaultCenter().postNotification(PreviewsUpdated, item);
}

void AppController::generatePDFPreviewFromImage(const std::optional<fd::Data>& image, kestrin::KDSFileItem* item)
{
    if (!image || !item)
        return;
    cache(item->fileEdit, *image);
    updatePreview(item);
    kestrin::KUIDocumentPreview::populateCacheForFileItems({*item}, [] {});
}

void AppController::generatePreviewFromImage(const std::optional<fd::Data>& image, kestrin::KDSFileItem* item)
{
    if (!image || !item)
        return;
    fd::Error error;
    auto edit = kestrin::KFFileEdit::initWithFileURL(item->fileURL, &error);
    if (!edit)
        fd::NSLog("Error creating file edit from %@", item->fileURL.absoluteString());
    std::optional<kestrin::KFFileEdit> current;
    {
        std::lock_guard lock(previewLock_);
        item->fileEdit = edit;
        current = item->fileEdit;
    }
    auto copy = *item;
    auto png = *image;
    fd::RunLoop::main().perform([this, item, copy, png, current] {
        cache(current, png);
        fd::performAfterDelay(this, "updatePreview:", fd::Value(), 0.3, [this, item] { updatePreview(item); });
        kestrin::KUIDocumentPreview::populateCacheForFileItems({copy}, [] {});
    });
}

void AppController::generatePreviewFromImage(const std::optional<fd::Data>& image)
{
    auto* picker = currentDocumentPicker();
    auto* scope = picker ? picker->selectedScopeViewController() : nullptr;
    if (!scope || !image || !scope->lastOpenedFileItem())
        return;
    // The scope keeps its last opened item; the preview is made for that item's own copy.
    auto item = std::make_shared<kestrin::KDSFileItem>(*scope->lastOpenedFileItem());
    generatePreviewFromImage(image, item.get());
    fd::RunLoop::main().perform([item, scope] {
        if (scope->lastOpenedFileItem() && scope->lastOpenedFileItem()->fileURL == item->fileURL)
            scope->setLastOpenedFileItem(*item);
    });
}

std::optional<fd::Data> AppController::imageWithImage(const fd::Data& image, platform::graphics::Size size)
{
    cairo_surface_t* source = surfaceOfPNG(image);
    int width = std::max(1, int(std::lround(size.width)));
    int height = std::max(1, int(std::lround(size.height)));
    if (!source || width > 16384 || height > 16384) {
        if (source)
            cairo_surface_destroy(source);
        return std::nullopt;
    }
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(target);
    cairo_save(cr);
    cairo_scale(cr, double(width) / std::max(1, cairo_image_surface_get_width(source)),
                double(height) / std::max(1, cairo_image_surface_get_height(source)));
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 1);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_stroke(cr);
    cairo_destroy(cr);
    auto png = pngOfSurface(target);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    return png;
}

void AppController::pdfViewerDidClose(kestrin::KUIPDFViewController& viewer)
{
    if (!isDocumentPDFPreview) {
        gchar* folder = g_dir_make_tmp("quill-preview-XXXXXX", nullptr);
        if (folder) {
            std::string path = std::string(folder) + "/page.png";
            int width = std::max(1, gtk_widget_get_width(viewer.pageView()));
            if (viewer.writePageSnapshotToPNG(path, width, nullptr))
                generatePreviewFromImage(fd::readFile(path, nullptr));
            g_remove(path.c_str());
            g_rmdir(folder);
            g_free(folder);
        }
    }
    isDocumentPDFPreview = false;
    if (auto* picker = currentDocumentPicker())
        if (auto* scope = picker->selectedScopeViewController())
            scope->nonRTFDocumentViewControllerDismissed();
}

} // namespace quill
