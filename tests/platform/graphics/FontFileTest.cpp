/*
 * Checks the functions that read font files directly. The feature lookup runs on small tables
 * built in memory, including damaged ones, while names and metrics come from Liberation Sans faces
 * found through the shared catalogue. Unreadable files and face indexes that do not exist must
 * give an empty answer.
 */
#include "platform/graphics/FontCatalogue.h"
#include "platform/graphics/FontFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace quill::platform::graphics;

namespace {

// A glyph substitution table whose feature list (at offset 10) holds the given tags.
std::string substitutionTable(std::initializer_list<const char*> tags)
{
    // Numbers are big-endian: bytes 6 and 7 hold the feature list's offset, 10, which is where
    // this header ends and the count begins.
    std::string table = {0, 1, 0, 0, 0, 0, 0, 10, 0, 0};
    table += static_cast<char>(tags.size() >> 8);
    table += static_cast<char>(tags.size() & 0xFF);
    for (const char* tag : tags) {
        // A record is six bytes, a four-letter tag and a two-byte offset left at zero. Three tags
        // make a table of 12 + 18 = 30 bytes.
        table += tag;
        table += std::string(2, '\0');
    }
    return table;
}

} // namespace

// Counts and offsets in the table cannot be taken at their word: a record that does not fit in the
// bytes present must not be read.
TEST(FontFile, SubstitutionTableFeatures)
{
    const std::string withSmallCaps = substitutionTable({"kern", "liga", "smcp"});
    std::string hugeCount = substitutionTable({"liga"});
    hugeCount[10] = hugeCount[11] = '\xFF'; // claims 65535 records
    std::string badOffset = substitutionTable({"smcp"});
    // The list now claims to start at 65535, far beyond the end of the table.
    badOffset[6] = badOffset[7] = '\xFF';

    const struct {
        std::string table;
        bool listsSmallCaps;
    } cases[] = {
        {withSmallCaps, true},
        {substitutionTable({"kern", "liga"}), false},
        {substitutionTable({}), false},
        {withSmallCaps.substr(0, withSmallCaps.size() - 1), false}, // last record cut short
        {hugeCount, false},
        {badOffset, false},
        {std::string(9, '\0'), false},
        {std::string(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(substitutionTableListsFeature(c.table, "smcp"), c.listsSmallCaps) << c.table.size();
    // A tag has four letters, so a shorter one matches nothing, even as the start of a listed tag.
    EXPECT_FALSE(substitutionTableListsFeature(withSmallCaps, "smc"));
}

TEST(FontFile, PostScriptNameFromTheFile)
{
    const FontFace* face = FontCatalogue::shared().faceNamed("LiberationSans-Bold");
    ASSERT_TRUE(face && !face->filePath.empty());
    EXPECT_EQ(postScriptNameOfFontFile(face->filePath, face->faceIndex), "LiberationSans-Bold");
    // The file has no face with index 99.
    EXPECT_FALSE(postScriptNameOfFontFile(face->filePath, 99));
    EXPECT_FALSE(postScriptNameOfFontFile("/nonexistent/font.ttf", 0));
    EXPECT_FALSE(postScriptNameOfFontFile(QUILL_TEST_FIXTURES, 0)); // a folder
    EXPECT_FALSE(fontFileHasSmallCaps("/nonexistent/font.ttf", 0));
}

TEST(FontFile, VerticalMetricsFromTheFile)
{
    const FontFace* face = FontCatalogue::shared().faceNamed("LiberationSans");
    ASSERT_TRUE(face && !face->filePath.empty());
    // The face's horizontal header: ascender 1854, descender -434 and a line gap of 67 units in
    // an em of 2048.
    const auto metrics = metricsOfFontFile(face->filePath, face->faceIndex);
    ASSERT_TRUE(metrics);
    // Metrics are fractions of the em, so 1854 / 2048 is about 0.905. The descent comes back
    // positive although the header stores it as negative.
    EXPECT_DOUBLE_EQ(metrics->ascent, 1854.0 / 2048);
    EXPECT_DOUBLE_EQ(metrics->descent, 434.0 / 2048);
    EXPECT_DOUBLE_EQ(metrics->lineGap, 67.0 / 2048);
    EXPECT_FALSE(metricsOfFontFile(face->filePath, 99));
    EXPECT_FALSE(metricsOfFontFile("/nonexistent/font.ttf", 0));
    EXPECT_FALSE(metricsOfFontFile(QUILL_TEST_FIXTURES, 0)); // a folder
}
