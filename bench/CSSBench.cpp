// CSS engine speed: parsing about 5 MB of style sheets shaped like real page CSS, and the
// cascade of one element that 50 descendant rules match.
//
// The sheet mixes what real pages carry: resets and framework components with tag, class,
// tag-and-class, id and descendant selectors (often grouped), 3 to 15 declarations per rule,
// comments between rules, margin/padding/font/background/list-style shorthands, hexadecimal,
// rgb()/rgba() and named colours, url() values, quoted font families, "!important",
// pseudo-classes and media queries. A fixed seed keeps the text the same on every run.

#include "rivlet/css/RVCSSStylesheet.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace {

// Times the CSS engine on generated text and on one hand-built element. Small generators build the
// large sheet from the inside out: rule joins selectors and declarations, which in turn draw on
// className, length and color. One Random goes by reference through all of them, so adding,
// removing or reordering a single draw changes the text after it and makes timings hard to compare
// with earlier ones. The cascade benchmark draws nothing at random: it spells out its own sheet
// and a five-element tree of BenchElement, which the engine reads through the RVCSSElement
// interface.
constexpr std::size_t SheetSize = 5 * 1024 * 1024;

// A 64-bit xorshift generator, enough for varied text and not for statistics. Each new instance
// starts from the same state and so repeats the same sequence.
class Random {
public:
    std::uint32_t next()
    {
        // The three shifts work as a set; changing one can shorten the cycle before the sequence
        // repeats.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 16);
    }
    // n must not be zero, as it is the divisor. The result runs from 0 to n - 1.
    std::uint32_t below(std::uint32_t n) { return next() % n; }
    // chance(15) holds for draws 0 to 14 of 100; 0 would never hold and 100 always would.
    bool chance(std::uint32_t percent) { return below(100) < percent; }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& list) { return list[below(N)]; }

private:
    // Must not be zero: xor and shifts turn zero into zero, so every draw would then be 0.
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// The count in the type has to match the entries. With fewer entries than the count, the rest
// would be empty views that pick could return.
constexpr std::array<std::string_view, 24> Tags = {
    "div", "p", "a", "span", "ul", "li", "h1", "h2", "h3", "img", "table", "td",
    "th", "tr", "button", "input", "label", "section", "article", "nav", "header", "footer", "em", "strong"};
constexpr std::array<std::string_view, 24> Words = {
    "nav", "card", "btn", "header", "footer", "menu", "item", "title", "content", "sidebar", "widget", "post",
    "entry", "meta", "link", "icon", "list", "grid", "col", "row", "form", "field", "modal", "badge"};
constexpr std::array<std::string_view, 6> Suffixes = {"", "-inner", "-primary", "-lg", "-active", "-wrapper"};
constexpr std::array<std::string_view, 8> Pseudo = {"hover", "focus", "active", "visited", "before", "after",
                                                    "first-child", "last-child"};
constexpr std::array<std::string_view, 10> ColorNames = {"red", "white", "black", "gray", "transparent",
                                                         "navy", "silver", "inherit", "teal", "orange"};
// Repetition sets the weight: px fills three of the eight places, so it comes up three times in
// eight.
constexpr std::array<std::string_view, 8> Units = {"px", "px", "px", "em", "rem", "%", "", "pt"};
constexpr std::array<std::string_view, 6> Families = {
    "\"Helvetica Neue\", Helvetica, Arial, sans-serif", "Georgia, 'Times New Roman', serif",
    "-apple-system, BlinkMacSystemFont, \"Segoe UI\", Roboto", "monospace", "Menlo, Monaco, Consolas, monospace",
    "inherit"};
constexpr std::array<std::string_view, 12> Keywords = {"none", "block", "inline-block", "flex", "auto", "hidden",
                                                       "relative", "absolute", "center", "left", "normal", "bold"};

// Builds names such as "card-btn-lg-37". They start with a letter and hold only letters, digits
// and hyphens, so they need no escaping in a selector or url().
std::string className(Random& random)
{
    std::string name(random.pick(Words));
    if (random.chance(60)) {
        name += '-';
        name += random.pick(Words);
    }
    name += random.pick(Suffixes);
    if (random.chance(50)) {
        name += '-';
        name += std::to_string(random.below(400));
    }
    return name;
}

// Out of ten draws, two give a bare tag, one a tag with a class, one an id and the other six a
// class.
std::string simpleSelector(Random& random)
{
    switch (random.below(10)) {
    case 0:
    case 1:
        return std::string(random.pick(Tags));
    case 2:
        return std::string(random.pick(Tags)) + "." + className(random);
    case 3:
        // insert returns a reference to the temporary string; returning by value copies it before
        // the temporary is destroyed.
        return className(random).insert(0, 1, '#');
    default:
        return className(random).insert(0, 1, '.');
    }
}

std::string selector(Random& random)
{
    std::string text = simpleSelector(random);
    // Most page rules are descendant chains of two to four parts.
    const std::uint32_t extra = random.chance(35) ? 0 : 1 + random.below(3);
    for (std::uint32_t i = 0; i < extra; ++i) {
        text += ' ';
        // Bare tags make up about half of the later parts: 40% directly, plus two in ten of the
        // remaining 60%, which is 52%.
        text += random.chance(40) ? std::string(random.pick(Tags)) : simpleSelector(random);
    }
    // The pseudo-class lands on the last part of the chain, the one that names the styled element.
    if (random.chance(12)) {
        text += ':';
        text += random.pick(Pseudo);
    }
    return text;
}

std::string length(Random& random)
{
    if (random.chance(15))
        return "0";
    // The fraction is not padded, so draws of 12 and 5 give "12.5", not "12.05".
    std::string text = std::to_string(random.below(48));
    if (random.chance(30)) {
        text += '.';
        text += std::to_string(random.below(100));
    }
    text += random.pick(Units);
    return text;
}

std::string color(Random& random)
{
    static constexpr char Hex[] = "0123456789abcdef";
    // Cases 4 and 5 both fall to the default, so six-digit hexadecimal makes up a third of the
    // colours.
    switch (random.below(6)) {
    case 0:
        return std::string(random.pick(ColorNames));
    case 1:
        return "rgba(" + std::to_string(random.below(256)) + ", " + std::to_string(random.below(256)) + ", " +
               std::to_string(random.below(256)) + ", 0." + std::to_string(random.below(10)) + ")";
    case 2:
        return "rgb(" + std::to_string(random.below(256)) + "," + std::to_string(random.below(256)) + "," +
               std::to_string(random.below(256)) + ")";
    case 3: {
        std::string text = "#";
        for (int i = 0; i < 3; ++i)
            text += Hex[random.below(16)];
        return text;
    }
    default: {
        std::string text = "#";
        // Hex also holds a terminating null at index 16; below(16) stops at 15 and never reaches
        // it.
        for (int i = 0; i < 6; ++i)
            text += Hex[random.below(16)];
        return text;
    }
    }
}

std::string declaration(Random& random)
{
    switch (random.below(22)) {
    case 0:
        return "color: " + color(random);
    case 1:
        return "background-color: " + color(random);
    case 2:
        return "border: " + length(random) + " solid " + color(random);
    case 3:
        return "margin: " + length(random) + " " + length(random);
    case 4:
        return "padding: " + length(random) + " " + length(random) + " " + length(random) + " " + length(random);
    case 5:
        // The std::string around the first choice is needed: without it the + would try to add two
        // character pointers. A full result reads like "font: italic bold 12px/1.5 monospace".
        return "font: " + std::string(random.chance(30) ? "italic " : "") + (random.chance(40) ? "bold " : "") +
               length(random) + "/1.5 " + std::string(random.pick(Families));
    case 6:
        return "font-family: " + std::string(random.pick(Families));
    case 7:
        return "background: " + color(random) + " url(\"/images/" + className(random) + ".png\") no-repeat " +
               length(random) + " 0";
    case 8:
        return "background-image: url(/assets/img/" + className(random) + "@2x.png)";
    case 9:
        return "list-style: " + std::string(random.chance(50) ? "none" : "disc inside");
    case 10:
        return "box-shadow: 0 " + length(random) + " " + length(random) + " " + color(random);
    case 11:
        return "text-shadow: 0 1px 0 " + color(random) + ", 0 0 2px " + color(random);
    case 12:
        return "transition: opacity .15s linear, transform .3s ease-out";
    case 13:
        return "font-size: " + length(random) + (random.chance(10) ? " !important" : "");
    case 14:
        return "line-height: " + std::to_string(1 + random.below(2)) + "." + std::to_string(random.below(10));
    case 15:
        return "margin-top: " + length(random);
    case 16:
        return "padding-left: " + length(random);
    case 17:
        return "width: " + length(random);
    case 18:
        return "border-radius: " + length(random);
    case 19:
        // The doubled backslash leaves a single one in the sheet, where it starts a CSS character
        // escape inside the quoted value.
        return "content: \"\\201C\"";
    case 20:
        return "text-decoration: none";
    // Reached only by draw 21. Property and keyword are drawn independently, so pairs that CSS
    // does not define, such as "float: bold", occur too.
    default: {
        static constexpr std::array<std::string_view, 6> Properties = {"display", "overflow", "position",
                                                                        "text-align", "float", "font-weight"};
        return std::string(random.pick(Properties)) + ": " + std::string(random.pick(Keywords));
    }
    }
}

std::string rule(Random& random)
{
    std::string text;
    // One selector in 70% of rules, otherwise a group of two to five.
    const std::uint32_t selectors = random.chance(70) ? 1 : 2 + random.below(4);
    for (std::uint32_t i = 0; i < selectors; ++i) {
        if (i)
            text += random.chance(50) ? ",\n" : ", ";
        text += selector(random);
    }
    const bool compact = random.chance(30);
    text += compact ? "{" : " {\n";
    const std::uint32_t declarations = 3 + random.below(13);
    for (std::uint32_t i = 0; i < declarations; ++i) {
        text += compact ? "" : "  ";
        text += declaration(random);
        // The compact form leaves out the semicolon after the last declaration, so the parser must
        // also end a declaration at the closing brace.
        if (compact)
            text += i + 1 < declarations ? ";" : "";
        else
            text += ";\n";
    }
    text += "}\n";
    return text;
}

const std::string& pageCSS()
{
    // Built on the first call and kept, so the repeated runs of the benchmark share one text and
    // the cost of making it falls outside the timed loop.
    static const std::string css = [] {
        Random random;
        std::string text;
        text.reserve(SheetSize + 4096);
        // Size is checked only between whole blocks, so the text ends with a closed rule slightly
        // past SheetSize. The extra reserve usually absorbs that; a larger overshoot costs just a
        // reallocation.
        while (text.size() < SheetSize) {
            if (random.chance(15))
                text += "/* " + className(random) + ": layout and colours of the " + std::string(random.pick(Words)) +
                        " component */\n";
            if (random.chance(5)) {
                text += "@media (min-width: " + std::to_string(480 + random.below(800)) + "px) {\n";
                for (std::uint32_t i = 1 + random.below(4); i > 0; --i)
                    text += rule(random);
                text += "}\n";
            } else {
                text += rule(random);
            }
        }
        return text;
    }();
    return css;
}

void BM_CSSParseStyleSheet(benchmark::State& state)
{
    const std::string& css = pageCSS();
    for (auto _ : state) {
        // The sheet is destroyed at the end of each pass, so the time covers freeing it as well as
        // parsing.
        quill::RVCSSStylesheet sheet(css);
        benchmark::DoNotOptimize(sheet);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * css.size()));
}
BENCHMARK(BM_CSSParseStyleSheet)->Unit(benchmark::kMillisecond);

// The returned views point into the element's own strings and the parent is not owned, so an
// element and its ancestors must outlive any use of them.
class BenchElement : public quill::RVCSSElement {
public:
    BenchElement(std::string tag, std::map<std::string, std::string, std::less<>> attributes, const BenchElement* parent)
        : tag_(std::move(tag)), attributes_(std::move(attributes)), parent_(parent)
    {
    }
    std::string_view name() const override { return tag_; }
    std::optional<std::string_view> attribute(std::string_view name) const override
    {
        // std::less<> lets the map look up a string_view directly, without building a std::string
        // for each query.
        const auto it = attributes_.find(name);
        if (it == attributes_.end())
            return std::nullopt;
        return std::string_view(it->second);
    }
    const RVCSSElement* parentElement() const override { return parent_; }

private:
    std::string tag_;
    std::map<std::string, std::string, std::less<>> attributes_;
    const BenchElement* parent_;
};

void BM_CSSCascadeFiftyRules(benchmark::State& state)
{
    // 50 descendant rules match the paragraph (".a<i> .s<j> p"), 200 others do not; the
    // tag, class, tag-and-class and id rules and an inline style apply as well.
    std::string css = "p { margin-top: 1em; margin-bottom: 1em; color: black }\n"
                      ".lead { font-size: 1.25rem } p.lead { font-weight: 300 } #intro { color: #333 }\n";
    // The colour number runs from 100 + 0 + 0 = 100 to 100 + 45 + 4 = 149, so it is always a valid
    // three-digit hexadecimal colour. The 50 selectors have equal CSS specificity, leaving source
    // order to decide between them.
    for (int a = 0; a < 10; ++a)
        for (int s = 0; s < 5; ++s)
            css += ".a" + std::to_string(a) + " .s" + std::to_string(s) + " p { color: #" + std::to_string(100 + a * 5 + s) +
                   "; line-height: 1." + std::to_string(s) + "; padding-left: " + std::to_string(a) + "px }\n";
    // These end in "p" like the matching rules, so the last part alone cannot rule them out; only
    // the search for an ancestor does.
    for (int x = 0; x < 200; ++x)
        css += ".other" + std::to_string(x) + " p { color: red; margin: 0 }\n";
    const quill::RVCSSStylesheet sheet(css);

    // A deque keeps its elements in place when it grows at the end. A vector could move them and
    // leave the parent pointers dangling.
    std::deque<BenchElement> tree;
    tree.emplace_back("html", std::map<std::string, std::string, std::less<>>{}, nullptr);
    tree.emplace_back("body", std::map<std::string, std::string, std::less<>>{}, &tree.back());
    // One element carries all ten "a" classes and its child all five "s" classes, so each of the
    // 10 x 5 combinations finds its ancestors.
    tree.emplace_back("div", std::map<std::string, std::string, std::less<>>{{"class", "a0 a1 a2 a3 a4 a5 a6 a7 a8 a9"}},
                      &tree.back());
    tree.emplace_back("section", std::map<std::string, std::string, std::less<>>{{"class", "s0 s1 s2 s3 s4"}}, &tree.back());
    tree.emplace_back("p",
                      std::map<std::string, std::string, std::less<>>{
                          {"class", "lead"}, {"id", "intro"}, {"style", "text-align: justify; margin-left: 2px"}},
                      &tree.back());
    const BenchElement& paragraph = tree.back();

    std::vector<std::string> matched;
    // Guards the premise of the timing. The expected 50 leaves out the four single-part rules for
    // p, .lead, p.lead and #intro; on a mismatch the timed loop is skipped and the error reported.
    if (sheet.matchingComplexCascadingSelectorsForElement(paragraph).size() != 50)
        state.SkipWithError("the sheet does not match 50 descendant rules");
    for (auto _ : state)
        benchmark::DoNotOptimize(sheet.mergedStyleDictionaryForElement(paragraph, nullptr, false));
}
BENCHMARK(BM_CSSCascadeFiftyRules)->Unit(benchmark::kMicrosecond);

} // namespace
