// English time phrases of a question: thirteen case-insensitive expressions
// (four looking ahead, nine looking back), tried in a fixed order so the first
// accepted phrase wins, with quoted text protected. Positions are UTF-16 code
// units of the question throughout, the unit the expressions report.
#include "OstrelMarkdownKit/TimeScopeParser.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Regex.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;
using platform::Calendar;
using platform::Instant;
using platform::Regex;
using platform::RegexMatch;
using platform::TextRange;

namespace {

using ScopeFunction = std::function<std::optional<AnswerScope>(const RegexMatch&, Instant, const Calendar&)>;
using HorizonFunction = std::function<std::optional<int64_t>(const RegexMatch&, Instant, const Calendar&)>;

// Pairs an expression with the function that turns its match into a value. A function that returns
// nullopt rejects the match, and the phrase then stays in the question.
template <class F>
struct Row {
    std::unique_ptr<Regex> regex; // null when the expression does not compile: the row is skipped
    F function;
};

template <class F>
Row<F> makeRow(const std::string& pattern, F function) {
    Row<F> row;
    try {
        // Matching ignores case, so the functions must lower-case a captured word before they
        // compare it or look it up.
        row.regex = std::make_unique<Regex>(pattern, Regex::Options{.caseInsensitive = true});
    } catch (const platform::RegexError&) {
        row.regex = nullptr;
    }
    row.function = std::move(function);
    return row;
}

// An empty text is not a number. Digits of other scripts are refused too, should the expression's
// digit class let them through.
bool isASCIIDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A count from a capture group: a table word, or 1 to 365 in the digits 0 to 9.
std::optional<int64_t> horizonNumber(std::string_view group, const std::unordered_map<std::string, int64_t>& table) {
    std::string lower = text::lowercased(group);
    if (auto found = table.find(lower); found != table.end()) return found->second;
    // At most three digits reach the parser. The range test after it refuses 0 and 366, so "next
    // 400 days" gets no horizon from its row.
    if (!isASCIIDigits(lower) || lower.size() > 3) return std::nullopt;
    std::optional<int64_t> number = platform::parseInt64(lower);
    if (!number || *number < 1 || *number > 365) return std::nullopt;
    return number;
}

// Whole days from the start of today to the start of the target's day; at least 1.
std::optional<int64_t> daysAhead(std::optional<Instant> target, Instant now, const Calendar& calendar) {
    if (!target) return std::nullopt;
    // Both moments are moved to the start of their day, so the hour does not count: from 23:00
    // today to 01:00 tomorrow is one day. A target that falls on today gives 0, which is raised to
    // 1.
    int days = calendar.daysBetween(calendar.startOfDay(now), calendar.startOfDay(*target));
    return days < 1 ? 1 : days;
}

enum class Unit { week, month, year };

platform::DateInterval period(Unit unit, Instant t, const Calendar& calendar) {
    switch (unit) {
        case Unit::week: return calendar.weekInterval(t);
        case Unit::month: return calendar.monthInterval(t);
        case Unit::year: return calendar.yearInterval(t);
    }
    // Reached only by a value outside the enumeration; it gives every path a return.
    return calendar.dayInterval(t);
}

// The interval's end is taken as the start of the next period, so one day back is the last day:
// for March, from 1 April to 31 March.
Instant lastDayOf(const platform::DateInterval& interval, const Calendar& calendar) {
    return calendar.addingDays(interval.end, -1);
}

// Both dates belong to the range, so the same moment given twice means that single day.
AnswerScope dayRange(Instant from, Instant to, const Calendar& calendar) {
    AnswerScope scope;
    scope.dateFrom = TimeScopeParser::dateString(from, calendar);
    scope.dateTo = TimeScopeParser::dateString(to, calendar);
    return scope;
}

// The first day of the named month (group 1), in the year of group 2 when it
// is written in ASCII digits, else in the latest such month not after now.
std::optional<Instant> monthStart(const RegexMatch& match, Instant now, const Calendar& calendar) {
    const auto& names = TimeScopeParser::monthNames();
    std::string name = text::lowercased(match.group(1));
    auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) return std::nullopt;
    // The month's number is its position in the list plus one, which is why the names must stay in
    // calendar order.
    int month = static_cast<int>(found - names.begin()) + 1;
    platform::DateComponents today = calendar.components(now);
    int currentMonth = today.month == 0 ? 1 : today.month;
    // Asked in March 2025, "november" means November 2024, while "march" means the month now
    // running.
    int year = month <= currentMonth ? today.year : today.year - 1;
    if (match.has(2)) {
        std::string written = match.group(2);
        if (isASCIIDigits(written)) {
            // A year that cannot be parsed leaves the one worked out above in place.
            if (auto number = platform::parseInt(written)) year = *number;
        }
    }
    return calendar.date(year, month, 1);
}

// Expects lower-case text and takes anything but week or month as a year. The pattern that feeds
// it captures only those three words.
Unit unitOf(std::string_view lowered) {
    if (lowered == "week") return Unit::week;
    if (lowered == "month") return Unit::month;
    return Unit::year;
}

// The rows are built once, at the first question that needs them. Their order is a rule: a match
// accepted from an earlier row claims its stretch of text, and later rows cannot use it.
const std::vector<Row<HorizonFunction>>& horizonPatterns() {
    static const std::vector<Row<HorizonFunction>> rows = [] {
        std::vector<Row<HorizonFunction>> list;
        // H1: over the next 3 weeks
        list.push_back(makeRow<HorizonFunction>(
            R"(\b(?:(?:over|in|for|during|within)\s+)?(?:the\s+)?next\s+(\d{1,3}|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve)\s+(days?|weeks?|months?)(?:['’]s)?\b)",
            [](const RegexMatch& m, Instant now, const Calendar& calendar) -> std::optional<int64_t> {
                // The table must know every number word of the expression above. A word missing
                // from it would fail the digit test and the match would be dropped.
                auto number = horizonNumber(m.group(1), TimeScopeParser::horizonSpelled());
                if (!number) return std::nullopt;
                std::string unit = text::lowercased(m.group(2));
                // Testing the beginning covers singular and plural alike.
                if (text::startsWith(unit, "day")) return *number;
                if (text::startsWith(unit, "week")) return 7 * *number;
                // Months differ in length, so the calendar takes the step and the days are counted
                // afterwards: two months from 10 January end on 10 March, 59 days in a common
                // year.
                return daysAhead(calendar.addingMonths(now, static_cast<int>(*number)), now, calendar);
            }));
        // H2: the coming week, next month
        list.push_back(makeRow<HorizonFunction>(
            R"(\b(?:(?:over|in|for|during|within)\s+)?(?:the\s+)?(?:next|coming|upcoming|this\s+coming)\s+(week|month)(?:['’]s)?\b)",
            [](const RegexMatch& m, Instant now, const Calendar& calendar) -> std::optional<int64_t> {
                // A week is seven days from today, not the next calendar week; a month is counted
                // by the calendar, 30 days from 1 April.
                if (text::lowercased(m.group(1)) == "week") return 7;
                return daysAhead(calendar.addingMonths(now, 1), now, calendar);
            }));
        // H3: by the end of the week
        list.push_back(makeRow<HorizonFunction>(
            R"(\b(?:by|before|until|till)\s+(?:the\s+)?end\s+of\s+(?:the\s+|this\s+)?(week|month)(?:['’]s)?\b)",
            [](const RegexMatch& m, Instant now, const Calendar& calendar) -> std::optional<int64_t> {
                Unit unit = text::lowercased(m.group(1)) == "week" ? Unit::week : Unit::month;
                // On 28 April the end of the month is 2 days ahead. On 30 April the distance is 0,
                // and daysAhead makes it 1.
                return daysAhead(lastDayOf(period(unit, now, calendar), calendar), now, calendar);
            }));
        // H4: by tomorrow
        list.push_back(makeRow<HorizonFunction>(
            R"(\b(?:by\s+)?tomorrow(?:['’]s)?\b)",
            [](const RegexMatch&, Instant, const Calendar&) -> std::optional<int64_t> { return 1; }));
        return list;
    }();
    return rows;
}

// Built once like the horizon rows, and tried after all of them. Among these rows, too, the order
// decides which phrase gets a contested stretch of text.
const std::vector<Row<ScopeFunction>>& scopePatterns() {
    static const std::vector<Row<ScopeFunction>> rows = [] {
        std::vector<Row<ScopeFunction>> list;
        // S1: the last 3 meetings
        list.push_back(makeRow<ScopeFunction>(
            R"(\b(?:the\s+)?(?:last|past)\s+(\d{1,3}|two|three|four|five|six|seven|eight|nine|ten)\s+meetings?(?:['’]s)?\b)",
            [](const RegexMatch& m, Instant, const Calendar&) -> std::optional<AnswerScope> {
                // This table has no "one", and neither have the expressions that use it; the digit
                // 1 is accepted.
                auto number = horizonNumber(m.group(1), TimeScopeParser::spelled());
                if (!number) return std::nullopt;
                AnswerScope scope;
                scope.lastN = *number;
                return scope;
            }));
        // S2: the last meeting
        list.push_back(
            makeRow<ScopeFunction>(R"(\b(?:the\s+)?last\s+meeting(?:['’]s)?\b)",
                                   [](const RegexMatch&, Instant, const Calendar&) -> std::optional<AnswerScope> {
                                       AnswerScope scope;
                                       scope.lastN = 1;
                                       return scope;
                                   }));
        // S3: past 3 days, last 2 weeks, last 3 months: N units ending today
        list.push_back(makeRow<ScopeFunction>(
            R"(\b(?:last|past)\s+(\d{1,3}|two|three|four|five|six|seven|eight|nine|ten)\s+(days?|weeks?|months?)(?:['’]s)?\b)",
            [](const RegexMatch& m, Instant now, const Calendar& calendar) -> std::optional<AnswerScope> {
                auto number = horizonNumber(m.group(1), TimeScopeParser::spelled());
                if (!number) return std::nullopt;
                // The number is at most 365, so seven times it still fits an int.
                int n = static_cast<int>(*number);
                std::string unit = text::lowercased(m.group(2));
                Instant from;
                if (text::startsWith(unit, "day")) {
                    // Today is one of the days: "past 3 days" steps back two, and "last 2 weeks"
                    // below steps back 13 to cover 14 days.
                    from = calendar.addingDays(now, -(n - 1));
                } else if (text::startsWith(unit, "week")) {
                    from = calendar.addingDays(now, -(7 * n - 1));
                } else {
                    // The day added keeps the same day of the month from being covered twice: on
                    // 15 May, "last 3 months" goes back to 15 February and starts on 16 February.
                    from = calendar.addingDays(calendar.addingMonths(now, -n), 1);
                }
                return dayRange(from, now, calendar);
            }));
        // S4: this week, last month, past year: whole calendar periods
        list.push_back(makeRow<ScopeFunction>(
            R"(\b(this|last|past)\s+(week|month|year)(?:['’]s)?\b)",
            [](const RegexMatch& m, Instant now, const Calendar& calendar) -> std::optional<AnswerScope> {
                Unit unit = unitOf(text::lowercased(m.group(2)));
                platform::DateInterval current = period(unit, now, calendar);
                platform::DateInterval chosen = current;
                if (text::lowercased(m.group(1)) != "this") {
                    // The day before the current period lies in the previous one whatever its
                    // length, so no week, month or year need be subtracted. "Past" is treated like
                    // "last" here.
                    chosen = period(unit, calendar.addingDays(current.start, -1), calendar);
                }
                // "This week" reaches to the end of the week, including days still to come.
                return dayRange(chosen.start, lastDayOf(chosen, calendar), calendar);
            }));
        // S5: yesterday
        list.push_back(makeRow<ScopeFunction>(
            R"(\byesterday(?:['’]s)?\b)",
            [](const RegexMatch&, Instant now, const Calendar& calendar) -> std::optional<AnswerScope> {
                Instant day = calendar.addingDays(now, -1);
                return dayRange(day, day, calendar);
            }));
        // S6: today
        list.push_back(makeRow<ScopeFunction>(
            R"(\btoday(?:['’]s)?\b)",
            [](const RegexMatch&, Instant now, const Calendar& calendar) -> std::optional<AnswerScope> {
                return dayRange(now, now, calendar);
            }));
        // S7: since 2026-03-01 (taken as written, not validated)
        list.push_back(
            makeRow<ScopeFunction>(R"(\bsince\s+(\d{4}-\d{2}-\d{2})\b)",
                                   [](const RegexMatch& m, Instant, const Calendar&) -> std::optional<AnswerScope> {
                                       AnswerScope scope;
                                       // Only the lower bound is set; the same holds for a named
                                       // month after "since".
                                       scope.dateFrom = m.group(1);
                                       return scope;
                                   }));
        // S8: since march
        list.push_back(makeRow<ScopeFunction>(
            "\\bsince\\s+(" + TimeScopeParser::monthAlt() + ")(?:\\s+(\\d{4}))?\\b",
            [](const RegexMatch& m, Instant now, const Calendar& calendar) -> std::optional<AnswerScope> {
                auto start = monthStart(m, now, calendar);
                if (!start) return std::nullopt;
                AnswerScope scope;
                scope.dateFrom = TimeScopeParser::dateString(*start, calendar);
                return scope;
            }));
        // S9: in march 2024
        list.push_back(makeRow<ScopeFunction>(
            "\\bin\\s+(" + TimeScopeParser::monthAlt() + ")(?:\\s+(\\d{4}))?\\b",
            [](const RegexMatch& m, Instant now, const Calendar& calendar) -> std::optional<AnswerScope> {
                auto start = monthStart(m, now, calendar);
                if (!start) return std::nullopt;
                // One month on and one day back finds the last day of any month: 1 February 2024
                // goes to 1 March and back to 29 February.
                Instant last = calendar.addingDays(calendar.addingMonths(*start, 1), -1);
                return dayRange(*start, last, calendar);
            }));
        return list;
    }();
    return rows;
}

// UTF-16 ranges from one double quote through the next, both marks included;
// typographic double quotes count as straight ones. An unpaired quote protects nothing.
std::vector<TextRange> quotedRanges(const std::u16string& question) {
    std::vector<TextRange> ranges;
    constexpr size_t none = static_cast<size_t>(-1);
    size_t open = none;
    for (size_t i = 0; i < question.size(); ++i) {
        char16_t c = question[i];
        // Each of these marks is a single UTF-16 unit, so looking at units one by one is enough.
        // Any of them opens a quotation and any closes it, without regard to matching shapes.
        if (c != u'"' && c != u'\u201C' && c != u'\u201D' && c != u'\u201E') continue;
        if (open == none) {
            open = i;
        } else {
            // The closing mark is counted in the length: quotes at 4 and 9 give location 4 and
            // length 6.
            ranges.push_back(TextRange{open, i - open + 1});
            open = none;
        }
    }
    return ranges;
}

// Ranges are half open, so two that merely touch, such as 0 to 4 and 4 to 8, do not overlap.
bool overlaps(const TextRange& a, const TextRange& b) { return a.location < b.end() && b.location < a.end(); }

// An accepted phrase. Its UTF-16 range serves the overlap tests and its byte range the removal
// from the UTF-8 text; the two must not be mixed up. Either the scope or the horizon is set, by
// the kind of row that matched.
struct Found {
    TextRange utf16;
    TextRange bytes;
    std::optional<AnswerScope> scope;
    std::optional<int64_t> horizon;
    std::string phrase;
};

bool isLeadingPunctuation(std::string_view cluster) {
    static const std::vector<std::string_view> marks = {":", ";", ",", ".", "-", "\xE2\x80\x93", "\xE2\x80\x94"};
    return std::find(marks.begin(), marks.end(), cluster) != marks.end();
}

std::string tidy(std::string_view s) {
    // 1. Collapse white space and line breaks to single spaces.
    std::string collapsed;
    // White space is only remembered, and written as one space when a further character follows.
    // Leading and trailing white space thus disappears without a separate trim.
    bool pending = false;
    for (char32_t c : text::codePoints(s)) {
        if (text::isWhitespaceOrNewline(c)) {
            pending = !collapsed.empty() || pending;
            continue;
        }
        if (pending && !collapsed.empty()) collapsed += ' ';
        pending = false;
        collapsed += text::fromCodePoint(c);
    }
    // 2. No leading punctuation left over from a removed phrase.
    std::string out = collapsed;
    while (!out.empty()) {
        std::string first = text::graphemePrefix(out, 1);
        if (!isLeadingPunctuation(first)) break;
        // Trimming after each mark brings the next one to the front, so ", - what changed" loses
        // both marks. Each turn of the loop shortens the text, so it ends.
        out = std::string(text::trimBlanks(std::string_view(out).substr(first.size())));
    }
    // 3. No white space before closing punctuation.
    static const Regex spaceBeforePunctuation(R"(\s+([?!.,;:]))");
    return spaceBeforePunctuation.replaceAll(out, "$1");
}

} // namespace

const std::vector<std::string>& TimeScopeParser::monthNames() {
    static const std::vector<std::string> names = {"january",   "february", "march",    "april",
                                                   "may",       "june",     "july",     "august",
                                                   "september", "october",  "november", "december"};
    return names;
}

// No month's name is the beginning of another, so the order of the alternatives does not affect
// what matches.
const std::string& TimeScopeParser::monthAlt() {
    static const std::string alternation = text::join(monthNames(), "|");
    return alternation;
}

const std::unordered_map<std::string, int64_t>& TimeScopeParser::spelled() {
    static const std::unordered_map<std::string, int64_t> table = {
        {"two", 2},   {"three", 3}, {"four", 4}, {"five", 5}, {"six", 6},
        {"seven", 7}, {"eight", 8}, {"nine", 9}, {"ten", 10},
    };
    return table;
}

const std::unordered_map<std::string, int64_t>& TimeScopeParser::horizonSpelled() {
    static const std::unordered_map<std::string, int64_t> table = {
        {"one", 1},   {"two", 2},   {"three", 3}, {"four", 4}, {"five", 5},    {"six", 6},
        {"seven", 7}, {"eight", 8}, {"nine", 9},  {"ten", 10}, {"eleven", 11}, {"twelve", 12},
    };
    return table;
}

std::string TimeScopeParser::dateString(Instant moment, const Calendar& calendar) {
    return platform::formatDate(moment, "yyyy-MM-dd", calendar);
}

namespace {

// Every pattern above holds one of these words, matched in any case ("in
// march" a month's name): an ASCII question holds a phrase only if its
// lower-cased text holds one of them. Most questions hold none and then
// compile and run no pattern. A new pattern puts its word here.
bool mayHoldPhraseASCII(std::string_view question) {
    // Words are looked for anywhere in the text, so "coming" also covers "upcoming". A chance hit
    // such as "weekend" only costs a full pass, whereas a missing word would lose phrases.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list = {"next", "coming", "end",   "tomorrow",  "last",
                                         "past", "this",   "since", "yesterday", "today"};
        list.insert(list.end(), TimeScopeParser::monthNames().begin(), TimeScopeParser::monthNames().end());
        return list;
    }();
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& word) { return text::findASCIICaseless(question, word).has_value(); });
}

} // namespace

// Phrases are collected row by row, horizons first, then merged into one scope and one horizon,
// and finally cut out of the question.
TimeScopeParser::Parse TimeScopeParser::parse(std::string_view input, Instant now, const Calendar& calendar) {
    // Match positions are only meaningful over valid UTF-8.
    std::string repaired;
    if (!text::isValidUTF8(input)) {
        repaired = text::repairUTF8(input);
        // The view now points into `repaired`, which is therefore declared outside this block and
        // lives to the end of the function.
        input = repaired;
    }
    // The quick test looks for ASCII letters only, so a question with any other character takes
    // the full way. With no phrase found, here or below, the question is returned without tidying.
    if (text::isASCII(input) && !mayHoldPhraseASCII(input)) {
        Parse unscoped;
        unscoped.scope = AnswerScope::all();
        unscoped.strippedQuestion = std::string(input);
        return unscoped;
    }
    const std::u16string utf16 = text::toUTF16(input);
    const std::vector<TextRange> quoted = quotedRanges(utf16);
    std::vector<Found> found;
    // Reads `found` as it grows, so each accepted phrase blocks the matches after it.
    auto overlapsExisting = [&](const TextRange& range) {
        return std::any_of(quoted.begin(), quoted.end(), [&](const TextRange& q) { return overlaps(q, range); }) ||
               std::any_of(found.begin(), found.end(), [&](const Found& f) { return overlaps(f.utf16, range); });
    };

    // Horizons go first so that "by the end of this week" is taken whole; otherwise "this week"
    // inside it would be read as a scope looking back.
    for (const auto& row : horizonPatterns()) {
        if (!row.regex) continue;
        for (const RegexMatch& match : row.regex->allMatches(input)) {
            const auto& whole = *match.groups[0];
            if (overlapsExisting(whole.utf16)) continue;
            std::optional<int64_t> horizon = row.function(match, now, calendar);
            // A rejected match claims no text, so a later row may still use the same words.
            if (!horizon) continue;
            found.push_back(Found{whole.utf16, whole.bytes, std::nullopt, horizon, whole.text});
        }
    }
    for (const auto& row : scopePatterns()) {
        if (!row.regex) continue;
        for (const RegexMatch& match : row.regex->allMatches(input)) {
            const auto& whole = *match.groups[0];
            if (overlapsExisting(whole.utf16)) continue;
            std::optional<AnswerScope> scope = row.function(match, now, calendar);
            if (!scope) continue;
            found.push_back(Found{whole.utf16, whole.bytes, std::move(scope), std::nullopt, whole.text});
        }
    }

    Parse result;
    if (found.empty()) {
        result.scope = AnswerScope::all();
        result.strippedQuestion = std::string(input);
        return result;
    }

    AnswerScope scope = AnswerScope::all();
    // The phrases are still in the order of the rows here, not of the text, and scopes are merged
    // in that order. Sorting earlier would change the order of merging.
    for (const Found& f : found) {
        if (f.scope) scope = scope.merging(*f.scope);
        // The longest horizon wins: "tomorrow" and "next week" together give 7.
        if (f.horizon && (!result.horizonDays || *f.horizon > *result.horizonDays)) result.horizonDays = f.horizon;
    }
    result.scope = std::move(scope);

    // Reading order is needed for the list of phrases and for the removal below.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.utf16.location < b.utf16.location; });
    std::string stripped(input);
    // Cutting from the back keeps the byte positions of the phrases further forward valid.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        if (it->bytes.end() <= stripped.size()) stripped.erase(it->bytes.location, it->bytes.length);
    }
    // Closes the gaps left by the cuts: "What changed last week?" becomes "What changed ?" and
    // then "What changed?".
    result.strippedQuestion = tidy(stripped);
    for (const Found& f : found) result.matchedPhrases.push_back(f.phrase);
    return result;
}

} // namespace ostrel
