// Benchmark of the transcript import: generates a folder of subtitle and JSON
// exports (WebVTT with voice tags, SubRip with labels, segment-list and
// lifelog JSON; mostly short meetings, a few long ones) and imports it with
// the folder runner into a fresh destination, then once more (every source
// already imported). Prints files per second for conversion alone and both
// runs, and how many file-system flushes the first run made.
//   import_bench [files]     (default 1000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "OstrelMarkdownKit/TranscriptImportRunner.h"
#include "OstrelPlatform/FileSystem.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ostrel::TranscriptImportRunner;

const std::vector<std::string> speakers = {"Priya Raman", "Marcus Chen", "Dana Whitfield", "Tom Becker", "Lena Fischer",
                                           "Omar Haddad", "You",         "Grace Kim"};
const std::vector<std::string> words = {
    "the",        "release", "date",      "we",       "can",      "still",    "make",     "Thursday", "but",
    "QA",         "needs",   "build",     "by",       "tomorrow", "pricing",  "customer", "renewal",  "budget",
    "onboarding", "flow",    "next",      "sprint",   "agreed",   "I",        "think",    "that",     "moves",
    "to",         "review",  "migration", "database", "latency",  "incident", "so",
};

std::string sentence(std::mt19937& rng) {
    std::uniform_int_distribution<size_t> length(4, 16);
    std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
    std::string out;
    size_t n = length(rng);
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) out += ' ';
        out += words[pick(rng)];
    }
    return out + ".";
}

std::string timestamp(int seconds, char fraction) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d%c%03d", seconds / 3600, (seconds / 60) % 60, seconds % 60,
                  fraction, (seconds * 37) % 1000);
    return buffer;
}

std::string webVTT(std::mt19937& rng, int cues) {
    std::uniform_int_distribution<size_t> who(0, speakers.size() - 1);
    std::string out = "WEBVTT\n\nNOTE generated for the benchmark\n\n";
    for (int i = 0; i < cues; ++i) {
        out += std::to_string(i + 1) + "\n" + timestamp(i * 4, '.') + " --> " + timestamp(i * 4 + 3, '.') +
               " align:start position:0%\n<v " + speakers[who(rng)] + ">" + sentence(rng) + "</v>\n\n";
    }
    return out;
}

std::string subRip(std::mt19937& rng, int cues) {
    std::uniform_int_distribution<size_t> who(0, speakers.size() - 1);
    std::string out;
    for (int i = 0; i < cues; ++i) {
        out += std::to_string(i + 1) + "\r\n" + timestamp(i * 4, ',') + " --> " + timestamp(i * 4 + 3, ',') + "\r\n" +
               speakers[who(rng)] + ": " + sentence(rng) + "\r\n" + sentence(rng) + "\r\n\r\n";
    }
    return out;
}

std::string segmentJSON(std::mt19937& rng, int segments) {
    std::uniform_int_distribution<size_t> who(0, speakers.size() - 1);
    std::string out = "{\"title\": \"Weekly sync\", \"created_at\": \"2024-10-08T09:00:00Z\", \"transcript\": [\n";
    for (int i = 0; i < segments; ++i) {
        if (i > 0) out += ",\n";
        out += "  {\"speaker\": {\"display_name\": \"" + speakers[who(rng)] + "\"}, \"text\": \"" + sentence(rng) +
               "\", \"timestamp\": \"" + timestamp(i * 5, '.') + "\"}";
    }
    return out + "\n]}\n";
}

std::string lifelogJSON(std::mt19937& rng, int lifelogs, int nodes) {
    std::uniform_int_distribution<size_t> who(0, speakers.size() - 1);
    std::string out = "{\"data\": {\"lifelogs\": [\n";
    for (int l = 0; l < lifelogs; ++l) {
        if (l > 0) out += ",\n";
        out += "{\"title\": \"Conversation " + std::to_string(l + 1) +
               "\", \"startTime\": \"2024-06-03T08:15:00-07:00\", \"contents\": [{\"type\": \"heading1\", "
               "\"content\": \"Talk\", \"children\": [";
        for (int n = 0; n < nodes; ++n) {
            if (n > 0) out += ", ";
            out += "{\"type\": \"blockquote\", \"content\": \"" + sentence(rng) + "\", \"speakerName\": \"" +
                   speakers[who(rng)] + "\"}";
        }
        out += "]}]}";
    }
    return out + "\n]}}\n";
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    ostrel::platform::files().writeAtomically(path.string(), text);
}

// A quarter of each kind; one file in 50 is long (an hour-long meeting).
void generate(const fs::path& folder, int count) {
    std::mt19937 rng(20240305);
    for (int i = 0; i < count; ++i) {
        const bool longOne = i % 50 == 0;
        const int size = longOne ? 900 : 60;
        const std::string stem =
            "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + " call " + std::to_string(i);
        const fs::path sub = folder / ("batch" + std::to_string(i % 10));
        switch (i % 4) {
            case 0: writeFile(sub / (stem + ".vtt"), webVTT(rng, size)); break;
            case 1: writeFile(sub / (stem + ".srt"), subRip(rng, size)); break;
            case 2: writeFile(sub / (stem + ".json"), segmentJSON(rng, size)); break;
            default: writeFile(sub / (stem + ".json"), lifelogJSON(rng, longOne ? 3 : 1, size)); break;
        }
    }
}

// The plain file manager, counting the flushes of the import's batches.
struct CountingFlushes : ostrel::platform::FileManager {
    mutable int flushes = 0;
    int flushFileSystem(const std::string& folder) const override {
        ++flushes;
        return FileManager::flushFileSystem(folder);
    }
};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (count <= 0) {
        std::fprintf(stderr, "usage: import_bench [files]\n");
        return 2;
    }
    std::string pattern = (fs::temp_directory_path() / "ostrel-import-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const fs::path sources = root / "exports";
    const fs::path destination = root / "transcripts";

    auto start = Clock::now();
    generate(sources, count);
    std::printf("generated %d exports in %.2f s\n", count, secondsSince(start));

    // Conversion alone, over texts already in memory, to tell CPU time from
    // the durable writes (each new file is synced with its folder).
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& entry : fs::recursive_directory_iterator(sources)) {
        if (!entry.is_regular_file()) continue;
        texts.emplace_back(entry.path().filename().string(),
                           ostrel::platform::files().readUTF8(entry.path().string()).contents);
    }
    start = Clock::now();
    size_t converted = 0;
    for (const auto& [name, text] : texts)
        converted += ostrel::TranscriptImport::convertAll(text, name, std::nullopt).size();
    const double conversion = secondsSince(start);
    std::printf("conversion only: %zu files (%zu meetings) in %.2f s: %.0f files/s\n", texts.size(), converted,
                conversion, static_cast<double>(texts.size()) / conversion);

    start = Clock::now();
    CountingFlushes counting;
    auto outcomes = TranscriptImportRunner::importFolder(sources.string(), destination.string(), "Memory", counting);
    const double first = secondsSince(start);
    size_t imported = 0, meetings = 0;
    for (const auto& o : outcomes) {
        using Kind = TranscriptImportRunner::Outcome::Kind;
        if (o.outcome.kind == Kind::imported || o.outcome.kind == Kind::importedMany) {
            ++imported;
            meetings += o.outcome.destinations.size();
        }
    }
    std::printf("first import: %zu files (%zu imported, %zu transcripts written) in %.2f s: %.0f files/s, %d flushes\n",
                outcomes.size(), imported, meetings, first, static_cast<double>(outcomes.size()) / first,
                counting.flushes);

    start = Clock::now();
    auto again = TranscriptImportRunner::importFolder(sources.string(), destination.string(), "Memory");
    const double second = secondsSince(start);
    std::printf("rerun (all already imported): %zu files in %.2f s: %.0f files/s\n", again.size(), second,
                static_cast<double>(again.size()) / second);

    std::error_code ec;
    fs::remove_all(root, ec);
    return imported == static_cast<size_t>(count) ? 0 : 1;
}
