// Benchmark of the semantic index over generated transcripts (the search
// benchmark's corpus, about 30 KB each): the first update pass, a pass over
// unchanged documents, save, load, file size, peak memory, and scores for 20
// questions. Each timing is printed beside a reference measured in the same
// run: the passes beside parsing the same transcripts, scores beside a bare
// dot-product sweep over the same vectors.
//   semantic_index_bench [transcripts]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "BenchTiming.h"
#include "OstrelAnswerKit/HashedFeatureEmbedding.h"
#include "OstrelAnswerKit/SemanticIndex.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelPlatform/Vector.h"
#include "TranscriptCorpus.h"

namespace {

using ostrel::bench::millisecondsSince;

using Clock = std::chrono::steady_clock;

// Resident-set high-water mark of the whole process, so it never falls: memory freed before the
// call still counts if it was part of the peak.
double peakMegabytes() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes, so 204800 becomes 200.0. These are units of 1024 *
    // 1024 bytes, while the corpus and file sizes are divided by 1e6.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Must not be empty: the first entry also supplies the probe vector for the reference sweep, and
// the entry count divides the scoring time.
const std::vector<std::string> questions = {
    "what did we decide about pricing",  "who owns the launch timeline",
    "budget review for next quarter",    "hiring plan and candidates",
    "customer churn and retention",      "security audit findings",
    "database migration risks",          "what are the blockers for the release",
    "marketing campaign results",        "vendor contract renewal",
    "onboarding flow feedback",          "incident postmortem actions",
    "forecast and revenue targets",      "api integration with partners",
    "mobile checkout experiment",        "billing and invoice problems",
    "roadmap priorities for the sprint", "legal approval for the agreement",
    "dashboard analytics metrics",       "kubernetes sharding plan",
};

} // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
    ostrel::bench::Generator generator(20261214);
    // All texts are generated before any clock starts, so generation stays out of the parse time
    // that both update passes are compared with.
    std::vector<std::string> texts;
    size_t bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        texts.push_back(generator.transcript(i));
        // Counts every generated text, even one the parser turns down, whereas the transcript
        // count printed beside it covers parsed documents only.
        bytes += texts.back().size();
    }

    auto parseStart = Clock::now();
    std::vector<ostrel::TranscriptDocument> documents;
    for (const std::string& text : texts) {
        if (auto document = ostrel::MarkdownTranscriptParser::parse(text)) documents.push_back(std::move(*document));
    }
    const double parseMs = millisecondsSince(parseStart);
    texts.clear();
    // clear() alone keeps the vector's capacity; this asks for that to be released too, so the
    // index can reuse the memory instead of adding to the peak.
    texts.shrink_to_fit();
    std::printf("corpus: %zu transcripts, %.1f MB; parsing them (reference): %.1f ms\n", documents.size(),
                static_cast<double>(bytes) / 1e6, parseMs);

    const ostrel::HashedFeatureEmbedding embedding;
    ostrel::SemanticIndex index;
    auto firstStart = Clock::now();
    size_t built = 0;
    for (size_t i = 0; i < documents.size(); ++i) {
        // The path is the entry's key. The second pass has to build the identical string from the
        // same i, or its documents would not count as already known.
        built += index.update("/notes/meeting-" + std::to_string(i) + ".md", documents[i], embedding) ? 1 : 0;
    }
    const double firstMs = millisecondsSince(firstStart);
    std::printf("first update pass: %.1f ms (%.2fx parsing), %zu entries, %zu chunks\n", firstMs, firstMs / parseMs,
                built, index.chunkCount());

    // Same paths, documents and embedding as the first pass, so this times how update() recognises
    // an entry it can keep. With 250 ms of parsing, a 5 ms pass prints as 0.020x.
    auto unchangedStart = Clock::now();
    size_t rebuilt = 0;
    for (size_t i = 0; i < documents.size(); ++i) {
        rebuilt += index.update("/notes/meeting-" + std::to_string(i) + ".md", documents[i], embedding) ? 1 : 0;
    }
    const double unchangedMs = millisecondsSince(unchangedStart);
    std::printf("unchanged pass: %.1f ms (%.3fx parsing), %zu rebuilt (aim: under 100 ms)\n", unchangedMs,
                unchangedMs / parseMs, rebuilt);

    // The process id keeps benchmarks running at the same time out of each other's folder, which
    // is removed as a whole further down.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("ostrel-semantic-bench-" + std::to_string(::getpid()))).string();
    const std::string path = folder + "/index.json";
    auto saveStart = Clock::now();
    index.save(path);
    const double saveMs = millisecondsSince(saveStart);
    // This overload throws when the file can't be examined, so a save that left no file ends the
    // run here instead of reporting a size.
    const double fileMB = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    auto loadStart = Clock::now();
    std::optional<ostrel::SemanticIndex> loaded = ostrel::SemanticIndex::load(path);
    const double loadMs = millisecondsSince(loadStart);
    // An empty optional short-circuits to DIFFERENT, so that word covers a failed load as well as
    // unequal contents. The comparison runs after loadMs is taken and adds nothing to it.
    std::printf("save: %.1f ms, load: %.1f ms (%s), file: %.1f MB\n", saveMs, loadMs,
                loaded && *loaded == index ? "equal" : "DIFFERENT", fileMB);
    std::filesystem::remove_all(folder);

    // The reference sweep: one dot product per stored vector, nothing else.
    std::vector<float> probe = *embedding.vector(questions.front());
    // Started after the probe is embedded, so the sweep holds dot products only. One sweep visits
    // every chunk once, which makes it the yardstick for a single question, not for all of them.
    auto sweepStart = Clock::now();
    float sink = 0;
    for (const auto& [id, entry] : index.entries) {
        for (const auto& chunk : entry.chunks) {
            // The length comes from the stored chunk, so the probe must be at least as long; both
            // are made with the same embedding.
            sink += ostrel::platform::dotProduct(probe.data(), chunk.vector.data(), chunk.vector.size());
        }
    }
    const double sweepMs = millisecondsSince(sweepStart);

    auto scoresStart = Clock::now();
    // Summed over all questions, so one document counts again for each question that returns it.
    size_t scored = 0;
    for (const std::string& question : questions) scored += index.scores(question, embedding).size();
    // Average per question: 400 ms over 20 questions is 20 ms, printed as 5.00x beside a 4 ms
    // sweep.
    const double perQuestionMs = millisecondsSince(scoresStart) / static_cast<double>(questions.size());
    std::printf(
        "scores: %.2f ms per question over %zu questions (%.2fx a bare dot-product sweep of %.2f ms), "
        "%zu documents scored (aim: under 100 ms)\n",
        perQuestionMs, questions.size(), perQuestionMs / sweepMs, sweepMs, scored);
    // Reading sink here keeps the optimiser from dropping the sweep as unused work; at most it
    // adds a trailing space.
    std::printf("peak memory: %.1f MB%s\n", peakMegabytes(), sink == 12345.f ? " " : "");
    return 0;
}
