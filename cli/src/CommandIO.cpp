// Unbuffered writes to the process's standard streams.
#include "OstrelCLI/CommandIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/UTF8.h"

#include <unistd.h>

namespace ostrel {

// Writes bytes to a descriptor until they are out or an error sticks, flattens values to one
// printable line, and reads standard input up to a limit. A sink keeps its first error in
// writeError_ and later writes return at once, so callers may go on writing after a closed pipe.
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

std::string printedField(std::string_view value) {
    const std::string valid = platform::text::repairUTF8(value);
    const bool plain = std::none_of(valid.begin(), valid.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // 0xC2 leads U+0080 to U+00BF and 0xE2 leads U+2000 to U+2FFF, where the C1 controls and
        // Unicode line separators lie. Text without these bytes needs no decoding.
        return byte < 0x20 || byte == 0x7F || byte == 0xC2 || byte == 0xE2;
    });
    if (plain) return valid;
    std::string out;
    out.reserve(valid.size());
    const std::vector<char32_t> cps = platform::text::codePoints(valid);
    for (size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        // Drops the CR of a CRLF, so the pair yields one character, not two.
        if (c == U'\r' && i + 1 < cps.size() && cps[i + 1] == U'\n') continue;
        if (c == U'\t' || platform::text::isLineBreak(c)) {
            out += ' ';
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            out += "\uFFFD";
        } else {
            out += platform::text::fromCodePoint(c);
        }
    }
    return out;
}

std::optional<std::string> readAllStandardInput(size_t bound) {
    bound = std::min<size_t>(bound, SIZE_MAX - 1); // one byte past it must be countable
    std::string text;
    char buffer[65536];
    for (;;) {
        // With a bound of 10 and 10 bytes held, this asks for 1 more; getting it means the input
        // is too long.
        ssize_t got = ::read(0, buffer, std::min(sizeof buffer, bound + 1 - text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > bound) return std::nullopt;
    }
    return text;
}

} // namespace ostrel
