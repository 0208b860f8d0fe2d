// The mock synthesizer, the shaped answer of the interface, and the prompt texts.
#include "OstrelAnswerKit/AnswerSynthesizer.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "OstrelAnswerKit/GroundedAnswerPrompt.h"
#include "OstrelAnswerKit/MockAnswerSynthesizer.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {
namespace {

using Case = AnswerSynthesisError::Case;

// Checks how an answer is produced from a question and cited sources, without a real model. The
// mock returns a fixed response or throws by case, the interface's shaped overload turns that raw
// text into a structured answer, and the prompt tests pin the exact text built from the same
// sources. The two entries here share title and date, so only the id and the list number tell them
// apart; the second has no participants or points, which exercises the shorter source line.
const std::vector<RetrievedCitation> sources{
    {"m1.md", "Budget review", "2026-03-02", {"Mirel", "Orvane"}, {"Budget approved.", "Legal pending."}},
    {"m2.md", "Budget review", "2026-03-02", {}, {}},
};

// Turns the thrown error into a comparable value. ADD_FAILURE records a failure without leaving
// the function, so the return after it only satisfies the signature; the test has already failed
// by then. An exception of another type passes through to the test framework.
Case failure(const AnswerSynthesizer& synthesizer, const std::vector<RetrievedCitation>& citations) {
    try {
        synthesizer.synthesize("q", citations);
    } catch (const AnswerSynthesisError& error) {
        return error.errorCase;
    }
    ADD_FAILURE() << "no error";
    return Case::cancelled;
}

TEST(MockAnswerSynthesizerTest, Failures) {
    // The source list is empty here too, so this also fixes the order of checks: availability is
    // tested before the input.
    EXPECT_EQ(failure(MockAnswerSynthesizer(false, "x"), {}), Case::unavailable);
    EXPECT_EQ(failure(MockAnswerSynthesizer(true, "x"), {}), Case::emptyInput);
    EXPECT_EQ(failure(MockAnswerSynthesizer(true, std::nullopt), sources), Case::emptyOutput);
    EXPECT_EQ(failure(MockAnswerSynthesizer(true, ""), sources), Case::emptyOutput);
    MockAnswerSynthesizer mock(true, " ");
    EXPECT_EQ(mock.label(), "mock");
    EXPECT_EQ(mock.displayName(), "Mock synthesizer");
    EXPECT_TRUE(mock.isAvailable());
    // A single blank counts as output, because only a missing or zero-length response is refused
    // and nothing is trimmed. The ids of both sources come back in list order.
    EXPECT_EQ(mock.synthesize("q", sources), (SynthesizedAnswer{" ", {"m1.md", "m2.md"}}));
}

TEST(MockAnswerSynthesizerTest, ShapedThroughTheInterface) {
    MockAnswerSynthesizer mock(true, "Intro\n## Timeline\n- 2026-03-02 \u2014 Approved [1]");
    const AnswerSynthesizer& synthesizer = mock;
    StructuredAnswer timeline = synthesizer.synthesize("q", sources, AnswerShape::timeline);
    EXPECT_EQ(timeline.shape, AnswerShape::timeline);
    EXPECT_EQ(timeline.summary, "Intro");
    // Both ids are listed although the text cites only [1], so the list reflects the sources
    // passed in, not the markers found.
    EXPECT_EQ(timeline.citationIDs, (std::vector<std::string>{"m1.md", "m2.md"}));
    StructuredAnswer prose = synthesizer.synthesize("q", sources, AnswerShape::prose);
    // Prose keeps the response whole, heading and list marks included.
    EXPECT_EQ(prose.proseText, mock.response);
    MockAnswerSynthesizer down(false, "x");
    EXPECT_THROW(down.synthesize("q", sources, AnswerShape::commitments), AnswerSynthesisError);
}

TEST(GroundedAnswerPromptTest, InstructionsAreByteExact) {
    const std::string& text = GroundedAnswerPrompt::instructions();
    // The size is in bytes, so the en dash checked next counts as three in UTF-8. Any edit to the
    // wording has to update this number.
    EXPECT_EQ(text.size(), 426u);
    EXPECT_NE(text.find("2\u20134 sentences"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(text.back(), '.');
}

TEST(GroundedAnswerPromptTest, Build) {
    EXPECT_EQ(GroundedAnswerPrompt::build("", {}),
              "Question: \n\nSources:\n\nAnswer the question using only these sources, citing them by number. If "
              "they do not contain the answer, say so.");
    // The question is inserted untrimmed. A source without participants loses the whole "with"
    // part, and one without points is just its heading line.
    EXPECT_EQ(GroundedAnswerPrompt::build(" Why? ", sources),
              "Question:  Why? \n\nSources:\n"
              "[1] Budget review \u2014 2026-03-02 \u2014 with Mirel, Orvane\n"
              "    \u2022 Budget approved.\n"
              "    \u2022 Legal pending.\n"
              "[2] Budget review \u2014 2026-03-02\n\n"
              "Answer the question using only these sources, citing them by number. If they do not contain the "
              "answer, say so.");
}

TEST(GroundedAnswerPromptTest, ShapeInstructions) {
    EXPECT_FALSE(GroundedAnswerPrompt::shapeInstructions(AnswerShape::prose).has_value());
    std::string timeline = *GroundedAnswerPrompt::shapeInstructions(AnswerShape::timeline);
    EXPECT_EQ(platform::text::split(timeline, "\n")[2], "- 2026-08-12 \u2014 <entry> [1]");
    EXPECT_NE(timeline.find("write \"undated\" in place"), std::string::npos);
    std::string commitments = *GroundedAnswerPrompt::shapeInstructions(AnswerShape::commitments);
    EXPECT_EQ(platform::text::split(commitments, "\n").size(), 5u);
    EXPECT_EQ(platform::text::split(commitments, "\n").back(),
              "If the sources contain no commitments, write exactly: (none)");
}

} // namespace
} // namespace ostrel
