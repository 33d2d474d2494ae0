#pragma once

#include <string_view>

namespace quill {

// Whether a link address from a document may become a link: false for addresses that run a
// script when followed ("javascript:", "vbscript:", and "data:" other than a picture), read as
// a browser reads the scheme (in any case, after leading spaces and controls, with tabs and
// line ends inside ignored). Every reader and writer of links asks this; a refused address
// leaves its text without the link.
bool isAllowedLinkAddress(std::string_view address);

} // namespace quill
