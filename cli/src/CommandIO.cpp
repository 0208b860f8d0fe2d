// Unbuffered writes to the process's standard streams.
#include "OstrelCLI/CommandIO.h"

#include <cerrno>

#include <unistd.h>

namespace ostrel {

void FileDescriptorSink::write(std::string_view bytes) {
    if (writeError_ != 0) return;
    while (!bytes.empty()) {
        ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            writeError_ = errno; // a closed pipe or a full disk
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

std::string readAllStandardInput() {
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

} // namespace ostrel
