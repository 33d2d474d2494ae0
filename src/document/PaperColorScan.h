#pragma once

#include <string>

namespace quill {

// The paper colour of an RTF text, found before the RTF reader sees it, as six upper-case hex
// digits (red, green, blue). "\papercolorFFFFFF" means white and is cut out of the text; else
// the number of the first "\papercolor" control word, which stores 65536 x blue + 256 x green
// + red, masked to 24 bits; else white. Only control words count: a backslash that is itself
// escaped ("\\papercolor...") is text, and so is a longer word ("\papercolorX").
std::string scanPaperColor(std::string& rtf);

} // namespace quill
