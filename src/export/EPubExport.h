#pragma once

#include "export/ExportSources.h"

#include <map>
#include <vector>

namespace quill {

// The document as an EPUB 3 book with one chapter, in a folder of its own in the temporary
// folder; the book's path, or nothing with the reason.
std::optional<std::string> documentPicker_ePubURLForFileItem(const KDSFileItem& item, platform::foundation::Error* error);

// The chapter's body: the HTML parsed by libxml2 (an HTML document gives its body's children)
// and written as XHTML. `pictures` gets the file names of the "data/" pictures it shows. With a
// document folder, a picture file inside it that a relative src names is shown as "data/NAME"
// and `localPictures` maps NAME to the file.
std::string chapterXHTML(std::string html, std::vector<std::string>* pictures, const std::string& documentFolder = {},
                         std::map<std::string, std::string>* localPictures = nullptr);

// The same for the rich-text writer's HTML, a run of top-level elements: a long text is cut
// between top-level elements into a few pieces that are written side by side. HTML of another
// form (comments, scripts, a whole document, unbalanced tags) is written in one piece.
std::string chapterXHTMLInPieces(std::string html, std::vector<std::string>* pictures);
// The pieces so written, in order, not joined.
std::vector<std::string> chapterXHTMLPieces(std::string_view html, std::vector<std::string>* pictures);
// Where such HTML may be cut: at most `pieces` views that together are the whole text.
std::vector<std::string_view> topLevelPieces(std::string_view html, std::size_t pieces);

// The user's name for the book's creator: the real name, else the login name.
std::string bookCreatorName();

} // namespace quill
