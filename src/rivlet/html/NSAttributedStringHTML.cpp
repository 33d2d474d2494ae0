/*
 * Answers questions about the HTML attributes that runs of an attributed string carry under one
 * custom attribute key. One lookup hands out the whole attribute set at an index; the other takes
 * a single named value and widens its run over neighbours holding the same text.
 */
#include "rivlet/html/NSAttributedStringHTML.h"

#include "rivlet/text/RVAttributeNames.h"

namespace quill {

using platform::foundation::AttributedString;
using platform::foundation::Range;

namespace {

// Gives null both when the run carries no custom attributes and when they lack `name`. It doesn't
// check `index`, so callers keep it below the length.
const std::string* valueOf(const AttributedString& string, std::string_view name, std::size_t index, Range* run)
{
    const auto* value = string.attribute(RVCustomAttributesAttribute, index, run);
    auto attributes = value ? value->as<RVHTMLAttributes>() : nullptr;
    if (!attributes)
        return nullptr;
    auto found = attributes->attributes().find(name);
    return found == attributes->attributes().end() ? nullptr : &found->second;
}

} // namespace

std::shared_ptr<const RVHTMLAttributes> HTMLAttributesAtIndex(const AttributedString& string, std::size_t index)
{
    if (index >= string.length())
        return nullptr;
    const auto* value = string.attribute(RVCustomAttributesAttribute, index);
    return value ? value->as<RVHTMLAttributes>() : nullptr;
}

Range rangeOfHTMLAttribute(const AttributedString& string, std::string_view name, std::size_t index)
{
    Range run;
    const std::string* value = index < string.length() ? valueOf(string, name, index, &run) : nullptr;
    if (!value)
        return Range{Range::NotFound, 0};
    const std::string wanted = *value;
    std::size_t start = run.location;
    std::size_t end = run.location + run.length;
    // Each lookup at `start - 1` jumps a whole run. With runs {0,3}, {3,2}, {5,4} valued a, a, b,
    // index 4 starts at {3,2} and ends as {0,5}.
    while (start > 0) {
        Range before;
        const std::string* other = valueOf(string, name, start - 1, &before);
        if (!other || *other != wanted)
            break;
        start = before.location;
    }
    while (end < string.length()) {
        Range after;
        const std::string* other = valueOf(string, name, end, &after);
        if (!other || *other != wanted)
            break;
        end = after.location + after.length;
    }
    return Range{start, end - start};
}

} // namespace quill
