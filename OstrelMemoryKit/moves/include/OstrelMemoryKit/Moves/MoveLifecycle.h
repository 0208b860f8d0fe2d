// The move lifecycle as a reduction: the first state of a prepared move, its
// base revision, and one action at a time applied to a state. No clock, no
// file: every time text comes with the action.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "OstrelMemoryKit/Moves/MoveState.h"
#include "OstrelMemoryKit/Prepare/PreparedMove.h"
#include "OstrelMemoryKit/Prepare/Revision.h"

namespace ostrel {

// One thing that happened to a move; every case carries the time text `at`
// that its event takes.
struct MoveAction {
    struct Edit {
        std::string lineId{};
        std::string text{};
        std::string at{};
        bool operator==(const Edit&) const = default;
    };
    struct Copied {
        std::string at{};
        bool operator==(const Copied&) const = default;
    };
    struct CopyFailed {
        std::string at{};
        bool operator==(const CopyFailed&) const = default;
    };
    struct Regenerate {
        Revision revision{};
        std::string at{};
        bool operator==(const Regenerate&) const = default;
    };
    struct Revise {
        Revision revision{};
        std::string at{};
        bool operator==(const Revise&) const = default;
    };
    struct Adopt {
        std::string at{};
        bool operator==(const Adopt&) const = default;
    };
    struct KeepMine {
        std::string at{};
        bool operator==(const KeepMine&) const = default;
    };
    struct UseNewLine {
        std::string lineId{};
        std::string at{};
        bool operator==(const UseNewLine&) const = default;
    };
    struct Dismiss {
        std::string at{};
        bool operator==(const Dismiss&) const = default;
    };
    struct Restore {
        std::string at{};
        bool operator==(const Restore&) const = default;
    };
    struct MarkDone {
        DoneBy by = DoneBy::you;
        std::string at{};
        bool operator==(const MarkDone&) const = default;
    };
    struct Reopen {
        std::string at{};
        bool operator==(const Reopen&) const = default;
    };
    struct HandedOff {
        std::string to{};
        std::string at{};
        bool operator==(const HandedOff&) const = default;
    };
    struct Prepared {
        std::string at{};
        bool operator==(const Prepared&) const = default;
    };
    struct Fail {
        std::string at{};
        bool operator==(const Fail&) const = default;
    };
    struct Pause {
        std::string at{};
        bool operator==(const Pause&) const = default;
    };
    struct Retry {
        std::string at{};
        bool operator==(const Retry&) const = default;
    };

    using Value = std::variant<Edit, Copied, CopyFailed, Regenerate, Revise, Adopt, KeepMine, UseNewLine, Dismiss,
                               Restore, MarkDone, Reopen, HandedOff, Prepared, Fail, Pause, Retry>;
    Value value;

    // Any case converts, so callers write reduce(state, MoveAction::Dismiss{"t"}).
    template <class T>
    requires std::is_constructible_v<Value, T> &&(!std::is_same_v<std::decay_t<T>, MoveAction>)MoveAction(T action)
        : value(std::move(action)) {} // NOLINT(google-explicit-constructor)

    bool operator==(const MoveAction&) const = default;
};

struct MoveLifecycle {
    MoveLifecycle() = delete;

    // The move's own content as revision one: id "<move id>#prepared", label
    // "Prepared", at the preparation time, no reason and no claims (those stay
    // on the move).
    static Revision baseRevision(const PreparedMove& move);
    // One base revision, open, undelivered; a single `prepared` event at the
    // preparation time only when the preparation is ready.
    static MoveState initial(const PreparedMove& move, Preparation preparation);
    // An ineffective action returns the state untouched (no event, no trim);
    // an effective one appends one event and keeps the newest eventCap.
    static MoveState reduce(const MoveState& state, const MoveAction& action);
    // The text of the first line with exactly this id.
    static std::optional<std::string> lineText(std::string_view lineId, const Revision& revision);
};

} // namespace ostrel
