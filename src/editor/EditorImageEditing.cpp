/*
 * Lets the user edit one picture of the page by laying an overlay over it. A tap creates the
 * overlay from the picture's place and size as the page reports them; the overlay's callbacks then
 * send moves and resizes back to the page, and menu commands run scripts on the picture. The
 * page's picture is found by the id that marks it as edited, one id for the rich-text page and
 * another for the LK pages. Ending the edit renames that id, so scripts that need it must run
 * earlier. overlay_, cropper_, initialPoint_ and wasEditingImage carry the state between calls.
 */
#include "editor/EditorInsertions.h"

#include "editor/ImageOverlay.h"
#include "editor/WebEditorController.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/ui/Localization.h"
#include "platform/ui/UIDevice.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIMenuController.h"
#include "platform/ui/UIPasteboard.h"
#include "rivlet/attachments/RVTextAttachment.h"

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Editing a picture of the page: the overlay laid over it, its moves and resizes applied to the
// page's picture, the picture menu and its commands.
namespace quill::editor {

namespace fd = platform::foundation;
namespace ui = platform::ui;
using ui::NSLocalizedString;

namespace {

// Prefix for queries about the edited picture on the rich-text page. The expression appended to it
// comes last in the script and so becomes the page's answer.
constexpr const char* TextElement = "var elem = document.getElementById('vellumix_555');";

// The page commands of the picture menu, per editor kind (rich text, LK).
struct ImageCommands {
    const char* remove;
    const char* left;
    const char* right;
    const char* center;
    const char* wrapLeft;
    const char* wrapRight;
    const char* wrapNone;
};

// The strings are matched to the fields by position: remove, left, right, center, then the three
// wraps. Two swapped strings would still compile and send the wrong command.
constexpr ImageCommands TextImageCommands{"deleteImage();", "leftImage();", "rightImage();", "centerImage();", "wrapLeftImage();",
                                          "wrapRightImage();", "wrapNoneImage();"};
// On the LK pages a wrap is the float style of the picture, and an alignment is the textAlign of
// its parent. The left and center scripts also clear the float themselves, while the right script
// floats the picture right.
constexpr ImageCommands LKImageCommands{
    "tinymce.activeEditor.selection.select('imageSelected_555');tinymce.activeEditor.execCommand('delete');",
    "tinymce.activeEditor.dom.setStyle('imageSelected_555', 'float', 'none'); tinymce.activeEditor.dom.setStyle(tinymce.activeEditor.getDoc().getElementById('imageSelected_555').parentNode, 'textAlign', 'left');",
    "tinymce.activeEditor.dom.setStyle('imageSelected_555', 'float', 'right');tinymce.activeEditor.dom.setStyle(tinymce.activeEditor.dom.get('imageSelected_555').parentNode, 'textAlign', 'right');",
    "tinymce.activeEditor.dom.setStyle('imageSelected_555', 'float', 'none'); tinymce.activeEditor.dom.setStyle(tinymce.activeEditor.getDoc().getElementById('imageSelected_555').parentNode, 'textAlign', 'center');",
    "tinymce.activeEditor.dom.setStyle('imageSelected_555', 'float', 'left');",
    "tinymce.activeEditor.dom.setStyle('imageSelected_555', 'float', 'right');",
    "tinymce.activeEditor.dom.setStyle('imageSelected_555', 'float', 'none');"};

// Every variant other than Text, so LKText as well as LKOutline, takes the LK commands.
const ImageCommands& imageCommandsFor(EditorVariant variant) { return variant == EditorVariant::Text ? TextImageCommands : LKImageCommands; }

// The reference point of a picture by its paragraph's alignment (nothing for another value).
std::optional<ui::CGPoint> referencePoint(const std::string& alignment, double x, double y, double width)
{
    // For a picture at (100, 50) that is 200 wide, left gives (110, 60), right gives (290, 60) and
    // center gives (200, 60).
    if (alignment == "left")
        return ui::CGPoint{x + 10, y + 10};
    if (alignment == "right")
        return ui::CGPoint{x + width - 10, y + 10};
    if (alignment == "center")
        return ui::CGPoint{x + width * 0.5, y + 10};
    // An empty or justified alignment ends here; callers then leave initialPoint_ as it was.
    return std::nullopt;
}

} // namespace

// Pairs of title and action name, in menu order. The titles are localization keys that
// showImageMenuAtPoint translates, and each action name must match one registered by
// registerImageActions. Border is offered on the rich-text page alone, and Edit only by the last
// list.
std::vector<std::pair<std::string, std::string>> EditorInsertions::imageMenuItems(EditorVariant variant)
{
    if (variant == EditorVariant::Text)
        return {{"Delete", "deleteImage:"}, {"Wrap Right", "wrapRightImage:"}, {"Wrap Left", "wrapLeftImage:"},
                {"No Wrap", "wrapNoneImage:"}, {"Crop", "cropImage:"}, {"Border", "borderImage:"},
                {"Left", "leftImage:"}, {"Right", "rightImage:"}, {"Center", "centerImage:"}};
    if (variant == EditorVariant::LKText)
        return {{"Delete", "deleteImage:"}, {"Wrap Right", "wrapRightImage:"}, {"Wrap Left", "wrapLeftImage:"},
                {"No Wrap", "wrapNoneImage:"}, {"Left", "leftImage:"}, {"Right", "rightImage:"},
                {"Center", "centerImage:"}, {"Crop", "cropImage:"}, {"Settings", "settingsImage:"}};
    return {{"Edit", "editImage:"}, {"Crop", "cropImage:"}, {"Settings", "settingsImage:"}, {"Delete", "deleteImage:"},
            {"Wrap Right", "wrapRightImage:"}, {"Wrap Left", "wrapLeftImage:"}, {"No Wrap", "wrapNoneImage:"},
            {"Left", "leftImage:"}, {"Right", "rightImage:"}, {"Center", "centerImage:"}};
}

// Binds the action names used by the menus to methods of this object. The names are matched as
// text, so the colon that some of them end with is part of the name. The three names without a
// colon all lead to removeImageEditing.
void EditorInsertions::registerImageActions()
{
    struct Action {
        const char* name;
        void (EditorInsertions::*run)();
    };
    static constexpr Action Actions[] = {
        {"deleteImage:", &EditorInsertions::deleteImage},       {"leftImage:", &EditorInsertions::leftImage},
        {"rightImage:", &EditorInsertions::rightImage},         {"centerImage:", &EditorInsertions::centerImage},
        {"wrapLeftImage:", &EditorInsertions::wrapLeftImage},   {"wrapRightImage:", &EditorInsertions::wrapRightImage},
        {"wrapNoneImage:", &EditorInsertions::wrapNoneImage},   {"editImage:", &EditorInsertions::editImage},
        {"cropImage:", &EditorInsertions::cropImage},           {"executeCropImage:", &EditorInsertions::executeCropImage},
        {"copyImage:", &EditorInsertions::copyImage},           {"settingsImage:", &EditorInsertions::settingsImage},
        {"removeImageEditing", &EditorInsertions::removeImageEditing}, {"removeResizableView", &EditorInsertions::removeImageEditing},
        // The crop frame's own menu keeps its "Cancel": it ends the crop as the editor's does.
        {"removeCropEditing", &EditorInsertions::removeImageEditing},
    };
    for (const auto& action : Actions) {
        auto run = action.run;
        editor_.registerAction(action.name, [this, run](const void*) { (this->*run)(); });
    }
    // Registered for the one variant whose menu offers Border; borderImage checks the variant
    // again.
    if (editor_.variant() == EditorVariant::Text)
        editor_.registerAction("borderImage:", [this](const void*) { borderImage(); });
}

// Reads the number at the start of the page's answer and ignores what follows, so "120px" gives
// 120. An answer without a number, or one that is NaN or infinite, gives 0, which callers cannot
// tell from a real zero. The value is also rounded to float precision.
double EditorInsertions::pageNumber(const std::string& script)
{
    std::string answer = pageAnswer(script);
    char* end = nullptr;
    double value = std::strtod(answer.c_str(), &end);
    return end != answer.c_str() && std::isfinite(value) ? static_cast<float>(value) : 0;
}

// Starts an edit for the tapped picture: asks the page where the picture is, builds the overlay
// around it, then shows the picture menu. The two kinds of page differ in their queries, in the
// overlay's margins and in where the overlay's picture comes from.
void EditorInsertions::delayedTapInImage()
{
    fd::cancelPreviousPerformRequests(this, "delayedTapInImage:", fd::Value());
    const bool lk = editor_.variant() != EditorVariant::Text;
    // On the rich-text page removeImageEditing sets wasEditingImage, so the next tap to arrive
    // here only clears the flag and opens no new overlay. Taps during a crop or without a document
    // are dropped too.
    if (cropper_ || wasEditingImage || !editor_.document()) {
        wasEditingImage = false;
        return;
    }
    if (auto view = editor_.webViewEditor())
        view->scrollView().setScrollEnabled(false);
    if (ui::UIDevice::currentDevice().userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Phone && editor_.isOrientationLandscape)
        return;
    auto host = editor_.webViewHost();
    // A tap while an overlay is still up replaces it, so two overlays never lie over the page
    // together.
    if (overlay_) {
        overlay_->removeFromSuperview();
        overlay_.reset();
    }

    if (lk) {
        // The size comes back as one text, such as "320,200", or as an empty text when the page
        // has none to give. The missing comma is what marks the failure.
        std::string size = pageAnswer("var s=tinymce.activeEditor.dom.getSize('imageSelected_555');s?s.w+','+s.h:''");
        auto comma = size.find(',');
        if (comma == std::string::npos)
            return;
        // atof stops at the comma, so the first call reads the width and the second, starting one
        // character after the comma, reads the height.
        double w = std::atof(size.c_str()), h = std::atof(size.c_str() + comma + 1);
        double left = pageNumber("tinymce.activeEditor.getDoc().getElementById('imageSelected_555').getBoundingClientRect().left");
        double top = pageNumber("tinymce.activeEditor.getDoc().getElementById('imageSelected_555').getBoundingClientRect().top");
        double height = host ? host->bounds().size.height : 0;
        // A top beyond the host's height is brought back into it by the remainder: 1500.7 with a
        // height of 600 gives 300. Without a host the height is 0, which skips the division and
        // keeps top as it is.
        double y = top > height && height > 0 ? std::fmod(std::floor(top), std::floor(height)) : top;
        // The overlay is 36 larger than the picture both ways: a 320 by 200 picture at (50, 80)
        // gets a 356 by 236 frame at (34, 68). userResizableViewDidMoveEditing uses the same 36,
        // 16 and 12, so these numbers must change together.
        overlay_ = std::make_shared<ImageOverlayView>(ui::CGRect{{left - 16, y - 12}, {w + 36, h + 36}}, "center");
    } else {
        // Reset first, so that a picture whose alignment has no reference point does not inherit
        // the point of the picture edited before it.
        initialPoint_ = {0, 0};
        std::string src = pageAnswer(std::string(TextElement) + "elem.src;");
        // The search is case-sensitive and looks anywhere in the address. A picture whose address
        // has neither text gets no overlay.
        if (src.find(".png") == std::string::npos && src.find(".jpg") == std::string::npos) {
            removeImageEditing();
            return;
        }
        double width = pageNumber(std::string(TextElement) + "elem.width");
        double height = pageNumber(std::string(TextElement) + "elem.height");
        double x = pageNumber(std::string(TextElement) + "elem.x");
        double y = pageNumber(std::string(TextElement) + "elem.y");
        std::string alignment = pageAnswer(std::string(TextElement) + "elem.parentNode.style.textAlign");
        // No inline alignment counts as left, both for the reference point and for the overlay.
        if (alignment.empty())
            alignment = "left";
        editor_.evaluateSynchronously(fd::format("hideImageAt(%f, %f)", x, y), WebEditorController::PageQueryTimeout);
        if (auto point = referencePoint(alignment, x, y, width))
            initialPoint_ = *point;
        overlay_ = std::make_shared<ImageOverlayView>(ui::CGRect{{x, y}, {width + 46, height + 46}},
                                                      alignment == "right" || alignment == "center" ? alignment : "left");
        // Only a file of the document's own picture folder is read.
        std::string name = src;
        for (auto at = name.find("///"); at != std::string::npos; at = name.find("///"))
            name.replace(at, 3, "//");
        name = fd::lastPathComponent(name);
        auto data = platform::kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL();
        // Unescaping comes after the last path component is taken, so an escaped slash can bring a
        // separator back: "a%2Fb.png" becomes "a/b.png". The check below refuses such a name. GLib
        // answers null for a malformed escape, which becomes an empty name and is refused as well.
        char* decoded = g_uri_unescape_string(name.c_str(), nullptr);
        name = decoded ? decoded : "";
        g_free(decoded);
        if (data && name != ".." && name != "." && !name.empty() && name.find('/') == std::string::npos)
            overlay_->setPictureFile(fd::format("%@/%@/%@", data->path(), imageFolderName(editor_.document()->fileURL().lastPathComponent()), name));
    }
    overlay_->setDelegate(this);
    if (host)
        host->addSubview(overlay_);
    overlay_->showEditingHandles();
    editor_.imageBeingEdited = true;
    showImageMenuAtPoint();
}

void EditorInsertions::showImageMenuTask()
{
    fd::cancelPreviousPerformRequests(this, "showImageMenuTask", fd::Value());
    showImageMenuAtPoint();
}

// Fills the shared menu with the variant's items and shows it at the overlay. A menu still waiting
// on the delay is cancelled first, so it does not open a second time. Nothing is shown without an
// overlay or while the document is closing.
void EditorInsertions::showImageMenuAtPoint()
{
    fd::cancelPreviousPerformRequests(this, "showImageMenuTask", fd::Value());
    if (!overlay_ || editor_.isClosingDocument())
        return;
    std::vector<ui::UIMenuItem> items;
    for (const auto& [title, action] : imageMenuItems(editor_.variant()))
        items.push_back({NSLocalizedString(title, ""), action});
    auto& menu = ui::UIMenuController::sharedMenuController();
    menu.setMenuItems(std::move(items));
    ui::CGRect frame = overlay_->frame();
    // The LK menu keeps clear of a larger area, 16 more on the left and right and 32 more below: a
    // 356 by 236 frame at (34, 68) becomes 388 by 268 at (18, 68).
    if (editor_.variant() != EditorVariant::Text)
        frame = {{frame.origin.x - 16, frame.origin.y}, {frame.size.width + 32, frame.size.height + 32}};
    if (auto view = editor_.webViewHost())
        menu.showMenuFromView(view, frame);
}

// Takes the crop frame away but leaves the edit running: the content and the dragging that
// cropImage switched off come back on the same overlay. It may be called without a cropper or an
// overlay.
void EditorInsertions::removeCropFrame()
{
    if (overlay_) {
        overlay_->setContentVisible(true);
        overlay_->setDragEnabled(true);
    }
    if (cropper_) {
        cropper_->removeFromSuperview();
        cropper_.reset();
    }
}

// Ends the edit on both sides, page and overlay. The crop frame goes first because it is a subview
// of the overlay. Without an overlay nothing more happens, so a repeated call does no harm.
void EditorInsertions::removeImageEditing()
{
    if (cropper_)
        removeCropFrame();
    if (!overlay_)
        return;
    // After this the picture no longer answers to its edited id, and scripts that look for that id
    // will not find it. Any command or query on the edited picture has to come before this call.
    if (editor_.variant() == EditorVariant::Text)
        editor_.evaluate("var element = document.getElementById('vellumix_555');element.style.opacity=1.0;element.id = 'vellumix_444';");
    else
        editor_.evaluate("tinymce.activeEditor.dom.setAttrib('imageSelected_555','id', 'imageUnSelected_444');");
    // The delegate is cleared before the overlay is let go, so an overlay that something else
    // still holds cannot call back into this object.
    overlay_->setDelegate(nullptr);
    overlay_->removeFromSuperview();
    overlay_.reset();
    editor_.imageBeingEdited = false;
    // Makes delayedTapInImage swallow the next tap; the LK pages do not set it.
    if (editor_.variant() == EditorVariant::Text)
        wasEditingImage = true;
    // Releases the scroll lock that delayedTapInImage set when the edit began.
    if (auto view = editor_.webViewEditor())
        view->scrollView().setScrollEnabled(true);
}

// Common end of the menu's page commands. The scripts run in the given order, each waited for up
// to the timeout, while the picture still has its edited id; only then does the edit end and the
// document become dirty.
void EditorInsertions::imageCommand(std::initializer_list<std::string_view> scripts)
{
    for (auto script : scripts)
        editor_.evaluateSynchronously(std::string(script), WebEditorController::PageQueryTimeout);
    removeImageEditing();
    editor_.documentIsDirty();
}

void EditorInsertions::deleteImage() { imageCommand({imageCommandsFor(editor_.variant()).remove}); }
void EditorInsertions::wrapLeftImage() { imageCommand({imageCommandsFor(editor_.variant()).wrapLeft}); }
void EditorInsertions::wrapRightImage() { imageCommand({imageCommandsFor(editor_.variant()).wrapRight}); }
void EditorInsertions::wrapNoneImage() { imageCommand({imageCommandsFor(editor_.variant()).wrapNone}); }

// The rich-text page needs the wrap cleared by a script of its own before the alignment is set.
// The LK script for left already includes clearing the float, so one script is enough there.
void EditorInsertions::leftImage()
{
    const auto& commands = imageCommandsFor(editor_.variant());
    if (editor_.variant() == EditorVariant::Text)
        imageCommand({commands.wrapNone, commands.left});
    else
        imageCommand({commands.left});
}

// On the rich-text page the wrap is cleared first, as for left. The LK script instead sets the
// float to right together with the parent's alignment.
void EditorInsertions::rightImage()
{
    const auto& commands = imageCommandsFor(editor_.variant());
    if (editor_.variant() == EditorVariant::Text)
        imageCommand({commands.wrapNone, commands.right});
    else
        imageCommand({commands.right});
}

void EditorInsertions::centerImage()
{
    const auto& commands = imageCommandsFor(editor_.variant());
    if (editor_.variant() == EditorVariant::Text)
        imageCommand({commands.wrapNone, commands.center});
    else
        imageCommand({commands.center});
}

// Hides the menu while the user drags; userResizableViewDidEndEditing brings it back. A callback
// from an overlay that has since been replaced is ignored.
void EditorInsertions::userResizableViewDidBeginEditing(ImageOverlayView& overlay)
{
    if (overlay_.get() != &overlay)
        return;
    ui::UIMenuController::sharedMenuController().hideMenu();
}

// Passes a drag on to the rich-text page as a move from initialPoint_ to the overlay's origin.
// initialPoint_ is not changed here; userResizableViewDidMoveEditing takes the new one from the
// page. On the LK pages a drag sends nothing from here.
void EditorInsertions::userResizableViewDidTranslate(ImageOverlayView& overlay)
{
    if (editor_.variant() != EditorVariant::Text)
        return;
    auto origin = overlay.frame().origin;
    editor_.evaluateSynchronously(fd::format("moveImageAtTo(%f, %f, %f, %f)", initialPoint_.x, initialPoint_.y, origin.x, origin.y),
                                  WebEditorController::PageQueryTimeout);
}

// Applies the overlay's new size to the page's picture, then seats the overlay again where the
// page has put the picture, since a new size can shift the layout around it.
void EditorInsertions::userResizableViewDidMoveEditing(ImageOverlayView& overlay)
{
    ui::CGRect frame = overlay.frame();
    if (editor_.variant() != EditorVariant::Text) {
        // Takes off the 36 that the overlay adds around the picture: a 256 by 186 frame sets the
        // picture to 220 by 150.
        editor_.evaluateSynchronously(fd::format("tinymce.activeEditor.dom.setStyle('imageSelected_555', 'width', '%fpx');tinymce.activeEditor.dom.setStyle('imageSelected_555', 'height', '%fpx');",
                                                 frame.size.width - 36, frame.size.height - 36),
                                      WebEditorController::PageQueryTimeout);
        double left = pageNumber("tinymce.activeEditor.getDoc().getElementById('imageSelected_555').getBoundingClientRect().left");
        double top = pageNumber("tinymce.activeEditor.getDoc().getElementById('imageSelected_555').getBoundingClientRect().top");
        overlay.setFrame({{left - 16, top - 12}, frame.size});
        editor_.documentIsDirty();
        return;
    }
    double x = pageNumber(std::string(TextElement) + "elem.x");
    double y = pageNumber(std::string(TextElement) + "elem.y");
    double width = pageNumber(std::string(TextElement) + "elem.width");
    std::string alignment = pageAnswer(std::string(TextElement) + "elem.parentNode.style.textAlign");
    // The next drag starts from where the picture is now. An alignment without a reference point
    // keeps the point already held.
    if (auto point = referencePoint(alignment, x, y, width))
        initialPoint_ = *point;
    // A picture nearer than 46 to the left edge is treated as standing at 46: x = 10 gives 46, x =
    // 80 stays 80. The overlay and the page's script get the same value.
    double seatedX = x <= 46 ? 46 : x;
    overlay.setFrame({{seatedX, y + 20}, frame.size});
    // The overlay's margins come off the size sent to the page: a 246 by 174 frame asks for a
    // picture of 226 by 150. The y sent is the picture's own, not the overlay's, which sits 20
    // lower.
    editor_.evaluate(fd::format("resizeImageAtTo(%f, %f, %f, %f);", seatedX, y, frame.size.width - 20, frame.size.height - 24));
    editor_.documentIsDirty();
}

// Shows the menu again 0.8 seconds after the last change. Each call cancels the one still waiting,
// so a quick series of drags brings up one menu, after the final drag.
void EditorInsertions::userResizableViewDidEndEditing(ImageOverlayView&)
{
    fd::cancelPreviousPerformRequests(this, "showImageMenuTask", fd::Value());
    // The delayed call can come after this object is gone. It holds a weak pointer to alive_ and
    // tests it before touching this, which works as long as nothing else keeps alive_ going.
    std::weak_ptr<bool> alive = alive_;
    fd::performAfterDelay(this, "showImageMenuTask", fd::Value(), 0.8, [alive, this] {
        if (!alive.expired())
            showImageMenuTask();
    });
}

} // namespace quill::editor

namespace quill::editor {

// The picture to crop: the overlay's (read from the document's folder) on the rich-text page;
// on the LK pages the page draws its picture at its shown size into a canvas and answers it as
// a data address.
std::shared_ptr<const platform::graphics::UIImage> EditorInsertions::pageImageForCrop()
{
    // Dereferences overlay_ without a test; cropImage, the caller, has already made sure there is
    // one.
    if (editor_.variant() == EditorVariant::Text)
        return overlay_->image();
    const double width = pageNumber("parseFloat(tinymce.activeEditor.dom.getStyle('imageSelected_555', 'width'));");
    const double height = pageNumber("parseFloat(tinymce.activeEditor.dom.getStyle('imageSelected_555', 'height'));");
    // The canvas has the picture's shown size, so the crop works on the pixels as displayed and
    // not on the file's full resolution. The call to toDataURL stands last because its value is
    // the script's answer.
    const std::string answer = pageAnswer(fd::format(
        "var img = tinymce.activeEditor.dom.get('imageSelected_555'); var c = document.createElement('CANVAS'); c.width = img.width; "
        "c.height = img.height; var ctx = c.getContext('2d');ctx.drawImage(img, 0, 0, %f,%f);  c.toDataURL();",
        width, height));
    // The base64 text follows the first comma. A canvas without area answers "data:,", which has
    // nothing after the comma and is refused here.
    const auto comma = answer.find(',');
    if (comma == std::string::npos || comma + 1 >= answer.size())
        return nullptr;
    auto bytes = fd::base64Decode(std::string_view(answer).substr(comma + 1));
    auto image = bytes ? platform::graphics::UIImage::imageWithData(*bytes) : nullptr;
    return image && image->hasPixels() ? image : nullptr;
}

// Puts a crop frame over the overlay and swaps the picture menu for Crop and Cancel. The picture
// is fetched before anything changes, so a failure leaves the overlay as it was. A second call
// during a crop does nothing.
void EditorInsertions::cropImage()
{
    if (!overlay_ || cropper_)
        return;
    auto image = pageImageForCrop();
    if (!image) {
        showHUDError(NSLocalizedString("The picture could not be read.", ""));
        return;
    }
    // The overlay stays as the crop frame's parent but stops showing its content and stops being
    // dragged, so that a drag works on the crop rectangle alone.
    overlay_->setEditingHandlesHidden(true);
    overlay_->setContentVisible(false);
    overlay_->setDragEnabled(false);
    cropper_ = std::make_shared<YCCropInterface>(overlay_->bounds(), image);
    cropper_->setShadowColor(platform::graphics::UIColor::colorWithRed(1, 0, 0, 0.6));
    cropper_->setBorderColor(platform::graphics::UIColor::colorWithRed(1, 0, 0, 1));
    overlay_->addSubview(cropper_);
    auto& menu = ui::UIMenuController::sharedMenuController();
    menu.hideMenu(); // (its observers may set items when it closes)
    // Both names for Cancel run removeImageEditing, so Cancel ends the whole edit and not just the
    // crop.
    menu.setMenuItems({{NSLocalizedString("Crop", ""), "executeCropImage:"},
                       {NSLocalizedString("Cancel", ""), editor_.variant() == EditorVariant::Text ? "removeImageEditing" : "removeResizableView"}});
    if (auto view = editor_.webViewHost())
        menu.showMenuFromView(view, overlay_->frame());
}

// Replaces the edited picture with the part inside the crop rectangle. The cropped image is taken
// before the frame is removed, as the frame is its source, and the page's picture gets the new
// size before the insertion.
void EditorInsertions::executeCropImage()
{
    if (!overlay_ || !cropper_)
        return;
    auto cropped = cropper_->getCroppedImage();
    if (!cropped) {
        // Nothing under the rectangle (a picture without pixels): the frame stays for another try.
        showHUDError(NSLocalizedString("The picture could not be cropped.", ""));
        return;
    }
    removeCropFrame();
    const double width = cropped->size().width, height = cropped->size().height;
    // The rich-text path leaves the edit open here: the overlay and the edited id are both still
    // in place when insertImage is called.
    if (editor_.variant() == EditorVariant::Text) {
        editor_.evaluateSynchronously(fd::format("var elem = document.getElementById('vellumix_555');elem.width=%f", width),
                                      WebEditorController::PageQueryTimeout);
        editor_.evaluateSynchronously(fd::format("var elem = document.getElementById('vellumix_555');elem.height=%f", height),
                                      WebEditorController::PageQueryTimeout);
        insertImage(cropped, true);
        return;
    }
    editor_.evaluateSynchronously(fd::format("tinymce.activeEditor.dom.setStyle('imageSelected_555', 'width', '%fpx');", width),
                                  WebEditorController::PageQueryTimeout);
    editor_.evaluateSynchronously(fd::format("tinymce.activeEditor.dom.setStyle('imageSelected_555', 'height', '%fpx');", height),
                                  WebEditorController::PageQueryTimeout);
    // The outline page keeps a sketch's data with the cropped picture. It is read while the
    // picture is still the edited one: once editing ends the picture has lost its edit mark.
    std::optional<std::string> sketch;
    // The attribute is tested before it is read, so a picture without a sketch leaves the optional
    // empty, distinct from a sketch whose data is an empty text.
    if (editor_.variant() == EditorVariant::LKOutline) {
        if (pageAnswer("var element = tinymce.activeEditor.getDoc().getElementById('imageSelected_555');element.hasAttribute('data-sketch');") == "true")
            sketch = pageAnswer("var element = tinymce.activeEditor.getDoc().getElementById('imageSelected_555');element.getAttribute('data-sketch');");
    }
    // The cropped picture goes where the edited one is: selected, the insertion replaces it.
    editor_.evaluateSynchronously("var ed=tinymce.activeEditor;var img=ed.dom.get('imageSelected_555');if(img)ed.selection.select(img);",
                                  WebEditorController::PageQueryTimeout);
    // Both the sketch query and the selection above find the picture by its edited id, so they
    // must stay ahead of this call.
    removeImageEditing();
    insertImage(cropped, sketch, true);
}

// Reads a picture from a base64 data address, a file address or an absolute path. Files must lie
// directly in the given folder. Any other address, such as a web one, leaves the path empty and
// gives nothing.
std::optional<fd::Data> EditorInsertions::pictureBytesAt(const std::string& address, const std::string& folder)
{
    if (address.rfind("data:", 0) == 0) {
        const auto comma = address.find(',');
        // The base64 mark has to stand before the comma: "data:image/png;base64,..." passes,
        // "data:text/plain,hi" does not.
        if (comma == std::string::npos || address.substr(0, comma).find(";base64") == std::string::npos)
            return std::nullopt;
        return fd::base64Decode(std::string_view(address).substr(comma + 1));
    }
    std::string path;
    if (address.rfind("file:", 0) == 0) {
        // GLib undoes the percent escapes and returns a new string that must be freed, or null
        // when the address is not a valid local one.
        char* local = g_filename_from_uri(address.c_str(), nullptr, nullptr);
        if (!local)
            return std::nullopt;
        path = local;
        g_free(local);
    } else if (!address.empty() && address[0] == '/') {
        path = address;
    }
    // The parent is compared as text with the folder: for "/d/pics", "/d/pics/a.png" passes and
    // "/d/pics/sub/a.png" does not. An empty folder refuses every file, while data addresses have
    // already been handled above.
    if (folder.empty() || path.empty() || fd::stringByDeletingLastPathComponent(path) != folder)
        return std::nullopt;
    // "/d/pics/.." also has "/d/pics" as its parent, so the name needs this test of its own.
    const std::string name = fd::lastPathComponent(path);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    return fd::readFile(path, nullptr);
}

namespace {

// Each pixel's alpha averaged over a square of `radius` around it, rows then columns.
void boxBlurAlpha(std::vector<float>& alpha, int width, int height, int radius)
{
    // Results are collected here and copied back after the line is done, because the running sum
    // still has to subtract old values that writing in place would have replaced.
    std::vector<float> line;
    // Blurs count lines of the given length. The at accessor maps line and position to a pixel, so
    // the same code serves rows and columns.
    auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            line.assign(static_cast<std::size_t>(length), 0);
            float sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += (k >= 0 && k < length) ? at(i, k) : 0;
            for (int j = 0; j < length; ++j) {
                line[static_cast<std::size_t>(j)] = sum / static_cast<float>(2 * radius + 1);
                // Moves the window by one: for j = 2 and radius 1, position 4 enters and position
                // 1 leaves. The work per pixel therefore does not grow with the radius.
                const int out = j - radius, in = j + radius + 1;
                sum += (in < length ? at(i, in) : 0) - (out >= 0 ? at(i, out) : 0);
            }
            for (int j = 0; j < length; ++j)
                at(i, j) = line[static_cast<std::size_t>(j)];
        }
    };
    pass(height, width, [&](int y, int x) -> float& { return alpha[static_cast<std::size_t>(y) * width + x]; });
    pass(width, height, [&](int x, int y) -> float& { return alpha[static_cast<std::size_t>(y) * width + x]; });
}

} // namespace

// Builds a new image with the picture inside a white frame over a soft shadow. The shadow is
// computed as plain alpha values, then cairo draws the picture and the frame on top of it. Gives
// null for a picture without pixels, for a result outside the size limits or when a surface cannot
// be made.
std::shared_ptr<const platform::graphics::UIImage> EditorInsertions::generatePhotoStackWithImage(const platform::graphics::UIImage& image)
{
    if (!image.hasPixels())
        return nullptr;
    const double scale = image.scale();
    const double pointWidth = image.size().width, pointHeight = image.size().height;
    // The canvas is 45 points larger each way, 25 of them before the picture and 20 after. A 200
    // by 100 point picture at scale 2 gives 490 by 290 pixels, with the picture's corner at (50,
    // 50).
    const int width = static_cast<int>(std::lround((pointWidth + 45) * scale)), height = static_cast<int>(std::lround((pointHeight + 45) * scale));
    // Tested before the buffers are allocated, since their sizes are computed from these two
    // numbers.
    if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(std::max(width, height)) > platform::graphics::UIImage::MaxPixelDimension)
        return nullptr;
    // The shadow: the framed picture's area, blurred (three box passes come near a blur of 10).
    const double frameX = 25 * scale, frameY = 25 * scale, frameW = pointWidth * scale, frameH = pointHeight * scale, stroke = 4 * scale;
    std::vector<float> shadow(static_cast<std::size_t>(width) * height, 0);
    // The area includes the outer half of the frame's line. In the example at scale 2 the rows run
    // from 42 to 257 and the columns from 42 to 457; the min and max keep them on the canvas.
    for (int y = std::max(0, static_cast<int>(frameY - stroke)); y < std::min(height, static_cast<int>(std::ceil(frameY + frameH + stroke))); ++y)
        for (int x = std::max(0, static_cast<int>(frameX - stroke)); x < std::min(width, static_cast<int>(std::ceil(frameX + frameW + stroke))); ++x)
            shadow[static_cast<std::size_t>(y) * width + x] = 1;
    // The radius follows the scale: 3 at scale 1, 7 at scale 2, and never less than 1.
    for (int i = 0; i < 3; ++i)
        boxBlurAlpha(shadow, width, height, std::max(1, static_cast<int>(std::lround(10 * scale / 3))));
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
    // Only alpha is written, so the shadow is black, at half strength: a full 1.0 becomes 128. The
    // clamp catches small rounding errors of the running sums.
    for (std::size_t i = 0; i < shadow.size(); ++i)
        rgba[4 * i + 3] = static_cast<std::uint8_t>(std::lround(std::clamp(shadow[i], 0.0f, 1.0f) * 0.5f * 255));
    auto canvas = platform::graphics::UIImage::imageWithPixels(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(rgba), scale);
    if (!canvas)
        return nullptr;
    // The picture over it, then the white frame stroked over the picture's edge.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image.pixelWidth()), static_cast<int>(image.pixelHeight()));
    std::shared_ptr<const platform::graphics::UIImage> result;
    // Cairo's create calls return a surface with an error status and not null, so the status is
    // what tells a failure, and both surfaces can be destroyed below in either case.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS) {
        auto fill = [](cairo_surface_t* target, const platform::graphics::UIImage& from) {
            // Cairo requires a flush before its pixels are touched directly and the mark_dirty
            // call after they have been written.
            cairo_surface_flush(target);
            unsigned char* rows = cairo_image_surface_get_data(target);
            const int stride = cairo_image_surface_get_stride(target);
            const std::uint8_t* p = from.pixels().data();
            for (std::uint32_t y = 0; y < from.pixelHeight(); ++y) {
                // Rows are found by cairo's stride, which may be larger than four bytes per pixel
                // times the width.
                auto* row = reinterpret_cast<std::uint32_t*>(rows + static_cast<std::size_t>(y) * stride);
                for (std::uint32_t x = 0; x < from.pixelWidth(); ++x, p += 4) {
                    const std::uint32_t a = p[3];
                    // Cairo's ARGB32 keeps alpha in the top byte and colours already multiplied by
                    // it, while the source bytes are plain RGBA. Adding 127 rounds to the nearest
                    // value: channel 200 at alpha 128 is stored as 100.
                    row[x] = (a << 24) | (((p[0] * a + 127) / 255) << 16) | (((p[1] * a + 127) / 255) << 8) | ((p[2] * a + 127) / 255);
                }
            }
            cairo_surface_mark_dirty(target);
        };
        fill(surface, *canvas);
        fill(picture, image);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_surface(cr, picture, frameX, frameY);
        cairo_rectangle(cr, frameX, frameY, frameW, frameH);
        cairo_fill(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        // The line is centred on the picture's edge. At scale 2 it is 16 pixels wide, 8 over the
        // picture and 8 outside, which matches the margin given to the shadow.
        cairo_set_line_width(cr, 8 * scale);
        cairo_rectangle(cr, frameX, frameY, frameW, frameH);
        cairo_stroke(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
        const unsigned char* rows = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(rows + static_cast<std::size_t>(y) * stride);
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = row[x], a = v >> 24;
                std::uint8_t* o = &out[(static_cast<std::size_t>(y) * width + x) * 4];
                // Divides the alpha out again, with rounding: 100 at alpha 128 gives 199, so a
                // half-transparent colour can come back one step off. Alpha 0 gives 0 and avoids a
                // division by zero.
                auto channel = [&](std::uint32_t c) { return static_cast<std::uint8_t>(a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0); };
                o[0] = channel((v >> 16) & 0xFF);
                o[1] = channel((v >> 8) & 0xFF);
                o[2] = channel(v & 0xFF);
                o[3] = static_cast<std::uint8_t>(a);
            }
        }
        result = platform::graphics::UIImage::imageWithPixels(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(out), scale);
    }
    cairo_surface_destroy(picture);
    cairo_surface_destroy(surface);
    return result;
}

// Puts the edited picture on the pasteboard. The script first restores the picture's opacity, then
// answers its address, from which pictureBytesAt gets the bytes. The edit ends whether or not the
// copy worked.
void EditorInsertions::copyImage()
{
    if (!overlay_)
        return;
    const bool lk = editor_.variant() != EditorVariant::Text;
    const std::string address = pageAnswer(lk ? "var element = document.getElementById('imageSelected_555');element.style.opacity=1.0;element.src;"
                                              : "var element = document.getElementById('vellumix_555');element.style.opacity=1.0;element.src;");
    // Stays empty without a document or a data folder, and then only a data address can be copied.
    std::string folder;
    auto data = platform::kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL();
    if (data && editor_.document())
        folder = fd::stringByAppendingPathComponent(data->path(), imageFolderName(editor_.document()->fileURL().lastPathComponent()));
    auto bytes = pictureBytesAt(address, folder);
    auto image = bytes ? platform::graphics::UIImage::imageWithData(*bytes) : nullptr;
    if (!image || !image->hasPixels()) {
        showHUDError(NSLocalizedString("The picture could not be copied.", ""));
    } else if (ui::isToolkitInitialized()) {
        ui::UIPasteboard::generalPasteboard().setImage(*image);
    }
    removeImageEditing();
    editor_.documentIsDirty();
}

// Replaces the picture with a framed copy made from the overlay's image. A missing image and a
// failed framing end in the same message, with the page and the edit left as they were.
void EditorInsertions::borderImage()
{
    if (!overlay_ || editor_.variant() != EditorVariant::Text)
        return;
    auto image = overlay_->image();
    auto framed = image ? generatePhotoStackWithImage(*image) : nullptr;
    if (!framed) {
        showHUDError(NSLocalizedString("The picture could not be read.", ""));
        return;
    }
    insertImage(framed, false);
}

// Opens TinyMCE's own picture dialog. The overlay is made transparent but not removed, so the edit
// goes on and the picture keeps its edited id.
void EditorInsertions::settingsImage()
{
    if (!overlay_ || editor_.variant() == EditorVariant::Text)
        return;
    overlay_->setAlpha(0);
    editor_.evaluateSynchronously("tinymce.activeEditor.execCommand('mceImage');", WebEditorController::PageQueryTimeout);
    editor_.documentIsDirty();
}

} // namespace quill::editor
