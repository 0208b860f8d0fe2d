// The block UTF-8 validators against the scalar one (and ICU): every byte, every
// pair of bytes and every three-byte form, and a dense sampling of four-byte
// ones, at every offset of the first 64 bytes of an ASCII text and around the
// later block edges, so each position in a block and each carry from one
// block to the next is crossed;
// sequences cut short by the end of the text; and random texts of many scripts
// with random damage.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "OstrelPlatform/UTF8.h"
#include "UTF8Reference.h"
#include "platform/src/UTF8_internal.h"

namespace {

using namespace ostrel::platform;

std::string shown(std::string_view s) {
    std::string out = "[" + std::to_string(s.size()) + " bytes]";
    char hex[32];
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80 || b < 0x20) {
            std::snprintf(hex, sizeof hex, " %zu:%02X", i, b);
            out += hex;
        }
    }
    return out;
}

// Compares every validator on each text given, keeping the first few texts
// on which they disagree.
class Differ {
public:
    explicit Differ(bool withICU = false) : withICU_(withICU) {}

    void check(std::string_view s) {
        ++checked_;
        const bool scalar = text::detail::isValidUTF8Scalar(s);
        const bool dispatched = text::isValidUTF8(s);
        const bool blocks = blocksHere_ ? text::detail::isValidUTF8Blocks(s) : scalar;
        const bool wide = wideHere_ ? text::detail::isValidUTF8WideBlocks(s) : scalar;
        const bool icu = withICU_ ? ostrel::testing::validByICU(s) : scalar;
        if (scalar == dispatched && scalar == blocks && scalar == wide && scalar == icu) {
            (scalar ? valid_ : invalid_) += 1;
            return;
        }
        if (failures_.size() < 8)
            failures_.push_back(shown(s) + " scalar " + std::to_string(scalar) + " blocks " + std::to_string(blocks) +
                                " wide " + std::to_string(wide) + " isValidUTF8 " + std::to_string(dispatched) +
                                " icu " + std::to_string(icu));
        ++mismatches_;
    }

    void expectAgreement() const {
        EXPECT_EQ(mismatches_, 0u) << "of " << checked_ << " texts";
        for (const std::string& f : failures_) ADD_FAILURE() << f;
    }
    size_t valid() const { return valid_; }
    size_t invalid() const { return invalid_; }

private:
    bool withICU_;
    bool blocksHere_ = text::detail::hasBlockUTF8Validator();
    bool wideHere_ = text::detail::hasWideBlockUTF8Validator();
    size_t checked_ = 0, valid_ = 0, invalid_ = 0, mismatches_ = 0;
    std::vector<std::string> failures_;
};

std::string_view asciiBackground(size_t length) {
    static const std::string words = [] {
        std::string out;
        while (out.size() < 1024) out += "the quick brown fox jumps over a lazy dog, 0123456789; ";
        return out;
    }();
    return std::string_view(words).substr(0, length);
}

// Writes `seq` into a copy of `background` at `offset` (the background is
// kept, so only the bytes written change).
class Placer {
public:
    explicit Placer(size_t length) : background_(asciiBackground(length)), text_(background_) {}
    size_t size() const { return text_.size(); }
    std::string_view at(size_t offset, const unsigned char* seq, size_t len) {
        for (size_t k = 0; k < lastLen_; ++k) text_[lastOffset_ + k] = background_[lastOffset_ + k];
        for (size_t k = 0; k < len; ++k) text_[offset + k] = static_cast<char>(seq[k]);
        lastOffset_ = offset;
        lastLen_ = len;
        return text_;
    }

private:
    std::string background_, text_;
    size_t lastOffset_ = 0, lastLen_ = 0;
};

// Where a sequence is put: every offset in the first two blocks of 32 bytes
// (the first of 64), and those around the later edges of blocks and steps:
// the narrow validator reads 128 bytes at a time, then 32; the wide one 256,
// then 64.
const std::vector<size_t>& kOffsets() {
    static const std::vector<size_t> offsets = [] {
        std::vector<size_t> out;
        for (size_t o = 0; o < 64; ++o) out.push_back(o);
        for (size_t o = 92; o <= 99; ++o) out.push_back(o);
        for (size_t o = 122; o <= 133; ++o) out.push_back(o);
        // A sequence of up to four bytes crosses the edge from four before it.
        for (size_t edge : {192u, 256u, 320u, 384u, 416u}) {
            for (size_t o = edge - 4; o <= edge + 1; ++o) out.push_back(o);
        }
        return out;
    }();
    return offsets;
}
// Three steps of 128 bytes, a block of 32 and a part of one; a step of 256
// bytes, two blocks of 64 and a part of one.
constexpr size_t kLongText = 430;

// Bytes at the edges of each range a continuation or lead is judged by.
const std::vector<unsigned char> kEdgeBytes = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                               0xBF, 0xC0, 0xC2, 0xE0, 0xED, 0xF4, 0xFF};

TEST(UTF8Blocks, TheBlockValidatorIsThereOnThisMachine) {
#if defined(__x86_64__)
    EXPECT_EQ(text::detail::hasWideBlockUTF8Validator(),
              __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"));
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here: the scalar validator alone is used";
    EXPECT_TRUE(text::detail::hasBlockUTF8Validator());
#else
    EXPECT_FALSE(text::detail::hasBlockUTF8Validator());
    EXPECT_FALSE(text::detail::hasWideBlockUTF8Validator());
#endif
}

TEST(UTF8Blocks, EveryByteAtEveryOffsetOfTextsOfManyLengths) {
    Differ differ(true);
    for (size_t length : {1u,   2u,   31u,  32u,  33u,  63u,  64u,  65u,  95u,  96u, 97u,
                          127u, 128u, 129u, 200u, 255u, 256u, 257u, 300u, 430u, 600u}) {
        Placer placer(length);
        for (size_t offset = 0; offset < length; ++offset)
            for (unsigned b = 0; b < 256; ++b) {
                const auto byte = static_cast<unsigned char>(b);
                differ.check(placer.at(offset, &byte, 1));
            }
    }
    differ.expectAgreement();
}

TEST(UTF8Blocks, EveryPairOfBytesAtEveryOffset) {
    Differ differ;
    Placer placer(kLongText);
    for (size_t offset : kOffsets())
        for (unsigned v = 0; v < 0x10000; ++v) {
            const unsigned char seq[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
            differ.check(placer.at(offset, seq, 2));
        }
    differ.expectAgreement();
    EXPECT_GT(differ.valid(), kOffsets().size() * 1920u); // at least every two-byte character
}

TEST(UTF8Blocks, EveryThreeByteFormAtEveryOffset) {
    Differ differ;
    Placer placer(kLongText);
    for (size_t offset : kOffsets()) {
        // Every lead of three bytes with every pair of continuations: all of
        // U+0800..U+FFFF, the overlong forms and the surrogates.
        for (unsigned lead = 0xE0; lead <= 0xEF; ++lead)
            for (unsigned b1 = 0x80; b1 <= 0xBF; ++b1)
                for (unsigned b2 = 0x80; b2 <= 0xBF; ++b2) {
                    const unsigned char seq[3] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(b1),
                                                  static_cast<unsigned char>(b2)};
                    differ.check(placer.at(offset, seq, 3));
                }
        // Every first byte before edge bytes.
        for (unsigned lead = 0; lead < 256; ++lead)
            for (unsigned char b1 : kEdgeBytes)
                for (unsigned char b2 : kEdgeBytes) {
                    const unsigned char seq[3] = {static_cast<unsigned char>(lead), b1, b2};
                    differ.check(placer.at(offset, seq, 3));
                }
    }
    differ.expectAgreement();
}

TEST(UTF8Blocks, FourByteFormsAtEveryOffset) {
    Differ differ;
    Placer placer(kLongText);
    const unsigned char leads[] = {0xC2, 0xE1, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};
    const unsigned char tails[] = {0x41, 0x80, 0x9F, 0xBF, 0xC3, 0xF0};
    for (size_t offset : kOffsets())
        for (unsigned char lead : leads)
            for (unsigned b1 = 0; b1 < 256; ++b1)
                for (unsigned char b2 : tails)
                    for (unsigned char b3 : tails) {
                        const unsigned char seq[4] = {lead, static_cast<unsigned char>(b1), b2, b3};
                        differ.check(placer.at(offset, seq, 4));
                    }
    differ.expectAgreement();
}

TEST(UTF8Blocks, EveryFourByteCharacterAcrossBlockEdges) {
    Differ differ;
    Placer placer(kLongText);
    size_t k = 0;
    for (unsigned lead = 0xF0; lead <= 0xF4; ++lead)
        for (unsigned b1 = 0x80; b1 <= 0xBF; ++b1)
            for (unsigned b2 = 0x80; b2 <= 0xBF; ++b2)
                for (unsigned b3 = 0x80; b3 <= 0xBF; ++b3) {
                    const unsigned char seq[4] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(b1),
                                                  static_cast<unsigned char>(b2), static_cast<unsigned char>(b3)};
                    // One offset that walks round the blocks, and one astride a block edge.
                    differ.check(placer.at(kOffsets()[k++ % kOffsets().size()], seq, 4));
                    differ.check(placer.at((k % 2 == 0 ? 125 : 253) + k % 4, seq, 4));
                }
    differ.expectAgreement();
}

// A sequence, whole or cut short, as the last bytes of texts of every length
// up to three blocks, so the zero-padded last block and the check after a
// last full block are both crossed.
TEST(UTF8Blocks, SequencesAtTheVeryEnd) {
    Differ differ(true);
    std::vector<std::vector<unsigned char>> sequences;
    for (unsigned lead = 0x80; lead < 256; ++lead) {
        const auto l = static_cast<unsigned char>(lead);
        sequences.push_back({l});
        for (unsigned char b1 : kEdgeBytes) {
            sequences.push_back({l, b1});
            sequences.push_back({l, b1, 0x80});
            sequences.push_back({l, b1, 0xBF, 0x80});
        }
        sequences.push_back({l, 0x80, 0x80});
        sequences.push_back({l, 0xA0, 0x41});
    }
    // Lengths of the ASCII before it: every one up to two blocks and more,
    // and those around the ends of the later blocks and steps.
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 70; ++length) lengths.push_back(length);
    for (size_t length : {92u, 93u, 94u, 95u, 96u, 97u}) lengths.push_back(length);
    for (size_t length = 122; length <= 130; ++length) lengths.push_back(length);
    for (size_t edge : {192u, 256u, 320u, 384u, 416u}) {
        for (size_t length = edge - 6; length <= edge + 2; ++length) lengths.push_back(length);
    }
    std::string s;
    for (size_t length : lengths) {
        for (const auto& seq : sequences) {
            for (const bool afterALetter : {false, true}) {
                // Alone, and right after a character beyond ASCII.
                s = afterALetter ? "\xC3\xA9" : "";
                s += asciiBackground(length);
                s.append(reinterpret_cast<const char*>(seq.data()), seq.size());
                differ.check(s);
            }
        }
    }
    differ.expectAgreement();
}

// Characters of many scripts and sizes, the edges of the ranges among them.
const char* const kCharacters[] = {
    "a",
    "Z",
    " ",
    ".",
    "\n",
    "\xC3\xA4",
    "\xC3\xB6",
    "\xC3\x9F",
    "\xC3\xA9", // ä ö ß é
    "\xC4\x9F",
    "\xC5\x9F",
    "\xC4\xB1",
    "\xC4\xB0", // Turkish ğ ş ı İ
    "\xCE\xB1",
    "\xCF\x89",
    "\xD0\x96",
    "\xD1\x8F", // Greek, Cyrillic
    "\xC2\x80",
    "\xDF\xBF", // U+0080, U+07FF
    "\xE0\xA4\x95",
    "\xE0\xA4\xBF",
    "\xE0\xA0\x80", // Devanagari, U+0800
    "\xE3\x81\x82",
    "\xE6\x97\xA5",
    "\xE8\xAA\x9E", // Japanese
    "\xED\x9F\xBF",
    "\xEE\x80\x80",
    "\xEF\xBF\xBD",
    "\xEF\xBF\xBF",
    "\xEF\xBB\xBF", // U+D7FF U+E000 ...
    "\xF0\x9F\x98\x80",
    "\xF0\xA0\x80\x8B",
    "\xF0\x90\x80\x80",
    "\xF4\x8F\xBF\xBF", // 4 bytes, U+10FFFF
};

TEST(UTF8Blocks, RandomTextsOfManyScriptsWithRandomDamage) {
    Differ differ(true);
    std::mt19937 random(20261217);
    const size_t characterCount = std::size(kCharacters);
    for (int round = 0; round < 6000; ++round) {
        std::string s;
        const size_t length = random() % 700;
        while (s.size() < length) {
            // Mostly ASCII words with a letter beyond ASCII now and then, or dense runs.
            const bool dense = round % 4 == 0;
            s += kCharacters[random() % characterCount];
            if (!dense)
                for (size_t w = random() % 12; w > 0; --w) s += static_cast<char>('a' + random() % 26);
        }
        differ.check(s);
        const int damage = round % 5 == 0 ? 0 : 1 + static_cast<int>(random() % 3);
        for (int d = 0; d < damage && !s.empty(); ++d) {
            const size_t at = random() % s.size();
            switch (random() % 5) {
                case 0: s[at] = static_cast<char>(random() % 256); break;                 // any byte
                case 1: s[at] = static_cast<char>(s[at] ^ (1u << (random() % 8))); break; // one bit
                case 2: s.erase(at, 1); break;                                            // a byte dropped
                case 3: s.insert(at, 1, static_cast<char>(0x80 + random() % 128)); break; // one inserted
                default: s.resize(at); break;                                             // cut short
            }
            differ.check(s);
        }
    }
    differ.expectAgreement();
    EXPECT_GT(differ.valid(), 1000u);
    EXPECT_GT(differ.invalid(), 1000u);
}

} // namespace
