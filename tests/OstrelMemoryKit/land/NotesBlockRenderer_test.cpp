// Rendering a land output as the transcript's engine notes block.
#include "OstrelMemoryKit/Land/NotesBlockRenderer.h"

#include <gtest/gtest.h>

#include "OstrelMarkdownKit/TranscriptEditor.h"
#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

namespace text = platform::text;

const EngineProvenance& provenance() {
    static const EngineProvenance p(EngineProvenance::Route::ostrel, "claude-sonnet-4-6",
                                    testing::at("2026-03-04T15:30:00Z"), 1);
    return p;
}

constexpr const char* kHuman =
    "_Written by Claude Sonnet 4.6 through Ostrel on Mar 4, 2026. Regenerate or delete any time._";
constexpr const char* kMachine =
    R"(<!-- ostrel:written-by route="ostrel" model="claude-sonnet-4-6" at="2026-03-04T15:30:00Z" v="1" -->)";

std::vector<std::string> lines(const std::string& s) { return text::split(s, "\n"); }

TEST(NotesBlockRendererTest, SummaryOnlyGolden) {
    const LandOutput output{.summary = "  Pricing agreed. "};
    EXPECT_EQ(NotesBlockRenderer::payload(output, provenance(), "UTC"),
              std::string("## Summary\nPricing agreed.\n\n") + kHuman + "\n" + kMachine);
}

TEST(NotesBlockRendererTest, TopicsBulletsAndTrimming) {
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
    const EngineProvenance late(EngineProvenance::Route::ostrel, "claude-sonnet-4-6",
                                testing::at("2026-03-04T23:30:00Z"), 1);
    const std::string rendered = NotesBlockRenderer::payload(LandOutput{}, late, "Asia/Tokyo");
    EXPECT_NE(rendered.find("on Mar 5, 2026."), std::string::npos);
    EXPECT_NE(rendered.find(R"(at="2026-03-04T23:30:00Z")"), std::string::npos);
}

TEST(NotesBlockRendererTest, ModelTextCannotForgeMarkers) {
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
    for (size_t at = written.find(TranscriptEditor::enhancedBlockEndMarker); at != std::string::npos;
         at = written.find(TranscriptEditor::enhancedBlockEndMarker, at + 1))
        ++markers;
    EXPECT_EQ(markers, 1u);
    EXPECT_EQ(TranscriptEditor::machineProvenance(written), std::string(kMachine));
    EXPECT_EQ(TranscriptEditor::enhancedSections(written), payload);
    const NotesOwnership ownership = NotesOwnership::classify(written);
    EXPECT_EQ(ownership.kind, NotesOwnership::Kind::engine);
    EXPECT_EQ(ownership.provenance, provenance());
}

} // namespace
} // namespace ostrel
