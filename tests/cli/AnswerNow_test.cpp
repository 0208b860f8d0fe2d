// "--now <day>": which texts name a day, and the moment each stands for in
// every zone the calendar knows, against an oracle built from the zone's
// own offsets and transitions rather than from the calendar under test. A
// day whose midnight a daylight-saving change skips is a day like any other.
#include "OstrelCLI/AnswerCommand.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/basictz.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>

#include "CLITestSupport.h"

namespace {

using ostrel::AnswerCommand;
using ostrel::platform::Calendar;
using ostrel::platform::Instant;

constexpr int kFirstYear = 2020;
constexpr int kLastYear = 2030;

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : lengths[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

std::string dayText(int year, int month, int day) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

// The zone's offset pieces: each transition's instant and the offset from it on.
struct Zone {
    std::string id;
    std::unique_ptr<icu::TimeZone> zone;
    std::vector<std::pair<double, int>> pieces; // (from, offset seconds), ascending; first from -inf

    explicit Zone(const std::string& name) : id(name) {
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
        const double from = static_cast<double>(daysFromCivil(kFirstYear - 1, 12, 25)) * 86400;
        const double to = static_cast<double>(daysFromCivil(kLastYear + 1, 1, 5)) * 86400;
        pieces.emplace_back(-INFINITY, offsetAt(from));
        auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
        if (basic == nullptr) return;
        icu::TimeZoneTransition transition;
        UDate at = from * 1000;
        while (basic->getNextTransition(at, false, transition) && transition.getTime() / 1000 < to) {
            at = transition.getTime();
            pieces.emplace_back(at / 1000, offsetAt(at / 1000));
        }
    }

    int offsetAt(double seconds) const {
        int32_t raw = 0, dst = 0;
        UErrorCode status = U_ZERO_ERROR;
        zone->getOffset(seconds * 1000, false, raw, dst, status);
        return (raw + dst) / 1000;
    }

    // The first instant whose local date is the day: over each offset piece,
    // the instants whose wall clock falls within the day.
    double dayStart(int year, int month, int day) const {
        const double localStart = static_cast<double>(daysFromCivil(year, month, day)) * 86400;
        double best = INFINITY;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const double pieceStart = pieces[i].first;
            const double pieceEnd = i + 1 < pieces.size() ? pieces[i + 1].first : INFINITY;
            const double lo = std::max(pieceStart, localStart - pieces[i].second);
            const double hi = std::min(pieceEnd, localStart + 86400 - pieces[i].second);
            if (lo < hi) best = std::min(best, lo);
        }
        return best;
    }

    // Days whose start is not a wall-clock midnight (the offset changes
    // around then), and their neighbours.
    std::set<int64_t> daysNearTransitions() const {
        std::set<int64_t> days;
        for (size_t i = 1; i < pieces.size(); ++i) {
            const auto local = static_cast<int64_t>(std::floor((pieces[i].first + pieces[i].second) / 86400));
            for (int64_t d = local - 1; d <= local + 1; ++d) days.insert(d);
        }
        return days;
    }
};

std::vector<std::string> knownZones() {
    std::vector<std::string> ids;
    std::unique_ptr<icu::StringEnumeration> all(icu::TimeZone::createEnumeration());
    UErrorCode status = U_ZERO_ERROR;
    while (const icu::UnicodeString* id = all->snext(status)) {
        std::string text;
        id->toUTF8String(text);
        ids.push_back(text);
    }
    return ids;
}

TEST(AnswerNow, SkippedMidnightsStartAtTheFirstHour) {
    struct Row {
        const char* zone;
        const char* day;
        const char* noon; // the day's start plus 12 hours, in UTC
    };
    const Row rows[] = {
        // Clocks jump from 00:00 to 01:00: the day starts at 01:00.
        {"America/Havana", "2026-03-08", "2026-03-08T17:00:00Z"},
        {"America/Santiago", "2026-09-06", "2026-09-06T16:00:00Z"},
        {"Asia/Beirut", "2026-03-29", "2026-03-29T10:00:00Z"},
        // An ordinary day in each zone for comparison.
        {"America/Havana", "2026-03-09", "2026-03-09T16:00:00Z"},
        {"UTC", "2026-02-28", "2026-02-28T12:00:00Z"},
    };
    for (const Row& row : rows) {
        const std::optional<Instant> noon = AnswerCommand::referenceTime(row.day, Calendar(row.zone));
        ASSERT_TRUE(noon) << row.zone << " " << row.day;
        EXPECT_EQ(ostrel::platform::iso8601(*noon), row.noon) << row.zone << " " << row.day;
    }
    for (const char* text :
         {"2026-02-30", "2026-13-01", "2026-00-10", "2026-04-31", "2025-02-29", "0000-01-01", "26-03-08", "+2026-03-08",
          "2026-03-08 ", "2026-03-08x", "2026/03/08", "2026-03-08T00:00", "", "2026-003-08", "2026-3-", "\xff"}) {
        EXPECT_EQ(AnswerCommand::referenceTime(text, Calendar("America/Havana")), std::nullopt) << text;
    }
    // What the day formatter reads besides: one-digit months and days,
    // blanks before the day, and the decimal digits of any script, with the
    // skipped midnight handled alike.
    for (const char* text : {"2026-3-8", "2026-03-8", "2026-3-08", " 2026-03-08", "\t 2026-3-8",
                             "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x96-03-08",        // full-width
                             "\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA6-\xD9\xA0\xD9\xA3-\xD9\xA8"}) { // Arabic-Indic
        const std::optional<Instant> noon = AnswerCommand::referenceTime(text, Calendar("America/Havana"));
        ASSERT_TRUE(noon) << text;
        EXPECT_EQ(ostrel::platform::iso8601(*noon), "2026-03-08T17:00:00Z") << text;
    }
}

// Through the program, with the zone from TZ: "yesterday" of such a day is
// the day before it, and only that day's meeting is in scope.
TEST(AnswerNow, TheCommandAcceptsASkippedMidnightDay) {
    ostrel::testing::CLIHome home;
    const std::string support = home.path("support");
    const std::string folder = home.path("transcripts");
    ostrel::testing::writeFile(support + "/config.json",
                               nlohmann::json({{"output_folder_display_path", folder}}).dump());
    for (const char* day : {"2026-03-07", "2026-03-28", "2026-09-05", "2026-09-06"}) {
        ostrel::testing::writeFile(folder + "/" + day + ".md",
                                   std::string("---\ntitle: Pricing ") + day + "\ndate: " + day +
                                       "\nparticipants:\n  - Dana\nsource: Ostrel\n---\n\n## Notes\n\n## "
                                       "Transcript\n\n**Dana:** We talked pricing.\n");
    }
    const std::vector<std::vector<std::string>> rows = {
        {"America/Havana", "2026-03-08", "Pricing 2026-03-07"},
        {"America/Santiago", "2026-09-06", "Pricing 2026-09-05"},
        {"Asia/Beirut", "2026-03-29", "Pricing 2026-03-28"},
    };
    for (const auto& row : rows) {
        auto run = home.run(
            {"answer", "what did we say about pricing yesterday", "--now", row[1], "--json", "--support-dir", support},
            "", {{"TZ", row[0]}});
        ASSERT_EQ(run.status, 0) << row[0] << "\n" << run.out << run.err;
        auto data = run.envelope()["data"];
        EXPECT_EQ(data["scannedCount"], 1) << row[0];
        ASSERT_EQ(data["sources"].size(), 1u) << row[0];
        EXPECT_EQ(data["sources"][0]["title"], row[2]) << row[0];
    }
    auto impossible = home.run({"answer", "pricing yesterday", "--now", "2026-02-30", "--support-dir", support}, "",
                               {{"TZ", "America/Havana"}});
    EXPECT_EQ(impossible.status, 4);
    EXPECT_EQ(impossible.envelope()["error"]["message"], "--now must be YYYY-MM-DD, got 2026-02-30.");
}

// Every candidate text of 2020-2030 (each month with days 1 to 31) is
// accepted exactly when it is a real day; the moment is checked in every
// zone on the days around its offset changes and a spread of others.
TEST(AnswerNow, EveryDayInEveryZoneResolvesToItsStartPlusTwelveHours) {
    struct Candidate {
        int year, month, day;
        std::string text;
        bool real;
    };
    std::vector<Candidate> candidates;
    for (int year = kFirstYear; year <= kLastYear; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 31; ++day)
                candidates.push_back({year, month, day, dayText(year, month, day), day <= daysInMonth(year, month)});
    size_t realDays = 0;
    for (const Candidate& c : candidates) realDays += c.real;
    ASSERT_EQ(realDays, 4018u);

    // Acceptance does not depend on the zone, except through a skipped day;
    // every text is tried in zones with and without skipped midnights.
    for (const char* zone : {"UTC", "America/Havana", "America/Santiago", "Asia/Beirut", "Pacific/Apia"}) {
        const Calendar calendar(zone);
        for (const Candidate& c : candidates) {
            EXPECT_EQ(AnswerCommand::referenceTime(c.text, calendar).has_value(), c.real) << zone << " " << c.text;
        }
    }

    const std::vector<std::string> zones = knownZones();
    ASSERT_GT(zones.size(), 400u);
    std::set<std::string> skippedMidnight;
    size_t checked = 0;
    for (const std::string& id : zones) {
        const Zone zone(id);
        const Calendar calendar(id);
        const std::set<int64_t> near = zone.daysNearTransitions();
        for (size_t i = 0; i < candidates.size(); ++i) {
            const Candidate& c = candidates[i];
            if (!c.real) continue;
            const int64_t civil = daysFromCivil(c.year, c.month, c.day);
            if (near.count(civil) == 0 && i % 17 != 0) continue;
            const double start = zone.dayStart(c.year, c.month, c.day);
            const std::optional<Instant> noon = AnswerCommand::referenceTime(c.text, calendar);
            ++checked;
            ASSERT_TRUE(noon) << id << " " << c.text;
            EXPECT_EQ(noon->seconds, start + 12 * 3600) << id << " " << c.text;
            if (start != static_cast<double>(civil) * 86400 - zone.offsetAt(start)) skippedMidnight.insert(id);
        }
    }
    for (const char* zone : {"America/Havana", "America/Santiago", "Asia/Beirut"}) {
        EXPECT_EQ(skippedMidnight.count(zone), 1u) << zone;
    }
    std::cout << candidates.size() << " texts (" << realDays << " real days), " << zones.size() << " zones, " << checked
              << " (zone, day) resolutions; zones with a skipped midnight:";
    for (const auto& id : skippedMidnight) std::cout << ' ' << id;
    std::cout << '\n';
}

} // namespace
