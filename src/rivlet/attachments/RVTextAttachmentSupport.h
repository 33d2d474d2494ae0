// The helpers the attachment classes share: readings of outside sizes and addresses, the
// writer of extra attributes, the image cache and the document data folder. Internal to the
// attachment sources.
#pragma once

#include "platform/foundation/URL.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/UIImage.h"
#include "rivlet/attachments/RVTextAttachment.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quill::attachment_detail {

// A size side from outside text: finite, not negative and at most this many points.
constexpr double MaxSide = 100000;

double sanitizedSide(double value);

// The leading number of a text ("300px" -> 300), 0 when there is none.
double leadingNumber(std::string_view text);

std::optional<std::string_view> attributeOf(const RVHTMLAttributeMap& attributes, std::string_view name);

bool hasScheme(std::string_view text, std::string_view scheme);

bool isWebURL(const platform::foundation::URL& url);

// A link-like address from outside text as a web URL: resolved against the base, kept only
// when it is http or https (a "javascript:" or "file:" address never reaches a page).
std::optional<platform::foundation::URL> webURL(std::string_view text, const std::optional<platform::foundation::URL>& base);

platform::graphics::Size fitting(platform::graphics::Size size, platform::graphics::Size maximum);

// Appends the attributes that are not written otherwise (see isWritableExtraAttribute).
void appendExtraAttributes(std::string& html, const RVHTMLAttributeMap& attributes,
                           std::initializer_list<std::string_view> written);

std::string_view verticalAlignCSS(std::int64_t alignment);

// An image read from a file, shared by all attachments through a bounded cache.
std::shared_ptr<const platform::graphics::UIImage> cachedImageAtPath(const std::string& path);

} // namespace quill::attachment_detail
