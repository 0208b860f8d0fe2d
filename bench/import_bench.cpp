// Benchmark of the transcript import: generates a folder of subtitle and JSON
// exports (WebVTT with voice tags, SubRip with labels, segment-list and
// lifelog JSON; mostly short meetings, a few long ones) and imports it with
// the folder runner into a fresh destination, then once more (every source
// already imported), then again into another fresh destination while
// another program (dd) keeps rewriting a 1 GB file on the same file system,
// whose unwritten data every file-system flush must wait for. Prints files
// per second for conversion alone and each run, and how many file-system
// flushes each first import made.
//   import_bench [files...]     (default 1000 20000)
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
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

// The exports need not be durable: a plain write, so that generating
// 20,000 of them does not take a device flush each.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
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
    int flushFileSystem(const ostrel::platform::StagingFolder& folder) const override {
        ++flushes;
        return FileManager::flushFileSystem(folder);
    }
};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Another program writing meanwhile: dd rewriting a 1 GB file again and
// again until stopped. Each pass is 1024 writes of 1 MB.
class Writer {
public:
    explicit Writer(const fs::path& file) {
        const std::string of = "of=" + file.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            for (;;) {
                const pid_t dd = ::fork();
                if (dd == 0) {
                    ::execlp("dd", "dd", "if=/dev/zero", of.c_str(), "bs=1M", "count=1024", "conv=notrunc",
                             "status=none", static_cast<char*>(nullptr));
                    ::_exit(127);
                }
                int status = 0;
                if (dd < 0 || ::waitpid(dd, &status, 0) != dd || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    ::_exit(1);
            }
        }
    }
    ~Writer() {
        if (pid_ <= 0) return;
        // The whole group: the loop and its dd.
        ::setpgid(pid_, pid_);
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

private:
    pid_t pid_ = -1;
};

struct Run {
    double seconds = 0;
    size_t files = 0;
    size_t imported = 0;
    size_t meetings = 0;
    int flushes = 0;
};

Run importInto(const fs::path& sources, const fs::path& destination) {
    auto start = Clock::now();
    CountingFlushes counting;
    auto outcomes = TranscriptImportRunner::importFolder(sources.string(), destination.string(), "Memory", counting);
    Run run;
    run.seconds = secondsSince(start);
    run.files = outcomes.size();
    run.flushes = counting.flushes;
    for (const auto& o : outcomes) {
        using Kind = TranscriptImportRunner::Outcome::Kind;
        if (o.outcome.kind == Kind::imported || o.outcome.kind == Kind::importedMany) {
            ++run.imported;
            run.meetings += o.outcome.destinations.size();
        }
    }
    return run;
}

void print(const char* what, const Run& run) {
    std::printf("%s: %zu files (%zu imported, %zu transcripts written) in %.2f s: %.0f files/s, %d flushes\n", what,
                run.files, run.imported, run.meetings, run.seconds, static_cast<double>(run.files) / run.seconds,
                run.flushes);
}

// One size: returns whether every export was imported, alone and beside the writer.
bool benchmark(const fs::path& root, int count) {
    const fs::path sources = root / "exports";
    std::printf("-- %d exports\n", count);
    auto start = Clock::now();
    generate(sources, count);
    std::printf("generated %d exports in %.2f s\n", count, secondsSince(start));

    // Conversion alone, over texts already in memory, to tell CPU time from
    // the durable writes.
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& entry : fs::recursive_directory_iterator(sources)) {
        if (!entry.is_regular_file()) continue;
        texts.emplace_back(entry.path().filename().string(),
                           ostrel::platform::files()
                               .readUTF8(entry.path().string(), ostrel::platform::readBound::importSource)
                               .contents);
    }
    start = Clock::now();
    size_t converted = 0;
    for (const auto& [name, text] : texts)
        converted += ostrel::TranscriptImport::convertAll(text, name, std::nullopt).size();
    const double conversion = secondsSince(start);
    std::printf("conversion only: %zu files (%zu meetings) in %.2f s: %.0f files/s\n", texts.size(), converted,
                conversion, static_cast<double>(texts.size()) / conversion);

    const Run alone = importInto(sources, root / "alone");
    print("first import", alone);

    start = Clock::now();
    auto again = TranscriptImportRunner::importFolder(sources.string(), (root / "alone").string(), "Memory");
    const double second = secondsSince(start);
    std::printf("rerun (all already imported): %zu files in %.2f s: %.0f files/s\n", again.size(), second,
                static_cast<double>(again.size()) / second);

    Run beside;
    {
        Writer writer(root / "ballast");
        // Let it fill the page cache with unwritten data first.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        beside = importInto(sources, root / "beside");
    }
    print("first import, dd rewriting 1 GB meanwhile", beside);

    std::error_code ec;
    fs::remove_all(root / "exports", ec);
    fs::remove_all(root / "alone", ec);
    fs::remove_all(root / "beside", ec);
    fs::remove(root / "ballast", ec);
    return alone.imported == static_cast<size_t>(count) && beside.imported == static_cast<size_t>(count);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1000, 20000};
    for (int count : counts) {
        if (count <= 0) {
            std::fprintf(stderr, "usage: import_bench [files...]\n");
            return 2;
        }
    }
    std::string pattern = (fs::temp_directory_path() / "ostrel-import-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    bool all = true;
    for (int count : counts) all = benchmark(root, count) && all;
    std::error_code ec;
    fs::remove_all(root, ec);
    return all ? 0 : 1;
}
