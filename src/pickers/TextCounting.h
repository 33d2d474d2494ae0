#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// The counts of the word counter. Each reads only the text it is given, so any of them may
// run on any thread, several at once.

namespace quill {

// The characters of the counted set in UTF-8 text: white space (space separators and tab),
// letters, marks, numbers, punctuation and symbols. Line breaks, controls and other format
// characters are not counted; ill-formed bytes read as U+FFFD, a symbol, and count once.
std::uint64_t countComposedCharacterSequences(std::string_view utf8);
// The same in UTF-16 text; a lone surrogate counts as U+FFFD does.
std::uint64_t countComposedCharacterSequences(std::u16string_view text);

// Words as the word-break rules of the current locale find them: segments of letters, numbers,
// kana or ideographs. White space, punctuation and symbols between words are not words.
std::uint64_t countWords(std::u16string_view text);

// Calls `word` with each word that countWords counts, in order.
void enumerateWords(std::u16string_view text, const std::function<void(std::u16string_view word)>& word);

// Lines end at "\n", "\r", "\r\n", U+0085, U+2028 and U+2029. Empty lines count; a text that
// ends with a line break has no further empty line after it.
std::uint64_t countLines(std::u16string_view text);

// Sentences as the sentence-break rules of the current locale find them; a sentence of only
// white space and line breaks does not count.
std::uint64_t countSentences(std::u16string_view text);

// Paragraphs end at "\n", "\r", "\r\n", U+0085 and U+2029 (not at U+2028, a line break inside
// a paragraph); a paragraph of only white space and line breaks does not count.
std::uint64_t countParagraphs(std::u16string_view text);

} // namespace quill
