// Fuzzes the key simulate command's "--selection" reading on any text and
// field length: it never crashes, and every accepted range keeps
// 0 <= start <= end <= length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "OstrelCLI/KeyCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint16_t raw = 0;
    std::memcpy(&raw, data, sizeof raw);
    const int64_t length = raw;
    const std::string_view value(reinterpret_cast<const char*>(data + 2), size - 2);
    if (auto range = ostrel::KeySimulateCommand::selection(value, length)) {
        if (range->first < 0 || range->first > range->second || range->second > length) std::abort();
    }
    return 0;
}
