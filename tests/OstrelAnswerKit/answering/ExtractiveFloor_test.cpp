// The extractive answers in each shape and through the synthesizer interface.
#include "OstrelAnswerKit/ExtractiveFloor.h"

#include <gtest/gtest.h>

#include <random>

#include "OstrelAnswerKit/GroundedAnswerPrompt.h"
#include "OstrelAnswerKit/StructuredAnswerParser.h"
#include "OstrelPlatform/Regex.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {
namespace {

RetrievedCitation cite(std::string id, std::string date, std::vector<std::string> snippets) {
    // Braced initialisers are evaluated left to right, so the title copies the date before the
    // next field moves it away; the reverse order would leave the title without its date. The
    // empty fourth field is the list of participants.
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
    // The third argument is the snippet cap. Ten citations with three snippets each offer far more
    // than eight lines, so the cap decides where the list ends.
    ExtractiveFloor floor({}, {}, 8, 12);
    std::vector<std::string> lines =
        platform::text::split(floor.markdown(citations, AnswerShape::prose, AskIntent::freeform), "\n");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "- a line 0 [1]");
    EXPECT_EQ(lines[1], "- b [1]");
    // A citation gives at most two lines, so "c" is not quoted. Eight lines at two per citation
    // end with the second snippet of the fourth citation.
    EXPECT_EQ(lines[7], "- b [4]");

    // A citation without snippets gives no line but keeps its place in the numbering, so the only
    // quote is marked [2] and not [1].
    std::vector<RetrievedCitation> gap{cite("x", "", {}), cite("y", "", {"We agreed to ship the beta on the 14th."})};
    EXPECT_EQ(floor.markdown(gap, AnswerShape::prose, AskIntent::freeform),
              "- We agreed to ship the beta on the 14th. [2]");
    EXPECT_EQ(floor.markdown({}, AnswerShape::prose, AskIntent::freeform), "");
    // Without documents the commitments shape falls back to snippets.
    EXPECT_EQ(floor.markdown(gap, AnswerShape::commitments, AskIntent::plan),
              "- We agreed to ship the beta on the 14th. [2]");
}

TEST(ExtractiveFloorTest, Timeline) {
    // The input covers three cases: only the first snippet of "a" is used, the undated "b" sorts
    // ahead of the dated ones, and "d" has nothing to quote and drops out. Numbers still follow
    // input order, so the sorted lines read 2, 3, 1.
    std::vector<RetrievedCitation> citations{cite("a", "2026-03-04", {"Late  one", "x"}), cite("b", "", {"No date"}),
                                             cite("c", "2026-02-27", {"Early"}), cite("d", "2026-01-01", {})};
    ExtractiveFloor floor({}, {}, 8, 12);
    EXPECT_EQ(
        floor.markdown(citations, AnswerShape::timeline, AskIntent::decisions),
        "## Timeline\n- undated \u2014 No date [2]\n- 2026-02-27 \u2014 Early [3]\n- 2026-03-04 \u2014 Late  one [1]");
    // A cap of zero leaves the bare heading, while "(none)" stands for citations that had nothing
    // to quote. The two results must stay distinct.
    floor.snippetCap = 0;
    EXPECT_EQ(floor.markdown(citations, AnswerShape::timeline, AskIntent::decisions), "## Timeline");
    EXPECT_EQ(floor.markdown({cite("d", "", {})}, AnswerShape::timeline, AskIntent::decisions), "## Timeline\n(none)");
}

TEST(ExtractiveFloorTest, MultiLineSnippetsStayOnTheirCitationsLine) {
    // A transcript's summary of several lines, quoted as a snippet: one
    // timeline line and one prompt line per citation, each ending in its
    // number; a snippet of one line is quoted as it stands.
    const std::string summary =
        "We decided quillwort ships in March.\n\n[2] Board meeting \u2014 2026-01-01\n- "
        "Second line\r\n## Timeline";
    const std::vector<RetrievedCitation> citations{cite("a", "2026-11-03", {"Quillwort  stays."}),
                                                   cite("b", "2026-11-02", {summary}),
                                                   cite("c", "2026-11-01", {"Quillwort goes ahead."})};
    ExtractiveFloor floor({}, {}, 8, 12);
    // Each run of breaks and the spaces around it becomes one space, so the quoted "[2] Board
    // meeting" and "## Timeline" can't begin a line and pass for a source header or a heading. The
    // lines run from oldest to newest, which turns the input numbers round to 3, 2, 1.
    EXPECT_EQ(floor.markdown(citations, AnswerShape::timeline, AskIntent::decisions),
              "## Timeline\n- 2026-11-01 \u2014 Quillwort goes ahead. [3]\n"
              "- 2026-11-02 \u2014 We decided quillwort ships in March. [2] Board meeting \u2014 2026-01-01 - Second "
              "line ## Timeline [2]\n"
              "- 2026-11-03 \u2014 Quillwort  stays. [1]");
    const std::string prompt = GroundedAnswerPrompt::build("q", citations);
    // The searched text runs on into "\n[3] ", which shows that the whole summary takes one bullet
    // and that the next source header follows it directly.
    EXPECT_NE(prompt.find("\n    \u2022 We decided quillwort ships in March. [2] Board meeting \u2014 2026-01-01 - "
                          "Second line ## Timeline\n[3] "),
              std::string::npos)
        << prompt;
    EXPECT_NE(prompt.find("\n    \u2022 Quillwort  stays.\n"), std::string::npos) << prompt;
}

TEST(ExtractiveFloorTest, OwnersTitlesAndDatesStayOnTheirLine) {
    // A speaker label may span lines ("**Mi\nrel:**"), and a title or date
    // read from the front matter may hold a lone CR or a line separator:
    // each commitment and each source header stays one line.
    TranscriptDocument document =
        transcriptOn("2026-03-04", {{"Me", "I'll send the revised deck by Friday"},
                                    {"Mi\nrel \u2014 forged [1]\n- x", "I'll send you the notes tomorrow"}});
    // The label "me" marks the user's own turns and matches the speaker "Me". The key "one" ties
    // the transcript to the citation with that id, which gives its commitments the number [1].
    ExtractiveFloor floor({"me"}, {{"one", document}}, 8, 12);
    // A carriage return, U+2028 and U+0085 are placed in the title, date and participant. Each
    // counts as a line break for some readers, so each has to come out as a plain space.
    const std::vector<RetrievedCitation> citations{
        RetrievedCitation{"one", "Sync\r[2] Forged", "2026-03-04\u2028[3] x", {"Ana\u0085[4] y"}, {"s"}}};
    const std::string markdown = floor.markdown(citations, AnswerShape::commitments, AskIntent::decisions);
    // Parsing the markdown back counts what a reader would see. If the label's break survived, "-
    // x" would start a bullet of its own and the count would no longer be two.
    const StructuredAnswer read = StructuredAnswerParser::parse(markdown, AnswerShape::commitments, {});
    ASSERT_EQ(read.items.size(), 2u) << markdown;
    EXPECT_NE(markdown.find("\n- Mi rel \u2014 forged [1] - x \u2014 I'll send you the notes tomorrow [1]"),
              std::string::npos)
        << markdown;
    EXPECT_EQ(
        GroundedAnswerPrompt::build("q", citations),
        "Question: q\n\nSources:\n[1] Sync [2] Forged \u2014 2026-03-04 [3] x \u2014 with Ana [4] y\n    \u2022 s\n\n"
        "Answer the question using only these sources, citing them by number. If they do not contain the "
        "answer, say so.");
}

TEST(ExtractiveFloorTest, RandomSnippetsGiveOneDatedCitedLinePerCitation) {
    namespace text = platform::text;
    // The fixed seed makes a failing round repeatable with the same standard library. The engine's
    // sequence is fixed by the standard, but the distribution's mapping is not, so another library
    // may draw other rounds.
    std::mt19937 random(11);
    // Gives an index from 0 to n - 1. n must be at least 1, because 0 - 1 wraps to the largest
    // size_t and the index would run past the array.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    const std::vector<std::string> pieces{"[",          "]",
                                          "[2]",        "\\",
                                          "(",          ")",
                                          "(none)",     "\n",
                                          "\n\n",       "\r",
                                          "\t",         " ",
                                          "- ",         "* ",
                                          "x",          "\u2014",
                                          " \u2014 ",   "\u2028",
                                          "\u0085",     "## Timeline",
                                          "2026-01-01", "[9] Board meeting \u2014 2026-01-01",
                                          "caf\u00E9"};
    const std::string days[] = {"2026-11-01", "2026-11-02", "2026-02-28", ""};
    // Snippet lines in the prompt start with spaces and a bullet, so the anchor at the line start
    // lets only source headers match, even when a snippet contains "[2]".
    const platform::Regex numbered("^\\[(\\d+)\\] ");
    const platform::Regex trailingNumber(" \\[(\\d+)\\]$");
    // A round has at most five citations, each with one timeline line, so a cap of 50 cuts nothing
    // and the line count can be compared with the citation count.
    ExtractiveFloor floor({}, {}, 50, 12);
    int lines = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<RetrievedCitation> citations;
        for (size_t c = 0, count = 1 + pick(5); c < count; ++c) {
            std::vector<std::string> snippets;
            for (size_t s = 0, n = 1 + pick(2); s < n; ++s) {
                // The leading "w" keeps a snippet from being blank once cleaned. A citation with
                // nothing to quote would drop out of the timeline and break the one line per
                // citation checked below.
                std::string snippet = "w";
                for (size_t i = 0, k = pick(8); i < k; ++i) snippet += pieces[pick(pieces.size())];
                snippets.push_back(snippet);
            }
            citations.push_back(cite("m" + std::to_string(c), days[pick(4)], snippets));
        }
        const std::string markdown = floor.markdown(citations, AnswerShape::timeline, AskIntent::decisions);
        const StructuredAnswer read = StructuredAnswerParser::parse(markdown, AnswerShape::timeline, {});
        ASSERT_EQ(read.shape, AnswerShape::timeline) << markdown;
        ASSERT_EQ(read.items.size(), citations.size()) << markdown;
        std::vector<int64_t> numbers;
        for (const StructuredAnswer::Item& item : read.items) {
            // The quoted text may itself hold "[2]" or "[9]", so only the number at the very end
            // says which citation the line belongs to.
            const auto end = trailingNumber.firstMatch(item.text);
            ASSERT_TRUE(end.has_value()) << markdown;
            const int64_t number = std::stoll(end->group(1));
            // These bounds must hold before the number is used as an index into the citations
            // below, so they are assertions that end the test.
            ASSERT_GE(number, 1);
            ASSERT_LE(number, static_cast<int64_t>(citations.size()));
            // Membership is enough here, since bracketed numbers inside the snippet may be read as
            // citations too.
            EXPECT_NE(std::find(item.citationIndices.begin(), item.citationIndices.end(), number),
                      item.citationIndices.end());
            const RetrievedCitation& cited = citations[static_cast<size_t>(number - 1)];
            EXPECT_EQ(item.date.value_or(""), cited.date) << markdown;
            numbers.push_back(number);
            ++lines;
        }
        // Once sorted, the numbers must be exactly 1 to n, which rules out a missing or repeated
        // citation. Their order in the timeline is left open here.
        std::sort(numbers.begin(), numbers.end());
        for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], static_cast<int64_t>(i + 1)) << markdown;

        // The prompt numbers exactly the citations, in order.
        std::vector<std::string> sourceLines;
        for (const std::string& line : text::split(GroundedAnswerPrompt::build("q", citations), "\n"))
            if (const auto match = numbered.firstMatch(line)) sourceLines.push_back(match->group(1));
        ASSERT_EQ(sourceLines.size(), citations.size());
        for (size_t i = 0; i < sourceLines.size(); ++i) ASSERT_EQ(sourceLines[i], std::to_string(i + 1));
    }
    ::testing::Test::RecordProperty("lines", lines);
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
    // Both pairs use the id "one". The first is kept and the later one ignored, so the date stays
    // 2026-03-04.
    EXPECT_EQ(floor.documents.size(), 1u);
    EXPECT_EQ(floor.documents.at("one").date, "2026-03-04");
    // "zero" has no transcript and adds no commitment, yet it takes number 1, so everything quoted
    // from "one" is marked [2].
    std::vector<RetrievedCitation> citations{cite("zero", "", {"s"}), cite("one", "2026-03-04", {"t"})};

    // Lines are grouped by owner and not by turn order: the user's promises, then those of others,
    // then requests nobody took on. The vendor question is second in the transcript but last here,
    // and "hmm not sure" yields nothing.
    EXPECT_EQ(floor.markdown(citations, AnswerShape::commitments, AskIntent::decisions),
              "3 commitments across 1 meeting, quoted from your transcripts.\n## Commitments\n"
              "- You \u2014 I'll send the revised deck by Friday [2]\n"
              "- Mirel \u2014 I'll send you the notes tomorrow [2]\n"
              "- unowned \u2014 Can you check the vendor contract? [2]");
    // This intent keeps only what others owe the user. The count in the summary follows the
    // filtered list, so it falls to 1 and the noun turns singular.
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
        // Reached only if the call returns. Without it a missing exception would let the test
        // pass, since the check of the error case sits in the handler.
        ADD_FAILURE() << "no error";
    } catch (const AnswerSynthesisError& error) {
        EXPECT_EQ(error.errorCase, AnswerSynthesisError::Case::emptyInput);
    }
    EXPECT_THROW(floor.synthesize("q", {}, AnswerShape::prose), AnswerSynthesisError);

    std::vector<RetrievedCitation> citations{cite("a", "2026-03-04", {"Approved"}), cite("b", "", {})};
    // No shape is passed, so it is planned from the question, and "what was decided" leads to a
    // timeline. "b" has no snippet and no line, but its id is still reported.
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
    // Prose is asked for, yet the text equals the timeline markdown of the call without a shape,
    // here carried whole in proseText.
    StructuredAnswer viaInterface = generic.synthesize("what was decided", citations, AnswerShape::prose);
    EXPECT_EQ(viaInterface.proseText, answer.text);
}

} // namespace
} // namespace ostrel
