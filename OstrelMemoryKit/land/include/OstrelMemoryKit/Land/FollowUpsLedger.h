// The follow-ups ledger: every open, changed, recently closed and doubtful
// follow-up in eight sections, plus three facts about the pass that built it.
// The merger rebuilds it from scratch on every pass; it has no stored form
// other than "Follow Ups.md".
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OstrelMemoryKit/Land/FollowUpRow.h"
#include "OstrelMemoryKit/Land/LandInput.h"

namespace ostrel {

// An aggregate; FollowUpsLedger{} is the empty ledger. The sections come in
// the order of the follow-ups file.
struct FollowUpsLedger {
    std::vector<FollowUpRow> youOweLate{};
    std::vector<FollowUpRow> youOweLive{};
    std::vector<FollowUpRow> owedLate{};
    std::vector<FollowUpRow> owedLive{};
    std::vector<FollowUpRow> changed{};
    std::vector<FollowUpRow> closed{}; // closed within the last 30 days
    std::vector<FollowUpRow> notSure{};
    std::vector<FollowUpRow> older{};  // untouched for long, or cut by a section cap
    int64_t meetingsRead = 0;          // sidecars the merger was given
    std::set<std::string> pinnedIDs{}; // ids the user declared "not a commitment"
    std::string today{};               // "yyyy-MM-dd"

    bool operator==(const FollowUpsLedger&) const = default;

    // All eight sections empty; the other fields are not looked at.
    bool isEmpty() const;

    // The open follow-ups of these people for a land input: youOweLate,
    // owedLate, youOweLive, owedLive, changed (late rows of both directions
    // first), keys compared exactly, at most `limit` (negative counts as 0).
    std::vector<LandOpenFollowUp> open(const std::set<std::string>& forKeys, int64_t limit) const;

    // The open rows of these people in the ledger's own order (youOweLate,
    // youOweLive, owedLate, owedLive, changed, then older when asked); keys
    // compared exactly; all of them without a limit, else at most `limit`
    // (negative counts as 0).
    std::vector<FollowUpRow> openRows(const std::set<std::string>& forKeys, std::optional<int64_t> limit,
                                      bool includeOlder) const;
};

} // namespace ostrel
