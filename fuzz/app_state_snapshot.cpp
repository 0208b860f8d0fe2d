// Fuzzes the app-state snapshot decoder: any bytes must decode or be refused
// with a decoding error, and a decoded snapshot must encode and decode back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "OstrelCore/AppState.h"
#include "OstrelPlatform/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::AppStateSnapshot;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    AppStateSnapshot snapshot;
    try {
        snapshot = AppStateSnapshot::decode(bytes);
    } catch (const ostrel::platform::JsonDecodingError&) {
        return 0;
    }
    std::string text = ostrel::platform::writeJson(snapshot.toJson());
    if (!(AppStateSnapshot::decode(text) == snapshot)) std::abort();
    return 0;
}
