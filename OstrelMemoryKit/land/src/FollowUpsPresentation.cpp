// Screen order, person groups, status pills and labels of follow-up rows.
#include "OstrelMemoryKit/Land/FollowUpsPresentation.h"

#include <algorithm>
#include <unordered_map>

#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "OstrelMemoryKit/Foundations/ISODate.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

using P = FollowUpsPresentation;

void append(std::vector<FollowUpRow>& out, const std::vector<FollowUpRow>& rows) {
    out.insert(out.end(), rows.begin(), rows.end());
}

// The main sort rank: late 0, dated 1, undated 2, done 3. Moved and not-sure rows have no rank of
// their own and fall under 1 or 2 by their due day.
int bucket(const FollowUpRow& row) {
    if (P::isLate(row)) return 0;
    if (P::isDone(row)) return 3;
    return row.due ? 1 : 2;
}

// Reads a whole code point, not a byte, so names that start with a non-ASCII capital count too.
bool startsUppercase(std::string_view text) {
    return !text.empty() && platform::text::isUppercase(platform::text::codePointAt(text, 0).value);
}

} // namespace

int64_t P::PersonGroup::openCount() const {
    return static_cast<int64_t>(std::count_if(rows.begin(), rows.end(), P::isOpen));
}

// Everything that is not Done is open here, so not-sure rows count in openCount although openRows
// leaves them out.
bool P::isOpen(const FollowUpRow& row) { return !isDone(row); }
bool P::isLate(const FollowUpRow& row) { return std::holds_alternative<FollowUpRow::Late>(row.status); }
bool P::isDone(const FollowUpRow& row) { return std::holds_alternative<FollowUpRow::Done>(row.status); }

// Copies the five open sections in ledger order; not-sure and older rows are not part of it.
std::vector<FollowUpRow> P::openRows(const FollowUpsLedger& ledger) {
    std::vector<FollowUpRow> rows;
    for (const auto* section :
         {&ledger.youOweLate, &ledger.youOweLive, &ledger.owedLate, &ledger.owedLive, &ledger.changed})
        append(rows, *section);
    return rows;
}

// Open, then not-sure, then closed; `older` is left out, so rows cut by a section cap do not
// appear.
std::vector<FollowUpRow> P::allRows(const FollowUpsLedger& ledger) {
    std::vector<FollowUpRow> rows = openRows(ledger);
    append(rows, ledger.notSure);
    append(rows, ledger.closed);
    return rows;
}

// Counts the late sections as they stand after the merge, so repeats count once and rows moved to
// `older` not at all.
int64_t P::lateCount(const FollowUpsLedger& ledger) {
    return static_cast<int64_t>(ledger.youOweLate.size() + ledger.owedLate.size());
}

std::vector<FollowUpRow> P::byTime(std::vector<FollowUpRow> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const FollowUpRow& a, const FollowUpRow& b) {
        // A done row loses its pin; otherwise an important but finished item would stay above open
        // work.
        const bool pinnedA = a.important && !isDone(a);
        const bool pinnedB = b.important && !isDone(b);
        if (pinnedA != pinnedB) return pinnedA;
        const int bucketA = bucket(a);
        const int bucketB = bucket(b);
        if (bucketA != bucketB) return bucketA < bucketB;
        switch (bucketA) {
            case 0:
            // "9999" sorts after ordinary ISO days, so a row without a due day would come last
            // instead of failing.
            case 1: return a.due.value_or("9999") < b.due.value_or("9999");
            case 2: return a.said < b.said;
            default:
                // Bucket 3 is reached only when both rows are Done, so std::get cannot throw. The
                // order is reversed here: the latest confirmation comes first.
                return std::get<FollowUpRow::Done>(a.status).confirmedOn >
                       std::get<FollowUpRow::Done>(b.status).confirmedOn;
        }
    });
    return rows;
}

// Sorts by time first, so each group's rows are in that order and people with equally many open
// rows keep the order in which they first appear.
std::vector<P::PersonGroup> P::byPerson(const std::vector<FollowUpRow>& rows) {
    std::vector<PersonGroup> groups;
    std::unordered_map<std::string, size_t> groupOf;
    for (FollowUpRow& row : byTime(rows)) {
        // Rows without a key are grouped by their lower-cased name, so "Sales" and "sales" come
        // together.
        std::string key = row.whoKey.empty() ? platform::text::lowercased(row.who) : row.whoKey;
        // The key is passed as an lvalue and copied into the map, which is why the next line may
        // still move it into the group.
        const auto [slot, added] = groupOf.try_emplace(key, groups.size());
        if (added) groups.push_back({.who = {}, .whoKey = std::move(key), .rows = {}});
        groups[slot->second].rows.push_back(std::move(row));
    }
    for (PersonGroup& group : groups) {
        // The heading is the first name in the group that starts with a capital: with "sales team"
        // then "Sales team" the second is shown. If there is none, the first row's name is used.
        const auto shown = std::find_if(group.rows.begin(), group.rows.end(),
                                        [](const FollowUpRow& row) { return startsUppercase(row.who); });
        group.who = shown != group.rows.end() ? shown->who : group.rows.front().who;
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const PersonGroup& a, const PersonGroup& b) { return a.openCount() > b.openCount(); });
    return groups;
}

// The status goes before the due day. The late count was fixed at the merge and is not worked out
// again from `today`.
P::Pill P::statusPill(const FollowUpRow& row, std::string_view today) {
    if (const auto* late = std::get_if<FollowUpRow::Late>(&row.status)) return StatusPill::Late{lateBy(late->days)};
    if (isDone(row)) return StatusPill::Done{};
    if (const auto* moved = std::get_if<FollowUpRow::Renegotiated>(&row.status)) {
        if (moved->to) return StatusPill::Moved{dueLabel(*moved->to, today)};
        // Moved without a new day: the spoken wording is shown, or "no date" when there is none.
        return StatusPill::Moved{row.dueRaw.empty() ? std::string("no date") : row.dueRaw};
    }
    if (row.due) return StatusPill::Due{dueLabel(*row.due, today)};
    if (!row.dueRaw.empty()) return StatusPill::SaidAs{row.dueRaw};
    return StatusPill::NoDate{};
}

std::string P::text(const Pill& pill) {
    if (const auto* late = std::get_if<StatusPill::Late>(&pill)) return late->text;
    if (const auto* moved = std::get_if<StatusPill::Moved>(&pill)) return "Moved \u00B7 " + moved->text;
    if (const auto* due = std::get_if<StatusPill::Due>(&pill)) return "Due " + due->text;
    if (const auto* said = std::get_if<StatusPill::SaidAs>(&pill)) return said->text;
    if (std::holds_alternative<StatusPill::Done>(pill)) return "Done";
    return "No date";
}

std::string P::lateBy(int64_t days) { return days == 1 ? "1 day late" : std::to_string(days) + " days late"; }

// The arguments run from today to the day, the reverse of the lateness count, so the future is
// positive: 0 is today, 1 is tomorrow. Past days take the short form, and text that is not a date
// comes back unchanged.
std::string P::dueLabel(std::string_view day, std::string_view today) {
    const std::optional<int64_t> days = ISODate::days(today, day);
    if (!days) return std::string(day);
    if (*days == 0) return "today";
    if (*days == 1) return "tomorrow";
    return ISODate::shortForm(day, today);
}

std::string P::counterpart(const FollowUpRow& row) {
    return (row.direction == CommitmentDirection::userOwes ? "to " : "from ") + row.who;
}

// A not-sure row gets no label, so that the screen does not state who owes whom on doubtful
// evidence.
std::optional<std::string> P::directionLabel(const FollowUpRow& row) {
    if (std::holds_alternative<FollowUpRow::NotSure>(row.status)) return std::nullopt;
    return row.direction == CommitmentDirection::userOwes ? "You owe" : "Owed to you";
}

// Both key and name must be specific; a generic label in either one, or an empty key, means no
// avatar.
bool P::showsAvatar(const FollowUpRow& row) {
    if (row.whoKey.empty()) return false;
    if (row.whoKey.starts_with("name:") && EntityKeys::isGenericLabel(std::string_view(row.whoKey).substr(5)))
        return false;
    return !EntityKeys::isGenericLabel(row.who);
}

std::string P::sourceLabel(const FollowUpRow& row, std::string_view today) {
    return row.sourceTitle + " \u00B7 " + ISODate::monthDay(row.sourceDate, today);
}

// Only groups of two or more carry a recurrence, so the plural "times" fits.
std::optional<std::string> P::recurrenceLabel(const FollowUpRow& row, std::string_view today) {
    if (!row.recurrence) return std::nullopt;
    return "Came up " + std::to_string(row.recurrence->count) + " times since " +
           ISODate::monthDay(row.recurrence->firstSaid, today);
}

std::optional<std::string> P::speakerLabel(const FollowUpRow& row) {
    if (row.speaker.empty()) return std::nullopt;
    // An exact, case-sensitive match: "me" would be shown as it is.
    if (row.speaker == "Me") return "You";
    return row.speaker;
}

} // namespace ostrel
