// The editors in the application's windows (needs a display with the X test extension: run it
// through bench/run-editors): how long a one-megabyte RTF document takes from the open to an
// editable page, cold (the first editor of the process: the web process starts), warm (another
// editor's page is open: the new page runs in the same web process) and with a web process per
// view; how long a key press takes to mark the document changed; and on a hundred-page document,
// how long the page counter takes to refresh from the page's scroll answer (idle and just after an
// edit), a page-down to the counter shown, and read aloud to its first sound; and the formatting:
// a command from the controller's call to the page's answer (100 KB and 1 MB documents), a tick
// of the style poll, and sorting ten thousand selected lines.
#include "EditorBenchSupport.h"
#include "editor/EditorFormatting.h"
#include "editor/FormattingRules.h"
#include "editor/EditorInsertions.h"
#include "editor/WebEditorController.h"
#include "editor/PageResources.h"
#include "editor/window/RealKeys.h"
#include "../PhotographSample.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/SpeechSynthesizer.h"
#include "platform/ui/Toolkit.h"
#include "platform/web/WebKitPageEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ctime>
#include <iostream>
#include <random>
#include <unistd.h>

namespace {

using quill::bench::app;
using quill::bench::folder;
using quill::bench::waitUntil;

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// RTF as a word processor writes it, paragraphs with bold and italic runs, of about `bytes`.
std::string rtfOfSize(std::size_t bytes)
{
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\froman Times;}}\\margl1440\\margr1440\n";
    for (int i = 0; rtf.size() < bytes; ++i)
        rtf += "\\pard\\f0\\fs24 Paragraph " + std::to_string(i) + " with {\\b bold} and {\\i italic} words, and {\\f1 another font} in it.\\par\n";
    return rtf + "}";
}

std::string megabyteRTF() { return rtfOfSize(1u << 20); }

// Opens a copy of the megabyte document; the seconds until its page is set up and editable.
double open(const std::string& name, std::shared_ptr<kestrin::KUIDocument>* opened, const std::string* bytes = nullptr)
{
    static const std::string rtf = megabyteRTF();
    const std::string path = (folder() / name).string();
    fd::writeFileAtomically(path, fd::Data(bytes ? *bytes : rtf), nullptr);
    auto start = Clock::now();
    std::shared_ptr<kestrin::KUIDocument> document;
    app().controller.openDocumentInWindow(fd::URL::fileURLWithPath(path), [&](std::shared_ptr<kestrin::KUIDocument> d, const fd::Error&) { document = d; });
    if (!waitUntil([&] { return document != nullptr; }))
        return -1;
    auto editor = std::dynamic_pointer_cast<quill::editor::WebEditorController>(document->documentViewController());
    bool editable = editor && waitUntil([&] {
        return editor->isDOOMLoaded() &&
               editor->webViewEditor()->stringByEvaluatingJavaScript(editor->variant() == quill::editor::EditorVariant::Text
                                                                         ? "document.getElementById('content').isContentEditable"
                                                                         : "tinymce.activeEditor.getBody().isContentEditable",
                                                                     5) == "true";
    });
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *opened = document;
    return editable ? seconds : -1;
}

void close(const std::shared_ptr<kestrin::KUIDocument>& document)
{
    bool done = false;
    document->updateChangeCount(kestrin::UIDocumentChangeKind::Cleared);
    app().controller.closeDocument(document, [&](bool) { done = true; });
    waitUntil([&] { return done; });
}

void BM_OpenMegabyteRTFCold(benchmark::State& state)
{
    for (auto _ : state) {
        std::shared_ptr<kestrin::KUIDocument> document;
        double seconds = open("cold.rtf", &document);
        state.SetIterationTime(std::max(seconds, 0.0));
        if (seconds < 0)
            state.SkipWithError("the page was never ready");
        if (document)
            close(document);
    }
}
BENCHMARK(BM_OpenMegabyteRTFCold)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// With another editor's page open; `shared`: the editors' pages share one web process.
void openWarm(benchmark::State& state, bool shared)
{
    auto options = quill::editor::editingPageOptions();
    options.shareProcess = shared;
    quill::platform::web::DMWebView::setDefaultEngineFactory([options]() -> std::shared_ptr<quill::platform::web::PageEngine> {
        return quill::platform::web::WebKitPageEngine::create(options);
    });
    std::shared_ptr<kestrin::KUIDocument> first;
    open("first.rtf", &first);
    int n = 0;
    for (auto _ : state) {
        std::shared_ptr<kestrin::KUIDocument> document;
        double seconds = open("warm-" + std::to_string(n++) + ".rtf", &document);
        state.SetIterationTime(std::max(seconds, 0.0));
        if (seconds < 0)
            state.SkipWithError("the page was never ready");
        if (document)
            close(document);
    }
    if (first)
        close(first);
    fd::Error error;
    quill::editor::installWebKitPages(&error);
}
void BM_OpenMegabyteRTFWarmSharedProcess(benchmark::State& state) { openWarm(state, true); }
void BM_OpenMegabyteRTFProcessPerView(benchmark::State& state) { openWarm(state, false); }
BENCHMARK(BM_OpenMegabyteRTFWarmSharedProcess)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMegabyteRTFProcessPerView)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A key pressed in the page (through the X server) until the document counts a change: the
// median and the slowest of 40 presses at a person's pace, and the first.
void BM_KeystrokeToChangeMark(benchmark::State& state)
{
    std::shared_ptr<kestrin::KUIDocument> document;
    if (open("typed.rtf", &document) < 0) {
        state.SkipWithError("the page was never ready");
        return;
    }
    document->setAutosaveDelay(1e9);
    auto editor = std::dynamic_pointer_cast<quill::editor::WebEditorController>(document->documentViewController());
    auto window = app().controller.windowForDocument(document.get());
    realkeys::focus(window->gtkWindow());
    waitUntil([&] { return gtk_window_is_active(window->gtkWindow()) != FALSE; }, 5);
    auto& engine = dynamic_cast<quill::platform::web::WebKitPageEngine&>(editor->webViewEditor()->realWebView());
    gtk_widget_grab_focus(engine.widget());
    editor->webViewEditor()->stringByEvaluatingJavaScript("document.getElementById('content').focus();true", 5);
    std::vector<double> times;
    for (auto _ : state) {
        document->updateChangeCount(kestrin::UIDocumentChangeKind::Cleared);
        auto start = Clock::now();
        realkeys::type("x");
        bool marked = waitUntil([&] { return document->hasUnsavedChanges(); }, 5);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        if (!marked)
            state.SkipWithError("the key press marked nothing");
        waitUntil([] { return false; }, 0.1); // a person's pace
    }
    if (!times.empty()) {
        state.counters["first_ms"] = times.front();
        std::sort(times.begin(), times.end());
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["slowest_ms"] = times.back();
    }
    close(document);
}
BENCHMARK(BM_KeystrokeToChangeMark)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

// ---- The page counter and read aloud on a hundred pages ---------------------------------------

using quill::editor::WebEditorController;

std::shared_ptr<WebEditorController> editorOf(const std::shared_ptr<kestrin::KUIDocument>& document)
{
    return document ? std::dynamic_pointer_cast<WebEditorController>(document->documentViewController()) : nullptr;
}

std::string evaluate(WebEditorController& editor, const std::string& script)
{
    return editor.webViewEditor()->stringByEvaluatingJavaScript(script, 5).value_or("");
}

// A hundred pages of text: each page's worth of sentences in a block exactly one virtual page high.
void fillHundredPages(WebEditorController& editor, const std::string& element)
{
    std::int64_t p = editor.currentEditorPageHeight();
    evaluate(editor, "var e=" + element + ";var h='';for(var i=0;i<100;i++){h+='<div style=\"height:" + std::to_string(p) +
                         "px;overflow:hidden;margin:0;padding:0\">';for(var j=0;j<20;j++)h+='Page '+(i+1)+' sentence '+j+' says a few plain words. ';"
                         "h+='</div>';}e.innerHTML=h;true");
}

// The LK timer's step (the page's scroll answer, then the counter); with `edit`, a word put into
// the page's text right before each refresh, so that the page's answer waits for the edit and the
// layout it forces (both are timed).
void counterRefresh(benchmark::State& state, bool edit)
{
    static const std::string lk = fd::rawDeflate("<p>Counter.</p>");
    std::shared_ptr<kestrin::KUIDocument> document;
    if (open(edit ? "edited.lktext" : "idle.lktext", &document, &lk) < 0) {
        state.SkipWithError("the page was never ready");
        return;
    }
    auto editor = editorOf(document);
    fillHundredPages(*editor, "tinymce.activeEditor.getBody()");
    evaluate(*editor, "tinymce.activeEditor.getWin().scrollTo(0, 36 * " + std::to_string(editor->currentEditorPageHeight()) + ");true");
    for (auto _ : state) {
        if (edit)
            editor->webViewEditor()->realWebView().evaluateJavaScript(
                "var d=tinymce.activeEditor.getBody().firstChild;d.insertBefore(document.createTextNode('word '),d.firstChild);true", nullptr);
        editor->updatePageUpDownCounterTimer();
        if (edit) {
            state.PauseTiming();
            waitUntil([] { return false; }, 0.02);
            state.ResumeTiming();
        }
    }
    state.counters["page"] = std::stod("0" + editor->pageNumberText);
    state.counters["pages"] = std::stod("0" + editor->pageTotalText);
    close(document);
}
void BM_PageCounterRefreshIdle(benchmark::State& state) { counterRefresh(state, false); }
void BM_PageCounterRefreshAfterAnEdit(benchmark::State& state) { counterRefresh(state, true); }
BENCHMARK(BM_PageCounterRefreshIdle)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageCounterRefreshAfterAnEdit)->Iterations(50)->Unit(benchmark::kMillisecond);

const std::string& hundredPageRTF()
{
    static const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Pages.\\par}";
    return rtf;
}

// The page-down button until the page has scrolled one page and the counter shows it, less the
// button's 0.1 s debounce.
void BM_PageDownToCounterShown(benchmark::State& state)
{
    std::shared_ptr<kestrin::KUIDocument> document;
    if (open("down.rtf", &document, &hundredPageRTF()) < 0) {
        state.SkipWithError("the page was never ready");
        return;
    }
    auto editor = editorOf(document);
    fillHundredPages(*editor, "document.getElementById('content')");
    editor->hideMarginsBanner();
    waitUntil([&] { return editor->pageTotalText == "100"; }, 5);
    const std::int64_t p = editor->currentEditorPageHeight();
    for (auto _ : state) {
        std::string next = std::to_string(std::stoi("0" + editor->pageNumberText) + 1);
        std::string top = std::to_string((std::stoi(next) - 1) * p);
        auto start = Clock::now();
        editor->pageDownButton();
        bool shown = waitUntil([&] {
            return editor->pageNumberText == next && evaluate(*editor, "document.getElementById('content').scrollTop") == top;
        }, 5);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count() - 0.1;
        state.SetIterationTime(std::max(seconds, 0.0));
        if (!shown)
            state.SkipWithError("the counter did not show the next page");
        waitUntil([] { return false; }, 0.2); // the page's scroll end is reported
    }
    close(document);
}
BENCHMARK(BM_PageDownToCounterShown)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Records when the first sound (a sample that is not silence) is written.
class FirstSoundSink : public quill::platform::media::SpeechSink {
public:
    explicit FirstSoundSink(std::optional<Clock::time_point>* heard) : heard_(heard) {}
    void write(const std::int16_t* samples, std::size_t count) override
    {
        if (!*heard_ && std::any_of(samples, samples + count, [](std::int16_t s) { return s != 0; }))
            *heard_ = Clock::now();
    }

private:
    std::optional<Clock::time_point>* heard_;
};

// Read aloud of the hundred pages' text: from the command to its first sound.
void BM_ReadAloudFirstSound(benchmark::State& state)
{
    std::shared_ptr<kestrin::KUIDocument> document;
    if (open("aloud.rtf", &document, &hundredPageRTF()) < 0) {
        state.SkipWithError("the page was never ready");
        return;
    }
    auto editor = editorOf(document);
    fillHundredPages(*editor, "document.getElementById('content')");
    const std::string text = evaluate(*editor, "document.getElementById('content').innerText");
    std::optional<Clock::time_point> heard;
    quill::platform::media::AVSpeechSynthesizer::setSinkFactory([&heard] { return std::make_shared<FirstSoundSink>(&heard); });
    for (auto _ : state) {
        heard.reset();
        auto start = Clock::now();
        editor->readAloudText(text);
        bool sounded = waitUntil([&] { return heard.has_value(); }, 10);
        state.SetIterationTime(sounded ? std::chrono::duration<double>(*heard - start).count() : 0);
        if (!sounded)
            state.SkipWithError("nothing was heard");
        editor->stopSpeakingImmediately();
        waitUntil([] { return false; }, 0.2);
    }
    state.counters["characters"] = static_cast<double>(text.size());
    quill::platform::media::AVSpeechSynthesizer::setSinkFactory(nullptr);
    close(document);
}
BENCHMARK(BM_ReadAloudFirstSound)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- Formatting: command round trips, the style poll, sorting ---------------------------------

void reportTimes(benchmark::State& state, const std::string& name, std::vector<double> milliseconds)
{
    if (milliseconds.empty())
        return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters[name + "_median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters[name + "_slowest_ms"] = milliseconds.back();
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Selects (or puts the caret in) the first five characters of the middle text node of the
// rich-text page; answers what is selected.
std::string selectInTheMiddle(WebEditorController& editor, bool collapsed)
{
    return evaluate(editor, std::string("var c=document.getElementById('content');c.focus();var w=document.createTreeWalker(c,NodeFilter.SHOW_TEXT);"
                                        "var all=[];var n;while(n=w.nextNode())all.push(n);n=all[Math.floor(all.length/2)];"
                                        "var r=document.createRange();r.setStart(n,0);r.setEnd(n,Math.min(5,n.data.length));") +
                                (collapsed ? "r.collapse(true);" : "") + "var s=window.getSelection();s.removeAllRanges();s.addRange(r);s.toString()");
}

// Opens an RTF document of `kilobytes` with the middle of its text selected.
std::shared_ptr<kestrin::KUIDocument> openSized(benchmark::State& state, std::int64_t kilobytes, const std::string& name, bool collapsed)
{
    const std::string rtf = rtfOfSize(static_cast<std::size_t>(kilobytes) * 1024);
    std::shared_ptr<kestrin::KUIDocument> document;
    if (open(name, &document, &rtf) < 0) {
        state.SkipWithError("the page was never ready");
        if (document)
            close(document);
        return nullptr;
    }
    document->setAutosaveDelay(1e9);
    auto editor = editorOf(document);
    editor->hideMarginsBanner();
    if (!collapsed && selectInTheMiddle(*editor, false).empty()) {
        state.SkipWithError("nothing could be selected");
        close(document);
        return nullptr;
    }
    if (collapsed)
        selectInTheMiddle(*editor, true);
    return document;
}

// A formatting command from the controller's call until the page answers for it (the page's
// state of the selection, asked right after the command): bold (the browser's toggle), size 24 /
// 12 and dark red / black (the page's commands). Median and slowest per command, and the floors:
// an empty script's round trip to the same page at the same time, and the page's own bold and
// size commands run directly (no controller around them).
void BM_FormattingCommandRoundTrip(benchmark::State& state)
{
    auto document = openSized(state, state.range(0), "format-" + std::to_string(state.range(0)) + ".rtf", false);
    if (!document)
        return;
    auto editor = editorOf(document);
    auto& formatting = editor->formatting();
    std::vector<double> empty, pageBold, pageSize, bold, size, colour;
    int n = 0;
    auto timed = [](const std::function<void()>& command) {
        auto start = Clock::now();
        command();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        const bool even = n++ % 2 == 0;
        empty.push_back(timed([&] { evaluate(*editor, "1"); }));
        // The page's own command and answer, with nothing of ours around them.
        pageBold.push_back(timed([&] { evaluate(*editor, "document.execCommand('bold',false,null);document.queryCommandState('bold')"); }));
        pageSize.push_back(timed([&] { evaluate(*editor, std::string("document.execCommand('styleWithCSS', false, false);changeFont(") + (even ? "24" : "12") + ");document.execCommand('styleWithCSS', false, true);document.queryCommandValue('fontSize')"); }));
        double b = timed([&] {
            formatting.boldExecCommand();
            evaluate(*editor, "document.queryCommandState('bold')");
        });
        double z = timed([&] {
            formatting.sizeSelected(even ? "24" : "12");
            evaluate(*editor, "document.queryCommandValue('fontSize')");
        });
        double c = timed([&] {
            formatting.setCurrentTextSelectionColor(even ? "darkred" : "black");
            evaluate(*editor, "document.queryCommandValue('foreColor')");
        });
        bold.push_back(b);
        size.push_back(z);
        colour.push_back(c);
        state.SetIterationTime((b + z + c) / 3000);
        waitUntil([] { return false; }, 0.05); // a person's pace
    }
    reportTimes(state, "empty_script", empty);
    reportTimes(state, "page_bold", pageBold);
    reportTimes(state, "page_size", pageSize);
    reportTimes(state, "bold", bold);
    reportTimes(state, "size", size);
    reportTimes(state, "colour", colour);
    state.counters["selected"] = static_cast<double>(evaluate(*editor, "window.getSelection().toString().length").empty() ? 0 : 1);
    close(document);
}
BENCHMARK(BM_FormattingCommandRoundTrip)->Arg(100)->Arg(1024)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// One tick of the style poll with the caret in the middle of the document: the tick's own call
// (it only sends its questions), the main thread's processor time from the call until the last
// answer is shown (the font size, asked last), and the wall time until then; for comparison, the
// main thread's processor time over as long a wait with no tick (the loop and the window alone).
void BM_StylePollTick(benchmark::State& state)
{
    auto document = openSized(state, state.range(0), "poll-" + std::to_string(state.range(0)) + ".rtf", true);
    if (!document)
        return;
    auto editor = editorOf(document);
    editor->isWirelessKeyboardConnected = true; // the poll runs while the page is being edited
    auto& shownSize = editor->formatting().styleRow().styleFontSize;
    std::vector<double> call, cpu, answers, idle;
    for (auto _ : state) {
        waitUntil([] { return false; }, 0.1); // nothing else in flight
        // The main thread's own load while it only waits, over a tick's usual time.
        const double idleStart = threadSeconds();
        waitUntil([] { return false; }, answers.empty() ? 0.01 : answers.back() / 1000);
        idle.push_back((threadSeconds() - idleStart) * 1000);
        shownSize.setTitle("?");
        const double cpuStart = threadSeconds();
        auto start = Clock::now();
        editor->textStyleMonitor();
        auto called = Clock::now();
        bool answered = waitUntil([&] { return shownSize.title() != "?"; }, 5);
        auto end = Clock::now();
        const double cpuEnd = threadSeconds();
        if (!answered)
            state.SkipWithError("the poll's answers never came");
        call.push_back(std::chrono::duration<double, std::milli>(called - start).count());
        cpu.push_back((cpuEnd - cpuStart) * 1000);
        answers.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        state.SetIterationTime(cpuEnd - cpuStart);
    }
    reportTimes(state, "call", call);
    reportTimes(state, "main_cpu", cpu);
    reportTimes(state, "answers_in", answers);
    reportTimes(state, "idle_cpu", idle);
    editor->isWirelessKeyboardConnected = false;
    close(document);
}
BENCHMARK(BM_StylePollTick)->Arg(1024)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// Ten thousand lines in shuffled order, selected in the page and sorted. The time reported is our
// own: sorting the selection's text by the collator and making the page's command of it (the
// text as span HTML, then a JavaScript literal); the whole command, with the page's replacing of
// the selection, is the "whole" counter.
void BM_SortTenThousandLines(benchmark::State& state)
{
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Lines.\\par}";
    std::shared_ptr<kestrin::KUIDocument> document;
    if (open("sort.rtf", &document, &rtf) < 0) {
        state.SkipWithError("the page was never ready");
        return;
    }
    document->setAutosaveDelay(1e9);
    auto editor = editorOf(document);
    editor->hideMarginsBanner();
    std::vector<std::string> lines;
    std::mt19937 random(7);
    for (int i = 0; i < 10000; ++i)
        lines.push_back(std::string(i % 3 ? "line " : "Line ") + std::to_string(random() % 100000) + " of the list");
    std::string html;
    for (const auto& line : lines)
        html += "<div>" + line + "</div>";
    const std::string fill = "var c=document.getElementById('content');c.innerHTML='" + fd::escapeJavaScriptString(html) +
                             "';c.focus();var r=document.createRange();r.selectNodeContents(c);var s=window.getSelection();"
                             "s.removeAllRanges();s.addRange(r);s.toString()";
    std::vector<double> whole;
    std::size_t sortedLines = 0;
    for (auto _ : state) {
        const std::string text = evaluate(*editor, fill);
        auto start = Clock::now();
        const std::string sorted = quill::editor::sortLines(text);
        const std::string command = "'" + fd::escapeJavaScriptString(quill::editor::textAsSpanHTML(sorted)) + "'";
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(command);
        sortedLines = static_cast<std::size_t>(std::count(sorted.begin(), sorted.end(), '\n')) + 1;
        auto pageStart = Clock::now();
        editor->formatting().selectionSortList();
        whole.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pageStart).count());
    }
    state.counters["lines"] = static_cast<double>(sortedLines);
    reportTimes(state, "whole", whole);
    close(document);
}
BENCHMARK(BM_SortTenThousandLines)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// A chosen 24-megapixel photograph (bench/PhotographSample.h) into the rich-text page: read,
// decoded at the reduction its fit needs, fitted to the editor's square, written as the document's
// PNG file and put into the page. The insertion runs on the main thread: its time is how long
// the window does not answer.
void BM_ChosenPhotographIntoTheRichTextPage(benchmark::State& state)
{
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 A photograph.\\par}";
    std::shared_ptr<kestrin::KUIDocument> document;
    if (open("photograph.rtf", &document, &rtf) < 0) {
        state.SkipWithError("the page was never ready");
        return;
    }
    document->setAutosaveDelay(1e9);
    auto editor = editorOf(document);
    editor->hideMarginsBanner();
    const std::string photo = (folder() / "photograph.jpg").string();
    fd::writeFileAtomically(photo, quill::bench::photograph(), nullptr);
    const std::string caretToEnd = "var c=document.getElementById('content');c.focus();var r=document.createRange();r.selectNodeContents(c);"
                                   "r.collapse(false);var s=window.getSelection();s.removeAllRanges();s.addRange(r);saveCaretSelection();true";
    for (auto _ : state) {
        evaluate(*editor, caretToEnd);
        auto start = Clock::now();
        bool inserted = editor->insertions().insertImageFromFile(photo);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!inserted)
            state.SkipWithError("the photograph was not inserted");
        waitUntil([] { return false; }, 0.2);
    }
    state.counters["pictures"] = std::stod("0" + evaluate(*editor, "document.querySelectorAll('#content img').length"));
    state.counters["shown_width"] = std::stod("0" + evaluate(*editor, "var i=document.querySelectorAll('#content img');i.length?i[i.length-1].width:0"));
    state.counters["view_width"] = editor->view()->bounds().size.width;
    close(document);
}
BENCHMARK(BM_ChosenPhotographIntoTheRichTextPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return quill::bench::runEditorBenchmarks(argc, argv, "quill_editor_bench", [](std::string& problem) {
        if (quill::platform::ui::initializeToolkit(&problem) && realkeys::available())
            return true;
        problem = "needs an X display with the test extension " + problem;
        return false;
    });
}
