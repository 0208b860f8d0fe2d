// From prepare outputs and sidecars to prepared moves and revisions, and the
// example sidecar shipped beside the example transcripts.
#include "OstrelMemoryKit/Prepare/PrepareMapping.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/TurnIdentity.h"
#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "OstrelMemoryKit/Foundations/EnginePaths.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

// A hold chosen for its edge cases: commitment ids out of sorted order, no recipients, a block
// without lines, a claim without turns, and an invite with neither a time nor citations for one.
// It need not pass PrepareOutput::validate, since the mapping converts without checking.
PrepareMove reviewHold() {
    return PrepareMove{
        .key = "review",
        .commitmentIDs = {"c-00000002", "c-00000001"},
        .kind = PrepareMoveKind::hold,
        .stance = PrepareStance::suggested,
        .title = "Review the deck",
        .recipients = {},
        .due = PrepareDue{.iso = "2025-03-07", .said = "by Friday"},
        .hedge = "Nobody agreed.",
        .idea = "Mirel's idea",
        .blocks = {{.id = "b", .label = "Ask", .lines = {{.id = "l1", .text = "Bring it.", .claimIDs = {"c1"}}}},
                   {.id = "e", .label = "Empty"}},
        .unresolved = {{.id = "u1", .text = "Room?", .claimIDs = {"c2"}}},
        .claims = {{.id = "c1", .gist = "Due Friday.", .role = PrepareClaimRole::ruledOut, .turnIDs = {"t1", "t2"}},
                   {.id = "c2", .gist = "No room yet.", .role = PrepareClaimRole::open, .turnIDs = {}}},
        .invite = PrepareInvite{.title = "Deck review",
                                .date = "2025-03-07",
                                .minutes = 30,
                                .with = {"Mirel"},
                                .cites = {.date = {"c1"}, .time = {}, .with = {"c1"}}},
    };
}

// The counterpart to reviewHold: a message with recipients and an e-mail but no due date, hedge,
// blocks or claims, to show how absent parts come through.
PrepareMove sendDeckMessage() {
    return PrepareMove{
        .key = "send-deck",
        .commitmentIDs = {"c-00000001"},
        .kind = PrepareMoveKind::message,
        .title = "Send the deck",
        .recipients = {"Mirel"},
        .email = PrepareEmail{.to = {"mirel@example.com"}, .subject = "Deck"},
    };
}

// Each enum of the output has a twin on the moves side. Comparing their words instead of their
// positions keeps the test true if one of them is reordered, and looping over the full lists picks
// up a value added later.
TEST(PrepareMappingTest, ConvertsByWord) {
    for (PrepareMoveKind kind : allPrepareMoveKinds()) EXPECT_EQ(rawValue(PrepareMapping::kind(kind)), rawValue(kind));
    for (PrepareStance stance : allPrepareStances())
        EXPECT_EQ(rawValue(PrepareMapping::stance(stance)), rawValue(stance));
    for (PrepareClaimRole role : allPrepareClaimRoles())
        EXPECT_EQ(rawValue(PrepareMapping::role(role)), rawValue(role));
    // Names the enumerator as well, since this is the one whose written word differs from its name
    // by more than case.
    EXPECT_EQ(PrepareMapping::role(PrepareClaimRole::ruledOut), ClaimRole::ruledOut);
}

TEST(PrepareMappingTest, MapsEveryField) {
    // The second argument is the meeting key, which becomes the source id, and the third is the
    // preparation stamp. The stamp is copied without parsing, as the bare "x" further down shows.
    const PreparedMove move = PrepareMapping::move(reviewHold(), "m-1", "2026-03-04T15:30:00Z");
    // Three rules show in the expected value. The id is the one made from the commitments in
    // sorted order, while commitmentIds keeps the order of the output. Empty recipients and empty
    // time citations become nullopt, not empty lists. Each claim gets a single ref that pairs the
    // meeting key with its turns, even when it has no turns.
    const PreparedMove expected{
        .id = MoveID::make("m-1", {"c-00000001", "c-00000002"}, MoveKind::hold, "review"),
        .sourceId = "m-1",
        .commitmentIds = {"c-00000002", "c-00000001"},
        .kind = MoveKind::hold,
        .stance = Stance::suggested,
        .title = "Review the deck",
        .recipients = std::nullopt,
        .due = MoveDue{.iso = "2025-03-07", .said = "by Friday"},
        .preparedAt = "2026-03-04T15:30:00Z",
        .blocks = {{.id = "b", .label = "Ask", .lines = {{.id = "l1", .text = "Bring it.", .claimIds = {"c1"}}}},
                   {.id = "e", .label = "Empty"}},
        .unresolved = {{.id = "u1", .text = "Room?", .claimIds = {"c2"}}},
        .claims = {{.id = "c1",
                    .gist = "Due Friday.",
                    .role = ClaimRole::ruledOut,
                    .refs = {{.sourceId = "m-1", .turnIds = {"t1", "t2"}}}},
                   {.id = "c2",
                    .gist = "No room yet.",
                    .role = ClaimRole::open,
                    .refs = {{.sourceId = "m-1", .turnIds = {}}}}},
        .hedge = "Nobody agreed.",
        .idea = "Mirel's idea",
        .invite = Invite{.title = "Deck review",
                         .date = "2025-03-07",
                         .minutes = 30,
                         .with = {"Mirel"},
                         .cites = {.date = {"c1"}, .time = std::nullopt, .with = {"c1"}}},
    };
    EXPECT_EQ(move, expected);

    // The other side of the empty-list rule: once the time has a citation, the list is kept, and
    // the time text is carried over with it.
    PrepareMove timed = reviewHold();
    timed.invite->cites.time = {"c1"};
    timed.invite->time = "09:30";
    const PreparedMove timedMove = PrepareMapping::move(timed, "m-1", "x");
    EXPECT_EQ(timedMove.invite->cites.time, std::vector<std::string>{"c1"});
    EXPECT_EQ(timedMove.invite->time, "09:30");

    // A list with an entry survives as a value, and optionals that were never set stay unset
    // instead of turning into empty strings.
    const PreparedMove sent = PrepareMapping::move(sendDeckMessage(), "m-1", "x");
    EXPECT_EQ(sent.recipients, std::vector<std::string>{"Mirel"});
    EXPECT_EQ(sent.email, (EmailDraft{.to = {"mirel@example.com"}, .subject = "Deck"}));
    EXPECT_EQ(sent.due, std::nullopt);
    EXPECT_EQ(sent.hedge, std::nullopt);
}

TEST(PrepareMappingTest, MovesFollowTheOutputAndTheMeetingKey) {
    // The unsupported version 9 and the notSure text are there to show that mapping uses neither.
    // Checking the version is the work of PrepareOutput::decode.
    const PrepareOutput output{.version = 9, .moves = {reviewHold(), sendDeckMessage()}, .notSure = {"ignored"}};
    const auto first = PrepareMapping::moves(output, "m-1", "t");
    // Mapping the same output again gives equal moves, ids included, so nothing random or taken
    // from the clock goes into them.
    EXPECT_EQ(first, PrepareMapping::moves(output, "m-1", "t"));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].title, "Review the deck");
    EXPECT_EQ(first[1].title, "Send the deck");
    EXPECT_EQ(first[1].id, MoveID::make("m-1", {"c-00000001"}, MoveKind::message, "send-deck"));

    // The meeting key is part of a move's id. Two meetings with the same keys and commitments
    // therefore get distinct moves, and each claim's ref follows the new key as well.
    const auto other = PrepareMapping::moves(output, "m-2", "t");
    for (size_t i = 0; i < other.size(); ++i) {
        EXPECT_NE(other[i].id, first[i].id);
        EXPECT_EQ(other[i].sourceId, "m-2");
        for (const Claim& claim : other[i].claims) EXPECT_EQ(claim.refs.at(0).sourceId, "m-2");
    }
    EXPECT_TRUE(PrepareMapping::moves(PrepareOutput{}, "m-1", "t").empty());
}

// The overload for a sidecar takes the meeting key and the stamp from the sidecar itself, so a
// caller can't pair its moves with another meeting or time.
TEST(PrepareMappingTest, SidecarMovesCarryItsStamp) {
    const PrepareSidecar sidecar{
        .meetingKey = "m-1",
        .preparedAt = ostrel::testing::at("2026-03-04T15:30:00Z").advanced(0.9),
        .output = {.moves = {reviewHold(), sendDeckMessage()}},
    };
    const auto moves = PrepareMapping::moves(sidecar);
    ASSERT_EQ(moves.size(), 2u);
    for (const PreparedMove& move : moves) {
        EXPECT_EQ(move.preparedAt, "2026-03-04T15:30:00Z");
        EXPECT_EQ(move.preparedAt, sidecar.preparedAtString());
        EXPECT_EQ(move.sourceId, "m-1");
    }
}

TEST(PrepareMappingTest, RevisionTakesTheContentOnly) {
    PreparedMove move = PrepareMapping::move(reviewHold(), "m-1", "t");
    // A hold normally has no e-mail, so one is set here; without it, the check that a revision has
    // no e-mail would pass for the wrong reason.
    move.email = EmailDraft{.subject = "never in a revision"};
    const Revision::Reason reason{.text = "first", .claimIds = {"c1"}};
    const Revision revision = PrepareMapping::revision(move, "r1", "Prepared", "2026-03-04T15:30:00Z", reason);
    EXPECT_EQ(revision, (Revision{.id = "r1",
                                  .label = "Prepared",
                                  .at = "2026-03-04T15:30:00Z",
                                  .reason = reason,
                                  .title = move.title,
                                  .recipients = move.recipients,
                                  .due = move.due,
                                  .invite = move.invite,
                                  .blocks = move.blocks,
                                  .unresolved = move.unresolved,
                                  .claims = move.claims}));
    // Comparing structs covers the fields a revision has. Looking at the written JSON also shows
    // that the move's hedge, idea, e-mail, kind and stance don't slip in under their own keys.
    const platform::Json json = toJson(revision);
    for (const char* key : {"hedge", "idea", "email", "kind", "stance"}) EXPECT_FALSE(json.contains(key)) << key;
    EXPECT_EQ(PrepareMapping::revision(move, "r1", "l", "t", std::nullopt).reason, std::nullopt);
}

// The sidecar beside the example transcripts is what the moves side reads in
// the demo: it must name its transcript, cite that transcript's real turns and
// map to one move of each kind.
TEST(PrepareMappingTest, ExampleSidecarMatchesItsTranscript) {
    const std::string folder = ostrel::testing::sourceDir() + "/examples/transcripts";
    const std::optional<TranscriptDocument> document =
        MarkdownTranscriptParser::parse(ostrel::testing::readFile(folder + "/2026-12-01-q1-planning-session.md"));
    ASSERT_TRUE(document.has_value());
    // The key is worked out from the transcript and the file name from the key. Changing the
    // transcript so that its key changes means the sidecar beside it has to be renamed too.
    const std::string key = MeetingKey::make(document->spendID, document->startedAt, document->date, document->title);
    const std::string path =
        folder + "/" + std::string(EnginePaths::prepareFolder) + "/" + PrepareSidecar::fileName(key);
    const std::string bytes = ostrel::testing::readFile(path);
    // Stops with the path in the message, which is clearer than the decoding error that empty
    // bytes would give next.
    ASSERT_FALSE(bytes.empty()) << path;

    const PrepareSidecar sidecar = PrepareSidecar::decode(bytes);
    EXPECT_EQ(sidecar.meetingKey, key);
    EXPECT_EQ(sidecar.relativePath, "2026-12-01-q1-planning-session.md");
    EXPECT_EQ(sidecar.title, document->title);
    EXPECT_EQ(sidecar.date, document->date);
    // The fingerprint covers title, date, participants and turns. Editing any of these in the
    // example transcript calls for a new fingerprint in the sidecar.
    EXPECT_EQ(sidecar.contentFingerprint,
              ContentFingerprint::make(document->title, document->date, document->participants, document->turns));
    // The file must be exactly what the encoder writes, plus one closing line break. A sidecar
    // edited by hand with other spacing or key order fails here even if it decodes well.
    EXPECT_EQ(PrepareSidecar::encode(sidecar) + "\n", bytes);

    // Turn ids are computed from the parsed turns, and validate then checks the sidecar's
    // citations against them. An edit that changes a cited turn's id breaks this line.
    const std::vector<std::string> ids = TranscriptTurnID::ids(document->turns);
    EXPECT_NO_THROW(sidecar.output.validate(std::unordered_set<std::string>(ids.begin(), ids.end())));
    // Complements validate, which looks at citations: decode checks the version, dates, times and
    // the placement of invite and e-mail.
    EXPECT_NO_THROW(PrepareOutput::decode(platform::writeJson(toJson(sidecar.output))));

    // Mapping keeps the order of the sidecar, so these positions are the order in the file:
    // prompt, message, hold.
    const std::vector<PreparedMove> moves = PrepareMapping::moves(sidecar);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].kind, MoveKind::prompt);
    EXPECT_EQ(moves[0].stance, Stance::stated);
    EXPECT_EQ(moves[1].kind, MoveKind::message);
    EXPECT_TRUE(moves[1].email.has_value());
    EXPECT_EQ(moves[2].kind, MoveKind::hold);
    EXPECT_EQ(moves[2].stance, Stance::suggested);
    EXPECT_TRUE(moves[2].invite.has_value());
    for (const PreparedMove& move : moves) {
        EXPECT_TRUE(MoveID::isPlausible(move.id)) << move.id;
        EXPECT_EQ(move.preparedAt, "2026-12-01T18:40:00Z");
    }
}

} // namespace
} // namespace ostrel
