#pragma once

#include "platform/foundation/AttributedString.h"
#include "rivlet/html/RVHTMLAttributes.h"

#include <memory>
#include <string_view>

// The HTML category of attributed strings: the custom HTML attributes that runs carry.
namespace quill {

// The custom HTML attributes ("RVCustomAttributes") of the run at `index`, or nullptr.
std::shared_ptr<const RVHTMLAttributes> HTMLAttributesAtIndex(const platform::foundation::AttributedString& string,
                                                              std::size_t index);

// The runs around `index` whose custom HTML attributes hold an equal value for `name`, widened
// to both sides. {Range::NotFound, 0} when the run at `index` lacks the attribute.
platform::foundation::Range rangeOfHTMLAttribute(const platform::foundation::AttributedString& string,
                                                 std::string_view name, std::size_t index);

} // namespace quill
