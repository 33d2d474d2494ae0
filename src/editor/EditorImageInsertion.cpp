/*
 * Takes a picture from a chosen file through decoding and scaling into the page. A path answered
 * to attachImage() goes to insertImageFromFile(), which decodes it, then to imagePicked(), which
 * fits it to the editor's width, and last to insertImage(), which writes the markup. There the
 * editor's variant decides the form: the Text variant saves a PNG file and refers to its path,
 * while the others carry JPEG bytes inside the markup. With overlay_ set, the Text variant
 * replaces the edited picture instead of adding one. A file that cannot be read, encoded or saved
 * is reported through showHUDError().
 */
#include "editor/EditorInsertions.h"

#include "editor/WebEditorController.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/UIImage.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/ui/Localization.h"
#include "platform/ui/PictureFileChooser.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIView.h"
#include "rivlet/attachments/RVTextAttachment.h"

#include <gtk/gtk.h>

#include <algorithm>

// Pictures into the editors: the picture options, the file chooser that stands for the photo
// library, and the insertion as a file (rich text) or as JPEG data (LK).
namespace quill::editor {

namespace fd = platform::foundation;
namespace ui = platform::ui;
using platform::graphics::UIImage;
using ui::NSLocalizedString;

namespace {

// Takes font, size, extra style, path, width and height, in the same order as the right-to-left
// form, so one fd::format() call serves both. The script runs as it stands, so the values must
// already be escaped for a single-quoted string.
constexpr const char* TextImageLeftToRight =
    "document.execCommand('insertHTML','false','<div style=\"font-family:%@;text-align:center;font-size: %dpx; %@;\"><br><img id=\"vellumix_555\"  src=\"%@\" width=\"%fpx\" height=\"%fpx\"></div><div style=\"text-align:left;\"></div>');centerImage();";
constexpr const char* TextImageRightToLeft =
    "document.execCommand('insertHTML','false','<div style=\"direction:rtl;text-align:center;font-family:%@;font-size: %dpx; %@;\"><br><img id=\"vellumix_555\"  src=\"%@\"  width=\"%fpx\" height=\"%fpx\"></div>')";
// The LK fragments are bare HTML with no command around them. insertImage() fills one in, escapes
// the result as a whole and only then places it in the insertHTML command, so the quotes here need
// no script escaping.
constexpr const char* LKTextImageLeftToRight =
    "<p></p><p style=\"text-align:center;\"><img id=\"imageSelected_555\" contenteditable=false src=\"data:image/jpeg;base64,%@\" style=\"width:%fpx;height:%fpx\"></p><p style=\"text-align:left;\"></p>";
constexpr const char* LKTextImageRightToLeft =
    "<p></p><p style=\"text-align:center;\"><img id=\"imageSelected_555\" src=\"data:image/jpeg;base64,%@\" style=\"width:%fpx;height:%fpx\"></p><p style=\"text-align:right;\"></p>";
constexpr const char* LKOutlineImageLeftToRight =
    "<p></p><p style=\"text-align:center;\"><img id=\"imageSelected_555\" contenteditable=false src=\"data:image/jpeg;base64,%@\" style=\"width:%fpx;height:%fpx\" ></p><p style=\"text-align:left;\"></p>";
constexpr const char* LKOutlineImageRightToLeft =
    "<p></p><p style=\"text-align:center;\"><img id=\"imageSelected_555\" contenteditable=false src=\"data:image/jpeg;base64,%@\" style=\"width:%fpx;height:%fpx\" ></p><p style=\"text-align:right;\"></p>";
// The doubled percent sign comes out as one, giving "width:100%". A sketch fills the line, so the
// arguments are the base64 text and the sketch's data, with no width or height.
constexpr const char* LKOutlineSketchLeftToRight =
    "<p></p><p style=\"text-align:center;\"><img id=\"imageSelected_555\" contenteditable=false src=\"data:image/jpeg;base64,%@\" style=\"width:100%%;\" data-sketch=\"%@\"></p><p style=\"text-align:left;\"></p>";
constexpr const char* LKOutlineSketchRightToLeft =
    "<p></p><p style=\"text-align:center;\"><img id=\"imageSelected_555\" contenteditable=false src=\"data:image/jpeg;base64,%@\" style=\"width:100%%;\" data-sketch=\"%@\"></p><p style=\"text-align:right;\"></p>";

// One chooser serves all editors in the process. It starts empty, which sends attachImage() to the
// toolkit's dialog, and the returned reference is what setImageFileChooser() assigns to.
EditorInsertions::ImageFileChooser& imageFileChooser()
{
    static EditorInsertions::ImageFileChooser chooser;
    return chooser;
}

} // namespace

void EditorInsertions::setImageFileChooser(ImageFileChooser chooser) { imageFileChooser() = std::move(chooser); }

// A picture is halved when both sides are above 200: 800 by 600 is shown at 400 by 300, while 800
// by 150 and 200 by 200 keep their size. This changes the size told to the page, not the pixels
// that are stored.
EditorInsertions::ImageSize EditorInsertions::displayedImageSize(double width, double height)
{
    if (width > 200 && height > 200)
        return {width * 50 / 100, height * 50 / 100};
    return {width, height};
}

// Gives a bare name and creates nothing. With A and B as fresh UUIDs, the first try is
// "image-A.png"; if that is taken, the next is "image-A-1-B.png", then "image-A-2-C.png". After
// 2000 tries the last name is returned even if it is taken, so insertImage() checks the path again
// before it writes.
std::string EditorInsertions::newImageFileName(const std::string& folder)
{
    auto named = [](std::string name) {
        std::replace(name.begin(), name.end(), ' ', '-');
        return name;
    };
    std::string first = named(fd::format("%@-%@.png", "image", fd::uuidString()));
    if (!fd::fileExists(fd::stringByAppendingPathComponent(folder, first)))
        return first;
    const std::string stem = fd::stringByDeletingPathExtension(first);
    std::string name;
    for (int counter = 1; counter <= 2000; ++counter) {
        name = named(fd::format("%@-%d-%@.png", stem, counter, fd::uuidString()));
        if (!fd::fileExists(fd::stringByAppendingPathComponent(folder, name)))
            break;
    }
    return name;
}

void EditorInsertions::imageOptionSelected(int option)
{
    switch (option) {
    case 0:
        attachImage();
        break;
    case 1:
        takePhoto(); // the camera permission check passes: there is no camera to ask about
        break;
    case 2:
        editor_.removeCustomKeyboard(); // no sketch tool here; no comment opens either
        break;
    case 3:
        insertNewAnnotation();
        break;
    case 4:
        insertNewFootnote();
        break;
    case 5:
        insertFootnoteTable();
        break;
    default:
        break;
    }
    editor_.documentIsDirty();
}

// One callback serves both the installed chooser and the toolkit's dialog. The picture arrives
// through it, possibly after this method has returned.
void EditorInsertions::attachImage()
{
    std::weak_ptr<bool> alive = alive_;
    auto answer = [alive, this](std::optional<std::string> path) {
        if (alive.expired())
            return;
        // No path means that nothing was chosen. The Text variant then puts the saved caret back,
        // as imagePicked() does when there is a picture.
        if (!path) {
            if (editor_.variant() == EditorVariant::Text)
                editor_.evaluateSynchronously("restoreCaretSelection ();", WebEditorController::PageQueryTimeout);
            return;
        }
        insertImageFromFile(*path);
    };
    // The installed chooser is tried before the toolkit check, so it also works without a display.
    if (imageFileChooser()) {
        imageFileChooser()(answer);
        return;
    }
    if (!ui::isToolkitInitialized())
        return;
    // The dialog gets the editor's window as its parent. A view that is not yet inside a window
    // has no root, and the parent is then null.
    GtkWidget* widget = editor_.view() ? editor_.view()->widget() : nullptr;
    GtkRoot* root = widget ? gtk_widget_get_root(widget) : nullptr;
    ui::choosePictureFile(root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr, NSLocalizedString("Choose a Picture", ""), answer);
}

void EditorInsertions::takePhoto()
{
    editor_.presentEditorAlert("", NSLocalizedString("Do you have camera?", ""), NSLocalizedString("Failed to load the camera.", ""));
}

// True means that the picture was read and handed on, not that it is in the page; insertImage()
// reports its own failures to encode or save. A missing path and a directory leave the image null
// and end in the same message as a file that cannot be decoded.
bool EditorInsertions::insertImageFromFile(const std::string& path)
{
    bool isDirectory = false;
    fd::Error error;
    std::shared_ptr<const UIImage> image;
    if (fd::fileExists(path, &isDirectory) && !isDirectory) {
        const double side = pickedImageSide();
        image = UIImage::uprightImageWithContentsOfFile(path, platform::graphics::Size{side, side}, &error);
    }
    if (!image || !image->hasPixels()) {
        showHUDError(NSLocalizedString("The picture could not be read.", ""));
        return false;
    }
    imagePicked(image);
    return true;
}

// The longest side a picked picture may have. A view 800 wide gives 800 for the Text variant and
// 400 for the others; with no view loaded, or a width of zero, the results are 1024 and 512.
double EditorInsertions::pickedImageSide()
{
    // (The view is not made for this: a file may be refused before anything is shown.)
    double side = editor_.isViewLoaded() ? editor_.view()->bounds().size.width : 0;
    if (side <= 0)
        side = 1024;
    return editor_.variant() != EditorVariant::Text ? side / 2 : side;
}

void EditorInsertions::imagePicked(const std::shared_ptr<const UIImage>& image)
{
    if (!image)
        return;
    const bool lk = editor_.variant() != EditorVariant::Text;
    const double side = pickedImageSide();
    auto fitted = image->imageByScalingToFitSize({side, side});
    if (!fitted)
        return;
    // The caret goes back before the insertion because insertHTML works at the page's selection.
    // This comes after the scaling, so a picture that cannot be scaled leaves the caret alone.
    if (!lk)
        editor_.evaluateSynchronously("restoreCaretSelection ();", WebEditorController::PageQueryTimeout);
    insertImage(fitted, true);
}

bool EditorInsertions::insertImage(const std::shared_ptr<const UIImage>& image, bool autoResize)
{
    return insertImage(image, std::nullopt, autoResize);
}

// Returns true once the scripts are sent and the document is marked changed. A picture without
// pixels gives false with no message; the other failures show one. The autoResize flag matters
// just where an edited picture is replaced.
bool EditorInsertions::insertImage(const std::shared_ptr<const UIImage>& image, const std::optional<std::string>& sketchData, bool autoResize)
{
    if (!image || !image->hasPixels())
        return false;
    const ImageSize shown = displayedImageSize(image->size().width, image->size().height);
    auto& formatting = editor_.formatting();
    if (editor_.variant() != EditorVariant::Text) {
        // The JPEG travels inside the markup as base64, which is a third larger than the data: 300
        // bytes become 400 characters. The low quality keeps that text short.
        auto jpeg = image->dataForJPEGRepresentation(0.5);
        if (!jpeg) {
            showHUDError(NSLocalizedString("The picture could not be inserted.", ""));
            return false;
        }
        // The page answers in text, so the comparison is with a word. An empty answer counts as
        // left to right.
        const bool rtl = pageAnswer("tinymce.activeEditor.rtl") == "true";
        const bool outline = editor_.variant() == EditorVariant::LKOutline;
        // The length is passed along with the pointer because JPEG data may hold zero bytes, which
        // would end a C string early.
        const std::string base64 = fd::base64Encode(std::string_view(reinterpret_cast<const char*>(jpeg->data()), jpeg->size()));
        std::string html;
        if (outline && sketchData && !sketchData->empty()) {
            // The sketch's data is the page's own text: it goes back as an attribute value, escaped.
            html = fd::format(rtl ? LKOutlineSketchRightToLeft : LKOutlineSketchLeftToRight, base64, fd::escapeHTMLAttribute(*sketchData));
        } else {
            const char* fragment = outline ? (rtl ? LKOutlineImageRightToLeft : LKOutlineImageLeftToRight)
                                           : (rtl ? LKTextImageRightToLeft : LKTextImageLeftToRight);
            html = fd::format(fragment, base64, shown.width, shown.height);
        }
        if (!outline)
            editor_.evaluate("tinymce.activeEditor.dom.setAttrib('imageSelected_555','id', 'imageUnSelected_444');");
        editor_.evaluateSynchronously(fd::format("tinymce.activeEditor.execCommand('insertHTML', false, '%@');tinymce.activeEditor.selection.getNode().scrollIntoViewIfNeeded(false);",
                                                 fd::escapeJavaScriptString(html)),
                                      WebEditorController::PageQueryTimeout);
        editor_.documentIsDirty();
        return true;
    }

    // The rich-text editor: a new PNG file in the document's picture folder, never over another.
    auto data = platform::kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL();
    // Without a document the file name stays empty, no folder can be named, and the insertion ends
    // in the save message below.
    auto document = editor_.document();
    const std::string fileName = document ? document->fileURL().lastPathComponent() : std::string();
    fd::Error error;
    // zlib's fastest level: a fitted photograph is written in a third of the default's time, for
    // a file about a tenth larger.
    auto png = image->dataForPNGRepresentation(&error, 1);
    std::string folder, path;
    bool written = false;
    if (data && !fileName.empty() && png) {
        folder = fd::stringByAppendingPathComponent(data->path(), imageFolderName(fileName));
        // The folder has to exist before a file can be written into it. The second existence check
        // refuses a name that is still taken, and the atomic write leaves no half-written PNG
        // under the final name.
        if (fd::createDirectory(folder, true, &error)) {
            path = fd::format("%@/%@/%@", data->path(), imageFolderName(fileName), newImageFileName(folder));
            written = !fd::fileExists(path) && fd::writeFileAtomically(path, *png, &error);
        }
    }
    if (!written) {
        showHUDError(NSLocalizedString("The picture could not be saved.", ""));
        return false;
    }
    if (overlay_) {
        // The edited picture takes the new file: at the new picture's shown size, or at its own.
        double width = shown.width, height = shown.height;
        // Without resizing, the page is asked for the size the picture has now, so the new file
        // fills the same space.
        if (!autoResize) {
            width = pageNumber("var elem = document.getElementById('vellumix_555');elem.width");
            height = pageNumber("var elem = document.getElementById('vellumix_555');elem.height");
        }
        editor_.evaluateSynchronously(fd::format("replaceImage('%@',%f,%f);", fd::escapeJavaScriptString(path), width, height),
                                      WebEditorController::PageQueryTimeout);
        removeImageEditing();
        editor_.documentIsDirty();
        return true;
    }
    // With bold and italic lit, this becomes "font-weight:bold; font-style:italic; "; with nothing
    // lit it stays empty. It goes on the div around the picture.
    std::string style;
    if (formatting.styleRow().styleBold.isHighlighted())
        style += "font-weight:bold; ";
    if (formatting.styleRow().styleItalic.isHighlighted())
        style += "font-style:italic; ";
    if (formatting.styleRow().styleUnderline.isHighlighted())
        style += "text-decoration:underline; ";
    std::string font = editor_.currentStyleFontName();
    font.erase(std::remove(font.begin(), font.end(), '"'), font.end());
    // A picture tapped before keeps its place: only the new one is the edited picture.
    editor_.evaluateSynchronously("var e=document.getElementById('vellumix_555');if(e)e.id='vellumix_444';", WebEditorController::PageQueryTimeout);
    // The path is escaped twice, and the order matters: first for the src attribute, then for the
    // script string that holds the markup. The page undoes them in reverse, the string first and
    // the attribute after it.
    editor_.evaluate(fd::format(formatting.isRTLLanguage ? TextImageRightToLeft : TextImageLeftToRight,
                                fd::escapeJavaScriptString(fontFamilyFromPage(font)), 18, style,
                                fd::escapeJavaScriptString(fd::escapeHTMLAttribute(path)), shown.width, shown.height));
    editor_.documentIsDirty();
    return true;
}

} // namespace quill::editor
