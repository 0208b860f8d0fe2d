// Fuzzes the prepare output decoder with model text: any bytes must give a
// checked output or PrepareOutput::DecodeError and nothing else. An accepted
// output must validate to success or a CitationError, write and read back as
// the same value, and map to moves whose ids pass the shape test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "OstrelMemoryKit/Prepare/PrepareMapping.h"
#include "OstrelMemoryKit/Prepare/PrepareOutput.h"
#include "OstrelPlatform/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::PrepareOutput;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PrepareOutput output;
    try {
        output = PrepareOutput::decode(bytes);
    } catch (const PrepareOutput::DecodeError&) {
        return 0;
    }

    // Every other cited turn is known, so both outcomes get exercised.
    std::unordered_set<std::string> turns;
    bool keep = true;
    for (const ostrel::PrepareMove& move : output.moves)
        for (const ostrel::PrepareClaim& claim : move.claims)
            for (const std::string& turn : claim.turnIDs) {
                if (keep) turns.insert(turn);
                keep = !keep;
            }
    try {
        output.validate(turns);
    } catch (const PrepareOutput::CitationError&) {
    }

    const std::string written = ostrel::platform::writeJson(ostrel::toJson(output));
    if (!(PrepareOutput::decode(written) == output)) std::abort();
    for (const ostrel::PreparedMove& move : ostrel::PrepareMapping::moves(output, "m-0123456789abcdef", "t"))
        if (!ostrel::MoveID::isPlausible(move.id)) std::abort();
    return 0;
}
