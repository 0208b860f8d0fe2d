// Fuzzes the next-move file reader, the rewrite over an existing text and the
// move corrections grammar with file text. Nothing may fail; a rewritten file
// must read back with its new front matter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelMemoryKit/Moves/MoveCorrections.h"
#include "OstrelMemoryKit/Moves/MoveEvidence.h"
#include "OstrelMemoryKit/Moves/MoveLibrary.h"
#include "OstrelMemoryKit/Moves/MoveLifecycle.h"
#include "OstrelMemoryKit/Moves/NextMoveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    const std::string text(reinterpret_cast<const char*>(data), size);

    const auto parsed = NextMoveFile::parse(text);
    if (parsed) (void)parsed->effectiveState();
    const auto corrections = MoveCorrections::parseIn(text);
    for (const MoveCorrection& correction : MoveCorrections::parse(text))
        if (!MoveID::isPlausible(correction.id())) std::abort();
    (void)MoveLibrary::corrections({text});

    PreparedMove move;
    move.id = "mv-0000abcd";
    move.sourceId = "m-1";
    move.title = "Recap";
    move.blocks = {MoveBlock{.id = "b", .label = "Goal", .lines = {MoveLine{.id = "l", .text = "Do", .claimIds = {}}}}};
    const ResolvedMove resolved = MoveEvidence::resolve(move, MoveLifecycle::initial(move, Preparation::ready), {});
    const auto meta = NextMoveFile::Meta::fromResolved(resolved, "Sync", "2026-03-04", platform::Instant{0});
    const auto rewritten =
        NextMoveFile::render(resolved, meta, std::string("Me"), "Ostrel", platform::Instant{0}, text);
    if (rewritten) {
        const auto back = NextMoveFile::parse(*rewritten);
        if (!back || back->meta.moveId != meta.moveId) std::abort();
    }
    (void)corrections;
    return 0;
}
