/*
 * Counts the characters, words, sentences, lines and paragraphs of a text. Characters are decoded
 * one code point at a time and tested by Unicode category; lines and paragraphs come from a single
 * scan that cuts at separators. Words and sentences come from ICU break iterators, run over pieces
 * short enough for 32-bit offsets. The public functions hand a lambda to these shared walkers and
 * add up in a local total, so no state is kept between calls.
 */
#include "pickers/TextCounting.h"

#include "platform/foundation/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

namespace quill {

namespace {

namespace foundation = platform::foundation;

// Controls, format characters and the line and paragraph separators are outside this mask, as are
// surrogates, private-use and unassigned code points.
constexpr std::uint32_t CountedCategories =
    U_GC_ZS_MASK | U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;

bool isCounted(char32_t c)
{
    // Tab is a control character, which the category mask would reject; this branch is what lets
    // it count.
    if (c < 0x80)
        return c == u'\t' || (c >= 0x20 && c < 0x7F); // every printable ASCII character is in the set
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & CountedCategories) != 0;
}

bool isWhitespaceOrNewline(char16_t c)
{
    // "\t" to "\r" are controls, not space separators, so the category test below would miss them.
    if (c < 0x80)
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    // U+0085 is a control as well and needs its own test.
    if (c == 0x85)
        return true;
    // One UTF-16 unit is enough here: no separator lies above U+FFFF, and a surrogate half has a
    // category of its own.
    return (U_GET_GC_MASK(c) & (U_GC_ZS_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK)) != 0;
}

// True for an empty text too.
bool isBlank(std::u16string_view text)
{
    for (char16_t c : text)
        if (!isWhitespaceOrNewline(c))
            return false;
    return true;
}

// The length of the line or paragraph separator at `text[i]`, 0 when there is none.
std::size_t separatorLength(std::u16string_view text, std::size_t i, bool lineSeparatorBreaks)
{
    switch (text[i]) {
    case u'\r':
        // The pair is taken as one separator, so "a\r\nb" has two lines, not three.
        return i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
    case u'\n':
    case 0x0085:
    case 0x2029:
        return 1;
    case 0x2028:
        return lineSeparatorBreaks ? 1 : 0;
    default:
        return 0;
    }
}

// Calls `segment` with each line (or paragraph) of `text`, without its separator.
template <class Segment>
void forEachLine(std::u16string_view text, bool lineSeparatorBreaks, Segment segment)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (std::size_t length = separatorLength(text, i, lineSeparatorBreaks)) {
            segment(text.substr(start, i - start));
            i += length;
            start = i;
        } else {
            ++i;
        }
    }
    // Only a non-empty rest is passed on: "a\n" gives one segment, "a\n\nb" gives "a", "" and "b",
    // and an empty text gives none.
    if (start < text.size())
        segment(text.substr(start));
}

// Break iterators index with 32-bit offsets. Texts longer than that are cut into pieces at a
// white space or line break near the limit (or, failing one, between two code points) and
// counted piece by piece.
template <class Count>
void forEachPiece(std::u16string_view text, Count count)
{
    constexpr std::size_t MaxPiece = std::size_t{1} << 30;
    constexpr std::size_t Lookback = 1 << 16;
    while (text.size() > MaxPiece) {
        std::size_t cut = MaxPiece;
        // The cut falls just after the white space, which stays with the piece before it. The
        // search goes back at most 65536 units.
        while (cut > MaxPiece - Lookback && !isWhitespaceOrNewline(text[cut - 1]))
            --cut;
        // No white space was found. A low surrogate at the limit means that a pair straddles it,
        // so the cut moves back one unit to keep the pair whole.
        if (cut == MaxPiece - Lookback)
            cut = foundation::isLowSurrogate(text[MaxPiece]) ? MaxPiece - 1 : MaxPiece;
        count(text.substr(0, cut));
        text.remove_prefix(cut);
    }
    count(text);
}

using BreakIteratorFactory = icu::BreakIterator* (*)(const icu::Locale&, UErrorCode&);

// Calls `segment(start, end, ruleStatus)` for each segment the break iterator finds in `text`.
// Nothing is called when the iterator cannot be made (no break data): the count is then 0.
template <class Segment>
void forEachBreakSegment(std::u16string_view text, BreakIteratorFactory make, Segment segment)
{
    forEachPiece(text, [&](std::u16string_view piece) {
        if (piece.empty())
            return;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> iterator(make(icu::Locale::getDefault(), status));
        if (U_FAILURE(status) || !iterator)
            return;
        // The UText reads the units of `piece` in place, so it is closed only after the last
        // segment has been handled.
        UText* utext = utext_openUChars(nullptr, piece.data(), static_cast<int64_t>(piece.size()), &status);
        if (U_FAILURE(status))
            return;
        iterator->setText(utext, status);
        if (U_SUCCESS(status)) {
            std::int32_t start = iterator->first();
            for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
                // The rule status belongs to the boundary just reached, so it must be read before
                // the next call of next().
                segment(piece, start, end, iterator->getRuleStatus());
                start = end;
            }
        }
        utext_close(utext);
    });
}

} // namespace

std::uint64_t countComposedCharacterSequences(std::string_view utf8)
{
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            count += isCounted(byte);
            ++i;
        } else {
            count += isCounted(foundation::decodeUtf8(utf8, i));
        }
    }
    return count;
}

std::uint64_t countComposedCharacterSequences(std::u16string_view text)
{
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = foundation::decodeUtf16(text, i);
        // A lone surrogate is outside the counted categories and is therefore let in by its own
        // test.
        count += foundation::isSurrogate(c) || isCounted(c);
    }
    return count;
}

std::uint64_t countWords(std::u16string_view text)
{
    std::uint64_t count = 0;
    forEachBreakSegment(text, &icu::BreakIterator::createWordInstance,
                        [&](std::u16string_view, std::int32_t, std::int32_t, std::int32_t status) {
                            // Statuses below this limit mark spaces and punctuation: "Hi, you"
                            // splits into "Hi", ",", " " and "you" and counts 2.
                            count += status >= UBRK_WORD_NONE_LIMIT;
                        });
    return count;
}

void enumerateWords(std::u16string_view text, const std::function<void(std::u16string_view)>& word)
{
    forEachBreakSegment(text, &icu::BreakIterator::createWordInstance,
                        [&](std::u16string_view piece, std::int32_t start, std::int32_t end, std::int32_t status) {
                            // The offsets are relative to the piece, not to the whole text. The
                            // view handed out points into the caller's text and is valid only as
                            // long as that is.
                            if (status >= UBRK_WORD_NONE_LIMIT)
                                word(piece.substr(start, end - start));
                        });
}

std::uint64_t countLines(std::u16string_view text)
{
    std::uint64_t count = 0;
    forEachLine(text, true, [&](std::u16string_view) { ++count; });
    return count;
}

std::uint64_t countSentences(std::u16string_view text)
{
    std::uint64_t count = 0;
    forEachBreakSegment(text, &icu::BreakIterator::createSentenceInstance,
                        [&](std::u16string_view piece, std::int32_t start, std::int32_t end, std::int32_t) {
                            count += !isBlank(piece.substr(start, end - start));
                        });
    return count;
}

std::uint64_t countParagraphs(std::u16string_view text)
{
    std::uint64_t count = 0;
    // With false, "a", U+2028, "b" is one paragraph, while countLines finds two lines in it.
    forEachLine(text, false, [&](std::u16string_view paragraph) { count += !isBlank(paragraph); });
    return count;
}

} // namespace quill
