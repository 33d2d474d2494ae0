#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIViewController.h"

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill {

// The names list: for each origin word ("english" ... "scifi") three arrays of names, keyed
// by the word followed by "Female", "Male" and "Last" ("englishFemale", ..., "scifiLast").
using NamesList = std::map<std::string, std::vector<std::string>>;

// The origins in the order the switches and the list use them; the last two are invented.
inline constexpr std::array<const char*, 14> NameOrigins = {
    "english", "celtic", "german", "french", "spanish", "italian", "japanese",
    "chinese", "scandinavian", "greek", "arabic", "slavic", "fantasy", "scifi"};

// Reads a names list (an XML property list: a dictionary of arrays of strings). Entries that
// are not arrays of strings are left out; nullopt with a reason when the file cannot be read.
std::optional<NamesList> readNamesList(const std::string& path, platform::foundation::Error* error);
// The application's own list, the resource "namesList.plist"; empty when it is missing.
const NamesList& bundleNamesList();

// Each word of `name` (words end at white space and hyphens) with its first letter upper case;
// the rest as it is.
std::string capitalizedName(const std::string& name);

// A panel that suggests character names: origins, a gender and alliteration are chosen with
// switches, a first or last name may be typed to keep it, and the generate button writes five
// names, which can be copied. Main thread only; create with std::make_shared.
class NameGeneratorController : public platform::ui::UIViewController, public platform::ui::UITextFieldDelegate {
public:
    // A uniform random index below `bound` (bound > 0).
    using RandomSource = std::function<std::size_t(std::size_t bound)>;

    // Tags of the switches, as `toggleSetting` reads them.
    enum Tag : long {
        Female = -2,
        Male = -1,
        Alliteration = 0,
        English = 1, Celtic, German, French, Spanish, Italian, Japanese, Chinese, Scandinavian, Greek, Arabic,
        Slavic, Fantasy, SciFi,
    };

    NameGeneratorController();
    ~NameGeneratorController() override;

    // The names in use; the bundle's list unless set (before the view loads).
    void setNamesList(NamesList list);
    const NamesList& namesDictionary() const { return namesDictionary_; }
    // Draws with `random` instead of the process's own generator.
    void setRandomSource(RandomSource random) { random_ = std::move(random); }

    // Kept for the presenter; the panel never calls it.
    const std::weak_ptr<void>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<void> delegate) { delegate_ = std::move(delegate); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Flips the setting of the switch with that tag (choosing a gender turns the other off);
    // then `fillNameArrays`.
    void toggleSetting(long tag);
    // Rebuilds the first and last names in use from the switches.
    void fillNameArrays();
    // The generate button: five names (or the held pair) into the result view.
    void createName();
    // Puts the result text on the general pasteboard.
    void copyNamesList();
    // Dismisses the panel (its Done button).
    void dismissPanel();

    // State.
    const std::vector<std::string>& firstNamesArray() const { return firstNamesArray_; }
    const std::vector<std::string>& lastNamesArray() const { return lastNamesArray_; }
    bool isOn(long tag) const;
    bool isMale() const { return isMale_; }
    bool isFemale() const { return !isMale_; }
    const std::string& thisFirst() const { return thisFirst_; }
    const std::string& thisLast() const { return thisLast_; }
    const std::optional<std::string>& holdFirst() const { return holdFirst_; }
    const std::optional<std::string>& holdLast() const { return holdLast_; }
    // The fields set these when editing ends.
    void setHoldFirst(std::optional<std::string> name) { holdFirst_ = std::move(name); }
    void setHoldLast(std::optional<std::string> name) { holdLast_ = std::move(name); }
    // What the result view shows.
    const std::string& resultText() const { return result_; }

    // Outlets (made with the view).
    const std::shared_ptr<platform::ui::UITextView>& nameListView() const { return nameListView_; }
    const std::shared_ptr<platform::ui::UITextField>& firstNameLabel() const { return firstNameLabel_; }
    const std::shared_ptr<platform::ui::UITextField>& lastNameLabel() const { return lastNameLabel_; }
    const std::shared_ptr<platform::ui::UISwitch>& femaleButton() const { return femaleButton_; }
    const std::shared_ptr<platform::ui::UISwitch>& maleButton() const { return maleButton_; }
    const std::shared_ptr<platform::ui::UIButton>& generateNames() const { return generateNames_; }
    const std::shared_ptr<platform::ui::UIButton>& namesCopyButton() const { return namesCopyButton_; }
    // The switch with that tag (Alliteration and the origins; the genders above).
    std::shared_ptr<platform::ui::UISwitch> switchWithTag(long tag) const;

    // Text fields: editing ends on Return and on a typed line feed; the text becomes the held
    // name when editing ends; clearing a field drops its held name.
    bool textFieldShouldChangeCharactersInRange(platform::ui::UITextField& field, platform::foundation::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(platform::ui::UITextField& field) override;
    void textFieldDidEndEditing(platform::ui::UITextField& field) override;

private:
    std::size_t randomIndex(std::size_t bound);
    // A name of `names`, drawn and capitalised; with `initialOf`, one that begins with the
    // same character (letter case aside) when any does.
    std::string drawName(const std::vector<std::string>& names, const std::optional<std::string>& initialOf);
    void syncSwitches();

    NamesList namesDictionary_;
    bool namesListSet_ = false;
    RandomSource random_;
    std::weak_ptr<void> delegate_;

    std::vector<std::string> firstNamesArray_;
    std::vector<std::string> lastNamesArray_;
    std::array<bool, 15> settings_{}; // by tag: 0 alliteration, 1..14 the origins
    bool isMale_ = true;
    std::string thisFirst_ = ".";
    std::string thisLast_ = ".";
    std::optional<std::string> holdFirst_;
    std::optional<std::string> holdLast_;
    std::string result_;

    std::shared_ptr<platform::ui::UITextView> nameListView_;
    std::shared_ptr<platform::ui::UITextField> firstNameLabel_;
    std::shared_ptr<platform::ui::UITextField> lastNameLabel_;
    std::shared_ptr<platform::ui::UISwitch> femaleButton_;
    std::shared_ptr<platform::ui::UISwitch> maleButton_;
    std::shared_ptr<platform::ui::UIButton> generateNames_;
    std::shared_ptr<platform::ui::UIButton> namesCopyButton_;
    std::array<std::shared_ptr<platform::ui::UISwitch>, 15> switches_;
};

} // namespace quill
