// Fuzzes the land output decoder with model text: any bytes must give a
// validated output or LandOutput::DecodeError and nothing else, and an
// accepted output must write and read back as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelMemoryKit/Land/LandOutput.h"
#include "OstrelPlatform/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::LandOutput;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const LandOutput output = LandOutput::decode(bytes);
        const std::string written = ostrel::platform::writeJson(ostrel::toJson(output));
        if (!(LandOutput::decode(written) == output)) std::abort();
    } catch (const LandOutput::DecodeError&) {
    }
    return 0;
}
