// Fuzzes the consolidate stage's answer decoder: any bytes give a checked
// output or LandOutput::DecodeError and nothing else, and an accepted output
// renders a memory file that reads back and renders over itself unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelMemoryKit/Memory/ConsolidateOutput.h"
#include "OstrelMemoryKit/Memory/MemoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ConsolidateOutput output;
    try {
        output = ConsolidateOutput::decode(bytes);
    } catch (const LandOutput::DecodeError&) {
        return 0;
    }
    const MemoryFileMeta meta{.title = "Ada: \"A\"",
                              .kind = output.kind,
                              .key = "name:ada",
                              .aliases = {"[Ada]"},
                              .firstSeen = "2025-01-05",
                              .lastSeen = "2025-03-04",
                              .meetings = 2,
                              .series = std::nullopt,
                              .members = {"name:bob"}};
    const platform::Instant at{1741168800};
    const auto fresh = MemoryFile::render(meta, output, "Ostrel", at);
    if (!fresh) std::abort();
    const auto again = MemoryFile::render(meta, output, "Ostrel", at, *fresh);
    const auto parsed = MemoryFile::parse(*fresh);
    if (!again || *again != *fresh || !parsed || parsed->meta.key != meta.key || parsed->meta.title != meta.title)
        std::abort();
    return 0;
}
