// Benchmark of one follow-ups pass as the desktop application runs it after a
// meeting lands: FollowUpsMerger::merge over every sidecar, then
// FollowUpsFile::render of the ledger over the previous file. The reference
// is the floor any merge pays: one commitment id per commitment. Generates
// sidecars of eight commitments each (about a fifth of them resolving earlier
// ones, a few people known by two keys) and 200 corrections in memory; prints
// both times and their ratio. The best of five rounds counts.
//   follow_ups_bench [sidecars]     (default 3000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "OstrelMemoryKit/Land/FollowUpsFile.h"
#include "OstrelMemoryKit/Land/FollowUpsMerger.h"
#include "OstrelPlatform/Text.h"

namespace {

using ostrel::bench::bestOf;

using Clock = std::chrono::steady_clock;
using namespace ostrel;

// A draw takes the remainder by the list's size, so adding or removing a word changes the
// generated texts, and with them the ids and the file size.
const std::vector<std::string> words = {"send", "the",    "deck",  "review", "contract", "book",   "room",
                                        "call", "back",   "share", "notes",  "pricing",  "budget", "draft",
                                        "plan", "follow", "up",    "on",     "renewal",  "invite", "QA"};
// Mirel Valdt and Venna Oskar must stay spelt as in the aliases built in main, which match on the
// lowercased name.
const std::vector<std::string> people = {"Mirel Valdt", "Venna Oskar", "Priya Raman", "Marcus Lee", "Tomas Ekberg",
                                         "Ines Duarte", "Speaker 2",   "Hana Ito",    "Lior Ben",   "Ada Quill"};

// Takes exactly n draws from the generator, so a different length shifts all data generated after
// it. Zero gives an empty string.
std::string phrase(std::mt19937& rng, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) out += ' ';
        out += words[rng() % words.size()];
    }
    return out;
}

std::string day(int index) {
    // Consecutive days from 2023-01-01; ISODate only reads them back.
    static const int64_t start = 1672531200;
    char buffer[16];
    // Worked in UTC with days of 86400 seconds, so no clock change can skip or repeat a date:
    // index 0 gives 2023-01-01, index 1000 gives 2025-09-27.
    const time_t t = static_cast<time_t>(start + int64_t(index) * 86400);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
    return buffer;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 3000;
    // atoi gives 0 for text that is not a number, so that ends here too, before the divisions by
    // count below.
    if (count <= 0) {
        std::fprintf(stderr, "usage: follow_ups_bench [sidecars]\n");
        return 2;
    }
    // A fixed seed, and plain remainders instead of library distributions, give the same data on
    // each run, so timings can be compared.
    std::mt19937 rng(20260310);
    std::vector<LandSidecar> sidecars;
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
        // Dates spread evenly over days 0 to 999 whatever the count: with 3000 sidecars three
        // share a day, and the last, i = 2999, falls on day 999. Keys and landing times rise with
        // i.
        LandSidecar sidecar{.meetingKey = "m-" + std::to_string(1000000000000000 + i),
                            .title = phrase(rng, 3),
                            .date = day(i * 1000 / count),
                            .landedAt = platform::Instant{1.7e9 + i}};
        for (int c = 0; c < 8; ++c) {
            const std::string& who = people[rng() % people.size()];
            // Braced initialisers are evaluated left to right, which fixes the order of the draws.
            LandCommitment commitment{.direction = static_cast<CommitmentDirection>(rng() % 3),
                                      .who = who,
                                      .whoKey = "name:" + platform::text::lowercased(who),
                                      .what = phrase(rng, 2 + rng() % 4),
                                      .quote = phrase(rng, 12),
                                      .speaker = "Me",
                                      .dueRaw = "by Friday",
                                      .certainty = rng() % 10 == 0 ? Certainty::read : Certainty::recorded};
            // About half get a due date, 0 to 19 days after the meeting. With today at day 1000, a
            // meeting on day 999 can be due on either side of it.
            if (rng() % 2) commitment.due = day(i * 1000 / count + static_cast<int>(rng() % 20));
            // Must come before the move below, which leaves the commitment's strings unspecified.
            ids.push_back(CommitmentID::make(sidecar.meetingKey, commitment.what, commitment.whoKey));
            sidecar.output.commitments.push_back(std::move(commitment));
        }
        // Leaving out the last eight ids keeps a sidecar from resolving its own commitments: at i
        // = 1 there are 16 ids and the pick is among the first 8. At i = 0 the remainder would be
        // by zero, hence the first test.
        if (i > 0 && rng() % 5 == 0)
            sidecar.output.resolutions.push_back({.id = ids[rng() % (ids.size() - 8)],
                                                  .status = static_cast<LandResolution::Status>(rng() % 2),
                                                  .quote = phrase(rng, 6),
                                                  .newDue = day(i * 1000 / count + 7)});
        sidecars.push_back(std::move(sidecar));
    }
    std::vector<Correction> corrections;
    for (int c = 0; c < 200; ++c) {
        // Drawn with replacement, so one commitment may collect several corrections. The switch
        // deals out fifty of each kind.
        const std::string& id = ids[rng() % ids.size()];
        switch (c % 4) {
            case 0: corrections.push_back(Correction::notACommitment(id)); break;
            case 1: corrections.push_back(Correction::done(id, day(990))); break;
            case 2: corrections.push_back(Correction::reword(id, phrase(rng, 4))); break;
            default: corrections.push_back(Correction::important(id)); break;
        }
    }
    // The sidecars carry only the "name:" keys; these identities tie two of them to an email key.
    const PersonAliases aliases({PersonIdentity("email:mirel@x.org", {"name:mirel valdt"}, "Mirel Valdt"),
                                 PersonIdentity("email:venna@x.org", {"name:venna oskar"}, "Venna Oskar")});
    const std::string today = day(1000);
    // Rendered once, outside the timing, so each timed round starts from the same previous text.
    const std::string previous = *FollowUpsFile::render(FollowUpsLedger{}, "Writer", platform::Instant{1.7e9}, {});

    // The sum grows over the rounds and is tested below, which keeps the compiler from dropping
    // the otherwise unused ids.
    size_t hashed = 0;
    const double reference = bestOf(5, [&] {
        for (const LandSidecar& sidecar : sidecars)
            for (const LandCommitment& c : sidecar.output.commitments)
                hashed += CommitmentID::make(sidecar.meetingKey, c.what, c.whoKey).size();
    });
    FollowUpsLedger ledger;
    // Timed apart so that the cost of rendering shows as the difference from the next figure.
    const double mergeOnly = bestOf(5, [&] { ledger = FollowUpsMerger::merge(sidecars, corrections, today, aliases); });
    size_t bytes = 0;
    const double subject = bestOf(5, [&] {
        ledger = FollowUpsMerger::merge(sidecars, corrections, today, aliases);
        bytes = FollowUpsFile::render(ledger, "Writer", platform::Instant{1.8e9}, previous)->size();
    });
    // A merge that did not count every sidecar as read would make the times meaningless, so none
    // are printed.
    if (hashed == 0 || bytes == 0 || ledger.meetingsRead != count) {
        std::fprintf(stderr, "unexpected result\n");
        return 1;
    }
    size_t rows = ledger.older.size() + ledger.closed.size() + ledger.notSure.size() + ledger.changed.size() +
                  ledger.youOweLate.size() + ledger.youOweLive.size() + ledger.owedLate.size() + ledger.owedLive.size();
    std::printf("%d sidecars, %d commitments, %zu corrections: %zu rows, %.1f KB file\n", count, count * 8,
                corrections.size(), rows, static_cast<double>(bytes) / 1000.0);
    std::printf("CommitmentID::make per commitment: %.3f s\n", reference);
    // A ratio of 1.00 would mean the merge costs no more than the ids: 0.030 s over 0.010 s prints
    // as 3.00.
    std::printf("merge alone:                       %.3f s (%.2f x the ids)\n", mergeOnly, mergeOnly / reference);
    std::printf("merge + render:                    %.3f s (%.2f x the ids)\n", subject, subject / reference);
    // No limit is applied to the ratios, so a slow run still exits with 0.
    return 0;
}
