// The notes contract text and the commentary pattern.
#include "OstrelMemoryKit/Land/LandNotesPolicy.h"

#include <gtest/gtest.h>

#include "OstrelPlatform/Hash.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {
namespace {

TEST(LandNotesPolicyTest, PromptIsPinned) {
    const std::string_view prompt = LandNotesPolicy::prompt;
    // The count is in graphemes, not bytes. The hash below catches an edit that keeps the length
    // the same.
    EXPECT_EQ(platform::text::graphemeCount(prompt), 1151u);
    EXPECT_EQ(platform::sha256Hex(prompt), "b7e5daf47c4dd8c2f2465e4dee0ed04c80afdeca9d48e2d16ba9efdfc7fb7c37");
    // The checks on the start, the end and the number of pieces add nothing to the hash, but they
    // help to show which part of the text has changed.
    EXPECT_TRUE(prompt.starts_with("Meeting notes output contract (overrides any broader instruction above):\n"));
    EXPECT_TRUE(prompt.ends_with("An empty list is valid."));
    EXPECT_EQ(platform::text::split(prompt, "\n").size(), 8u);
}

TEST(LandNotesPolicyTest, PatternIsPinned) {
    const std::string_view pattern = LandNotesPolicy::commentaryPatternSource();
    // This size is in bytes, unlike the grapheme count used for the prompt.
    EXPECT_EQ(pattern.size(), 536u);
    EXPECT_EQ(platform::sha256Hex(pattern), "0a0c4a476959f55a3bf4970b9390c6a9dbd2e956290c4d1f68944ef518b7d286");
}

// Matching ignores case and finds a phrase in the middle of a sentence.
TEST(LandNotesPolicyTest, CommentaryTable) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"The Transcript Is unclear", true},
        {"i think so", true},
        {"</Reasoning>", true},
        {"<analysis>", true},
        {"Speaker 2 is the manager", true},
        {"SPEAKER 3 WAS LATE", true},
        {"speaker 12 seems to be Mirel", true},
        {"the model\u2019s reasoning", true},
        {"the model's inference", true},
        {"our analysis", true},
        {"diarization artifacts", true},
        {"transcription quality", true},
        {"speaker-identity", true},
        {"speaker attribution", true},
        {"turn labels", true},
        {"this transcript suggests", true},
        {"Later I concluded that", true},
        {"", false},
        {"the transcript is", false}, // "is " needs its blank
        {"transcript isn't clear", false},
        {"transcripts are shared", false},
        {"Speaker 2's idea", false},
        {"Maui think tank", false},
        {"the model\ns reasoning", false}, // a dot does not match a line break
        {"speaker labelled", false},
        {"I thinking", false},
        {"the analysis", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LandNotesPolicy::containsCommentary(text), expected);
    }
}

} // namespace
} // namespace ostrel
