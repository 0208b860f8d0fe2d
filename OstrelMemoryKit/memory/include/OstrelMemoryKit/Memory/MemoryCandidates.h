// Gathering one person's or thread's candidate facts from landed meetings
// for the consolidate stage (newest meeting first), folding an overflow of
// older ones into one background candidate, and the host's queries around a
// run: the meetings that concern an entity and a display name for it. Pure
// functions of the sidecars given.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Land/LandSidecar.h"
#include "OstrelMemoryKit/Memory/ConsolidateInput.h"

namespace ostrel {

struct MemoryCandidates {
    MemoryCandidates() = delete;

    // The memory facts whose key matches the entity or an alias (lower-cased
    // on both sides, nothing trimmed), newest date first, then latest landing.
    static std::vector<ConsolidateCandidate> collect(std::string_view entityKey, const std::set<std::string>& aliasKeys,
                                                     const std::vector<LandSidecar>& sidecars);

    // For the thread's meetings: its own facts, then every decision and open
    // question, meeting by meeting in the order of collect().
    static std::vector<ConsolidateCandidate> threadCandidates(std::string_view entityKey,
                                                              const std::set<std::string>& meetingKeys,
                                                              const std::vector<LandSidecar>& sidecars,
                                                              std::string_view userName);

    // The first `keep` candidates and one "(folded)" candidate counting the
    // rest and carrying the last one's date; unchanged when nothing is over.
    // A negative `keep` counts as 0.
    static std::vector<ConsolidateCandidate> fold(const std::vector<ConsolidateCandidate>& candidates, int keep);

    // The meetings a participant or a memory fact of the entity is in,
    // oldest first.
    static std::vector<LandSidecar> meetings(std::string_view entityKey, const std::set<std::string>& aliasKeys,
                                             const std::vector<LandSidecar>& sidecars);
    // The meetings with those keys, oldest first.
    static std::vector<LandSidecar> meetings(const std::set<std::string>& meetingKeys,
                                             const std::vector<LandSidecar>& sidecars);

    // The newest meeting's participant text with the entity's key, else the
    // key's own name ("name:" or "thread:", capitalised); absent otherwise.
    static std::optional<std::string> display(std::string_view entityKey, const std::vector<LandSidecar>& sidecars);
};

} // namespace ostrel
