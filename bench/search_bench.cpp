// Benchmark of transcript search: generates a folder of realistic transcript
// files (several speakers, notes, machine-written sections), then times
// reading + parsing + answer ranking for a few questions and literal ranking
// for a few queries, beside `rg -i -l` (one thread) over the same folder for
// the same words.
//   search_bench [folder] [transcripts]
// Without a folder a temporary one is generated and removed afterwards; a
// given folder is filled when it holds no transcripts yet, and kept.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "BenchTiming.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Time.h"

#include "TranscriptCorpus.h"

namespace {

using ostrel::bench::millisecondsSince;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ostrel::RankedTranscriptSearch;
using Items = std::vector<std::pair<std::string, ostrel::TranscriptDocument>>;

// ---- Corpus generator ----------------------------------------------------------

using ostrel::bench::Generator;

size_t generate(const std::string& folder, size_t count) {
    fs::create_directories(folder);
    Generator generator(20261214);
    size_t bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        std::string text = generator.transcript(i);
        char name[32];
        std::snprintf(name, sizeof name, "meeting-%05zu.md", i);
        std::ofstream(fs::path(folder) / name, std::ios::binary) << text;
        bytes += text.size();
    }
    return bytes;
}

// ---- Measurements ----------------------------------------------------------------------

struct Corpus {
    Items items;
    size_t bytes = 0;
};

// The folder's ".md" files, in path order.
std::vector<std::string> markdownPaths(const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : ostrel::platform::FileManager::defaultManager().walk(folder)) {
        if (!entry.isDirectory && entry.path.size() > 3 && entry.path.compare(entry.path.size() - 3, 3, ".md") == 0) {
            paths.push_back(entry.path);
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// What a scan does: list the folder, read each transcript as UTF-8, parse it.
// Calls `visit` with each transcript of the folder as it is parsed, in path
// order; the bytes read.
size_t forEachParsed(const std::string& folder,
                     const std::function<void(const std::string&, ostrel::TranscriptDocument&&)>& visit) {
    size_t bytes = 0;
    auto& files = ostrel::platform::FileManager::defaultManager();
    const std::vector<std::string> paths = markdownPaths(folder);
    for (const std::string& path : paths) {
        ostrel::platform::FileRead read = files.readUTF8(path, ostrel::platform::readBound::transcript);
        if (!read.ok()) continue;
        bytes += read.contents.size();
        if (auto document = ostrel::MarkdownTranscriptParser::parse(read.contents)) visit(path, std::move(*document));
    }
    return bytes;
}

// forEachParsed() as the answer command reads: every file parsed into one
// reused document, which `visit` copies from if it keeps it.
size_t forEachParsedInto(const std::string& folder,
                         const std::function<void(const std::string&, const ostrel::TranscriptDocument&)>& visit) {
    size_t bytes = 0;
    auto& files = ostrel::platform::FileManager::defaultManager();
    const std::vector<std::string> paths = markdownPaths(folder);
    ostrel::TranscriptDocument document;
    for (const std::string& path : paths) {
        ostrel::platform::FileRead read = files.readUTF8(path, ostrel::platform::readBound::transcript);
        if (!read.ok()) continue;
        bytes += read.contents.size();
        if (ostrel::MarkdownTranscriptParser::parseInto(read.contents, document)) visit(path, document);
    }
    return bytes;
}

Corpus readAndParse(const std::string& folder) {
    Corpus corpus;
    corpus.bytes = forEachParsed(folder, [&](const std::string& path, ostrel::TranscriptDocument&& document) {
        corpus.items.emplace_back(path, std::move(document));
    });
    return corpus;
}

struct Ripgrep {
    double milliseconds = 0;
    size_t files = 0;
    bool ran = false;
};

std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

Ripgrep ripgrep(const std::vector<std::string>& words, const std::string& folder) {
    std::string command = "rg -i -l -j1 --no-messages";
    for (const std::string& w : words) command += " -e " + shellQuoted(w);
    command += " " + shellQuoted(folder) + " 2>/dev/null";
    Ripgrep result;
    auto start = Clock::now();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) ++result.files;
    int status = ::pclose(pipe);
    result.milliseconds = millisecondsSince(start);
    result.ran = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) <= 1;
    return result;
}

double megabytesPerSecond(size_t bytes, double milliseconds) {
    return milliseconds > 0 ? static_cast<double>(bytes) / 1e6 / (milliseconds / 1000) : 0;
}

} // namespace

int main(int argc, char** argv) {
    // Keep freed memory in the process: every round allocates a corpus' worth
    // of documents, and handing it back to the kernel each time would measure
    // page faults (very slow on virtual machines) rather than this code.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    std::string folder;
    bool temporary = argc < 2;
    size_t count = argc >= 3 ? static_cast<size_t>(std::strtoul(argv[2], nullptr, 10)) : 5000;
    if (temporary) {
        std::string pattern = (fs::temp_directory_path() / "ostrel-search-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = pattern;
    } else {
        folder = argv[1];
    }

    bool hasTranscripts = false;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (entry.path().extension() == ".md") {
                hasTranscripts = true;
                break;
            }
        }
    }
    if (!hasTranscripts) {
        auto start = Clock::now();
        size_t bytes = generate(folder, count);
        std::printf("generated %zu transcripts (%.1f MB) in %s in %.0f ms\n", count, static_cast<double>(bytes) / 1e6,
                    folder.c_str(), millisecondsSince(start));
    }

    // Warm the page cache so both sides read from memory.
    readAndParse(folder);
    ripgrep({"warmup"}, folder);

    auto start = Clock::now();
    Corpus corpus = readAndParse(folder);
    double parseMs = millisecondsSince(start);
    std::printf("\ncorpus: %zu transcripts, %.1f MB (%.1f KB each)\n", corpus.items.size(),
                static_cast<double>(corpus.bytes) / 1e6,
                corpus.items.empty()
                    ? 0.0
                    : static_cast<double>(corpus.bytes) / 1e3 / static_cast<double>(corpus.items.size()));
    std::printf("read + parse: %.0f ms (%.0f MB/s)\n", parseMs, megabytesPerSecond(corpus.bytes, parseMs));

    struct Question {
        std::string text;
        std::vector<std::string> words; // the same words for rg
    };
    const std::vector<Question> questions = {
        {"What did we decide about pricing?", {"decide", "pricing"}},
        {"any kubernetes migration blockers?", {"kubernetes", "migration", "blockers"}},
        {"\"onboarding flow\" risks", {"onboarding flow", "risks"}},
        {"who owns the quarterly budget review", {"owns", "quarterly", "budget", "review"}},
    };
    RankedTranscriptSearch::AnswerRankOptions options;
    options.useIDF = true;
    options.tfSaturationK = 1.5;
    options.recencyHalfLifeDays = 30;
    options.participation = RankedTranscriptSearch::ParticipationBoost{{"Me", "You"}, 0.6, 2};
    options.unmatchedMassLimit = 0.5;
    options.now = ostrel::platform::Calendar::utc().date(2026, 12, 14).value();

    {
        // One untimed round grows the heap to what a round holds.
        Corpus fresh = readAndParse(folder);
        RankedTranscriptSearch::answerRank(fresh.items, questions.front().text, ostrel::AnswerScope::all(), options);
    }
    {
        // Every hit holds its own copy of the document: for a question most
        // transcripts match, this copy is part of each ranking below.
        auto begin = Clock::now();
        Items copy = corpus.items;
        std::printf("copying every document once: %.0f ms\n", millisecondsSince(begin));
    }
    std::printf("\n%-48s %9s %9s %8s %6s | %9s %6s | %6s\n", "answerRank (read + parse + rank)", "rank ms", "total ms",
                "MB/s", "hits", "rg ms", "files", "ratio");
    double oursTotal = 0;
    double rgTotal = 0;
    for (const Question& question : questions) {
        auto begin = Clock::now();
        Corpus fresh = readAndParse(folder);
        auto ranked = Clock::now();
        // Handed over: each hit takes its document instead of a copy.
        auto result = RankedTranscriptSearch::answerRank(std::move(fresh.items), question.text,
                                                         ostrel::AnswerScope::all(), options);
        double rankMs = millisecondsSince(ranked);
        double totalMs = millisecondsSince(begin);
        Ripgrep rg = ripgrep(question.words, folder);
        oursTotal += totalMs;
        rgTotal += rg.milliseconds;
        std::printf("%-48s %9.0f %9.0f %8.0f %6lld | %9.0f %6zu | %6.1f\n", question.text.c_str(), rankMs, totalMs,
                    megabytesPerSecond(fresh.bytes, totalMs), static_cast<long long>(result.totalMatched()),
                    rg.milliseconds, rg.files, rg.ran && rg.milliseconds > 0 ? totalMs / rg.milliseconds : 0.0);
    }

    // The answer command's way: each transcript ranked as it is parsed, only
    // the documents that can still be among the 5 cited kept.
    std::printf("\n%-48s %9s %9s %8s %6s | %9s %6s | %6s\n", "answer as read (5 cited)", "", "total ms", "MB/s", "hits",
                "rg ms", "files", "ratio");
    double streamedTotal = 0;
    double streamedRg = 0;
    for (const Question& question : questions) {
        auto begin = Clock::now();
        RankedTranscriptSearch::AnswerRanker ranker(question.text, options, 5);
        size_t bytes =
            forEachParsedInto(folder, [&](const std::string& path, const ostrel::TranscriptDocument& document) {
                ranker.add(path, document);
            });
        auto result = ranker.finish();
        double totalMs = millisecondsSince(begin);
        Ripgrep rg = ripgrep(question.words, folder);
        streamedTotal += totalMs;
        streamedRg += rg.milliseconds;
        std::printf("%-48s %9s %9.0f %8.0f %6lld | %9.0f %6zu | %6.1f\n", question.text.c_str(), "", totalMs,
                    megabytesPerSecond(bytes, totalMs), static_cast<long long>(result.totalMatched), rg.milliseconds,
                    rg.files, rg.ran && rg.milliseconds > 0 ? totalMs / rg.milliseconds : 0.0);
    }

    const std::vector<Question> queries = {
        {"pricing", {"pricing"}},
        {"kubernetes migration", {"kubernetes", "migration"}},
        {"\"onboarding flow\"", {"onboarding flow"}},
        {"caf\u00E9 budget", {"caf\u00E9", "budget"}},
    };
    std::printf("\n%-48s %9s %9s %8s %6s | %9s %6s | %6s\n", "rank (on parsed documents)", "rank ms", "", "MB/s",
                "hits", "rg ms", "files", "ratio");
    for (const Question& query : queries) {
        auto begin = Clock::now();
        auto hits = RankedTranscriptSearch::rank(corpus.items, std::string_view(query.text));
        double rankMs = millisecondsSince(begin);
        Ripgrep rg = ripgrep(query.words, folder);
        std::printf("%-48s %9.0f %9s %8.0f %6zu | %9.0f %6zu | %6.1f\n", query.text.c_str(), rankMs, "",
                    megabytesPerSecond(corpus.bytes, rankMs), hits.size(), rg.milliseconds, rg.files,
                    rg.ran && rg.milliseconds > 0 ? rankMs / rg.milliseconds : 0.0);
    }
    if (rgTotal > 0) {
        std::printf("\nanswer questions: %.0f ms for ours against %.0f ms for rg -i -l -j1: %.1fx\n", oursTotal,
                    rgTotal, oursTotal / rgTotal);
        if (streamedRg > 0) {
            std::printf("answer questions as read: %.0f ms for ours against %.0f ms for rg -i -l -j1: %.1fx\n",
                        streamedTotal, streamedRg, streamedTotal / streamedRg);
        }
    } else {
        std::printf("\nrg was not found: install the ripgrep package for the comparison\n");
    }

    if (temporary) fs::remove_all(folder, ec);
    return 0;
}
