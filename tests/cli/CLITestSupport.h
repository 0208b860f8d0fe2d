// Helpers for the command-line tests: running the built ostrel-cli in a
// temporary home with a controlled environment, a private session bus, and
// the fake application listening on it.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "SessionBus.h"
#include "TestSupport.h"

namespace ostrel::testing {

inline std::string cliBinary() { return std::string(OSTREL_BINARY_DIR) + "/ostrel-cli"; }

struct ProgramRun {
    int status = -1; // the exit status when it exited
    std::string out;
    std::string err;
    bool exited = false;
    int signal = 0;        // the signal that ended it otherwise
    bool killed = false;   // still running at the watch's limit
    double seconds = 0;    // from the start to its end
    double afterPoke = -1; // from the poke (a signal sent) to its end

    nlohmann::json envelope() const { return nlohmann::json::parse(out); }
};

// What a test of a wait holds over a run: a bound and a hand in it.
struct RunWatch {
    double limit = 0; // seconds, after which the run is killed; 0 for none
    // Asked every few milliseconds until it says it acted (it sends a signal
    // when the run has reached its wait).
    std::function<bool(pid_t)> poke;
    // Set: whatever the test runner left ignored, the child starts with
    // SIGINT, SIGTERM and SIGHUP at their defaults but this one (0: none)
    // set to "ignore", as a shell's background job would.
    std::optional<int> ignored;
};

// Runs `program` with exactly `environment` (plus PATH), feeding `input` on
// standard input, and collects both output streams; `watch` bounds the run
// and pokes it while it runs.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment, const std::string& input = "",
                             const std::string& workingDirectory = "", const std::string& argv0 = "",
                             const RunWatch& watch = {}) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return {};
    std::vector<std::string> argvText{argv0.empty() ? program : argv0};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envText;
    for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
    if (environment.count("PATH") == 0) envText.push_back("PATH=/usr/bin:/bin");

    const auto started = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (watch.ignored) {
            for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, signal == *watch.ignored ? SIG_IGN : SIG_DFL);
        }
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
        std::vector<char*> argvList, envList;
        for (auto& a : argvText) argvList.push_back(a.data());
        argvList.push_back(nullptr);
        for (auto& e : envText) envList.push_back(e.data());
        envList.push_back(nullptr);
        ::execve(program.c_str(), argvList.data(), envList.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    while (written < input.size()) {
        ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    ::close(in[1]);

    ProgramRun run;
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    std::optional<double> poked;
    // A watched run is looked at every few milliseconds, else only when it writes.
    const int pollMilliseconds = watch.limit > 0 || watch.poke ? 5 : -1;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (!poked && watch.poke && watch.poke(pid)) poked = elapsed();
        if (watch.limit > 0 && elapsed() > watch.limit && !run.killed) {
            ::kill(pid, SIGKILL);
            run.killed = true;
        }
        if (::poll(fds, 2, pollMilliseconds) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            char buffer[8192];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.seconds = elapsed();
    if (poked) run.afterPoke = run.seconds - *poked;
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

// The fake application, started on a bus and stopped by its process id.
class FakeApp {
public:
    FakeApp(const std::string& busAddress, const std::string& supportDir, const std::string& workDir,
            const std::string& mode = "answer")
        : log_(workDir + "/fake-app.log") {
        std::string ready = workDir + "/fake-app.ready";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::execl(OSTREL_FAKE_APP, OSTREL_FAKE_APP, supportDir.c_str(), log_.c_str(), ready.c_str(), mode.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 200 && !std::ifstream(ready).good(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~FakeApp() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    FakeApp(const FakeApp&) = delete;
    FakeApp& operator=(const FakeApp&) = delete;

    // The notifications seen so far, "name<TAB>=object" or "name<TAB>-";
    // waits a little for the expected count to arrive.
    std::vector<std::string> log(size_t atLeast = 0) const {
        std::vector<std::string> lines;
        for (int attempt = 0; attempt < 80; ++attempt) {
            lines.clear();
            std::ifstream in(log_);
            std::string line;
            while (std::getline(in, line)) lines.push_back(line);
            if (lines.size() >= atLeast) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return lines;
    }

private:
    std::string log_;
    pid_t pid_ = -1;
};

// A temporary home: HOME, XDG_DATA_HOME (for the Trash) and no session bus
// unless one is given.
class CLIHome {
public:
    CLIHome() { std::system(("mkdir -p '" + dir_.path() + "/home/.local/share'").c_str()); }

    std::string home() const { return dir_ / "home"; }
    std::string path(const std::string& child) const { return dir_ / child; }
    std::string supportDir() const { return home() + "/Library/Application Support/Ostrel"; }

    std::map<std::string, std::string> environment(const std::optional<std::string>& bus = std::nullopt) const {
        std::map<std::string, std::string> env{{"HOME", home()}, {"XDG_DATA_HOME", home() + "/.local/share"}};
        env["DBUS_SESSION_BUS_ADDRESS"] = bus ? *bus : "unix:path=" + dir_.path() + "/no-bus";
        // A run that sets the scan's threads (the sanitizer run) sets them
        // for the program too.
        if (const char* threads = std::getenv("OSTREL_SCAN_THREADS")) env["OSTREL_SCAN_THREADS"] = threads;
        return env;
    }

    ProgramRun run(const std::vector<std::string>& arguments, const std::string& input = "",
                   const std::map<std::string, std::string>& extra = {},
                   const std::optional<std::string>& bus = std::nullopt) const {
        auto env = environment(bus);
        for (const auto& [name, value] : extra) env[name] = value;
        return runProgram(cliBinary(), arguments, env, input, dir_.path());
    }

private:
    TempDir dir_;
};

} // namespace ostrel::testing
