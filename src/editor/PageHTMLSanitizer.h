#pragma once

#include <string>
#include <string_view>

namespace quill::editor {

// The page's copy of a document's HTML, without what would act on the page while the page's
// content policy cannot stop it: "meta" elements (a refresh replaces the page) and "base"
// elements (they move where links and images point). The document's file is never changed by
// this; comments and attribute values are read as such, so a "<meta" inside them stays.
std::string sanitizedPageCopy(std::string_view html);

} // namespace quill::editor
