/*
 * Reads CSS text piece by piece from a moving position: words, literals, character runs, whole
 * declarations, URLs and colours. White space and character runs are measured by one helper that
 * does not move, so a caller can look first and commit the position afterwards. Words and runs are
 * answered as views into the scanned text, which must outlive them, while declarations, addresses
 * and colour texts are copied into strings. A declaration is gathered from its pieces into one
 * string or a list, with quoted text, "rgb(" and commas treated apart.
 */
#include "rivlet/css/RVCSSScanner.h"

#include "platform/foundation/Unicode.h"
#include "rivlet/entities/NSStringHTML.h"

#include <vector>

namespace quill {

using platform::foundation::decodeUtf8;

namespace {

// A colour text longer than this is no colour; the bound keeps repeated colour scans of a
// long unclosed "rgb(" linear.
constexpr std::size_t MaxColorTextLength = 256;

bool isASCIIAlphanumeric(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The prefix must be in lower case already, since only the letters of the text are folded.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Only the whole name "font" counts, so "font-family" still yields a list, while "text-shadow" and
// "background-color" match by a part of their name. The test is case-sensitive.
bool joinsCommaSeparatedValues(std::string_view property)
{
    return property == "font" || property.find("color") != std::string_view::npos ||
           property.find("shadow") != std::string_view::npos ||
           property.find("background") != std::string_view::npos;
}

} // namespace

std::size_t findLinear(std::string_view haystack, std::string_view needle, std::size_t from)
{
    // For one character the library's search is linear as well; an empty needle and a start beyond
    // the text are left to it too.
    if (needle.size() <= 1 || from >= haystack.size())
        return haystack.find(needle, from);
    // Knuth-Morris-Pratt: no text position is compared more than twice.
    std::vector<std::size_t> border(needle.size(), 0);
    // border[i] is the length of the longest proper prefix of the needle that also ends at i: for
    // "aab" it is 0, 1, 0.
    for (std::size_t i = 1, k = 0; i < needle.size(); ++i) {
        while (k && needle[i] != needle[k])
            k = border[k - 1];
        if (needle[i] == needle[k])
            ++k;
        border[i] = k;
    }
    // Searching "aab" in "aaab", the third a mismatches with k at 2; k falls back to 1 and matches
    // again, and the b completes the needle at i = 3, giving position 1. The text index never
    // steps back.
    for (std::size_t i = from, k = 0; i < haystack.size(); ++i) {
        while (k && haystack[i] != needle[k])
            k = border[k - 1];
        if (haystack[i] == needle[k])
            ++k;
        if (k == needle.size())
            return i + 1 - needle.size();
    }
    return std::string_view::npos;
}

// Answers the index of the first refused character, or the text size, and leaves the scan position
// alone.
template <typename Accept>
std::size_t RVCSSScanner::spanFrom(std::size_t from, Accept accept) const
{
    std::size_t i = from;
    while (i < text_.size()) {
        const auto byte = static_cast<unsigned char>(text_[i]);
        if (byte < 0x80) {
            if (!accept(char32_t{byte}))
                break;
            ++i;
            continue;
        }
        // The decoder works on a copy of the index; i follows only once the character is accepted,
        // so a refused one is left wholly outside the span.
        std::size_t next = i;
        if (!accept(decodeUtf8(text_, next)))
            break;
        i = next;
    }
    return i;
}

void RVCSSScanner::skipWhitespace()
{
    pos_ = spanFrom(pos_, [](char32_t ch) { return isWhitespaceAndNewlineCharacter(ch); });
}

bool RVCSSScanner::isAtEnd()
{
    return spanFrom(pos_, [](char32_t ch) { return isWhitespaceAndNewlineCharacter(ch); }) == text_.size();
}

bool RVCSSScanner::scanWord(std::string_view* word)
{
    skipWhitespace();
    const std::size_t end = spanFrom(pos_, [](char32_t ch) { return !isWhitespaceAndNewlineCharacter(ch); });
    if (end == pos_)
        return false;
    if (word)
        *word = text_.substr(pos_, end - pos_);
    pos_ = end;
    return true;
}

bool RVCSSScanner::scanString(std::string_view literal)
{
    const std::size_t start = pos_;
    skipWhitespace();
    if (text_.substr(pos_).starts_with(literal)) {
        pos_ += literal.size();
        return true;
    }
    pos_ = start;
    return false;
}

bool RVCSSScanner::scanCharactersFromSet(const RVCharacterSet& set, std::string_view* run)
{
    const std::size_t start = pos_;
    skipWhitespace();
    const std::size_t end = spanFrom(pos_, [&set](char32_t c) { return set.contains(c); });
    if (end == pos_) {
        pos_ = start;
        return false;
    }
    if (run)
        *run = text_.substr(pos_, end - pos_);
    pos_ = end;
    return true;
}

bool RVCSSScanner::scanUpToString(std::string_view literal, std::string_view* text)
{
    const std::size_t start = pos_;
    skipWhitespace();
    std::size_t end = findLinear(text_, literal, pos_);
    if (end == std::string_view::npos)
        end = text_.size();
    // A literal right at the position leaves no text before it, and an empty literal is found
    // there too: both fail.
    if (end == pos_) {
        pos_ = start;
        return false;
    }
    if (text)
        *text = text_.substr(pos_, end - pos_);
    pos_ = end;
    return true;
}

// Collects pieces until the ";" or the end of the text. "font-family: Helvetica Neue, Arial;"
// gives the list "Helvetica Neue" and "Arial"; "font: 12px Arial, Helvetica;" gives the one string
// "12px Arial, Helvetica". A declaration without a value succeeds with an empty string.
bool RVCSSScanner::scanCSSAttribute(std::string* name, RVCSSValue* value)
{
    const std::size_t start = pos_;
    std::string_view nameText;
    if (!scanCharactersFromSet(cssStyleAttributeNameCharacterSet(), &nameText) || !scanString(":")) {
        pos_ = start;
        return false;
    }
    const bool joinsCommas = joinsCommaSeparatedValues(nameText);

    // The first element lives apart, so that the common single value needs no list. Pieces
    // are collected as views and each element is built once, at its end.
    std::string single;
    std::vector<std::string> items;
    std::size_t count = 0;
    std::string_view pending; // the current element while it is one piece of the text
    std::string* building = nullptr; // the current element once pieces have been joined
    bool first = true;
    // Stores the pending view in its element; pieces that were joined already stand there.
    auto finish = [&] {
        if (building || count == 0)
            return;
        if (count == 1)
            single.assign(pending);
        else
            items.back().assign(pending);
    };
    auto current = [&]() -> std::string& {
        if (!building) {
            building = count == 1 ? &single : &items.back();
            building->assign(pending);
        }
        return *building;
    };
    // A value starts a new list element, or joins the last one after a space (quoted text
    // keeps its quotes when it joins).
    auto add = [&](std::string_view piece, std::string_view quote = {}) {
        if (first || count == 0) {
            finish();
            // The second element turns the value into a list, with the first one moved to its
            // front.
            if (count == 1)
                items.push_back(std::move(single));
            if (count >= 1)
                items.emplace_back();
            ++count;
            pending = piece;
            // The list may have moved its strings when it grew, so the old pointer must not be
            // used again.
            building = nullptr;
        } else {
            std::string& joined = current();
            joined.reserve(joined.size() + 1 + 2 * quote.size() + piece.size());
            joined += ' ';
            joined += quote;
            joined += piece;
            joined += quote;
        }
        first = false;
    };

    for (;;) {
        skipWhitespace();
        if (pos_ == text_.size() || text_[pos_] == ';')
            break;
        const char c = text_[pos_];
        if (c == '"' || c == '\'') {
            std::string_view quote;
            // The whole run of quotes is the delimiter, and the same run must close the text.
            scanCharactersFromSet(quoteCharacterSet(), &quote);
            if (quote.size() == 2 && quote[0] == quote[1]) {
                add({}, quote.substr(0, 1)); // an empty quoted text is an empty value
                continue;
            }
            const std::size_t close = findLinear(text_, quote, pos_);
            // Without its closing run the whole declaration fails and the position returns to its
            // start.
            if (close == std::string_view::npos || close == pos_) {
                pos_ = start;
                return false;
            }
            const std::string_view inside = text_.substr(pos_, close - pos_);
            pos_ = close + quote.size();
            add(inside, quote);
        } else if (c == 'r' && text_.substr(pos_).starts_with("rgb(")) {
            // The commas between the colour's numbers must not split the value, so everything up
            // to the ";" is taken as one piece.
            std::size_t end = text_.find(';', pos_);
            if (end == std::string_view::npos)
                end = text_.size();
            add(text_.substr(pos_, end - pos_));
            pos_ = end;
        } else if (c == ',') {
            // In a list property the comma makes the next piece open a new element. Otherwise it
            // sticks to the value before it, and with no value yet it is dropped.
            ++pos_;
            if (!joinsCommas)
                first = true;
            else if (count)
                current() += ',';
        } else {
            const std::size_t end = spanFrom(
                pos_, [](char32_t ch) { return ch != ';' && ch != ',' && !isWhitespaceAndNewlineCharacter(ch); });
            add(text_.substr(pos_, end - pos_));
            pos_ = end;
        }
    }
    finish();
    if (pos_ < text_.size())
        ++pos_; // the ";"

    name->assign(nameText);
    if (count <= 1)
        *value = std::move(single);
    else
        *value = std::move(items);
    return true;
}

// Once "url(" matches this succeeds, even when the end is missing: the address then runs to the
// end of the text. A null url only tests and advances.
bool RVCSSScanner::scanCSSURL(std::string* url)
{
    const std::size_t start = pos_;
    skipWhitespace();
    if (!startsWithIgnoringCase(text_.substr(pos_), "url(")) {
        pos_ = start;
        return false;
    }
    pos_ += 4;
    skipWhitespace();
    std::string_view quote;
    std::string_view address;
    scanCharactersFromSet(quoteCharacterSet(), &quote);
    if (quote.size() == 1) {
        std::size_t close = text_.find(quote, pos_);
        if (close == std::string_view::npos)
            close = text_.size();
        address = text_.substr(pos_, close - pos_);
        pos_ = close < text_.size() ? close + 1 : close;
    } else if (quote.empty()) {
        std::size_t close = text_.find(')', pos_);
        if (close == std::string_view::npos)
            close = text_.size();
        address = text_.substr(pos_, close - pos_);
        pos_ = close;
    }
    if (url)
        *url = stringByReplacingHTMLEntities(address);
    return true;
}

bool RVCSSScanner::scanHTMLColor(RVColor* color, std::string* htmlName)
{
    const std::size_t start = pos_;
    skipWhitespace();
    const std::string_view rest = text_.substr(pos_);
    std::size_t length = 0;
    if (rest.starts_with('#')) {
        length = spanFrom(pos_ + 1, [](char32_t ch) { return ch != ',' && !isWhitespaceAndNewlineCharacter(ch); }) - pos_;
    } else if (rest.starts_with("rgb")) {
        // The search for ")" is bounded. When it finds none, the candidate is the whole rest,
        // which the size test below refuses if it is over the limit.
        const std::size_t close = rest.substr(0, MaxColorTextLength).find(')');
        length = close != std::string_view::npos ? close + 1 : rest.size();
    } else {
        // Bytes beyond ASCII belong to the run, so that a name glued to other letters is no colour.
        while (length < rest.size() && (isASCIIAlphanumeric(rest[length]) || static_cast<unsigned char>(rest[length]) >= 0x80))
            ++length;
    }
    std::string_view candidate = rest.substr(0, length);
    const std::size_t scanned = pos_ + length;
    // Only an unclosed "rgb" form can end in white space, since the other runs stop before it. The
    // end was noted beforehand, so the position still moves past what is trimmed.
    while (!candidate.empty() && static_cast<unsigned char>(candidate.back()) < 0x80 &&
           isWhitespaceAndNewlineCharacter(static_cast<unsigned char>(candidate.back())))
        candidate.remove_suffix(1);
    std::optional<RVColor> found;
    if (!candidate.empty() && candidate.size() <= MaxColorTextLength)
        found = RVColorCreateWithHTMLName(candidate);
    if (!found) {
        pos_ = start;
        return false;
    }
    if (color)
        *color = *found;
    if (htmlName)
        *htmlName = std::string(candidate);
    pos_ = scanned;
    return true;
}

} // namespace quill
