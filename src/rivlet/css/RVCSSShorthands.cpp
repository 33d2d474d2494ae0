/*
 * Rewrites the shorthand entries of one style into longhand entries, in place. Each step takes its
 * shorthand out of the style, turns the value back into one string, splits it and stores what it
 * recognises; a style without that shorthand passes through the step unchanged. The parts are
 * views into the step's local string, which has to stay alive until the last entry is stored. The
 * list step can end the whole run early, and the steps write separate sets of longhands.
 */
#include "rivlet/css/RVCSSShorthands.h"

#include "rivlet/css/RVCSSScanner.h"

#include <algorithm>
#include <array>

namespace quill {
namespace {

// Words separated by runs of white space.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> result;
    RVCSSScanner scanner(text);
    std::string_view word;
    while (scanner.scanWord(&word))
        result.push_back(word);
    return result;
}

// Cuts at each single space, so two spaces in a row yield an empty part between them. Even empty
// text gives one part, which lets the box expansion read parts[0] without a test.
std::vector<std::string_view> splitAtSpaces(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t i = 0;;) {
        const std::size_t space = text.find(' ', i);
        if (space == std::string_view::npos) {
            parts.push_back(text.substr(i));
            return parts;
        }
        parts.push_back(text.substr(i, space - i));
        i = space + 1;
    }
}

std::string lowercased(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

template <std::size_t N>
bool isOneOf(std::string_view word, const std::array<std::string_view, N>& list)
{
    return std::find(list.begin(), list.end(), word) != list.end();
}

constexpr std::array<std::string_view, 9> SizeKeywords = {"xx-small", "x-small", "small",  "medium", "large",
                                                          "x-large",  "xx-large", "larger", "smaller"};
constexpr std::array<std::string_view, 7> SystemFonts = {"caption",     "icon",          "menu",   "message-box",
                                                         "small-caption", "status-bar", "inherit"};
constexpr std::array<std::string_view, 12> Weights = {"bold", "bolder", "lighter", "100", "200", "300",
                                                      "400",  "500",    "600",     "700", "800", "900"};

// Answers false when the expansion must end here ("list-style: inherit").
bool expandListStyle(RVCSSStyle& style)
{
    RVCSSValue removed;
    if (!style.remove("list-style", &removed))
        return true;
    const std::string original = stringFromCSSValue(removed);
    const std::string value = lowercased(original);
    if (words(value) == std::vector<std::string_view>{"inherit"}) {
        style.setString("list-style-type", "inherit");
        style.setString("list-style-position", "inherit");
        return false;
    }
    // Lower-casing keeps every byte in place, so the words of both texts line up; an image
    // address keeps its case.
    const auto lowerWords = words(value);
    int keywords = 0;
    // "square inside url(X.png)" sets the type to square, the position to inside and the image to
    // url(X.png). An image does not count as a keyword, so it may stand anywhere; a third keyword
    // is passed over.
    for (const std::string_view word : lowerWords) {
        if (word.starts_with("url")) {
            const std::string_view asWritten(original.data() + (word.data() - value.data()), word.size());
            RVCSSScanner scanner(asWritten);
            if (scanner.scanCSSURL(nullptr)) {
                style.setString("list-style-image", asWritten);
                continue;
            }
        }
        if (keywords == 0)
            style.setString("list-style-type", word);
        else if (keywords == 1)
            style.setString("list-style-position", word);
        ++keywords;
    }
    return true;
}

// Reads the words from left to right: style, variant and weight before the size, the family after
// it. "italic bold 12px/30px Georgia" gives style italic, weight bold, size 12px, line height 30px
// and family Georgia. What the value does not name becomes "normal".
void expandFont(RVCSSStyle& style)
{
    RVCSSValue removed;
    if (!style.remove("font", &removed))
        return;
    const std::string value = stringFromCSSValue(removed);
    std::string_view fontStyle = "normal", variant = "normal", weight = "normal", size = "normal",
                     lineHeight = "normal";
    bool hasSize = false, hasVariant = false, hasWeight = false;
    std::string family;
    for (const std::string_view word : words(value)) {
        if (isOneOf(word, SizeKeywords)) {
            size = word;
            hasSize = true;
        } else if (const std::size_t slash = word.find('/'); slash != std::string_view::npos) {
            size = word.substr(0, slash);
            lineHeight = word.substr(slash + 1);
            hasSize = true;
        } else if (word.ends_with('%') || word.ends_with("em") || word.ends_with("px") || word.ends_with("pt")) {
            size = word;
            hasSize = true;
        } else if (hasSize || !family.empty()) {
            // After a size, the remaining words add up to the family until a system font name
            // stops the loop.
            if (isOneOf(word, SystemFonts))
                break;
            if (!family.empty())
                family += ' ';
            family += word;
        } else if (word == "italic" || word == "oblique") {
            // A style counts only ahead of the weight; of several variants or weights the first
            // stays.
            if (!hasWeight)
                fontStyle = word;
        } else if (word == "small-caps") {
            if (!hasVariant)
                variant = word;
            hasVariant = true;
        } else if (isOneOf(word, Weights)) {
            if (!hasWeight)
                weight = word;
            hasWeight = true;
        }
    }
    // Family words are gathered only after a size, so a value lacking either sets no longhand. The
    // shorthand has been removed all the same.
    if (family.empty())
        return;
    style.setString("font-style", fontStyle);
    style.setString("font-weight", weight);
    style.setString("font-variant", variant);
    style.setString("font-size", size);
    style.setString("line-height", lineHeight);
    style.set(std::string("font-family"), RVCSSValue(std::move(family)));
}

// The values go round the box clockwise from the top: "1em 0px" gives top and bottom 1em, right
// and left 0px. With three values the left side takes the one of the right.
void expandBox(RVCSSStyle& style, std::string_view shorthand, const std::array<std::string_view, 4>& sides)
{
    RVCSSValue removed;
    if (!style.remove(shorthand, &removed))
        return;
    const std::string value = stringFromCSSValue(removed);
    const auto parts = splitAtSpaces(value);
    std::array<std::string_view, 4> values; // top, right, bottom, left
    switch (parts.size()) {
    case 4:
        values = {parts[0], parts[1], parts[2], parts[3]};
        break;
    case 3:
        values = {parts[0], parts[1], parts[2], parts[1]};
        break;
    case 2:
        values = {parts[0], parts[1], parts[0], parts[1]};
        break;
    // One part serves all four sides; of more than four only the first is used.
    default:
        values = {parts[0], parts[0], parts[0], parts[0]};
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (!style.contains(sides[i]))
            style.setString(sides[i], values[i]);
}

// Keeps only the first colour found; the other parts of the value go with the shorthand. In
// "url(x.png) red" the first word is no colour and is skipped whole, then red is stored as the
// background colour.
void expandBackground(RVCSSStyle& style)
{
    RVCSSValue removed;
    if (!style.remove("background", &removed))
        return;
    const std::string value = stringFromCSSValue(removed);
    RVCSSScanner scanner(value);
    std::string colorText;
    while (!scanner.isAtEnd()) {
        if (scanner.scanHTMLColor(nullptr, &colorText)) {
            style.set(std::string("background-color"), RVCSSValue(std::move(colorText)));
            return;
        }
        // Some text other than white space remains here, so this takes at least one character and
        // the loop comes to an end.
        scanner.scanWord(); // not a colour: on to the next word
    }
}

} // namespace

void expandCSSShorthands(RVCSSStyle& style)
{
    if (!expandListStyle(style))
        return;
    expandFont(style);
    expandBox(style, "margin", {"margin-top", "margin-right", "margin-bottom", "margin-left"});
    expandBox(style, "padding", {"padding-top", "padding-right", "padding-bottom", "padding-left"});
    expandBackground(style);
}

} // namespace quill
