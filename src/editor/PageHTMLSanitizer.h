#pragma once

#include <string>
#include <string_view>

namespace quill::editor {

// The page's copy of a document's HTML, without what would act on the page while the page's
// content policy cannot stop it: "meta" elements (a refresh replaces the page) and "base"
// elements (they move where links and images point). The document's file is never changed by
// this; comments and attribute values are read as such, so a "<meta" inside them stays.
std::string sanitizedPageCopy(std::string_view html);

// A fragment of HTML made safe to show in a page of its own (the Markdown preview): what an
// HTML parser reads of it, less script elements, "meta" and "base" elements, event attributes
// ("on..."), and attributes whose value is a "javascript:" or "vbscript:" URL (however it is
// spaced or cased). The rest is written back as HTML, in UTF-8.
std::string sanitizedMarkup(std::string_view html);

} // namespace quill::editor
