// The extractive answers in each shape and through the synthesizer interface.
#include "OstrelAnswerKit/ExtractiveFloor.h"

#include <gtest/gtest.h>

#include "OstrelPlatform/Text.h"

namespace ostrel {
namespace {

RetrievedCitation cite(std::string id, std::string date, std::vector<std::string> snippets) {
    return RetrievedCitation{std::move(id), "Title " + date, std::move(date), {}, std::move(snippets)};
}

TranscriptDocument transcriptOn(std::string date, std::vector<TranscriptDocument::Turn> turns) {
    TranscriptDocument document;
    document.title = "Sync";
    document.date = std::move(date);
    document.turns = std::move(turns);
    return document;
}

TEST(ExtractiveFloorTest, SnippetList) {
    std::vector<RetrievedCitation> citations;
    for (int i = 0; i < 10; ++i)
        citations.push_back(cite("m" + std::to_string(i), "", {"a  line\n" + std::to_string(i), "b", "c"}));
    ExtractiveFloor floor({}, {}, 8, 12);
    std::vector<std::string> lines =
        platform::text::split(floor.markdown(citations, AnswerShape::prose, AskIntent::freeform), "\n");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "- a line 0 [1]");
    EXPECT_EQ(lines[1], "- b [1]");
    EXPECT_EQ(lines[7], "- b [4]");

    std::vector<RetrievedCitation> gap{cite("x", "", {}), cite("y", "", {"We agreed to ship the beta on the 14th."})};
    EXPECT_EQ(floor.markdown(gap, AnswerShape::prose, AskIntent::freeform),
              "- We agreed to ship the beta on the 14th. [2]");
    EXPECT_EQ(floor.markdown({}, AnswerShape::prose, AskIntent::freeform), "");
    // Without documents the commitments shape falls back to snippets.
    EXPECT_EQ(floor.markdown(gap, AnswerShape::commitments, AskIntent::plan),
              "- We agreed to ship the beta on the 14th. [2]");
}

TEST(ExtractiveFloorTest, Timeline) {
    std::vector<RetrievedCitation> citations{cite("a", "2026-03-04", {"Late  one", "x"}), cite("b", "", {"No date"}),
                                             cite("c", "2026-02-27", {"Early"}), cite("d", "2026-01-01", {})};
    ExtractiveFloor floor({}, {}, 8, 12);
    EXPECT_EQ(
        floor.markdown(citations, AnswerShape::timeline, AskIntent::decisions),
        "## Timeline\n- undated \u2014 No date [2]\n- 2026-02-27 \u2014 Early [3]\n- 2026-03-04 \u2014 Late  one [1]");
    floor.snippetCap = 0;
    EXPECT_EQ(floor.markdown(citations, AnswerShape::timeline, AskIntent::decisions), "## Timeline");
    EXPECT_EQ(floor.markdown({cite("d", "", {})}, AnswerShape::timeline, AskIntent::decisions), "## Timeline\n(none)");
}

TEST(ExtractiveFloorTest, Commitments) {
    std::vector<std::pair<std::string, TranscriptDocument>> pairs{
        {"one", transcriptOn("2026-03-04", {{"Me", "I'll send the revised deck by Friday"},
                                            {"Mirel", "Can you check the vendor contract?"},
                                            {"Orvane", "hmm not sure"},
                                            {"Mirel", "I'll send you the notes tomorrow"}})},
        {"one", transcriptOn("1999-01-01", {{"Me", "I'll do the other thing now"}})},
    };
    ExtractiveFloor floor({"me"}, pairs, 8, 12);
    EXPECT_EQ(floor.documents.size(), 1u);
    EXPECT_EQ(floor.documents.at("one").date, "2026-03-04");
    std::vector<RetrievedCitation> citations{cite("zero", "", {"s"}), cite("one", "2026-03-04", {"t"})};

    EXPECT_EQ(floor.markdown(citations, AnswerShape::commitments, AskIntent::decisions),
              "3 commitments across 1 meeting, quoted from your transcripts.\n## Commitments\n"
              "- You \u2014 I'll send the revised deck by Friday [2]\n"
              "- Mirel \u2014 I'll send you the notes tomorrow [2]\n"
              "- unowned \u2014 Can you check the vendor contract? [2]");
    EXPECT_EQ(floor.markdown(citations, AnswerShape::commitments, AskIntent::owedToMe),
              "1 commitment across 1 meeting, quoted from your transcripts.\n## Commitments\n"
              "- Mirel \u2014 I'll send you the notes tomorrow [2]");
    EXPECT_EQ(floor.markdown({cite("zero", "", {})}, AnswerShape::commitments, AskIntent::plan),
              "## Commitments\n(none)");
    EXPECT_EQ(ExtractiveFloor::direction(AskIntent::myCommitments), Commitment::Direction::userOwes);
    EXPECT_EQ(ExtractiveFloor::direction(AskIntent::catchUp), std::nullopt);
}

TEST(ExtractiveFloorTest, Synthesizer) {
    ExtractiveFloor floor({}, {}, 8, 12);
    EXPECT_TRUE(floor.isAvailable());
    EXPECT_EQ(floor.label(), "extractive-floor");
    EXPECT_EQ(floor.displayName(), "From your transcripts");
    try {
        floor.synthesize("what was decided", {});
        ADD_FAILURE() << "no error";
    } catch (const AnswerSynthesisError& error) {
        EXPECT_EQ(error.errorCase, AnswerSynthesisError::Case::emptyInput);
    }
    EXPECT_THROW(floor.synthesize("q", {}, AnswerShape::prose), AnswerSynthesisError);

    std::vector<RetrievedCitation> citations{cite("a", "2026-03-04", {"Approved"}), cite("b", "", {})};
    SynthesizedAnswer answer = floor.synthesize("what was decided", citations);
    EXPECT_EQ(answer.text, "## Timeline\n- 2026-03-04 \u2014 Approved [1]");
    EXPECT_EQ(answer.citationIDs, (std::vector<std::string>{"a", "b"}));

    StructuredAnswer shaped = floor.synthesize("what was decided", citations, AnswerShape::timeline);
    EXPECT_EQ(shaped.shape, AnswerShape::timeline);
    ASSERT_EQ(shaped.items.size(), 1u);
    EXPECT_EQ(shaped.items[0].date, "2026-03-04");
    EXPECT_EQ(shaped.items[0].citationIndices, (std::vector<int64_t>{1}));

    // Held only as a synthesizer, the generic shaped answer goes through the planned shape.
    const AnswerSynthesizer& generic = floor;
    StructuredAnswer viaInterface = generic.synthesize("what was decided", citations, AnswerShape::prose);
    EXPECT_EQ(viaInterface.proseText, answer.text);
}

} // namespace
} // namespace ostrel
