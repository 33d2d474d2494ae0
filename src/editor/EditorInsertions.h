#pragma once

#include "editor/CropOverlay.h"
#include "platform/foundation/Data.h"
#include "editor/EditorVariant.h"
#include "editor/ImageOverlay.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace quill::platform::graphics {
class UIImage;
}

namespace quill::platform::ui {
class UIBarButtonItem;
class UIView;
}

namespace quill::editor {

class WebEditorController;
class NoteViewController;
class SpecialCharsPickerController;

// The insertion commands of one editor's page (each as the page takes it; "%@" and "%d" are
// filled by the one formatter, with every outside value escaped first).
struct InsertionScripts {
    std::string_view footnoteTable;     // the table's HTML
    std::string_view horizontalLine;
    std::string_view pageBreak;
    std::string_view table;             // empty: the editor has no table command
    std::string_view textAtCaret;       // font, size, colour, text
    std::string_view specialTextAtCaret;
    std::string_view linkPlain;         // font, size, colour, address, text
    std::string_view linkWithScheme;    // the same, "http://" put before the address
    std::string_view fontName;
    std::string_view foreColor;
    std::string_view unlink;
    std::string_view linkSelectionRestore; // LK: the component's bookmark
    bool linkBarAsksThePage;            // rich text: caret saved, link asked, bar 0.3 s later
    bool restoresCaretAfterFootnote;
    bool restoresCaretAfterAnnotation;
    bool hidesAlertBarWithoutCounter;
    bool linkTextIsAddress;
};
const InsertionScripts& insertionScriptsFor(EditorVariant variant);

// What a typed link address becomes: the address for the page's href, or nothing when it may
// not be a link. Web, mail and telephone addresses (any case) and "#fragment" stay as typed;
// an address without a scheme (a bare host, also with a port) gets "http://" in front; every
// other scheme ("javascript:", "data:", "file:") makes no link. Blanks and controls around it
// go, and tabs and line breaks inside it, as a browser's address parser drops them.
struct LinkAddress {
    std::string address;   // as it goes into href, without the added scheme
    bool addsScheme = false;
};
std::optional<LinkAddress> linkAddressFor(std::string_view typed);

// The page's answers as they may enter markup: a font answer keeps only a family list
// (letters, digits, blanks and "-,."), a colour only what the colour reader takes.
std::string fontFamilyFromPage(std::string_view answer);
std::string colourFromPage(std::string_view answer);

// A text for a page command's single-quoted string whose content is HTML: entities first,
// line breaks as <br>, then escaped for the script.
std::string htmlTextForScript(std::string_view text);

// Footnotes, comments, rules, page breaks, text, special characters, links, tables, dates and
// the current location of the three rich-text editors, written once; each editor's commands
// come from its insertion table. Main thread only; owned by its editor.
class EditorInsertions : public ImageOverlayDelegate {
public:
    explicit EditorInsertions(WebEditorController& editor);
    ~EditorInsertions() override;

    // --- Footnotes and comments.
    void insertNewFootnote();
    void insertNewAnnotation();
    void insertFootnoteTable();
    void showFootnoteWithId(const std::string& elementId, double x, double y);
    void showAnnotationWithId(const std::string& elementId, double x, double y);
    void dismissFootnote();
    void dismissAnnotation();
    bool isHTMLObjectPopoverVisible = false;
    // The popover open now (nullptr: none).
    const std::shared_ptr<NoteViewController>& footnotePopover() const { return footnotePopover_; }
    const std::shared_ptr<NoteViewController>& annotationPopover() const { return annotationPopover_; }
    // The name a new comment's author reads as ("NAME User").
    static std::string bundleName();

    // --- Text, special characters, rules, breaks, tables and dates.
    void insertTextInDocument(const std::string& text);
    void specialCharsOptionSelected(const std::string& value, bool isEmoji);
    void showSpecialCharsMenu(const std::shared_ptr<platform::ui::UIBarButtonItem>& sender = nullptr);
    void dismissPopoverAnimated(bool) {}
    const std::shared_ptr<SpecialCharsPickerController>& specialCharPicker() const { return specialCharPicker_; }
    void insertHorizontalLine();
    void insertPageBreak();
    void insertTable();
    void insertDate();
    void insertDateShort();
    // The date and time now in the current locale (long or short date, short time).
    static std::string formattedDate(bool shortDate, bool fullDate = false);

    // --- Links.
    void showInsertLink();
    void showInsertLinkToolbar(const std::string& address);
    void insertLinkInText();
    void unLinkText();
    void insertLink();
    void updateIsLinkAlert();
    void updateTopAlertBar(const std::string& text);
    void hideIsLinkAlert();
    // The link bar: shown, its address field and unlink button (the toolkit's, when shown).
    bool linkBarVisible() const { return linkBarVisible_; }
    std::string linkFieldText() const;
    void setLinkFieldText(const std::string& text);
    bool unlinkButtonEnabled() const { return unlinkEnabled_; }
    const std::string& topAlertBarText() const { return topAlertBar_; }
    bool topAlertBarHidden() const { return topAlertBarHidden_; }

    // --- The current location (reverse geocoder callbacks).
    struct Location {
        double latitude = 0, longitude = 0;
        std::string address, city, state, zipcode, subAdministrativeArea, country;
    };
    void gotUserLocation(const Location& location);
    void gotUserPlacemarks(const Location& location);
    void gotUserLocationError();
    void gotUserPlacemarksError();
    void locationServicesDisabled();
    static std::string locationText(const Location& location, bool placemarks);

    // --- Pictures.
    // The insert menus' picture options: 0 library, 1 camera, 2 sketch, 3 comment, 4 footnote,
    // 5 footnote table; every code marks the document changed.
    void imageOptionSelected(int option);
    // The photo library: a file chooser for PNG and JPEG pictures.
    void attachImage();
    // There is no camera here: the no-camera alert.
    void takePhoto();
    // A picture read from a chosen file: fitted into the editor's square and inserted at the caret.
    void imagePicked(const std::shared_ptr<const platform::graphics::UIImage>& image);
    // Reads a chosen picture file (PNG or JPEG, within the decoder's limits), upright by its
    // EXIF orientation and decoded no larger than the editor's square needs, and inserts it;
    // false, with the HUD's error, for anything else.
    bool insertImageFromFile(const std::string& path);
    // The side of the square a picked picture is fitted into: the editor's width (1024 before it
    // has one), half of it in the LK editors.
    double pickedImageSide();
    // Puts the picture into the page: the rich-text editor as a new PNG file in the document's
    // picture folder, the LK editors as JPEG data. False when nothing was inserted. While a
    // picture of the rich-text page is being edited, the new file replaces it: at its shown
    // size with `autoResize`, else at the edited picture's size; editing then ends.
    bool insertImage(const std::shared_ptr<const platform::graphics::UIImage>& image, bool autoResize);
    // The LK insertion with a sketch's data (the "contentKey" entry of its data dictionary): the
    // outline page keeps it on the picture as its "data-sketch" attribute, shown full width; the
    // other pages, and no data, insert as above.
    bool insertImage(const std::shared_ptr<const platform::graphics::UIImage>& image, const std::optional<std::string>& sketchData,
                     bool autoResize);
    // The size a picture is shown at: halved when both sides exceed 200 points.
    struct ImageSize {
        double width = 0, height = 0;
    };
    static ImageSize displayedImageSize(double width, double height);
    // A free name for a new picture file in `folder` ("image-UUID.png", then numbered).
    static std::string newImageFileName(const std::string& folder);
    // Who answers the photo library's file chooser (tests); the answer is a path or nothing.
    using ImageFileChooser = std::function<void(std::function<void(std::optional<std::string>)>)>;
    static void setImageFileChooser(ImageFileChooser chooser);

    // --- The picture being edited: the overlay over it and the picture menu.
    // Begins editing the page's marked picture (the page marked it when it was clicked).
    void delayedTapInImage();
    void showImageMenuAtPoint();
    void showImageMenuTask();
    // Ends editing: the page's picture shows again and loses its mark; the overlay goes.
    void removeImageEditing();
    const std::shared_ptr<ImageOverlayView>& imageOverlay() const { return overlay_; }
    // The reference point of the edited picture in page coordinates (the first pair of a move).
    platform::ui::CGPoint initialPointOfImage() const { return initialPoint_; }
    bool wasEditingImage = false;
    // The picture menu's commands: each runs its page command, ends editing, marks the document.
    void deleteImage();
    void leftImage();
    void rightImage();
    void centerImage();
    void wrapLeftImage();
    void wrapRightImage();
    void wrapNoneImage();
    void editImage() {}
    // Crop: the crop frame over the edited picture, with the crop menu ("Crop", "Cancel").
    void cropImage();
    // The crop menu's "Crop": the part under the crop rectangle replaces the edited picture at
    // its shown size. A rectangle with no pixels crops nothing (the frame stays up).
    void executeCropImage();
    const std::shared_ptr<YCCropInterface>& cropper() const { return cropper_; }
    // Copy: the edited picture as PNG on the clipboard. Only a file of the document's picture
    // folder or the page's own data address is read.
    void copyImage();
    // Border (rich-text page): the picture in a white frame with a shadow replaces the edited
    // one at the edited element's size.
    void borderImage();
    // Settings (LK pages): the component's picture dialog; editing goes on.
    void settingsImage();
    // A picture's bytes from the page's address for it: a "data:" address with base64 content,
    // or a file directly inside `folder` (the document's picture folder); nothing otherwise.
    static std::optional<platform::foundation::Data> pictureBytesAt(const std::string& address, const std::string& folder);
    // The picture in a white 8-point frame on a transparent canvas 45 points larger, with a soft
    // shadow (blur 10, black at half alpha) under both.
    static std::shared_ptr<const platform::graphics::UIImage> generatePhotoStackWithImage(const platform::graphics::UIImage& image);
    // The menu's items, in order (titles as shown before translation, and their actions).
    static std::vector<std::pair<std::string, std::string>> imageMenuItems(EditorVariant variant);

    void userResizableViewDidBeginEditing(ImageOverlayView& overlay) override;
    void userResizableViewDidTranslate(ImageOverlayView& overlay) override;
    void userResizableViewDidMoveEditing(ImageOverlayView& overlay) override;
    void userResizableViewDidEndEditing(ImageOverlayView& overlay) override;

    // Shows an error in the HUD (and keeps it as the last message).
    void showHUDError(const std::string& message);
    // The message last shown in the HUD (success or error), for what a person is told.
    const std::string& lastHUDMessage() const { return hud_; }

private:
    struct CaretStyle {
        int size = 12;
        std::string font, colour;
    };
    CaretStyle caretStyle(bool withSizeOffsetOnly = false);
    void runAtCaret(std::string_view command, const std::string& html, bool pixels);
    std::string pageAnswer(const std::string& script);
    std::optional<std::pair<double, double>> caretPosition();
    void openNote(bool footnote, const std::string& elementId, double x, double y);
    void closeNotePopover(bool footnote);
    void refreshWordCounterSoon();
    void buildLinkBar();
    void setLinkBarShown(bool shown);

    WebEditorController& editor_;
    const InsertionScripts& scripts_;
    std::shared_ptr<NoteViewController> footnotePopover_, annotationPopover_;
    std::shared_ptr<SpecialCharsPickerController> specialCharPicker_;
    bool linkBarVisible_ = false;
    bool unlinkEnabled_ = false;
    std::string linkField_;
    std::string topAlertBar_;
    bool topAlertBarHidden_ = true;
    std::string hud_;
    GtkWidget* linkBar_ = nullptr;
    std::shared_ptr<ImageOverlayView> overlay_;
    std::shared_ptr<YCCropInterface> cropper_;
    void removeCropFrame();
    std::shared_ptr<const platform::graphics::UIImage> pageImageForCrop();
    platform::ui::CGPoint initialPoint_{};
    void imageCommand(std::initializer_list<std::string_view> scripts);
    double pageNumber(const std::string& script);
    void registerImageActions();
    std::shared_ptr<platform::ui::UIView> linkBarView_;
    GtkWidget* linkEntry_ = nullptr;
    GtkWidget* unlinkButton_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quill::editor
