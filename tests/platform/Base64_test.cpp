// Base64 round trips and strict decoding, FNV-1a test vectors, and the
// single-precision vector sums.
#include "OstrelPlatform/Base64.h"
#include "OstrelPlatform/Hash.h"
#include "OstrelPlatform/Vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::platform {
namespace {

// Each pair runs both ways. The inputs grow from zero to six bytes, so endings with two, one and
// no padding signs each come up twice or more.
TEST(Base64Test, EncodesRfcVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(plain), encoded) << plain;
        EXPECT_EQ(base64Decode(encoded), plain) << encoded;
    }
    // The length 8 is passed because the bytes hold NULs: built from the bare literal, the string
    // would end before its first byte.
    const std::string bytes("\x00\x00\x80\x3f\x00\x00\x00\x3f", 8);
    EXPECT_EQ(base64Encode(bytes), "AACAPwAAAD8=");
    EXPECT_EQ(base64Decode("AACAPwA="), std::string("\x00\x00\x80\x3f\x00", 5));
    // The bits of ff fe fd regroup as 63, 63, 59, 61, which are '/', '/', '7', '9'; this reaches
    // the alphabet's last sign.
    EXPECT_EQ(base64Encode("\xff\xfe\xfd"), "//79");
    EXPECT_EQ(base64Decode("//79"), "\xff\xfe\xfd");
}

TEST(Base64Test, RefusesMalformedText) {
    for (const char* text : {"AAA", "A", "AA=A", "A===", "====", "AA==AAAA", "Zg", "Zg=", "Zm9v\n", " Zm9v", "Zm-v",
                             "Zm_v", "Zm9v====", "Z\xc3\xa9=="}) {
        EXPECT_EQ(base64Decode(text), std::nullopt) << text;
    }
    // Unused low bits are not checked.
    EXPECT_EQ(base64Decode("Zh=="), "f");
}

TEST(Fnv1aTest, KnownValues) {
    EXPECT_EQ(fnv1a64(""), 14695981039346656037ull);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ull);
    // The second argument is the hash to go on from, so hashing in pieces equals hashing the
    // whole.
    EXPECT_EQ(fnv1a64("bar", fnv1a64("foo")), fnv1a64("foobar"));
}

TEST(VectorTest, SumsInElementOrder) {
    const float a[] = {1.0f, 2.0f, -3.0f};
    const float b[] = {4.0f, 0.5f, 2.0f};
    // 4 + 1 - 6 = -1.
    EXPECT_EQ(dotProduct(a, b, 3), -1.0f);
    EXPECT_EQ(sumOfSquares(a, 3), 14.0f);
    EXPECT_EQ(dotProduct(a, b, 0), 0.0f);
    const float nan[] = {NAN};
    // NaN is unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(sumOfSquares(nan, 1)));
}

} // namespace
} // namespace ostrel::platform
