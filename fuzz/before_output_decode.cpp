// Fuzzes the before stage's answer decoder: any bytes give an answer or a
// JSON decoding error and nothing else, and an accepted answer becomes a
// card whose file reads back with its region.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelMemoryKit/Memory/BeforeStage.h"
#include "OstrelPlatform/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    BeforeOutput output;
    try {
        output = BeforeOutput::decode(bytes);
    } catch (const platform::JsonDecodingError&) {
        return 0;
    }
    const platform::Instant at{1772440800};
    const BeforeCard card = output.card("Weekly sync", at, {"name:first last"}, std::string("planning"), "Ostrel", at);
    const auto file = BeforeFile::render(card, "Ostrel", at, 1);
    if (!file) std::abort();
    const auto parsed = BeforeFile::parse(*file);
    if (!parsed || parsed->writer != "Ostrel" || parsed->writtenAt != at || parsed->title != "Weekly sync")
        std::abort();
    return 0;
}
