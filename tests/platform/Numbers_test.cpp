// Strict, locale-independent number reading and the saturating conversion.
#include "OstrelPlatform/Numbers.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace ostrel::platform;

TEST(Numbers, ParseInt64) {
    struct Case {
        const char* text;
        std::optional<int64_t> expected;
    };
    // The limits are tested in pairs: 9223372036854775807 is read, one more gives no value instead
    // of a clamped one. A leading zero does not mean octal, so "010" is 10, and at most one sign
    // is taken.
    const Case cases[] = {
        {"0", 0},
        {"45", 45},
        {"+45", 45},
        {"-45", -45},
        {"010", 10},
        {"-0", 0},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"-+1", std::nullopt},
        {"++1", std::nullopt},
        {"--1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"12a", std::nullopt},
        {"\xd9\xa3", std::nullopt}, // ARABIC-INDIC DIGIT THREE
    };
    // The quotes in the message make empty texts and stray spaces visible when a case fails.
    for (const Case& c : cases) EXPECT_EQ(parseInt64(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Numbers, ParseUInt64AndInt) {
    EXPECT_EQ(parseUInt64("18446744073709551615"), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(parseUInt64("18446744073709551616"), std::nullopt);
    EXPECT_EQ(parseUInt64("+7"), 7u);
    // A minus sign is accepted as long as the value is zero; "-1" gives no value, where strtoull
    // would wrap it to the largest one.
    EXPECT_EQ(parseUInt64("-0"), 0u);
    EXPECT_EQ(parseUInt64("-1"), std::nullopt);
    EXPECT_EQ(parseInt("2147483647"), 2147483647);
    EXPECT_EQ(parseInt("-2147483648"), std::numeric_limits<int>::min());
    EXPECT_EQ(parseInt("2147483648"), std::nullopt);
    EXPECT_EQ(parseInt("+"), std::nullopt);
}

TEST(Numbers, ParseDouble) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Unlike the integers, values out of range are not refused: "1e400" becomes infinity and
    // "1e-400" becomes 0. Hexadecimal such as "0x1p3", which strtod reads as 8, is refused.
    const Case cases[] = {
        {"12.5", 12.5},
        {"-1e3", -1000},
        {"+2.5", 2.5},
        {".5", 0.5},
        {"5.", 5},
        {"007", 7},
        {"1E-2", 0.01},
        {"inf", inf},
        {"-Infinity", -inf},
        {"INF", inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0},
        {"", std::nullopt},
        {"+", std::nullopt},
        {".", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,5", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {"+-1", std::nullopt},
        {"infinit", std::nullopt},
        {"nan(1)", std::nullopt},
        {"1.2.3", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDouble(c.text), c.expected) << '"' << c.text << '"';
    // NaN is unequal even to itself, so it cannot sit in the table above. value() throws when
    // nothing was parsed, which fails the test as well.
    EXPECT_TRUE(std::isnan(parseDouble("NaN").value()));
    EXPECT_TRUE(std::isnan(parseDouble("-nan").value()));
}

TEST(Numbers, SaturatingInt64) {
    EXPECT_EQ(saturatingInt64(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(saturatingInt64(1e300), std::numeric_limits<int64_t>::max());
    // This is 2^63, one more than the largest int64_t, and a plain cast of it would be undefined.
    // The maximum itself has no exact double, so the limit has to be tested at this value.
    EXPECT_EQ(saturatingInt64(9223372036854775808.0), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(saturatingInt64(-std::numeric_limits<double>::infinity()), std::numeric_limits<int64_t>::min());
    // -2^63 is exactly the smallest int64_t, so the result is exact here.
    EXPECT_EQ(saturatingInt64(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(saturatingInt64(2.9), 2);
    // The fraction is cut toward zero; rounding down would give -3.
    EXPECT_EQ(saturatingInt64(-2.9), -2);
}
