// A private session bus for tests that listen for or send notifications: a
// dbus-daemon of our own, so no test touches the desktop's real bus.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/types.h>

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

} // namespace ostrel::testing
