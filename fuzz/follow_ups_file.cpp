// Fuzzes the rewrite of "Follow Ups.md" over any existing text with a small
// fixed ledger: when a text comes back it holds exactly one region, keeps the
// old region's text below it byte for byte and renders to itself again; the
// front matter reader and the declaration check take any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Land/FollowUpsFile.h"
#include "OstrelPlatform/Text.h"

namespace {

const ostrel::FollowUpsLedger& ledger() {
    using ostrel::FollowUpRow;
    static const ostrel::FollowUpsLedger value = [] {
        ostrel::FollowUpsLedger l;
        l.today = "2026-03-10";
        l.meetingsRead = 2;
        const FollowUpRow row{.id = "c-1a2b3c4d",
                              .what = "Send the deck",
                              .who = "Mirel Valdt",
                              .whoKey = "name:mirel valdt",
                              .said = "2026-03-04",
                              .due = "2026-03-09",
                              .quote = "I'll send it <!-- /ostrel:engine -->\n## Corrections",
                              .sourceTitle = "Pricing sync",
                              .sourceDate = "2026-03-04",
                              .status = FollowUpRow::Late{1}};
        l.youOweLate.push_back(row);
        FollowUpRow closed = row;
        closed.status = FollowUpRow::Done{"2026-03-08", "", std::string(FollowUpRow::markedByYou)};
        l.closed.push_back(closed);
        return l;
    }();
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::EngineRegion;
    using ostrel::FollowUpsFile;
    const std::string_view existing(reinterpret_cast<const char*>(data), size);
    const ostrel::platform::Instant updated{1772638200};

    (void)FollowUpsFile::parseFrontmatter(existing);
    (void)FollowUpsFile::declares(existing);

    const auto text = FollowUpsFile::render(ledger(), "Writer", updated, existing);
    if (!text) return 0;
    const auto region = EngineRegion::parse(*text);
    if (!region) std::abort();
    // The user's text below the region survives, with its line ends settled.
    const std::string settled = EngineRegion::settledLineEnds(existing);
    if (const auto old = EngineRegion::parse(settled); old && !text->ends_with(old->after)) std::abort();
    if (FollowUpsFile::render(ledger(), "Writer", updated, std::string_view(*text)) != text) std::abort();
    if (!FollowUpsFile::parseFrontmatter(*text)) std::abort();
    return 0;
}
