// A prepared move as the user sees it at one moment: the shown revision with
// the user's edits laid over its lines, the claims behind it numbered for
// display, the transcript stretches they cite, a waiting newer revision with
// its line differences, and whether the cited text still stands. Plain values
// made by MoveEvidence::resolve; none has a JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Moves/MoveSource.h"
#include "OstrelMemoryKit/Moves/MoveState.h"
#include "OstrelMemoryKit/Prepare/PreparedMove.h"
#include "OstrelMemoryKit/Prepare/Revision.h"

namespace ostrel {

struct ResolvedLine {
    std::string id{};
    std::string text{};     // the user's edit when there is one, else baseText
    std::string baseText{}; // the revision's text
    bool edited = false;
    std::optional<std::string> conflict{};
    std::vector<std::string> claimIds{}; // as the revision lists them
    std::vector<int64_t> anchors{};      // numbers of those that are numbered claims
    bool operator==(const ResolvedLine&) const = default;
};

struct ResolvedBlock {
    std::string id{};
    std::string label{};
    std::vector<ResolvedLine> lines{};
    bool operator==(const ResolvedBlock&) const = default;
};

struct ResolvedUnresolved {
    std::string id{};
    std::string text{};
    std::vector<std::string> claimIds{};
    std::vector<int64_t> anchors{};
    bool operator==(const ResolvedUnresolved&) const = default;
};

struct NumberedClaim {
    Claim claim{};
    int64_t n = 0; // from 1
    const std::string& id() const { return claim.id; }
    bool operator==(const NumberedClaim&) const = default;
};

struct ResolvedTurn {
    std::string id{}; // the turn's current id
    std::optional<double> atSec{};
    std::string speaker{};
    std::string text{};
    bool cited = false;
    std::vector<std::string> claimIds{}; // ascending claim number
    bool changed = false;                // cited through a stale id
    bool operator==(const ResolvedTurn&) const = default;
};

struct ResolvedExchange {
    std::string key{}; // "<source id>:<first turn id>-<last turn id>"
    MoveSourceRef source{};
    std::vector<ResolvedTurn> turns{};
    std::vector<std::string> claimIds{}; // ascending claim number, each once
    std::vector<int64_t> anchors{};
    bool earlier = false;
    bool superseded = false;
    bool operator==(const ResolvedExchange&) const = default;
};

struct LineChange {
    enum class Kind { added, removed, changed };

    std::string lineId{};     // a line id, an open item's id, or "invite.when"
    std::string blockLabel{}; // "Not decided yet" for open items, "When" for the invite
    Kind kind = Kind::changed;
    std::optional<std::string> before{};
    std::optional<std::string> after{};
    bool operator==(const LineChange&) const = default;
};

enum class EvidenceStanding { verified, stale };

std::string_view rawValue(LineChange::Kind kind);
std::optional<LineChange::Kind> lineChangeKindFromRawValue(std::string_view raw);
const std::vector<LineChange::Kind>& allLineChangeKinds();
std::string_view rawValue(EvidenceStanding standing);
std::optional<EvidenceStanding> evidenceStandingFromRawValue(std::string_view raw);
const std::vector<EvidenceStanding>& allEvidenceStandings();

struct ResolvedMove {
    PreparedMove move{};
    MoveState state{};
    Revision revision{};
    std::string title{};
    std::optional<std::vector<std::string>> recipients{};
    std::optional<MoveDue> due{};
    std::optional<Invite> invite{};
    std::optional<EmailDraft> email{};
    std::vector<ResolvedBlock> blocks{};
    std::vector<ResolvedUnresolved> unresolved{};
    std::vector<NumberedClaim> claims{};
    std::vector<ResolvedExchange> exchanges{};
    std::optional<Revision> candidate{};
    std::optional<std::vector<LineChange>> changes{}; // present exactly with a candidate
    EvidenceStanding evidence = EvidenceStanding::verified;
    MoveSourceRef source{}; // empty when the sources hold none under the move's

    bool operator==(const ResolvedMove&) const = default;

    // Every line of every block, blocks in order.
    std::vector<ResolvedLine> lines() const;
};

} // namespace ostrel
