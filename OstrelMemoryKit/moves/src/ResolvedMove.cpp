/*
 * Ties line change kinds and evidence standings to their words, and flattens a resolved move's
 * blocks into one list of lines. Each enumeration has a single table behind its word, its lookup
 * and its list of cases, so a case added there reaches all three.
 */
#include "OstrelMemoryKit/Moves/ResolvedMove.h"

#include "OstrelPlatform/JsonRecords.h"

namespace ostrel {

using platform::records::casesOf;
using platform::records::lookUp;
using platform::records::wordOf;
using platform::records::WordTable;

namespace {

constexpr WordTable<LineChange::Kind, 3> changeKindWords{{
    {LineChange::Kind::added, "added"},
    {LineChange::Kind::removed, "removed"},
    {LineChange::Kind::changed, "changed"},
}};
constexpr WordTable<EvidenceStanding, 2> standingWords{{
    {EvidenceStanding::verified, "verified"},
    {EvidenceStanding::stale, "stale"},
}};

} // namespace

std::string_view rawValue(LineChange::Kind kind) { return wordOf(changeKindWords, kind); }
std::optional<LineChange::Kind> lineChangeKindFromRawValue(std::string_view raw) {
    return lookUp(changeKindWords, raw);
}
const std::vector<LineChange::Kind>& allLineChangeKinds() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<LineChange::Kind> all = casesOf(changeKindWords);
    return all;
}
std::string_view rawValue(EvidenceStanding standing) { return wordOf(standingWords, standing); }
std::optional<EvidenceStanding> evidenceStandingFromRawValue(std::string_view raw) {
    return lookUp(standingWords, raw);
}
const std::vector<EvidenceStanding>& allEvidenceStandings() {
    static const std::vector<EvidenceStanding> all = casesOf(standingWords);
    return all;
}

// Copies the lines in block order: blocks of two, zero and one lines give three lines, with no
// trace of where a block ended.
std::vector<ResolvedLine> ResolvedMove::lines() const {
    std::vector<ResolvedLine> out;
    for (const ResolvedBlock& block : blocks) out.insert(out.end(), block.lines.begin(), block.lines.end());
    return out;
}

} // namespace ostrel
