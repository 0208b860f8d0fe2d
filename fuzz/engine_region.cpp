// Fuzzes the engine's marker readers: the region finder, the open-line and
// machine-line readers and notes ownership must never crash, and a file whose
// region was found must still have exactly one region after its open line and
// content are replaced with values built from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelMemoryKit/Foundations/EngineProvenance.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    namespace text = platform::text;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    for (const std::string& line : text::split(bytes, "\n")) {
        (void)EngineRegion::parseOpenLine(line);
        if (const auto provenance = EngineProvenance::parse(line)) {
            // What was read writes back as a line that reads the same.
            const auto again = EngineProvenance::parse(provenance->machineLine());
            if (!again || again->route != provenance->route || again->version != provenance->version)
                std::abort();
        }
    }
    (void)NotesOwnership::classify(bytes);

    const auto parsed = EngineRegion::parse(bytes);
    if (!parsed)
        return 0;
    // The region's own pieces become the hostile values: the open line as the
    // writer's name and the whole input as content.
    const std::string open =
        EngineRegion::openMarker(parsed->openLine + "\n" + parsed->content, platform::Instant{0}, 7);
    const auto replaced = EngineRegion::replace(bytes, open, bytes);
    if (!replaced)
        std::abort();
    const auto reparsed = EngineRegion::parse(*replaced);
    if (!reparsed || reparsed->openLine != open || reparsed->before != parsed->before ||
        reparsed->after != parsed->after) {
        std::abort();
    }
    const auto line = EngineRegion::parseOpenLine(reparsed->openLine);
    if (!line || line->sources != 7)
        std::abort();
    return 0;
}
