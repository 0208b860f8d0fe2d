// Queries over the follow-ups ledger.
#include "OstrelMemoryKit/Land/FollowUpsLedger.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace ostrel {

namespace {

using Section = std::vector<FollowUpRow>;

// The rows of the sections, in order, whose whoKey is one of the keys, at most `limit`.
std::vector<const FollowUpRow*> matching(std::initializer_list<const Section*> sections,
                                         const std::set<std::string>& keys, std::optional<int64_t> limit) {
    std::vector<const FollowUpRow*> rows;
    // No limit becomes SIZE_MAX, which a row count does not reach; a negative limit is raised to 0
    // before the cast, since casting it directly would give a huge cap.
    const size_t cap = limit ? static_cast<size_t>(std::max<int64_t>(*limit, 0)) : SIZE_MAX;
    // A cap of 0 must be caught here: the size test below runs after a push, so it would never see
    // 0 and would let every match through.
    if (keys.empty() || cap == 0) return rows;
    for (const Section* section : sections)
        for (const FollowUpRow& row : *section) {
            if (!keys.contains(row.whoKey)) continue;
            // These point into the ledger's own sections and hold only while those vectors are
            // unchanged, so both callers copy the rows out at once.
            rows.push_back(&row);
            if (rows.size() == cap) return rows;
        }
    return rows;
}

} // namespace

// Only the eight row sections count; a ledger that read meetings but kept no rows is still empty.
bool FollowUpsLedger::isEmpty() const {
    return youOweLate.empty() && youOweLive.empty() && owedLate.empty() && owedLive.empty() && changed.empty() &&
           closed.empty() && notSure.empty() && older.empty();
}

// Late rows of both directions come before the live ones, so a small limit is spent on late rows
// first.
std::vector<LandOpenFollowUp> FollowUpsLedger::open(const std::set<std::string>& forKeys, int64_t limit) const {
    std::vector<LandOpenFollowUp> result;
    for (const FollowUpRow* row : matching({&youOweLate, &owedLate, &youOweLive, &owedLive, &changed}, forKeys, limit))
        result.push_back({.id = row->id,
                          .direction = std::string(rawValue(row->direction)),
                          .who = row->who,
                          .what = row->what,
                          .due = row->due});
    return result;
}

// Takes one direction whole, late then live, before the other, so the same limit can keep
// different rows here than in open.
std::vector<FollowUpRow> FollowUpsLedger::openRows(const std::set<std::string>& forKeys, std::optional<int64_t> limit,
                                                   bool includeOlder) const {
    // Takes the place of `older` when that is not wanted; matching gets its address, so it must
    // live through the call.
    const Section none;
    std::vector<FollowUpRow> result;
    for (const FollowUpRow* row : matching(
             {&youOweLate, &youOweLive, &owedLate, &owedLive, &changed, includeOlder ? &older : &none}, forKeys, limit))
        result.push_back(*row);
    return result;
}

} // namespace ostrel
