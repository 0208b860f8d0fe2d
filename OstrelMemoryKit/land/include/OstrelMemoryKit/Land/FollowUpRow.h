// One follow-up: a commitment between the user and one other person as the
// follow-ups merger lays it out, with where it stands (`Status`) and, when the
// same promise was said in several meetings, the folded mentions
// (`Recurrence`).
//
// An aggregate in field order: the merger, the moves fixtures and tests build
// rows with designated initialisers; an optional left out is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "OstrelMemoryKit/Land/LandOutput.h"

namespace ostrel {

struct FollowUpRow {
    // Open, and the due day has passed: whole days from it to the ledger's day.
    struct Late {
        int64_t days = 0;
        bool operator==(const Late&) const = default;
    };
    // Closed on `confirmedOn`; an empty quote and markedByYou when the user
    // closed it through a correction.
    struct Done {
        std::string confirmedOn{};
        std::string quote{};
        std::string sourceTitle{};
        bool operator==(const Done&) const = default;
    };
    // The due day was moved in the meeting named by sourceTitle/sourceDate.
    struct Renegotiated {
        std::optional<std::string> from{};
        std::optional<std::string> to{};
        std::string sourceTitle{};
        std::string sourceDate{};
        bool operator==(const Renegotiated&) const = default;
    };
    struct Live {
        bool operator==(const Live&) const = default;
    };
    // Not certainly a commitment between the user and a particular person.
    struct NotSure {
        bool operator==(const NotSure&) const = default;
    };
    using Status = std::variant<Late, Done, Renegotiated, Live, NotSure>;

    struct Recurrence {
        int64_t count = 0;                  // rows folded into this one (2 or more)
        std::string firstSaid{};            // the earliest `said` among them
        std::vector<std::string> memberIDs; // all their ids, own included, newest `said` first
        bool operator==(const Recurrence&) const = default;
    };

    // The sourceTitle of a Done status the user set through a correction.
    static constexpr std::string_view markedByYou = "marked by you";

    std::string id{}; // "c-" and 8 hex digits: the row's identity
    CommitmentDirection direction = CommitmentDirection::userOwes;
    std::string what{}; // the user's wording when reworded
    std::string who{};
    std::string whoKey{};
    std::string said{}; // "yyyy-MM-dd"
    std::string dueRaw{};
    std::optional<std::string> due{}; // "yyyy-MM-dd"; a renegotiated row's new day
    std::string quote{};              // kept whole; writers clip it
    Certainty certainty = Certainty::recorded;
    std::string sourceTitle{};
    std::string sourceDate{};
    std::string meetingKey{};
    Status status = Live{};
    std::string speaker{};
    std::string whatRaw{}; // the land stage's wording, before any reword
    std::optional<Recurrence> recurrence{};
    bool important = false;

    bool operator==(const FollowUpRow&) const = default;

    // The later of `said` and a renegotiation's sourceDate (texts compared);
    // `said` for every other status.
    std::string lastTouched() const;
};

} // namespace ostrel
