// What a follow-ups screen shows: rows in time order, rows grouped by the
// person on the other side, one status badge per row and the short labels
// around it. Pure functions; `today` is always the "yyyy-MM-dd" current day.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "OstrelMemoryKit/Land/FollowUpRow.h"
#include "OstrelMemoryKit/Land/FollowUpsLedger.h"

namespace ostrel {

struct FollowUpsPresentation {
    FollowUpsPresentation() = delete;

    struct PersonGroup {
        std::string who{};    // display name
        std::string whoKey{}; // the grouping key
        std::vector<FollowUpRow> rows{};
        // Rows not done.
        int64_t openCount() const;
        bool operator==(const PersonGroup&) const = default;
    };

    // The badge of a row; text(pill) is what it reads.
    struct StatusPill {
        struct Late {
            std::string text{};
            bool operator==(const Late&) const = default;
        };
        struct Moved {
            std::string text{};
            bool operator==(const Moved&) const = default;
        };
        struct Due {
            std::string text{};
            bool operator==(const Due&) const = default;
        };
        struct SaidAs {
            std::string text{};
            bool operator==(const SaidAs&) const = default;
        };
        struct Done {
            bool operator==(const Done&) const = default;
        };
        struct NoDate {
            bool operator==(const NoDate&) const = default;
        };
        using Value = std::variant<Late, Moved, Due, SaidAs, Done, NoDate>;
    };
    using Pill = StatusPill::Value;

    static bool isOpen(const FollowUpRow& row); // every status but done
    static bool isLate(const FollowUpRow& row);
    static bool isDone(const FollowUpRow& row);

    // youOweLate, youOweLive, owedLate, owedLive, changed.
    static std::vector<FollowUpRow> openRows(const FollowUpsLedger& ledger);
    // openRows, notSure, closed; never older.
    static std::vector<FollowUpRow> allRows(const FollowUpsLedger& ledger);
    static int64_t lateCount(const FollowUpsLedger& ledger);

    // Important open rows first, then late, due (earliest first), undated
    // (earliest said first) and done (latest confirmed first); stable.
    static std::vector<FollowUpRow> byTime(std::vector<FollowUpRow> rows);
    // Groups by whoKey (or the lower-cased who when it is empty), shown by the
    // first capitalised who; most open rows first, ties in first-seen order.
    static std::vector<PersonGroup> byPerson(const std::vector<FollowUpRow>& rows);

    static Pill statusPill(const FollowUpRow& row, std::string_view today);
    // "Moved · …", "Due …", "Done", "No date", or the payload itself.
    static std::string text(const Pill& pill);

    static std::string lateBy(int64_t days);
    // "today", "tomorrow", the short form against today, or the day itself
    // when either day cannot be read.
    static std::string dueLabel(std::string_view day, std::string_view today);
    static std::string counterpart(const FollowUpRow& row);
    // Absent for a notSure row.
    static std::optional<std::string> directionLabel(const FollowUpRow& row);
    static bool showsAvatar(const FollowUpRow& row);
    static std::string sourceLabel(const FollowUpRow& row, std::string_view today);
    static std::optional<std::string> recurrenceLabel(const FollowUpRow& row, std::string_view today);
    // "You" for the speaker "Me", absent for none.
    static std::optional<std::string> speakerLabel(const FollowUpRow& row);
};

} // namespace ostrel
