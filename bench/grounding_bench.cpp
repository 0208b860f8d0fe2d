// Benchmark of GroundingBuilder::build over a large open-ended scope: every
// meeting gets at least the per-meeting minimum, so the pack starts far over
// the budget and the final trimming drops most meetings. The reference is
// one canonical serialisation and estimate of the untrimmed pack (the
// builder's own unit of work); prints both times and their ratio. The best
// of three rounds counts (one round for a build past ten seconds).
//   grounding_bench [meetings...]     (default 900 1800)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "OstrelAnswerKit/ContextBudget.h"
#include "OstrelAnswerKit/GroundingBuilder.h"

namespace {

using namespace ostrel;

const std::vector<std::string> words = {
    "the",    "release", "date", "we",       "can",   "still",   "make",   "Thursday",   "but",       "QA",
    "needs",  "build",   "by",   "tomorrow", "café",  "renewal", "budget", "onboarding", "flow",      "next",
    "sprint", "agreed",  "deck", "review",   "naïve", "latency", "Zoë",    "deadline",   "quillwort",
};

std::string sentence(std::mt19937& rng, size_t count) {
    std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        out += words[pick(rng)];
    }
    return out + ".";
}

std::vector<GroundingBuilder::Scoped> scope(size_t meetings) {
    std::mt19937 rng(7);
    std::vector<GroundingBuilder::Scoped> out;
    for (size_t m = 0; m < meetings; ++m) {
        TranscriptDocument document;
        document.title = "Weekly sync " + std::to_string(m);
        char date[16];
        std::snprintf(date, sizeof date, "2026-%02zu-%02zu", m % 12 + 1, m % 28 + 1);
        document.date = date;
        document.participants = {"Ana Lind", "Mirel Sato"};
        document.notes = sentence(rng, 30);
        document.actionItems = "- " + sentence(rng, 8) + "\n- " + sentence(rng, 6) + "\n";
        for (int t = 0; t < 60; ++t)
            document.turns.push_back({t % 2 == 0 ? "Ana Lind" : "Mirel Sato", sentence(rng, 25)});
        out.emplace_back("Meetings/sync-" + std::to_string(m) + ".md", std::move(document));
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<size_t>(std::strtoul(argv[i], nullptr, 10)));
    if (sizes.empty()) sizes = {900, 1800};
    constexpr int64_t budget = 120000;
    for (const size_t meetings : sizes) {
        const auto scoped = scope(meetings);
        size_t kept = 0;
        std::string hash;
        auto build = [&] {
            const AnswerContextPack pack = GroundingBuilder::build(scoped, AskIntent::openEnded, {}, budget);
            kept = pack.meetings.size();
            hash = pack.hash;
        };
        // A build past ten seconds is timed once.
        const auto once = bench::Clock::now();
        build();
        const double first = bench::millisecondsSince(once) / 1000;
        const double built = first > 10 ? first : std::min(first, bench::bestOf(2, build));
        // The reference: the untrimmed pack serialised and estimated once.
        std::vector<AnswerContextPack::Meeting> whole;
        for (const auto& [id, document] : scoped)
            whole.push_back(GroundingBuilder::meeting(id, document, GroundingBuilder::fullTurns(document, 1500)));
        int64_t tokens = 0;
        const double reference = bench::bestOf(
            3, [&] { tokens = ContextBudget::estimateTokens(AnswerContextPack::canonicalJSON(1, whole)); });
        std::printf(
            "meetings %zu: build %.3f s (kept %zu, hash %.12s), one whole-pack estimate %.3f s (%lld tokens), "
            "ratio %.1f\n",
            meetings, built, kept, hash.c_str(), reference, static_cast<long long>(tokens), built / reference);
    }
    return 0;
}
