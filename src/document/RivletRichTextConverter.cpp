#include "document/RivletRichTextConverter.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "rivlet/html/RVHTMLAttributedStringBuilder.h"
#include "rivlet/html/RVHTMLWriter.h"
#include "rtf/KUIRTFReader.h"
#include "rtf/KUIRTFWriter.h"

namespace quill {

namespace fd = platform::foundation;

namespace {

// The folders the conversions read pictures from and keep them in: the document data folder and
// the application's resources.
RVFolders folders()
{
    auto data = platform::kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL();
    return RVFolders{data ? data->path() : std::string(), platform::kestrin::bundleResourcesPath()};
}

// An RTF file begins with its header group; anything else (a misnamed file, binary junk) is
// refused rather than read as text, so that no save can turn it into something else.
bool looksLikeRTF(std::string_view text)
{
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = text.find_first_not_of(" \t\r\n", 3);
    return start != std::string_view::npos && text.substr(start, 5) == "{\\rtf";
}

// The HTML of `rtf`; `owner`, when given, holds the text and is emptied once it is read: the
// HTML, several times its size, is written without it.
std::optional<std::string> htmlOf(std::string_view rtf, std::string* owner, const std::string& documentName, fd::Error* error)
{
    if (!looksLikeRTF(rtf)) {
        fd::fail(error, "RichText", 1, "the file is not RTF");
        return std::nullopt;
    }
    fd::AttributedString text = KUIRTFReader::parseRTFString(rtf, documentName);
    if (owner)
        std::string().swap(*owner);
    return htmlString(text, false, false, false, documentName, false, folders());
}

} // namespace

std::optional<std::string> RivletRichTextConverter::htmlFromRTF(std::string_view rtf, const std::string& documentName,
                                                                fd::Error* error)
{
    return htmlOf(rtf, nullptr, documentName, error);
}

std::optional<std::string> RivletRichTextConverter::htmlFromOwnedRTF(std::string rtf, const std::string& documentName,
                                                                     fd::Error* error)
{
    return htmlOf(rtf, &rtf, documentName, error);
}

std::optional<fd::Data> RivletRichTextConverter::rtfFromHTML(std::string_view html, const DocumentAttributes& attributes,
                                                             const std::string& documentName, fd::Error* error)
{
    return rtfFromHTMLPieces(std::span<const std::string_view>(&html, 1), attributes, documentName, error);
}

std::optional<fd::Data> RivletRichTextConverter::rtfFromHTMLPieces(std::span<const std::string_view> pieces,
                                                                   const DocumentAttributes& attributes,
                                                                   const std::string& documentName, fd::Error*)
{
    // The reader takes the default font from the settings when one is set.
    RVHTMLBuilderOptions options;
    options.folders = folders();
    auto settings = fd::UserDefaults::standardUserDefaults();
    options.defaultFontFamily = settings->stringForKey("defaultFont");
    options.defaultFontSize = settings->integerForKey("defaultFontSize");
    fd::MutableAttributedString text = initWithHTMLData(pieces, options).value_or(fd::MutableAttributedString());
    if (text.length() > 0) {
        // Document attributes travel on the first character.
        const fd::Range first{0, 1};
        for (const auto& [name, value] : attributes) {
            text.removeAttribute(name, first);
            text.addAttribute(name, value, first);
        }
    }
    const std::string dataFolder = options.folders->documentData;
    return KUIRTFWriter::rtfDataForAttributedString(text, false, documentName,
                                                    dataFolder.empty() ? std::nullopt : std::optional<std::string>(dataFolder),
                                                    settings->boolForKey("isNewBlankDocument"));
}

} // namespace quill
