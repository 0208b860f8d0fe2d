// Fuzzes the memory file readers over any text (front matter, notes, region
// sections) and rendering over it: whatever render gives must read back,
// keep the text below the region and render over itself unchanged; any
// through-line reads back from the region as it was written; and every list
// line read from the text, written again as an item, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Memory/MemoryFile.h"
#include "OstrelMemoryKit/Memory/MemoryNotes.h"
#include "OstrelMemoryKit/Memory/MemoryRegionParser.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto parsed = MemoryFile::parse(text)) (void)MemoryRegionParser::sections(parsed->engineText);
    (void)MemoryRegionParser::sections(text);
    const std::string notes = MemoryNotes::body(text);
    (void)MemoryNotes::body(MemoryNotes::replacing(notes + "\nmore", text));

    const MemoryFileMeta meta{.title = "Q3 Launch",
                              .kind = LandMemoryFact::Kind::thread,
                              .key = "thread:q3-launch",
                              .aliases = {},
                              .firstSeen = "2025-01-05",
                              .lastSeen = "2025-03-04",
                              .meetings = 3,
                              .series = std::nullopt,
                              .members = {"name:ada"}};
    const ConsolidateOutput output{.kind = LandMemoryFact::Kind::thread,
                                   .whatThisIs = {{"The launch", {"[Sync, 2025-03-04]"}}},
                                   .throughLine = "Story",
                                   .notSure = {"Maybe"}};
    // Any text as the through-line reads back from the region as it was
    // written: trimmed and on one line.
    ConsolidateOutput story = output;
    story.throughLine = std::string(text.substr(0, 512));
    const std::string expected(platform::text::trimWhitespaceAndNewlines(
        EngineRegion::singleLine(platform::text::trimWhitespaceAndNewlines(story.throughLine))));
    const auto storySections = MemoryRegionParser::sections(MemoryFile::regionContent(story));
    if (storySections.size() != 5 || storySections[1].title != "The through-line" ||
        storySections[1].prose != expected || !storySections[1].lines.empty()) {
        std::abort();
    }

    // Each line read, as an open item with its words, sources and id, reads
    // back but for what writing it on one line changes; none without words.
    for (const MemoryRegionParser::Section& section : MemoryRegionParser::sections(text)) {
        for (const MemoryRegionParser::Line& line : section.lines) {
            ConsolidateOpen item{.text = line.text, .direction = ConsolidateOpen::Direction::other};
            item.followUpID = line.followUpID;
            MemoryRegionParser::Line expected{
                std::string(platform::text::trimBlanks(EngineRegion::singleLine(line.text))),
                {},
                false,
                line.followUpID};
            for (const MemoryRegionParser::Source& source : line.sources) {
                item.sources.push_back("[" + source.title + ", " + source.date + "]");
                expected.sources.push_back({EngineRegion::singleLine(source.title), source.date});
            }
            ConsolidateOutput single{.kind = LandMemoryFact::Kind::person, .throughLine = "Story"};
            single.open.push_back(std::move(item));
            const auto back = MemoryRegionParser::sections(MemoryFile::regionContent(single));
            if (back.size() != 4 || back[2].title != "Open between you") std::abort();
            if (expected.text.empty() ? !back[2].lines.empty() : back[2].lines != std::vector{expected}) std::abort();
        }
    }

    const platform::Instant at{1741168800};
    const auto rendered = MemoryFile::render(meta, output, "Ostrel", at, text);
    if (!rendered) return 0;
    const auto parsed = MemoryFile::parse(*rendered);
    if (!parsed || parsed->meta.key != meta.key) std::abort();
    std::string settled(text);
    while (settled.find("\r\n") != std::string::npos) {
        std::string next;
        for (size_t i = 0; i < settled.size(); ++i)
            if (!(settled[i] == '\r' && i + 1 < settled.size() && settled[i + 1] == '\n')) next += settled[i];
        settled = next;
    }
    const auto before = EngineRegion::parse(settled);
    const auto after = EngineRegion::parse(*rendered);
    if (before && (!after || after->after != before->after)) std::abort();
    const auto again = MemoryFile::render(meta, output, "Ostrel", at, *rendered);
    if (!again || *again != *rendered) std::abort();
    return 0;
}
