// The follow-ups merge: corrections, the commitment pass, the open, not-sure
// and closed passes, and the orders and caps of the sections.
#include "OstrelMemoryKit/Land/FollowUpsMerger.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "OstrelMemoryKit/Foundations/ISODate.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

using detail = FollowUpsMerger::detail;

namespace {

using Rows = std::vector<FollowUpRow>;

// One resolution seen for a commitment id, with the meeting it came from.
struct Res {
    LandResolution::Status status = LandResolution::Status::done;
    std::string quote;
    std::optional<std::string> newDue;
    std::string date;
    std::string title;
    std::string meetingKey;
};

// Only keys that start with "name:" can be generic; the 5 skips that prefix, so the label test
// sees the bare name.
bool hasGenericName(std::string_view key) {
    return key.starts_with("name:") && EntityKeys::isGenericLabel(key.substr(5));
}

bool isLate(const FollowUpRow& row) { return std::holds_alternative<FollowUpRow::Late>(row.status); }

// A day that cannot be read (or an unreadable today) is never within the window.
bool withinClosedWindow(std::string_view day, std::string_view today) {
    // The count runs from `day` to `today`, so a day in the future gives a negative number and
    // passes as within the window.
    const std::optional<int64_t> days = ISODate::days(day, today);
    return days && *days <= FollowUpsMerger::closedWindowDays;
}

// Returns a reference so that callers push into the ledger itself. Every direction but userOwes
// goes to the owed sections, which works because takeCommitment has already refused `other`.
Rows& openSection(FollowUpsLedger& ledger, const FollowUpRow& row, bool late) {
    if (row.direction == CommitmentDirection::userOwes) return late ? ledger.youOweLate : ledger.youOweLive;
    return late ? ledger.owedLate : ledger.owedLive;
}

// The ids a correction may name this commitment by: one per key of the person,
// the commitment's own key first, without repeats.
std::vector<std::string> candidateIDs(std::string_view meetingKey, std::string_view what, const std::string& ownKey,
                                      const std::string& canonical, const PersonAliases& aliases) {
    // The order matters: firstRecorded stops at the first hit, so a correction under the
    // commitment's own key wins over one under another key of the same person.
    std::vector<std::string> keys{ownKey};
    for (std::string& key : aliases.aliases(canonical)) keys.push_back(std::move(key));
    std::vector<std::string> ids;
    for (const std::string& key : keys) {
        std::string id = CommitmentID::make(meetingKey, what, key);
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
    }
    return ids;
}

// The order of `ids` decides, not the order in which corrections were given. The result points
// into the map, so it is good only while the map lives; null means that no id was recorded.
template <typename Map>
const typename Map::mapped_type* firstRecorded(const Map& map, const std::vector<std::string>& ids) {
    for (const std::string& id : ids)
        if (const auto found = map.find(id); found != map.end()) return &found->second;
    return nullptr;
}

} // namespace

// The longest overdue comes first: 10 days late sorts before 3. The sections sorted with this hold
// only Late rows, so the fallback to `said` does not come into play there.
bool detail::lateOrder(const FollowUpRow& a, const FollowUpRow& b) {
    const auto* lateA = std::get_if<FollowUpRow::Late>(&a.status);
    const auto* lateB = std::get_if<FollowUpRow::Late>(&b.status);
    if (lateA && lateB) return lateA->days > lateB->days;
    return a.said < b.said;
}

// Rows with a due day come before rows without one, then the earlier day, then the one said first.
// Days are compared as text, which matches calendar order only for ISO dates.
bool detail::dueOrder(const FollowUpRow& a, const FollowUpRow& b) {
    if (a.due.has_value() != b.due.has_value()) return a.due.has_value();
    if (a.due && *a.due != *b.due) return *a.due < *b.due;
    return a.said < b.said;
}

bool detail::newestSaidOrder(const FollowUpRow& a, const FollowUpRow& b) { return a.said > b.said; }

// The latest confirmation comes first. The closed section holds only Done rows, because placeRow
// sets that status before it pushes there.
bool detail::closedOrder(const FollowUpRow& a, const FollowUpRow& b) {
    const auto* doneA = std::get_if<FollowUpRow::Done>(&a.status);
    const auto* doneB = std::get_if<FollowUpRow::Done>(&b.status);
    if (doneA && doneB) return doneA->confirmedOn > doneB->confirmedOn;
    return a.said > b.said;
}

bool detail::olderOrder(const FollowUpRow& a, const FollowUpRow& b) { return a.lastTouched() > b.lastTouched(); }

// The newest mention leads, and the id settles ties, so the row that stands for a group does not
// depend on the input order.
bool detail::recurrenceOrder(const FollowUpRow& a, const FollowUpRow& b) {
    if (a.said != b.said) return a.said > b.said;
    return a.id < b.id;
}

// Folds rows with the same direction, person and wording into the newest one, which keeps its own
// status, due day and id. Rows that cannot be grouped come out first in their input order, then
// one row per group in order of first appearance; callers that need another order must sort
// afterwards.
Rows detail::collapseRecurrences(Rows rows) {
    Rows passed;
    std::vector<Rows> groups;
    std::unordered_map<std::string, size_t> groupOf;
    for (FollowUpRow& row : rows) {
        // The original wording is preferred, so a reword correction on one mention does not split
        // it from the others.
        const std::string normalized = CommitmentID::normalize(row.whatRaw.empty() ? row.what : row.whatRaw);
        // Without a known person or any usable wording, equal keys would not show that two rows
        // are the same promise, so such rows pass through unmerged.
        if (row.whoKey.empty() || hasGenericName(row.whoKey) || normalized.empty()) {
            passed.push_back(std::move(row));
            continue;
        }
        // The unit separator keeps the parts apart, so that text moving from one part to its
        // neighbour cannot give the same key.
        std::string key = std::string(rawValue(row.direction)) + '\x1F' + platform::text::lowercased(row.whoKey) +
                          '\x1F' + normalized;
        // The map holds indexes, not references, because `groups` may reallocate as it grows. The
        // size passed in is the index the new group gets on the next line.
        const auto [slot, added] = groupOf.try_emplace(std::move(key), groups.size());
        if (added) groups.emplace_back();
        groups[slot->second].push_back(std::move(row));
    }
    for (Rows& group : groups) {
        std::stable_sort(group.begin(), group.end(), detail::recurrenceOrder);
        if (group.size() == 1) {
            passed.push_back(std::move(group.front()));
            continue;
        }
        // For mentions said on 2024-01-05, 2024-01-12 and 2024-01-19 the front is the one of the
        // 19th; the count becomes 3 and firstSaid ends as 2024-01-05. A group of one never gets
        // here, so a recurrence counts at least 2.
        FollowUpRow::Recurrence recurrence{static_cast<int64_t>(group.size()), group.front().said, {}};
        for (const FollowUpRow& member : group) {
            recurrence.firstSaid = std::min(recurrence.firstSaid, member.said);
            // The ids include that of the surviving row, listed first because the group is already
            // sorted.
            recurrence.memberIDs.push_back(member.id);
        }
        group.front().recurrence = std::move(recurrence);
        passed.push_back(std::move(group.front()));
    }
    return passed;
}

// Sorting comes before the cut, so what goes beyond the cap is the tail under `order`. With a cap
// of 5 and 7 rows, the last two are appended to `older` and nothing is lost.
Rows detail::settle(Rows section, Order order, size_t cap, Rows& older) {
    std::stable_sort(section.begin(), section.end(), order);
    if (section.size() > cap) {
        std::move(section.begin() + static_cast<std::ptrdiff_t>(cap), section.end(), std::back_inserter(older));
        // Removes the moved-from rows that the line above leaves behind in the tail.
        section.resize(cap);
    }
    return section;
}

// A row due today or later is never older, however long ago it was mentioned. An overdue or
// undated row is judged by the day it was last touched, and exactly olderAfterDays is not yet
// enough.
bool FollowUpsMerger::isOlder(const FollowUpRow& row, std::string_view today) {
    if (row.due && !(*row.due < today)) return false;
    const std::optional<int64_t> days = ISODate::days(row.lastTouched(), today);
    // An unreadable day keeps the row in its section instead of moving it to `older`.
    return days && *days > olderAfterDays;
}

namespace {

// The corrections by what they do to the merge; a later done day or reword
// of an id replaces an earlier one.
struct CorrectionIndex {
    std::unordered_set<std::string> dropped, important;
    std::unordered_map<std::string, std::string> doneDays, rewords;
};

CorrectionIndex readCorrections(const std::vector<Correction>& corrections) {
    CorrectionIndex index;
    for (const Correction& c : corrections) {
        switch (c.kind) {
            case Correction::Kind::notACommitment: index.dropped.insert(c.id); break;
            // Assignment, not insert, is what lets the later correction replace the earlier one;
            // the same holds for rewords.
            case Correction::Kind::done: index.doneDays[c.id] = c.on; break;
            case Correction::Kind::reword: index.rewords[c.id] = c.what; break;
            case Correction::Kind::important: index.important.insert(c.id); break;
            // These kinds do not change the merge through this index. They are listed one by one,
            // without a default, so that a compiler can warn when a new kind is added.
            case Correction::Kind::alias:
            case Correction::Kind::Not:
            case Correction::Kind::isPrivate: break;
        }
    }
    return index;
}

using Resolutions = std::unordered_map<std::string, std::vector<Res>>;

// Groups resolutions by commitment id in the order the sidecars were given, not by date;
// laterResolutions filters and sorts them afterwards.
Resolutions collectResolutions(const std::vector<LandSidecar>& sidecars) {
    Resolutions resolutions;
    for (const LandSidecar& sidecar : sidecars)
        for (const LandResolution& r : sidecar.output.resolutions)
            resolutions[r.id].push_back({r.status, r.quote, r.newDue, sidecar.date, sidecar.title, sidecar.meetingKey});
    return resolutions;
}

// Sorts pointers, so the sidecars are not copied and must outlive the result. Oldest meeting
// first, then the earlier landing, which settles which duplicate wins in commitmentPass.
std::vector<const LandSidecar*> inSidecarOrder(const std::vector<LandSidecar>& sidecars) {
    std::vector<const LandSidecar*> ordered;
    ordered.reserve(sidecars.size());
    for (const LandSidecar& sidecar : sidecars) ordered.push_back(&sidecar);
    std::stable_sort(ordered.begin(), ordered.end(), [](const LandSidecar* a, const LandSidecar* b) {
        if (a->date != b->date) return a->date < b->date;
        return a->landedAt < b->landedAt;
    });
    return ordered;
}

// A commitment made into a row, with what its placement still needs.
struct TakenCommitment {
    FollowUpRow row;
    // Points into CorrectionIndex::doneDays, so the index must outlive this value; null when no
    // correction marks the commitment done.
    const std::string* doneDay;
    bool unsure;
};

// The row of one commitment, unplaced; nothing for a commitment about
// neither side, one a correction drops, or one whose id is already taken.
std::optional<TakenCommitment> takeCommitment(const LandSidecar& sidecar, const LandCommitment& c,
                                              const CorrectionIndex& corrections, const PersonAliases& aliases,
                                              std::unordered_set<std::string>& taken) {
    if (c.direction == CommitmentDirection::other) return std::nullopt;
    const std::string canonical = aliases.canonical(c.whoKey);
    // The id is built on the canonical key, so mentions of one person under several keys get the
    // same id within a meeting.
    std::string id = CommitmentID::make(sidecar.meetingKey, c.what, canonical);
    const std::vector<std::string> candidates = candidateIDs(sidecar.meetingKey, c.what, c.whoKey, canonical, aliases);
    // All candidates are tested, since the correction may have been recorded under a key that was
    // not canonical at this point in the aliases.
    if (std::any_of(candidates.begin(), candidates.end(),
                    [&](const std::string& candidate) { return corrections.dropped.contains(candidate); }))
        return std::nullopt;
    // Runs after the drop test, so a dropped commitment does not take up the id.
    if (!taken.insert(id).second) return std::nullopt;

    const std::string* doneDay = firstRecorded(corrections.doneDays, candidates);
    const std::string* reworded = firstRecorded(corrections.rewords, candidates);
    const std::optional<std::string> display = aliases.display(canonical);
    std::string who = display && !display->empty() ? *display : c.who;
    // Computed before `who` is moved into the row below; afterwards the label test would read a
    // moved-from string. The display name is tested too, because a specific key can still come
    // with a generic label.
    const bool unsure = c.certainty == Certainty::read || hasGenericName(canonical) || canonical.empty() ||
                        EntityKeys::isGenericLabel(who);

    FollowUpRow row{
        .id = std::move(id),
        .direction = c.direction,
        .what = reworded ? *reworded : c.what,
        .who = std::move(who),
        .whoKey = canonical,
        .said = sidecar.date,
        .dueRaw = c.dueRaw,
        .due = c.due,
        .quote = c.quote,
        .certainty = c.certainty,
        .sourceTitle = sidecar.title,
        .sourceDate = sidecar.date,
        .meetingKey = sidecar.meetingKey,
        .speaker = c.speaker,
        .whatRaw = c.what,
        .important =
            std::any_of(candidates.begin(), candidates.end(),
                        [&](const std::string& candidate) { return corrections.important.contains(candidate); }),
    };
    return TakenCommitment{std::move(row), doneDay, unsure};
}

// Only later meetings can resolve a commitment, and only under its own id.
std::vector<const Res*> laterResolutions(const Resolutions& resolutions, const std::string& id,
                                         const LandSidecar& sidecar) {
    // Another meeting on the same day counts as later, since dates have no finer order here; the
    // commitment's own meeting is left out by its key.
    std::vector<const Res*> later;
    if (const auto found = resolutions.find(id); found != resolutions.end())
        for (const Res& r : found->second)
            if (r.meetingKey != sidecar.meetingKey && r.date >= sidecar.date) later.push_back(&r);
    // The stable sort keeps the given sidecar order within a day, so the last one there is the one
    // placeRow ends up using.
    std::stable_sort(later.begin(), later.end(), [](const Res* a, const Res* b) { return a->date < b->date; });
    return later;
}

// The first rule that applies: done by correction, unsure, resolved, late,
// else live. A row closed too long ago is left out of the ledger.
void placeRow(TakenCommitment taken, const LandCommitment& c, const LandSidecar& sidecar,
              const Resolutions& resolutions, std::string_view today, FollowUpsLedger& ledger) {
    FollowUpRow& row = taken.row;
    // Comes before the unsure test, so a correction closes even a row whose person or certainty is
    // doubtful.
    if (taken.doneDay) {
        if (!withinClosedWindow(*taken.doneDay, today)) return;
        row.status = FollowUpRow::Done{*taken.doneDay, "", std::string(FollowUpRow::markedByYou)};
        ledger.closed.push_back(std::move(row));
        return;
    }
    if (taken.unsure) {
        row.status = FollowUpRow::NotSure{};
        ledger.notSure.push_back(std::move(row));
        return;
    }

    const Res* lastDone = nullptr;
    const Res* lastMoved = nullptr;
    // Each step overwrites the pointer, so the latest of each kind remains. The two are kept apart
    // because done outranks moved: done on 2024-03-01 and moved on 2024-03-05 still closes the
    // row.
    for (const Res* r : laterResolutions(resolutions, row.id, sidecar))
        (r->status == LandResolution::Status::done ? lastDone : lastMoved) = r;

    if (lastDone) {
        if (!withinClosedWindow(lastDone->date, today)) return;
        row.status = FollowUpRow::Done{lastDone->date, lastDone->quote, lastDone->title};
        ledger.closed.push_back(std::move(row));
    } else if (lastMoved) {
        // The status keeps the original day beside the new one. Such a row is not tested for
        // lateness, so it stays in `changed` even when its new day has passed.
        row.status = FollowUpRow::Renegotiated{c.due, lastMoved->newDue, lastMoved->title, lastMoved->date};
        // Without a new day the row keeps its first due day.
        if (lastMoved->newDue) row.due = lastMoved->newDue;
        // Due yesterday gives 1 and is late; due today gives 0 and stays live. A missing or
        // unreadable day gives no number and also stays live.
        ledger.changed.push_back(std::move(row));
    } else if (const std::optional<int64_t> late = c.due ? ISODate::days(*c.due, today) : std::nullopt;
               late && *late >= 1) {
        row.status = FollowUpRow::Late{*late};
        openSection(ledger, row, true).push_back(std::move(row));
    } else {
        openSection(ledger, row, false).push_back(std::move(row));
    }
}

// Every commitment of every sidecar, in sidecar order; of a commitment found
// in several sidecars the first wins.
void commitmentPass(const std::vector<LandSidecar>& sidecars, const CorrectionIndex& corrections,
                    const Resolutions& resolutions, std::string_view today, const PersonAliases& aliases,
                    FollowUpsLedger& ledger) {
    // Shared by all the sidecars; one set per sidecar would let the same commitment in twice.
    std::unordered_set<std::string> taken;
    for (const LandSidecar* sidecar : inSidecarOrder(sidecars)) {
        for (const LandCommitment& c : sidecar->output.commitments) {
            if (auto row = takeCommitment(*sidecar, c, corrections, aliases, taken))
                placeRow(std::move(*row), c, *sidecar, resolutions, today, ledger);
        }
    }
}

// The five open sections folded together and handed out again, then
// settled under their orders and caps.
void openPass(FollowUpsLedger& ledger, std::string_view today) {
    // Sections are merged before grouping because one promise may be late from one meeting and
    // live or moved from another; grouping each section alone would leave both.
    Rows open;
    for (Rows* section :
         {&ledger.youOweLate, &ledger.youOweLive, &ledger.owedLate, &ledger.owedLive, &ledger.changed}) {
        std::move(section->begin(), section->end(), std::back_inserter(open));
        // The moved-from rows must go before the sections are filled again.
        section->clear();
    }
    // Placement follows the surviving newest row: if an old mention is late and the newest is
    // live, the group goes to the live section.
    for (FollowUpRow& row : detail::collapseRecurrences(std::move(open))) {
        if (FollowUpsMerger::isOlder(row, today))
            ledger.older.push_back(std::move(row));
        else if (std::holds_alternative<FollowUpRow::Renegotiated>(row.status))
            ledger.changed.push_back(std::move(row));
        else
            openSection(ledger, row, isLate(row)).push_back(std::move(row));
    }
    const size_t cap = FollowUpsMerger::sectionCap;
    // Each call may append its overflow to `older`, which stays unsorted until the end of merge.
    ledger.youOweLate = detail::settle(std::move(ledger.youOweLate), detail::lateOrder, cap, ledger.older);
    ledger.owedLate = detail::settle(std::move(ledger.owedLate), detail::lateOrder, cap, ledger.older);
    ledger.youOweLive = detail::settle(std::move(ledger.youOweLive), detail::dueOrder, cap, ledger.older);
    ledger.owedLive = detail::settle(std::move(ledger.owedLive), detail::dueOrder, cap, ledger.older);
    ledger.changed = detail::settle(std::move(ledger.changed), detail::dueOrder, cap, ledger.older);
}

// Works as openPass does for a single section: group, move stale rows to `older`, then cap.
// Grouping first means a fresh mention keeps the whole group from counting as stale.
void notSurePass(FollowUpsLedger& ledger, std::string_view today) {
    Rows unsure;
    for (FollowUpRow& row : detail::collapseRecurrences(std::move(ledger.notSure))) {
        if (FollowUpsMerger::isOlder(row, today))
            ledger.older.push_back(std::move(row));
        else
            unsure.push_back(std::move(row));
    }
    ledger.notSure =
        detail::settle(std::move(unsure), detail::newestSaidOrder, FollowUpsMerger::notSureCap, ledger.older);
}

// No cap on the closed rows, and none of them moves to `older`.
void closedPass(FollowUpsLedger& ledger) {
    ledger.closed = detail::collapseRecurrences(std::move(ledger.closed));
    std::stable_sort(ledger.closed.begin(), ledger.closed.end(), detail::closedOrder);
}

} // namespace

// The order of the passes is fixed. commitmentPass fills the sections, the next three regroup
// them, and `older` is sorted last because the open and not-sure passes both append to it.
FollowUpsLedger FollowUpsMerger::merge(const std::vector<LandSidecar>& sidecars,
                                       const std::vector<Correction>& corrections, std::string_view today,
                                       const PersonAliases& aliases) {
    const CorrectionIndex index = readCorrections(corrections);

    FollowUpsLedger ledger;
    // Counts every sidecar given, including those that yield no row.
    ledger.meetingsRead = static_cast<int64_t>(sidecars.size());
    // Takes the ids dropped by corrections; takeCommitment makes no rows for them, so this is
    // where the ledger still carries them.
    ledger.pinnedIDs.insert(index.dropped.begin(), index.dropped.end());
    ledger.today = std::string(today);

    // The rows in flight point into `index` and the resolutions. Both live through this call, and
    // the finished ledger holds copies only.
    commitmentPass(sidecars, index, collectResolutions(sidecars), today, aliases, ledger);
    openPass(ledger, today);
    notSurePass(ledger, today);
    closedPass(ledger);
    std::stable_sort(ledger.older.begin(), ledger.older.end(), detail::olderOrder);
    return ledger;
}

} // namespace ostrel
