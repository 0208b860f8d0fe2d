/*
 * Moves a `MoveState` forward one action at a time, leaving the state it was given untouched.
 * `initial` builds the first state around one base revision; after that, `reduce` copies a state,
 * lets `applyAction` change the copy, and logs the change as an event. An ineffective action
 * returns the old state with no event. Actions only append revisions, so `current` and `candidate`
 * can refer to them by index. The user's edits stay apart from the revisions, keyed by line id, so
 * they outlive a change of revision.
 */
#include "OstrelMemoryKit/Moves/MoveLifecycle.h"

#include <type_traits>

#include "OstrelMemoryKit/Prepare/PrepareMapping.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

// With two revisions, 0 and 1 pass while -1 and 2 do not. With none, every index fails.
bool isIndex(int64_t index, const std::vector<Revision>& revisions) {
    return index >= 0 && static_cast<uint64_t>(index) < revisions.size();
}

// Call only after `isIndex` has accepted the index, since `operator[]` does no range check. The
// reference dies when a revision is appended.
const Revision& at(const std::vector<Revision>& revisions, int64_t index) {
    return revisions[static_cast<size_t>(index)];
}

// What the event will say about an action; `reduce` adds the time, which it takes from the action
// itself.
struct Step {
    MoveEventKind kind;
    std::optional<std::string> note{};
};

// The effect of one action on `state`, or nothing when it is ineffective.
std::optional<Step> applyAction(MoveState& state, const MoveAction::Value& action) {
    return std::visit(
        [&](const auto& a) -> std::optional<Step> {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, MoveAction::Edit>) {
                // An edit is measured against the current revision, not the candidate, so a line
                // id found only in the candidate is ineffective here.
                if (!isIndex(state.current, state.revisions)) return std::nullopt;
                const auto base = MoveLifecycle::lineText(a.lineId, at(state.revisions, state.current));
                if (!base) return std::nullopt;
                const std::string trimmed(text::trimWhitespaceAndNewlines(a.text));
                // Keeps `edits` down to real differences. If the revision says "Send it", typing "
                // Send it " trims to the same text and removes the edit, as does typing only
                // blanks. The event is logged either way.
                if (trimmed.empty() || trimmed == *base)
                    state.edits.erase(a.lineId);
                else
                    state.edits[a.lineId] = trimmed;
                // A conflict only means something beside an edit, so it goes when the edit goes.
                // An edit that is merely reworded keeps its conflict.
                if (!state.edits.contains(a.lineId)) state.conflicts.erase(a.lineId);
                return Step{MoveEventKind::edited, a.lineId};
            } else if constexpr (std::is_same_v<A, MoveAction::Copied>) {
                state.delivery = Delivery::copied();
                state.copiedAt = a.at;
                return Step{MoveEventKind::copied};
            } else if constexpr (std::is_same_v<A, MoveAction::CopyFailed>) {
                state.delivery = Delivery::copyFailed();
                return Step{MoveEventKind::copyFailed};
            } else if constexpr (std::is_same_v<A, MoveAction::Regenerate>) {
                // A dismissed move takes no regenerated revision, whereas `Revise` below still
                // works on it.
                if (state.dismissed) return std::nullopt;
                // Taken before the append, so it is the index the new revision will get: with two
                // revisions stored, the new one is 2.
                const auto index = static_cast<int64_t>(state.revisions.size());
                state.revisions.push_back(a.revision);
                // With no edits there is nothing to lose, so the new revision takes over at once
                // and an older candidate is dropped. With edits it waits as the candidate until
                // `Adopt` or `KeepMine`.
                if (state.edits.empty()) {
                    state.current = index;
                    state.candidate.reset();
                    return Step{MoveEventKind::regenerated};
                }
                state.candidate = index;
                return Step{MoveEventKind::regenerated, "waiting"};
            } else if constexpr (std::is_same_v<A, MoveAction::Revise>) {
                // Waits as the candidate even when there are no edits, unlike `Regenerate`. It
                // replaces an earlier candidate's index, but that revision stays in the list.
                state.candidate = static_cast<int64_t>(state.revisions.size());
                state.revisions.push_back(a.revision);
                // Only a revision that carries claims brings a dismissed move back; one without
                // claims is stored and the move stays dismissed.
                if (state.dismissed && !a.revision.claims.empty()) state.dismissed = false;
                return Step{MoveEventKind::revised, a.revision.label};
            } else if constexpr (std::is_same_v<A, MoveAction::Adopt>) {
                // Both indexes are needed, because conflicts come from comparing the old revision
                // with the adopted one.
                if (!state.candidate || !isIndex(*state.candidate, state.revisions) ||
                    !isIndex(state.current, state.revisions))
                    return std::nullopt;
                // Both references stay valid through this branch because it adds no revision.
                const Revision& old = at(state.revisions, state.current);
                const Revision& adopted = at(state.revisions, *state.candidate);
                // Built afresh and swapped in below, so conflicts from an earlier adoption do not
                // linger.
                std::map<std::string, std::string> conflicts;
                for (const auto& [lineId, edit] : state.edits) {
                    const auto newText = MoveLifecycle::lineText(lineId, adopted);
                    // The adopted revision lacks this line, so there is no new text to offer. The
                    // edit itself stays in `edits`.
                    if (!newText) continue;
                    const auto oldText = MoveLifecycle::lineText(lineId, old);
                    // A conflict means the text under an edit changed, or the line is new. Old
                    // "A", new "B" and edit "C" store "B" as the conflict; old "A" and new "A"
                    // store none.
                    if (!oldText || *oldText != *newText) conflicts[lineId] = *newText;
                }
                std::string label = adopted.label;
                state.current = *state.candidate;
                state.candidate.reset();
                state.conflicts = std::move(conflicts);
                return Step{MoveEventKind::adopted, std::move(label)};
            } else if constexpr (std::is_same_v<A, MoveAction::KeepMine>) {
                if (!state.candidate) return std::nullopt;
                // Forgets only the index; the declined revision remains in `revisions`, so other
                // indexes keep their meaning.
                state.candidate.reset();
                return Step{MoveEventKind::kept};
            } else if constexpr (std::is_same_v<A, MoveAction::UseNewLine>) {
                // Edit and conflict go together, so the line falls back to the revision's text.
                // Erasing an absent key does nothing, yet the event is still logged.
                state.edits.erase(a.lineId);
                state.conflicts.erase(a.lineId);
                return Step{MoveEventKind::usedNewLine, a.lineId};
            } else if constexpr (std::is_same_v<A, MoveAction::Dismiss>) {
                state.dismissed = true;
                return Step{MoveEventKind::dismissed};
            } else if constexpr (std::is_same_v<A, MoveAction::Restore>) {
                state.dismissed = false;
                return Step{MoveEventKind::restored};
            } else if constexpr (std::is_same_v<A, MoveAction::MarkDone>) {
                state.obligation = Obligation::done;
                state.doneBy = a.by;
                return Step{MoveEventKind::done, std::string(rawValue(a.by))};
            } else if constexpr (std::is_same_v<A, MoveAction::Reopen>) {
                state.obligation = Obligation::open;
                state.doneBy.reset();
                return Step{MoveEventKind::reopened};
            } else if constexpr (std::is_same_v<A, MoveAction::HandedOff>) {
                state.delivery = Delivery::handedOff(a.to);
                return Step{MoveEventKind::handedOff, a.to};
            } else if constexpr (std::is_same_v<A, MoveAction::Prepared>) {
                state.preparation = Preparation::ready;
                return Step{MoveEventKind::prepared};
            } else if constexpr (std::is_same_v<A, MoveAction::Fail>) {
                state.preparation = Preparation::failed;
                return Step{MoveEventKind::failed};
            } else if constexpr (std::is_same_v<A, MoveAction::Pause>) {
                state.preparation = Preparation::paused;
                return Step{MoveEventKind::paused};
            } else {
                // Stops the build when a new action type has no branch of its own, instead of
                // letting it pass as a retry.
                static_assert(std::is_same_v<A, MoveAction::Retry>);
                state.preparation = Preparation::preparing;
                return Step{MoveEventKind::retried};
            }
        },
        action);
}

} // namespace

// The id is derived from the move's, so "m1" gives "m1#prepared".
Revision MoveLifecycle::baseRevision(const PreparedMove& move) {
    Revision base = PrepareMapping::revision(move, move.id + "#prepared", "Prepared", move.preparedAt, std::nullopt);
    base.claims.clear(); // they stay on the move
    return base;
}

MoveState MoveLifecycle::initial(const PreparedMove& move, Preparation preparation) {
    MoveState state;
    state.moveId = move.id;
    state.preparation = preparation;
    state.revisions = {baseRevision(move)};
    // Only a move that starts out ready gets a first event; the other preparations start with an
    // empty log.
    if (preparation == Preparation::ready)
        state.events.push_back(MoveEvent{.at = move.preparedAt, .kind = MoveEventKind::prepared, .note = {}});
    return state;
}

MoveState MoveLifecycle::reduce(const MoveState& state, const MoveAction& action) {
    MoveState next = state;
    const auto step = applyAction(next, action.value);
    if (!step) return state;
    // Returns a reference into `action`, which outlives this call. Each action type needs an `at`
    // member for the visitor to compile.
    const std::string& at = std::visit([](const auto& a) -> const std::string& { return a.at; }, action.value);
    next.events.push_back(MoveEvent{.at = at, .kind = step->kind, .note = step->note});
    // Drops the oldest events, as many as exceed the cap. If the cap were 3, a log of 4 would lose
    // its first event.
    if (next.events.size() > MoveState::eventCap)
        next.events.erase(next.events.begin(),
                          next.events.begin() + static_cast<std::ptrdiff_t>(next.events.size() - MoveState::eventCap));
    return next;
}

// Returns the first match in block order. An absent line gives `nullopt`, which callers must keep
// apart from a line whose text is empty.
std::optional<std::string> MoveLifecycle::lineText(std::string_view lineId, const Revision& revision) {
    for (const MoveBlock& block : revision.blocks)
        for (const MoveLine& line : block.lines)
            if (line.id == lineId) return line.text;
    return std::nullopt;
}

} // namespace ostrel
