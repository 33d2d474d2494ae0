// Writes what the conversion chain makes of each input file, for comparing two builds of it
// byte for byte (bench/tools/compare-conversions runs it). For an RTF file: the document's page
// HTML on opening, the RTF it saves, that RTF opened and saved again, and the runs of the
// attributed text on both ways. For an HTML file: its runs, read as it is and wrapped in a div
// as a save wraps the page, and the HTML and RTF written from them.
//   quill_conversion_dump OUTPUT_FOLDER FILE...
//
// The settings the RTF reader writes (page margins, paragraph spacing, page header and footer)
// are written after the file is read: each input starts with empty settings.
//
// A run is written as its range and its attributes; an object value as its type and a number
// given at its first appearance, equal objects (by the object's own equality: value types by
// value, lists and blocks by identity) getting the same number, arrays with their items.

#include "document/RivletRichTextConverter.h"
#include "document/TextDocument.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/UserDefaults.h"
#include "rivlet/html/RVHTMLAttributedStringBuilder.h"
#include "rivlet/html/RVHTMLWriter.h"
#include "rtf/KUIRTFReader.h"
#include "rtf/KUIRTFWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace {

using namespace quill;
namespace fd = quill::platform::foundation;
namespace fs = std::filesystem;

class RunDump {
public:
    std::string dump(const fd::AttributedString& text)
    {
        std::string out = "text: " + fd::utf8(text.string()) + "\n";
        for (std::size_t run = 0; run < text.runCount(); ++run) {
            const fd::Range range = text.runRangeAt(run);
            out += std::to_string(range.location) + "+" + std::to_string(range.length) + ":";
            for (const auto& [name, value] : text.runAttributesAt(run))
                out += " " + std::string(name.view()) + "=" + describe(value) + ";";
            out += "\n";
        }
        return out;
    }

private:
    std::string describe(const fd::AttributeValue& value)
    {
        if (const std::string* string = value.string())
            return "\"" + *string + "\"";
        if (value.isBool())
            return value.boolValue() ? "true" : "false";
        if (value.isInteger())
            return std::to_string(value.integerValue());
        if (value.isDouble()) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.17g", value.doubleValue());
            return buffer;
        }
        return describe(value.object());
    }

    std::string describe(const fd::ObjectPtr& object)
    {
        if (!object)
            return "null";
        std::string out = typeid(*object).name();
        if (auto array = std::dynamic_pointer_cast<const fd::ObjectArray>(object)) {
            out += "[";
            for (const auto& item : array->objects())
                out += describe(item) + ",";
            return out + "]";
        }
        auto& bucket = seen_[object->hash()];
        for (const auto& [known, number] : bucket)
            if (fd::objectsEqual(known, object))
                return out + "#" + std::to_string(number);
        bucket.emplace_back(object, ++count_);
        return out + "#" + std::to_string(count_);
    }

    std::unordered_map<std::size_t, std::vector<std::pair<fd::ObjectPtr, int>>> seen_;
    int count_ = 0;
};

void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The settings that reading RTF writes, as they stand.
std::string settings()
{
    auto defaults = fd::UserDefaults::standardUserDefaults();
    std::string out;
    for (const char* key : {"vellumixPageMarginLeft", "vellumixPageMarginRight", "vellumixPageMarginTop",
                            "vellumixPageMarginBottom", "vellumixParagraphSpacing", "vellumixParagraphSpacingBefore",
                            "currentDocumentHeaderControl", "currentDocumentFooterControl"})
        if (defaults->hasKey(key))
            out += std::string(key) + "=" + defaults->stringForKey(key).value_or("(not a string)") + "\n";
    return out;
}

std::string runs(const std::optional<fd::MutableAttributedString>& text)
{
    return text ? RunDump().dump(*text) : std::string("none\n");
}

// Opens the RTF file as a document and saves it; the page HTML and the RTF saved (or the error).
std::pair<std::string, std::string> openAndSave(const std::string& path)
{
    TextDocument doc(fd::URL::fileURLWithPath(path));
    fd::Error error;
    if (!doc.readFromURL(doc.fileURL(), &error)) {
        // Without the file's folder, which differs between the runs compared.
        std::string message = error.message;
        for (std::size_t at; (at = message.find(path)) != std::string::npos;)
            message.replace(at, path.size(), fs::path(path).filename().string());
        return {"open failed: " + message + "\n", ""};
    }
    std::string page = "paper " + doc.paperColor().value_or("none") + (doc.isRTFDocument() ? " tables" : "") + "\n" + doc.text();
    doc.setFileType("public.rtf");
    auto saved = doc.contentsForType("public.rtf", &error);
    return {page, saved ? std::string(*saved) : "save failed: " + error.message + "\n"};
}

void dumpRTF(const fs::path& input, const fs::path& out, const fs::path& scratch)
{
    const std::string rtf = fd::readFile(input.string(), nullptr).value_or("");
    write(out / "rtf.runs", RunDump().dump(KUIRTFReader::parseRTFString(rtf, input.filename().string())));
    std::string written = settings();
    fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
    auto [page, saved] = openAndSave(input.string());
    write(out / "settings", written + "opened:\n" + settings());
    write(out / "open.html", page);
    write(out / "save.rtf", saved);
    // The page as a save reads it back.
    const std::size_t body = page.find('\n');
    write(out / "save.runs", runs(initWithHTMLData("<div>" + page.substr(body + 1) + "</div>")));
    const fs::path again = scratch / input.filename();
    write(again, saved);
    auto [page2, saved2] = openAndSave(again.string());
    write(out / "reopen.html", page2);
    write(out / "save2.rtf", saved2);
}

void dumpHTML(const fs::path& input, const fs::path& out)
{
    const std::string html = fd::readFile(input.string(), nullptr).value_or("");
    const std::string name = input.filename().string();
    for (const auto& [suffix, source] : {std::pair<std::string, std::string>{"", html}, {"wrapped.", "<div>" + html + "</div>"}}) {
        auto text = initWithHTMLData(source);
        write(out / (suffix + "runs"), runs(text));
        if (!text)
            continue;
        write(out / (suffix + "page.html"), htmlString(*text));
        write(out / (suffix + "doc.html"), htmlString(*text, false, false, false, name, false));
        RivletRichTextConverter converter;
        auto rtf = converter.rtfFromHTML(source, {}, name, nullptr);
        write(out / (suffix + "save.rtf"), rtf ? std::string(*rtf) : std::string("none\n"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: quill_conversion_dump OUTPUT_FOLDER FILE...\n");
        return 2;
    }
    fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
    const fs::path outputs = argv[1];
    const fs::path scratch = outputs / ".scratch";
    fs::create_directories(scratch);
    for (int i = 2; i < argc; ++i) {
        const fs::path input = argv[i];
        std::string key = fs::absolute(input).string();
        for (char& c : key)
            if (c == '/')
                c = '_';
        const fs::path out = outputs / key;
        fs::create_directories(out);
        fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
        const std::string extension = input.extension().string();
        if (extension == ".html" || extension == ".htm" || extension == ".xhtml")
            dumpHTML(input, out);
        else
            dumpRTF(input, out, scratch);
    }
    fs::remove_all(scratch);
    return 0;
}
