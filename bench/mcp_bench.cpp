// Benchmark of the MCP server's search_meetings: the latency of one tool call
// (a full rescan: walk, read, parse, filter, match, encode) over generated
// folders of 1,000 and 5,000 transcripts, beside ripgrep (`rg -i -l`) over the
// same folder for the same words, in the same run.
//   mcp_bench [calls per query]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "OstrelMCP/MCPServer.h"
#include "OstrelPlatform/Json.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ostrel::platform::Json;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- Corpus: many short meetings and a few long ones ----------------------------

const std::vector<std::string> fillerWords = {
    "the",  "and",   "to",     "of",       "we",      "it",    "is",     "for",   "on",     "with",
    "this", "so",    "you",    "they",     "have",    "was",   "not",    "but",   "what",   "just",
    "like", "think", "about",  "would",    "know",    "yeah",  "right",  "need",  "some",   "will",
    "more", "then",  "really", "maybe",    "because", "time",  "want",   "make",  "good",   "okay",
    "week", "team",  "next",   "actually", "work",    "point", "little", "again", "people", "thing",
};
const std::vector<std::string> topicWords = {
    "pricing",  "budget",    "roadmap",  "launch",     "customer",  "design",      "review",   "hiring",
    "quarter",  "metrics",   "decision", "risk",       "owner",     "deadline",    "release",  "sprint",
    "contract", "renewal",   "churn",    "onboarding", "dashboard", "pipeline",    "forecast", "revenue",
    "vendor",   "security",  "audit",    "migration",  "database",  "incident",    "support",  "partner",
    "campaign", "feedback",  "planning", "blocker",    "milestone", "scope",       "timeline", "approval",
    "finance",  "headcount", "target",   "rollout",    "pilot",     "integration", "billing",
};
const std::vector<std::string> rareWords = {"kubernetes", "sharding", "gdpr", "hackathon", "offsite", "caf\u00E9"};
const std::vector<std::string> people = {
    "Dana Ortiz",      "Lee Chen",    "Jos\u00E9 \u00C1lvarez",
    "Zo\u00EB Brandt", "Priya Raman", "Amara Okafor",
    "Tom Becker",      "Mei Tanaka",  "Omar Haddad",
    "Lena Novak",      "Speaker 1",   "Speaker 2",
};

class CorpusWriter {
public:
    explicit CorpusWriter(unsigned seed) : random_(seed) {}

    std::string transcript(size_t index) {
        rare_ = chance(0.2) ? rareWords[pick(rareWords.size())] : "";
        std::vector<std::string> speakers;
        while (speakers.size() < 2 + index % 4) {
            const std::string& name = people[pick(people.size())];
            if (std::find(speakers.begin(), speakers.end(), name) == speakers.end()) speakers.push_back(name);
        }
        char date[16];
        std::snprintf(date, sizeof date, "20%02zu-%02zu-%02zu", 24 + pick(3), 1 + pick(12), 1 + pick(28));
        std::string out = "---\ntitle: " + topicWords[pick(topicWords.size())] + " sync " + std::to_string(index) +
                          "\ndate: " + date + "\nstarted_at: " + date + "T" + std::to_string(10 + pick(8)) +
                          ":00:00Z\nparticipants:\n";
        for (const std::string& name : speakers) out += "  - " + name + "\n";
        out += "duration_min: " + std::to_string(15 + pick(60)) + "\nsource: Ostrel\nasr: done\n---\n\n## Notes\n\n";
        out += chance(0.6) ? "_(User-added context. Empty until the user types here in the Library window.)_"
                           : sentence() + " " + sentence();
        out += "\n\n## Transcript\n\n";
        // One in fifty is a long meeting (about 80 KB); the rest about 12 KB.
        const size_t target = index % 50 == 7 ? 80000 : 9000 + pick(6000);
        while (out.size() < target) {
            out.append("**").append(speakers[pick(speakers.size())]).append(":** ").append(sentence());
            for (size_t more = pick(4); more > 0; --more) out.append(" ").append(sentence());
            out += "\n\n";
        }
        out += "## Summary\n\n" + sentence() + " " + sentence() + "\n\n## Action Items\n\n- " + sentence() + "\n- " +
               sentence() + "\n\n<!-- /ostrel:ai -->\n";
        return out;
    }

private:
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    std::string word() {
        if (!rare_.empty() && chance(0.003)) return rare_;
        if (chance(0.7)) return fillerWords[pick(fillerWords.size())];
        // Skewed, so some topics are common and others selective.
        double u = std::uniform_real_distribution<double>(0, 1)(random_);
        return topicWords[std::min(topicWords.size() - 1, static_cast<size_t>(u * u * u * topicWords.size()))];
    }
    std::string sentence() {
        std::string out;
        for (size_t i = 0, n = 6 + pick(12); i < n; ++i) out.append(i > 0 ? " " : "").append(word());
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
        return out + ".";
    }

    std::mt19937 random_;
    std::string rare_;
};

size_t generate(const std::string& folder, size_t count) {
    CorpusWriter writer(20261215);
    size_t bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        // A few subfolders, as people file meetings by year or client.
        fs::path dir = fs::path(folder) / ("folder-" + std::to_string(i % 8));
        fs::create_directories(dir);
        std::string text = writer.transcript(i);
        char name[32];
        std::snprintf(name, sizeof name, "meeting-%05zu.md", i);
        std::ofstream(dir / name, std::ios::binary) << text;
        bytes += text.size();
    }
    return bytes;
}

// ---- Measurements ---------------------------------------------------------------------

std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Milliseconds of one rg run and the number of files it listed.
std::pair<double, size_t> ripgrep(const std::vector<std::string>& words, const std::string& folder, bool oneThread) {
    std::string command = std::string("rg -i -l --no-messages") + (oneThread ? " -j1" : "");
    for (const std::string& w : words) command.append(" -e ").append(shellQuoted(w));
    command.append(" ").append(shellQuoted(folder)).append(" 2>/dev/null");
    auto start = Clock::now();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {0, 0};
    size_t files = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) ++files;
    ::pclose(pipe);
    return {millisecondsSince(start), files};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Query {
    const char* label;
    Json arguments;
    std::vector<std::string> words; // what rg looks for (any of them)
};

void runFolder(const std::string& folder, size_t count, int calls, const std::string& home) {
    auto started = Clock::now();
    size_t bytes = generate(folder, count);
    std::printf("\n%zu transcripts, %.1f MB, generated in %.0f ms\n", count, static_cast<double>(bytes) / 1e6,
                millisecondsSince(started));

    ostrel::MCPServer server(ostrel::platform::now, std::cerr);
    server.resolver = {home, folder};
    // A probe records nothing, so the figures hold only the search.
    server.attribution = ostrel::MCPServer::ActivityAttribution::probe;

    const std::vector<Query> queries = {
        {"pricing (newest)", {{"query", "pricing"}}, {"pricing"}},
        {"kubernetes migration (relevance)",
         {{"query", "kubernetes migration"}, {"sort", "relevance"}},
         {"kubernetes", "migration"}},
        {"\"budget review\" (phrase)", {{"query", "\"budget review\""}}, {"budget review"}},
        {"café + participant", {{"query", "café"}, {"participant", "zoe"}}, {"café"}},
        {"no query, first 20", Json::object(), {"source: Ostrel"}},
    };
    // Warm the page cache for both sides.
    server.toolCall(0, {{"name", "search_meetings"}, {"arguments", Json::object()}});
    ripgrep({"warmup"}, folder, false);

    std::printf("%-36s %10s %7s | %9s %9s %6s | %8s %8s\n", "search_meetings", "ms/call", "total", "rg ms", "rg -j1",
                "files", "ratio", "ratio-j1");
    for (const Query& query : queries) {
        std::vector<double> ours, rg, rgOne;
        int64_t total = 0;
        size_t files = 0;
        for (int i = 0; i < calls; ++i) {
            auto start = Clock::now();
            Json reply = server.toolCall(i, {{"name", "search_meetings"}, {"arguments", query.arguments}});
            std::optional<std::string> line = ostrel::MCPServer::encode(reply);
            ours.push_back(millisecondsSince(start));
            total = reply["result"]["structuredContent"].value("total", int64_t{-1});
            if (!line) total = -2;
            auto [ms, listed] = ripgrep(query.words, folder, false);
            rg.push_back(ms);
            files = listed;
            rgOne.push_back(ripgrep(query.words, folder, true).first);
        }
        double oursMs = median(ours), rgMs = median(rg), rgOneMs = median(rgOne);
        std::printf("%-36s %10.1f %7lld | %9.1f %9.1f %6zu | %7.1fx %7.1fx\n", query.label, oursMs,
                    static_cast<long long>(total), rgMs, rgOneMs, files, rgMs > 0 ? oursMs / rgMs : 0.0,
                    rgOneMs > 0 ? oursMs / rgOneMs : 0.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int calls = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string pattern = (fs::temp_directory_path() / "ostrel-mcp-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = pattern;
    std::printf("median of %d calls each; rg lists files holding any of the words (default threads, and -j1)\n", calls);
    for (size_t count : {size_t{1000}, size_t{5000}}) {
        runFolder(root + "/transcripts-" + std::to_string(count), count, calls, root + "/home");
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
