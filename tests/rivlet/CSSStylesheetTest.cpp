/*
 * Checks how style sheets are parsed, merged and applied to elements, mostly by comparing printed
 * styles with expected text. The tests write an element and its ancestors as a short path, which a
 * small tree builder turns into linked elements. A helper then runs the sheet's cascade on the
 * last element and returns the merged style as text, along with the selectors that took part.
 * Since the printed text keeps property order, the comparisons check order as well as values.
 */
#include "rivlet/css/RVCSSShorthands.h"
#include "rivlet/css/RVCSSStylesheet.h"
#include "rivlet/css/NSStringCSS.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace quill;

namespace {

// A minimal element for the matcher: a tag, a map of attributes and a link to its parent. Names
// and values are handed out as views into its own strings, so they are good only while the element
// lives.
class TestElement : public RVCSSElement {
public:
    TestElement(std::string tag, std::map<std::string, std::string, std::less<>> attributes, const TestElement* parent)
        : tag_(std::move(tag)), attributes_(std::move(attributes)), parent_(parent)
    {
    }
    std::string_view name() const override { return tag_; }
    std::optional<std::string_view> attribute(std::string_view attributeName) const override
    {
        // A missing attribute gives nullopt, which keeps it apart from one that is present but
        // empty.
        const auto it = attributes_.find(attributeName);
        if (it == attributes_.end())
            return std::nullopt;
        return std::string_view(it->second);
    }
    const RVCSSElement* parentElement() const override { return parent_; }

private:
    std::string tag_;
    // The transparent comparison lets find take a string_view without building a string first.
    std::map<std::string, std::string, std::less<>> attributes_;
    // Not owned, and null for the root. The parent must outlive this element, which holds when
    // both sit in the same Tree.
    const TestElement* parent_;
};

// A chain of elements from the root down, written "div#main > p.a.b[style=color:red] > em":
// a tag, then "#id", ".class" words and one "[style=...]".
class Tree {
public:
    // Builds the elements from left to right, each with the one before as its parent, and returns
    // the last. For "div > p" the first piece ends at 3 and the next starts at 6; after "p" start
    // becomes 10, past the size of 7, and the loop ends. An empty path still makes one element
    // with an empty tag, so the result is never a null dereference.
    const TestElement& chain(std::string_view path)
    {
        const TestElement* parent = nullptr;
        for (std::size_t start = 0; start <= path.size();) {
            std::size_t end = path.find(" > ", start);
            if (end == std::string_view::npos)
                end = path.size();
            parent = &element(path.substr(start, end - start), parent);
            start = end + 3;
        }
        return *parent;
    }

private:
    const TestElement& element(std::string_view spec, const TestElement* parent)
    {
        std::map<std::string, std::string, std::less<>> attributes;
        // The style goes first because its text may hold "#" or ".", as in a colour, which would
        // otherwise be read as an id or a class.
        if (const auto open = spec.find('['); open != std::string_view::npos) {
            // "[style=" is 7 characters and the closing bracket is one more, hence the 8. In
            // "em[style=x: 1]" the bracket is at 2 and the size is 14, which leaves 4 characters,
            // "x: 1". The bracket must therefore end the spec.
            attributes["style"] = std::string(spec.substr(open + 7, spec.size() - open - 8));
            spec = spec.substr(0, open);
        }
        // Without a mark this is npos: the whole spec becomes the tag and the loop below does not
        // run.
        const auto mark = spec.find_first_of("#.");
        const std::string tag(spec.substr(0, mark));
        std::string classes;
        for (std::size_t i = mark; i != std::string_view::npos && i < spec.size();) {
            const auto next = spec.find_first_of("#.", i + 1);
            // The word runs from just after its mark to the next mark or the end. In "p.x#para"
            // the first mark is at 1 and the next at 3, giving "x".
            const std::string_view word = spec.substr(i + 1, (next == std::string_view::npos ? spec.size() : next) - i - 1);
            if (spec[i] == '#') {
                attributes["id"] = std::string(word);
            } else {
                // Several classes are joined by spaces, as in an HTML class attribute, and repeats
                // are kept: "div.note.note" gives "note note".
                classes += classes.empty() ? "" : " ";
                classes += word;
            }
            i = next;
        }
        if (!classes.empty())
            attributes["class"] = classes;
        return elements_.emplace_back(tag, std::move(attributes), parent);
    }

    // A deque does not move its elements when it grows at the end. Parent pointers and the
    // references returned by chain rely on this; a vector would break both when it reallocates.
    std::deque<TestElement> elements_;
};

// Returns the merged style as text, or "nil" when the sheet gives no style at all. If matched is
// given, it receives the selectors that took part, joined by commas in the order reported; it is
// cleared first, so one string can serve several calls.
std::string cascade(const RVCSSStylesheet& sheet, const RVCSSElement& element, bool ignoreInline = false,
                    std::string* matched = nullptr)
{
    std::vector<std::string> selectors;
    const auto style = sheet.mergedStyleDictionaryForElement(element, &selectors, ignoreInline);
    if (matched) {
        matched->clear();
        for (const auto& s : selectors)
            *matched += (matched->empty() ? "" : ",") + s;
    }
    return style ? style->description() : "nil";
}

} // namespace

TEST(CSSStylesheet, ParsesRulesInFirstAppearanceOrderWithWeights)
{
    RVCSSStylesheet sheet(
        "p { color: red }\n"
        "#main, .note { margin-top: 1px }\n"
        "div   p.x,\n  ul   li { color: blue }\n"
        ".a .b { x: y }\n"
        "p { font-size: 12px; color: green !IMPORTANT }\n"
        "a:hover, a { color: #FF0000; text-decoration: none }\n");
    // The second "p" rule adds no new entry, runs of spaces and line breaks inside a selector
    // shrink to one space, and "a:hover" is filed under "a".
    const std::vector<std::string_view> expectedOrder = {"p", "#main", ".note", "div p.x", "ul li", ".a .b", "a"};
    EXPECT_EQ(sheet.orderedSelectors(), expectedOrder);
    // An id counts 100, a class 10 and a tag 1, summed over the parts. A part such as "p.x" counts
    // as a tag only, so "div p.x" weighs 2 and not 12. A selector without a rule weighs 0.
    const std::pair<const char*, unsigned> weights[] = {
        {"p", 1}, {"#main", 100}, {".note", 10}, {"div p.x", 2}, {"ul li", 2}, {".a .b", 20}, {"a", 1}, {"b", 0},
    };
    for (const auto& [selector, weight] : weights)
        EXPECT_EQ(sheet.weightOfSelector(selector), weight) << selector;
    // The later rule changes color in place, so color stays first although font-size comes before
    // it in that rule. The "!IMPORTANT" mark is dropped whatever its case.
    EXPECT_EQ(sheet.style("p")->description(), "{color = green; font-size = 12px}");
    // A pseudo-class moves from the selector to the front of each property name, which lets both
    // rules share one style without clashing.
    EXPECT_EQ(sheet.style("a")->description(),
              "{hover:color = #FF0000; hover:text-decoration = none; color = #FF0000; text-decoration = none}");
    EXPECT_EQ(sheet.style("missing"), nullptr);
    EXPECT_EQ(sheet.description(),
              RVCSSStylesheet(sheet).description()); // a copy has the same rules in the same order
}

TEST(CSSStylesheet, ShorthandExpansion)
{
    // A side that is already set wins over the shorthand: margin-top stays 1px while margin-bottom
    // gets 5px. Missing values are taken from the opposite side, and five values fall back to the
    // first for all sides. A font needs a family as well as a size, or it yields nothing, and
    // background yields only its colour.
    const std::pair<const char*, const char*> cases[] = {
        {"margin-top: 1px; margin: 5px 10px",
         "{margin-top = 1px; margin-right = 10px; margin-bottom = 5px; margin-left = 10px}"},
        {"margin: 1px 2px 3px 4px", "{margin-top = 1px; margin-right = 2px; margin-bottom = 3px; margin-left = 4px}"},
        {"margin: 1px 2px 3px", "{margin-top = 1px; margin-right = 2px; margin-bottom = 3px; margin-left = 2px}"},
        {"margin: 7px", "{margin-top = 7px; margin-right = 7px; margin-bottom = 7px; margin-left = 7px}"},
        {"margin: 1px 2px 3px 4px 5px",
         "{margin-top = 1px; margin-right = 1px; margin-bottom = 1px; margin-left = 1px}"},
        {"padding: 0 1em", "{padding-top = 0; padding-right = 1em; padding-bottom = 0; padding-left = 1em}"},
        {"margin: 1px, 2px", "{margin-top = 1px,; margin-right = 2px; margin-bottom = 1px,; margin-left = 2px}"},
        {"font: italic bold 12px/30px Georgia, serif",
         "{font-style = italic; font-weight = bold; font-variant = normal; font-size = 12px; line-height = 30px; "
         "font-family = Georgia, serif}"},
        {"font: 12px", "{}"},
        {"font: small-caps 900 large Arial icon Helvetica",
         "{font-style = normal; font-weight = 900; font-variant = small-caps; font-size = large; line-height = normal; "
         "font-family = Arial}"},
        {"font: bold italic 1em Times", // italic after a weight is ignored
         "{font-style = normal; font-weight = bold; font-variant = normal; font-size = 1em; line-height = normal; "
         "font-family = Times}"},
        {"font: condensed 80% sans-serif",
         "{font-style = normal; font-weight = normal; font-variant = normal; font-size = 80%; line-height = normal; "
         "font-family = sans-serif}"},
        {"list-style: square inside url(Img.png)",
         "{list-style-type = square; list-style-position = inside; list-style-image = url(Img.png)}"},
        {"list-style: Disc", "{list-style-type = disc}"},
        {"list-style: INHERIT; margin: 1px", "{margin = 1px; list-style-type = inherit; list-style-position = inherit}"},
        {"list-style: urlish", "{list-style-type = urlish}"},
        {"background: url(x.png) no-repeat #ABC top", "{background-color = #ABC}"},
        {"background: rgb(1, 2, 3) url(a.png)", "{background-color = rgb(1, 2, 3)}"},
        {"background: url(x.png)", "{}"},
        {"background: redish blue", "{background-color = blue}"},
        {"color: red", "{color = red}"},
    };
    for (const auto& [declarations, expected] : cases) {
        // Expansion changes the style in place, so each case parses a fresh one.
        RVCSSStyle style = dictionaryOfCSSStyles(declarations);
        expandCSSShorthands(style);
        EXPECT_EQ(style.description(), expected) << declarations;
    }
}

// The steps apply from weak to strong: the tag's rule, descendant chains by weight, single
// classes, tag with class, the id, and last the inline style. Each property a to g is set so that
// its final value shows which step had the last word.
TEST(CSSStylesheet, Cascade)
{
    RVCSSStylesheet sheet(
        "p { a: tag; b: tag; c: tag; d: tag; e: tag; f: tag }\n"
        ".note .x p { b: class-chain }\n" // weight 21
        "div p { b: tag-chain; c: tag-chain }\n" // weight 2
        "#main p { b: id-chain; g: id-chain }\n" // weight 101
        "body p { c: tag-chain-2 }\n" // weight 2, later in the sheet than "div p"
        ".x { d: class }\n"
        "p.x { d: tag-class; e: tag-class }\n"
        "#para { e: id; f: id }\n"
        "p.note { h: never-a-chain }\n"
        "div p.note { h: never }\n");
    Tree tree;
    const auto& p = tree.chain("body > div#main.note > section.x > p.x#para[style=f: inline; margin: 1px 2px]");
    std::string matched;
    // For b, the chains apply by weight 2, 21 and 101, so id-chain is last. For c, "div p" and
    // "body p" both weigh 2 and the later one in the sheet wins. The inline margin arrives already
    // expanded into its four sides.
    EXPECT_EQ(cascade(sheet, p, false, &matched),
              "{a = tag; b = id-chain; c = tag-chain-2; d = tag-class; e = id; f = inline; g = id-chain; "
              "margin-top = 1px; margin-right = 2px; margin-bottom = 1px; margin-left = 2px}");
    // The tag's own rule and the inline style are not reported, and a plain class appears without
    // its dot. Chains come before single classes even when they weigh more, as "#main p" does
    // here.
    EXPECT_EQ(matched, "div p,body p,.note .x p,#main p,x,p.x,#para");
    // Without the inline style, f falls back to the id's value and the margins disappear.
    EXPECT_EQ(cascade(sheet, p, true),
              "{a = tag; b = id-chain; c = tag-chain-2; d = tag-class; e = id; f = id; g = id-chain}");
    // This list is in sheet order; sorting by weight shows only in the cascade's own list above.
    const std::vector<std::string> chains = {".note .x p", "div p", "#main p", "body p"};
    EXPECT_EQ(sheet.matchingComplexCascadingSelectorsForElement(p), chains);

    // A p beside the div, not inside it.
    const auto& beside = tree.chain("body > p");
    EXPECT_EQ(cascade(sheet, beside, false, &matched), "{a = tag; b = tag; c = tag-chain-2; d = tag; e = tag; f = tag}");
    EXPECT_EQ(matched, "body p");

    // Tag joined to a class matches through the class step only.
    const auto& note = tree.chain("div > p.note");
    EXPECT_EQ(sheet.style("p.note")->description(), "{h = never-a-chain}");
    EXPECT_EQ(cascade(sheet, note, false, &matched),
              "{a = tag; b = tag-chain; c = tag-chain; d = tag; e = tag; f = tag; h = never-a-chain}");
    EXPECT_EQ(matched, "div p,p.note");

    // Nothing at all.
    const auto& span = tree.chain("span");
    EXPECT_EQ(cascade(sheet, span, false, &matched), "nil");
    EXPECT_EQ(matched, "");
    // An inline style alone is enough to give a result, and ignoring it leaves "nil" rather than
    // an empty style.
    EXPECT_EQ(cascade(sheet, tree.chain("span[style=color: red]")), "{color = red}");
    EXPECT_EQ(cascade(sheet, tree.chain("span[style=color: red]"), true), "nil");
}

TEST(CSSStylesheet, DescendantChainsClimbPastUnmatchedAncestors)
{
    RVCSSStylesheet sheet("ul ol li em { x: 1 }\n#a .b { y: 2 }\n.c  .c { z: 3 }");
    Tree tree;
    // The parts must be found in order going up, but other elements may lie between them: from em
    // the first case skips span, finds li and ol, skips div and finds ul. Each part needs an
    // element of its own, so a lone "span.c" cannot serve as both halves of ".c .c".
    const std::pair<const char*, const char*> cases[] = {
        {"ul > div > ol > li > span > em", "{x = 1}"},
        {"ol > ul > li > em", "nil"}, // order matters
        {"ul > ol > em", "nil"},
        {"div#a > div > p.b", "{y = 2}"},
        {"div#a.b", "nil"}, // the ancestor must be above the element
        {"p.c > span.c", "{z = 3}"},
        {"span.c", "nil"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(cascade(sheet, tree.chain(path)), expected) << path;
}

TEST(CSSStylesheet, MergeSetsOverExistingRules)
{
    // The merged sheet wins for color, margin-top survives because the other sheet does not set
    // it, and em goes behind the selectors already there.
    RVCSSStylesheet base("p { color: red; margin-top: 1px } h1 { x: 1 }");
    const RVCSSStylesheet other("em { y: 2 } p { color: blue }");
    base.mergeStylesheet(other);
    const std::vector<std::string_view> order = {"p", "h1", "em"};
    EXPECT_EQ(base.orderedSelectors(), order);
    EXPECT_EQ(base.style("p")->description(), "{color = blue; margin-top = 1px}");
    EXPECT_EQ(base.weightOfSelector("em"), 1u);
    // Merging a sheet into itself must change nothing, although source and target are then the
    // same object.
    base.mergeStylesheet(base);
    EXPECT_EQ(base.style("p")->description(), "{color = blue; margin-top = 1px}");
}

TEST(CSSStylesheet, DefaultSheet)
{
    const RVCSSStylesheet& sheet = RVCSSStylesheet::defaultStyleSheet();
    // Both calls must return the same object, so the default sheet is shared and not built anew
    // each time.
    EXPECT_EQ(&sheet, &RVCSSStylesheet::defaultStyleSheet());
    const std::pair<const char*, const char*> cases[] = {
        {"code", "{font-family = monospace}"},
        {"a", "{color = #0000EE; text-decoration = underline; active:color = #FF0000}"},
        {"pre",
         "{display = block; font-family = monospace; white-space = pre; margin-top = 1em; margin-right = 0; "
         "margin-bottom = 1em; margin-left = 0}"},
        {"ul ul", "{list-style-type = circle}"},
        {"ul ul ul", "{list-style-type = square}"},
        {"h4",
         "{display = block; -webkit-margin-before = 1.33em; -webkit-margin-after = 1.33em; -webkit-margin-start = 0; "
         "-webkit-margin-end = 0; font-weight = bold}"},
        {"table", "{display = table; border-collapse = separate; border-spacing = 2px; border-color = gray}"},
        {"title", "{display = none}"},
    };
    for (const auto& [selector, expected] : cases) {
        // The assert ends the test before the next line can dereference a null style.
        ASSERT_NE(sheet.style(selector), nullptr) << selector;
        EXPECT_EQ(sheet.style(selector)->description(), expected) << selector;
    }
    EXPECT_EQ(sheet.orderedSelectors().size(), 58u);
    EXPECT_EQ(sheet.orderedSelectors().front(), "html");
    EXPECT_EQ(sheet.orderedSelectors().back(), "table");

    Tree tree;
    EXPECT_EQ(cascade(sheet, tree.chain("ol > ul > li")), "{display = list-item}");
    // Only two ul elements are in this path, so "ul ul ul" cannot match while "ul ul" does. The
    // square therefore comes from another rule in the sheet that applies after the circle.
    EXPECT_EQ(cascade(sheet, tree.chain("ol > ul > ul")),
              "{display = block; list-style-type = square; -webkit-margin-before = 1em; -webkit-margin-after = 1em; "
              "-webkit-margin-start = 0; -webkit-margin-end = 0; -webkit-padding-start = 27px}");
}

TEST(CSSStylesheet, CommentsEndAtTheirCloseAndKeepWhatSurroundsThem)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/* a/b */ p { color: red } h1 { x: 1 }", "{\n    p = {color = red};\n    h1 = {x = 1};\n}"},
        {"p { color: red; /* see a/b */ margin-top: 1px }", "{\n    p = {color = red; margin-top = 1px};\n}"},
        {"p /* x */ { color: red }", "{\n    p = {color = red};\n}"},
        {"p { color: red } /* unclosed", "{\n    p = {color = red};\n}"},
        {"p { color: red /* unclosed }", "{\n}"},
        {"p{color:red}/**/h1{x:1}", "{\n    p = {color = red};\n    h1 = {x = 1};\n}"},
        {"p{a:1}/*/ h1{x:1} /*/h2{y:2}", "{\n    p = {a = 1};\n    h2 = {y = 2};\n}"},
        {"/*/", "{\n}"},
    };
    for (const auto& [css, expected] : cases)
        EXPECT_EQ(RVCSSStylesheet(css).description(), expected) << css;
}

TEST(CSSStylesheet, MalformedTextStillGivesTheRulesAroundIt)
{
    // Stray closing braces are skipped. A block inside another is not read as a rule: the outer
    // text stays as a selector with an empty style, and h1 after it is still found. A block that
    // never closes gives no rule.
    const std::pair<const char*, const char*> cases[] = {
        {"} p { color: red }", "{\n    p = {color = red};\n}"},
        {"p { a: 1 } } } h1 { x: 1 }", "{\n    p = {a = 1};\n    h1 = {x = 1};\n}"},
        {"@media print { p { color: red } } h1 { x: 1 }", "{\n    @media print = {};\n    h1 = {x = 1};\n}"},
        {"p { color: red", "{\n}"},
        {"{ color: red }", "{\n     = {color = red};\n}"},
        {"p { content: \"}\"; color: red }", "{\n    p = {};\n}"},
        {"", "{\n}"},
    };
    for (const auto& [css, expected] : cases)
        EXPECT_EQ(RVCSSStylesheet(css).description(), expected) << css;
}

TEST(CSSStylesheet, HostileSheetsStayLinear)
{
    // 20000 selectors sharing 20000 declarations would copy 4 * 10^8 properties; the copying
    // stops at a budget proportional to the text, keeping the first rules.
    std::string css;
    for (int i = 0; i < 20000; ++i)
        css += "s" + std::to_string(i) + ",";
    css += "last {";
    for (int i = 0; i < 20000; ++i)
        css += "p" + std::to_string(i) + ":1;";
    css += "} h1 { x: 1 }";
    const RVCSSStylesheet sheet(css);
    ASSERT_NE(sheet.style("s0"), nullptr);
    EXPECT_EQ(sheet.style("s0")->size(), 20000u);
    EXPECT_EQ(sheet.style("last"), nullptr);
    // Each selector kept from the shared block carries 20000 properties, so fewer than 100 of them
    // means at most about two million copies for a text of roughly 300000 characters.
    EXPECT_LT(sheet.orderedSelectors().size(), 100u);

    // One selector repeated many times, each with new properties: no quadratic merging.
    std::string repeated;
    for (int i = 0; i < 20000; ++i)
        repeated += "p{a" + std::to_string(i) + ":1;b:2}";
    const RVCSSStylesheet merged(repeated);
    // Each of the 20000 blocks brings one new property, and all share b, which counts once.
    EXPECT_EQ(merged.style("p")->size(), 20001u);

    // Deep trees with long chains: matching climbs each ancestor once per part.
    std::string chain;
    for (int i = 0; i < 200; ++i)
        chain += "div ";
    chain += "p { x: 1 }";
    const RVCSSStylesheet deep(chain);
    Tree tree;
    std::string path;
    for (int i = 0; i < 1000; ++i)
        path += "span > ";
    // The selector has 200 div parts but the 1000 ancestors are all spans, so the search for the
    // nearest div climbs to the root and fails there.
    EXPECT_EQ(cascade(deep, tree.chain(path + "p")), "nil");
}

TEST(CSSStylesheet, DescendantMatchingIsTheSameAtAnyDepth)
{
    // The far ancestors sit below and above the 64 nearest, which matching indexes at once.
    const RVCSSStylesheet sheet("section div p { a: 1 }\n.far em p { b: 2 }\nsection section p { c: 3 }\n"
                                "div article p { d: 4 }\n.far .far p { e: 5 }");
    Tree tree;
    // Counting up from p, em is ancestor 1, section is number divs + 2 and article number divs +
    // 3. With 61 divs article is the 64th; with 62 it is the 65th and section the 64th; with 63
    // both are beyond. With no div at all, "section div p" cannot match.
    const std::pair<int, const char*> cases[] = {
        {0, "{b = 2}"}, {1, "{a = 1; b = 2}"}, {61, "{a = 1; b = 2}"}, {62, "{a = 1; b = 2}"},
        {63, "{a = 1; b = 2}"}, {64, "{a = 1; b = 2}"}, {200, "{a = 1; b = 2}"},
    };
    for (const auto& [divs, expected] : cases) {
        std::string path = "article.far > section";
        for (int i = 0; i < divs; ++i)
            path += " > div";
        path += " > em > p";
        std::string matched;
        EXPECT_EQ(cascade(sheet, tree.chain(path), false, &matched), expected) << divs;
        // The weights are 3 and 12, so the tag chain comes first. The other three rules need a
        // second section, a div above the article or a second .far, which the path never has.
        EXPECT_EQ(matched, divs ? "section div p,.far em p" : ".far em p") << divs;
    }
}

TEST(CSSStylesheet, TagsClassesAndIdsOfOneNameStayApart)
{
    const RVCSSStylesheet sheet("note p { x: tag }\n.note p { y: class }\n#note p { z: id }\n"
                                ".note.p { never: 1 }");
    Tree tree;
    // The tag, class and id chains weigh 2, 11 and 101, which gives the order x, y, z when one
    // ancestor carries all three. In the last case the name is on p itself, where it cannot stand
    // in for an ancestor.
    const std::pair<const char*, const char*> cases[] = {
        {"note > p", "{x = tag}"},
        {"div.note > p", "{y = class}"},
        {"div#note > p", "{z = id}"},
        {"note#note.note > p", "{x = tag; y = class; z = id}"},
        {"div.note.note > p", "{y = class}"}, // a class written twice applies once
        {"div > p.note", "nil"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(cascade(sheet, tree.chain(path)), expected) << path;
}

TEST(CSSStylesheet, MergedSheetsCascadeWithEveryRule)
{
    RVCSSStylesheet base("p { color: red; font-size: 10px }\n.a p { margin-top: 1px }");
    const RVCSSStylesheet other(".a p, .b p { margin-top: 2px; border-color: gray }\np { color: blue }\n"
                                "em p { line-height: 2 }");
    base.mergeStylesheet(other);
    Tree tree;
    std::string matched;
    // The two ".a p" rules have become one with margin-top 2px. "em p" weighs 2 against 11 and so
    // applies first, although it came into the sheet later. The inline color replaces blue but
    // keeps its place at the front.
    EXPECT_EQ(cascade(base, tree.chain("em.a > p[style=color: green; width: 3px]"), false, &matched),
              "{color = green; font-size = 10px; line-height = 2; margin-top = 2px; border-color = gray; "
              "width = 3px}");
    EXPECT_EQ(matched, "em p,.a p");
    EXPECT_EQ(cascade(base, tree.chain("div.b > p")), "{color = blue; font-size = 10px; margin-top = 2px; border-color = gray}");
    // The sheet merged from is unchanged.
    EXPECT_EQ(cascade(other, tree.chain("div.a > p")), "{color = blue; margin-top = 2px; border-color = gray}");
}

TEST(CSSStylesheet, CascadesByTagAloneOnlyWithoutNamesOrChainsEndingAtTheTag)
{
    RVCSSStylesheet sheet("p { a: 1 }\nul li { b: 2 }\n.note { c: 3 }");
    Tree tree;
    // The answer looks at the element and at the last part of each chain, not at the ancestors. A
    // class or id makes it false even when no rule names it, as with "p#x".
    const std::pair<const char*, bool> cases[] = {
        {"div > p", true},
        {"div > span", true},      // no rule at all
        {"ul > li", false},        // a descendant rule ends at li
        {"div > li", false},       // whether or not it matches here
        {"div > p.note", false},   // a class
        {"div > p#x", false},      // an id
        {"div > p[style=x: 1]", false},
    };
    for (const auto& [path, expected] : cases) {
        const auto& element = tree.chain(path);
        EXPECT_EQ(sheet.cascadesByTagAlone(element, false), expected) << path;
        // What it promises: the cascade is the tag's rule alone.
        if (expected) {
            // The comparison element has the same tag but no parent and no attributes, so only the
            // tag's rule can reach it. For span both sides are "nil".
            EXPECT_EQ(cascade(sheet, element), cascade(sheet, tree.chain(std::string(element.name())))) << path;
        }
    }
    // With the inline style ignored, a style attribute no longer counts against the element.
    EXPECT_TRUE(sheet.cascadesByTagAlone(tree.chain("div > p[style=x: 1]"), true));
}
