#include "platform/foundation/UUID.h"

#include <gtest/gtest.h>

#include <set>

using namespace quill::platform::foundation;

TEST(UUID, IsAnUpperCaseVersion4UUID)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string uuid = uuidString();
        ASSERT_EQ(uuid.size(), 36u);
        for (std::size_t j = 0; j < uuid.size(); ++j) {
            if (j == 8 || j == 13 || j == 18 || j == 23)
                ASSERT_EQ(uuid[j], '-') << uuid;
            else
                ASSERT_TRUE((uuid[j] >= '0' && uuid[j] <= '9') || (uuid[j] >= 'A' && uuid[j] <= 'F')) << uuid;
        }
        EXPECT_EQ(uuid[14], '4') << uuid;
        EXPECT_NE(std::string("89AB").find(uuid[19]), std::string::npos) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}
