/*
 * Builds a move source from a transcript document and checks its start time, turn ids, lookups and
 * JSON form. Turn ids are made from a turn's position and text, and a shared source also keeps the
 * hashes they came from. The JSON test takes a source there and back and then removes a key to see
 * the error path.
 */
#include "OstrelMemoryKit/Moves/MoveSource.h"

#include <gtest/gtest.h>

#include "OstrelMarkdownKit/TurnIdentity.h"

namespace ostrel {
namespace {

TranscriptDocument document(std::string startedAt) {
    TranscriptDocument doc;
    doc.title = "Weekly sync";
    doc.date = "2026-03-04";
    doc.participants = {"Ana", "Ben"};
    doc.startedAt = std::move(startedAt);
    doc.turns = {TranscriptDocument::Turn{.speaker = "Ana", .text = "We ship Friday."},
                 TranscriptDocument::Turn{.speaker = "Ben", .text = "Fine."}};
    return doc;
}

TEST(MoveSource, StartTimeIsCutAfterTheFirstCapitalT) {
    // The time is the five characters after the first capital T, with no check that they are
    // digits: "Today" already supplies that T, giving "oday ". Fewer than five give none, as with
    // "9:30". Characters are counted as a reader sees them, so a letter with its combining accents
    // is one.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"2026-03-04T14:30:00+01:00", "14:30"},
        {"", std::nullopt},
        {"2026-03-04 14:30", std::nullopt},
        {"2026-03-04T9:30", std::nullopt},
        {"2026-03-04T09:30", "09:30"},
        {"Today 2026T14:30", "oday "},
        {"xTé́:ab:", "é́:ab:"},
    };
    for (const auto& [startedAt, time] : cases)
        EXPECT_EQ(MoveSource::fromDocument("m-1", document(startedAt)).time, time) << startedAt;
}

TEST(MoveSource, BuildsTurnIdsAndTakesOverridesAsGiven) {
    const TranscriptDocument doc = document("");
    const MoveSource source = MoveSource::fromDocument("m-1", doc);
    EXPECT_EQ(source.id, "m-1");
    EXPECT_EQ(source.title, "Weekly sync");
    EXPECT_EQ(source.people, doc.participants);
    ASSERT_EQ(source.turns.size(), 2u);
    // The position passed in counts from zero while the number in the id counts from one, so
    // position 1 gives "t002-".
    EXPECT_EQ(source.turns[1].id, TranscriptTurnID::make(1, "Fine."));
    EXPECT_TRUE(source.turns[1].id.starts_with("t002-"));
    EXPECT_EQ(source.turns[0].atSec, std::nullopt);
    EXPECT_EQ(source.documentTurns()[1].text, "Fine.");
    EXPECT_EQ(source.turnIndex(source.turns[1].id), 1u);
    EXPECT_EQ(source.turnIndex("t009-000000"), std::nullopt);

    // An override that is present replaces the document's value even when it is empty; it is not
    // taken as a request to fall back.
    const MoveSource over =
        MoveSource::fromDocument("m-1", doc, std::string(), std::string("d"), std::vector<std::string>{});
    EXPECT_EQ(over.title, "");
    EXPECT_EQ(over.date, "d");
    EXPECT_TRUE(over.people.empty());
    EXPECT_TRUE(MoveSource::fromDocument("m", TranscriptDocument{}).turns.empty());
    // A document given away makes the source a kept one makes; shared, it
    // keeps the hashes its ids were made from.
    const MoveSourceRef shared = MoveSource::shared("m-1", TranscriptDocument(doc));
    EXPECT_EQ(*shared, source);
    ASSERT_NE(shared.hashes(), nullptr);
    EXPECT_EQ(shared.hashes()->byPosition, TranscriptTurnID::Hashes::of({"We ship Friday.", "Fine."}).byPosition);
    EXPECT_EQ(MoveSourceRef(source).hashes(), nullptr);
    EXPECT_EQ(MoveSource::fromDocument("m-1", TranscriptDocument(doc)), source);
    EXPECT_EQ(MoveSource::fromDocument("m-1", TranscriptDocument(doc), std::string(), std::string("d"),
                                       std::vector<std::string>{}),
              over);

    MoveSource twice = source;
    // When two turns carry the same id, the lookup answers with the first.
    twice.turns[1].id = twice.turns[0].id;
    EXPECT_EQ(twice.turnIndex(twice.turns[0].id), 0u);
}

TEST(MoveSource, JsonForm) {
    MoveSource source = MoveSource::fromDocument("m-1", document("2026-03-04T14:30:00Z"));
    // Just the first turn gets a time, so the second shows that an absent value is left out of the
    // JSON instead of written as null.
    source.turns[0].atSec = 12.5;
    const platform::Json json = toJson(source);
    EXPECT_FALSE(json["turns"][1].contains("atSec"));
    EXPECT_EQ(moveSourceFromJson(json), source);
    source.time.reset();
    EXPECT_FALSE(toJson(source).contains("time"));
    platform::Json broken = json;
    broken["turns"][1].erase("speaker");
    try {
        moveSourceFromJson(broken);
        ADD_FAILURE();
    } catch (const platform::JsonDecodingError& error) {
        // The error names the full path to the absent key, with the index of the turn.
        EXPECT_EQ(error.key, "turns[1].speaker");
    }
}

} // namespace
} // namespace ostrel
