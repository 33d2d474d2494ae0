#include "rtf/KUIRTFWriter.h"

#include <gtest/gtest.h>

using namespace quill;
namespace fd = quill::platform::foundation;

TEST(RTFWriter, Smoke)
{
    fd::AttributedString text(std::string_view("Hi"));
    std::string rtf = KUIRTFWriter::rtfDataForAttributedString(text, false, "doc");
    EXPECT_FALSE(rtf.empty());
}
