#include "pickers/StatisticsController.h"

#include "pickers/TextCounting.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Unicode.h"
#include "platform/ui/Localization.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <cmath>
#include <limits>

// The counts and readability figures behind the statistics panel.

namespace quill {

namespace {

namespace foundation = platform::foundation;
using platform::ui::NSLocalizedString;

constexpr std::uint64_t WordsPerMinute = 180;
constexpr std::uint64_t WordsPerHour = WordsPerMinute * 60;

// The text as the panel analyses it: without U+FEFF and without line feeds at its end.
std::u16string cleanedText(std::u16string_view text)
{
    std::u16string cleaned;
    cleaned.reserve(text.size());
    for (char16_t c : text)
        if (c != 0xFEFF)
            cleaned.push_back(c);
    while (!cleaned.empty() && cleaned.back() == u'\n')
        cleaned.pop_back();
    return cleaned;
}

// Ideographs, kana and Hangul: one syllable a character.
bool isSyllabicCharacter(UChar32 c)
{
    if (u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC))
        return true;
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(c, &status);
    return script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA || script == USCRIPT_HANGUL;
}

// The lower-case base letter of `c` (accents removed), or 0 when it is not a Latin letter.
char latinBase(UChar32 c, bool* accented)
{
    static const icu::Normalizer2* nfd = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* normalizer = icu::Normalizer2::getNFDInstance(status);
        return U_SUCCESS(status) ? normalizer : nullptr;
    }();
    *accented = false;
    UChar32 base = c;
    if (c >= 0x80 && nfd) {
        icu::UnicodeString decomposition;
        if (nfd->getDecomposition(c, decomposition) && decomposition.length() > 0) {
            base = decomposition.char32At(0);
            *accented = true;
        }
    }
    base = u_tolower(base);
    return base >= 'a' && base <= 'z' ? static_cast<char>(base) : 0;
}

bool isVowel(char c)
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y' || c == 'E';
}

bool endsWith(const std::string& s, std::string_view tail)
{
    return s.size() >= tail.size() && std::string_view(s).substr(s.size() - tail.size()) == tail;
}

// A figure shown as a whole number: the fraction dropped, nothing below zero.
std::int64_t wholeFigure(double value)
{
    if (!(value > 0))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value);
}

} // namespace

std::uint64_t syllablesOfWord(std::u16string_view word)
{
    // Latin letters in lower case ("E": an accented e, never silent); other letters "?".
    std::string letters;
    std::uint64_t syllabic = 0;
    bool hasLetterOrDigit = false;
    for (std::size_t i = 0; i < word.size();) {
        const auto c = static_cast<UChar32>(foundation::decodeUtf16(word, i));
        if (u_isdigit(c))
            hasLetterOrDigit = true;
        if (!u_isalpha(c))
            continue;
        hasLetterOrDigit = true;
        if (isSyllabicCharacter(c)) {
            ++syllabic;
            continue;
        }
        bool accented = false;
        char base = latinBase(c, &accented);
        letters.push_back(!base ? '?' : base == 'e' && accented ? 'E' : base);
    }

    // Groups of vowels; a "y" that starts the word is a consonant.
    std::uint64_t groups = 0;
    bool previousVowel = false;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        bool vowel = isVowel(letters[i]) && !(i == 0 && letters[i] == 'y');
        if (vowel && !previousVowel)
            ++groups;
        previousVowel = vowel;
    }
    // Endings that add a vowel group but no syllable: a silent final "e" ("make", not "table"),
    // "es" after most consonants ("makes", not "boxes") and "ed" after most ("jumped", not "wanted").
    const std::size_t n = letters.size();
    if (groups > 1 && n >= 3) {
        const char beforeEnding = letters[n - 3];
        if (letters[n - 1] == 'e' && !isVowel(letters[n - 2]) && !(letters[n - 2] == 'l' && !isVowel(beforeEnding)))
            --groups;
        else if (endsWith(letters, "es") && !isVowel(beforeEnding) && std::string_view("sxzcgh").find(beforeEnding) == std::string_view::npos)
            --groups;
        else if (endsWith(letters, "ed") && !isVowel(beforeEnding) && beforeEnding != 't' && beforeEnding != 'd')
            --groups;
    }
    std::uint64_t syllables = groups + syllabic;
    return syllables == 0 && hasLetterOrDigit ? 1 : syllables;
}

TextStatistics statisticsOfText(std::u16string_view text)
{
    const std::u16string cleaned = cleanedText(text);
    TextStatistics s;

    std::uint64_t polysyllables = 0;
    enumerateWords(cleaned, [&](std::u16string_view word) {
        ++s.words;
        std::uint64_t syllables = syllablesOfWord(word);
        s.syllables += syllables;
        polysyllables += syllables >= 3;
    });
    s.sentences = countSentences(cleaned);
    s.lines = countLines(cleaned);
    s.characters = countComposedCharacterSequences(cleaned);
    for (std::size_t i = 0; i < cleaned.size();)
        s.charactersNoSpaces += u_isalpha(static_cast<UChar32>(foundation::decodeUtf16(cleaned, i))) != 0;

    const double words = static_cast<double>(s.words);
    const double sentences = static_cast<double>(s.sentences);
    const double letters = static_cast<double>(s.charactersNoSpaces);
    if (s.words > 0 && s.charactersNoSpaces > 0)
        s.averageWordLength = letters / words;
    if (s.sentences > 0)
        s.averageWordsPerSentence = words / sentences;

    // Without words or sentences the formulas divide by zero: the indices stay 0.
    if (s.words > 0 && s.sentences > 0) {
        const double wordsPerSentence = words / sentences;
        s.readingEase = wholeFigure(206.835 - 1.015 * wordsPerSentence - 84.6 * (static_cast<double>(s.syllables) / words));
        s.smogIndex = wholeFigure(1.043 * std::sqrt(30.0 * static_cast<double>(polysyllables) / sentences) + 3.1291);
        s.automatedReadability = wholeFigure(4.71 * (letters / words) + 0.5 * wordsPerSentence - 21.43);
    }
    return s;
}

std::string readingTimePhrase(std::uint64_t words)
{
    if (words < WordsPerMinute)
        return NSLocalizedString("Not even a minute!", "");
    if (words < 2 * WordsPerMinute)
        return NSLocalizedString("About a minute!", "");
    if (words < WordsPerHour)
        return foundation::format(NSLocalizedString("About %ld minutes!", ""), words / WordsPerMinute);
    if (words < 2 * WordsPerHour)
        return NSLocalizedString("About an hour!", "");
    return foundation::format(NSLocalizedString("About %ld hours!", ""), words / WordsPerHour);
}

} // namespace quill
