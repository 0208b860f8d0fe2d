// Fuzzes the stored JSON of prepared moves and revisions: any JSON value must
// read as a PreparedMove or a Revision or fail with
// platform::JsonDecodingError and nothing else, and whatever reads must write
// and read back as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "OstrelMemoryKit/Prepare/PreparedMove.h"
#include "OstrelMemoryKit/Prepare/Revision.h"
#include "OstrelPlatform/Json.h"

namespace {

template <class T, class Read>
void roundTrip(const ostrel::platform::Json& json, Read read) {
    std::optional<T> value;
    try {
        value = read(json);
    } catch (const ostrel::platform::JsonDecodingError&) {
        return;
    }
    const std::string written = ostrel::platform::writeJson(ostrel::toJson(*value));
    if (!(read(ostrel::platform::Json::parse(written)) == *value)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<ostrel::platform::Json> json = ostrel::platform::tryParseJson(bytes);
    if (!json) return 0;
    roundTrip<ostrel::PreparedMove>(*json, ostrel::preparedMoveFromJson);
    roundTrip<ostrel::Revision>(*json, ostrel::revisionFromJson);
    return 0;
}
