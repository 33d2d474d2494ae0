/*
 * Checks the CSS @font-face rules built for the editor pages, comparing the whole generated text
 * with expected strings. The fixture fills one FontFaceSources with a small name-to-file table,
 * the machine's installed faces and a temporary custom font folder; each test then adjusts these
 * inputs and calls fontFaceList. The custom font test also builds a two-face collection byte by
 * byte and compares the names found in it with those fc-scan prints. The Croscore and Liberation
 * fonts and the fc-scan tool must be installed for the tests to pass.
 */
#include "editor/FontFaceList.h"

#include "CommandOutput.h"

#include "platform/foundation/Files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace quill::editor {
namespace {

namespace fd = quill::platform::foundation;
namespace fs = std::filesystem;

// Ends in a slash because file names are appended to it directly.
const std::string Croscore = "/usr/share/fonts/truetype/croscore/";

// Font files store numbers high byte first: 00 01 00 00 reads as 65536. The uint8_t casts keep a
// byte of 0x80 or more from being sign-extended over the higher bits.
std::uint32_t read32(const std::string& b, std::size_t at)
{
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) | (std::uint32_t(std::uint8_t(b[at + 2])) << 8)
        | std::uint8_t(b[at + 3]);
}
// Overwrites four bytes in place, high byte first, so the string must already reach at + 4.
void write32(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

// A font collection of the given font files: a "ttcf" header, then each font's table
// directory and tables with their offsets moved to where they now lie.
std::string fontCollection(const std::vector<std::string>& paths)
{
    std::vector<std::string> fonts;
    for (const auto& p : paths)
        fonts.push_back(fd::readFile(p, nullptr).value_or(""));
    std::string out = "ttcf";
    // The explicit length is needed because the literal starts with a NUL and would otherwise give
    // an empty string.
    out += std::string("\x00\x01\x00\x00", 4);
    // Reserves the font count at byte 8 and one offset per font from byte 12, filled in below.
    // With two fonts the header is 12 + 8 = 20 bytes, so the first directory starts at 20.
    out += std::string(4 + 4 * fonts.size(), '\0');
    write32(out, 8, std::uint32_t(fonts.size()));
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        const std::string& font = fonts[f];
        std::uint16_t tables = std::uint16_t((std::uint8_t(font[4]) << 8) | std::uint8_t(font[5]));
        std::size_t directory = out.size();
        write32(out, 12 + 4 * f, std::uint32_t(directory));
        // The directory is 12 bytes plus 16 per table: with 10 tables, 172 bytes. Tags, checksums
        // and lengths stay valid as copied; only the offsets have to change.
        out += font.substr(0, 12 + 16 * tables);
        for (std::uint16_t t = 0; t < tables; ++t) {
            std::size_t record = 12 + 16 * t;
            // Tables start on 4-byte boundaries, so padding goes in before the offset is recorded.
            while (out.size() % 4)
                out += '\0';
            write32(out, directory + record + 8, std::uint32_t(out.size()));
            // Offset and length come from the source font, since the offset in the copied record
            // has just been overwritten.
            out += font.substr(read32(font, record + 8), read32(font, record + 12));
        }
    }
    return out;
}

std::vector<std::string> fcScanNames(const std::string& path)
{
    std::vector<std::string> names;
    // The quotes keep a path with a space, such as "Pair Set.ttc", one argument; the format prints
    // one line per face.
    std::string out = commandOutput("fc-scan --format '%{postscriptname}\\n' '" + path + "'");
    for (std::size_t start = 0, end; start < out.size(); start = end + 1) {
        end = out.find('\n', start);
        // A last line without a newline still counts, and empty lines are skipped.
        if (end == std::string::npos)
            end = out.size();
        if (end > start)
            names.push_back(out.substr(start, end - start));
    }
    return names;
}

class FontFaceListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("quill-fonts-" + std::to_string(::getpid()));
        fs::create_directories(folder / "CustomFonts");
        sources.table = {{"Cousine", "Cousine-Regular.ttf"},
                         {"Liberation Serif", "LiberationSerif-Regular.ttf"},
                         {"LiberationSerif-Bold", "LiberationSerif-Bold.ttf"},
                         {"Arimo-Bold", "Arimo-Bold.ttf"}};
        sources.installed = platform::graphics::FontCatalogue::installedFaces();
        sources.customFontsFolder = folder.string();
        sources.customFontFiles = (folder / "CustomFonts").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    void writeDatabase(const std::string& xml) { ASSERT_TRUE(fd::writeFileAtomically((folder / "customFontsDB").string(), fd::Data(xml), nullptr)); }

    fs::path folder;
    FontFaceSources sources;
};

TEST_F(FontFaceListTest, InstalledFamiliesInTheTableGetRulesInTheUsersOrder)
{
    // No customFontsDB has been written here, so the rules come from the table and the installed
    // faces alone.
    std::string list = fontFaceList(EditorVariant::Text, sources);
    // Families first (with the space-free name), then the family's fonts that the table names;
    // the regular face of Cousine is named "Cousine" too.
    const std::string rules[] = {
        "@font-face     {font-family:'Arimo-Bold';src:url('myFont://Arimo-Bold.ttf');}\n",
        "@font-face     {font-family:'Cousine';src:url('myFont://Cousine-Regular.ttf');}\n",
        "@font-face     {font-family:'Cousine';src:url('myFont://Cousine-Regular.ttf');}\n",
        "@font-face     {font-family:'Liberation Serif';src:url('myFont://LiberationSerif-Regular.ttf');}\n",
        "@font-face     {font-family:'LiberationSerif';src:url('myFont://LiberationSerif-Regular.ttf');}\n",
        "@font-face     {font-family:'LiberationSerif-Bold';src:url('myFont://LiberationSerif-Bold.ttf');}\n",
    };
    std::string expected;
    for (const auto& rule : rules)
        expected += rule;
    EXPECT_EQ(list, expected);

    // The LK text page names a family by its regular font and ends each rule with a space.
    std::string lk = fontFaceList(EditorVariant::LKText, sources);
    EXPECT_EQ(lk.find("@font-face     {font-family:'Liberation Serif';"), std::string::npos);
    EXPECT_NE(lk.find("@font-face     {font-family:'LiberationSerif';src:url('myFont://LiberationSerif-Regular.ttf');} "
                      "@font-face     {font-family:'LiberationSerif';src:url('myFont://LiberationSerif-Regular.ttf');} "
                      "@font-face     {font-family:'LiberationSerif-Bold';src:url('myFont://LiberationSerif-Bold.ttf');} "),
              std::string::npos) << lk;
    EXPECT_EQ(lk.find('\n'), std::string::npos);
    EXPECT_EQ(fontFaceList(EditorVariant::LKOutline, sources), "");
}

TEST_F(FontFaceListTest, CustomFontsGetARulePerFaceOfEachListedFileThatExists)
{
    std::string collection = (folder / "CustomFonts" / "Pair Set.ttc").string();
    ASSERT_TRUE(fd::writeFileAtomically(collection, fd::Data(fontCollection({Croscore + "Arimo-Bold.ttf", Croscore + "Cousine-Italic.ttf"})), nullptr));
    fs::copy_file(Croscore + "Tinos-Bold.ttf", folder / "CustomFonts" / "Tinos-Bold.ttf");
    // Lies one level above CustomFonts, so "../outside.ttf" names a file that does exist; its
    // absence from the result is not due to a missing file.
    fs::copy_file(Croscore + "Tinos-Bold.ttf", folder / "outside.ttf");
    writeDatabase("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array><string>Pair Set.ttc</string>"
                  "<string>gone.ttf</string><string>../outside.ttf</string><string>Tinos-Bold.ttf</string></array></plist>");
    // The faces FreeType finds are the ones fontconfig's scanner finds.
    EXPECT_EQ(fontNamesOfFile(collection), fcScanNames(collection));
    // Fixed names as well, because two empty lists would also compare equal.
    EXPECT_EQ(fontNamesOfFile(collection), (std::vector<std::string>{"Arimo-Bold", "Cousine-Italic"}));
    // With an empty table no installed font gets a rule, which leaves just the custom ones.
    sources.table.clear();
    EXPECT_EQ(fontFaceList(EditorVariant::Text, sources),
              "@font-face     {font-family:'Arimo-Bold';src:url('myFont://Pair%20Set.ttc');}\n"
              "@font-face     {font-family:'Cousine-Italic';src:url('myFont://Pair%20Set.ttc');}\n"
              "@font-face     {font-family:'Tinos-Bold';src:url('myFont://Tinos-Bold.ttf');}\n");

    // The font files are still in place, so the empty result comes from the unreadable database
    // alone.
    writeDatabase("not a property list");
    EXPECT_EQ(fontFaceList(EditorVariant::Text, sources), "");
}

} // namespace
} // namespace quill::editor
