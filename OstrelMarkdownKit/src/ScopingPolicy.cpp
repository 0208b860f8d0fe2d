// Answer windows of whole calendar days ending today, and their widening.
#include "OstrelMarkdownKit/ScopingPolicy.h"

#include <algorithm>
#include <climits>

#include "OstrelMarkdownKit/TimeScopeParser.h"

namespace ostrel {

using platform::Calendar;
using platform::Instant;

namespace {

// The window counts today as one of its days, so seven days start six days back and one day starts
// today. Callers bring the count to at least 1 or clamp it first.
ScopingPolicy::Window daysEndingToday(int64_t days, Instant now, const Calendar& calendar,
                                      std::optional<int64_t> widenedFrom, std::optional<std::string> note) {
    // Calendar arithmetic in days honours zone and daylight-saving changes; a
    // step the calendar cannot take leaves the window starting today.
    Instant start = now;
    // The test comes before the cast because the calendar takes an int step; a longer count skips
    // the step and keeps the start at now.
    if (days - 1 <= INT_MAX) start = calendar.addingDays(now, -static_cast<int>(days - 1));
    ScopingPolicy::Window window;
    window.from = TimeScopeParser::dateString(start, calendar);
    window.to = TimeScopeParser::dateString(now, calendar);
    window.days = days;
    window.widenedFrom = widenedFrom;
    window.note = std::move(note);
    return window;
}

} // namespace

AnswerScope ScopingPolicy::Window::scope() const {
    AnswerScope scope;
    scope.dateFrom = from;
    scope.dateTo = to;
    return scope;
}

int64_t ScopingPolicy::lookbackDays(std::optional<int64_t> horizonDays) {
    if (!horizonDays) return defaultLookbackDays;
    // A missing horizon takes the default above without passing through this clamp; a given one is
    // pulled to the nearer bound.
    return std::clamp(*horizonDays, minimumLookbackDays, maximumLookbackDays);
}

ScopingPolicy::Window ScopingPolicy::windowForHorizon(std::optional<int64_t> horizonDays, Instant now,
                                                      const Calendar& calendar) {
    return daysEndingToday(lookbackDays(horizonDays), now, calendar, std::nullopt, std::nullopt);
}

ScopingPolicy::Window ScopingPolicy::windowOfDays(int64_t days, Instant now, const Calendar& calendar,
                                                  std::optional<int64_t> widenedFrom, std::optional<std::string> note) {
    // Zero or a negative count becomes 1, a window of today alone.
    return daysEndingToday(std::max<int64_t>(days, 1), now, calendar, widenedFrom, std::move(note));
}

std::optional<ScopingPolicy::Window> ScopingPolicy::widen(const Window& window, int64_t scannedCount, int64_t thinBelow,
                                                          std::vector<int64_t> steps, Instant now,
                                                          const Calendar& calendar) {
    if (scannedCount >= thinBelow) return std::nullopt;
    // The steps came in by value, so sorting leaves the caller's list alone. Ascending order makes
    // the search below find the smallest step that is larger: 90, 14, 30 against a window of 14
    // gives 30.
    std::sort(steps.begin(), steps.end());
    auto next = std::find_if(steps.begin(), steps.end(), [&](int64_t step) { return step > window.days; });
    if (next == steps.end()) return std::nullopt;
    const int64_t step = *next;
    std::string note = "Widened to " + std::to_string(step) + " days \xE2\x80\x94 only " +
                       (scannedCount == 1 ? std::string("1 meeting") : std::to_string(scannedCount) + " meetings") +
                       " in the last " + std::to_string(window.days);
    // Repeated widening keeps the first size: going 7, 30, 90 leaves 7 here, while the note speaks
    // of the 30 days just scanned.
    int64_t widenedFrom = window.widenedFrom.value_or(window.days);
    return daysEndingToday(std::max<int64_t>(step, 1), now, calendar, widenedFrom, std::move(note));
}

} // namespace ostrel
