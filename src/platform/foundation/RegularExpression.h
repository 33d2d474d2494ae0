#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Unicode.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform::foundation {

// One match: the whole match at index 0, then one range per capture group. A group that took
// no part in the match has location Range::NotFound and length 0.
class TextCheckingResult {
public:
    TextCheckingResult() = default;
    explicit TextCheckingResult(std::vector<Range> ranges) : ranges_(std::move(ranges)) {}

    // The whole match; {NotFound, 0} for an empty result.
    Range range() const { return rangeAtIndex(0); }
    // The range of group `index`; {NotFound, 0} for a group that did not take part and for an
    // index past numberOfRanges().
    Range rangeAtIndex(std::size_t index) const
    {
        return index < ranges_.size() ? ranges_[index] : Range{Range::NotFound, 0};
    }
    // One more than the number of capture groups of the expression.
    std::size_t numberOfRanges() const { return ranges_.size(); }

    friend bool operator==(const TextCheckingResult&, const TextCheckingResult&) = default;

private:
    std::vector<Range> ranges_;
};

// A compiled regular expression (ICU syntax) matched over UTF-16 text, with ranges counted in
// UTF-16 units.
//
// A search sees only the characters of the given range, as a region with opaque and anchoring
// bounds: ^ and $ match at the range's ends, and look-ahead, look-behind and \b do not see
// past them. Matches never cross the range's ends. After an empty match the search moves on by one whole character, so a surrogate pair
// is never split and "a*" over "baaa" answers {0,0}, {1,3}, {4,0}.
//
// A compiled expression is immutable and may be used from several threads at once: every call
// works on a matcher of its own.
//
// Hostile patterns: every call has a budget of matching work (about a second on current
// hardware) and a backtracking memory limit. A call that runs out of either stops: the
// enumerating calls keep what they delivered before the failure, report no further matches,
// answer false (or nullopt / NotFound for the single-match calls) and fill `error` with code
// TimeLimitExceeded or StackLimitExceeded. The replacing calls change nothing on failure: a
// partial "replace all" would leave the text half edited. A range outside the text is refused
// the same way (code RangeOutOfBounds) rather than read past the end.
class RegularExpression {
public:
    enum class Options : std::uint32_t {
        None = 0,
        CaseInsensitive = 1u << 0,
        AllowCommentsAndWhitespace = 1u << 1,
        IgnoreMetacharacters = 1u << 2,
        DotMatchesLineSeparators = 1u << 3,
        AnchorsMatchLines = 1u << 4,
        UseUnixLineSeparators = 1u << 5,
        UseUnicodeWordBoundaries = 1u << 6,
    };
    friend constexpr Options operator|(Options a, Options b)
    {
        return Options(std::uint32_t(a) | std::uint32_t(b));
    }
    friend constexpr Options operator&(Options a, Options b)
    {
        return Options(std::uint32_t(a) & std::uint32_t(b));
    }

    // Error codes in domain ErrorDomain.
    static constexpr const char* ErrorDomain = "RegularExpression";
    enum ErrorCode : int {
        InvalidPattern = 1,
        RangeOutOfBounds = 2,
        TimeLimitExceeded = 3,
        StackLimitExceeded = 4,
        MatcherFailed = 5,
    };

    using MatchBlock = std::function<void(const TextCheckingResult& result, bool& stop)>;

    // The matching work a call may do by default, in the matcher's steps: about a second.
    static constexpr std::int32_t DefaultTimeLimitSteps = 4000;

    // How one search looks at the text and how much work it may do.
    struct SearchOptions {
        // Matching work allowed, in the matcher's steps (each some thousands of engine
        // operations, a fraction of a millisecond).
        std::int32_t timeLimitSteps = DefaultTimeLimitSteps;
        // The text around the range is seen by ^, $, \b and look-around, so the range's ends are
        // line ends or word boundaries only where the text has them; matches still lie inside
        // the range.
        bool seeSurroundingText = false;
    };

    // nullptr for a pattern that does not compile; `error` then says why and where (line and
    // offset in UTF-16 units). A UTF-8 pattern must be well-formed UTF-8.
    static std::shared_ptr<const RegularExpression> create(std::u16string_view pattern,
                                                           Options options = Options::None,
                                                           Error* error = nullptr);
    static std::shared_ptr<const RegularExpression> create(std::string_view pattern,
                                                           Options options = Options::None,
                                                           Error* error = nullptr);

    ~RegularExpression();
    RegularExpression(const RegularExpression&) = delete;
    RegularExpression& operator=(const RegularExpression&) = delete;

    const std::u16string& pattern() const { return pattern_; }
    Options options() const { return options_; }
    std::size_t numberOfCaptureGroups() const;

    // Calls `block` for each match in `range` of `text`, in order, until it sets `stop`.
    // False only when the search failed (see above); stopping early is not a failure.
    bool enumerateMatches(std::u16string_view text, Range range, const MatchBlock& block,
                          Error* error = nullptr) const;
    bool enumerateMatches(std::u16string_view text, Range range, const SearchOptions& options,
                          const MatchBlock& block, Error* error = nullptr) const;
    std::vector<TextCheckingResult> matchesInString(std::u16string_view text, Range range,
                                                    Error* error = nullptr) const;
    std::optional<TextCheckingResult> firstMatchInString(std::u16string_view text, Range range,
                                                         Error* error = nullptr) const;
    std::size_t numberOfMatchesInString(std::u16string_view text, Range range,
                                        Error* error = nullptr) const;
    // {NotFound, 0} when nothing matches.
    Range rangeOfFirstMatchInString(std::u16string_view text, Range range,
                                    Error* error = nullptr) const;

    // Replacement templates: "$0" is the whole match, "$1".."$9" the groups; a group number
    // takes as many digits as the group count has, so with 12 groups "$12" is group 12 and
    // "$120" group 12 then "0", while with 3 groups "$12" is group 1 then "2". A group beyond
    // the count or one that took no part inserts nothing. A backslash makes the next character literal
    // ("\\$", "\\\\"); "$" not followed by a digit is literal.
    //
    // The text outside `range` is kept as it is.
    std::u16string stringByReplacingMatchesInString(std::u16string_view text, Range range,
                                                    std::u16string_view templ,
                                                    Error* error = nullptr) const;
    // Replaces in place and answers the number of replacements (0 and `text` untouched on failure).
    std::size_t replaceMatchesInString(std::u16string& text, Range range,
                                       std::u16string_view templ, Error* error = nullptr) const;
    // The same over UTF-8 text, all of it; bytes that are not well-formed UTF-8 are matched as
    // U+FFFD but copied through unchanged.
    std::string stringByReplacingMatchesInString(std::string_view text, std::string_view templ,
                                                 Error* error = nullptr) const;

    // A template that inserts `string` literally.
    static std::u16string escapedTemplateForString(std::u16string_view string);
    static std::string escapedTemplateForString(std::string_view string);
    // A pattern that matches `string` literally (also with AllowCommentsAndWhitespace).
    static std::u16string escapedPatternForString(std::u16string_view string);
    static std::string escapedPatternForString(std::string_view string);

private:
    struct Compiled; // the ICU pattern

    RegularExpression(std::u16string pattern, Options options, std::unique_ptr<Compiled> compiled);

    std::u16string pattern_;
    Options options_;
    std::unique_ptr<Compiled> compiled_;
};

} // namespace quill::platform::foundation
