// The source tags of card lines and memory items, read and escaped in one
// scan of the line, held to the earlier reading that scanned the rest of the
// line from every "[" (EarlierTagReading.h) over random lines built from the
// pieces the tag grammar turns on.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "EarlierTagReading.h"
#include "OstrelMemoryKit/memory/src/MemoryTextRules.h"

namespace ostrel {
namespace {

namespace earlier = ostrel::testing::earlier_tags;

earlier::TagDates earlierDates(memory_text::TagDates dates) {
    return dates == memory_text::TagDates::required ? earlier::TagDates::required : earlier::TagDates::optional;
}

earlier::TaggedWords asEarlier(memory_text::TaggedWords read) {
    return {std::move(read.words), std::move(read.sources), read.anyTag};
}

class RandomTagLine {
public:
    explicit RandomTagLine(unsigned seed) : random_(seed) {}
    std::string operator()(size_t most) {
        // ASCII and Arabic-Indic digits make date shapes of several lengths.
        static const std::vector<std::string> pieces{
            "[",
            "]",
            "\\",
            "\\\\",
            ", ",
            "2026-02-23",
            ", 2026-02-23",
            ", \\2026-02-23",
            "C:",
            "x",
            " ",
            "T",
            "\u0662\u0660\u0662\u0666-\u0660\u0662-\u0662\u0663",
            "-",
            "2",
            ",",
            "[Weekly sync, 2026-02-23]",
            "[C:\\]",
            "\\[",
        };
        std::string out;
        for (size_t i = 0, n = std::uniform_int_distribution<size_t>(0, most)(random_); i < n; ++i)
            out += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random_)];
        return out;
    }

private:
    std::mt19937 random_;
};

TEST(TagReading, OneScanReadsAndEscapesAsTheEarlierScans) {
    RandomTagLine random(50);
    size_t lines = 0, unlikeEarlierRelease = 0;
    for (const auto dates : {memory_text::TagDates::required, memory_text::TagDates::optional}) {
        const earlier::TagDates old = earlierDates(dates);
        for (int round = 0; round < 60000; ++round) {
            const std::string line = random(9);
            ++lines;
            const earlier::TaggedWords read = asEarlier(memory_text::readTags(line, dates));
            ASSERT_EQ(read, earlier::readTagsByTag(line, old)) << ::testing::PrintToString(line);
            // The release before read a line whole the older way once one
            // "[" needed it; a line without such a "[" reads as it did.
            bool older = false;
            for (size_t at = 0; at < line.size(); ++at)
                older = older || (line[at] == '[' && earlier::olderTagAt(line, at, old));
            if (!older) {
                ASSERT_EQ(read, earlier::readTags(line, old)) << ::testing::PrintToString(line);
            }
            if (read != earlier::readTags(line, old)) ++unlikeEarlierRelease;

            const std::string words = random(6);
            ASSERT_EQ(memory_text::escapedWords(words, line, dates), earlier::escapedWords(words, line, old))
                << ::testing::PrintToString(words) << " " << ::testing::PrintToString(line);
        }
    }
    ::testing::Test::RecordProperty("lines", static_cast<int>(lines));
    ::testing::Test::RecordProperty("unlikeEarlierRelease", static_cast<int>(unlikeEarlierRelease));
}

// Lines of many brackets, which the earlier scans took the square of their
// "[" count for, read and escape in one pass and still read back.
TEST(TagReading, LongLinesOfBracketsReadBack) {
    std::string words;
    while (words.size() < 64 * 1024) words += "[a\\[b\\]";
    const std::string tags = " [Weekly sync, 2026-02-23]";
    for (const auto dates : {memory_text::TagDates::required, memory_text::TagDates::optional}) {
        const std::string line = memory_text::escapedWords(words, tags, dates);
        const memory_text::TaggedWords read = memory_text::readTags(line, dates);
        EXPECT_EQ(read.words, words + " ");
        ASSERT_EQ(read.sources.size(), 1u);
        EXPECT_EQ(read.sources[0].title, "Weekly sync");
    }
}

} // namespace
} // namespace ostrel
