// Every key of the four key rows and every entry of the markup menus, each with a caret and with
// a selection, just after an emoji (four UTF-16 units of one character).

#include "EditorTestSupport.h"
#include "markdown/editor/MDSpecialCharsPopover.h"

#include <vector>

namespace quill::testing {
namespace {

using ui::UIUserInterfaceIdiom;

// What a menu entry or a key does from "👍🏽‸ab" (a caret) and from "👍🏽⟦ab⟧" (a selection).
struct Row {
    // Both the title that choose passes to chooseOptionWithTitle and the title that checkMenu
    // expects at this place in the menu, so a renamed entry needs a change here only.
    const char* label;
    // The whole text afterwards, as showMarked writes it. For Bold the caret stands at 6: four
    // units of emoji and two asterisks.
    const char* fromCaret;
    // The same entry chosen with "ab" selected, range {4, 2}. Where the entry wraps, "ab" stays
    // and the caret follows it; where it replaces, "ab" is gone.
    const char* fromSelection;
};

// The rows keep the order of the menu on screen, because checkMenu compares titles index by index.
struct Menu {
    std::size_t key; // the menu key's place in the pad row
    std::vector<Row> rows;
};

// Bold to Highlight wrap a selection: with Bold, "ab" moves from 4 to 6 and the caret ends at 8,
// before the closing asterisks. Blockquote replaces the selection instead, and starts a new line
// because the emoji stands before it.
const Menu markdownStyle{1, {
    {"Bold", "👍🏽**‸**ab", "👍🏽**ab‸**"},
    {"Italic", "👍🏽*‸*ab", "👍🏽*ab‸*"},
    {"Underline", "👍🏽_‸_ab", "👍🏽_ab‸_"},
    {"Striketrough", "👍🏽~~‸~~ab", "👍🏽~~ab‸~~"},
    {"Superscript", "👍🏽^(‸)ab", "👍🏽^(ab‸)"},
    {"Highlight", "👍🏽==‸==ab", "👍🏽==ab‸=="},
    {"Blockquote", "👍🏽\n> ‸ab", "👍🏽\n> ‸"},
    {"Inline Code", "👍🏽``‸ab", "👍🏽``ab‸``"},
}};

// The marks go in where the caret is, not at the start of the line, and replace a selection.
// Header 3 adds four units, three "#" and a space, so its caret ends at 8.
const Menu markdownHeaders{2, {
    {"Header 1", "👍🏽# ‸ab", "👍🏽# ‸"},
    {"Header 2", "👍🏽## ‸ab", "👍🏽## ‸"},
    {"Header 3", "👍🏽### ‸ab", "👍🏽### ‸"},
    {"Header 4", "👍🏽#### ‸ab", "👍🏽#### ‸"},
    {"Header 5", "👍🏽##### ‸ab", "👍🏽##### ‸"},
    {"Header 6", "👍🏽###### ‸ab", "👍🏽###### ‸"},
}};

// A plain list without a key, since the Markdown and the TeX row both show these entries under key
// 3. Here a character replaces the selection, while the "=" key of the row itself wraps it and
// keeps it selected.
const std::vector<Row> characterRows = {
    {"`", "👍🏽`‸ab", "👍🏽`‸"},   {"'", "👍🏽'‸ab", "👍🏽'‸"},   {"\"", "👍🏽\"‸ab", "👍🏽\"‸"}, {"=", "👍🏽=‸ab", "👍🏽=‸"},
    {"+", "👍🏽+‸ab", "👍🏽+‸"},   {"|", "👍🏽|‸ab", "👍🏽|‸"},   {"-", "👍🏽-‸ab", "👍🏽-‸"},     {"^", "👍🏽^‸ab", "👍🏽^‸"},
    {"\\", "👍🏽\\‸ab", "👍🏽\\‸"}, {">", "👍🏽>‸ab", "👍🏽>‸"},   {"<", "👍🏽<‸ab", "👍🏽<‸"},
};

// Each opening mark is one UTF-16 unit, the curly quotes too, so the caret ends at 5 from a caret
// and at 7 from a selection, in front of the closing mark.
const Menu markdownPairs{4, {
    {"[…]", "👍🏽[‸]ab", "👍🏽[ab‸]"},
    {"(…)", "👍🏽(‸)ab", "👍🏽(ab‸)"},
    {"`…`", "👍🏽`‸`ab", "👍🏽`ab‸`"},
    {"'…'", "👍🏽'‸'ab", "👍🏽'ab‸'"},
    {"\"…\"", "👍🏽\"‸\"ab", "👍🏽\"ab‸\""},
    {"“…”", "👍🏽“‸”ab", "👍🏽“ab‸”"},
    {"<…>", "👍🏽<‸>ab", "👍🏽<ab‸>"},
    {"{…}", "👍🏽{‸}ab", "👍🏽{ab‸}"},
}};

// Only the two lists keep the selected text, and they add an empty line after it; from a caret
// that line is left out. The other entries replace the selection, Link and Image included.
const Menu extraMarkups{16, {
    {"Ordered List", "👍🏽\n\n1. ‸ab", "👍🏽\n\n1. ab‸\n\n"},
    {"Unordered List", "👍🏽\n\n* ‸ab", "👍🏽\n\n* ab‸\n\n"},
    {"Image", "👍🏽![](‸)ab", "👍🏽![](‸)"},
    {"Link", "👍🏽[‸]()ab", "👍🏽[‸]()"},
    {"Table",
     "👍🏽First Header | Second Header\n-------------| -------------\nContent Cell | Content Cell\nContent Cell | Content Cell\n\n‸ab",
     "👍🏽First Header | Second Header\n-------------| -------------\nContent Cell | Content Cell\nContent Cell | Content Cell\n\n‸"},
    {"Page Break", "👍🏽<div style=\"page-break-before:always;\"></div>‸ab", "👍🏽<div style=\"page-break-before:always;\"></div>‸"},
    {"Horizontal Rule", "👍🏽***\n‸ab", "👍🏽***\n‸"},
    {"Comment", "👍🏽<!--‸ -->ab", "👍🏽<!--‸ -->"},
    {"Footnote", "👍🏽[^‸]ab", "👍🏽[^‸]"},
    {"MathML", "👍🏽<math display=\"block\">\n‸\n</math>ab", "👍🏽<math display=\"block\">\n‸\n</math>"},
}};

// The selection becomes the argument. "\textbf{" is eight units, so the caret ends at 12 when the
// braces are empty and at 14 after "ab".
const Menu texStyle{1, {
    {"Bold", "👍🏽\\textbf{‸}ab", "👍🏽\\textbf{ab‸}"},
    {"Italic", "👍🏽\\textit{‸}ab", "👍🏽\\textit{ab‸}"},
    {"Emphasize", "👍🏽\\emph{‸}ab", "👍🏽\\emph{ab‸}"},
    {"Slanted", "👍🏽\\textsl{‸}ab", "👍🏽\\textsl{ab‸}"},
    {"Typewriter", "👍🏽\\texttt{‸}ab", "👍🏽\\texttt{ab‸}"},
    {"Small caps", "👍🏽\\textsc{‸}ab", "👍🏽\\textsc{ab‸}"},
    {"Sans Serif", "👍🏽\\textsf{‸}ab", "👍🏽\\textsf{ab‸}"},
}};

// Where a command has two arguments, as \frac does, the first takes the selection and the caret,
// and the second stays empty. \left and \right have no closing part: they put a space before the
// selected text.
const Menu texMath{2, {
    {"Inline Math Mode $..$", "👍🏽$‸$ab", "👍🏽$ab‸$"},
    {"Display Math Mode \\[..\\]", "👍🏽\\[‸\\]ab", "👍🏽\\[ab‸\\]"},
    {"Numbered Equations \\begin{equation}", "👍🏽\\begin{equation}\n‸\\end{equation}ab", "👍🏽\\begin{equation}\nab‸\\end{equation}"},
    {"\\begin{eqnarray}", "👍🏽\\begin{eqnarray}\n‸\\end{eqnarray}ab", "👍🏽\\begin{eqnarray}\nab‸\\end{eqnarray}"},
    {"_{} - Subscript", "👍🏽_{‸}ab", "👍🏽_{ab‸}"},
    {"^{} - Superscript", "👍🏽^{‸}ab", "👍🏽^{ab‸}"},
    {"\\frac{}{}", "👍🏽\\frac{‸}{}ab", "👍🏽\\frac{ab‸}{}"},
    {"\\sqrt{}", "👍🏽\\sqrt{‸}ab", "👍🏽\\sqrt{ab‸}"},
    {"\\left", "👍🏽\\left ‸ab", "👍🏽\\left ab‸"},
    {"\\right", "👍🏽\\right ‸ab", "👍🏽\\right ab‸"},
    {"\\begin{array}", "👍🏽\\begin{array}{‸}\n\\end{array}ab", "👍🏽\\begin{array}{}ab‸\\end{array}"},
}};

// Differs from the Markdown pairs in having dollar signs first and no backtick pair.
const Menu texPairs{4, {
    {"$…$", "👍🏽$‸$ab", "👍🏽$ab‸$"},
    {"[…]", "👍🏽[‸]ab", "👍🏽[ab‸]"},
    {"(…)", "👍🏽(‸)ab", "👍🏽(ab‸)"},
    {"'…'", "👍🏽'‸'ab", "👍🏽'ab‸'"},
    {"\"…\"", "👍🏽\"‸\"ab", "👍🏽\"ab‸\""},
    {"“…”", "👍🏽“‸”ab", "👍🏽“ab‸”"},
    {"<…>", "👍🏽<‸>ab", "👍🏽<ab‸>"},
    {"{…}", "👍🏽{‸}ab", "👍🏽{ab‸}"},
}};

// Commands with an argument to fill in put the selection into it. Those that are complete as they
// stand, such as \maketitle or the AMS packages, replace the selection and leave the caret behind
// them.
const Menu extraCommands{16, {
    {"\\documentclass", "👍🏽\\documentclass[10pt]{‸}ab", "👍🏽\\documentclass[10pt]{ab‸}"},
    {"\\usepackage", "👍🏽\\usepackage{‸}ab", "👍🏽\\usepackage{ab‸}"},
    {"AMS packages", "👍🏽\\usepackage{amsmath}\n\\usepackage{amsfonts}\n\\usepackage{amssymb}\n‸ab",
     "👍🏽\\usepackage{amsmath}\n\\usepackage{amsfonts}\n\\usepackage{amssymb}\n‸"},
    {"\\begin{document}", "👍🏽\\begin{document}\n‸\n\\end{document}ab", "👍🏽\\begin{document}\nab‸\n\\end{document}"},
    {"\\author{}", "👍🏽\\author{‸}ab", "👍🏽\\author{ab‸}"},
    {"\\title{}", "👍🏽\\title{‸}ab", "👍🏽\\title{ab‸}"},
    {"\\maketitle", "👍🏽\\maketitle‸ab", "👍🏽\\maketitle‸"},
    {"\\tableofcontents", "👍🏽\\tableofcontents‸ab", "👍🏽\\tableofcontents‸"},
    {"\\includegraphics{file}", "👍🏽\\includegraphics[scale=1]{‸}ab", "👍🏽\\includegraphics[scale=1]{ab‸}"},
    {"\\include{file}", "👍🏽\\include{‸}ab", "👍🏽\\include{ab‸}"},
    {"\\input{file}", "👍🏽\\input{‸}ab", "👍🏽\\input{ab‸}"},
    {"\\label{}", "👍🏽\\label{‸}ab", "👍🏽\\label{ab‸}"},
    {"\\cite{}", "👍🏽\\cite{‸}ab", "👍🏽\\cite{ab‸}"},
    {"\\footnote{}", "👍🏽\\footnote{‸}ab", "👍🏽\\footnote{ab‸}"},
    {"\\bibliographystyle{}", "👍🏽\\bibliographystyle{‸}ab", "👍🏽\\bibliographystyle{ab‸}"},
    {"\\bibliography{commands}", "👍🏽\\bibliography{commands}\n‸ab", "👍🏽\\bibliography{commands}\n‸"},
    {"\\addbibresource{commands}", "👍🏽\\addbibresource{commands}\n‸ab", "👍🏽\\addbibresource{commands}\n‸"},
}};

// The helpers go through harness, which is null until open() has run, so each test opens a view
// before it calls them.
class KeyRowsAndMenusTest : public EditorViewTest {
protected:
    // Opens the menu of `key` and chooses `label`, from `spec`; answers what the text became.
    std::string choose(const Menu& menu, const Row& row, const char* spec)
    {
        // Sets text and selection anew, so a row never depends on what the row before it left
        // behind.
        harness->set(spec);
        key(menu.key).press();
        auto shown = harness->textView->currentMenu();
        // Expectations rather than assertions, because a gtest ASSERT can't be used in a function
        // that returns a value. The test of shown in front turns a missing menu into a failure
        // instead of a null dereference.
        EXPECT_TRUE(shown && waitUntil([&] { return shown->isVisible(); })) << row.label;
        EXPECT_TRUE(shown && shown->chooseOptionWithTitle(row.label)) << row.label;
        // Read even after a failed choice; the comparison in checkMenu then fails too and shows
        // the text as it was.
        return harness->state();
    }

    // Checks the list of entries first, then what each does. A failed ASSERT leaves only this
    // function, so the calling test goes on with its next menu.
    void checkMenu(const Menu& menu, const std::string& title)
    {
        key(menu.key).press();
        auto shown = harness->textView->currentMenu();
        ASSERT_TRUE(shown);
        // Several menus share the title "Headers", so the title alone doesn't tell which one
        // opened; the comparison of the entries below does.
        EXPECT_EQ(shown->title(), title);
        // Must stop here on a difference, since the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(shown->topOptions().size(), menu.rows.size());
        for (std::size_t i = 0; i < menu.rows.size(); ++i)
            EXPECT_EQ(shown->topOptions()[i]->title(), menu.rows[i].label);
        // Closed without a choice, because choose presses the same key again for every row.
        shown->dismiss();
        for (const Row& row : menu.rows) {
            // Names the entry in failures of the two comparisons, which would otherwise show only
            // the texts.
            SCOPED_TRACE(row.label);
            EXPECT_EQ(choose(menu, row, "👍🏽‸ab"), row.fromCaret);
            EXPECT_EQ(choose(menu, row, "👍🏽⟦ab⟧"), row.fromSelection);
        }
    }
};

TEST_F(KeyRowsAndMenusTest, TheRowsHaveTheirKeysForEachKindAndDevice)
{
    // The place of a title in these lists is the index that the other tests give to key(). In both
    // pad rows 1 to 4 and 16 are the menu keys and 15 is "✪"; the phone rows have none of these.
    struct Case {
        bool tex;
        UIUserInterfaceIdiom idiom;
        std::vector<const char*> titles; // image keys by their image
    } cases[] = {
        {true, UIUserInterfaceIdiom::Pad, {"tabKey.png", "BIU", "√", "^", "$…$", "%", "\\", "leftCursorKey.png", "downCursorKey.png", "upCursorKey.png",
                                           "rightCursorKey.png", "$", "|", "{..}", "“..”", "✪", "⌘", "deleteForward.png", "=", "-", "^", "+"}},
        {true, UIUserInterfaceIdiom::Phone, {"keyboardDown.png", "tabKey.png", "%", "\\", "leftCursorKey.png", "downCursorKey.png", "upCursorKey.png",
                                             "rightCursorKey.png", "$", "{..}", "|", "“..”", "deleteForward.png", "=", "-", "^", "+"}},
        {false, UIUserInterfaceIdiom::Pad, {"tabKey.png", "BIU", "H1", "^", "[…]", "*", "-", "leftCursorKey.png", "downCursorKey.png", "upCursorKey.png",
                                            "rightCursorKey.png", "#", "'", "(..)", "“..”", "✪", "⌘", "deleteForward.png", "=", "\\", "|", "^", "`", "+"}},
        {false, UIUserInterfaceIdiom::Phone, {"keyboardDown.png", "tabKey.png", "*", "-", "#", "'", "(..)", "“..”", "leftCursorKey.png", "downCursorKey.png",
                                              "upCursorKey.png", "rightCursorKey.png", "deleteForward.png", "=", "\\", "|", "^", "`", "+"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tex ? "TeX " : "Markdown ") + (c.idiom == UIUserInterfaceIdiom::Pad ? "pad" : "phone"));
        // A new view for every case, because the row is built for the idiom that is set at that
        // time.
        open(c.tex, c.idiom);
        const auto& keys = harness->textView->keyRow()->keys();
        // Stops this test on a different count, as the loop reads both lists by index.
        ASSERT_EQ(keys.size(), c.titles.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const ZMToolbarButton& k = *keys[i];
            // An image key is known by the name of its image and any other by its title, so "BIU"
            // and "tabKey.png" can stand in one list.
            EXPECT_EQ(k.look() == ZMToolbarButton::Look::Image ? k.image() : k.title(), c.titles[i]) << i;
            // Menu keys on the grey key, image keys with their artwork, the rest plain; 34 x 44.
            bool isMenu = !k.bkgImage().empty();
            // A background image decides first, then an image of the key's own. "BIU" has the
            // background and must be a menu key; "tabKey.png" has only an image; "*" has neither
            // and is plain.
            EXPECT_EQ(k.look(), isMenu ? ZMToolbarButton::Look::Menu : !k.image().empty() ? ZMToolbarButton::Look::Image : ZMToolbarButton::Look::Plain);
            EXPECT_EQ(k.frame().size.width, 34);
            EXPECT_EQ(k.frame().size.height, 44);
        }
        // Compares two truth values, so it fails for a phone row without the keyboard key in front
        // and also for a pad row with it.
        EXPECT_EQ(keys.front()->image() == "keyboardDown.png", c.idiom == UIUserInterfaceIdiom::Phone);
        // open() overwrites harness and window without closing the old window, so each round
        // closes its own. The reference keys belongs to this round's view and must not be read
        // after this.
        harness.reset();
        window->close();
    }
}

TEST_F(KeyRowsAndMenusTest, EveryKeyActsOnACaretAndOnASelection)
{
    // Has no label, unlike Row: the trace takes the name from the key itself.
    struct KeyRow {
        std::size_t key;
        const char* fromCaret;
        // For the back key the selection {4, 2} moves over the emoji to {0, 2}. That end would
        // split the emoji, so the range widens to {0, 4}.
        const char* fromSelection;
    };
    // The Markdown pad row; the menu keys are the menus' tests.
    const KeyRow markdown[] = {
        {0, "👍🏽    ‸ab", "👍🏽    ‸"},          // tab: four spaces
        {5, "👍🏽*‸ab", "👍🏽*⟦ab⟧*"},             // a character wraps a selection, which stays selected
        {6, "👍🏽-‸ab", "👍🏽-⟦ab⟧-"},
        {7, "‸👍🏽ab", "⟦👍🏽⟧ab"},                 // back over the whole emoji, the length kept and widened to whole characters
        {8, "👍🏽‸ab", "👍🏽ab‸"},                 // down on the last line: a caret at the selection's end
        {9, "👍🏽‸ab", "👍🏽‸ab"},                 // up on the first line: a caret at its start
        {10, "👍🏽a‸b", "👍🏽⟦ab⟧"},               // forward; a selection that ends at the end stays
        {11, "👍🏽#‸ab", "👍🏽#⟦ab⟧#"},
        {12, "👍🏽'‸ab", "👍🏽'⟦ab⟧'"},
        {13, "👍🏽(‸)ab", "👍🏽(ab‸)"},            // a pair wraps, the caret after the text
        {14, "👍🏽“‸”ab", "👍🏽“ab‸”"},
        {15, "👍🏽‸ab", "👍🏽⟦ab⟧"},               // the symbols picker opens (its own test): the text stays
        {17, "👍🏽‸b", "👍🏽‸"},                   // delete forward
        {18, "👍🏽=‸ab", "👍🏽=⟦ab⟧="},
        {19, "👍🏽\\‸ab", "👍🏽\\⟦ab⟧\\"},
        {20, "👍🏽|‸ab", "👍🏽|⟦ab⟧|"},
        {21, "👍🏽^‸ab", "👍🏽^⟦ab⟧^"},
        {22, "👍🏽`‸ab", "👍🏽`⟦ab⟧`"},
        {23, "👍🏽+‸ab", "👍🏽+⟦ab⟧+"},
    };
    open(false);
    for (const KeyRow& row : markdown) {
        SCOPED_TRACE(key(row.key).look() == ZMToolbarButton::Look::Image ? key(row.key).image() : key(row.key).title());
        // Both halves start from a fresh text, since most presses change it.
        harness->set("👍🏽‸ab");
        key(row.key).press();
        EXPECT_EQ(harness->state(), row.fromCaret);
        harness->set("👍🏽⟦ab⟧");
        key(row.key).press();
        EXPECT_EQ(harness->state(), row.fromSelection);
    }
    // At the edges: nothing moves or goes.
    const std::pair<std::size_t, const char*> edges[] = {{7, "‸👍🏽ab"}, {17, "👍🏽ab‸"}, {10, "👍🏽ab‸"}};
    // At location 0 there is no character to step back over, so the caret has to stay.
    harness->set("‸👍🏽ab");
    key(7).press();
    EXPECT_EQ(harness->state(), edges[0].second);
    harness->set("👍🏽ab‸");
    // With the caret at 6, the end of the text, there is nothing to delete.
    key(17).press();
    EXPECT_EQ(harness->state(), edges[1].second);
    // Pressed without setting the text again: the delete before it changed nothing, so the caret
    // is still at the end, where forward has to leave it.
    key(10).press();
    EXPECT_EQ(harness->state(), edges[2].second);
    // Delete forward before an emoji takes the whole of it.
    harness->set("a‸👍🏽🇫🇷e\u0301!");
    // Each press takes one character as a reader sees it, however many units it has: four for the
    // emoji with its skin tone, four for the two halves of the flag, two for "e" with its
    // combining accent. The length goes from 12 to 8, 4 and 2.
    key(17).press();
    EXPECT_EQ(harness->state(), "a‸🇫🇷e\u0301!");
    key(17).press();
    EXPECT_EQ(harness->state(), "a‸e\u0301!");
    key(17).press();
    EXPECT_EQ(harness->state(), "a‸!");
    harness.reset();
    window->close();

    // The TeX pad row's keys of its own, and the phone row's keyboard key.
    const KeyRow tex[] = {
        {5, "👍🏽%‸ab", "👍🏽%⟦ab⟧%"},  {6, "👍🏽\\‸ab", "👍🏽\\⟦ab⟧\\"}, {11, "👍🏽$‸ab", "👍🏽$⟦ab⟧$"}, {12, "👍🏽|‸ab", "👍🏽|⟦ab⟧|"},
        {13, "👍🏽{‸}ab", "👍🏽{ab‸}"}, {14, "👍🏽“‸”ab", "👍🏽“ab‸”"},   {19, "👍🏽-‸ab", "👍🏽-⟦ab⟧-"},   {21, "👍🏽+‸ab", "👍🏽+⟦ab⟧+"},
    };
    // The indices now count in the TeX pad row, where 5 is "%" and not "*".
    open(true);
    for (const KeyRow& row : tex) {
        // The title is enough here, since none of the keys in this table is an image key.
        SCOPED_TRACE(key(row.key).title());
        harness->set("👍🏽‸ab");
        key(row.key).press();
        EXPECT_EQ(harness->state(), row.fromCaret);
        harness->set("👍🏽⟦ab⟧");
        key(row.key).press();
        EXPECT_EQ(harness->state(), row.fromSelection);
    }
    harness.reset();
    window->close();
    // Key 0 is the keyboard key in the phone row only; in the pad rows it is tab.
    open(true, UIUserInterfaceIdiom::Phone);
    harness->set("👍🏽‸ab");
    // Asserted first, because the check after the press would prove nothing if the view had never
    // had the focus that open() gives it.
    ASSERT_TRUE(harness->textView->isFirstResponder());
    key(0).press();
    EXPECT_FALSE(harness->textView->isFirstResponder());
    EXPECT_EQ(harness->state(), "👍🏽‸ab");
}

TEST_F(KeyRowsAndMenusTest, MarkdownMenusInsertTheirSnippets)
{
    // One view serves all five menus, as choose sets the text before each entry.
    open(false);
    checkMenu(markdownStyle, "Style");
    checkMenu(markdownHeaders, "Headers");
    // The shared character rows are tied to their key here; the TeX test does the same.
    checkMenu(Menu{3, characterRows}, "Headers");
    checkMenu(markdownPairs, "Headers");
    checkMenu(extraMarkups, "Extra Markups");
    // A quote in an empty text has no line end before it.
    harness->set("‸");
    // Key 1 is the style menu. With nothing before the caret only "> " goes in, so the caret ends
    // at 2, while after the emoji the same entry begins with a line end.
    key(1).press();
    harness->textView->currentMenu()->chooseOptionWithTitle("Blockquote");
    EXPECT_EQ(harness->state(), "> ‸");
}

TEST_F(KeyRowsAndMenusTest, TeXMenusInsertTheirSnippets)
{
    // The menus sit at the same indices as in the Markdown row, 1 to 4 and 16, but three of those
    // keys lead to other entries and only the character rows are shared.
    open(true);
    checkMenu(texStyle, "Style");
    checkMenu(texMath, "Math");
    checkMenu(Menu{3, characterRows}, "Headers");
    checkMenu(texPairs, "Headers");
    checkMenu(extraCommands, "Extra Commands");
}

// The "✪" key opens the insertion picker's Markdown form over the row: its date and location
// rows, then the character sets; a cell goes in at the caret, over a selection, and is
// remembered, and the picker stays open for the next one.
TEST_F(KeyRowsAndMenusTest, TheSymbolsKeyOpensThePickerAndACellGoesInAtTheCaret)
{
    open(false);
    harness->set("a‸b");
    key(15).press();
    // The cast gives null both when no picker opened and when it is of another class, so one
    // assertion covers the two.
    auto* popover = dynamic_cast<MDSpecialCharsPopover*>(harness->textView->specialCharsPicker());
    ASSERT_TRUE(popover);
    ASSERT_TRUE(waitUntil([&] { return popover->isShowing(); }));
    auto& picker = popover->controller();
    const auto& options = picker.options();
    // Guards the access to the first option on the next line.
    ASSERT_GE(options.size(), 4u);
    EXPECT_EQ(options[0], "Date & Time");
    // Looks for the word inside the option, so the row may carry other text and stand anywhere in
    // the list.
    auto arrows = std::find_if(options.begin(), options.end(), [](const std::string& o) { return o.find("Arrows") != std::string::npos; });
    ASSERT_NE(arrows, options.end());
    // The row number is the distance from the start of the options. Selecting it changes
    // picker.charset(), which the next line reads, so the order matters.
    picker.rowSelected(static_cast<std::size_t>(arrows - options.begin()));
    const auto set = editor::specialCharSet(picker.charset());
    ASSERT_FALSE(set.specialChars.empty() || set.specialChars[0].empty());
    // Taken from the table and not written out, so the test holds when the set changes. It is the
    // character expected of cell 0, 0 below.
    const std::string first = set.specialChars[0][0];
    // Pictures are written only when the variable names a directory. The wait before them lets the
    // picker finish drawing.
    if (const char* dir = std::getenv("QUILL_SCREENSHOT_DIR")) {
        settle(0.3);
        picker.view()->writeSnapshotToPNG(std::string(dir) + "/markdown-symbols-picker.png");
        window->writeSnapshotToPNG(std::string(dir) + "/markdown-symbols-key-row.png");
    }
    picker.cellSelected(0, 0);
    EXPECT_EQ(harness->state(), "a" + first + "‸b");
    // The text is set while the picker is open, so the second pick shows that it works on the
    // current selection and not on the caret it opened with.
    harness->set("⟦ab⟧");
    picker.cellSelected(0, 0);
    EXPECT_EQ(harness->state(), first + "‸");
    EXPECT_TRUE(popover->isShowing()) << "the picker stays for the next symbol";
    auto recents = editor::recentSpecialChars();
    ASSERT_FALSE(recents.empty());
    // The latest pick is expected at the end of the list; both picks were this character.
    EXPECT_EQ(recents.back(), first);
    harness.reset();
    window->close();
}

TEST_F(KeyRowsAndMenusTest, AMenuPointsAtItsKeyWhereverTheRowIsScrolled)
{
    open(false);
    window->setContentSize({600, 600}); // the row is wider than the window
    auto& row = *harness->textView->keyRow();
    ZMToolbarButton& extra = key(16);
    ui::CGRect frame = row.frameOfKey(extra);
    // Sixteen keys of 34 stand before this one, 544 in all. The key lies further right than that,
    // so the row has space besides its keys.
    EXPECT_GT(frame.origin.x, 16 * 34.0);
    // Not scrolled yet, so the place in the row and the place to point at are the same.
    EXPECT_EQ(harness->textView->anchorForKey(extra), frame);
    // Sets the offset again on every turn until it reads back as 120, because the row can scroll
    // only once it has been laid out in the narrower window.
    ASSERT_TRUE(waitUntil([&] {
        row.setContentOffsetX(120);
        return row.contentOffsetX() == 120;
    })) << "the row does not scroll (it is wider than the window)";
    ui::CGRect anchor = harness->textView->anchorForKey(extra);
    // The frame counts from the start of the row's content and the anchor from its visible edge,
    // so scrolling by 120 moves only the anchor.
    EXPECT_EQ(anchor.origin.x, frame.origin.x - 120);
    EXPECT_EQ(anchor.size.width, frame.size.width);
    extra.press();
    auto menu = harness->textView->currentMenu();
    ASSERT_TRUE(menu && waitUntil([&] { return menu->isVisible(); }));
    // Zeroed, so that a popover without a rectangle gives 0 and fails the comparison.
    GdkRectangle pointing{};
    gtk_popover_get_pointing_to(menu->popover(), &pointing);
    // GTK keeps this rectangle in whole numbers, hence the cast, which drops any fraction.
    EXPECT_EQ(pointing.x, static_cast<int>(anchor.origin.x));
    // Another menu key closes the first menu.
    key(1).press();
    // menu still refers to the first menu, although currentMenu() may by now give another.
    EXPECT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
}

} // namespace
} // namespace quill::testing
