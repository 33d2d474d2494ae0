#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quill {

// The paper colour of an RTF text, found before the RTF reader sees it, as six upper-case hex
// digits (red, green, blue). "\papercolorFFFFFF" means white and is cut out of the text; else
// the number of the first "\papercolor" control word, which stores 65536 x blue + 256 x green
// + red, masked to 24 bits; else white. Only control words count: a backslash that is itself
// escaped ("\\papercolor...") is text, and so is a longer word ("\papercolorX").
struct PaperColor {
    std::string color;
    // Where the "\papercolorFFFFFF" to cut out starts (WhiteControlWordLength bytes), or npos.
    std::size_t cutAt = std::string_view::npos;
    static constexpr std::size_t WhiteControlWordLength = 17;
};
PaperColor findPaperColor(std::string_view rtf);
// The same, with the cut made in `rtf`.
std::string scanPaperColor(std::string& rtf);

// Where `part` first occurs in `text` at or after `from`, or npos: std::string_view::find, without
// its stop at every occurrence of the first character (RTF has a backslash every few bytes).
std::size_t findText(std::string_view text, std::string_view part, std::size_t from = 0);

} // namespace quill
