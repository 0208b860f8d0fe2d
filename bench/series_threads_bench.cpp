// Benchmark of the series rules and thread detection over generated meetings:
// building a pool, the three questions asked of it, and detect over the same
// meetings as land sidecars, at n and 2n meetings. The reference is the five
// title patterns applied to the same n titles with nothing else. Prints each
// time, its ratio to the reference and the 2n/n growth. Best of five rounds.
//   series_threads_bench [meetings]     (default 10000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "OstrelMemoryKit/Land/SeriesRules.h"
#include "OstrelMemoryKit/Land/ThreadDetector.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace ostrel;

// The lists are indexed by a draw modulo their size, so adding or removing an entry changes the
// meetings a given seed produces, and times taken before and after no longer compare.
const std::vector<std::string> clients = {"Acme",  "Globex", "Initech",  "Umbrella",  "Hooli",
                                          "Stark", "Wayne",  "Tyrell",   "Cyberdyne", "Soylent",
                                          "Wonka", "Oscorp", "Vandelay", "Pied Piper"};
const std::vector<std::string> projects = {"Falcon", "Atlas",   "Orion",  "Nimbus", "Harbor",
                                           "Quartz", "Juniper", "Beacon", "Summit", "Meridian"};
const std::vector<std::string> firstNames = {"Ann", "Bob", "Cem", "Dan", "Eve", "Fay", "Gus", "Hal", "Ivy", "Jon",
                                             "Kai", "Lea", "Max", "Noa", "Oli", "Pia", "Raj", "Sia", "Tom", "Uma"};
// Combined with the first names these can yield "Ann Lee" and "Bob Ray", the two people main gives
// aliases for. No first name is "Sam", so a drawn participant never repeats "Sam Stone".
const std::vector<std::string> lastNames = {"Lee", "Ray", "Ak", "Fox", "Ng", "Park", "Stone", "Berg", "Costa", "Diaz"};
const std::vector<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Both vectors describe the same meetings index by index, with equal key, title, date and
// participants. Only the files carry a start time and calendar event, only the sidecars a path and
// landing time.
struct Corpus {
    std::vector<SeriesRules::File> files;
    std::vector<LandSidecar> sidecars;
};

// Takes exactly one draw from the generator. The list must not be empty, and the result refers
// into it, so it must outlive the use.
template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& from) {
    return from[rng() % from.size()];
}

std::string twoDigits(unsigned value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Meetings are drawn one after another from a single generator, so a longer corpus with the same
// seed begins with the meetings of a shorter one. An extra draw anywhere in the loop shifts
// everything after it.
Corpus generate(size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    Corpus corpus;
    for (size_t i = 0; i < count; ++i) {
        // Zero-based to index the month names; it is printed with 1 added.
        const unsigned month = static_cast<unsigned>(rng() % 12);
        // Stops at 28 so that the day exists in every month, February included.
        const unsigned day = static_cast<unsigned>(rng() % 28 + 1);
        // Years run from 2020 to 2024. Draws of 3 for the year, 1 for the month and 7 for the day
        // give "2023-02-07".
        const std::string date = "202" + std::to_string(rng() % 5) + "-" + twoDigits(month + 1) + "-" + twoDigits(day);
        const std::string& client = pick(rng, clients);
        const std::string& project = pick(rng, projects);
        // This name is in every meeting and is the one main passes to pool, detect and
        // seriesOfCall.
        std::vector<std::string> participants = {"Sam Stone"};
        // Zero to five others, drawn independently, so a name can occur twice in one meeting.
        const size_t people = rng() % 6;
        for (size_t p = 0; p < people; ++p) participants.push_back(pick(rng, firstNames) + " " + pick(rng, lastNames));
        if (rng() % 4 == 0) participants.push_back("Speaker " + std::to_string(rng() % 4 + 1));

        std::string title;
        std::string event;
        // For Acme on 2023-02-07 the dated shapes read "Weekly Acme Sync - Feb 7", "Acme / Falcon
        // review 2023-02-07" and "Acme planning (2/7)", which gives the date patterns differing
        // forms to strip. "Standup" is the same text each time.
        switch (rng() % 6) {
            case 0: title = "Weekly " + client + " Sync - " + months[month] + " " + std::to_string(day); break;
            case 1: title = "1:1 with " + pick(rng, firstNames); break;
            case 2: title = "Project " + project + ": Part " + std::to_string(rng() % 9 + 1); break;
            case 3: title = client + " / " + project + " review " + date; break;
            case 4: title = "Standup"; break;
            default: title = client + " planning (" + std::to_string(month + 1) + "/" + std::to_string(day) + ")";
        }
        // About two meetings in three keep an empty event. The rest share 14 clients times 40
        // numbers, 560 possible IDs, so IDs recur in a corpus of thousands.
        if (rng() % 3 == 0) event = "evt-" + client + "-" + std::to_string(rng() % 40);
        const std::string path =
            rng() % 2 == 0 ? "Clients/" + client + "/" + date + " " + title + ".md" : date + " " + title + ".md";

        const std::string key = "m-" + std::to_string(i);
        corpus.files.push_back({.id = key,
                                .title = title,
                                .date = date,
                                .startedAt = date + "T" + twoDigits(static_cast<unsigned>(rng() % 24)) + ":00:00Z",
                                .calendarEventID = event,
                                .participants = participants});
        // The landing time is the loop index, so it rises in corpus order whatever the meeting's
        // own date is.
        corpus.sidecars.push_back(LandSidecar{.meetingKey = key,
                                              .relativePath = path,
                                              .title = title,
                                              .date = date,
                                              .participants = participants,
                                              .landedAt = platform::Instant{static_cast<double>(i)}});
    }
    return corpus;
}

// Keeps the minimum because interruptions only ever add time. The work runs once per round, so it
// must leave its input as it found it.
double bestMilliseconds(const std::function<void()>& work, int rounds = 5) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// Each timed piece of work adds its result here, and main reads the total for its exit status;
// without that the optimiser could drop work whose result is unused.
size_t sink = 0;

} // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)) : 10000;
    const PersonAliases aliases({PersonIdentity("email:ann.lee@acme.com", {"name:ann lee"}, "Ann Lee"),
                                 PersonIdentity("email:bob.ray@globex.com", {"name:bob ray"}, "Bob Ray")});
    const Corpus small = generate(count, 1);
    // The same seed makes the first half of this corpus equal to the small one, so the growth
    // figures compare like with like.
    const Corpus large = generate(2 * count, 1);

    // Each pattern runs on the text the previous one left, with punctuation last. The title is
    // copied first because the corpus is shared by all rounds and measurements.
    const double reference = bestMilliseconds([&] {
        for (const SeriesRules::File& file : small.files) {
            std::string title = file.title;
            for (const platform::Regex& pattern : SeriesRules::datePatterns()) title = pattern.replaceAll(title, " ");
            sink += SeriesRules::punctuation().replaceAll(title, " ").size();
        }
    });

    const double pool = bestMilliseconds([&] { sink += SeriesRules::pool(small.files, "Sam Stone", aliases).size(); });
    const double pool2 = bestMilliseconds([&] { sink += SeriesRules::pool(large.files, "Sam Stone", aliases).size(); });
    const double detect =
        bestMilliseconds([&] { sink += ThreadDetector::detect(small.sidecars, "Sam Stone", aliases).size(); });
    const double detect2 =
        bestMilliseconds([&] { sink += ThreadDetector::detect(large.sidecars, "Sam Stone", aliases).size(); });

    // Questions: the slowest of many, each timed on its own.
    const std::vector<SeriesRules::Meeting> meetings = SeriesRules::pool(small.files, "Sam Stone", aliases);
    double seriesOf = 0, relatedTo = 0, seriesOfCall = 0;
    for (size_t i = 0; i < 40; ++i) {
        // The stride spreads the questions over the corpus: with 10000 files the indices go 0,
        // 7919, 5838, 3757 and do not repeat within the 40.
        const SeriesRules::File& file = small.files[(i * 7919) % small.files.size()];
        // The inner minimum of three rounds removes noise for one question; the outer maximum then
        // keeps the costliest question.
        seriesOf = std::max(seriesOf,
                            bestMilliseconds([&] { sink += SeriesRules::seriesOf(file.id, meetings).has_value(); }, 3));
        relatedTo =
            std::max(relatedTo, bestMilliseconds([&] { sink += SeriesRules::relatedTo(file.id, meetings).size(); }, 3));
        // Even questions pass the file's event ID, even when it is empty; odd ones pass none, so
        // both forms of the call are timed.
        const std::optional<std::string> event =
            i % 2 == 0 ? std::optional<std::string>(file.calendarEventID) : std::nullopt;
        seriesOfCall =
            std::max(seriesOfCall, bestMilliseconds(
                                       [&] {
                                           sink += SeriesRules::seriesOfCall(file.title, event, file.participants,
                                                                             meetings, "Sam Stone", aliases)
                                                       .has_value();
                                       },
                                       3));
    }

    std::printf("meetings: %zu (and %zu)\n", count, 2 * count);
    std::printf("reference, five title patterns: %8.2f ms\n", reference);
    // With a reference of 20 ms, pool at 50 ms and pool2 at 105 ms this prints 2.50x and 2.10.
    // Growth near 2 means linear cost, near 4 quadratic.
    std::printf("pool:                           %8.2f ms  %5.2fx reference  2n/n %.2f\n", pool, pool / reference,
                pool2 / pool);
    std::printf("detect:                         %8.2f ms  %5.2fx reference  2n/n %.2f\n", detect, detect / reference,
                detect2 / detect);
    std::printf("seriesOf, slowest of 40:        %8.3f ms\n", seriesOf);
    std::printf("relatedTo, slowest of 40:       %8.3f ms\n", relatedTo);
    std::printf("seriesOfCall, slowest of 40:    %8.3f ms\n", seriesOfCall);
    return sink == 0 ? 1 : 0;
}
