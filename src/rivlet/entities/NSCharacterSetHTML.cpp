/*
 * Builds the scanners' character sets as compile-time constants and hands out references to them.
 * Wider sets are derived from narrower ones through with(), which copies the set and so carries
 * over its predicate for characters beyond ASCII. The constants last for the whole program, so a
 * returned reference stays valid.
 */
#include "rivlet/entities/NSCharacterSetHTML.h"

namespace quill {
namespace {

constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view Digits = "0123456789";
constexpr std::string_view AsciiWhitespace = " \t\n\v\f\r";

constexpr bool nonASCIIWhitespace(char32_t c) { return isWhitespaceAndNewlineCharacter(c); }
constexpr bool nonASCIIIgnorableWhitespace(char32_t c) { return isIgnorableWhitespaceCharacter(c); }

constexpr RVCharacterSet TagName = RVCharacterSet(Letters).with(Digits);
constexpr RVCharacterSet TagAttributeName = TagName.with("-_:");
constexpr RVCharacterSet Whitespace = RVCharacterSet(AsciiWhitespace, nonASCIIWhitespace);
constexpr RVCharacterSet IgnorableWhitespace = RVCharacterSet(AsciiWhitespace, nonASCIIIgnorableWhitespace);
constexpr RVCharacterSet Quote = RVCharacterSet("'\"");
// Keeps the predicate of Whitespace, so U+00A0 and U+3000 are members just as a plain space is.
constexpr RVCharacterSet NonQuotedAttributeEnd = Whitespace.with("/>");
constexpr RVCharacterSet CSSStyleAttributeName = TagName.with("-_");
constexpr RVCharacterSet CSSLengthValue = RVCharacterSet(".0123456789");
// Membership is per character: p, x, t, e and m belong in whatever order, so text made up of
// members is not necessarily a unit.
constexpr RVCharacterSet CSSLengthUnit = RVCharacterSet("pxtem");

static_assert(TagAttributeName.contains(':') && !CSSStyleAttributeName.contains(':'));
static_assert(NonQuotedAttributeEnd.contains(0x3000) && !IgnorableWhitespace.contains(0xA0));

} // namespace

const RVCharacterSet& tagNameCharacterSet() { return TagName; }
const RVCharacterSet& tagAttributeNameCharacterSet() { return TagAttributeName; }
const RVCharacterSet& ignorableWhitespaceCharacterSet() { return IgnorableWhitespace; }
const RVCharacterSet& whitespaceAndNewlineCharacterSet() { return Whitespace; }
const RVCharacterSet& quoteCharacterSet() { return Quote; }
const RVCharacterSet& nonQuotedAttributeEndCharacterSet() { return NonQuotedAttributeEnd; }
const RVCharacterSet& cssStyleAttributeNameCharacterSet() { return CSSStyleAttributeName; }
const RVCharacterSet& cssLengthValueCharacterSet() { return CSSLengthValue; }
const RVCharacterSet& cssLengthUnitCharacterSet() { return CSSLengthUnit; }

} // namespace quill
