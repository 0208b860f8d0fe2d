// A private session bus for tests that listen for or send notifications: a
// dbus-daemon of our own, so no test touches the desktop's real bus. And a
// bus address that accepts and never answers.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel::testing {

// One line of a stream without its line ending; "" at the end of the stream.
inline std::string readLine(FILE* stream) {
    char buffer[1024];
    if (std::fgets(buffer, sizeof buffer, stream) == nullptr) return "";
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// Started when made and stopped (by its process id) when the value goes away;
// not available where dbus-daemon is not installed, and tests then skip.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0) return;
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (out == nullptr) return;
        address_ = readLine(out);
        const std::string pidLine = readLine(out);
        ::pclose(out);
        pid_ = static_cast<pid_t>(std::atol(pidLine.c_str()));
        if (pid_ <= 0) address_.clear();
    }
    ~PrivateSessionBus() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool available() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

private:
    std::string address_;
    pid_t pid_ = -1;
};

// A bus address whose socket accepts every connection and never says a
// word: a stopped daemon, or a stale address another program now holds. The
// accepting process is stopped (by its id) when the value goes away.
class SilentBus {
public:
    explicit SilentBus(const std::string& socketPath) : address_("unix:path=" + socketPath) {
        int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        socketPath.copy(where.sun_path, sizeof where.sun_path - 1);
        if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
            ::listen(listening, 16) != 0) {
            address_.clear();
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<int> held;
            for (;;) {
                int connection = ::accept(listening, nullptr, nullptr);
                if (connection >= 0) held.push_back(connection);
            }
        }
        ::close(listening);
    }
    ~SilentBus() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    bool available() const { return pid_ > 0; }
    const std::string& address() const { return address_; }

private:
    std::string address_;
    pid_t pid_ = -1;
};

} // namespace ostrel::testing
