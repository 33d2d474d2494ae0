#pragma once

#include "platform/foundation/Error.h"
#include "platform/web/WebKitPageEngine.h"

#include <map>
#include <optional>
#include <string>

// Where the editing pages' files are: the templates among the bundle resources; the staged
// page components and our scripts (scripts/stage-pages); the application's fonts; the copy of
// the rich-text component's folder that the pages load from; the user's custom fonts.
namespace quill::editor {

// The staged pages: $QUILLARIA_PAGES when that is an absolute path, else the folder the build
// staged them in.
std::string pagesStagePath();
// The page templates (resources/pages).
std::string pageTemplatesPath();
// The content-editable page's one script (rangy, the search and our helpers).
std::string helpersScriptPath();
// The application's own fonts, which the font table "CSSFonts" names.
std::string applicationFontsPath();
// The user's custom fonts: the folder with "customFontsDB", and its "CustomFonts" subfolder.
std::optional<std::string> customFontsFolderPath();
std::optional<std::string> customFontFilesPath();

// The font table "CSSFonts": family or font name -> font file name. Empty when unreadable.
const std::map<std::string, std::string>& cssFontsTable();

// The folder "js/richEditor" of the application's rich-editor folder, copied from the staged
// pages when it is missing or older than them (their stamps differ). Nothing, with the
// reason, when it cannot be made.
std::optional<std::string> installRichEditorFolder(platform::foundation::Error* error);

// What an editing page may reach: the staged pages and the rich-editor copy as page folders,
// the application's and the custom fonts as font folders.
platform::web::WebKitPageOptions editingPageOptions();
// Makes new web views (DMWebView::initWithFrame) use WebKitGTK with those options, all of them
// in one shared web process. False, with the cause, when the engine cannot start.
bool installWebKitPages(platform::foundation::Error* error);

} // namespace quill::editor
