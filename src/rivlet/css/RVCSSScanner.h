#pragma once

#include "rivlet/entities/NSCharacterSetHTML.h"
#include "rivlet/css/RVCSSStyle.h"
#include "rivlet/entities/UIColorHTML.h"

#include <string>
#include <string_view>

// A scanner over CSS text (UTF-8) with a scan position. Like the platform's string scanner,
// every scan operation first skips white space and line ends; an operation that fails leaves
// the position where it was.
namespace quill {

class RVCSSScanner {
public:
    explicit RVCSSScanner(std::string_view text) : text_(text) {}

    std::string_view string() const { return text_; }
    std::size_t scanLocation() const { return pos_; }
    void setScanLocation(std::size_t location) { pos_ = location < text_.size() ? location : text_.size(); }
    // Whether only white space remains.
    bool isAtEnd();
    void skipWhitespace();

    // A non-empty run of characters other than white space.
    bool scanWord(std::string_view* word = nullptr);
    // Case-sensitive literal.
    bool scanString(std::string_view literal);
    // A non-empty run of characters of the set.
    bool scanCharactersFromSet(const RVCharacterSet& set, std::string_view* run = nullptr);
    // The text up to the next `literal` (or to the end); fails when that text is empty.
    bool scanUpToString(std::string_view literal, std::string_view* text = nullptr);

    // One declaration "name: value;" of a style text. The value is one string, or a list
    // when a comma separates values of a property that takes lists (not "font" nor the
    // colour, shadow and background properties, whose commas stay in the one string).
    // Quoted text keeps its inside; "rgb(" takes everything up to the next ";".
    bool scanCSSAttribute(std::string* name, RVCSSValue* value);

    // After "url(": the quoted text, or the text up to ")" when unquoted, entity-decoded;
    // the closing parenthesis is left for the caller. The address is only read, never fetched.
    bool scanCSSURL(std::string* url);

    // A colour at the scan position: "#" and its digits, an "rgb(...)" or "rgba(...)" form,
    // or a colour name. Answers the colour and the text it was read from.
    bool scanHTMLColor(RVColor* color, std::string* htmlName = nullptr);

private:
    // Characters from the position while `accept` holds for them (decoding UTF-8 beyond ASCII).
    template <typename Accept>
    std::size_t spanFrom(std::size_t from, Accept accept) const;

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Position of `needle` in `haystack` at or after `from`, or npos; linear in the text for any
// needle (the quote runs of style texts may be long).
std::size_t findLinear(std::string_view haystack, std::string_view needle, std::size_t from = 0);

} // namespace quill
