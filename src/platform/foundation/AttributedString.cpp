// The attributed string: its runs, reading attributes and enumerating them.

#include "platform/foundation/AttributedStringParts.h"

#include "platform/foundation/Numbers.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace quill::platform::foundation {

using namespace attributed;

// Pairs UTF-16 text with a sorted list of runs, each holding its start index and a shared
// attribute dictionary, and reaching to the next run's start. Reads find the run holding an index,
// then look in its dictionary; enumerations walk from run to run and allow the block to change the
// string. All of this leans on three rules: the first run starts at 0, neighbouring runs differ,
// and an empty text has no runs. The constructors, substrings and `withRuns` build strings that
// keep them.
AttributedString::AttributedString(std::u16string string, AttributeDictionary attributes)
    : string_(std::move(string))
{
    // Attributes given with an empty text are dropped, as there is no run to carry them.
    if (!string_.empty())
        runs_.push_back(Run{0, attributes.empty() ? emptyDictionary()
                                                  : std::make_shared<const AttributeDictionary>(std::move(attributes))});
}

AttributedString::AttributedString(std::string_view utf8, AttributeDictionary attributes)
    : AttributedString(utf16(utf8), std::move(attributes))
{
}

// Needs at least one run, so callers check the index against the length first: with no runs the
// final subtraction would wrap around.
std::size_t AttributedString::runIndex(std::size_t index) const
{
    // Builders mostly ask about the text they have just appended: the last few runs are looked
    // at before a search of them all, which in a long text reads a cache line at every step.
    static constexpr std::size_t NearEnd = 8;
    // With 20 runs this tests run 12. An index at or past its start stops the backward scan there
    // at the latest, so the loop needs no check for run 0.
    if (runs_.size() > NearEnd && index >= runs_[runs_.size() - NearEnd].start) {
        std::size_t run = runs_.size() - 1;
        while (runs_[run].start > index)
            --run;
        return run;
    }
    // Finds the first run starting after the index and steps back one: with starts 0, 5 and 9,
    // index 5 gives run 2, hence run 1.
    auto after = std::upper_bound(runs_.begin(), runs_.end(), index,
                                  [](std::size_t i, const Run& run) { return i < run.start; });
    return static_cast<std::size_t>(after - runs_.begin()) - 1;
}

// Tries the hinted run and the one after it, then falls back to the full search. A stale hint,
// even one past the last run, costs time but never gives a wrong run.
std::size_t AttributedString::runIndexNear(std::size_t index, std::size_t hint) const
{
    for (std::size_t run = hint; run < runs_.size() && run <= hint + 1; ++run) {
        if (runs_[run].start <= index && index < runEnd(run))
            return run;
    }
    return runIndex(index);
}

// Compares the length with what is left after the location, since adding location and length could
// overflow. In a text of 10, {8, 5} becomes {8, 2} and {20, 5} becomes {10, 0}.
Range AttributedString::clipped(Range range) const
{
    std::size_t location = std::min(range.location, length());
    return Range{location, std::min(range.length, length() - location)};
}

const AttributeDictionary& AttributedString::attributesAtIndex(std::size_t index, Range* effectiveRange) const
{
    if (index >= length()) {
        if (effectiveRange)
            *effectiveRange = Range{Range::NotFound, 0};
        return *emptyDictionary();
    }
    std::size_t run = runIndex(index);
    if (effectiveRange)
        *effectiveRange = runRange(run);
    return *runs_[run].attributes;
}

// Gives null past the end, where `attributesAtIndex` gives an empty dictionary. The caller shares
// ownership, so the dictionary outlives later changes to the string.
std::shared_ptr<const AttributeDictionary> AttributedString::sharedAttributesAtIndex(std::size_t index) const
{
    return index < length() ? runs_[runIndex(index)].attributes : nullptr;
}

// The effective range is that of the whole run, so it may stop where only some other attribute
// changes; the overload taking `inRange` joins such runs.
const AttributeValue* AttributedString::attribute(std::string_view name, std::size_t index,
                                                  Range* effectiveRange) const
{
    if (index >= length()) {
        if (effectiveRange)
            *effectiveRange = Range{Range::NotFound, 0};
        return nullptr;
    }
    std::size_t run = runIndex(index);
    if (effectiveRange)
        *effectiveRange = runRange(run);
    return valueNamed(*runs_[run].attributes, name);
}

const AttributeDictionary& AttributedString::attributesAtIndex(std::size_t index, Range* longestEffectiveRange,
                                                               Range inRange) const
{
    Range limit = clipped(inRange);
    // Passing the length as index takes the out-of-range path, which reports {NotFound, 0}.
    if (!limit.contains(index))
        return attributesAtIndex(length(), longestEffectiveRange);
    // Runs are coalesced, so a run is already the longest range of equal attributes.
    std::size_t run = runIndex(index);
    if (longestEffectiveRange)
        *longestEffectiveRange = intersection(runRange(run), limit);
    return *runs_[run].attributes;
}

const AttributeValue* AttributedString::attribute(std::string_view name, std::size_t index,
                                                  Range* longestEffectiveRange, Range inRange) const
{
    Range limit = clipped(inRange);
    if (!limit.contains(index))
        return attribute(name, length(), longestEffectiveRange);
    std::size_t run = runIndex(index);
    const AttributeValue* value = valueNamed(*runs_[run].attributes, name);
    if (longestEffectiveRange) {
        std::size_t first = run;
        // A start beyond the limit's location is above 0, so a previous run exists. Likewise
        // below, a run ending before the limit's end has a next one.
        while (runs_[first].start > limit.location && sameValue(valueNamed(*runs_[first - 1].attributes, name), value))
            --first;
        std::size_t last = run;
        while (runEnd(last) < limit.end() && sameValue(valueNamed(*runs_[last + 1].attributes, name), value))
            ++last;
        // With runs at 0, 4 and 9, the same value in the first two and a limit of {2, 8}, index 5
        // gives {2, 7}.
        std::size_t start = std::max(runs_[first].start, limit.location);
        *longestEffectiveRange = Range{start, std::min(runEnd(last), limit.end()) - start};
    }
    return value;
}

namespace {

// Where a forward enumeration carries on after a block that may have changed the string's
// length inside the range it was given: just after that range as the change left it.
void continueAfterBlock(std::size_t segmentEnd, std::size_t lengthBefore, std::size_t lengthAfter,
                        std::size_t& position, std::size_t& end)
{
    // If a segment ending at 5 grows the text from 10 to 12, the walk resumes at 7 and an end of
    // 10 becomes 12.
    if (lengthAfter >= lengthBefore) {
        std::size_t grown = lengthAfter - lengthBefore;
        position = segmentEnd + grown;
        end += grown;
    } else {
        std::size_t shrunk = lengthBefore - lengthAfter;
        // Capped so that the unsigned subtraction stops at 0 when more was removed than lies
        // before the segment's end.
        position = segmentEnd - std::min(shrunk, segmentEnd);
        end -= std::min(shrunk, end);
    }
    // Keeps the end within the new text, so that the next position looked up has a run.
    end = std::min(end, lengthAfter);
}

} // namespace

void AttributedString::enumerateAttribute(std::string_view name, Range inRange, EnumerationOptions options,
                                          const AttributeBlock& block) const
{
    const bool merge = !(options & LongestEffectiveRangeNotRequired);
    Range limit = clipped(inRange);
    bool stop = false;
    std::size_t run = 0;

    if (options & Reverse) {
        // Changes the block makes inside its range leave everything before that range in place.
        std::size_t end = limit.end();
        while (end > limit.location && !stop) {
            // Going backwards, the next segment usually lies in the run just before, hence the
            // hint of one less.
            run = runIndexNear(end - 1, run > 0 ? run - 1 : 0);
            DictionaryPtr holder = runs_[run].attributes; // kept alive while the block runs
            const AttributeValue* value = valueNamed(*holder, name);
            while (merge && runs_[run].start > limit.location
                   && sameValue(valueNamed(*runs_[run - 1].attributes, name), value))
                --run;
            std::size_t start = std::max(runs_[run].start, limit.location);
            block(value, Range{start, end - start}, stop);
            // The block may have cut the text to below this start; the next lookup, at `end - 1`,
            // must still fall inside it.
            end = std::min(start, length());
        }
        return;
    }

    std::size_t position = limit.location;
    std::size_t end = limit.end();
    while (position < end && !stop) {
        run = runIndexNear(position, run);
        DictionaryPtr holder = runs_[run].attributes;
        const AttributeValue* value = valueNamed(*holder, name);
        // Leaves `run` at the last run joined, so the next lookup normally succeeds at the hint or
        // one past it.
        while (merge && runEnd(run) < end && sameValue(valueNamed(*runs_[run + 1].attributes, name), value))
            ++run;
        std::size_t segmentEnd = std::min(runEnd(run), end);
        std::size_t lengthBefore = length();
        block(value, Range{position, segmentEnd - position}, stop);
        continueAfterBlock(segmentEnd, lengthBefore, length(), position, end);
    }
}

// Reads just the `Reverse` option: with whole dictionaries there are no neighbouring runs to join.
void AttributedString::enumerateAttributesInRange(Range inRange, EnumerationOptions options,
                                                  const AttributesBlock& block) const
{
    // Runs are coalesced, so each run is its own longest effective range.
    Range limit = clipped(inRange);
    bool stop = false;
    std::size_t run = 0;

    if (options & Reverse) {
        std::size_t end = limit.end();
        while (end > limit.location && !stop) {
            run = runIndexNear(end - 1, run > 0 ? run - 1 : 0);
            DictionaryPtr holder = runs_[run].attributes;
            std::size_t start = std::max(runs_[run].start, limit.location);
            block(*holder, Range{start, end - start}, stop);
            end = std::min(start, length());
        }
        return;
    }

    std::size_t position = limit.location;
    std::size_t end = limit.end();
    while (position < end && !stop) {
        run = runIndexNear(position, run);
        DictionaryPtr holder = runs_[run].attributes;
        std::size_t segmentEnd = std::min(runEnd(run), end);
        std::size_t lengthBefore = length();
        block(*holder, Range{position, segmentEnd - position}, stop);
        continueAfterBlock(segmentEnd, lengthBefore, length(), position, end);
    }
}

AttributedString AttributedString::attributedSubstringFromRange(Range range) const
{
    Range r = clipped(range);
    AttributedString substring;
    substring.string_ = string_.substr(r.location, r.length);
    // An empty result must have no runs, and an empty source has none to look up.
    if (r.length == 0)
        return substring;
    // Shares the dictionaries and shifts the starts: with runs at 0, 4 and 9, the range {5, 6}
    // gives runs at 0 and 4. Neighbours already differ, so nothing needs joining.
    for (std::size_t run = runIndex(r.location); run < runs_.size() && runs_[run].start < r.end(); ++run)
        substring.runs_.push_back(Run{std::max(runs_[run].start, r.location) - r.location, runs_[run].attributes});
    return substring;
}

// Expects runs in ascending order and brings them into the form the other methods rely on. For a
// text of 10, differing runs at 3, 5, 5 and 20 come out as runs at 0 and 5.
AttributedString AttributedString::withRuns(std::u16string string, std::vector<Run> runs)
{
    AttributedString result;
    result.string_ = std::move(string);
    if (result.string_.empty())
        return result;
    // Compacts in place: `kept` is the last run kept.
    std::size_t kept = 0;
    bool any = false;
    for (Run& run : runs) {
        if (!run.attributes || run.attributes->empty())
            run.attributes = emptyDictionary();
        if (!any) {
            // The first run is moved to 0 whatever its start, so that no text is left uncovered.
            runs[0] = Run{0, std::move(run.attributes)};
            any = true;
            continue;
        }
        // Of several runs with one start, the first kept wins; runs starting at or past the text's
        // end cover nothing.
        if (run.start <= runs[kept].start || run.start >= result.string_.size())
            continue;
        // Dropping an equal run lets the kept one reach over its text, which keeps neighbours
        // different.
        if (sameAttributes(runs[kept].attributes, run.attributes))
            continue;
        ++kept;
        if (&runs[kept] != &run)
            runs[kept] = std::move(run);
    }
    if (!any)
        runs.push_back(Run{0, emptyDictionary()});
    // Cuts off the dropped and moved-from runs behind the last kept one.
    runs.resize(kept + 1);
    result.runs_ = std::move(runs);
    return result;
}

// Comparing run by run is enough because both sides are coalesced: equal attributes over equal
// text give the same run starts.
bool AttributedString::isEqualToAttributedString(const AttributedString& other) const
{
    if (string_ != other.string_ || runs_.size() != other.runs_.size())
        return false;
    for (std::size_t run = 0; run < runs_.size(); ++run) {
        if (runs_[run].start != other.runs_[run].start || !sameAttributes(runs_[run].attributes, other.runs_[run].attributes))
            return false;
    }
    return true;
}

} // namespace quill::platform::foundation
