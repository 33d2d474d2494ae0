/*
 * Shared building blocks for tests that compare written RTF. Tests describe a text as TextRun
 * values, with font, rgb, grey, paragraph and url making the attribute values; makeText joins the
 * runs and writeRTF hands the result to the writer. The expected file is put together from the
 * header and table constants, or bodyOf strips those parts from the real one. Tests derived from
 * InMemoryDefaults have their own settings store.
 */
#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "rtf/KUIRTFWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Building attributed strings run by run, and the parts of a written file, for the RTF writer
// tests.
namespace quill::rtftest {

namespace fd = platform::foundation;
namespace pg = platform::graphics;

using Attributes = fd::AttributeDictionary;

// The file start of a text without document attributes, fonts or colours.
inline const std::string DefaultHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\paperw11900\\paperh16840\\margl1440\\margr1440\\margt1440\\margb1440"
    "\\vieww18540\\viewh17280\\viewscale100\\lin0\\rin0\n";
// Fits a text whose runs all use the default font, or Helvetica by name.
inline const std::string HelveticaTable = "{\\fonttbl\\f0\\fnil\\fcharset0 Helvetica;}\n";
// Ends with the \pard line, so a body can be appended directly. Its tail is also the marker that
// bodyOf searches for.
inline const std::string BlackWhiteTable = "{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;}\n\\pard\n";

struct TextRun {
    std::u16string text;
    Attributes attributes;
};

inline fd::AttributedString makeText(const std::vector<TextRun>& runs)
{
    fd::MutableAttributedString text;
    for (const TextRun& run : runs)
        text.appendAttributedString(fd::AttributedString(run.text, run.attributes));
    return fd::AttributedString(text);
}

// The defaults give a plain RTF file with no picture folder, for a document that is not a new
// blank one.
inline std::string writeRTF(const fd::AttributedString& text, bool rtfd = false,
                            std::optional<std::string> pictureFolder = std::nullopt, bool newBlank = false)
{
    return KUIRTFWriter::rtfDataForAttributedString(text, rtfd, "Doc", pictureFolder, newBlank);
}

// What follows the colour table's "\pard" line: the list table, header, footer and body.
inline std::string bodyOf(const std::string& rtf)
{
    // Begins with the table's closing brace, so it also matches when the table has more entries
    // than black and white.
    static const std::string marker = "}\n\\pard\n";
    auto at = rtf.find(marker);
    // Without the marker the whole file is returned, so a failing comparison prints everything the
    // writer produced.
    return at == std::string::npos ? rtf : rtf.substr(at + marker.size());
}

// The one name fills both name arguments of UIFont. The size is in points, and traits are flags
// such as pg::FontTrait::Bold.
inline fd::AttributeValue font(const char* name, double size, std::uint32_t traits = 0)
{
    return std::make_shared<const pg::UIFont>(name, name, size, traits);
}

inline fd::AttributeValue rgb(double r, double g, double b, double a = 1)
{
    return std::make_shared<const pg::UIColor>(pg::UIColor::colorWithRed(r, g, b, a));
}

inline fd::AttributeValue grey(double white, double alpha = 1)
{
    return std::make_shared<const pg::UIColor>(pg::UIColor::colorWithWhite(white, alpha));
}

inline fd::AttributeValue paragraph(const pg::NSMutableParagraphStyle& style)
{
    return std::make_shared<const pg::NSParagraphStyle>(style);
}

inline fd::AttributeValue url(const char* address)
{
    // The address must be one that URLWithString accepts, because the result is dereferenced at
    // once.
    return std::make_shared<const fd::URL>(*fd::URL::URLWithString(address));
}

// Settings in memory for the duration of a test.
class InMemoryDefaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Makes a new store for each test, so settings written by one test are not there for the
        // next.
        defaults_ = fd::UserDefaults::inMemory();
        fd::UserDefaults::setStandardUserDefaults(defaults_);
    }
    void TearDown() override { fd::UserDefaults::setStandardUserDefaults(nullptr); }

    // Kept as a member so that a derived test can change settings on the store that SetUp
    // installed.
    std::shared_ptr<fd::UserDefaults> defaults_;
};

} // namespace quill::rtftest
