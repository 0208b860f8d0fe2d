// Fuzzes the prepare sidecar reader: any bytes must give a sidecar,
// platform::JsonDecodingError or PrepareSidecar::DecodeError and nothing else.
// A sidecar read must encode and decode back as the same value, and every
// move mapped from it must carry its preparation stamp.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelMemoryKit/Prepare/PrepareMapping.h"
#include "OstrelMemoryKit/Prepare/PrepareSidecar.h"
#include "OstrelPlatform/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::PrepareSidecar;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PrepareSidecar sidecar;
    try {
        sidecar = PrepareSidecar::decode(bytes);
    } catch (const ostrel::platform::JsonDecodingError&) {
        return 0;
    } catch (const PrepareSidecar::DecodeError&) {
        return 0;
    }
    // Outside the try: what was read must write and read back without error.
    const std::string written = PrepareSidecar::encode(sidecar);
    if (!(PrepareSidecar::decode(written) == sidecar)) std::abort();
    const std::string stamp = sidecar.preparedAtString();
    for (const ostrel::PreparedMove& move : ostrel::PrepareMapping::moves(sidecar))
        if (move.preparedAt != stamp || move.sourceId != sidecar.meetingKey) std::abort();
    return 0;
}
