// Fuzzes the land sidecar reader: any bytes must give a sidecar or
// platform::JsonDecodingError and nothing else, and a sidecar read must
// encode and decode back as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelMemoryKit/Land/LandSidecar.h"
#include "OstrelPlatform/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::LandSidecar;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const LandSidecar sidecar = LandSidecar::decode(bytes);
        const std::string written = LandSidecar::encode(sidecar);
        if (!(LandSidecar::decode(written) == sidecar)) std::abort();
    } catch (const ostrel::platform::JsonDecodingError&) {
    }
    return 0;
}
