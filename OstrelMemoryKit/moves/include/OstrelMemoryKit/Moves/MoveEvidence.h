// From a prepared move, its state and the transcripts to the resolved view:
// the shown revision with the edits over it, claims numbered in the order the
// invite, the lines and the open items cite them, the cited transcript
// stretches widened by a little context and merged, the differences to a
// waiting revision, and whether the cited text still stands. Pure functions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OstrelMarkdownKit/TurnIdentity.h"
#include "OstrelMemoryKit/Moves/MoveSource.h"
#include "OstrelMemoryKit/Moves/MoveState.h"
#include "OstrelMemoryKit/Moves/ResolvedMove.h"

namespace ostrel {

// Meeting key -> source; every source is expected under its own id (a source
// filed under another key gives no stretches). The resolved moves and
// exchanges share these sources rather than copying them.
using MoveSources = std::map<std::string, MoveSourceRef>;

struct MoveEvidence {
    MoveEvidence() = delete;

    static constexpr double contextGapSeconds = 90.0;

    // One cited stretch before it becomes an exchange; positions are 0-based
    // and `end` is inclusive.
    struct Range {
        std::string sourceId{};
        int64_t start = 0;
        int64_t end = 0;
        std::map<std::string, std::set<std::string>> cited{}; // current turn id -> claim ids
        std::set<int64_t> changed{};
        std::set<std::string> claimIds{};
        bool earlier = false;
        bool superseded = false;
        bool operator==(const Range&) const = default;
    };

    // What resolving learns of the sources' turns, each map made on first
    // need: each turn id's first position, and each turn hash's positions for
    // the ids that no longer match exactly. Given to every resolve over one
    // set of sources, it maps each transcript once for all the moves citing
    // it; it must not outlive those sources.
    class TurnLookups {
    public:
        // The first turn whose id is `id` byte for byte (MoveSource::turnIndex).
        std::optional<size_t> index(const MoveSource& source, std::string_view id);
        // TranscriptTurnID::locate over the source's turns, through `known`
        // when the source came with its hashes (MoveSourceRef::hashes).
        TranscriptTurnID::Match locate(const MoveSource& source, std::string_view id,
                                       const TranscriptTurnID::Hashes* known = nullptr);
        // Drops what was learnt of a source about to be let go, so that a
        // source made later at its address is mapped afresh.
        void forget(const MoveSource& source) { bySource_.erase(&source); }

    private:
        struct Maps {
            // The positions ordered by turn id and, within one id, ascending.
            std::optional<std::vector<size_t>> byId;
            std::optional<TranscriptTurnID::Hashes> hashes;
        };
        std::unordered_map<const MoveSource*, Maps> bySource_;
    };

    // A `current` or `candidate` outside [0, revisions) names no revision: the
    // base revision is shown (edits still laid over it by line id), and there
    // is no candidate. Never fails.
    static ResolvedMove resolve(const PreparedMove& move, const MoveState& state, const MoveSources& sources);
    // The same, mapping the sources' turns through `lookups`.
    static ResolvedMove resolve(const PreparedMove& move, const MoveState& state, const MoveSources& sources,
                                TurnLookups& lookups);

    // The move's claims, then each revision's in order; a later id replaces.
    static std::unordered_map<std::string, Claim> claimPool(const PreparedMove& move,
                                                            const std::vector<Revision>& revisions);
    static std::vector<LineChange> diffRevisions(const Revision& from, const Revision& to);
    // Claims numbered 1, 2, 3 ... in the order given; the standing is dropped.
    static std::vector<ResolvedExchange> exchanges(const std::vector<Claim>& claims, const MoveSources& sources);
    // The first exchange of the move whose claimIds hold the id.
    static std::optional<ResolvedExchange> exchange(std::string_view claimId, const ResolvedMove& move);

    static std::pair<std::vector<ResolvedExchange>, EvidenceStanding> buildExchanges(
        const std::vector<NumberedClaim>& claims, const MoveSources& sources);
    static std::pair<std::vector<ResolvedExchange>, EvidenceStanding> buildExchanges(
        const std::vector<NumberedClaim>& claims, const MoveSources& sources, TurnLookups& lookups);
    // One more turn on a side when either turn lacks a time or they lie at
    // most contextGapSeconds apart.
    static std::pair<int64_t, int64_t> withContext(const MoveSource& source, int64_t first, int64_t last);
};

} // namespace ostrel
