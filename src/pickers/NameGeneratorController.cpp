/*
 * Builds a tool panel that draws random character names from lists keyed by origin and gender, and
 * lets the person keep a first or last name of their own. Loading goes in order: loadView makes
 * the switches, fields and buttons, then viewDidLoad resets the settings and fills the two name
 * pools. After that every switch goes through toggleSetting, which changes the setting, redraws
 * the switches from it and refills the pools. Text typed into a field becomes a held name when its
 * editing ends. createName combines the pools, the held names and the alliteration setting into
 * result_, which the text view shows and the copy button puts on the pasteboard.
 */
#include "pickers/NameGeneratorController.h"

#include "pickers/ToolPanels.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Unicode.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/kestrin/UIThemes.h"
#include "platform/ui/Localization.h"
#include "platform/ui/UIPasteboard.h"

#include <unicode/uchar.h>

#include <random>

namespace quill {

namespace foundation = platform::foundation;
namespace ui = platform::ui;
using ui::NSLocalizedString;

namespace {

// Names made by one press of the generate button, unless both names are held and only one
// combination exists.
constexpr int NameCount = 5;

// The switches' labels by tag (0 alliteration, 1 to 14 the origins).
constexpr const char* SettingTitles[] = {"Alliteration", "English", "Celtic",   "German",       "French",
                                         "Spanish",      "Italian", "Japanese", "Chinese",      "Scandinavian",
                                         "Greek",        "Arabic",  "Slavic",   "Fantasy",      "Sci-Fi"};

// The first character of a name, case folded, ignoring white space before it; 0 for none.
char32_t foldedInitial(const std::string& name)
{
    // decodeUtf8 moves i past the character it reads, so the loop has no step of its own. Folding
    // makes "Émile" and "élan" give the same initial. An empty or all-blank name runs out of
    // characters and gives 0.
    for (std::size_t i = 0; i < name.size();) {
        char32_t c = foundation::decodeUtf8(name, i);
        if (!u_isUWhiteSpace(static_cast<UChar32>(c)))
            return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    }
    return 0;
}

// bound must be at least 1: with 0, bound - 1 would wrap round to the largest size_t and the index
// would point outside any list.
std::size_t defaultRandomIndex(std::size_t bound)
{
    // Seeded once per process and then kept, so successive draws continue one sequence instead of
    // reseeding each time.
    static std::mt19937_64 generator{std::random_device{}()};
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(generator);
}

// A row of the panel: a label and its switch.
GtkWidget* switchRow(ToolPanelView& view, const std::string& title, const std::shared_ptr<ui::UISwitch>& control)
{
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_text(GTK_LABEL(label), title.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // The label takes the spare width, which pushes the switch to the far edge so that the
    // switches of a column line up.
    gtk_widget_set_hexpand(label, TRUE);
    gtk_box_append(GTK_BOX(row), label);
    GtkWidget* toggle = view.host(control);
    gtk_widget_set_valign(toggle, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(row), toggle);
    return row;
}

} // namespace

// Gives nullopt when the file can't be read, isn't a property list or has something other than a
// dictionary at its root. A bad entry inside a good dictionary doesn't fail the read; it is just
// left out.
std::optional<NamesList> readNamesList(const std::string& path, foundation::Error* error)
{
    auto data = foundation::readFile(path, error);
    if (!data)
        return std::nullopt;
    auto plist = foundation::readPropertyList(*data, error);
    if (!plist)
        return std::nullopt;
    const foundation::Dictionary* dictionary = plist->dictionary();
    if (!dictionary) {
        foundation::fail(error, "NamesList", 1, path + ": the names list is not a dictionary");
        return std::nullopt;
    }
    NamesList list;
    for (const auto& [key, value] : *dictionary) {
        const foundation::Array* array = value.array();
        if (!array)
            continue;
        std::vector<std::string> names;
        // An array holding even one value that isn't a string is dropped whole, not shortened to
        // the strings before it. An empty array passes and is kept as an empty list.
        bool allStrings = true;
        for (const foundation::Value& name : *array) {
            if (!name.string()) {
                allStrings = false;
                break;
            }
            names.push_back(*name.string());
        }
        if (allStrings)
            list.emplace(key, std::move(names));
    }
    return list;
}

const NamesList& bundleNamesList()
{
    // Read on first use and kept for the life of the process. A missing or unreadable resource
    // gives an empty list, which is kept just the same; the pools then stay empty and createName
    // shows its message instead of names.
    static const NamesList list = [] {
        auto path = platform::kestrin::pathForResource("namesList", "plist");
        auto read = path ? readNamesList(*path, nullptr) : std::nullopt;
        return read.value_or(NamesList{});
    }();
    return list;
}

// Raises the first letter after the start, white space or a hyphen and leaves the rest as it
// stands: "mary-jane o'neil" becomes "Mary-Jane O'neil", and the inner capital of "McDonald"
// survives. Title case rather than upper case is used because a few single characters hold two
// letters, of which only the first should be raised.
std::string capitalizedName(const std::string& name)
{
    std::string result;
    result.reserve(name.size());
    bool wordStart = true;
    for (std::size_t i = 0; i < name.size();) {
        auto c = static_cast<UChar32>(foundation::decodeUtf8(name, i));
        if (wordStart && u_isalpha(c))
            c = u_totitle(c);
        foundation::appendUtf8(result, static_cast<char32_t>(c));
        wordStart = u_isUWhiteSpace(c) || c == '-';
    }
    return result;
}

NameGeneratorController::NameGeneratorController()
{
    // The settings a panel starts with (loading the view sets them again).
    settings_[English] = true;
}

// The text fields are shared objects that may outlive the controller, so they are told to forget
// it as their delegate. Both are null when the view was never loaded.
NameGeneratorController::~NameGeneratorController()
{
    foundation::cancelPreviousPerformRequests(this);
    if (firstNameLabel_)
        firstNameLabel_->setDelegate(nullptr);
    if (lastNameLabel_)
        lastNameLabel_->setDelegate(nullptr);
}

// Marks the list as given, even when it is empty, so that viewDidLoad keeps it instead of the
// bundled one. The pools are not refilled here; call this before the view loads.
void NameGeneratorController::setNamesList(NamesList list)
{
    namesDictionary_ = std::move(list);
    namesListSet_ = true;
}

// Needs a controller already owned by a shared_ptr, because shared_from_this is used for the
// handlers below.
void NameGeneratorController::loadView()
{
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_start(column, 18);
    gtk_widget_set_margin_end(column, 18);
    gtk_widget_set_margin_top(column, 18);
    gtk_widget_set_margin_bottom(column, 18);
    GtkWidget* scroller = gtk_scrolled_window_new(); // the scroll panel
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), column);
    auto view = std::make_shared<ToolPanelView>(scroller);
    // The handlers hold the controller weakly. It owns the controls and they own their handlers,
    // so a strong pointer would form a cycle and keep the panel alive for good.
    std::weak_ptr<NameGeneratorController> weak = std::static_pointer_cast<NameGeneratorController>(shared_from_this());

    auto makeSwitch = [&](long tag) {
        auto control = std::make_shared<ui::UISwitch>();
        control->setTag(tag);
        // The tag is captured by value since the handler runs long after makeSwitch has returned.
        control->addTarget([weak, tag](ui::UIControl&) {
            if (auto self = weak.lock())
                self->toggleSetting(tag);
        }, ui::UIControlEventValueChanged);
        return control;
    };

    // The origins in three columns, then the gender and alliteration.
    auto grid = [] {
        GtkWidget* grid = gtk_grid_new();
        gtk_grid_set_column_spacing(GTK_GRID(grid), 18);
        gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
        gtk_grid_set_column_homogeneous(GTK_GRID(grid), TRUE);
        return grid;
    };
    constexpr int Columns = 3;
    GtkWidget* origins = grid();
    for (long tag = English; tag <= SciFi; ++tag) {
        switches_[static_cast<std::size_t>(tag)] = makeSwitch(tag);
        // Cells fill row by row: German has tag 3, so index 2 and column 2 of row 0; French, index
        // 3, starts row 1; Sci-Fi, index 13, lands in column 1 of row 4.
        const int index = static_cast<int>(tag - English);
        gtk_grid_attach(GTK_GRID(origins), switchRow(*view, NSLocalizedString(SettingTitles[tag], ""), switches_[tag]),
                        index % Columns, index / Columns, 1, 1);
    }
    gtk_box_append(GTK_BOX(column), origins);
    gtk_box_append(GTK_BOX(column), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    GtkWidget* options = grid();
    maleButton_ = makeSwitch(Male);
    femaleButton_ = makeSwitch(Female);
    switches_[Alliteration] = makeSwitch(Alliteration);
    gtk_grid_attach(GTK_GRID(options), switchRow(*view, NSLocalizedString("Male", ""), maleButton_), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(options), switchRow(*view, NSLocalizedString("Female", ""), femaleButton_), 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(options), switchRow(*view, NSLocalizedString(SettingTitles[Alliteration], ""), switches_[Alliteration]),
                    2, 0, 1, 1);
    gtk_box_append(GTK_BOX(column), options);

    // The names to keep.
    GtkWidget* fields = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_box_set_homogeneous(GTK_BOX(fields), TRUE);
    firstNameLabel_ = std::make_shared<ui::UITextField>();
    lastNameLabel_ = std::make_shared<ui::UITextField>();
    firstNameLabel_->setPlaceholder(NSLocalizedString("First Name", ""));
    lastNameLabel_->setPlaceholder(NSLocalizedString("Last Name", ""));
    for (const auto& field : {firstNameLabel_, lastNameLabel_}) {
        field->setDelegate(this);
        field->setReturnKeyType(ui::UIReturnKeyType::Done);
        gtk_box_append(GTK_BOX(fields), view->host(field));
    }
    gtk_box_append(GTK_BOX(column), fields);

    // Generate and copy, then the names.
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    auto makeButton = [&](const char* title, void (NameGeneratorController::*action)()) {
        auto button = std::make_shared<ui::UIButton>();
        button->setTitle(NSLocalizedString(title, ""));
        button->addTarget([weak, action](ui::UIControl&) {
            if (auto self = weak.lock())
                ((*self).*action)();
        }, ui::UIControlEventTouchUpInside);
        gtk_box_append(GTK_BOX(buttons), view->host(button));
        return button;
    };
    generateNames_ = makeButton("Generate Names", &NameGeneratorController::createName);
    gtk_widget_set_hexpand(generateNames_->widget(), TRUE);
    gtk_widget_add_css_class(generateNames_->contentWidget(), "suggested-action");
    namesCopyButton_ = makeButton("Copy", &NameGeneratorController::copyNamesList);
    gtk_box_append(GTK_BOX(column), buttons);

    nameListView_ = std::make_shared<ui::UITextView>();
    nameListView_->setEditable(false);
    GtkWidget* results = view->host(nameListView_);
    gtk_widget_set_size_request(results, -1, 132);
    gtk_widget_set_vexpand(results, TRUE);
    gtk_widget_add_css_class(results, "card");
    gtk_box_append(GTK_BOX(column), results);

    setView(view);
}

// Puts the panel in its starting state: English, male, no alliteration and nothing held. The
// dictionary and settings must be in place before fillNameArrays reads them, and the switches
// before syncSwitches sets them.
void NameGeneratorController::viewDidLoad()
{
    if (!namesListSet_)
        namesDictionary_ = bundleNamesList();
    firstNamesArray_.clear();
    lastNamesArray_.clear();
    thisFirst_ = thisLast_ = ".";
    settings_.fill(false);
    settings_[English] = true;
    isMale_ = true;
    holdFirst_.reset();
    holdLast_.reset();
    syncSwitches();
    fillNameArrays();
}

void NameGeneratorController::viewWillAppear(bool)
{
    if (auto* navigation = navigationController())
        platform::kestrin::UIThemes::applyToNavigationBar(navigation->navigationBar());
}

// Male and Female are two readings of the one flag isMale_, so exactly one of them is on. A tag
// outside the known ones reads as off.
bool NameGeneratorController::isOn(long tag) const
{
    if (tag == Male)
        return isMale_;
    if (tag == Female)
        return !isMale_;
    return tag >= Alliteration && tag <= SciFi && settings_[static_cast<std::size_t>(tag)];
}

std::shared_ptr<ui::UISwitch> NameGeneratorController::switchWithTag(long tag) const
{
    if (tag == Male)
        return maleButton_;
    if (tag == Female)
        return femaleButton_;
    return tag >= Alliteration && tag <= SciFi ? switches_[static_cast<std::size_t>(tag)] : nullptr;
}

// Copies the settings to the switches, never the other way. Switches that don't exist yet are
// skipped.
void NameGeneratorController::syncSwitches()
{
    for (long tag = Female; tag <= SciFi; ++tag)
        if (auto control = switchWithTag(tag))
            control->setOn(isOn(tag));
}

// Flips the stored setting without asking the switch for its position; the settings are what
// counts and the switches follow them. Male and Female set the gender instead of flipping it.
void NameGeneratorController::toggleSetting(long tag)
{
    if (tag == Female || tag == Male)
        isMale_ = tag == Male;
    else if (tag >= Alliteration && tag <= SciFi)
        settings_[static_cast<std::size_t>(tag)] = !settings_[static_cast<std::size_t>(tag)];
    // A switch a person turned shows the setting it now stands for (choosing the gender
    // already chosen leaves it on).
    syncSwitches();
    fillNameArrays();
}

// Rebuilds both pools from nothing, so it must run after any change of gender, origin or
// dictionary. Keys are the origin plus a suffix: "fantasy" with male chosen reads "fantasyMale"
// and "fantasyLast", and a key the dictionary lacks adds nothing. Lists are joined with duplicates
// kept, and draws are even over names, so an origin with three times the names comes up three
// times as often.
void NameGeneratorController::fillNameArrays()
{
    firstNamesArray_.clear();
    lastNamesArray_.clear();
    auto add = [&](const std::string& origin) {
        auto append = [&](std::vector<std::string>& names, const std::string& key) {
            if (auto found = namesDictionary_.find(key); found != namesDictionary_.end())
                names.insert(names.end(), found->second.begin(), found->second.end());
        };
        append(firstNamesArray_, origin + (isMale_ ? "Male" : "Female"));
        append(lastNamesArray_, origin + "Last");
    };
    // The invented origins replace the real-world ones while either is on.
    if (settings_[Fantasy] || settings_[SciFi]) {
        if (settings_[Fantasy])
            add("fantasy");
        if (settings_[SciFi])
            add("scifi");
        // The real-world settings are left untouched, so those origins return once both invented
        // ones are off.
        return;
    }
    for (long tag = English; tag <= Slavic; ++tag)
        if (settings_[static_cast<std::size_t>(tag)])
            add(NameOrigins[static_cast<std::size_t>(tag - English)]);
}

// Uses random_ when one is set, and clamps its answer: 7 for a bound of 5 becomes 4. The bound
// must not be 0; createName sees to that by checking the pools before it draws.
std::size_t NameGeneratorController::randomIndex(std::size_t bound)
{
    std::size_t index = random_ ? random_(bound) : defaultRandomIndex(bound);
    return index < bound ? index : bound - 1;
}

std::string NameGeneratorController::drawName(const std::vector<std::string>& names, const std::optional<std::string>& initialOf)
{
    // Alliteration draws among the names that begin as the held name does (letter case
    // aside); when none does, among them all, so that drawing always ends.
    if (initialOf) {
        // With "Anna" held and the names bob, alice and adam, the matches are alice and adam, and
        // index 1 gives "Adam". A held name of blanks alone has initial 0, which matches nothing,
        // so the draw is from the whole list.
        const char32_t initial = foldedInitial(*initialOf);
        std::vector<const std::string*> matching;
        for (const std::string& name : names)
            if (initial && foldedInitial(name) == initial)
                matching.push_back(&name);
        if (!matching.empty())
            return capitalizedName(*matching[randomIndex(matching.size())]);
    }
    return capitalizedName(names[randomIndex(names.size())]);
}

void NameGeneratorController::createName()
{
    result_.clear();
    if (nameListView_)
        nameListView_->setText("");
    // Editing has to end before the held names are read below, since textFieldDidEndEditing is
    // what stores a field's text in them. The fields are null until the view loads.
    for (const auto& field : {firstNameLabel_, lastNameLabel_})
        if (field && field->isEditing())
            field->resignFirstResponder();
    if (holdFirst_ && holdFirst_->empty())
        holdFirst_.reset();
    if (holdLast_ && holdLast_->empty())
        holdLast_.reset();

    // One empty pool is enough to stop here, even when both names are held. This check also keeps
    // the draws below from being asked for an index into an empty list.
    if (firstNamesArray_.empty() || lastNamesArray_.empty()) {
        result_ = NSLocalizedString("Please, select one or more languages.", "");
    } else if (holdFirst_ && holdLast_) {
        // Both names are fixed, so one line is written instead of the same line repeated.
        result_ = foundation::format("%@ %@\n", *holdFirst_, *holdLast_);
    } else {
        const bool alliterate = settings_[Alliteration];
        for (int i = 0; i < NameCount; ++i) {
            // Held names are used as typed; only drawn ones are capitalized. Alliteration follows
            // the name in the other field: with "Stone" held as the last name, the first names
            // drawn begin with S if the pool has such names. When neither is held, both draws get
            // nullopt and are independent.
            std::string first = holdFirst_ ? *holdFirst_ : drawName(firstNamesArray_, alliterate ? holdLast_ : std::nullopt);
            std::string last = holdLast_ ? *holdLast_ : drawName(lastNamesArray_, alliterate ? holdFirst_ : std::nullopt);
            result_ += foundation::format("%@ %@\n", first, last);
            thisFirst_ = std::move(first);
            thisLast_ = std::move(last);
        }
    }
    if (nameListView_)
        nameListView_->setText(result_);
}

void NameGeneratorController::copyNamesList()
{
    ui::UIPasteboard::generalPasteboard().setString(result_);
}

void NameGeneratorController::dismissPanel()
{
    dismissToolPanel(*this);
}

bool NameGeneratorController::textFieldShouldChangeCharactersInRange(ui::UITextField& field, foundation::Range,
                                                                     const std::string& replacement)
{
    // A longer replacement, such as pasted text, is refused whole if it has a line feed anywhere
    // in it.
    if (replacement.find('\n') == std::string::npos)
        return true;
    // A typed line feed ends editing and is not inserted; the field resigns once GTK has
    // finished with the refused insertion.
    std::weak_ptr<ui::UITextField> weakField = std::static_pointer_cast<ui::UITextField>(field.shared_from_this());
    foundation::RunLoop::main().perform([weakField] {
        if (auto field = weakField.lock())
            field->resignFirstResponder();
    });
    return false;
}

bool NameGeneratorController::textFieldShouldReturn(ui::UITextField& field)
{
    field.resignFirstResponder();
    return true;
}

void NameGeneratorController::textFieldDidEndEditing(ui::UITextField& field)
{
    std::string text = field.text();
    // The field is told apart by its address, and anything but the first name field counts as the
    // last name. Clearing a field releases its name, so the next run draws that name again.
    std::optional<std::string>& held = &field == firstNameLabel_.get() ? holdFirst_ : holdLast_;
    if (text.empty())
        held.reset();
    else
        held = std::move(text);
}

} // namespace quill
