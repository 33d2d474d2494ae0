/*
 * Turns the page's text answers into numbers, truth values and colours, and prepares sizes,
 * spacings and selected text for display or for the page. The functions share no state; they work
 * on their arguments, and the line sort also reads ICU's default locale. Bad input does not throw
 * here: it falls back to a fixed value, an empty optional or the unchanged text. The size
 * functions build on each other, from the parsed answer through the zoom correction to the size
 * shown.
 */
#include "editor/FormattingRules.h"

#include "platform/foundation/Format.h"
#include "rivlet/entities/NSStringHTML.h"
#include "rivlet/entities/UIColorHTML.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace quill::editor {

namespace fd = platform::foundation;
namespace gr = platform::graphics;

long pageNumber(const std::optional<std::string>& answer)
{
    if (!answer)
        return 0;
    const char* text = answer->c_str();
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // No characters consumed means that the answer does not start with a number; "14px" passes and
    // gives 14.
    if (end == text || !std::isfinite(value))
        return 0;
    // The clamp comes before the cast because converting a double outside the range of long is
    // undefined. The cast cuts toward zero, so "13.9px" gives 13.
    return static_cast<long>(std::clamp(value, -1e9, 1e9));
}

bool pageTruth(const std::optional<std::string>& answer)
{
    return answer && (*answer == "true" || *answer == "1" || pageNumber(answer) != 0);
}

long zoomCorrectedPageSize(long size, long zoomPercent, bool collapsed)
{
    if (size < 1 || size > 499)
        size = 12;
    if (zoomPercent != 100 && zoomPercent > 0 && collapsed) {
        // The factor is cut to two decimals. With a zoom of 150 it is 1.5, so a page size of 18
        // becomes 12.
        float factor = std::floor(static_cast<float>(zoomPercent) / 100.0f * 100.0f) / 100.0f;
        if (factor > 0)
            size = std::lround(static_cast<float>(size) / factor);
    }
    return size;
}

long shownFontSize(long pageSize, long zoomPercent, bool collapsed, int offset)
{
    long size = zoomCorrectedPageSize(pageSize, zoomPercent, collapsed);
    if (size >= 460)
        size = 460;
    // The zoom division can round down to 0: size 1 at 300 % gives 0.33, hence 0, and is shown as
    // 12.
    if (size < 1)
        size = 12;
    return size - offset;
}

SteppedSize stepFontSize(long shown, int points, int offset)
{
    long v = shown + points;
    SteppedSize result{0, true, true};
    // Landing exactly on an end disables its stepper too. With offset 0, 458 plus 4 is 462, which
    // becomes 460 with increase disabled.
    if (v >= offset + 460) {
        result.increaseEnabled = false;
        v = offset + 460;
    }
    if (v <= offset + 4) {
        result.decreaseEnabled = false;
        v = offset + 4;
    }
    result.value = static_cast<int>(v);
    return result;
}

double convertLineSpacing(double lineHeight, double fontSize)
{
    if (lineHeight == 0 || lineHeight == 1 || lineHeight == 500 || !std::isfinite(lineHeight))
        return 1;
    if (lineHeight <= 5)
        return lineHeight;
    // Written as a negation so that a NaN font size is caught as well as zero and negative ones.
    if (!(fontSize > 0))
        return 1;
    // A height of 27 at size 16 is 1.6875, which rounds to 1.7.
    return std::round(lineHeight / fontSize * 10) / 10;
}

std::optional<gr::UIColor> colorFromRGBValue(std::string_view text)
{
    auto at = text.find("rgb");
    if (at == std::string_view::npos)
        return std::nullopt;
    auto open = text.find('(', at);
    auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    std::string_view inside = text.substr(open + 1, close - open - 1);
    std::vector<double> parts;
    std::size_t start = 0;
    // The test is <= so that an empty part after a last comma is still added; atoi reads it as 0.
    while (start <= inside.size()) {
        auto comma = inside.find(',', start);
        std::string part(inside.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        parts.push_back(std::atoi(part.c_str()));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (parts.size() < 3)
        return std::nullopt;
    // A fourth part is parsed but not used, so the alpha of an rgba text is lost.
    return gr::UIColor::colorWithRed(parts[0] / 255.0, parts[1] / 255.0, parts[2] / 255.0, 1.0);
}

bool colorIsEqual(const gr::UIColor& a, const gr::UIColor& b, double tolerance)
{
    double ar = 0, ag = 0, ab = 0, aa = 0, br = 0, bg = 0, bb = 0, ba = 0;
    a.getRed(&ar, &ag, &ab, &aa);
    b.getRed(&br, &bg, &bb, &ba);
    return std::fabs(ar - br) <= tolerance && std::fabs(ag - bg) <= tolerance && std::fabs(ab - bb) <= tolerance &&
           std::fabs(aa - ba) <= tolerance;
}

bool isUsableColor(std::string_view text)
{
    return text == "transparent" || gr::colorWithHTMLName(text).has_value();
}

std::string twoDecimals(double value)
{
    // Infinity and NaN would print as words, which are no use as a spacing; they become "0.00".
    if (!std::isfinite(value))
        value = 0;
    return fd::format("%.2f", value);
}

bool isRightToLeftLanguage(std::string_view language)
{
    // The match is exact: "he-IL" counts but a bare "he" does not, so keyboardLanguageFromLocale
    // has to keep the region for Hebrew.
    for (std::string_view rtl : {"ar", "iw", "fa", "ur", "ps", "he-IL"})
        if (language == rtl)
            return true;
    return false;
}

std::string keyboardLanguageFromLocale(std::string_view locale)
{
    // Cuts off encoding and modifier first, so "zh_TW.UTF-8" leaves "zh_TW" and the region
    // compares cleanly.
    std::string name(locale.substr(0, locale.find_first_of(".@")));
    if (name.empty() || name == "C" || name == "POSIX")
        return "en";
    auto underscore = name.find('_');
    std::string language = name.substr(0, underscore);
    std::string region = underscore == std::string::npos ? "" : name.substr(underscore + 1);
    if (language == "zh")
        return region == "TW" || region == "HK" || region == "MO" ? "zh-Hant" : "zh-Hans";
    // The platform named only some keyboards with their region; Hebrew is one of them.
    if (language == "he" && !region.empty())
        return "he-" + region;
    return language;
}

std::string changeCase(const std::string& text, std::string_view mode)
{
    // Full mapping can change the length ("ß" becomes "SS"), so callers must not reuse old
    // offsets.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    const icu::Locale& root = icu::Locale::getRoot();
    if (mode == "uppercase")
        u.toUpper(root);
    else if (mode == "lowercase")
        u.toLower(root);
    else if (mode == "capitalize") {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(root, status));
        if (U_FAILURE(status))
            return text;
        u.toTitle(words.get(), root);
    } else
        return text;
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string sortLines(const std::string& text)
{
    std::vector<icu::UnicodeString> lines;
    std::size_t start = 0;
    while (true) {
        auto end = text.find('\n', start);
        // Text ending in "\n" yields an empty last line, which sorts to the front: "b\na\n"
        // becomes "\na\nb".
        lines.push_back(icu::UnicodeString::fromUTF8(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The C locale reaches ICU as en_US_POSIX, whose order is the bytes'; it sorts as the root.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX")
        locale = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_SUCCESS(status) && collator) {
        // Secondary strength ignores case but not accents, so "a" and "A" tie and the stable sort
        // keeps their order. Without a collator the lines keep their original order.
        collator->setStrength(icu::Collator::SECONDARY);
        std::stable_sort(lines.begin(), lines.end(), [&](const icu::UnicodeString& a, const icu::UnicodeString& b) {
            UErrorCode s = U_ZERO_ERROR;
            return collator->compare(a, b, s) == UCOL_LESS;
        });
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += '\n';
        lines[i].toUTF8String(out);
    }
    return out;
}

std::string textAsSpanHTML(const std::string& text)
{
    // Entities come first; encoding after the loop would also escape the "<" of the inserted
    // "<br>".
    std::string encoded = stringByAddingHTMLEntities(text);
    std::string out;
    out.reserve(encoded.size());
    for (char c : encoded) {
        if (c == '\n')
            out += "<br>";
        else
            out += c;
    }
    return out;
}

double clampValue(double value, double low, double high)
{
    // std::clamp would return NaN unchanged, since its comparisons are all false. It also needs
    // low <= high.
    if (std::isnan(value))
        return low;
    return std::clamp(value, low, high);
}

} // namespace quill::editor
