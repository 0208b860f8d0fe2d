// The move state record and next-move file beside the example transcripts are
// what the moves commands read in the demo: both must read back and reach the
// moves of the example sidecar.
#include <gtest/gtest.h>

#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMemoryKit/Foundations/EnginePaths.h"
#include "OstrelMemoryKit/Moves/MoveLibrary.h"
#include "OstrelMemoryKit/Moves/NextMoveFile.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

TEST(MovesExample, RecordAndNextMoveFileReachTheExampleMoves) {
    const std::string folder = ostrel::testing::sourceDir() + "/examples/transcripts";
    const PrepareSidecar sidecar = PrepareSidecar::decode(
        ostrel::testing::readFile(folder + "/" + std::string(EnginePaths::prepareFolder) + "/m-67460fe1a8653dd4.json"));
    const auto document =
        MarkdownTranscriptParser::parse(ostrel::testing::readFile(folder + "/" + sidecar.relativePath));
    ASSERT_TRUE(document);

    const MoveStateRecord record = MoveStateRecord::decode(
        ostrel::testing::readFile(folder + "/" + std::string(EnginePaths::movesFolder) + "/mv-d8761454.json"));
    EXPECT_EQ(record.sourceId, sidecar.meetingKey);
    const std::string file = ostrel::testing::readFile(folder + "/Memory/" + std::string(NextMoveFile::subfolder) +
                                                       "/2026-12-01-send-the-q1-plan-to-the-company.md");
    const auto parsed = NextMoveFile::parse(file);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->effectiveState(), NextMoveFile::State::done);
    EXPECT_FALSE(parsed->cited.empty());

    const auto moves =
        MoveLibrary::resolve({sidecar}, {{record.moveId, record}}, MoveLibrary::corrections({file}),
                             {{sidecar.meetingKey, MoveSource::fromDocument(sidecar.meetingKey, *document)}});
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].move.id, record.moveId);
    EXPECT_TRUE(moves[0].lines()[0].edited);
    EXPECT_EQ(moves[0].state.delivery, Delivery::copied());
    EXPECT_EQ(moves[1].move.id, parsed->meta.moveId);
    EXPECT_EQ(moves[1].state.obligation, Obligation::done);
    EXPECT_EQ(moves[1].evidence, EvidenceStanding::verified);
    // The file is this move's own: rendering over it is allowed.
    EXPECT_TRUE(NextMoveFile::render(
        moves[1], NextMoveFile::Meta::fromResolved(moves[1], sidecar.title, sidecar.date, platform::Instant{0}),
        std::nullopt, "Ostrel", platform::Instant{0}, file));
    // Neither file is a marked transcript.
    EXPECT_EQ(file.find("\nsource: Ostrel\n"), std::string::npos);
}

} // namespace
} // namespace ostrel
