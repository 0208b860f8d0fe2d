// Benchmark of what every `ostrel-cli moves` run pays per prepare sidecar:
// PrepareSidecar::decode and PrepareMapping::moves, beside a bare
// nlohmann-json parse of the same bytes as the reference. Generates sidecars
// of five moves each (about 23 KB pretty-printed) in memory; prints both
// times, their ratio and the bytes read. The best of five rounds counts.
//   prepare_bench [sidecars]     (default 1000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchTiming.h"
#include "OstrelMemoryKit/Prepare/PrepareMapping.h"
#include "OstrelMemoryKit/Prepare/PrepareSidecar.h"

namespace {

using ostrel::bench::bestOf;

using Clock = std::chrono::steady_clock;
using namespace ostrel;

// The vocabulary that sentence() draws from. Its entries are plain ASCII words without quotes or
// backslashes, so the generated JSON needs no escapes inside them.
const std::vector<std::string> words = {
    "the",        "release", "date",  "we",     "can",      "still",   "make",     "Thursday",  "but",
    "QA",         "needs",   "build", "by",     "tomorrow", "pricing", "customer", "renewal",   "budget",
    "onboarding", "flow",    "next",  "sprint", "agreed",   "deck",    "review",   "migration", "latency",
};

// Draws the length first and then one word per step, so the words come out of the shared generator
// in a fixed order. Both bounds count, so sentence(rng, 3, 6) gives 3 to 6 words. minWords must
// not exceed maxWords.
std::string sentence(std::mt19937& rng, size_t minWords, size_t maxWords) {
    std::uniform_int_distribution<size_t> length(minWords, maxWords);
    std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
    std::string out;
    const size_t n = length(rng);
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) out += ' ';
        out += words[pick(rng)];
    }
    return out + ".";
}

// Gives an ID such as "t042-00beef". The longest form is 11 characters plus the ending zero, which
// fits the 16 bytes, because the first number stays within 1 to 400 and the mask keeps the second
// to six hex digits.
std::string turnID(std::mt19937& rng) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "t%03u-%06x", static_cast<unsigned>(rng() % 400 + 1),
                  static_cast<unsigned>(rng() & 0xffffff));
    return buffer;
}

// The shape of a move depends on its index alone, and only the texts and numbers on rng. So each
// sidecar holds the same mix of kinds and stances, and the files differ little in size.
PrepareMove move(std::mt19937& rng, size_t index) {
    // Indexes 0 to 4 give the kind values 0, 1, 2, 0 and 1, so five moves cover three kinds and
    // repeat two of them.
    const auto kind = static_cast<PrepareMoveKind>(index % 3);
    PrepareMove out{
        .key = "move-" + std::to_string(index),
        .commitmentIDs = {"c-" + std::to_string(10000000 + rng() % 89999999)},
        .kind = kind,
        .stance = index % 2 == 0 ? PrepareStance::stated : PrepareStance::suggested,
        .title = sentence(rng, 3, 6),
        .recipients = {"Priya Raman", "Marcus Lee"},
        .due = PrepareDue{.iso = "2026-12-04", .said = "by Friday"},
    };
    // Odd indexes are the suggested ones, so moves 1 and 3 of a sidecar carry these two extra
    // fields.
    if (out.stance == PrepareStance::suggested) {
        out.hedge = sentence(rng, 8, 14);
        out.idea = "Marcus's idea";
    }
    // Six claims, k0 to k5. The IDs start again in each move, and the blocks, the open points and
    // the invite below cite them by these names. The roles run 0 to 4, and k5 takes role 0 again.
    for (int c = 0; c < 6; ++c) {
        PrepareClaim claim{
            .id = "k" + std::to_string(c), .gist = sentence(rng, 6, 12), .role = static_cast<PrepareClaimRole>(c % 5)};
        for (int t = 0; t < 2; ++t) claim.turnIDs.push_back(turnID(rng));
        out.claims.push_back(std::move(claim));
    }
    // Two blocks of three lines, with line IDs running on across blocks as l0 to l5. Line l of a
    // block cites k(l) and k(l + 2), so l1 cites k1 and k3, and the highest claim cited here is
    // k4.
    for (int b = 0; b < 2; ++b) {
        PrepareBlock block{.id = "b" + std::to_string(b), .label = sentence(rng, 1, 3)};
        for (int l = 0; l < 3; ++l)
            block.lines.push_back({.id = "l" + std::to_string(b * 3 + l),
                                   .text = sentence(rng, 7, 12),
                                   .claimIDs = {"k" + std::to_string(l), "k" + std::to_string(l + 2)}});
        out.blocks.push_back(std::move(block));
    }
    // Both open points cite k5, the one claim that no block line cites, so fewer than six claims
    // above would leave them pointing at nothing.
    for (int u = 0; u < 2; ++u)
        out.unresolved.push_back({.id = "u" + std::to_string(u), .text = sentence(rng, 6, 12), .claimIDs = {"k5"}});
    // Only a hold carries an invite, and its citations k1 to k3 are among the claims made above.
    if (kind == PrepareMoveKind::hold)
        out.invite = PrepareInvite{.title = sentence(rng, 2, 4),
                                   .date = "2026-12-08",
                                   .time = "09:30",
                                   .minutes = 30,
                                   .with = {"Priya Raman"},
                                   .cites = {.date = {"k1"}, .time = {"k2"}, .with = {"k3"}}};
    if (kind == PrepareMoveKind::message)
        out.email = PrepareEmail{.to = {"priya@example.com"}, .subject = sentence(rng, 3, 5)};
    return out;
}

// Builds the value as a struct and has PrepareSidecar write it, so the benchmark decodes the
// writer's own layout and follows any change of format. The index keeps the keys and paths
// distinct and sets the times a minute apart.
std::string sidecar(std::mt19937& rng, int index) {
    PrepareSidecar value{
        .meetingKey = "m-" + std::to_string(1000000000000000 + index),
        .contentFingerprint = "0123456789abcdef",
        .relativePath = "2026/12/meeting-" + std::to_string(index) + ".md",
        .title = sentence(rng, 3, 6),
        .date = "2026-12-01",
        .preparedAt = platform::Instant{1796150400.0 + index * 60},
        .route = "ostrel",
        .model = "claude-sonnet-4-6",
        .recipeVersion = "prepare/v1",
        .inputHash = "sha256:8078b31d32404de4852d21da431a1fcb47a27865b526b4c7f7c726c1b496abdf",
    };
    // Five moves per sidecar is a number the final check in main counts on, so change both
    // together.
    for (size_t m = 0; m < 5; ++m) value.output.moves.push_back(move(rng, m));
    value.output.notSure = {sentence(rng, 6, 10)};
    return PrepareSidecar::encode(value);
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    // atoi gives 0 for text that is not a number, so a mistyped argument ends here too. A count
    // above zero also keeps the average size below from dividing by zero.
    if (count <= 0) {
        std::fprintf(stderr, "usage: prepare_bench [sidecars]\n");
        return 2;
    }
    // A fixed seed makes repeated runs of one build time the same bytes.
    std::mt19937 rng(20261201);
    // All texts are made and kept in memory before any timing, so neither generation nor disk
    // reads enter the two figures.
    std::vector<std::string> files;
    size_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        files.push_back(sidecar(rng, i));
        bytes += files.back().size();
    }
    std::printf("%d sidecars, %.1f KB each on average, %.1f MB in all\n", count,
                static_cast<double>(bytes) / count / 1000.0, static_cast<double>(bytes) / 1e6);

    // The sizes are added up and tested later, so the parses have a result that is used and cannot
    // be dropped as dead work.
    size_t values = 0;
    const double reference = bestOf(5, [&] {
        for (const std::string& file : files) values += nlohmann::json::parse(file).size();
    });
    size_t moves = 0;
    // Decoding and mapping are timed together over the same strings as the bare parse, so the
    // ratio tells what they cost on top of reading the JSON.
    const double subject = bestOf(5, [&] {
        for (const std::string& file : files) moves += PrepareMapping::moves(PrepareSidecar::decode(file)).size();
    });
    // Checks that no move was lost. The counter runs on through all five rounds, so 1000 sidecars
    // of five moves must give 1000 * 5 * 5 = 25000.
    if (values == 0 || moves != static_cast<size_t>(count) * 5 * 5) {
        std::fprintf(stderr, "unexpected result: %zu moves\n", moves);
        return 1;
    }
    std::printf("nlohmann::json::parse alone:        %.3f s\n", reference);
    std::printf("decode + PrepareMapping::moves:     %.3f s (%.2f x the parse)\n", subject, subject / reference);
    return 0;
}
