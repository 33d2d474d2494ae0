/*
 * Shows a text's counts and readability figures in three boxed lists of labels under an activity
 * indicator. loadView makes the empty labels, viewDidLoad starts the indicator and queues
 * generateStatistics on the run loop, and that method computes the figures, writes them into the
 * labels and stops the indicator. The text is held as UTF-8 and turned into UTF-16 for the
 * computation. Setting a new text recomputes nothing by itself, so it has to be in place before
 * the queued call runs.
 */
#include "pickers/StatisticsController.h"

#include "pickers/ToolPanels.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Unicode.h"
#include "platform/kestrin/UIThemes.h"
#include "platform/ui/Localization.h"
#include "platform/ui/UINavigationController.h"

namespace quill {

namespace foundation = platform::foundation;
namespace ui = platform::ui;
using ui::NSLocalizedString;

namespace {

// The labels in the panel's order, in groups: counts, averages and time, readability.
constexpr std::size_t GroupEnds[] = {6, 9, StatisticsController::LabelCount};

// A boxed list of one group's labels.
GtkWidget* groupList(ToolPanelView& view, const std::shared_ptr<ui::UILabel>* labels, std::size_t count)
{
    // `labels` points into the controller's array, and `count` labels from there must already be
    // made. The rows neither select nor activate, because the panel only displays.
    GtkWidget* list = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(list, "boxed-list");
    for (std::size_t i = 0; i < count; ++i) {
        // The label's view sits in a box of the row, which lets it go as a box child does.
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_margin_start(box, 12);
        gtk_widget_set_margin_end(box, 12);
        gtk_widget_set_margin_top(box, 8);
        gtk_widget_set_margin_bottom(box, 8);
        GtkWidget* label = view.host(labels[i]);
        gtk_widget_set_hexpand(label, TRUE);
        gtk_box_append(GTK_BOX(box), label);
        GtkWidget* row = gtk_list_box_row_new();
        gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
        gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), box);
        gtk_list_box_append(GTK_LIST_BOX(list), row);
    }
    return list;
}

} // namespace

StatisticsController::StatisticsController() = default;

StatisticsController::~StatisticsController()
{
    // Withdraws a generateStatistics call still queued for this object, so none stays behind once
    // the panel is gone.
    foundation::cancelPreviousPerformRequests(this);
}

void StatisticsController::setDocumentText(std::u16string_view text)
{
    documentText_ = foundation::utf8(text);
}

void StatisticsController::loadView()
{
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    gtk_widget_set_margin_start(column, 18);
    gtk_widget_set_margin_end(column, 18);
    gtk_widget_set_margin_top(column, 18);
    gtk_widget_set_margin_bottom(column, 18);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), column);
    auto view = std::make_shared<ToolPanelView>(scroller);

    indicator_ = std::make_shared<ui::UIActivityIndicatorView>();
    GtkWidget* spinner = view->host(indicator_);
    gtk_widget_set_halign(spinner, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(column), spinner);

    // The labels must exist before groupList hands them to the view for hosting.
    for (auto& label : labels_)
        label = std::make_shared<ui::UILabel>();
    std::size_t start = 0;
    // Each end is one past its group's last label and also the next group's start: 6, 9 and 12
    // give labels 0 to 5, 6 to 8 and 9 to 11. A label added to a group shifts the ends from there
    // on.
    for (std::size_t end : GroupEnds) {
        gtk_box_append(GTK_BOX(column), groupList(*view, labels_ + start, end - start));
        start = end;
    }
    setView(view);
}

void StatisticsController::viewDidLoad()
{
    indicator_->startAnimating();
    // shared_from_this requires that a shared_ptr already owns the panel. The queued call keeps
    // only a weak pointer, so it does not prolong the panel's life.
    std::weak_ptr<StatisticsController> weak = std::static_pointer_cast<StatisticsController>(shared_from_this());
    // Even with a delay of 0 the work waits for the run loop, so viewDidLoad returns before the
    // text is analysed.
    foundation::performAfterDelay(this, "generateStatistics", {}, 0, [weak] {
        if (auto panel = weak.lock())
            panel->generateStatistics();
    });
}

void StatisticsController::viewWillAppear(bool)
{
    // A panel shown without a navigation controller has no bar to theme.
    if (auto* navigation = navigationController())
        platform::kestrin::UIThemes::applyToNavigationBar(navigation->navigationBar());
}

void StatisticsController::generateStatistics()
{
    const TextStatistics s = statisticsOfText(foundation::utf16(documentText_));
    // Stored before the check below, so totalCharsWithSpaces is current even when no view is
    // loaded.
    totalCharsWithSpaces_ = s.characters;
    // The English format is the lookup key, and a translation must keep its single specifier. With
    // "%.2f" an average of 4.5 reads 4.50.
    auto text = [](const char* format, const foundation::FormatArg& value) {
        return foundation::format(NSLocalizedString(format, ""), {value});
    };
    // The labels and the indicator are null until loadView has run.
    if (!isViewLoaded())
        return;
    words()->setText(text("Words: %ld", s.words));
    syllables()->setText(text("Approx. Syllables: %ld", s.syllables));
    sentences()->setText(text("Sentences: %ld", s.sentences));
    lines()->setText(text("Lines: %ld", s.lines));
    characters()->setText(text("Chars: %ld", s.characters));
    charactersnospaces()->setText(text("Chars (no spaces): %ld", s.charactersNoSpaces));
    avgwordlength()->setText(text("Avg. Word Length: %.2f", s.averageWordLength));
    avgwordssentence()->setText(text("Avg. Words Per Sentence: %.2f", s.averageWordsPerSentence));
    const std::string time = readingTimePhrase(s.words);
    readingtime()->setText(text("Reading Time: %@", time));
    readingEase()->setText(text("K. Reading Ease: %ld", s.readingEase));
    smogIndex()->setText(text("Smog Index: %ld", s.smogIndex));
    automatedReadability()->setText(text("Readibility Index: %ld", s.automatedReadability));
    indicator_->stopAnimating();
}

void StatisticsController::dismissPanel()
{
    dismissToolPanel(*this);
}

} // namespace quill
