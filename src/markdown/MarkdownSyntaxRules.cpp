/*
 * Holds the highlighting rules for Markdown and TeX as two fixed tables, each pairing a pattern
 * with the style for its first group. The small helpers build styles that set only some
 * attributes, so that several rules can add up on the same text. Order therefore carries meaning:
 * general rules stand before the special ones that override them. The patterns are raw strings, so
 * "\\begin" reaches ICU with both backslashes and matches a single one in the text.
 */
#include "markdown/MarkdownSyntaxRules.h"

namespace quill {

namespace {

using Font = SyntaxStyle::Font;

// Components run from 0 to 1, not from 0 to 255.
constexpr SyntaxColor Marker{0.255, 0.714, 0.769};
constexpr SyntaxColor Link{0.255, 0.514, 0.769};
constexpr SyntaxColor Note{0.555, 0.714, 0.769};
constexpr SyntaxColor SystemRed{1.0, 0.231, 0.188};
constexpr SyntaxColor SystemYellow{1.0, 0.8, 0.0};
constexpr SyntaxColor SystemGrey{0.557, 0.557, 0.576};
// The 1.0 matters: 1 / 3 in integers would be 0 and turn the grey black.
constexpr SyntaxColor DarkGrey{1.0 / 3, 1.0 / 3, 1.0 / 3};
constexpr SyntaxColor Command{0.111, 0.111, 0.888};
constexpr SyntaxColor Comment{0.555, 0.555, 0.555};

// Leaves the font at Unchanged, so a colour rule can follow a font rule without undoing it. In TeX
// "\begin" first matches a bold rule and then the general command rule, which adds only the
// colour.
SyntaxStyle colour(SyntaxColor color)
{
    SyntaxStyle style;
    style.color = color;
    return style;
}

// Without a colour argument the style carries the font alone. For "\textbf{big}" one rule colours
// the command, and another, whose first group is just "big", makes that word bold.
SyntaxStyle face(Font font, std::optional<SyntaxColor> color = std::nullopt)
{
    SyntaxStyle style;
    style.font = font;
    style.color = color;
    return style;
}

// The colour is that of the line; the text's own colour and font stay unset.
SyntaxStyle underlined(SyntaxColor lineColor)
{
    SyntaxStyle style;
    style.underline = true;
    style.underlineColor = lineColor;
    return style;
}

// Here the colour goes to the text, and no separate one is given for the line. Unlike
// underlined(), this also sets the body font.
SyntaxStyle struckThrough(SyntaxColor color)
{
    SyntaxStyle style = face(Font::Body, color);
    style.strikethrough = true;
    return style;
}

// Sets the background and the body font but no text colour, so a colour from an earlier rule is
// not replaced.
SyntaxStyle highlighted(SyntaxColor background)
{
    SyntaxStyle style = face(Font::Body);
    style.background = background;
    return style;
}

// The headings go from "#" to "###": the "#" rule matches every heading line and the deeper
// levels then give their own lines their own size.
const SyntaxRule markdownRules[] = {
    {R"re((~{2}([^~\n])|={2}|[*+-]|\d+[.]))re", face(Font::Body, Marker)},
    {R"re(_(\w+(\s\w+)*)_)re", underlined(Link)},
    {R"re(~~(\w+(\s\w+)*)~~)re", struckThrough(SystemRed)},
    {R"re(==(\w+(\s\w+)*)==)re", highlighted(SystemYellow)},
    {R"re((\^\(\w+(\s\w+)*\)))re", colour(Note)},
    {R"re((\[\^\w+(\s\w+)*           \]))re", colour(Note)},
    {R"re(^(>*(\s>)*))re", colour(Note)},
    {R"re(((:{1})*-+(:{1})*))re", colour(Note)},
    {R"re((`\w+(\s\w+)*`))re", colour(SystemGrey)},
    {R"re(^((?:\h{4}|\t).*)$)re", face(Font::Body, SystemGrey)},
    {R"re((```\n([\s\n\d\w[/[\.,-\/#!?@$%\^&\*;:|{}<>+=\-'_~()\"\[\]\\]/]]*)\n```))re", colour(SystemGrey)},
    {R"re((~~~\n([\s\n\d\w[/[\.,-\/#!?@$%\^&\*;:|{}<>+=\-'_~()\"\[\]\\]/]]*)\n~~~))re", colour(SystemGrey)},
    {R"re((\[\w+(\s\w+)*\]\(\w+\w[/[\.,-\/#!?@$%\^&\*;:|{}<>+=\-'_~()\"\[\]\\]/ \w+]*\)))re", colour(Link)},
    {R"re((\[\[\w+(\s\w+)*\]\]))re", colour(Link)},
    {R"re(^(#{1}\h?.*)$)re", face(Font::HeadingLevel1, DarkGrey)},
    {R"re(^(##{1}\h?.*)$)re", face(Font::HeadingLevel2, DarkGrey)},
    {R"re(^(###{1}\h?.*)$)re", face(Font::Heading, DarkGrey)},
    {R"re(\**(?:^|[^*])(\*\*(\w+(\s\w+)*)\*\*))re", face(Font::Bold)},
    {R"re(\**(?:^|[^*])(\*(\w+(\s\w+)*)\*))re", face(Font::Italic)},
    {R"re((\*\*\*\w+(\s\w+)*\*\*\*))re", face(Font::BoldItalic)},
};

// A pattern entered twice is one rule, in the place of its first entry, with the style of its
// last ("\usepackage" twice; "\textit{...}" italic, then bold-italic).
const SyntaxRule texRules[] = {
    {R"re((%+.*\n+))re", colour(Comment)},
    {R"re((\\begin))re", face(Font::Bold)},
    {R"re((\\documentclass))re", face(Font::Bold)},
    {R"re((\\usepackage))re", face(Font::Bold)},
    {R"re((\\department))re", face(Font::Bold)},
    {R"re((\\copyright))re", face(Font::Bold)},
    {R"re((\\signature))re", face(Font::Bold)},
    {R"re((\\usepackage))re", face(Font::Bold)},
    {R"re((\\includegraphics))re", face(Font::Bold)},
    {R"re((\\section))re", face(Font::Bold)},
    {R"re((\\closing))re", face(Font::Bold)},
    {R"re((\\end))re", face(Font::Bold)},
    {R"re(((%+.*){0}\\\w*))re", colour(Command)},
    {R"re((\\textbf))re", colour(Command)},
    {R"re(\\textbf\{(\w+(\s\w+)*)\})re", face(Font::Bold)},
    {R"re((\\textit))re", colour(Command)},
    {R"re(\\textit\{(\w+(\s\w+)*)\})re", face(Font::Italic)},
    {R"re(\\textsl\{(\w+(\s\w+)*)\})re", face(Font::Italic)},
    {R"re(\\emph\{(\w+(\s\w+)*)\})re", face(Font::Italic)},
    {R"re(\\textit\{(\w+(\s\w+)*)\})re", face(Font::BoldItalic)},
    {R"re((\\textsl))re", colour(Command)},
    {R"re((\\textsc))re", colour(Command)},
    {R"re((\\textup))re", colour(Command)},
    {R"re((\\textmd))re", colour(Command)},
    {R"re((\\textrm))re", colour(Command)},
    {R"re((\\textsf))re", colour(Command)},
    {R"re((\\texttt))re", colour(Command)},
    {R"re((\\emph))re", colour(Command)},
};

} // namespace

// Entries must keep their order. "### T" matches all three heading rules, the first two because
// ".*" also takes in "#", and ends with Font::Heading only because that rule comes last. The span
// points into a static array, so it stays valid for the whole run, but the array is filled through
// functions that are not constexpr: a static initialiser in another source file must not count on
// it being ready.
std::span<const SyntaxRule> markdownSyntaxRules() { return markdownRules; }
// Repeated patterns are both in the span, since nothing is merged here; its size counts entries,
// not distinct patterns.
std::span<const SyntaxRule> texSyntaxRules() { return texRules; }

} // namespace quill
