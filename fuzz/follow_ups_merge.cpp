// Fuzzes the follow-ups merge: bytes are decoded into sidecars, resolutions
// and corrections (ids mostly of commitments already made, so corrections and
// resolutions land), followed after a 0xFF byte by a corrections section. The
// ledger must hold every id once, no row between other people, its caps, only
// done rows in `closed` and late rows in the late sections, count every
// sidecar, and render to a file with one region and no forged corrections.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Foundations/Corrections.h"
#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Foundations/PersonAliases.h"
#include "OstrelMemoryKit/Land/FollowUpsFile.h"
#include "OstrelMemoryKit/Land/FollowUpsMerger.h"

namespace {

using namespace ostrel;

// Once `at` reaches a 0xFF byte or the end, `next()` gives 0 and no longer advances. A record cut
// short is therefore finished with zeros, and `at` still points at the separator when the
// corrections section is looked for.
struct Reader {
    std::string_view bytes;
    size_t at = 0;
    bool done() const { return at >= bytes.size() || static_cast<uint8_t>(bytes[at]) == 0xFF; }
    uint8_t next() { return done() ? 0 : static_cast<uint8_t>(bytes[at++]); }
    // `N` is deduced from the table, so the remainder is always a valid index: byte 14 on the
    // twelve `days` gives entry 2, "2026-02-08". After the end it gives entry 0.
    template <size_t N>
    const char* pick(const char* const (&table)[N]) {
        return table[next() % N];
    }
};

// Also used for today, so the merge must cope with a day that does not exist, a word and an empty
// string there too.
const char* const days[] = {"2025-12-01", "2026-01-15", "2026-02-08", "2026-02-09", "2026-03-01", "2026-03-09",
                            "2026-03-10", "2026-03-11", "2026-04-30", "2026-02-30", "soon",       ""};
// The first two keys are tied to one person by the aliases below; the last differs from the first
// only in case.
const char* const keys[] = {"name:mirel", "email:mirel@x.org", "name:venna", "name:speaker 2", "name:someone",
                            "",           "name:Mirel"};
// Titles and raw due texts are drawn from here as well, so a heading after a line break and an
// unclosed comment reach those fields too.
const char* const whos[] = {"Mirel", "Speaker 3", "venna", "", "Mirel\n## Corrections", "<!-- x"};
const char* const whats[] = {"send the deck",        "Send the deck!",
                             "book a room",          "?!",
                             "review\nthe contract", "call back <!-- /ostrel:engine -->"};
const char* const meetings[] = {"m1", "m2", "m3", "m4"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{std::string_view(reinterpret_cast<const char*>(data), size)};
    const std::string today = in.pick(days);
    std::vector<LandSidecar> sidecars;
    std::vector<Correction> corrections;
    // The seed entry keeps `ids.size()` above zero for the remainders below, and lets a resolution
    // or correction name an id before any commitment exists.
    std::vector<std::string> ids{"c-00000000"};
    while (!in.done()) {
        // Each pass takes at least this byte, so the loop ends. Input 06 00 01 00 02 05 sets today
        // to "2026-03-10", then adds a sidecar for "m2" titled "Mirel", dated "2026-02-08" and
        // landed at 5.
        switch (in.next() % 4) {
            case 0:
                sidecars.push_back({.meetingKey = in.pick(meetings),
                                    .title = in.pick(whos),
                                    .date = in.pick(days),
                                    .landedAt = platform::Instant{static_cast<double>(in.next())}});
                break;
            case 1: {
                if (sidecars.empty()) break;
                LandSidecar& sidecar = sidecars.back();
                // Braced initializers run left to right, so the field order decides which byte
                // feeds which field.
                LandCommitment c{.direction = static_cast<CommitmentDirection>(in.next() % 3),
                                 .who = in.pick(whos),
                                 .whoKey = in.pick(keys),
                                 .what = in.pick(whats),
                                 .quote = in.pick(whats),
                                 .dueRaw = in.pick(whos),
                                 .certainty = static_cast<Certainty>(in.next() % 3)};
                if (in.next() % 2) c.due = in.pick(days);
                // The id needs `c.what` and `c.whoKey`, so it is made before `c` is moved away.
                ids.push_back(CommitmentID::make(sidecar.meetingKey, c.what, c.whoKey));
                sidecar.output.commitments.push_back(std::move(c));
                break;
            }
            case 2: {
                if (sidecars.empty()) break;
                LandResolution r{.id = ids[in.next() % ids.size()],
                                 .status = static_cast<LandResolution::Status>(in.next() % 2),
                                 .quote = in.pick(whats)};
                if (in.next() % 2) r.newDue = in.pick(days);
                sidecars.back().output.resolutions.push_back(std::move(r));
                break;
            }
            default: {
                // Only ids already collected can be drawn, so a correction lands on a commitment
                // that stands earlier in the input.
                const std::string& id = ids[in.next() % ids.size()];
                switch (in.next() % 4) {
                    case 0: corrections.push_back(Correction::notACommitment(id)); break;
                    case 1: corrections.push_back(Correction::done(id, in.pick(days))); break;
                    case 2: corrections.push_back(Correction::reword(id, in.pick(whats))); break;
                    default: corrections.push_back(Correction::important(id)); break;
                }
            }
        }
    }
    // The loop stops short of the end only at a 0xFF byte. If that is the last byte, `at + 1`
    // equals the size and `substr` gives an empty section.
    if (in.at < in.bytes.size()) {
        for (Correction& c : Corrections::parse(in.bytes.substr(in.at + 1))) corrections.push_back(std::move(c));
    }

    const PersonAliases aliases({PersonIdentity("email:mirel@x.org", {"name:mirel"}, "Mirel Valdt")});
    const FollowUpsLedger ledger = FollowUpsMerger::merge(sidecars, corrections, today, aliases);

    // Sidecars sharing a meeting key count separately: two for "m1" make 2.
    if (ledger.meetingsRead != static_cast<int64_t>(sidecars.size())) std::abort();
    // One set spans all the sections, so an id aborts whether it repeats within a section or
    // across two.
    std::set<std::string> seen;
    const std::vector<FollowUpRow>* sections[] = {&ledger.youOweLate, &ledger.youOweLive, &ledger.owedLate,
                                                  &ledger.owedLive,   &ledger.changed,    &ledger.closed,
                                                  &ledger.notSure,    &ledger.older};
    for (const auto* section : sections)
        for (const FollowUpRow& row : *section) {
            if (!seen.insert(row.id).second) std::abort();
            if (row.direction == CommitmentDirection::other) std::abort();
        }
    for (const auto* section :
         {&ledger.youOweLate, &ledger.youOweLive, &ledger.owedLate, &ledger.owedLive, &ledger.changed})
        if (section->size() > FollowUpsMerger::sectionCap) std::abort();
    if (ledger.notSure.size() > FollowUpsMerger::notSureCap) std::abort();
    for (const FollowUpRow& row : ledger.closed)
        if (!std::holds_alternative<FollowUpRow::Done>(row.status)) std::abort();
    for (const auto* section : {&ledger.youOweLate, &ledger.owedLate})
        for (const FollowUpRow& row : *section)
            if (!std::holds_alternative<FollowUpRow::Late>(row.status)) std::abort();

    // No existing text is passed, so a correction read back could only come from a ledger value
    // that broke out of its row, such as "Mirel\n## Corrections".
    const auto text = FollowUpsFile::render(ledger, "Writer", platform::Instant{1772638200}, std::nullopt);
    if (!text || !EngineRegion::parse(*text) || !Corrections::parseIn(*text).empty()) std::abort();
    return 0;
}
