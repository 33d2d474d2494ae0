#pragma once

#include "markdown/ZMMarkdownSyntaxStorage.h"
#include "markdown/editor/ZMToolbarButton.h"
#include "pickers/JOTTextCounter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kestrin/KUIMenuController.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UITextView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill {

// The symbols picker the "✪" key opens (by default the insertion picker's Markdown form,
// MDSpecialCharsPopover): it shows itself over `anchor` (a rectangle of `row`) and sends what is
// chosen to `insert`. The key does nothing while the factory makes none.
class MDSpecialCharsPicker {
public:
    virtual ~MDSpecialCharsPicker() = default;
    virtual void presentFromView(platform::ui::UIView& row, platform::ui::CGRect anchor,
                                 std::function<void(const std::string& text, bool isEmoji)> insert) = 0;
    virtual void dismiss() = 0;
    virtual bool isShowing() const = 0;
};
using MDSpecialCharsPickerFactory = std::function<std::unique_ptr<MDSpecialCharsPicker>()>;

// The native editing view of Markdown, TeX and plain-text documents: a text view over the
// syntax-colouring storage, with a TeX flag (which rules colour the text and which key row it
// has), the key row and its markup menus, caret moves by character and line for the row's
// arrows, a word-count label, and find and replace.
//
// Offsets, selections and menu positions are UTF-16 units; caret moves and delete forward step
// over whole composed characters.
class ZMMarkdownTextView : public platform::ui::UITextView {
public:
    // A view with the Markdown rules; `initWithFrame_usesTeXFormat` sets the TeX flag right
    // after, before any text is loaded.
    explicit ZMMarkdownTextView(platform::ui::CGRect frame = {});
    static std::shared_ptr<ZMMarkdownTextView> initWithFrame_usesTeXFormat(platform::ui::CGRect frame, bool tex);
    ~ZMMarkdownTextView() override;

    ZMMarkdownSyntaxStorage& syntaxStorage() const { return *syntax_; }
    bool isTeXFormat() const { return isTeXFormat_; }
    void setIsTeXFormat(bool tex);
    void setScale(double scale) { UITextView::setScale(scale); }

    // Document life.
    void willCloseDocument();
    bool isClosingDocument() const { return isClosingDocument_; }
    bool becomeFirstResponder() override;

    // The word counter: a label "Chars %@ Words %@" centred over the top of the view, in its
    // superview, fed by a background counter. Showing twice keeps one label and one counter.
    void showWordCounter();
    void hideWordCounter();
    const std::shared_ptr<JOTTextCounter>& textCounter() const { return textCounter_; }
    const std::shared_ptr<platform::ui::UILabel>& counterLabel() const { return counterLabel_; }

    // Find and replace.
    void showSearchTextMode() { presentFindNavigator(true); }

    // Editing used by the menus and keys.
    void setSelectionRange(platform::foundation::Range range) { setSelectedRange(range); }
    // Wraps the selection (or the caret) between `start` and `end` and selects it again.
    void wrapSelectedRangeWithStartString(std::u16string_view start, std::u16string_view end);
    void wrapSelectedRangeWithString(std::u16string_view string) { wrapSelectedRangeWithStartString(string, string); }
    // Replaces `range` with the same text, as the platform's replace-range operation does.
    void replaceRangeWithItself(platform::foundation::Range range);

    // Caret moves of the key row's arrows.
    void moveBackward();
    void moveForward();
    void moveUp();
    void moveDown();
    enum class Direction { Up = 4, Down = 5 };
    std::size_t closestPositionToPosition(std::size_t position, Direction direction);
    bool isNewVerticalMovementForPosition(std::size_t position, Direction direction) const;
    // The key actions that are not menus. A character key wraps a selection in its character
    // (which stays selected); a pair key wraps it in its two (the caret after), or puts the pair
    // at the caret and the caret between them.
    void characterKey(std::u16string_view character);
    void pairKey(std::u16string_view start, std::u16string_view end);
    void insertTab();
    void deleteForward();
    void dismissKeyboard();

    // The key rows (built for the device's idiom when asked) and the row in use.
    std::vector<std::shared_ptr<ZMToolbarButton>> texButtons();
    std::vector<std::shared_ptr<ZMToolbarButton>> buttons();
    const std::shared_ptr<ZMKeyRow>& keyRow() const { return keyRow_; }
    // Installs the key row as the input accessory once, and the insets; then the word counter
    // when `wordCounterVisible` is set. The editor calls it once the view is in its own.
    void didMoveToSuperview();

    // The markup menus (each opened by its key) and the symbols picker.
    void showExtraTeXMarkupsInsertMenu(ZMToolbarButton& key);
    void showExtraMarkupsInsertMenu(ZMToolbarButton& key);
    void showtexStyleKeyMenu(ZMToolbarButton& key);
    void showStyleKeyMenu(ZMToolbarButton& key);
    void showtexMathKeyMenu(ZMToolbarButton& key);
    void showHeaderKeyMenu(ZMToolbarButton& key);
    void showtexPairsKeyMenu(ZMToolbarButton& key);
    void showPairsKeyMenu(ZMToolbarButton& key);
    void showCharsKeyMenu(ZMToolbarButton& key);
    void showSymbolsKeyMenu(ZMToolbarButton& key);
    void specialCharsOptionSelected(const std::string& text, bool isEmoji);
    void dismissPopoverAnimated(bool) {}
    // The menu shown now (the last one opened), for the row and for tests.
    const std::shared_ptr<platform::kestrin::KUIMenuController>& currentMenu() const { return currentMenu_; }
    // Where a menu of `key` points: the key's frame less the row's scrolling offset.
    platform::ui::CGRect anchorForKey(const ZMToolbarButton& key) const;

    static void setSpecialCharsPickerFactory(MDSpecialCharsPickerFactory factory);
    // The symbols picker once the key has opened it.
    MDSpecialCharsPicker* specialCharsPicker() const { return specialCharPicker_.get(); }

    // An entry of the markup menus (the tables are in ZMMarkdownMenus.cpp).
    struct Entry;

private:
    class CounterObserver;
    ZMMarkdownTextView(platform::ui::CGRect frame, std::shared_ptr<ZMMarkdownSyntaxStorage> storage);
    void applyContentInset();
    void moveVertically(std::size_t position, Direction direction);
    static MDSpecialCharsPickerFactory& specialCharsPickerFactory();
    void showMenu(ZMToolbarButton& key, const std::vector<Entry>& entries, const std::string& title, bool titleFromFramework,
                  bool centred, bool emptyFinish);
    void runEntry(const Entry& entry);
    platform::ui::UIEdgeInsets sideInsets() const;
    void textCounterDidUpdateCountWithUserInfo(const platform::foundation::Dictionary& userInfo);

    std::shared_ptr<ZMMarkdownSyntaxStorage> syntax_;
    bool isTeXFormat_ = false;
    bool isClosingDocument_ = false;
    std::shared_ptr<JOTTextCounter> textCounter_;
    std::shared_ptr<platform::ui::UILabel> counterLabel_;
    std::shared_ptr<void> counterObservation_;
    std::unique_ptr<CounterObserver> counterObserver_;
    double contentInsetBottom_ = 0;
    std::optional<Direction> verticalMoveDirection_;
    platform::ui::CGRect verticalMoveStartCaretRect_;
    platform::ui::CGRect verticalMoveLastCaretRect_;
    std::shared_ptr<ZMKeyRow> keyRow_;
    std::shared_ptr<platform::kestrin::KUIMenuController> currentMenu_;
    std::unique_ptr<MDSpecialCharsPicker> specialCharPicker_;
};

} // namespace quill
