#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Unicode.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quill {

// Posted on the main thread after each count, with the counter as object and the five counts
// below as integer values in the user information. Every key is present; a count that the
// counter was not asked for keeps its last value (0 at first).
inline constexpr const char* JOTTextCounterDidUpdateCountNotification = "JOTTextCounterDidUpdateCountNotification";
inline constexpr const char* JOTTextCounterComposedCharacterSequencesCountKey =
    "JOTTextCounterComposedCharacterSequencesCountKey";
inline constexpr const char* JOTTextCounterWordCountKey = "JOTTextCounterWordCountKey";
inline constexpr const char* JOTTextCounterLineCountKey = "JOTTextCounterLineCountKey";
inline constexpr const char* JOTTextCounterSentenceCountKey = "JOTTextCounterSentenceCountKey";
inline constexpr const char* JOTTextCounterParagraphCountKey = "JOTTextCounterParagraphCountKey";

// Counts the text of an editor in the background while the user types, and announces each
// result with `JOTTextCounterDidUpdateCountNotification`.
//
// Counting never blocks the main thread. At most one count runs at a time; requests that
// arrive meanwhile collapse into the latest, which is counted when the running count ends.
// Through the edit hook, texts of up to 1000 characters are counted at every edit; longer ones,
// while a count is running, at most once per 3 s.
//
// Threads: the counter's state belongs to the main thread. The requests (`startCountingWithText`,
// `endCounting`, `forceCountWithText`, the edit hook) may be made from any thread; made
// elsewhere, they are carried out on the main thread at its run loop's next turn. The counts
// run on the high-priority global queue and read only their own copy of the text; their
// results are stored, and the notification posted, on the main thread. A counter released
// while a count runs posts nothing more, and its counts touch nothing of it.
class JOTTextCounter : public std::enable_shared_from_this<JOTTextCounter> {
public:
    // The bits of `textCountingOptions`.
    enum Option : unsigned {
        ComposedCharacterSequences = 1, // characters of the Markdown plain-text form
        Words = 2,
        Lines = 4,
        Sentences = 8,
        Paragraphs = 16,
    };

    // The edit hook's view of a text storage: answers the storage's current text.
    using TextStorage = std::function<std::u16string()>;

    // Counts composed characters and words.
    static std::shared_ptr<JOTTextCounter> init();
    // Counts what `options` asks for; 0 asks for words, sentences and paragraphs.
    static std::shared_ptr<JOTTextCounter> initWithOptions(unsigned options);

    // Invalidates the pending delayed count.
    ~JOTTextCounter();
    JOTTextCounter(const JOTTextCounter&) = delete;
    JOTTextCounter& operator=(const JOTTextCounter&) = delete;

    // Turns counting on and counts `text`; when counting is already on, does nothing.
    void startCountingWithText(std::u16string text);
    // Turns counting off: later requests are ignored unless forced. A count already running
    // still reports.
    void endCounting();
    // Counts `text` even while counting is off.
    void forceCountWithText(std::u16string text);

    // The text storage's edit hook (main thread), after an edit has been processed. With L the
    // length of the storage's text: when L <= 1000 or no count is running, the pending delayed
    // count is dropped and the current text counted at once. Otherwise a count of the
    // storage's text as it will then be is scheduled 3 s ahead, unless one is pending already;
    // the timer keeps `textStorage` until it fires.
    // `didProcessEditing` (the edit mask), `range` and `changeInLength` describe the edit; the
    // counter does not need them.
    void textStorage(TextStorage textStorage, unsigned didProcessEditing, platform::foundation::Range range,
                     std::ptrdiff_t changeInLength);

    unsigned textCountingOptions() const { return options_; }
    // The last results (main thread).
    std::uint64_t countOfComposedCharacterSequences() const { return counts_[0]; }
    std::uint64_t countOfWords() const { return counts_[1]; }
    std::uint64_t countOfLines() const { return counts_[2]; }
    std::uint64_t countOfSentences() const { return counts_[3]; }
    std::uint64_t countOfParagraphs() const { return counts_[4]; }

private:
    struct Count;

public:
    struct PassKey {
    private:
        friend class JOTTextCounter;
        PassKey() = default;
    };
    JOTTextCounter(PassKey, unsigned options);

private:
    void performCount(std::u16string text, bool forceCount);
    void finishCount(const Count& count);
    void postCounts();

    const unsigned options_;
    std::uint64_t counts_[5] = {};
    bool allowCount_ = false;
    bool counterRunning_ = false;
    bool receivedCountRequestWhileCounterWasRunning_ = false;
    bool queuedCountForced_ = false;
    std::u16string queuedText_;
    std::shared_ptr<platform::foundation::Timer> delayCountTimer_;
};

} // namespace quill
