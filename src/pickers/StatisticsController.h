#pragma once

#include "platform/ui/UIControls.h"
#include "platform/ui/UIViewController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quill {

// What the statistics panel shows of a text, before formatting.
struct TextStatistics {
    std::uint64_t words = 0;              // W: words of the word-break rules
    std::uint64_t syllables = 0;          // estimated, over those words
    std::uint64_t sentences = 0;          // S: sentences that are not blank
    std::uint64_t lines = 0;
    std::uint64_t characters = 0;         // white space, letters, marks, numbers, punctuation, symbols
    std::uint64_t charactersNoSpaces = 0; // C: letters
    double averageWordLength = 0;         // C / W; 0 without letters or words
    double averageWordsPerSentence = 0;   // W / S; 0 without sentences
    // The readability indices, whole numbers, never below 0; all 0 without words or sentences.
    std::int64_t readingEase = 0;          // Flesch reading ease
    std::int64_t smogIndex = 0;            // SMOG grade
    std::int64_t automatedReadability = 0; // Automated Readability Index
};

// The counts and figures of `text` as the panel computes them: U+FEFF removed and line feeds
// at the end dropped first. Any UTF-16 text, lone surrogates included.
TextStatistics statisticsOfText(std::u16string_view text);

// The estimated syllables of one word (English rules: groups of vowels, a silent final "e",
// at least one for a word with letters or digits).
std::uint64_t syllablesOfWord(std::u16string_view word);

// The reading time of `words` at 180 words a minute, as the panel words it (localised).
std::string readingTimePhrase(std::uint64_t words);

// The panel of counts and readability figures of a text. The presenter sets `documentText`
// before the view loads; the panel computes once, at the run loop's turn after its view has
// loaded, and fills its twelve labels. Main thread only; create with std::make_shared.
class StatisticsController : public platform::ui::UIViewController {
public:
    StatisticsController();
    ~StatisticsController() override;

    const std::string& documentText() const { return documentText_; }
    // UTF-8 text; ill-formed bytes count as U+FFFD.
    void setDocumentText(std::string text) { documentText_ = std::move(text); }
    void setDocumentText(std::u16string_view text);

    // Kept for the presenter; the panel never calls it.
    const std::weak_ptr<void>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<void> delegate) { delegate_ = std::move(delegate); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Computes the figures of `documentText`, fills the labels, stops the activity indicator.
    void generateStatistics();
    // Dismisses the panel (its Done button).
    void dismissPanel();

    // The labels, in the panel's order (made with the view).
    const std::shared_ptr<platform::ui::UILabel>& words() const { return labels_[0]; }
    const std::shared_ptr<platform::ui::UILabel>& syllables() const { return labels_[1]; }
    const std::shared_ptr<platform::ui::UILabel>& sentences() const { return labels_[2]; }
    const std::shared_ptr<platform::ui::UILabel>& lines() const { return labels_[3]; }
    const std::shared_ptr<platform::ui::UILabel>& characters() const { return labels_[4]; }
    const std::shared_ptr<platform::ui::UILabel>& charactersnospaces() const { return labels_[5]; }
    const std::shared_ptr<platform::ui::UILabel>& avgwordlength() const { return labels_[6]; }
    const std::shared_ptr<platform::ui::UILabel>& avgwordssentence() const { return labels_[7]; }
    const std::shared_ptr<platform::ui::UILabel>& readingtime() const { return labels_[8]; }
    const std::shared_ptr<platform::ui::UILabel>& readingEase() const { return labels_[9]; }
    const std::shared_ptr<platform::ui::UILabel>& smogIndex() const { return labels_[10]; }
    const std::shared_ptr<platform::ui::UILabel>& automatedReadability() const { return labels_[11]; }
    static constexpr std::size_t LabelCount = 12;
    const std::shared_ptr<platform::ui::UIActivityIndicatorView>& statsCalculatingIndicator() const { return indicator_; }
    // The character count of the last computation.
    std::uint64_t totalCharsWithSpaces() const { return totalCharsWithSpaces_; }

private:
    std::string documentText_;
    std::weak_ptr<void> delegate_;
    std::shared_ptr<platform::ui::UILabel> labels_[LabelCount];
    std::shared_ptr<platform::ui::UIActivityIndicatorView> indicator_;
    std::uint64_t totalCharsWithSpaces_ = 0;
};

} // namespace quill
