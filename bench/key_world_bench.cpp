// Benchmark of window-text matching: KeyMatcher::world over generated pools
// of 1,000 and 10,000 meetings spread over two years, with realistic titles
// ("Pricing sync", "Orvane / Mirel", "Kestrel <> Harbor") and participants
// (display names, names before addresses, bare company and webmail
// addresses). Printed beside a reference from the same run: putting the
// pool newest first, which every ask does anyway.
//   key_world_bench [calls]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "OstrelAnswerKit/KeyMatcher.h"

namespace {

using ostrel::bench::millisecondsSince;

using Clock = std::chrono::steady_clock;
using ostrel::AskMeeting;
using ostrel::KeyMatcher;

// Names in these lists recur in the surfaces that main passes in, such as Orvane, Tova and Ilse,
// so matching has real hits in the pool. The accented entries put non-ASCII letters into titles,
// names and addresses.
const std::vector<std::string> firstNames = {"Orvane", "Mirel", "Tova",  "Ilse",      "Dana",       "Priya", "Omar",
                                             "Lena",   "Chris", "Amara", "Jos\u00e9", "S\u00f8ren", "Mei",   "Tom"};
const std::vector<std::string> lastNames = {"Valdt",        "Quarrow",   "Linn",  "Brandt", "Ortiz",
                                            "Raman",        "Haddad",    "Novak", "Park",   "Okafor",
                                            "\u00c1lvarez", "Kj\u00e6r", "Tanaka"};
const std::vector<std::string> companies = {"kestrel", "harbor", "northwind", "acme", "globex", "initech", "umbrella"};
const std::vector<std::string> topics = {"Pricing", "Roadmap", "Budget", "Hiring",   "Launch",   "Design",
                                         "Partner", "Renewal", "Sprint", "Planning", "Security", "Migration"};
const std::vector<std::string> kinds = {"sync", "review", "standup", "retro", "kickoff", "check-in", "1:1"};

// All draws come from one seeded engine, so adding, removing or reordering a pick changes
// everything generated after it. Figures compare between runs only while that sequence stays the
// same.
class PoolGenerator {
public:
    explicit PoolGenerator(unsigned seed) : random_(seed) {}

    // A second call goes on from where the engine stopped, so the larger pool is not an extension
    // of the smaller one.
    std::vector<AskMeeting> pool(size_t count) {
        std::vector<AskMeeting> meetings;
        for (size_t i = 0; i < count; ++i) {
            std::vector<std::string> participants{"Venna Brenk"};
            // One to five others join the fixed first participant. Draws are independent, so a
            // name can appear twice in one meeting.
            size_t others = 1 + pick(5);
            for (size_t k = 0; k < others; ++k) participants.push_back(participant());
            char date[48];
            // Two years back from 2025-03-10, most of it outside the look-back window.
            int back = static_cast<int>(pick(730));
            int year = 2025, month = 3, day = 10;
            // Steps back a day at a time, and every earlier month is entered at day 28, so no date
            // is invalid, even in February. From 2025-03-10, back = 10 gives 2025-02-28, and the
            // largest value, 729, gives 2023-01-09.
            while (back-- > 0) {
                if (--day == 0) {
                    if (--month == 0) {
                        month = 12;
                        --year;
                    }
                    day = 28;
                }
            }
            std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
            // The index keeps paths unique within a pool, while titles and dates repeat. Every
            // meeting starts at 09:00, so those on the same day tie on start time. About one in
            // three gets a client folder, the rest an empty string.
            meetings.emplace_back("/notes/meeting-" + std::to_string(i) + ".md", title(), date,
                                  std::string(date) + "T09:00:00Z", participants,
                                  pick(3) == 0 ? "Clients/" + companies[pick(companies.size())] : "");
        }
        return meetings;
    }

private:
    // Both bounds are inclusive, hence n - 1. n must be at least 1, because 0 would wrap to the
    // largest size_t.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    std::string name() { return firstNames[pick(firstNames.size())] + " " + lastNames[pick(lastNames.size())]; }

    // The five cases are equally likely, and case 3 yields an unnamed speaker a quarter of the
    // time, so about 5% are "Speaker 1" to "Speaker 3" and 35% plain names. In case 0 the address
    // draws its own first name, which usually differs from the displayed one.
    std::string participant() {
        switch (pick(5)) {
            case 0:
                return name() + " <" + firstNames[pick(firstNames.size())] + "@" + companies[pick(companies.size())] +
                       ".com>";
            case 1: return "o" + lastNames[pick(lastNames.size())] + "@" + companies[pick(companies.size())] + ".co.uk";
            case 2: return firstNames[pick(firstNames.size())] + "." + lastNames[pick(lastNames.size())] + "@gmail.com";
            case 3: return pick(4) == 0 ? "Speaker " + std::to_string(1 + pick(3)) : name();
            default: return name();
        }
    }

    // Half the titles are a topic with a kind, a quarter pair two first names and a quarter two
    // companies. A pair can repeat the same name.
    std::string title() {
        switch (pick(4)) {
            case 0: return firstNames[pick(firstNames.size())] + " / " + firstNames[pick(firstNames.size())];
            case 1:
                return companies[pick(companies.size())] + " <> " + companies[pick(companies.size())] + " " +
                       kinds[pick(kinds.size())];
            default: return topics[pick(topics.size())] + " " + kinds[pick(kinds.size())];
        }
    }

    std::mt19937 random_;
};

} // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 50;
    PoolGenerator generator(20250310);
    // The third surface shares no name with the lists, while the others name people or companies
    // from them, so the average covers both situations.
    const std::vector<KeyMatcher::Surface> surfaces{
        {"Orvane Valdt - Chat", "", "", ""},
        {"Re: Kestrel <> Harbor pricing", "", "can you recap the pricing review?", "To: Mirel Quarrow"},
        {"Untitled", "", "", ""},
        {"Inbox", "", "", "Tova Linn, Ilse Brandt"},
    };
    for (size_t size : {size_t(1000), size_t(10000)}) {
        const std::vector<AskMeeting> pool = generator.pool(size);
        auto referenceStart = Clock::now();
        // Summing the sizes and testing the sum in the printout keeps the sorting results in use,
        // so the compiler has no reason to drop the reference loop.
        size_t sink = 0;
        for (int i = 0; i < calls; ++i) sink += AskMeeting::newestFirst(pool).size();
        const double referenceMs = millisecondsSince(referenceStart) / calls;

        auto start = Clock::now();
        size_t candidates = 0;
        for (int i = 0; i < calls; ++i) {
            // Surfaces are taken in rotation. With 50 calls the first two run 13 times and the
            // last two 12, so a multiple of four weighs them equally.
            const KeyMatcher::Surface& surface = surfaces[static_cast<size_t>(i) % surfaces.size()];
            // The date passed is the newest the generator can produce, so no meeting in the pool
            // lies after it.
            candidates += KeyMatcher::world(surface, pool, {}, "Venna Brenk", {}, "2025-03-10").candidates.size();
        }
        const double perCallMs = millisecondsSince(start) / calls;
        // The aims are only printed beside the figures; missing one does not change the exit
        // status.
        std::printf(
            "pool %5zu: world %.2f ms per call (%.2fx sorting the pool newest first, %.2f ms), "
            "%.1f candidates on average (aim: under %s)%s\n",
            size, perCallMs, perCallMs / referenceMs, referenceMs, static_cast<double>(candidates) / calls,
            size == 1000 ? "10 ms" : "50 ms", sink == 0 ? "!" : "");
    }
    return 0;
}
