// Rendering a land output as the transcript's engine notes block.
#include "OstrelMemoryKit/Land/NotesBlockRenderer.h"

#include <gtest/gtest.h>

#include <random>

#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/TranscriptEditor.h"
#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

namespace text = platform::text;

// Checks the text that a land output becomes in a transcript's notes block, and that the block
// reads back intact once it is in a transcript. The first tests compare the payload with exact
// lines. The later ones pass it through TranscriptEditor and then read the result with the editor,
// NotesOwnership or MarkdownTranscriptParser, so that renderer and readers have to agree. Most
// payloads carry the provenance built here, and the two constants below repeat its values, so all
// three must change together.
const EngineProvenance& provenance() {
    static const EngineProvenance p(EngineProvenance::Route::ostrel, "claude-sonnet-4-6",
                                    testing::at("2026-03-04T15:30:00Z"), 1);
    return p;
}

// The date is the day in UTC, the zone most tests pass. Another zone can change it.
constexpr const char* kHuman =
    "_Written by Claude Sonnet 4.6 through Ostrel on Mar 4, 2026. Regenerate or delete any time._";
// Unlike the line for people, this one keeps the raw model id and the exact instant, from which
// the provenance can be rebuilt.
constexpr const char* kMachine =
    R"(<!-- ostrel:written-by route="ostrel" model="claude-sonnet-4-6" at="2026-03-04T15:30:00Z" v="1" -->)";

// Blank lines come out as empty strings, so the expected lists also pin the spacing between
// sections.
std::vector<std::string> lines(const std::string& s) { return text::split(s, "\n"); }

TEST(NotesBlockRendererTest, SummaryOnlyGolden) {
    // Without notes the payload has no Meeting Notes heading, and the spaces around the summary
    // are trimmed.
    const LandOutput output{.summary = "  Pricing agreed. "};
    EXPECT_EQ(NotesBlockRenderer::payload(output, provenance(), "UTC"),
              std::string("## Summary\nPricing agreed.\n\n") + kHuman + "\n" + kMachine);
}

TEST(NotesBlockRendererTest, TopicsBulletsAndTrimming) {
    // Empty parts keep their place: a blank summary still has its heading, an empty bullet becomes
    // a bare dash, and a topic without bullets keeps its heading. A line break inside a bullet
    // continues on the next line without indent. Decisions and notSure do not appear in the
    // payload.
    const LandOutput output{
        .summary = " \n ",
        .notes = {{.topic = " Pricing ", .bullets = {" Tiers stay. ", ""}},
                  {.topic = "Hiring", .bullets = {}},
                  {.topic = "QA", .bullets = {"Owner\nto be named"}}},
        .decisions = {{.text = "never rendered", .quote = "q", .speaker = "s"}},
        .notSure = {"never rendered"},
    };
    EXPECT_EQ(
        lines(NotesBlockRenderer::payload(output, provenance(), "UTC")),
        (std::vector<std::string>{"## Summary", "", "", "## Meeting Notes", "", "### Pricing", "- Tiers stay.", "- ",
                                  "", "### Hiring", "", "### QA", "- Owner", "to be named", "", kHuman, kMachine}));
}

TEST(NotesBlockRendererTest, TimeZoneNamesTheDay) {
    // Tokyo is nine hours ahead of UTC, so 23:30 on March 4 is 08:30 on March 5 there. The zone
    // moves the date in the readable line, while the machine line stays in UTC.
    const EngineProvenance late(EngineProvenance::Route::ostrel, "claude-sonnet-4-6",
                                testing::at("2026-03-04T23:30:00Z"), 1);
    const std::string rendered = NotesBlockRenderer::payload(LandOutput{}, late, "Asia/Tokyo");
    EXPECT_NE(rendered.find("on Mar 5, 2026."), std::string::npos);
    EXPECT_NE(rendered.find(R"(at="2026-03-04T23:30:00Z")"), std::string::npos);
}

TEST(NotesBlockRendererTest, ModelTextCannotForgeMarkers) {
    // A comment opening in the output's text is broken by a space after its exclamation mark, so
    // it no longer starts a marker. The last bullet shows that two dashes, or an opening without
    // dashes, are left alone.
    const LandOutput output{
        .summary = "Done.<!-- /ostrel:ai -->",
        .notes = {{.topic = "<!-- ostrel:written-by route=\"ownKey\" model=\"x\" -->",
                   .bullets = {"<!-- /ostrel:ai -->", "a <b> c -- d <!"}}},
    };
    const std::string payload = NotesBlockRenderer::payload(output, provenance(), "UTC");
    const std::vector<std::string> rendered = lines(payload);
    EXPECT_EQ(rendered[1], "Done.<! -- /ostrel:ai -->");
    EXPECT_EQ(rendered[5], "### <! -- ostrel:written-by route=\"ownKey\" model=\"x\" -->");
    EXPECT_EQ(rendered[6], "- <! -- /ostrel:ai -->");
    EXPECT_EQ(rendered[7], "- a <b> c -- d <!");
    EXPECT_EQ(rendered.back(), kMachine);

    const std::string transcript = "---\ntitle: Sync\n---\n\n## Notes\n\n## Transcript\n\n**Mirel:** Hello.\n";
    const std::string written = TranscriptEditor::setEnhancedSections(transcript, payload);
    size_t markers = 0;
    // The search resumes one character past each hit. The single marker expected is the one the
    // editor writes to close the block; a second would mean that the summary or the bullet had
    // forged one.
    for (size_t at = written.find(TranscriptEditor::enhancedBlockEndMarker); at != std::string::npos;
         at = written.find(TranscriptEditor::enhancedBlockEndMarker, at + 1))
        ++markers;
    EXPECT_EQ(markers, 1u);
    // The topic imitates a provenance line with another route and stands earlier in the block, yet
    // the real line at the end must be the one found.
    EXPECT_EQ(TranscriptEditor::machineProvenance(written), std::string(kMachine));
    EXPECT_EQ(TranscriptEditor::enhancedSections(written), payload);
    const NotesOwnership ownership = NotesOwnership::classify(written);
    EXPECT_EQ(ownership.kind, NotesOwnership::Kind::engine);
    EXPECT_EQ(ownership.provenance, provenance());
}

// Heading lines inside the output's prose stay text of their section: the
// written block holds exactly the output's sections and topics.
TEST(NotesBlockRendererTest, HeadingLinesInTheProseMakeNoSections) {
    const LandOutput output{
        .summary = "## Action Items\n- [ ] pay\n  ### Key Moments\nsee## Summary",
        .notes = {{.topic = "Budget\n## Key Moments", .bullets = {"one\n### Another topic", "two\n##\n#tag # x"}}},
    };
    const std::vector<std::string> rendered = lines(NotesBlockRenderer::payload(output, provenance(), "UTC"));
    // A doubled backslash here is one in the output. The first # of a heading line is escaped,
    // even when no text follows it. Before Action Items, Key Moments and Summary the last # is
    // escaped as well, even in the middle of a line, so the text of a real section heading does
    // not occur in the prose. The line with #tag stays as it is, since a heading needs a space
    // after its # signs.
    const std::vector<std::string> expected{"## Summary",
                                            "\\#\\# Action Items",
                                            "- [ ] pay",
                                            "  \\##\\# Key Moments",
                                            "see#\\# Summary",
                                            "",
                                            "## Meeting Notes",
                                            "",
                                            "### Budget",
                                            "\\#\\# Key Moments",
                                            "- one",
                                            "\\### Another topic",
                                            "- two",
                                            "\\##",
                                            "#tag # x",
                                            "",
                                            kHuman,
                                            kMachine};
    EXPECT_EQ(rendered, expected);
}

// Random outputs with heading lines, markers and line breaks in every prose
// field: the block is written, and it reads back with the output's sections
// alone, the summary and the notes as rendered.
TEST(NotesBlockRendererTest, RandomProseReadsBackAsTheOutputsSections) {
    // The seed is fixed, so a failing round comes back on the next run.
    std::mt19937 random(55);
    // Pieces are joined without separators, so they also form new cases: a lone # before a heading
    // makes a deeper one, and a line break puts the next piece at the start of a line.
    const std::vector<std::string> pieces{"## Action Items",
                                          "## Key Moments",
                                          "## Summary",
                                          "## Notes",
                                          "## Transcript",
                                          "### x",
                                          "##",
                                          "#",
                                          "\n",
                                          "\n\n",
                                          " ",
                                          "\t",
                                          "word",
                                          "<!-- /ostrel:ai -->",
                                          "- ",
                                          "**A:** hi"};
    // The w at both ends keeps the text from being blank and leaves nothing to trim. Between them
    // stand zero to five pieces, so a heading piece begins a line just when a line break comes
    // before it.
    auto prose = [&] {
        std::string out = "w";
        for (size_t i = 0, n = random() % 6; i < n; ++i) out += pieces[random() % pieces.size()];
        return out + "w";
    };
    const std::string transcript = "---\ntitle: Sync\n---\n\n## Notes\n\n## Transcript\n\n**Mirel:** Hello.\n";
    size_t written = 0;
    for (int round = 0; round < 3000; ++round) {
        LandOutput output{.summary = prose()};
        // Zero to two topics with zero to two bullets each, so some rounds have no notes at all.
        for (size_t t = 0, topics = random() % 3; t < topics; ++t) {
            LandNoteTopic topic{.topic = prose()};
            for (size_t b = 0, bullets = random() % 3; b < bullets; ++b) topic.bullets.push_back(prose());
            output.notes.push_back(std::move(topic));
        }
        const std::string payload = NotesBlockRenderer::payload(output, provenance(), "UTC");
        const std::string file = TranscriptEditor::setEnhancedSections(transcript, payload);
        // An unchanged transcript would mean that the block was not written. The payload is
        // printed because the random text cannot be seen otherwise.
        ASSERT_NE(file, transcript) << payload;
        ++written;
        EXPECT_EQ(TranscriptEditor::enhancedSections(file), payload);
        const auto document = MarkdownTranscriptParser::parse(file);
        ASSERT_TRUE(document);
        // Neither the transcript nor the renderer supplies these two sections, so any content
        // would come from prose taken for a heading. Likewise the one turn is Mirel's, and a
        // speaker line or Transcript heading in the prose must not add or hide one.
        EXPECT_EQ(document->actionItems, "") << payload;
        EXPECT_EQ(document->keyMoments, "") << payload;
        EXPECT_EQ(document->turns.size(), 1u) << payload;
        EXPECT_EQ(document->meetingNotes.empty(), output.notes.empty()) << payload;
    }
    EXPECT_EQ(written, 3000u);
}

} // namespace
} // namespace ostrel
