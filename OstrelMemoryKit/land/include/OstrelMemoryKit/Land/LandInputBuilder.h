// Turns what the host knows about an ended meeting into land inputs: one
// input from a transcript, the split of a long meeting's turns into chunks
// that each fit one input, the synthetic turns that carry the chunks' outputs
// into one further input, and the count and names of the far-end speakers.
// Stateless; nothing here fails.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMarkdownKit/TranscriptDocument.h"
#include "OstrelMemoryKit/Foundations/Corrections.h"
#include "OstrelMemoryKit/Land/LandInput.h"
#include "OstrelMemoryKit/Land/LandOutput.h"

namespace ostrel {

struct LandInputBuilder {
    LandInputBuilder() = delete;

    using Turn = TranscriptDocument::Turn;

    // The cost budget of one chunk: UTF-8 bytes of speaker and text plus a
    // fixed charge per turn.
    static constexpr int64_t maxChunkBytes = 160000;
    static constexpr int64_t perTurnCost = 32;

    // Lower-cased speaker labels that stand for the user: "me" and "you".
    static const std::set<std::string>& selfLabels();
    // The participants less those that, trimmed of white space and line
    // breaks and lower-cased, are a self label; order and repeats kept.
    static std::vector<std::string> withoutSelfLabels(const std::vector<std::string>& participants);

    // An input with an empty hash, ready for LandInput::canonical(): the given
    // `turns` or else all of the document's, the remote label count of all
    // the document's turns (so every chunk reports the meeting's count), the
    // first three stubs, the corrections a recipe sees written as lines, and
    // `chunk` as given. No text is trimmed or changed.
    static LandInput build(const TranscriptDocument& document, const std::string& userName,
                           const std::vector<LandOpenFollowUp>& openFollowUps,
                           const std::vector<LandAttendeeStub>& attendeeStubs,
                           const std::vector<Correction>& corrections,
                           const std::optional<std::vector<Turn>>& turns = std::nullopt,
                           const std::optional<LandChunk>& chunk = std::nullopt);

    // Consecutive runs of the turns, in order, none empty: a chunk is closed
    // before a turn that would take it over `maxBytes`, so only a chunk of one
    // turn can cost more. No turns give no chunks.
    static std::vector<std::vector<Turn>> chunks(const std::vector<Turn>& turns, int64_t maxBytes = maxChunkBytes);

    // One turn per output, spoken by "Part k of n", whose text lists the
    // output's summary, decisions, open questions, commitments, resolutions,
    // memory facts, unresolved speakers and doubts, one line each.
    static std::vector<Turn> reduceTurns(const std::vector<LandOutput>& outputs);

    // Distinct speaker labels (blank-trimmed, lower-cased) that are neither a
    // self label nor the user's own name key; a blank label counts as one.
    static int64_t remoteLabelCount(const std::vector<Turn>& turns, std::string_view userName);

    // The participants as given, in order and with repeats, less the blank
    // ones, those with the user's name key, the one taken for the user by a
    // one-word first name (when exactly one matches) and generic labels. The
    // user's names match canonically equivalent text.
    static std::vector<std::string> remoteParticipants(const std::vector<std::string>& participants,
                                                       std::string_view userName);
};

} // namespace ostrel
