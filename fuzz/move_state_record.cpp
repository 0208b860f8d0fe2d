// Fuzzes the move state record and move state readers with file bytes: any
// input must give a record or a JSON decoding / schema error and nothing else.
// An accepted record, whatever its indexes, must resolve against a fixed move
// and source, render its copy text and next-move file, and write and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelMarkdownKit/TurnIdentity.h"
#include "OstrelMemoryKit/Moves/MoveEvidence.h"
#include "OstrelMemoryKit/Moves/MoveLifecycle.h"
#include "OstrelMemoryKit/Moves/MoveMarkdown.h"
#include "OstrelMemoryKit/Moves/MoveStateRecord.h"
#include "OstrelMemoryKit/Moves/NextMoveFile.h"
#include "OstrelPlatform/Json.h"

namespace {

using namespace ostrel;

// Built once and shared by every input. Its ids tie it to the fixed source: sourceId, the claim's
// reference and the source's map key are all m-1, while the block's line and the invite date both
// cite claim k. Changing one of these alone breaks the link from move to evidence.
const PreparedMove& fixedMove() {
    static const PreparedMove move = [] {
        PreparedMove out;
        out.id = "mv-0000abcd";
        out.sourceId = "m-1";
        out.kind = MoveKind::hold;
        out.title = "Call";
        out.preparedAt = "2026-03-04T10:00:00Z";
        out.blocks = {
            MoveBlock{.id = "b", .label = "Goal", .lines = {MoveLine{.id = "l1", .text = "Do", .claimIds = {"k"}}}}};
        out.claims = {
            Claim{.id = "k", .refs = {EvidenceRef{.sourceId = "m-1", .turnIds = {"t001-000000", "t002-ffffff"}}}}};
        out.invite = Invite{.title = "Call", .date = "2026-03-11", .with = {"Ana"}, .cites = {.date = {"k"}}};
        return out;
    }();
    return move;
}

const MoveSources& fixedSources() {
    static const MoveSources sources = [] {
        MoveSource source;
        source.id = "m-1";
        source.title = "Sync";
        source.date = "2026-03-04";
        // Turns start at 0, 30, 60 and 90 seconds. Each id is made from the same index and text
        // that the turn holds, so the two text expressions must change together.
        for (size_t i = 0; i < 4; ++i)
            source.turns.push_back(MoveTurn{.id = TranscriptTurnID::make(i, "turn " + std::to_string(i)),
                                            .atSec = 30.0 * static_cast<double>(i),
                                            .speaker = "S",
                                            .text = "turn " + std::to_string(i)});
        return MoveSources{{"m-1", source}};
    }();
    return sources;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The same bytes are first tried as a bare state. A failure here does not end the run, since
    // they may still be a valid record.
    try {
        (void)MoveState::decode(bytes);
    } catch (const platform::JsonDecodingError&) {
    }

    MoveStateRecord record;
    // Only the decode sits in this try, so its two errors count as rejected input, while a
    // decoding error from a later step escapes and stops the fuzzer.
    try {
        record = MoveStateRecord::decode(bytes);
    } catch (const platform::JsonDecodingError&) {
        return 0;
    } catch (const MoveStateRecord::DecodeError&) {
        return 0;
    }
    if (record.events.size() > MoveStateRecord::eventCap) std::abort();

    const MoveState state = record.state(Preparation::ready);
    const ResolvedMove resolved = MoveEvidence::resolve(fixedMove(), state, fixedSources());
    // Changes and a candidate must come together or not at all.
    if (resolved.changes.has_value() != resolved.candidate.has_value()) std::abort();
    (void)MoveMarkdown::render(resolved, std::string("Me"));
    const auto meta = NextMoveFile::Meta::fromResolved(resolved, "Sync", "2026-03-04", platform::Instant{0});
    const auto file = NextMoveFile::render(resolved, meta, std::nullopt, "Ostrel", platform::Instant{0});
    // Rendering starts from no earlier text here, so it must give a file for every accepted
    // record, and that file must parse.
    if (!file || !NextMoveFile::parse(*file)) std::abort();
    (void)MoveLifecycle::reduce(state, MoveAction::Adopt{"t"});
    (void)MoveLifecycle::reduce(state, MoveAction::Edit{"l1", "x", "t"});

    std::string written;
    try {
        written = MoveStateRecord::encode(record);
    } catch (const platform::JsonEncodingError&) {
        return 0; // a text that is not UTF-8
    }
    // This decode is outside the try, so an error on text just encoded ends in a crash instead of
    // passing as rejected input.
    if (!(MoveStateRecord::decode(written) == record)) std::abort();
    return 0;
}
