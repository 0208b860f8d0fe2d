// SHA-256 digests against known vectors and the hex form.
#include "OstrelPlatform/Hash.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace ostrel::platform;

TEST(Hash, SHA256KnownVectors) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(std::string("a\0b", 3)), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138");
    const auto digest = sha256("abc");
    EXPECT_EQ(digest[0], 0xba);
    EXPECT_EQ(digest[31], 0xad);
    const uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hexLower(bytes, 4), "000fa0ff");
}

// Each thread keeps one digest context for all its digests: a digest of
// one text leaves nothing behind for the next, on any thread.
TEST(Hash, SHA256KeepsNoStateBetweenDigestsOrThreads) {
    std::vector<std::string> texts;
    for (size_t n = 0; n < 300; n += 7) texts.push_back(std::string(n, static_cast<char>('a' + n % 26)));
    std::vector<std::string> expected;
    for (const std::string& text : texts) expected.push_back(sha256Hex(text));
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::vector<std::vector<std::string>> seen(4);
    std::vector<std::thread> threads;
    for (auto& list : seen)
        threads.emplace_back([&texts, &list] {
            for (size_t round = 0; round < 3; ++round)
                for (const std::string& text : texts) list.push_back(sha256Hex(text));
        });
    for (std::thread& thread : threads) thread.join();
    for (const auto& list : seen)
        for (size_t i = 0; i < list.size(); ++i) ASSERT_EQ(list[i], expected[i % texts.size()]) << i;
}
