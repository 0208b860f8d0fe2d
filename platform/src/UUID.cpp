// Version-4 UUIDs from getrandom(2).
#include "OstrelPlatform/UUID.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include <sys/random.h>

namespace ostrel::platform {

// Fills 16 bytes from the kernel, fixes six of their bits, then prints uppercase hex; throws when
// getrandom fails for anything but a signal.
std::string randomUUID() {
    std::array<uint8_t, 16> bytes{};
    size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            // Interrupted by a signal: `filled` is unchanged, so the same request is repeated.
            if (errno == EINTR) continue;
            throw std::runtime_error("No random bytes available for a UUID");
        }
        filled += static_cast<size_t>(got);
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    // Keeps the low six bits: 0xF3 becomes 0xB3, so this byte's first digit is 8, 9, A or B.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant

    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before these bytes give groups of 8-4-4-4-12 digits, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace ostrel::platform
