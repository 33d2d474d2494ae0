#include "pickers/JOTTextCounter.h"

#include "markdown/QLMMarkdown.h"
#include "pickers/TextCounting.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <utility>

namespace quill {

namespace foundation = platform::foundation;

namespace {

constexpr unsigned DefaultOptions = JOTTextCounter::ComposedCharacterSequences | JOTTextCounter::Words;
constexpr unsigned OptionsForZero = JOTTextCounter::Words | JOTTextCounter::Sentences | JOTTextCounter::Paragraphs;
constexpr unsigned CountKinds = 5;
constexpr std::size_t ImmediateCountLength = 1000;
constexpr double DelayedCountInterval = 3.0;

std::uint64_t countOfKind(unsigned kind, std::u16string_view text)
{
    switch (kind) {
    case 0: {
        QLMMarkdown markdown(foundation::utf8(text));
        return countComposedCharacterSequences(markdown.plainText());
    }
    case 1:
        return countWords(text);
    case 2:
        return countLines(text);
    case 3:
        return countSentences(text);
    default:
        return countParagraphs(text);
    }
}

// Runs `action` on the counter on the main thread: now when called there, otherwise at the
// main run loop's next turn if the counter is still alive then.
template <class Action>
void onMainThread(JOTTextCounter& counter, Action action)
{
    if (foundation::isMainThread()) {
        action(counter);
        return;
    }
    foundation::dispatchAsyncMain([weak = counter.weak_from_this(), action = std::move(action)]() mutable {
        if (auto self = weak.lock())
            action(*self);
    });
}

} // namespace

// One count, shared by its tasks and the block that reports it; it holds nothing of the
// counter, so the counter may go while the count runs. Each task writes only its own result;
// the last task to finish hands the count to the main thread.
struct JOTTextCounter::Count {
    std::u16string text;
    unsigned options = 0;
    std::uint64_t results[CountKinds] = {};
    std::atomic<unsigned> remaining{0};
};

std::shared_ptr<JOTTextCounter> JOTTextCounter::init()
{
    return initWithOptions(DefaultOptions);
}

std::shared_ptr<JOTTextCounter> JOTTextCounter::initWithOptions(unsigned options)
{
    return std::make_shared<JOTTextCounter>(PassKey(), options == 0 ? OptionsForZero : options);
}

JOTTextCounter::JOTTextCounter(PassKey, unsigned options) : options_(options) {}

JOTTextCounter::~JOTTextCounter()
{
    if (delayCountTimer_)
        delayCountTimer_->invalidate();
}

void JOTTextCounter::startCountingWithText(std::u16string text)
{
    onMainThread(*this, [text = std::move(text)](JOTTextCounter& self) mutable {
        if (self.allowCount_)
            return;
        self.allowCount_ = true;
        self.performCount(std::move(text), false);
    });
}

void JOTTextCounter::endCounting()
{
    onMainThread(*this, [](JOTTextCounter& self) { self.allowCount_ = false; });
}

void JOTTextCounter::forceCountWithText(std::u16string text)
{
    onMainThread(*this, [text = std::move(text)](JOTTextCounter& self) mutable {
        self.performCount(std::move(text), true);
    });
}

void JOTTextCounter::textStorage(TextStorage textStorage, unsigned, foundation::Range, std::ptrdiff_t)
{
    if (!textStorage)
        return;
    onMainThread(*this, [textStorage = std::move(textStorage)](JOTTextCounter& self) mutable {
        std::u16string text = textStorage();
        if (text.size() <= ImmediateCountLength || !self.counterRunning_) {
            if (self.delayCountTimer_) {
                self.delayCountTimer_->invalidate();
                self.delayCountTimer_.reset();
            }
            self.performCount(std::move(text), false);
            return;
        }
        if (self.delayCountTimer_ && self.delayCountTimer_->isValid())
            return;
        self.delayCountTimer_ = foundation::Timer::scheduledTimer(
            DelayedCountInterval, false,
            [weak = self.weak_from_this(), textStorage = std::move(textStorage)](foundation::Timer&) {
                if (auto counter = weak.lock()) {
                    counter->delayCountTimer_.reset();
                    counter->performCount(textStorage(), false);
                }
            });
    });
}

// Main thread.
void JOTTextCounter::performCount(std::u16string text, bool forceCount)
{
    if (!allowCount_ && !forceCount)
        return;
    if (counterRunning_) {
        // A forced request stays forced when later ones replace its text, so that it is not
        // lost if counting is turned off before the running count ends.
        queuedText_ = std::move(text);
        queuedCountForced_ = queuedCountForced_ || forceCount;
        receivedCountRequestWhileCounterWasRunning_ = true;
        return;
    }
    // Set here, before any task starts, so that a request made before the count ends is queued.
    counterRunning_ = true;
    receivedCountRequestWhileCounterWasRunning_ = false;

    auto count = std::make_shared<Count>();
    count->text = std::move(text);
    count->options = options_;
    unsigned tasks = 0;
    for (unsigned kind = 0; kind < CountKinds; ++kind)
        tasks += (options_ >> kind) & 1u;
    count->remaining.store(tasks, std::memory_order_relaxed);

    auto report = [weak = weak_from_this()](std::shared_ptr<Count> finished) {
        foundation::dispatchAsyncMain([weak, finished = std::move(finished)] {
            if (auto self = weak.lock())
                self->finishCount(*finished);
        });
    };
    if (tasks == 0) {
        report(std::move(count));
        return;
    }
    auto& queue = foundation::globalQueue(foundation::QueuePriority::High);
    for (unsigned kind = 0; kind < CountKinds; ++kind) {
        if (!((options_ >> kind) & 1u))
            continue;
        queue.async([count, kind, report] {
            count->results[kind] = countOfKind(kind, count->text);
            if (count->remaining.fetch_sub(1, std::memory_order_acq_rel) == 1)
                report(count);
        });
    }
}

// Main thread, when every task of `count` has finished.
void JOTTextCounter::finishCount(const Count& count)
{
    for (unsigned kind = 0; kind < CountKinds; ++kind)
        if ((count.options >> kind) & 1u)
            counts_[kind] = count.results[kind];
    counterRunning_ = false;
    if (receivedCountRequestWhileCounterWasRunning_) {
        receivedCountRequestWhileCounterWasRunning_ = false;
        const bool forced = std::exchange(queuedCountForced_, false);
        performCount(std::exchange(queuedText_, {}), forced);
    }
    postCounts();
}

// Posted at once on the main thread, which is what a coalescing post-now on the main queue
// amounts to: one notification per finished count.
void JOTTextCounter::postCounts()
{
    foundation::Dictionary userInfo;
    const char* const keys[CountKinds] = {
        JOTTextCounterComposedCharacterSequencesCountKey, JOTTextCounterWordCountKey, JOTTextCounterLineCountKey,
        JOTTextCounterSentenceCountKey, JOTTextCounterParagraphCountKey,
    };
    for (unsigned kind = 0; kind < CountKinds; ++kind)
        userInfo[keys[kind]] = foundation::Value(static_cast<long long>(counts_[kind]));
    foundation::NotificationCenter::defaultCenter().postNotification(JOTTextCounterDidUpdateCountNotification, this,
                                                                      std::move(userInfo));
}

} // namespace quill
