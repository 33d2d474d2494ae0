// CSS engine speed: parsing about 5 MB of style sheets shaped like real page CSS (resets,
// framework components, descendant rules, pseudo-classes, media queries, comments,
// shorthands, "!important", url() and rgb() values), and the cascade of one element that
// 50 descendant rules match.

#include "rivlet/RVCSSStylesheet.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <map>
#include <string>

namespace {

constexpr std::size_t SheetSize = 5 * 1024 * 1024;

const std::string& pageCSS()
{
    static const std::string css = [] {
        std::string text;
        text.reserve(SheetSize + 4096);
        for (int n = 0; text.size() < SheetSize; ++n) {
            const std::string i = std::to_string(n);
            text += "/* ==== Component " + i + ": cards, buttons and navigation ==== */\n";
            text += "article, aside, details, figcaption, figure, footer, header, main, nav, section { display: block; }\n";
            text += ".card-" + i + " {\n  position: relative;\n  display: flex;\n  min-width: 0;\n"
                    "  background: #fff url(\"/img/card-" + i + ".png\") no-repeat top left;\n"
                    "  border: 1px solid rgba(0, 0, 0, 0.125);\n  border-radius: 0.25rem;\n"
                    "  margin: 0 auto 1.5em;\n  padding: 1rem 1.25rem;\n}\n";
            text += ".card-" + i + " .card-title, .card-" + i + " h5 {\n  margin-bottom: .75rem;\n"
                    "  font: italic bold 1.25rem/1.2 \"Helvetica Neue\", Arial, sans-serif;\n  color: #212529 !important;\n}\n";
            text += ".btn-" + i + ":hover { color: #fff; background-color: rgb(0, 105, 217); border-color: #0062cc; }\n";
            text += "#nav-" + i + " ul li a { text-decoration: none; list-style: none inside; padding: 0.5rem 1rem; }\n";
            text += "@media (min-width: 768px) { .col-md-" + i + " { flex: 0 0 50%; max-width: 50%; } }\n";
            text += "div.content-" + i + " p, div.content-" + i + " blockquote { line-height: 1.6; "
                    "font-family: Georgia, 'Times New Roman', serif; text-shadow: 0 1px 2px rgba(0,0,0,.2); }\n";
            text += "table.grid-" + i + " td { vertical-align: top; border-top: 1px solid #dee2e6; }\n";
        }
        return text;
    }();
    return css;
}

void BM_ParseStyleSheet(benchmark::State& state)
{
    const std::string& css = pageCSS();
    for (auto _ : state) {
        quill::RVCSSStylesheet sheet(css);
        benchmark::DoNotOptimize(sheet);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * css.size()));
}
BENCHMARK(BM_ParseStyleSheet)->Unit(benchmark::kMillisecond);

class BenchElement : public quill::RVCSSElement {
public:
    BenchElement(std::string tag, std::map<std::string, std::string, std::less<>> attributes, const BenchElement* parent)
        : tag_(std::move(tag)), attributes_(std::move(attributes)), parent_(parent)
    {
    }
    std::string_view name() const override { return tag_; }
    std::optional<std::string_view> attribute(std::string_view name) const override
    {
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

void BM_CascadeFiftyRules(benchmark::State& state)
{
    // 50 descendant rules match the paragraph (".a<i> .s<j> p"), 200 others do not; the
    // tag, class, tag-and-class and id rules and an inline style apply as well.
    std::string css = "p { margin-top: 1em; margin-bottom: 1em; color: black }\n"
                      ".lead { font-size: 1.25rem } p.lead { font-weight: 300 } #intro { color: #333 }\n";
    for (int a = 0; a < 10; ++a)
        for (int s = 0; s < 5; ++s)
            css += ".a" + std::to_string(a) + " .s" + std::to_string(s) + " p { color: #" + std::to_string(100 + a * 5 + s) +
                   "; line-height: 1." + std::to_string(s) + "; padding-left: " + std::to_string(a) + "px }\n";
    for (int x = 0; x < 200; ++x)
        css += ".other" + std::to_string(x) + " p { color: red; margin: 0 }\n";
    const quill::RVCSSStylesheet sheet(css);

    std::deque<BenchElement> tree;
    tree.emplace_back("html", std::map<std::string, std::string, std::less<>>{}, nullptr);
    tree.emplace_back("body", std::map<std::string, std::string, std::less<>>{}, &tree.back());
    tree.emplace_back("div", std::map<std::string, std::string, std::less<>>{{"class", "a0 a1 a2 a3 a4 a5 a6 a7 a8 a9"}},
                      &tree.back());
    tree.emplace_back("section", std::map<std::string, std::string, std::less<>>{{"class", "s0 s1 s2 s3 s4"}}, &tree.back());
    tree.emplace_back("p",
                      std::map<std::string, std::string, std::less<>>{
                          {"class", "lead"}, {"id", "intro"}, {"style", "text-align: justify; margin-left: 2px"}},
                      &tree.back());
    const BenchElement& paragraph = tree.back();

    std::vector<std::string> matched;
    if (sheet.matchingComplexCascadingSelectorsForElement(paragraph).size() != 50)
        state.SkipWithError("the sheet does not match 50 descendant rules");
    for (auto _ : state)
        benchmark::DoNotOptimize(sheet.mergedStyleDictionaryForElement(paragraph, nullptr, false));
}
BENCHMARK(BM_CascadeFiftyRules)->Unit(benchmark::kMicrosecond);

} // namespace
