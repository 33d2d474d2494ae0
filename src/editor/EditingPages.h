#pragma once

#include "editor/EditorVariant.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <optional>
#include <string>

// The three editing pages, built from their templates. Every value from outside (document
// text, settings, font and file names) is made safe for the slot it fills here: escaped for
// that context, or checked against what the slot takes and replaced by the default when it
// does not fit.
namespace quill::editor {

struct TextPageValues {
    std::string fontFaces;   // the font-face list (CSS made by fontFaceList)
    std::string helpersURL;  // file URL of the helpers script
    std::string paper = "White";
    std::int64_t bodyHeight = 0;
    std::int64_t contentHeight = 0;
    std::string header;      // markup (pageHeaderMarkup)
    std::string footer;
    std::string fontFamily = "Helvetica";
    int fontSize = 18;       // points plus the page's offset
    std::string fontColor = "Black";
    std::string text;        // the document's HTML
};
std::optional<std::string> buildTextPage(const TextPageValues& values, const std::string& nonce, platform::foundation::Error* error);

struct LKTextPageValues {
    std::string tinymceURL;
    int fontSize = 12;
    std::string fontFamily = "Helvetica";
    std::string fontFaces;
    std::string language = "en";
    std::string text;
};
std::optional<std::string> buildLKTextPage(const LKTextPageValues& values, const std::string& nonce, platform::foundation::Error* error);

struct LKOutlinePageValues {
    std::string text;
    std::string language = "en";
    std::string appLanguage = "en";
};
std::optional<std::string> buildLKOutlinePage(const LKOutlinePageValues& values, const std::string& nonce, platform::foundation::Error* error);

// The content policy that stands first in each page's head: scripts only by the page's nonce
// (and what they load), no base, no forms, no frames, no plug-ins.
std::string pagePolicy(EditorVariant variant, const std::string& nonce);
// A fresh nonce for one page.
std::string newPageNonce();

// The rich-text component's language for a language code ("pt" -> "pt_BR", "nl" -> "en").
std::string editorLanguage(const std::string& languageCode);

// A CSS colour as given ("#" and 3, 4, 6 or 8 hex digits, a colour name, "rgb()" or "rgba()"
// of numbers), else `fallback`.
std::string cssColorOr(const std::string& color, const std::string& fallback);
// A font family list of names (letters, digits, spaces, "-", "_", "." and quoted names), else
// `fallback`.
std::string fontFamilyListOr(const std::string& families, const std::string& fallback);

// The page header or footer of the content-editable page, from the control string in the
// settings (`currentDocumentHeaderControl`, `currentDocumentFooterControl`) or the default.
// Each style field must fit its kind or takes its default; the text is HTML text.
std::string pageHeaderMarkup(const std::optional<std::string>& control, bool footer);
// The fixed header or footer of the LK pages (spans on the outline page).
std::string lkPageHeaderMarkup(bool footer, bool spans);

} // namespace quill::editor
