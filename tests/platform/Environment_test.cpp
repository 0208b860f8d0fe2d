// Reading the process environment: set, set-but-empty and unset variables.
#include "OstrelPlatform/Environment.h"

#include <cstdlib>

#include <gtest/gtest.h>

using namespace ostrel::platform;

TEST(Environment, SetEmptyAndUnset) {
    ::setenv("OSTREL_ENV_TEST", "value", 1);
    EXPECT_EQ(env::get("OSTREL_ENV_TEST"), "value");
    ::setenv("OSTREL_ENV_TEST", "", 1);
    // Set to an empty text is still set: the result is an empty string, and nullopt is left for a
    // variable that is unset.
    EXPECT_EQ(env::get("OSTREL_ENV_TEST"), "");
    ::unsetenv("OSTREL_ENV_TEST");
    EXPECT_EQ(env::get("OSTREL_ENV_TEST"), std::nullopt);
}
