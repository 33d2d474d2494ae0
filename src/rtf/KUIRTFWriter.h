#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

// One entry of an RTF colour table: red, green and blue, 0 to 255.
class KUIRTFColorTableEntry {
public:
    // Black.
    KUIRTFColorTableEntry() = default;
    KUIRTFColorTableEntry(std::int32_t red, std::int32_t green, std::int32_t blue) : red(red), green(green), blue(blue) {}
    // The entry of a colour attribute value: an RGB colour's components, a grey colour's level
    // three times, each × 255 to the nearest whole number; anything else (no colour, another
    // colour space, a value that is no colour) is black.
    static KUIRTFColorTableEntry entryWithColor(const platform::foundation::AttributeValue* color);
    // The same, but nullopt for a value that is no RGB or grey colour.
    static std::optional<KUIRTFColorTableEntry> entryForColor(const platform::foundation::AttributeValue* color);

    // red × 65536 + green × 256 + blue.
    std::uint32_t hash() const;
    friend bool operator==(const KUIRTFColorTableEntry&, const KUIRTFColorTableEntry&) = default;

    // "\red%d\green%d\blue%d;"; black writes black and then white, so that white always
    // follows black in the table.
    void writeToDataBuffer(std::string& buffer) const;

    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
};

// Writes an attributed string of the rich-text model as the bytes of an RTF file: a single pass
// over the text that remembers the last written value of each property and writes a control
// word only where the value changes. One writer per call; writers share no state, so several
// may run at once on different threads.
class KUIRTFWriter {
public:
    using AttributedString = platform::foundation::AttributedString;
    using AttributeDictionary = platform::foundation::AttributeDictionary;
    using Data = platform::foundation::Data;

    // The RTF file of `attributedString`. With `isRTFD`, pictures are written as references to
    // files beside the RTF. Picture files are read only from inside `pictureFolder` (the
    // document's data folder, which holds its image folders); a relative picture path is taken
    // below it. Without a picture folder no picture file is read. A new blank document is
    // written with the default margins whatever its attributes say.
    static Data rtfDataForAttributedString(const AttributedString& attributedString, bool isRTFD,
                                           const std::string& documentName,
                                           const std::optional<std::string>& pictureFolder = std::nullopt,
                                           bool isNewBlankDocument = false);

    explicit KUIRTFWriter(const AttributedString& attributedString) : attributedString_(attributedString) {}

    const AttributedString& attributedString() const { return attributedString_; }
    bool isRTFDDocument() const { return isRTFDDocument_; }
    void setIsRTFDDocument(bool on) { isRTFDDocument_ = on; }
    const std::string& documentName() const { return documentName_; }
    void setDocumentName(std::string name) { documentName_ = std::move(name); }
    const std::optional<std::string>& pictureFolder() const { return pictureFolder_; }
    void setPictureFolder(std::optional<std::string> folder) { pictureFolder_ = std::move(folder); }
    bool isNewBlankDocument() const { return isNewBlankDocument_; }
    void setIsNewBlankDocument(bool on) { isNewBlankDocument_ = on; }

    // Writes the whole file.
    Data writeRTFData();

private:
    const AttributedString& attributedString_;
    bool isRTFDDocument_ = false;
    bool isNewBlankDocument_ = false;
    std::string documentName_;
    std::optional<std::string> pictureFolder_;
};

} // namespace quill
