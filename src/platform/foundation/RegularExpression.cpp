/*
 * Compiles ICU patterns once and then searches, replaces and escapes UTF-16 or UTF-8 text with
 * them. create() builds a Compiled that the object owns, and later calls read it without altering
 * it. Public calls that take a Range check it first, because search() cuts or bounds the text by
 * it without a check of its own. search() wraps the text in a UText, drives a fresh matcher and
 * hands the ranges of each match to a callback; collecting, counting and first-match calls sit on
 * top of enumerateMatches(). Replacement goes to search() directly, builds its result aside and
 * gives it out only once the whole search has succeeded.
 */
#include "platform/foundation/RegularExpression.h"

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <algorithm>
#include <climits>

namespace quill::platform::foundation {

// Defined here rather than in the header, so that only this translation unit needs the ICU types.
struct RegularExpression::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    // Capture groups without the whole match, so "(a)(b)" gives 2. It is read once from a matcher
    // in create(), so that asking for it later needs no matcher.
    std::size_t groupCount = 0;
};

namespace {

using Options = RegularExpression::Options;

// Matching work allowed per call unless the caller gives its own: ordinary searches over
// megabytes of text use a few hundred steps at most; a runaway backtracking pattern is stopped
// after about a second.
constexpr int32_t TimeLimitSteps = RegularExpression::DefaultTimeLimitSteps;
// Memory for the backtracking stack of one call.
constexpr int32_t StackLimitBytes = 16 * 1024 * 1024;

// openText() passes nullptr as the UText to fill, so ICU allocates one, and utext_close is what
// gives it back. A failed open leaves a null pointer, for which unique_ptr does not call the
// closer.
struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};
using UTextPtr = std::unique_ptr<UText, UTextCloser>;

// UText over the caller's characters, without copying them.
UTextPtr openText(std::u16string_view text, UErrorCode& status)
{
    // An empty view may have a null data(), so ICU is given a real address instead. The array is
    // static because the UText keeps the pointer after this function has returned.
    static constexpr char16_t empty[1] = {0};
    const char16_t* data = text.empty() ? empty : text.data();
    return UTextPtr(utext_openUChars(nullptr, data, static_cast<int64_t>(text.size()), &status));
}

// Native indexes of a UTF-8 UText are byte offsets, so matches over this text come back as byte
// ranges that can cut the same string_view directly.
UTextPtr openText(std::string_view text, UErrorCode& status)
{
    const char* data = text.empty() ? "" : text.data();
    return UTextPtr(utext_openUTF8(nullptr, data, static_cast<int64_t>(text.size()), &status));
}

// The bits of Options are not ICU's bits, so each one is translated through the table instead of
// being cast. CaseInsensitive | AnchorsMatchLines becomes UREGEX_CASE_INSENSITIVE |
// UREGEX_MULTILINE. A bit without a row is ignored, so a new option needs a row here to have an
// effect.
uint32_t icuFlags(Options options)
{
    struct Flag {
        Options option;
        uint32_t flag;
    };
    static constexpr Flag flags[] = {
        {Options::CaseInsensitive, UREGEX_CASE_INSENSITIVE},
        {Options::AllowCommentsAndWhitespace, UREGEX_COMMENTS},
        {Options::IgnoreMetacharacters, UREGEX_LITERAL},
        {Options::DotMatchesLineSeparators, UREGEX_DOTALL},
        {Options::AnchorsMatchLines, UREGEX_MULTILINE},
        {Options::UseUnixLineSeparators, UREGEX_UNIX_LINES},
        {Options::UseUnicodeWordBoundaries, UREGEX_UWORD},
    };
    uint32_t result = 0;
    for (const Flag& f : flags)
        if ((options & f.option) != Options::None)
            result |= f.flag;
    return result;
}

const char* patternErrorReason(UErrorCode status)
{
    switch (status) {
    case U_REGEX_RULE_SYNTAX: return "syntax error";
    case U_REGEX_BAD_ESCAPE_SEQUENCE: return "unrecognised backslash escape";
    case U_REGEX_PROPERTY_SYNTAX: return "malformed Unicode property";
    case U_REGEX_UNIMPLEMENTED: return "unsupported feature";
    case U_REGEX_MISMATCHED_PAREN: return "unbalanced parenthesis";
    case U_REGEX_NUMBER_TOO_BIG: return "number too big";
    case U_REGEX_BAD_INTERVAL: return "malformed {min,max} interval";
    case U_REGEX_MAX_LT_MIN: return "interval maximum below its minimum";
    case U_REGEX_INVALID_BACK_REF: return "back reference to a group that does not exist";
    case U_REGEX_INVALID_FLAG: return "invalid mode flag";
    case U_REGEX_LOOK_BEHIND_LIMIT: return "look-behind without a bounded length";
    case U_REGEX_SET_CONTAINS_STRING: return "set contains a string";
    case U_REGEX_MISSING_CLOSE_BRACKET: return "missing closing bracket";
    case U_REGEX_INVALID_RANGE: return "invalid range in a set";
    case U_REGEX_PATTERN_TOO_BIG: return "pattern too big";
    case U_REGEX_INVALID_CAPTURE_GROUP_NAME: return "invalid capture group name";
    // Also reached for failures that are not about syntax, such as running out of memory. create()
    // appends the ICU error name, so the exact code is still in the message.
    default: return "invalid pattern";
    }
}

// The pattern as it appears in a message: UTF-8, shortened when long.
std::string quotedPattern(std::u16string_view pattern)
{
    constexpr std::size_t maxShown = 80;
    std::size_t shown = std::min(pattern.size(), maxShown);
    // A cut between the halves of a surrogate pair would leave a lone half to convert: with a high
    // surrogate at index 79, only 79 units are shown. The length test comes first and also keeps
    // an empty pattern from reading index -1.
    if (shown < pattern.size() && isHighSurrogate(pattern[shown - 1]))
        --shown;
    std::string text = "\"" + utf8(pattern.substr(0, shown));
    text += shown < pattern.size() ? "...\"" : "\"";
    return text;
}

// Sorts ICU's status into the public error codes: the two limits have codes of their own, so that
// a caller can tell a costly pattern from other trouble, and the rest becomes MatcherFailed with
// ICU's name for it. The result of fail() is passed on, so callers can report and return in one
// expression.
bool failSearch(Error* error, UErrorCode status)
{
    const char* domain = RegularExpression::ErrorDomain;
    if (status == U_REGEX_TIME_OUT)
        return fail(error, domain, RegularExpression::TimeLimitExceeded,
                    "regular expression search stopped: it ran past its time limit");
    if (status == U_REGEX_STACK_OVERFLOW)
        return fail(error, domain, RegularExpression::StackLimitExceeded,
                    "regular expression search stopped: it ran past its backtracking memory limit");
    return fail(error, domain, RegularExpression::MatcherFailed,
                std::string("regular expression search failed: ") + u_errorName(status));
}

bool checkRange(std::size_t textLength, Range range, Error* error)
{
    // Written as a subtraction because location + length could wrap round: for a text of 10,
    // location 5 with the largest possible length would add up to 4 and pass. The first test keeps
    // the subtraction from going below zero. An empty range at the very end, {10, 0}, is accepted.
    if (range.location <= textLength && range.length <= textLength - range.location)
        return true;
    return fail(error, RegularExpression::ErrorDomain, RegularExpression::RangeOutOfBounds,
                "regular expression search range {" + std::to_string(range.location) + ", " +
                    std::to_string(range.length) + "} lies outside the text of length " +
                    std::to_string(textLength));
}

// The whole match and every group of the matcher's current match, shifted by `offset`.
std::vector<Range> rangesOf(const icu::RegexMatcher& matcher, std::size_t offset)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t groups = matcher.groupCount();
    std::vector<Range> ranges;
    ranges.reserve(static_cast<std::size_t>(groups) + 1);
    // Index 0 is the whole match, hence the <= and the extra slot reserved above.
    for (int32_t i = 0; i <= groups; ++i) {
        int64_t start = matcher.start64(i, status);
        int64_t end = matcher.end64(i, status);
        // ICU answers -1 for a group that took no part. It still gets an entry, so that positions
        // stay equal to group numbers: "(a)|(b)" over "b" gives {0,1}, {NotFound,0}, {0,1}.
        if (U_FAILURE(status) || start < 0 || end < start)
            ranges.push_back(Range{Range::NotFound, 0});
        else
            ranges.push_back(Range{offset + static_cast<std::size_t>(start),
                                   static_cast<std::size_t>(end - start)});
    }
    return ranges;
}

// Runs one search of `pattern` over `range` of `text` (already checked to lie inside it) and
// calls `onMatch(groupRanges)` for each match until it answers false. False when the search
// failed.
//
// By default the matcher sees only the characters of the range: that gives the opaque,
// anchoring bounds this class promises (ICU's own region lets look-behind see before the region
// start even with opaque bounds). Seeing the surrounding text, it gets the whole text with the
// range as a region of transparent, non-anchoring bounds.
template <class Char, class OnMatch>
bool search(const icu::RegexPattern& pattern, std::basic_string_view<Char> text, Range range,
            OnMatch&& onMatch, Error* error, const RegularExpression::SearchOptions& options = {})
{
    UErrorCode status = U_ZERO_ERROR;
    const bool whole = options.seeSurroundingText;
    // The UText is declared before the matcher, so it is destroyed after it; the matcher reads
    // from it during the whole search. A failure to open it needs no check here, since
    // pattern.matcher() does nothing when given a failed status and the test below covers both
    // steps.
    UTextPtr input = openText(whole ? text : text.substr(range.location, range.length), status);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(status));
    if (U_FAILURE(status))
        return failSearch(error, status);
    matcher->reset(input.get());
    // ICU takes a time limit of 0 as no limit and refuses a negative one, so both are raised to
    // the smallest real budget.
    matcher->setTimeLimit(std::max<int32_t>(options.timeLimitSteps, 1), status);
    // Setting the stack limit resets the matcher, region included: the region comes after.
    matcher->setStackLimit(StackLimitBytes, status);
    if (whole) {
        matcher->region(static_cast<int64_t>(range.location), static_cast<int64_t>(range.end()), status);
        matcher->useTransparentBounds(true);
        matcher->useAnchoringBounds(false);
    }
    if (U_FAILURE(status))
        return failSearch(error, status);
    // A matcher that saw only the cut-out piece counts from the start of that piece: with range
    // {10, 5}, a match at 2 is at 12 in the text. With the whole text as input the positions are
    // already right.
    const std::size_t offset = whole ? 0 : range.location;
    while (matcher->find(status)) {
        // A callback that wants no more ends the search as a success.
        if (!onMatch(rangesOf(*matcher, offset)))
            return true;
    }
    // find() answers false both when there are no more matches and when the search broke down;
    // only the status tells them apart. Matches handed out before a breakdown have already reached
    // the callback.
    return U_SUCCESS(status) || failSearch(error, status);
}

// ASCII digits only, so a digit of another script after "$" leaves both characters literal.
template <class Char>
constexpr bool isDigit(Char c)
{
    return c >= Char('0') && c <= Char('9');
}

// Appends the expansion of a replacement template for one match (see the header for the rules).
template <class Char>
void appendExpansion(std::basic_string<Char>& out, std::basic_string_view<Char> templ,
                     std::basic_string_view<Char> text, const std::vector<Range>& groups)
{
    // Needs at least the whole match in `groups`, as rangesOf() provides; an empty vector would
    // wrap round here. The ranges index the full `text`, not the searched part.
    const std::size_t groupCount = groups.size() - 1;
    // A group number has at most as many digits as the group count (as ICU reads them).
    std::size_t maxDigits = 1;
    // 9 groups give 1 digit, 12 give 2 and 100 give 3. The bound also keeps the number built below
    // from overflowing, however many digits the template has.
    for (std::size_t n = groupCount; n >= 10; n /= 10)
        ++maxDigits;
    for (std::size_t i = 0; i < templ.size();) {
        Char c = templ[i];
        // Only one unit is taken after the backslash. If it begins a longer character, the
        // remaining units are copied by the last branch and the character stays whole. A backslash
        // at the very end of the template has nothing to escape and is copied as it is.
        if (c == Char('\\') && i + 1 < templ.size()) {
            out.push_back(templ[i + 1]);
            i += 2;
        } else if (c == Char('$') && i + 1 < templ.size() && isDigit(templ[i + 1])) {
            std::size_t group = static_cast<std::size_t>(templ[i + 1] - Char('0'));
            i += 2;
            // Digits are taken greedily without falling back to a shorter number: with 12 groups
            // "$13" means group 13 and inserts nothing, not group 1 followed by "3". "$05" is
            // group 5.
            for (std::size_t digits = 1; digits < maxDigits && i < templ.size() && isDigit(templ[i]);
                 ++digits, ++i)
                group = group * 10 + static_cast<std::size_t>(templ[i] - Char('0'));
            if (group <= groupCount && groups[group].location != Range::NotFound)
                out.append(text.substr(groups[group].location, groups[group].length));
        } else {
            out.push_back(c);
            ++i;
        }
    }
}

// Builds `text` with every match in `range` replaced by the expansion of `templ`.
// On failure `out` and `count` are left as they were.
template <class Char>
bool replaceAll(const icu::RegexPattern& pattern, std::basic_string_view<Char> text, Range range,
                std::basic_string_view<Char> templ, std::basic_string<Char>& out,
                std::size_t& count, Error* error)
{
    // The result grows here and not in `out`, because a search may fail after some matches have
    // already been replaced.
    std::basic_string<Char> result;
    // End of the text already carried over. It starts at 0 and not at the range, so what lies
    // before the range is copied along with the first match.
    std::size_t copied = 0;
    std::size_t replaced = 0;
    bool ok = search(
        pattern, text, range,
        [&](const std::vector<Range>& groups) {
            // Reserved at the first match, so a text without matches costs no allocation for the
            // result.
            if (replaced == 0)
                result.reserve(text.size() + templ.size());
            // Copies the gap since the last match, then the expansion. Replacing "\d+" by "<$0>"
            // in "a1b22c" adds "a" and "<1>" with `copied` at 2, then "b" and "<22>" with `copied`
            // at 5; the tail "c" is added after the search.
            result.append(text.substr(copied, groups[0].location - copied));
            appendExpansion(result, templ, text, groups);
            copied = groups[0].end();
            ++replaced;
            return true;
        },
        error);
    if (!ok)
        return false;
    count = replaced;
    if (replaced == 0) {
        out.assign(text);
    } else {
        // The tail runs to the end of the text, so it includes what lies after the range.
        result.append(text.substr(copied));
        out = std::move(result);
    }
    return true;
}

// Puts a backslash before the two characters that appendExpansion() treats specially, so "cost $5"
// becomes "cost \$5" and expands back to itself. Both are ASCII, so going unit by unit cannot hit
// the middle of a longer UTF-8 or UTF-16 character.
template <class Char>
std::basic_string<Char> escapeTemplate(std::basic_string_view<Char> string)
{
    std::basic_string<Char> out;
    out.reserve(string.size());
    for (Char c : string) {
        if (c == Char('\\') || c == Char('$'))
            out.push_back(Char('\\'));
        out.push_back(c);
    }
    return out;
}

// Characters with a meaning in a pattern, including the white space and comment start that
// AllowCommentsAndWhitespace skips.
constexpr bool needsPatternEscape(char32_t c)
{
    // '-' is not listed because it has a meaning only inside a bracketed set; the escaped text is
    // meant to stand outside one.
    switch (c) {
    case '\\': case '^': case '$': case '.': case '|': case '?': case '*': case '+':
    case '(': case ')': case '[': case ']': case '{': case '}': case '#':
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
    case 0x85: case 0x200E: case 0x200F: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Goes by whole characters because some that need escaping take several units: U+2028 is three
// bytes in UTF-8 and must get one backslash in front, not one before each byte. The loop relies on
// the decoder moving `i` forward by at least one unit, malformed input included.
template <class Char>
std::basic_string<Char> escapePattern(std::basic_string_view<Char> string)
{
    std::basic_string<Char> out;
    out.reserve(string.size() + string.size() / 4);
    std::size_t i = 0;
    while (i < string.size()) {
        std::size_t start = i;
        char32_t c;
        if constexpr (sizeof(Char) == 1)
            c = decodeUtf8(string, i);
        else
            c = decodeUtf16(string, i);
        if (needsPatternEscape(c))
            out.push_back(Char('\\'));
        // The original units are copied instead of encoding `c` again, so ill-formed input passes
        // through unchanged.
        out.append(string.substr(start, i - start));
    }
    return out;
}

} // namespace

RegularExpression::RegularExpression(std::u16string pattern, Options options,
                                     std::unique_ptr<Compiled> compiled)
    : pattern_(std::move(pattern)), options_(options), compiled_(std::move(compiled))
{
}

// Defined here because deleting the unique_ptr's Compiled needs the complete type, which the
// header only declares.
RegularExpression::~RegularExpression() = default;

std::shared_ptr<const RegularExpression> RegularExpression::create(std::u16string_view pattern,
                                                                   Options options, Error* error)
{
    // ICU counts the pattern in int32_t, so a longer one would turn into a wrong or negative
    // length in the cast below.
    if (pattern.size() > static_cast<std::size_t>(INT32_MAX)) {
        fail(error, ErrorDomain, InvalidPattern, "regular expression pattern is too long");
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    icu::UnicodeString source(pattern.data(), static_cast<int32_t>(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(source, icuFlags(options), where, status));
    if (U_FAILURE(status) || !compiled) {
        std::string message = "invalid regular expression pattern " + quotedPattern(pattern) + ": " +
                              patternErrorReason(status);
        // ICU marks an unknown position with a negative offset and an unknown line with a value of
        // 0 or less. Without an offset the place is left out; without a line the first one is
        // named.
        if (where.offset >= 0)
            message += " at line " + std::to_string(where.line > 0 ? where.line : 1) + ", offset " +
                       std::to_string(where.offset);
        message += std::string(" (") + u_errorName(status) + ")";
        fail(error, ErrorDomain, InvalidPattern, std::move(message));
        return nullptr;
    }
    auto holder = std::make_unique<Compiled>();
    // The group count is asked of a matcher, so one is made just for that. A failure here is
    // reported through failSearch(), since the pattern itself did compile.
    std::unique_ptr<icu::RegexMatcher> probe(compiled->matcher(status));
    if (U_FAILURE(status)) {
        failSearch(error, status);
        return nullptr;
    }
    holder->groupCount = static_cast<std::size_t>(probe->groupCount());
    // A matcher refers to the pattern it came from and must not outlive it, so it is dropped
    // before the pattern is handed on.
    probe.reset();
    holder->pattern = std::move(compiled);
    // The constructor is private, which std::make_shared could not call. The object keeps its own
    // copy of the pattern text, so the caller's view need not outlive this call.
    return std::shared_ptr<const RegularExpression>(
        new RegularExpression(std::u16string(pattern), options, std::move(holder)));
}

std::shared_ptr<const RegularExpression> RegularExpression::create(std::string_view pattern,
                                                                   Options options, Error* error)
{
    // Converted strictly, so that an ill-formed pattern is refused instead of being compiled with
    // substituted characters. Error offsets then count UTF-16 units, not bytes of the given
    // pattern.
    std::optional<std::u16string> wide = strictUtf16(pattern);
    if (!wide) {
        fail(error, ErrorDomain, InvalidPattern, "regular expression pattern is not valid UTF-8");
        return nullptr;
    }
    return create(std::u16string_view(*wide), options, error);
}

std::size_t RegularExpression::numberOfCaptureGroups() const
{
    return compiled_->groupCount;
}

bool RegularExpression::enumerateMatches(std::u16string_view text, Range range,
                                         const MatchBlock& block, Error* error) const
{
    if (!checkRange(text.size(), range, error))
        return false;
    return search(
        *compiled_->pattern, text, range,
        [&](std::vector<Range>&& groups) {
            // Each match starts with `stop` false. The result passed to the block is a temporary,
            // so a block that wants to keep it must copy it.
            bool stop = false;
            block(TextCheckingResult(std::move(groups)), stop);
            return !stop;
        },
        error);
}

bool RegularExpression::enumerateMatches(std::u16string_view text, Range range, const SearchOptions& options,
                                         const MatchBlock& block, Error* error) const
{
    if (!checkRange(text.size(), range, error))
        return false;
    return search(
        *compiled_->pattern, text, range,
        [&](std::vector<Range>&& groups) {
            bool stop = false;
            block(TextCheckingResult(std::move(groups)), stop);
            return !stop;
        },
        error, options);
}

// The answer of enumerateMatches() is dropped, so after a failure the vector holds the matches
// found up to then, possibly none. Only `error` tells that from a complete list.
std::vector<TextCheckingResult> RegularExpression::matchesInString(std::u16string_view text,
                                                                   Range range, Error* error) const
{
    std::vector<TextCheckingResult> results;
    enumerateMatches(
        text, range,
        [&](const TextCheckingResult& result, bool&) { results.push_back(result); }, error);
    return results;
}

std::optional<TextCheckingResult> RegularExpression::firstMatchInString(std::u16string_view text,
                                                                        Range range,
                                                                        Error* error) const
{
    std::optional<TextCheckingResult> first;
    enumerateMatches(
        text, range,
        [&](const TextCheckingResult& result, bool& stop) {
            first = result;
            // Ends the search at once, so no work is spent on the text after the first match.
            stop = true;
        },
        error);
    return first;
}

// After a failure this is the number of matches seen before it, with `error` filled.
std::size_t RegularExpression::numberOfMatchesInString(std::u16string_view text, Range range,
                                                       Error* error) const
{
    std::size_t count = 0;
    enumerateMatches(text, range, [&](const TextCheckingResult&, bool&) { ++count; }, error);
    return count;
}

Range RegularExpression::rangeOfFirstMatchInString(std::u16string_view text, Range range,
                                                   Error* error) const
{
    std::optional<TextCheckingResult> first = firstMatchInString(text, range, error);
    return first ? first->range() : Range{Range::NotFound, 0};
}

std::u16string RegularExpression::stringByReplacingMatchesInString(std::u16string_view text,
                                                                   Range range,
                                                                   std::u16string_view templ,
                                                                   Error* error) const
{
    std::u16string out;
    std::size_t count = 0;
    // The range check must come first: replaceAll() cuts the text at range.location, and a
    // location past the end would throw. Either failure answers an unchanged copy of the text.
    if (!checkRange(text.size(), range, error) ||
        !replaceAll(*compiled_->pattern, text, range, templ, out, count, error))
        return std::u16string(text);
    return out;
}

std::size_t RegularExpression::replaceMatchesInString(std::u16string& text, Range range,
                                                      std::u16string_view templ, Error* error) const
{
    std::u16string out;
    std::size_t count = 0;
    // The view is spelled out because replaceAll() deduces its character type, and deduction does
    // not convert a string to a view.
    if (!checkRange(text.size(), range, error) ||
        !replaceAll(*compiled_->pattern, std::u16string_view(text), range, templ, out, count, error))
        return 0;
    // The string is replaced only after the search is over, since the matcher and the copying read
    // from it until then. Without a match it is not touched, so pointers into it stay valid.
    if (count > 0)
        text = std::move(out);
    return count;
}

std::string RegularExpression::stringByReplacingMatchesInString(std::string_view text,
                                                                std::string_view templ,
                                                                Error* error) const
{
    std::string out;
    std::size_t count = 0;
    // The range covers the text by construction, counted in bytes, so it needs no check.
    if (!replaceAll(*compiled_->pattern, text, Range{0, text.size()}, templ, out, count, error))
        return std::string(text);
    return out;
}

std::u16string RegularExpression::escapedTemplateForString(std::u16string_view string)
{
    return escapeTemplate(string);
}

std::string RegularExpression::escapedTemplateForString(std::string_view string)
{
    return escapeTemplate(string);
}

// Not for a pattern compiled with IgnoreMetacharacters: there a backslash is an ordinary
// character, and the ones added here would have to occur in the text.
std::u16string RegularExpression::escapedPatternForString(std::u16string_view string)
{
    return escapePattern(string);
}

std::string RegularExpression::escapedPatternForString(std::string_view string)
{
    return escapePattern(string);
}

} // namespace quill::platform::foundation
