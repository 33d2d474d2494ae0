#pragma once

#include "platform/foundation/AttributedString.h"
#include "rivlet/attachments/RVFolders.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Writes rich text as the document HTML: paragraph divs (or headings and list items) with
// inline paragraph CSS, runs as styled spans, links, lists from the RTF list marks, page breaks
// and rules, and the attachments (footnotes, comments, images). Text and attribute values are
// escaped, so any text the user typed, "&lt;" included, reads back unchanged.
namespace quill {

class RVHTMLWriter {
public:
    // All flags off, no file name.
    explicit RVHTMLWriter(platform::foundation::AttributedString attributedString);
    // `forPrint`: page-break divs, font sizes 2 px smaller, footnotes as numbers, no comments.
    // `forEpub`: plain rules, footnotes as numbers, no comments, images in the temporary folder.
    // `applyPageMargins` and `imagesEmbeded` are kept and change nothing. `fileName` names the
    // document's image folder.
    RVHTMLWriter(platform::foundation::AttributedString attributedString, bool forPrint, bool applyPageMargins,
                 bool imagesEmbeded, std::string fileName, bool forEpub);

    // The body alone with inline styles; built on first use, then kept.
    const std::string& HTMLFragment();
    // A whole document whose styles are classes in a style sheet; built on first use, then kept.
    const std::string& HTMLString();

    const platform::foundation::AttributedString& attributedString() const { return attributedString_; }
    double textScale() const { return textScale_; }
    // Sizes are divided by the scale; a scale that is not a positive number counts as 1.
    void setTextScale(double scale) { textScale_ = scale > 0 ? scale : 1.0; }
    bool useAppleConvertedSpace() const { return useAppleConvertedSpace_; }
    void setUseAppleConvertedSpace(bool on) { useAppleConvertedSpace_ = on; }
    const std::string& paragraphTagName() const { return paragraphTagName_; }
    // Only a plain tag name (letters and digits) is taken; anything else keeps "div".
    void setParagraphTagName(std::string name);

    bool forPrint() const { return forPrint_; }
    bool forEPub() const { return forEPub_; }
    bool applyPageMargins() const { return applyPageMargins_; }
    bool imagesEmbeded() const { return imagesEmbeded_; }
    const std::string& fileName() const { return fileName_; }
    // The folders picture files are written to and read from; each picture's own (the standard
    // ones, or those of the conversion that read it) when absent.
    const std::optional<RVFolders>& folders() const { return folders_; }
    void setFolders(std::optional<RVFolders> folders) { folders_ = std::move(folders); }

private:
    std::string build(bool fragment);

    platform::foundation::AttributedString attributedString_;
    bool forPrint_ = false;
    bool applyPageMargins_ = false;
    bool imagesEmbeded_ = false;
    bool forEPub_ = false;
    std::string fileName_;
    std::optional<RVFolders> folders_;
    double textScale_ = 1.0;
    bool useAppleConvertedSpace_ = true;
    std::string paragraphTagName_ = "div";
    std::optional<std::string> fragment_;
    std::optional<std::string> document_;
};

// The rich-text category entries. `htmlString` with the five values is what opening, paste
// and the exports use; the other two write with no flags.
std::string htmlString(const platform::foundation::AttributedString& string, bool forPrint, bool applyPageMargins,
                       bool imagesEmbeded, std::string_view fileName, bool forEpub);
// The same with the picture files in the folders of `folders`.
std::string htmlString(const platform::foundation::AttributedString& string, bool forPrint, bool applyPageMargins,
                       bool imagesEmbeded, std::string_view fileName, bool forEpub, const RVFolders& folders);
std::string htmlString(const platform::foundation::AttributedString& string);
std::string htmlFragment(const platform::foundation::AttributedString& string);
// The plain text with every U+FFFC removed.
std::u16string plainTextString(const platform::foundation::AttributedString& string);

} // namespace quill
