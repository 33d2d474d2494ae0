// The Markdown editor's colouring on a display: a megabyte of mixed Markdown coloured in its
// text view (the rules' patterns and the tags, before GTK lays the text out), and one keystroke
// typed into the buffer and recoloured (patterns and tags), in the megabyte, in a megabyte-long
// single line and in a 20 KB line of "*a ". bench/md-run runs it on a (virtual) display.

#include "../MarkdownSamples.h"
#include "markdown/editor/ZMMarkdownTextView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Toolkit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

namespace fd = quill::platform::foundation;
namespace ui = quill::platform::ui;
using quill::ZMMarkdownTextView;
using Clock = std::chrono::steady_clock;
using quill::bench::mixedMarkdown;
using quill::bench::singleLine;
using quill::bench::starLine;

bool started()
{
    static bool ok = [] {
        fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
        std::string problem;
        return ui::initializeToolkit(&problem);
    }();
    return ok;
}

// The view alone, in no window: GTK's layout does not run, so what is timed is the colouring.
std::shared_ptr<ZMMarkdownTextView> viewWith(const std::u16string& text)
{
    auto view = std::make_shared<ZMMarkdownTextView>(ui::CGRectMake(0, 0, 800, 600));
    view->setString(text);
    view->finishDeferredDisplay();
    return view;
}

void BM_ColourMegabyteInTheView(benchmark::State& state)
{
    if (!started())
        return state.SkipWithError("no display");
    const std::u16string text = mixedMarkdown();
    for (auto _ : state) {
        auto view = std::make_shared<ZMMarkdownTextView>(ui::CGRectMake(0, 0, 800, 600));
        auto start = Clock::now();
        view->setString(text);
        view->finishDeferredDisplay();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_ColourMegabyteInTheView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// GTK's own share of that: the buffer filled with the same text, nothing coloured.
void BM_FillBufferMegabyte(benchmark::State& state)
{
    if (!started())
        return state.SkipWithError("no display");
    const std::string text = fd::utf8(mixedMarkdown());
    for (auto _ : state) {
        GtkTextBuffer* buffer = gtk_text_buffer_new(nullptr);
        auto start = Clock::now();
        gtk_text_buffer_set_text(buffer, text.data(), static_cast<int>(text.size()));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        g_object_unref(buffer);
    }
}
BENCHMARK(BM_FillBufferMegabyte)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A character typed into the buffer as a person types it, then deleted, each recoloured; the
// worst keystroke is reported as well as the mean. Typing stays in one place (mid-text), or,
// jumping, each keystroke lands somewhere new (a new window of a long line each time).
void keystrokes(benchmark::State& state, const std::u16string& text, bool jumping = false)
{
    if (!started())
        return state.SkipWithError("no display");
    auto view = viewWith(text);
    GtkTextBuffer* buffer = view->textBuffer();
    std::size_t at = text.size() / 2;
    double worst = 0;
    for (auto _ : state) {
        GtkTextIter where;
        gtk_text_buffer_get_iter_at_offset(buffer, &where, static_cast<int>(view->offsets().characterOffset(at)));
        auto start = Clock::now();
        gtk_text_buffer_insert_interactive(buffer, &where, "*", 1, TRUE);
        view->flushPendingDisplay();
        double typed = std::chrono::duration<double>(Clock::now() - start).count();
        GtkTextIter from, to;
        gtk_text_buffer_get_iter_at_offset(buffer, &from, static_cast<int>(view->offsets().characterOffset(at)));
        to = from;
        gtk_text_iter_forward_char(&to);
        start = Clock::now();
        gtk_text_buffer_delete_interactive(buffer, &from, &to, TRUE);
        view->flushPendingDisplay();
        double deleted = std::chrono::duration<double>(Clock::now() - start).count();
        worst = std::max({worst, typed, deleted});
        state.SetIterationTime((typed + deleted) / 2);
        if (jumping)
            at = (at * 7 + 13) % text.size();
    }
    state.counters["worst_ms"] = worst * 1000;
}

void BM_KeystrokeMegabyte(benchmark::State& state) { keystrokes(state, mixedMarkdown()); }
void BM_KeystrokeMegabyteLine(benchmark::State& state) { keystrokes(state, singleLine()); }
void BM_KeystrokeStarLine(benchmark::State& state) { keystrokes(state, starLine()); }
BENCHMARK(BM_KeystrokeMegabyte)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);
BENCHMARK(BM_KeystrokeMegabyteLine)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);
BENCHMARK(BM_KeystrokeStarLine)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);
void BM_KeystrokeJumpingMegabyteLine(benchmark::State& state) { keystrokes(state, singleLine(), true); }
void BM_KeystrokeJumpingStarLine(benchmark::State& state) { keystrokes(state, starLine(), true); }
BENCHMARK(BM_KeystrokeJumpingMegabyteLine)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);
BENCHMARK(BM_KeystrokeJumpingStarLine)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

} // namespace
