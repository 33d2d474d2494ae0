// Find and replace in the rich-text editor's window (needs a display: run it through
// bench/run-find): on a megabyte of text with 10,000 matches, the time to the capped count and
// to the highlights drawn, and a search with no match; one replacement step at 100 KB and at
// 1 MB; and Replace All of 9,999 matches in 100 KB, with the longest single step.
#include "EditorBenchSupport.h"
#include "editor/WebEditorController.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Toolkit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

using quill::bench::app;
using quill::bench::folder;
using quill::bench::waitUntil;

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quill::editor::WebEditorController;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// An RTF of about `bytes` of text whose paragraphs hold `perParagraph` times the word "needle"
// among other words, with `matches` needles in all.
std::string rtfWithMatches(std::size_t bytes, int matches)
{
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs24\n";
    std::size_t text = 0;
    int placed = 0;
    for (int p = 0; text < bytes || placed < matches; ++p) {
        std::string paragraph = "Paragraph " + std::to_string(p);
        // Spread the needles evenly over the text.
        const std::size_t want = static_cast<std::size_t>(static_cast<double>(matches) * static_cast<double>(text + 100) / static_cast<double>(bytes));
        while (static_cast<std::size_t>(placed) < std::min<std::size_t>(want, static_cast<std::size_t>(matches)) && paragraph.size() < 4000) {
            paragraph += " a needle";
            ++placed;
        }
        while (paragraph.size() < 100)
            paragraph += " plain words";
        text += paragraph.size() + 1;
        rtf += "\\pard " + paragraph + "\\par\n";
    }
    return rtf + "}";
}

struct Opened {
    std::shared_ptr<kestrin::KUIDocument> document;
    std::shared_ptr<WebEditorController> editor;
};

Opened open(const std::string& name, const std::string& rtf)
{
    const std::string path = (folder() / name).string();
    fd::writeFileAtomically(path, fd::Data(rtf), nullptr);
    Opened opened;
    app().controller.openDocumentInWindow(fd::URL::fileURLWithPath(path),
                                          [&](std::shared_ptr<kestrin::KUIDocument> d, const fd::Error&) { opened.document = d; });
    if (!waitUntil([&] { return opened.document != nullptr; }))
        return {};
    opened.document->setAutosaveDelay(1e9);
    opened.editor = std::dynamic_pointer_cast<WebEditorController>(opened.document->documentViewController());
    if (!opened.editor || !waitUntil([&] { return opened.editor->isDOOMLoaded(); }))
        return {};
    return opened;
}

// The find bar opened; its own clearing search (queued for the next turn) has run.
void openFindBar(WebEditorController& editor)
{
    editor.showFindOnPage();
    waitUntil([] { return false; }, 0.2);
}

void close(const Opened& opened)
{
    bool done = false;
    opened.document->updateChangeCount(kestrin::UIDocumentChangeKind::Cleared);
    app().controller.closeDocument(opened.document, [&](bool) { done = true; });
    waitUntil([&] { return done; });
}

std::string evaluate(WebEditorController& editor, const std::string& script)
{
    return editor.webViewEditor()->stringByEvaluatingJavaScript(script, 30).value_or("");
}

// Seconds until the page has drawn a frame after everything sent so far (two animation frames).
bool waitForPaint(WebEditorController& editor)
{
    evaluate(editor, "window.__painted=false;requestAnimationFrame(function(){requestAnimationFrame(function(){window.__painted=true;});});true");
    return waitUntil([&] { return evaluate(editor, "window.__painted") == "true"; }, 30);
}

// ---- Find on a megabyte --------------------------------------------------------------------

void findOnMegabyte(benchmark::State& state, const std::string& word)
{
    Opened opened = open("find-" + word + ".rtf", rtfWithMatches(1 << 20, 10000));
    if (!opened.editor) {
        state.SkipWithError("the page was never ready");
        return;
    }
    auto& editor = *opened.editor;
    openFindBar(editor);
    std::vector<double> counted, drawn;
    for (auto _ : state) {
        evaluate(editor, "JSL.clear();true");
        waitForPaint(editor);
        auto start = Clock::now();
        editor.doFindOnPageTask(word);
        counted.push_back(since(start) * 1000);
        if (!waitForPaint(editor))
            state.SkipWithError("the page drew nothing");
        drawn.push_back(since(start) * 1000);
        state.SetIterationTime(counted.back() / 1000);
    }
    std::sort(counted.begin(), counted.end());
    std::sort(drawn.begin(), drawn.end());
    state.counters["count_median_ms"] = counted[counted.size() / 2];
    state.counters["drawn_median_ms"] = drawn[drawn.size() / 2];
    state.counters["drawn_slowest_ms"] = drawn.back();
    state.counters["count"] = static_cast<double>(editor.nTotalResults1);
    state.SetLabel(editor.findBar().countText);
    editor.hideFindOnPage();
    close(opened);
}
void BM_FindAllOnAMegabyte(benchmark::State& state) { findOnMegabyte(state, "needle"); }
void BM_FindNothingOnAMegabyte(benchmark::State& state) { findOnMegabyte(state, "haystack"); }
BENCHMARK(BM_FindAllOnAMegabyte)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNothingOnAMegabyte)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// ---- One replacement step ----------------------------------------------------------------------

// Replace once the current match and move to the next, until the page has taken the step (a
// round trip after it) and drawn it.
void replaceStep(benchmark::State& state, std::size_t bytes)
{
    Opened opened = open("step-" + std::to_string(bytes) + ".rtf", rtfWithMatches(bytes, bytes >= (1u << 20) ? 10000 : 1000));
    if (!opened.editor) {
        state.SkipWithError("the page was never ready");
        return;
    }
    auto& editor = *opened.editor;
    // The page has the focus, as when a person works in it (the insertion needs it).
    evaluate(editor, "document.getElementById('content').focus();true");
    openFindBar(editor);
    editor.doFindOnPageTask("needle");
    editor.setReplaceText("pin");
    std::vector<double> drawn;
    for (auto _ : state) {
        const auto before = editor.nTotalReplacements;
        auto start = Clock::now();
        editor.replaceOnPage();
        evaluate(editor, "true");
        state.SetIterationTime(since(start));
        if (editor.nTotalReplacements != before + 1) {
                state.SkipWithError("nothing was replaced");
            break;
        }
        waitForPaint(editor);
        drawn.push_back(since(start) * 1000);
    }
    std::sort(drawn.begin(), drawn.end());
    if (!drawn.empty())
        state.counters["drawn_median_ms"] = drawn[drawn.size() / 2];
    state.SetLabel(editor.findBar().countText);
    editor.hideFindOnPage();
    close(opened);
}
void BM_ReplaceStepAt100KB(benchmark::State& state) { replaceStep(state, 100 * 1024); }
void BM_ReplaceStepAtAMegabyte(benchmark::State& state) { replaceStep(state, 1 << 20); }
BENCHMARK(BM_ReplaceStepAt100KB)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceStepAtAMegabyte)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// ---- Replace All -------------------------------------------------------------------------------

// Replace All of the argument's matches in 100 KB (10,000: 9,999 by the cap): the whole run,
// and the longest gap between two turns of the main loop while it ran (what a person sees as
// a frozen window).
void BM_ReplaceAllIn100KB(benchmark::State& state)
{
    Opened opened = open("all-" + std::to_string(state.range(0)) + ".rtf", rtfWithMatches(100 * 1024, static_cast<int>(state.range(0))));
    if (!opened.editor) {
        state.SkipWithError("the page was never ready");
        return;
    }
    auto& editor = *opened.editor;
    evaluate(editor, "document.getElementById('content').focus();true");
    for (auto _ : state) {
        openFindBar(editor);
        editor.doFindOnPageTask("needle");
        editor.setReplaceText("pin");
        const auto total = editor.nTotalResults1;
        // The longest gap between two ticks of a 10 ms timer on the main loop.
        double longest = 0;
        auto last = Clock::now();
        auto timer = fd::Timer::scheduledTimer(0.01, true, [&](fd::Timer&) {
            longest = std::max(longest, since(last));
            last = Clock::now();
        });
        auto start = Clock::now();
        editor.replaceAll();
        bool ended = waitUntil([&] { return !editor.findBar().lastAlert.empty(); }, 600);
        const double seconds = since(start);
        timer->invalidate();
        state.SetIterationTime(seconds);
        if (!ended)
            state.SkipWithError("Replace All did not end in 10 minutes");
        state.counters["matches"] = static_cast<double>(total);
        state.counters["per_match_ms"] = seconds * 1000 / static_cast<double>(std::max<std::int64_t>(total, 1));
        state.counters["longest_gap_ms"] = longest * 1000;
        state.SetLabel(editor.findBar().lastAlert);
    }
    editor.hideFindOnPage();
    close(opened);
}
BENCHMARK(BM_ReplaceAllIn100KB)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return quill::bench::runEditorBenchmarks(argc, argv, "quill_find_bench", [](std::string& problem) {
        if (quill::platform::ui::initializeToolkit(&problem))
            return true;
        problem = "needs a display " + problem;
        return false;
    });
}
