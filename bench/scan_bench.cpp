// The scan benchmark: every figure that depends on reading the whole
// transcripts folder, each beside `rg -j1 -i -l -F` over the same folder in
// the same run, at two folder sizes.
//   - search_meetings with the server kept running (in this process), and
//     with one ostrel-mcp process per call;
//   - the answer path (read, parse, answerRank) for four questions, and the
//     first question of a new process;
//   - the peak resident memory of one search in a new process;
//   - an import of 1,000 exports, with its number of flushes (strace -c);
//   - ostrel-cli meetings list --limit 100000 over 100,000 rows.
//
//   scan_bench [--root DIR] [--sizes 5000,20000] [--calls N] [--only search|answer|import|list]
//
// A given root keeps its generated folders between runs. ostrel-mcp and
// ostrel-cli are looked for beside this program's build tree (../mcp-server,
// ..), or named by OSTREL_MCP_BIN and OSTREL_CLI_BIN.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchTiming.h"
#include "CorpusFolder.h"
#include "MeetingRowsFill.h"
#include "OstrelCore/DictationStore.h"
#include "OstrelMCP/MCPServer.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"
#include "OstrelMarkdownKit/TranscriptImportRunner.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Time.h"

// Times the project's own code and rg over generated data, with this program serving both as the
// benchmark and as its own helper. spawn() starts each command through a copy of this binary in
// --peak mode, where runMeasured() forks the command, passes on its exit status and leaves its
// peak memory in a file that spawn() reads back. The --answer-once and --import-once modes make
// this binary the measured command itself. The table functions repeat a case `calls` times and
// print medians. A generated folder gets its marker file last, and only a folder with that marker
// is used again.
extern char** environ;

namespace {

using ostrel::bench::median;
using ostrel::bench::millisecondsSince;

using ostrel::bench::folder_corpus::fillerWords;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ostrel::platform::Json;

// ---- Processes ----------------------------------------------------------------------------

std::string selfPath() { return fs::read_symlink("/proc/self/exe").string(); }

struct Run {
    // Wall time from just before the spawn until the child has been waited for, so it includes the
    // start of the wrapper.
    double ms = 0;
    double peakMB = 0;
    // The exit code that the wrapper hands on, or -1 when nothing was started or the wrapper
    // itself did not exit normally.
    int status = -1;
    std::string out;
    size_t bytes = 0; // read from the pipe, kept in `out` or not
};

// Runs argv with `input` on its standard input and its output captured (or
// thrown away, or read from the pipe and only counted, as `| wc -c` would);
// the wall time and peak RSS are the child's own.
Run spawn(const std::vector<std::string>& argv, const std::string& input, bool keepOutput,
          const std::vector<std::string>& extraEnv = {}, bool storeOutput = true) {
    // Goes back with its defaults, status -1 and no time, when the pipes or the spawn fail.
    Run run;
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added, so the pipe ends must be copied to
    // 0 and 1 before the originals are closed below.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (keepOutput)
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child must not keep the pipe ends. With its own copy of in[1] open it would never see
    // the end of its input.
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    // A child's peak memory counts what its parent held until the exec, so
    // the command runs under a small copy of this program that forks it and
    // hands back the command's own peak.
    const std::string peakFile =
        (fs::temp_directory_path() / ("scan-bench-peak-" + std::to_string(::getpid()))).string();
    // The new process gets "--peak", the file and then the command, which main() passes to
    // runMeasured() before it looks at anything else.
    std::vector<std::string> wrapped = {selfPath(), "--peak", peakFile};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    // These pointers lead into the strings of `wrapped`, which must stay unchanged until the
    // spawn. The cast only meets the signature of posix_spawn, which does not write to the
    // arguments.
    for (const std::string& a : wrapped) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    // Copies all the strings first and takes pointers in a second loop, since a later push_back
    // could move the strings and leave earlier pointers dangling.
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    for (const std::string& e : extraEnv) envStrings.push_back(e);
    std::vector<char*> env;
    for (std::string& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);

    auto start = Clock::now();
    pid_t pid = 0;
    // posix_spawn does not search PATH, which is enough here because args[0] is this program's
    // full path. A bare name such as "rg" is looked up later, by execvp in the wrapper.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return run;
    }
    // A write may take only part of the input, so the loop goes on from what was accepted. The
    // whole input is sent before any output is read, so it has to be small, as the two request
    // lines of mcpInput() are.
    for (size_t done = 0; done < input.size();) {
        ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(in[1]);
    char buffer[65536];
    // Reads until no process holds the write end any more. When the output went to /dev/null
    // nothing arrives, and the loop ends at once with bytes at 0.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        run.bytes += static_cast<size_t>(n);
        if (keepOutput && storeOutput) run.out.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    // This usage belongs to the wrapper and is not reported. The command's own peak comes from the
    // file below.
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.ms = millisecondsSince(start);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The wrapper writes the file before it exits, so it is complete once wait4 has returned. If
    // it is missing, the peak stays 0. The value is in kilobytes, so 51200 gives 50 MB.
    std::ifstream peak(peakFile);
    double kilobytes = 0;
    peak >> kilobytes;
    run.peakMB = kilobytes / 1024.0;
    std::error_code ec;
    fs::remove(peakFile, ec);
    return run;
}

// The wrapper of spawn(): runs the command and writes its peak RSS (KB).
int runMeasured(const std::string& peakFile, char** argv) {
    // The fork happens in this freshly started copy, which holds next to nothing, so the figure is
    // not raised by the folders and results the benchmark itself has in memory.
    pid_t pid = ::fork();
    // execvp returns only on failure. _exit then ends the child without running the parent's exit
    // handlers or flushing its copied buffers, and 127 is the shell's code for a command not
    // found.
    if (pid == 0) {
        ::execvp(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    // Linux gives ru_maxrss in kilobytes. The stream is a temporary, so the file is written and
    // closed by the end of this statement, before the exit that spawn() waits for.
    std::ofstream(peakFile) << usage.ru_maxrss << "\n";
    // A command killed by a signal is reported as 1, so the caller sees a failure but not which
    // signal it was.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// A path from the environment wins and is not checked. Otherwise the first candidate that exists
// is taken, relative to this binary's folder and not the working directory. An empty result means
// not found, and the callers test for it.
std::string tool(const char* variable, const std::vector<std::string>& candidates) {
    if (const char* set = std::getenv(variable)) return set;
    fs::path here = fs::path(selfPath()).parent_path();
    for (const std::string& candidate : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(here / candidate, ec)) return (here / candidate).lexically_normal().string();
    }
    return "";
}

// Median milliseconds of `rg -j1 -i -l -F` for the words over the folder, and
// the files it listed.
std::pair<double, size_t> ripgrep(const std::vector<std::string>& words, const std::string& folder, int calls) {
    // With -F a word is matched literally, and each gets its own -e, so a file counts when it
    // holds any of them. A phrase such as "budget review" stays one argument.
    std::vector<std::string> argv = {"rg", "-j1", "-i", "-l", "-F", "--no-messages"};
    for (const std::string& w : words) {
        argv.push_back("-e");
        argv.push_back(w);
    }
    argv.push_back(folder);
    std::vector<double> times;
    size_t files = 0;
    for (int i = 0; i < calls; ++i) {
        Run run = spawn(argv, "", true);
        times.push_back(run.ms);
        // -l prints each matching file once on its own line, so the newlines are the number of
        // files. The folder does not change between calls, so the last count stands for all.
        files = static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n'));
    }
    return {median(times), files};
}

// ---- Transcripts --------------------------------------------------------------------------

// Fills the folder unless an earlier run did; the transcripts lie in a few
// subfolders, as people file meetings by year or client.
void ensureTranscripts(const std::string& folder, size_t count) {
    // The marker is written after the last transcript. A run broken off halfway leaves none, and
    // the next one clears the folder and starts over. The number of transcripts is part of the
    // folder's name, so the marker's content need not be compared.
    const fs::path done = fs::path(folder) / ".generated";
    if (fs::exists(done)) return;
    fs::remove_all(folder);
    auto start = Clock::now();
    const size_t bytes = ostrel::bench::writeCorpusFolder(folder, count, {0.1, 0.002, true});
    std::ofstream(done) << count << "\n";
    std::printf("generated %zu transcripts, %.0f MB, in %.0f ms\n", count, static_cast<double>(bytes) / 1e6,
                millisecondsSince(start));
}

// ---- Search ---------------------------------------------------------------------------------

struct SearchCase {
    const char* label;
    // The same arguments go to the call in this process and, through mcpInput(), to the server
    // process, so both columns answer one question.
    Json arguments;
    std::vector<std::string> words; // what rg looks for (any of them)
};

// The cases without a query still give rg a text to look for, so each row has a ratio. The phrase
// carries its quotes only in the query, while rg gets the bare words as one literal.
std::vector<SearchCase> searchCases() {
    return {
        {"rare word", {{"query", "kubernetes"}}, {"kubernetes"}},
        {"rare + common word", {{"query", "kubernetes migration"}}, {"kubernetes", "migration"}},
        {"common word, relevance", {{"query", "pricing"}, {"sort", "relevance"}}, {"pricing"}},
        {"two common words", {{"query", "pricing budget"}}, {"pricing", "budget"}},
        {"phrase", {{"query", "\"budget review\""}}, {"budget review"}},
        {"no query", Json::object(), {"source: Ostrel"}},
        {"date range only", {{"date_from", "2025-03-01"}, {"date_to", "2025-06-30"}}, {"source: Ostrel"}},
    };
}

// One JSON object per line. dump() without an indent writes no line breaks, and it escapes those
// inside strings, so each newline ends a message. The search comes after the handshake and has its
// own id.
std::string mcpInput(const Json& arguments) {
    Json initialize = {{"jsonrpc", "2.0"},
                       {"id", 1},
                       {"method", "initialize"},
                       {"params",
                        {{"protocolVersion", "2025-06-18"},
                         {"capabilities", Json::object()},
                         {"clientInfo", {{"name", "bench"}, {"version", "1"}}}}}};
    Json call = {{"jsonrpc", "2.0"},
                 {"id", 2},
                 {"method", "tools/call"},
                 {"params", {{"name", "search_meetings"}, {"arguments", arguments}}}};
    return initialize.dump() + "\n" + call.dump() + "\n";
}

// Prints one row per case: the call inside this process, the same call with a new server process
// each time, and rg. The page cache is warmed first, so no side pays for the disk reads of
// another.
void searchTable(const std::string& folder, const std::string& home, int calls) {
    // The server's own tool: a fresh store per call, as every call makes one.
    auto call = [&](const Json& arguments) {
        return ostrel::MCPServer::searchMeetings(arguments, ostrel::MeetingStore{folder, "Memory"});
    };
    const std::string mcp = tool("OSTREL_MCP_BIN", {"../mcp-server/ostrel-mcp", "../ostrel-mcp"});

    // Warm the page cache for both sides.
    call(Json::object());
    ripgrep({"warmup"}, folder, 1);

    std::printf("%-24s %6s | %9s %6s | %9s %8s %6s | %8s %6s | %7s %7s\n", "search_meetings", "total", "kept ms",
                "ratio", "proc ms", "peak MB", "ratio", "rg ms", "files", "rg MB", "");
    for (const SearchCase& c : searchCases()) {
        std::vector<double> kept;
        int64_t total = 0;
        for (int i = 0; i < calls; ++i) {
            auto start = Clock::now();
            Json reply = call(c.arguments);
            // Turning the reply into text is part of the timed span, as a server has to do it
            // before it can answer.
            std::optional<std::string> line = ostrel::MCPServer::encode(reply);
            kept.push_back(millisecondsSince(start));
            // Negative totals mark trouble in the printed row: -1 when the reply has no "total"
            // and -2 when it could not be encoded.
            total = line ? reply.value("total", int64_t{-1}) : -2;
        }
        std::vector<double> proc;
        double peak = 0;
        // Without a server binary this part is skipped and the other columns are still measured.
        if (!mcp.empty()) {
            for (int i = 0; i < calls; ++i) {
                // The output is thrown away, so the time covers start, handshake, search and exit,
                // but no reading of the reply by this side.
                Run run = spawn({mcp, "--transcripts-folder", folder}, mcpInput(c.arguments), false,
                                {"HOME=" + home, "OSTREL_CONNECT_PROBE=1"});
                proc.push_back(run.ms);
                peak = std::max(peak, run.peakMB);
            }
        }
        auto [rgMs, files] = ripgrep(c.words, folder, calls);
        // ripgrep() returns only times and a count, so the memory figure needs one more run. It
        // looks for the first word alone.
        Run rgPeak = spawn({"rg", "-j1", "-i", "-l", "-F", "-e", c.words.front(), folder}, "", false);
        double keptMs = median(kept), procMs = median(proc);
        std::printf("%-24s %6lld | %9.1f %5.2fx | %9.1f %8.1f %5.2fx | %8.1f %6zu | %7.1f\n", c.label,
                    static_cast<long long>(total), keptMs, rgMs > 0 ? keptMs / rgMs : 0.0, procMs, peak,
                    rgMs > 0 ? procMs / rgMs : 0.0, rgMs, files, rgPeak.peakMB);
    }
}

// ---- Answer path ------------------------------------------------------------------------------

struct Question {
    const char* text;
    // The words that carry the question, picked by hand for rg. A quoted phrase stays a single
    // entry, and filler such as "what did we" is left out, as it would match nearly everywhere.
    std::vector<std::string> words;
};

const std::vector<Question> questions = {
    {"What did we decide about pricing?", {"decide", "pricing"}},
    {"any kubernetes migration blockers?", {"kubernetes", "migration", "blockers"}},
    {"\"budget review\" risks", {"budget review", "risks"}},
    {"who owns the quarterly budget review", {"owns", "quarterly", "budget", "review"}},
};

// One fixed set of options for all questions, so their rows can be compared with each other.
ostrel::RankedTranscriptSearch::AnswerRankOptions answerOptions() {
    ostrel::RankedTranscriptSearch::AnswerRankOptions options;
    options.useIDF = true;
    options.tfSaturationK = 1.5;
    options.recencyHalfLifeDays = 30;
    options.participation = ostrel::RankedTranscriptSearch::ParticipationBoost{{"Me", "You"}, 0.6, 2};
    options.unmatchedMassLimit = 0.5;
    // A fixed date in place of the clock keeps the ages of the transcripts, and with them the
    // ranking work, the same on whatever day the benchmark runs.
    options.now = ostrel::platform::Calendar::utc().date(2026, 12, 14).value();
    return options;
}

// The sources an answer cites by default.
constexpr size_t answerPage = 5;

// What the answer path does: walk, read each transcript as UTF-8, parse it
// into one reused document and rank it at once, keeping copies of only the
// documents that can still be cited.
int64_t answerOnce(const std::string& folder, const std::string& question) {
    auto& files = ostrel::platform::files();
    std::vector<std::string> paths;
    for (const auto& entry : files.walk(folder)) {
        if (!entry.isDirectory && entry.path.ends_with(".md")) paths.push_back(entry.path);
    }
    // The order in which a walk returns entries is not fixed, so sorting makes the ranker see the
    // files in the same order on each run.
    std::sort(paths.begin(), paths.end());
    ostrel::RankedTranscriptSearch::AnswerRanker ranker(question, answerOptions(), answerPage);
    ostrel::TranscriptDocument document; // reused: the ranker copies what it keeps
    for (const std::string& path : paths) {
        // A file that cannot be read within the bound is left out and the answer goes on without
        // it. The same holds for one that does not parse, since only a parsed document reaches the
        // ranker.
        ostrel::platform::FileRead read = files.readUTF8(path, ostrel::platform::readBound::transcript);
        if (!read.ok()) continue;
        if (ostrel::MarkdownTranscriptParser::parseInto(read.contents, document)) ranker.add(path, document);
    }
    return ranker.finish().totalMatched;
}

void answerTable(const std::string& folder, int calls) {
    // An untimed first pass, so the first question does not bear the cost of bringing the files
    // into the page cache.
    answerOnce(folder, questions.front().text);
    std::printf("%-40s %6s | %9s %9s %6s | %8s %6s\n", "answer path (read, parse, rank)", "hits", "ms", "peak MB",
                "ratio", "rg ms", "files");
    // Sums of the medians, for the last row. Its ratio is total over total, so slow questions
    // weigh more than in a mean of the four ratios.
    double ours = 0, theirs = 0;
    for (const Question& q : questions) {
        std::vector<double> times;
        int64_t hits = 0;
        for (int i = 0; i < calls; ++i) {
            auto start = Clock::now();
            hits = answerOnce(folder, q.text);
            times.push_back(millisecondsSince(start));
        }
        auto [rgMs, files] = ripgrep(q.words, folder, calls);
        double ms = median(times);
        ours += ms;
        theirs += rgMs;
        std::printf("%-40s %6lld | %9.1f %9s %5.2fx | %8.1f %6zu\n", q.text, static_cast<long long>(hits), ms, "",
                    rgMs > 0 ? ms / rgMs : 0.0, rgMs, files);
    }
    std::vector<double> fresh;
    double peak = 0;
    for (int i = 0; i < calls; ++i) {
        // Starts this binary in its --answer-once mode, so the time holds process start and first
        // use on top of the answer. The files are in the page cache by now, so this is not a cold
        // disk figure.
        Run run = spawn({selfPath(), "--answer-once", folder, questions.front().text}, "", false);
        fresh.push_back(run.ms);
        peak = std::max(peak, run.peakMB);
    }
    std::printf("%-40s %6s | %9.1f %9.1f %6s |\n", "first question of a new process", "", median(fresh), peak, "");
    std::printf("%-40s %6s | %9.1f %9s %5.2fx | %8.1f\n", "four questions", "", ours, "",
                theirs > 0 ? ours / theirs : 0.0, theirs);
}

// ---- Import -------------------------------------------------------------------------------------

const std::vector<std::string> exportSpeakers = {
    "Priya Raman", "Marcus Chen", "Dana Whitfield", "Tom Becker", "Lena Fischer", "Omar Haddad", "You", "Grace Kim"};

// Gives 4 to 16 words with a full stop, all drawn from the caller's generator, so the exports
// depend on its seed.
std::string exportSentence(std::mt19937& rng) {
    std::uniform_int_distribution<size_t> length(4, 16);
    std::uniform_int_distribution<size_t> pick(0, fillerWords.size() - 1);
    std::string out;
    for (size_t i = 0, n = length(rng); i < n; ++i) out.append(i > 0 ? " " : "").append(fillerWords[pick(rng)]);
    return out + ".";
}

// WebVTT wants a point before the milliseconds and SubRip a comma, hence the parameter. The
// milliseconds are made from the seconds to vary without a random draw: 3725 gives 01:02:05 and
// 3725 * 37 = 137825, so .825.
std::string stamp(int seconds, char fraction) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d%c%03d", seconds / 3600, (seconds / 60) % 60, seconds % 60,
                  fraction, (seconds * 37) % 1000);
    return buffer;
}

// Half WebVTT with voice tags, half SubRip with labels; mostly short meetings.
void ensureExports(const std::string& folder, int count) {
    // The same marker scheme as for the transcripts: absent until all exports are written, so a
    // partial folder is made again.
    const fs::path done = fs::path(folder) / ".generated";
    if (fs::exists(done)) return;
    fs::remove_all(folder);
    std::mt19937 rng(20240305);
    std::uniform_int_distribution<size_t> who(0, exportSpeakers.size() - 1);
    for (int i = 0; i < count; ++i) {
        // Of 1,000 exports 20 are long, with 900 cues of four seconds or about an hour, and the
        // other 980 last about four minutes. Multiples of 50 are even, so the long ones are all
        // WebVTT.
        const int cues = i % 50 == 0 ? 900 : 60;
        const fs::path sub = fs::path(folder) / ("batch" + std::to_string(i % 10));
        fs::create_directories(sub);
        std::string out;
        const std::string stem = "call " + std::to_string(i);
        if (i % 2 == 0) {
            out = "WEBVTT\n\n";
            for (int c = 0; c < cues; ++c) {
                // A cue starts at c * 4 and ends three whole seconds later, before the next
                // begins, whatever milliseconds stamp() adds. The speaker stands in a voice tag
                // here and as a "Name: " label in the SubRip branch.
                out += stamp(c * 4, '.') + " --> " + stamp(c * 4 + 3, '.') + "\n<v " + exportSpeakers[who(rng)] + ">" +
                       exportSentence(rng) + "</v>\n\n";
            }
            std::ofstream(sub / (stem + ".vtt"), std::ios::binary) << out;
        } else {
            for (int c = 0; c < cues; ++c) {
                // SubRip blocks carry a running number that starts at 1.
                out += std::to_string(c + 1) + "\n" + stamp(c * 4, ',') + " --> " + stamp(c * 4 + 3, ',') + "\n" +
                       exportSpeakers[who(rng)] + ": " + exportSentence(rng) + "\n\n";
            }
            std::ofstream(sub / (stem + ".srt"), std::ios::binary) << out;
        }
    }
    std::ofstream(done) << count << "\n";
}

// The flush calls strace counted in its summary table.
int flushCount(const std::string& summary) {
    int total = 0;
    std::istringstream lines(summary);
    std::string line;
    while (std::getline(lines, line)) {
        // The leading space makes the whole last column match, so a longer call name that merely
        // ends in one of these is not counted.
        for (const char* name : {" fsync", " fdatasync", " syncfs", " sync_file_range", " msync"}) {
            if (line.size() > std::strlen(name) && line.ends_with(name)) {
                std::istringstream fields(line);
                double percent = 0, seconds = 0;
                long usecs = 0, calls = 0;
                // The fourth column is the number of calls. An errors column may follow it, so the
                // name is taken from the end of the line and the numbers from the start. A row
                // "60.00 0.001200 12 100 fsync" adds 100.
                if (fields >> percent >> seconds >> usecs >> calls) total += static_cast<int>(calls);
            }
        }
    }
    return total;
}

// Times whole processes that import the same exports, then counts the flushes in a separate run,
// because tracing slows the calls it watches and would spoil the times.
void importTable(const std::string& root, int calls) {
    const int count = 1000;
    const std::string exports = root + "/exports-1000";
    ensureExports(exports, count);
    std::vector<double> times;
    size_t taken = 0;
    for (int i = 0; i < calls; ++i) {
        const std::string destination = root + "/import-out";
        // Each import starts without a destination folder, so no run finds the files of the one
        // before.
        fs::remove_all(destination);
        Run run = spawn({selfPath(), "--import-once", exports, destination}, "", true);
        times.push_back(run.ms);
        // The child prints the number of outcomes as its only output, and that is read back here.
        taken = std::strtoul(run.out.c_str(), nullptr, 10);
    }
    fs::remove_all(root + "/import-out");
    const std::string summary = root + "/strace.txt";
    // -f follows threads and children too, so flushes made off the main thread count. The summary
    // goes to a file because the output is thrown away.
    Run traced = spawn({"strace", "-f", "-c", "-o", summary, "-e", "trace=fsync,fdatasync,syncfs,sync_file_range,msync",
                        selfPath(), "--import-once", exports, root + "/import-out"},
                       "", false);
    std::ifstream in(summary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(root + "/import-out");
    auto [rgMs, files] = ripgrep({"budget"}, exports, calls);
    double ms = median(times);
    // The rate is files over seconds, so 1,000 files in 500 ms give 2,000 files/s. A nonzero
    // status, such as 127 where strace is not installed, prints a note in place of a count that
    // would read as zero flushes.
    std::printf("%-24s %6zu files | %9.1f ms %7.0f files/s %5.2fx | flushes %s | rg %8.1f ms\n", "import of 1,000",
                taken, ms, ms > 0 ? 1000.0 * static_cast<double>(taken) / ms : 0.0, rgMs > 0 ? ms / rgMs : 0.0,
                traced.status == 0 ? std::to_string(flushCount(text)).c_str() : "(strace failed)", rgMs);
}

// Runs in the child that importTable() starts. The printed line is what the parent parses, so
// nothing else may go to standard output before it.
int importOnce(const std::string& exports, const std::string& destination) {
    auto outcomes = ostrel::TranscriptImportRunner::importFolder(exports, destination, "Memory");
    std::printf("%zu\n", outcomes.size());
    return 0;
}

// ---- meetings list ---------------------------------------------------------------------------

void fillStore(const std::string& path, int meetings) {
    {
        // The inner scope closes the store before the rows are inserted through the path. The
        // migration has to come first, as it makes the tables they go into.
        ostrel::DictationStore store(path);
        store.migrateIfNeeded();
        store.createFolder("Every tenth");
    }
    std::mt19937 random(42);
    // The generator is captured by reference, so the draws run on from row to row. A copy inside
    // the lambda would not advance the outer one.
    ostrel::bench::insertMeetingRows(path, meetings, [&random](int i) {
        std::string transcript;
        // Each transcript has 2,000 to 2,999 words.
        for (int w = 0, n = 2000 + static_cast<int>(random() % 1000); w < n; ++w)
            transcript.append(w > 0 ? " " : "").append(fillerWords[random() % fillerWords.size()]);
        // The notes take three forms in turn: none, a short summary, or the full transcript under
        // a heading, which roughly doubles the text of that row. They must be built before the
        // transcript is moved away below.
        std::string notes =
            i % 3 == 0 ? "" : (i % 3 == 1 ? "## Summary\nShip it." : "## Raw transcript\n" + transcript);
        return ostrel::bench::MeetingRowText{"Weekly sync " + std::to_string(i), std::move(transcript),
                                             std::move(notes)};
    });
}

// Lists the same rows in two ways, read through a pipe and sent to /dev/null, so the gap between
// the figures shows what handing over the output costs.
void listTable(const std::string& root, int calls) {
    const std::string cli = tool("OSTREL_CLI_BIN", {"../ostrel-cli", "../cli/ostrel-cli"});
    if (cli.empty()) {
        std::printf("meetings list: ostrel-cli not found (set OSTREL_CLI_BIN)\n");
        return;
    }
    const std::string db = root + "/store-100000/ostrel.db";
    // Filling 100,000 rows takes long, so a database already under a kept root is used as it is.
    if (!fs::exists(db)) {
        fs::create_directories(root + "/store-100000");
        fillStore(db, 100000);
    }
    std::vector<double> times;
    double peak = 0;
    size_t bytes = 0;
    for (int i = 0; i < calls; ++i) {
        // The pipe is read and counted but not stored, so this side does not spend the timed span
        // growing a string with the whole list.
        Run run = spawn({cli, "meetings", "list", "--limit", "100000"}, "", true, {"OSTREL_DB_PATH=" + db}, false);
        times.push_back(run.ms);
        peak = std::max(peak, run.peakMB);
        bytes = run.bytes;
    }
    // With an error code file_size does not throw, so a failure here cannot lose the measurements
    // already taken.
    std::error_code ec;
    std::printf("%-24s %9.1f ms %8.1f MB peak (%.1f MB read from the pipe; database %.0f MB; %.2f of 600 ms)\n",
                "meetings list 100,000", median(times), peak, static_cast<double>(bytes) / 1e6,
                static_cast<double>(fs::file_size(db, ec)) / 1e6, median(times) / 600.0);
    // The command alone, its output thrown away:
    std::vector<double> discarded;
    double discardedPeak = 0;
    // No pipe and no reader this time, so the time is the command's own work and its writes to
    // /dev/null.
    for (int i = 0; i < calls; ++i) {
        Run run = spawn({cli, "meetings", "list", "--limit", "100000"}, "", false, {"OSTREL_DB_PATH=" + db});
        discarded.push_back(run.ms);
        discardedPeak = std::max(discardedPeak, run.peakMB);
    }
    std::printf("%-24s %9.1f ms %8.1f MB peak (output to /dev/null; %.2f of a 600 ms budget)\n", "  output discarded",
                median(discarded), discardedPeak, median(discarded) / 600.0);
}

} // namespace

int main(int argc, char** argv) {
    // Tested before anything is allocated, as this is the wrapper that should stay small. At least
    // four arguments means that argv[3], the command, is there, and argv + 3 keeps the null at the
    // end that execvp needs.
    if (argc >= 4 && std::string(argv[1]) == "--peak") return runMeasured(argv[2], argv + 3);
    std::vector<std::string> args(argv + 1, argv + argc);
    // The modes for child processes ask for exactly three arguments and return before any folder
    // is made. The exit code only tells that the answer ran, while the number of hits is not
    // printed.
    if (args.size() == 3 && args[0] == "--answer-once") return answerOnce(args[1], args[2]) >= 0 ? 0 : 1;
    if (args.size() == 3 && args[0] == "--import-once") return importOnce(args[1], args[2]);

    std::string root;
    std::vector<size_t> sizes = {5000, 20000};
    int calls = 5;
    std::string only;
    // Options come in name and value pairs. An unknown name is skipped with its value, and a last
    // name without a value is ignored.
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--root")
            root = args[i + 1];
        else if (args[i] == "--calls")
            calls = std::max(1, std::atoi(args[i + 1].c_str()));
        else if (args[i] == "--only")
            only = args[i + 1];
        else if (args[i] == "--sizes") {
            // A given list replaces the default sizes, so "1000,3000" runs two sizes and not four.
            // A piece that is not a number makes stoul throw and ends the run.
            sizes.clear();
            std::istringstream list(args[i + 1]);
            for (std::string piece; std::getline(list, piece, ',');) sizes.push_back(std::stoul(piece));
        }
    }
    bool temporary = root.empty();
    if (temporary) {
        // mkdtemp writes the chosen name over the X's in place, so it needs a string it may
        // change, and afterwards `pattern` is the path of the new folder.
        std::string pattern = (fs::temp_directory_path() / "ostrel-scan-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return 1;
        root = pattern;
    }
    // The home folder handed to the server processes. Creating it also creates a given root that
    // does not exist yet.
    fs::create_directories(root + "/home");
    std::printf("medians of %d runs; ratios to rg -j1 -i -l -F over the same folder\n", calls);
    for (size_t count : sizes) {
        // Import and list do not depend on the folder size, so when only one of them is asked for,
        // no transcripts are generated.
        if (!only.empty() && only != "search" && only != "answer") continue;
        const std::string folder = root + "/transcripts-" + std::to_string(count);
        ensureTranscripts(folder, count);
        std::printf("\n== %zu transcripts\n", count);
        if (only.empty() || only == "search") searchTable(folder, root + "/home", calls);
        if (only.empty() || only == "answer") answerTable(folder, calls);
    }
    std::printf("\n");
    if (only.empty() || only == "import") importTable(root, calls);
    if (only.empty() || only == "list") listTable(root, calls);
    // Only a folder made by this run is removed. A root given by the user stays, with its
    // generated data ready for the next run.
    if (temporary) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return 0;
}
