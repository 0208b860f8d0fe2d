// What reading a folder's transcripts alone costs, as the floor under every
// answer and search that must look at each file: every ".md" file below the
// folder opened, its size asked, read whole and closed, by 1, 2 and 4 threads
// in one process (or the counts given), beside `rg -j1 -i` for a word no file
// holds, taken in turn in the same run. The walk is done once, before any
// timing, so only the reads are timed. Each count is read twice: with the
// threads sharing one descriptor table, and with a table of their own each,
// as the scan's workers take one.
//   read_floor_bench FOLDER [runs] [thread counts...]
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchTiming.h"
#include "ChildProcess.h"

namespace {

using namespace ostrel::bench;

// Milliseconds for `threads` threads to read every file once; the bytes read
// go to `total`, so the reads cannot be left out.
double readAll(const std::vector<std::string>& paths, size_t threads, bool ownTables, size_t& total) {
    std::atomic<size_t> next{0};
    std::atomic<size_t> bytes{0};
    const auto start = Clock::now();
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            if (ownTables) ::unshare(CLONE_FILES);
            std::string buffer;
            size_t mine = 0;
            for (size_t i; (i = next.fetch_add(1)) < paths.size();) {
                const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
                if (fd < 0) continue;
                struct stat st {};
                if (::fstat(fd, &st) == 0 && st.st_size > 0) {
                    buffer.resize(static_cast<size_t>(st.st_size) + 1);
                    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) mine += static_cast<size_t>(n);
                }
                ::close(fd);
            }
            bytes += mine;
        });
    }
    for (std::thread& thread : pool) thread.join();
    total = bytes.load();
    return millisecondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    // Run with the others, it has no folder of its own to read.
    if (argc < 2) {
        std::printf("no folder given (read_floor_bench FOLDER [runs] [thread counts...]): nothing timed\n");
        return 0;
    }
    const std::string folder = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<size_t> counts;
    for (int i = 3; i < argc; ++i) counts.push_back(static_cast<size_t>(std::max(1, std::atoi(argv[i]))));
    if (counts.empty()) counts = {1, 2, 4};

    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".md") paths.push_back(entry.path().string());
    }
    std::printf("%zu files in %s; medians (and fastest) of %d runs, taken in turn with rg\n", paths.size(),
                folder.c_str(), runs);
    std::vector<std::vector<double>> reads(counts.size());
    std::vector<std::vector<double>> ownReads(counts.size());
    std::vector<double> rg;
    size_t total = 0;
    for (int r = 0; r < runs; ++r) {
        for (size_t c = 0; c < counts.size(); ++c) {
            reads[c].push_back(readAll(paths, counts[c], false, total));
            ownReads[c].push_back(readAll(paths, counts[c], true, total));
        }
        rg.push_back(runChild({"rg", "-j1", "-i", "--no-messages", "zzqxjvwk", folder}).milliseconds);
    }
    const double rgMs = median(rg);
    std::printf("rg -j1 -i: %.1f ms (%.1f)\n", rgMs, fastest(rg));
    std::printf("%8s %10s %8s %10s | %14s %8s %10s\n", "threads", "read ms", "(min)", "/ rg -j1", "own tables ms",
                "(min)", "/ rg -j1");
    for (size_t c = 0; c < counts.size(); ++c) {
        std::printf("%8zu %10.1f %8.1f %10.2f | %14.1f %8.1f %10.2f\n", counts[c], median(reads[c]), fastest(reads[c]),
                    rgMs > 0 ? median(reads[c]) / rgMs : 0.0, median(ownReads[c]), fastest(ownReads[c]),
                    rgMs > 0 ? median(ownReads[c]) / rgMs : 0.0);
    }
    std::printf("%zu bytes a read of the folder\n", total);
    return 0;
}
