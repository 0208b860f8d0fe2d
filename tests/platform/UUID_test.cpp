// Tests of random UUIDs: form, version and variant, and uniqueness.
#include "OstrelPlatform/UUID.h"

#include <set>

#include <gtest/gtest.h>

namespace {

// Draws 200 random UUIDs and checks each for length, dashes, upper-case hex, version digit 4 and a
// variant digit of 8, 9, A or B; the set then shows no two were equal.
TEST(UUID, HasTheUpperCaseVersion4Form) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = ostrel::platform::randomUUID();
        // Stops on a wrong length, because the fixed index 19 below needs it.
        ASSERT_EQ(id.size(), 36u) << id;
        for (size_t j = 0; j < id.size(); ++j) {
            char c = id[j];
            if (j == 8 || j == 13 || j == 18 || j == 23) {
                EXPECT_EQ(c, '-') << id;
            } else {
                EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << id;
            }
        }
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

} // namespace
