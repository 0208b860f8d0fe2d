// Ask context reading: the read of one ask, the view's statement, material
// and scope, the scope test of one meeting, and the recent window's days.
#include "OstrelAnswerKit/AskContext.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "OstrelAnswerKit/SkillRequestReader.h"
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"
#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

namespace text = platform::text;

// Works out which meetings an ask should be answered from. context() reduces the window's state to
// a view context; read() splits the ask, lets a request that names something choose the material,
// and otherwise falls back to material() for that view. The view's wording, material and base
// scope share one precedence: a meeting or call page, then a selection, then a folder, then the
// place. Days are "yyyy-MM-dd" text compared as strings, and the UTC calendar here is used only to
// take such days apart and step through them.
const platform::Calendar& utcCalendar() {
    static const platform::Calendar calendar = platform::Calendar::utc();
    return calendar;
}

// Noon of the day in UTC, so stepping by days never crosses a day boundary.
std::optional<platform::Instant> readDay(std::string_view s) {
    std::vector<std::string> pieces;
    for (std::string& piece : text::split(s, "-")) {
        // Empty pieces are dropped before the count, so a stray leading or trailing dash does not
        // make a day unreadable.
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    if (pieces.size() != 3) return std::nullopt;
    std::optional<int> year = platform::parseInt(pieces[0]);
    std::optional<int> month = platform::parseInt(pieces[1]);
    std::optional<int> day = platform::parseInt(pieces[2]);
    if (!year || !month || !day) return std::nullopt;
    return utcCalendar().date(*year, *month, *day, 12);
}

// The zero padding is what makes string comparison follow date order: "2026-09-03" sorts before
// "2026-10-01". Three ints of up to 11 characters, two dashes and the terminator need 36 bytes,
// within the buffer's 48.
std::string dayText(const platform::DateComponents& c) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", c.year, c.month, c.day);
    return buffer;
}

bool isMeetingPage(AskPlace place) { return place == AskPlace::meeting || place == AskPlace::call; }

std::vector<std::string> idsOf(const std::vector<const AskMeeting*>& meetings) {
    std::vector<std::string> ids;
    ids.reserve(meetings.size());
    for (const AskMeeting* meeting : meetings) ids.push_back(meeting->id);
    return ids;
}

// Wording for the user-facing sentence, separate from rawValue: the actions place reads "Skills".
// statement() names meeting and call pages by their raw value and does not come here for them.
std::string placeLabel(AskPlace place) {
    switch (place) {
        case AskPlace::recent: return "Recent";
        case AskPlace::meetings: return "Meetings";
        case AskPlace::followups: return "Follow-ups";
        case AskPlace::actions: return "Skills";
        case AskPlace::meeting: return "meeting";
        case AskPlace::call: return "call";
    }
    return "Recent";
}

// The folder test shared by scopes and the view: the meeting's folder, with a
// placeholder file name, must hold the named folder's components in a run.
bool folderAdmits(const std::string& folder, const std::string& name) {
    // The unfiled name is a marker, not a path: it admits just the meetings that have no folder.
    if (name == AskContext::unfiledFolderName) return folder.empty();
    return !folder.empty() && AnswerScope::pathIsInFolder(folder + "/x", name);
}

} // namespace

// Filled from the names the request reader could not match; read() leaves that list empty when it
// falls back to the view.
std::optional<std::string> AskRead::saidBack() const {
    if (unmatched.empty()) return std::nullopt;
    return "No meetings on file match " + SkillRequestReader::orList(unmatched) + ".";
}

// The statement describes the view in every case, even when the request picks the material. Only a
// recognised command with a non-empty request is searched for names; a plain ask goes straight to
// the view's material.
AskRead AskContext::read(std::string_view ask, const AskViewContext& context, const std::vector<AskMeeting>& pool,
                         const AnswerScope& scope, const std::vector<std::string>& series, std::string_view userName,
                         const std::optional<std::string>& title, platform::Instant now,
                         const platform::Calendar& calendar) {
    AskRead result;
    std::optional<SkillRequestReader::Split> split = SkillRequestReader::split(ask);
    if (split) {
        result.command = split->command;
        result.request = split->request;
    } else {
        result.request = std::string(ask);
    }
    result.statement = statement(context, title);
    if (split && !split->request.empty()) {
        // Addresses, not copies: the pool may hold a whole folder's records.
        std::vector<const AskMeeting*> dated;
        for (const AskMeeting& meeting : pool) {
            // Meetings after today are held back, so a request cannot pick one that has yet to
            // take place.
            if (meeting.date <= context.today) dated.push_back(&meeting);
        }
        SkillRequestReader::Read read = SkillRequestReader::read(split->request, dated, userName, now, calendar);
        // Once the request names something, its result stands alone. The view's material is not
        // added, even if some names matched nothing; those stay in unmatched for saidBack().
        if (read.named()) {
            result.material = std::move(read.material);
            result.unmatched = std::move(read.unmatched);
            result.person = std::move(read.person);
            result.phrases = std::move(read.phrases);
            return result;
        }
    }
    result.material = material(context, pool, scope, series);
    return result;
}

// An open meeting outranks a call, and both outrank the tab. Folder and selection are carried over
// only in the Meetings tab, so a selection left there does not affect an ask made elsewhere.
AskViewContext AskContext::context(const AskViewInput& input) {
    AskViewContext out;
    if (input.meeting) {
        out.place = AskPlace::meeting;
        out.meetingID = input.meeting->id;
        out.meetingDate = input.meeting->date;
    } else if (input.call) {
        out.place = AskPlace::call;
        out.meetingID = input.call->meetingID;
        out.meetingDate = input.call->date;
    } else if (input.tab == AskTab::meetings) {
        out.place = AskPlace::meetings;
        out.folder = input.folder;
        // An empty selection stays absent, so it does not read as a choice of no meetings.
        if (!input.selection.empty()) out.selectedMeetingIDs = input.selection;
    } else {
        switch (input.tab) {
            case AskTab::followups: out.place = AskPlace::followups; break;
            case AskTab::actions: out.place = AskPlace::actions; break;
            // Settings has no place of its own and counts as Recent.
            default: out.place = AskPlace::recent; break;
        }
    }
    if (!input.filters.empty()) out.filters = input.filters;
    out.today = input.today;
    return out;
}

// Uses the same precedence as material(), so the sentence and the meetings agree. On a meeting
// page it gives, for example, "The user is on the meeting page for 'Standup' (Sep 11). Answer from
// it first." Filters are appended whatever the place.
std::string AskContext::statement(const AskViewContext& context, const std::optional<std::string>& title) {
    std::string datePart = context.meetingDate ? " (" + shortDate(*context.meetingDate) + ")" : "";
    std::string filterPart;
    if (context.filters && !context.filters->empty())
        filterPart = " Filters: " + text::join(*context.filters, ", ") + ".";
    std::string sentence;
    if (isMeetingPage(context.place)) {
        sentence = "The user is on the " + std::string(rawValue(context.place)) + " page for '" +
                   title.value_or("this meeting") + "'" + datePart + ". Answer from it first.";
    } else if (context.selectedMeetingIDs && !context.selectedMeetingIDs->empty()) {
        size_t count = context.selectedMeetingIDs->size();
        sentence = "The user has " + std::to_string(count) + " meeting" + (count == 1 ? "" : "s") +
                   " selected in Meetings. Answer from those.";
    } else if (context.folder && !context.folder->empty()) {
        sentence = "The user is on the " + *context.folder + " folder in Meetings. Prefer the last two weeks.";
    } else {
        sentence = "The user is on " + placeLabel(context.place) + ". Prefer the last two weeks.";
    }
    return sentence + filterPart;
}

// Returns ids in the order they should be used. Pages give the meeting and its series, a selection
// gives just the selected meetings, a narrowed scope gives what it admits, and an open scope gives
// recent meetings.
std::vector<std::string> AskContext::material(const AskViewContext& context, const std::vector<AskMeeting>& pool,
                                              const AnswerScope& scope, const std::vector<std::string>& series) {
    if (isMeetingPage(context.place)) {
        if (!context.meetingID) return series;
        std::vector<std::string> ids{*context.meetingID};
        for (const std::string& id : series) {
            // The open meeting goes first and is not repeated: with "b" open and the series a, b,
            // c the result is b, a, c.
            if (id != *context.meetingID) ids.push_back(id);
        }
        return ids;
    }
    // Everything below relies on this order: the last-N limit in apply() and the newest few at the
    // end both take from the front.
    const std::vector<const AskMeeting*> sorted = AskMeeting::newestFirst(AskMeeting::pointersTo(pool));
    if (context.selectedMeetingIDs && !context.selectedMeetingIDs->empty()) {
        // The set only tests membership. The result follows the pool's newest-first order, and
        // selected ids not found in the pool drop out.
        const std::set<std::string> selected(context.selectedMeetingIDs->begin(), context.selectedMeetingIDs->end());
        std::vector<std::string> ids;
        for (const AskMeeting* meeting : sorted) {
            if (selected.count(meeting->id) > 0) ids.push_back(meeting->id);
        }
        return ids;
    }
    // A narrowed scope is taken at its word: the view's folder and the cut at today are not
    // applied to it.
    if (!scope.isAll()) return idsOf(apply(scope, sorted));

    std::vector<const AskMeeting*> kept;
    for (const AskMeeting* meeting : sorted) {
        if (inFolder(*meeting, context.folder) && meeting->date <= context.today) kept.push_back(meeting);
    }
    const std::string since = recentSince(context.today);
    std::vector<std::string> recent;
    for (const AskMeeting* meeting : kept) {
        if (meeting->date >= since) recent.push_back(meeting->id);
    }
    // Too few recent meetings widen the answer to the newest ones of any age. If enoughRecent were
    // 5, three recent among nine kept would give the five newest, those three included.
    if (static_cast<int64_t>(recent.size()) >= enoughRecent) return recent;
    std::vector<std::string> newest;
    for (size_t i = 0; i < kept.size() && static_cast<int64_t>(i) < enoughRecent; ++i) newest.push_back(kept[i]->id);
    return newest;
}

// Turns the view into a scope: ids for a page or a selection, a path for a folder. A page without
// ids and a plain place leave the scope without limits.
AnswerScope AskContext::baseScope(const AskViewContext& context, const std::vector<std::string>& series) {
    AnswerScope scope;
    if (isMeetingPage(context.place)) {
        if (context.meetingID) {
            std::set<std::string> ids(series.begin(), series.end());
            ids.insert(*context.meetingID);
            scope.meetingIDs = std::move(ids);
        } else if (!series.empty()) {
            scope.meetingIDs = std::set<std::string>(series.begin(), series.end());
        }
    } else if (context.selectedMeetingIDs && !context.selectedMeetingIDs->empty()) {
        scope.meetingIDs =
            std::set<std::string>(context.selectedMeetingIDs->begin(), context.selectedMeetingIDs->end());
    } else if (context.folder && !context.folder->empty() && *context.folder != unfiledFolderName) {
        scope.folder = *context.folder;
    }
    return scope;
}

// Each limit must hold, and an absent or empty text sets no limit. An empty id set is different:
// it is present and admits nothing. lastN is not tested here, because it depends on how many
// meetings were kept before this one; apply() handles it.
bool AskContext::admits(const AnswerScope& scope, const AskMeeting& meeting) {
    if (scope.meetingIDs && scope.meetingIDs->count(meeting.id) == 0) return false;
    if (scope.participant && !scope.participant->empty()) {
        bool named = std::any_of(meeting.participants.begin(), meeting.participants.end(), [&](const std::string& p) {
            return RankedTranscriptSearch::termMatches(p, *scope.participant);
        });
        if (!named) return false;
    }
    if (scope.folder && !scope.folder->empty() && !folderAdmits(meeting.folder, *scope.folder)) return false;
    // Both ends are inclusive: a start of "2026-09-01" admits a meeting held on that day.
    if (scope.dateFrom && !scope.dateFrom->empty() && meeting.date < *scope.dateFrom) return false;
    if (scope.dateTo && !scope.dateTo->empty() && meeting.date > *scope.dateTo) return false;
    return true;
}

std::vector<AskMeeting> AskContext::apply(const AnswerScope& scope, const std::vector<AskMeeting>& meetings) {
    if (scope.isAll()) return meetings;
    std::vector<AskMeeting> kept;
    // Filtering works on pointers into the caller's list, so only the kept meetings are copied.
    for (const AskMeeting* meeting : apply(scope, AskMeeting::pointersTo(meetings))) kept.push_back(*meeting);
    return kept;
}

std::vector<const AskMeeting*> AskContext::apply(const AnswerScope& scope,
                                                 const std::vector<const AskMeeting*>& meetings) {
    if (scope.isAll()) return meetings;
    std::vector<const AskMeeting*> kept;
    for (const AskMeeting* meeting : meetings) {
        // Counts kept meetings, not visited ones, so a last-3 limit with a participant gives the
        // first three that match. The input must already be newest first, and a limit of 0 keeps
        // nothing.
        if (scope.lastN && static_cast<int64_t>(kept.size()) >= *scope.lastN) break;
        if (admits(scope, *meeting)) kept.push_back(meeting);
    }
    return kept;
}

// No folder means no limit, so unfiled meetings pass as well, unlike under a named folder.
bool AskContext::inFolder(const AskMeeting& meeting, const std::optional<std::string>& folder) {
    if (!folder || folder->empty()) return true;
    return folderAdmits(meeting.folder, *folder);
}

// Walks back from the given day, which itself counts if it is a weekday, and returns the day on
// which the count reaches recentWeekdays. With ten, Friday 2026-09-11 counts back through Monday
// the 7th as the fifth and ends at Monday 2026-08-31.
std::string AskContext::recentSince(std::string_view day) {
    std::optional<platform::Instant> at = readDay(day);
    // An unreadable day comes back unchanged, as it does if the walk runs out, so material() still
    // has a text to compare with.
    if (!at) return std::string(day);
    const platform::Calendar& calendar = utcCalendar();
    platform::Instant cursor = *at;
    int64_t weekdays = 0;
    // Ten weekdays lie within fourteen days; the bound only guards against a
    // calendar that stops moving at the edge of its range.
    for (int step = 0; step < 28; ++step) {
        platform::DateComponents c = calendar.components(cursor);
        // Weekdays 1 and 7 are Sunday and Saturday. The increment comes last in the condition so
        // that weekend days do not raise the count.
        if (c.weekday != 1 && c.weekday != 7 && ++weekdays == recentWeekdays) return dayText(c);
        cursor = calendar.addingDays(cursor, -1);
    }
    return std::string(day);
}

// "2026-09-11" becomes "Sep 11", with no leading zero on the day. A text that cannot be read as a
// day is shown as it stands.
std::string AskContext::shortDate(std::string_view day) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::optional<platform::Instant> at = readDay(day);
    if (!at) return std::string(day);
    platform::DateComponents c = utcCalendar().components(*at);
    // Keeps the index within the twelve names.
    if (c.month < 1 || c.month > 12) return std::string(day);
    return std::string(months[c.month - 1]) + " " + std::to_string(c.day);
}

// Uses the caller's calendar rather than UTC, so the same instant near midnight can give different
// days in different time zones.
std::string AskContext::day(platform::Instant instant, const platform::Calendar& calendar) {
    return dayText(calendar.components(instant));
}

} // namespace ostrel
