// Small prepared moves, states and sources shared by the moves tests.
#pragma once

#include <string>
#include <vector>

#include "OstrelMarkdownKit/TurnIdentity.h"
#include "OstrelMemoryKit/Moves/MoveEvidence.h"
#include "OstrelMemoryKit/Moves/MoveLifecycle.h"
#include "OstrelMemoryKit/Moves/MoveSource.h"
#include "OstrelMemoryKit/Prepare/PreparedMove.h"

namespace ostrel::moves_fixtures {

// Claims default to none; a test that wants a line backed by evidence passes claim ids here or
// sets them on the line later.
inline MoveLine line(std::string id, std::string text, std::vector<std::string> claims = {}) {
    return MoveLine{.id = std::move(id), .text = std::move(text), .claimIds = std::move(claims)};
}

// All given turns go into a single evidence reference. Take the turn ids from a built source,
// since they are made from position and text.
inline Claim claim(std::string id, std::string sourceId, std::vector<std::string> turns, bool earlier = false,
                   bool superseded = false) {
    return Claim{.id = std::move(id),
                 .gist = "gist",
                 .role = ClaimRole::decided,
                 .refs = {EvidenceRef{.sourceId = std::move(sourceId), .turnIds = std::move(turns)}},
                 .earlier = earlier,
                 .superseded = superseded};
}

// A prompt move of meeting "m-1" with one labelled block of two lines.
inline PreparedMove promptMove() {
    // The move has no claims. Its ids and texts are spelled out again in the tests' expected
    // output, so a change here breaks those.
    PreparedMove move;
    move.id = "mv-0000abcd";
    move.sourceId = "m-1";
    move.commitmentIds = {"c-1"};
    move.kind = MoveKind::prompt;
    move.title = "Send the recap";
    move.preparedAt = "2026-03-04T10:00:00Z";
    move.blocks = {MoveBlock{.id = "b1", .label = "Goal", .lines = {line("l1", "Draft it"), line("l2", "Send it")}}};
    return move;
}

// A source whose turns carry ids as the transcript would give them.
inline MoveSource source(std::string id, const std::vector<std::string>& texts,
                         std::vector<std::optional<double>> times = {}) {
    MoveSource out;
    out.id = std::move(id);
    out.title = "Weekly sync";
    out.date = "2026-03-04";
    // `times` may be shorter than `texts`: with three texts and one time, turn 0 gets the time and
    // turns 1 and 2 get none.
    for (size_t i = 0; i < texts.size(); ++i)
        out.turns.push_back(MoveTurn{.id = TranscriptTurnID::make(i, texts[i]),
                                     .atSec = i < times.size() ? times[i] : std::nullopt,
                                     .speaker = "S" + std::to_string(i),
                                     .text = texts[i]});
    return out;
}

// The index keeps the texts distinct: a count of 2 gives "turn number 0 words" and "turn number 1
// words", and 0 gives an empty list.
inline std::vector<std::string> turnTexts(size_t count) {
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) out.push_back("turn number " + std::to_string(i) + " words");
    return out;
}

} // namespace ostrel::moves_fixtures
