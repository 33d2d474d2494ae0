#pragma once

#include "export/ExportSources.h"

#include <vector>

namespace quill {

// The document as an EPUB 3 book with one chapter, in a folder of its own in the temporary
// folder; the book's path, or nothing with the reason.
std::optional<std::string> documentPicker_ePubURLForFileItem(const KDSFileItem& item, platform::foundation::Error* error);

// The chapter's body: the HTML parsed by libxml2 (an HTML document gives its body's children)
// and written as XHTML. `pictures` gets the file names of the "data/" pictures it shows.
std::string chapterXHTML(std::string html, std::vector<std::string>* pictures);

// The user's name for the book's creator: the real name, else the login name.
std::string bookCreatorName();

} // namespace quill
