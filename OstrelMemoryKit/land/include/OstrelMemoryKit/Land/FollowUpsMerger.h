// Rebuilds the follow-ups ledger from scratch: every commitment of every land
// sidecar at most once, in exactly one section, with its status worked out
// against today, the user's corrections applied, the same promise said in
// several meetings folded into one row, and stale or capped-out rows in
// `older`. Keeps nothing between calls and touches no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Foundations/Corrections.h"
#include "OstrelMemoryKit/Foundations/PersonAliases.h"
#include "OstrelMemoryKit/Land/FollowUpsLedger.h"
#include "OstrelMemoryKit/Land/LandSidecar.h"

namespace ostrel {

struct FollowUpsMerger {
    FollowUpsMerger() = delete;

    static constexpr int64_t closedWindowDays = 30; // closed at most this long ago stays in `closed`
    static constexpr int64_t olderAfterDays = 90;   // untouched for longer moves to `older`
    static constexpr size_t sectionCap = 20;        // each late, live and changed section
    static constexpr size_t notSureCap = 10;
    static constexpr size_t openInputCap = 12; // for callers; the merge does not use it
    static constexpr size_t quoteCap = 240;    // what a written row shows; rows keep quotes whole

    // The ledger for `today` ("yyyy-MM-dd"). Never fails: a day that cannot be
    // read makes nothing late or older and leaves closed rows out. Where ids
    // made with several keys of one person carry different done days or
    // rewordings, the first key wins: the commitment's own key, then the
    // person's keys in alias-table order.
    static FollowUpsLedger merge(const std::vector<LandSidecar>& sidecars, const std::vector<Correction>& corrections,
                                 std::string_view today, const PersonAliases& aliases);

    // Untouched for more than olderAfterDays, unless due today or later.
    static bool isOlder(const FollowUpRow& row, std::string_view today);

    // The merge's building blocks, reachable for tests.
    struct detail {
        detail() = delete;

        // "Should a come before b": the orders of the sections. The late and closed
        // orders are meant for sections holding one status, which the merge ensures.
        using Order = bool (*)(const FollowUpRow& a, const FollowUpRow& b);
        static bool lateOrder(const FollowUpRow& a, const FollowUpRow& b);
        static bool dueOrder(const FollowUpRow& a, const FollowUpRow& b);
        static bool newestSaidOrder(const FollowUpRow& a, const FollowUpRow& b);
        static bool closedOrder(const FollowUpRow& a, const FollowUpRow& b);
        static bool olderOrder(const FollowUpRow& a, const FollowUpRow& b);
        static bool recurrenceOrder(const FollowUpRow& a, const FollowUpRow& b);

        // Folds rows of one direction, person and normalized wording into their most
        // recent mention carrying a Recurrence; rows without a specific person or
        // wording pass through first, in input order, then one row per group in the
        // order the groups first appear.
        static std::vector<FollowUpRow> collapseRecurrences(std::vector<FollowUpRow> rows);

        // The section stably sorted by `order`, cut to `cap`; the cut rows are
        // appended to `older` in sorted order.
        static std::vector<FollowUpRow> settle(std::vector<FollowUpRow> section, Order order, size_t cap,
                                               std::vector<FollowUpRow>& older);
    };
};

} // namespace ostrel
