#pragma once

#include "platform/ui/UIViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace quill::editor {

// One character set of the grid: its section titles and the cells of each section (a cell
// may hold several characters).
struct SpecialCharSet {
    std::vector<std::string> sectionsNames;
    std::vector<std::vector<std::string>> specialChars;
};
// Sets 9 to 16 as listed; 17 is the recently used list, newest first; any other number is empty.
SpecialCharSet specialCharSet(std::int64_t charset);

// The recently used list under `TovanzaSpecialCharsUsed`, oldest first (a stored value that is
// not a list of texts reads as empty), and a pick recorded in it.
std::vector<std::string> recentSpecialChars();
void recordSpecialCharPick(const std::string& pick);

class SpecialCharsPickerDelegate {
public:
    virtual ~SpecialCharsPickerDelegate() = default;
    virtual void specialCharsOptionSelected(const std::string& value, bool isEmoji) = 0;
    virtual void dismissPopoverAnimated(bool animated) = 0;
    // The location lookup began (there is no location service here: it reports at once).
    virtual void currentLocationAsked() {}
};

// The "Insert" picker: command rows (with `withCommands`), then the nine character-set rows;
// a set row pushes that set's grid, where a click inserts the cell's text and the picker stays.
// The Markdown twin has its three rows and plain set labels. Main thread only.
class SpecialCharsPickerController : public platform::ui::UIViewController {
public:
    enum class Kind { RichText, RichTextWithoutCommands, Markdown };
    explicit SpecialCharsPickerController(Kind kind);

    void setDelegate(SpecialCharsPickerDelegate* delegate) { delegate_ = delegate; }
    // The rows' labels, as shown.
    const std::vector<std::string>& options() const { return options_; }
    // A click on a row: a command, a set (its grid pushed) or the location lookup.
    void rowSelected(std::size_t row);
    // The set shown in the pushed grid (0: none).
    std::int64_t charset() const { return charset_; }
    // A click on a cell of the pushed grid.
    void cellSelected(std::size_t section, std::size_t item);
    // Back from the grid to the rows.
    void popGrid();

    void loadView() override;
    GtkWidget* stackWidget() const { return stack_; }

private:
    void showGrid();
    void send(const std::string& value);
    Kind kind_;
    SpecialCharsPickerDelegate* delegate_ = nullptr;
    std::vector<std::string> options_;
    std::int64_t charset_ = 0;
    SpecialCharSet shown_;
    GtkWidget* stack_ = nullptr;
    GtkWidget* grid_ = nullptr;
};

using MDSpecialCharsPickerController = SpecialCharsPickerController;

} // namespace quill::editor
