// Fuzzes the before-call card file reader: any text gives a card or nothing,
// and a card read from it renders a file that reads back as a card with the
// same who-and-when and the same lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Memory/BeforeCard.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const platform::Calendar utc = platform::Calendar::utc();
    const auto card = BeforeFile::parse(text, utc);
    if (!card) return 0;
    (void)card->names();
    (void)card->history();
    for (const BeforeCard::Line& line : card->lines) (void)line.id();
    // A for-date outside four-digit years has no wall-clock text to read back.
    const std::string wallClock = BeforeFile::wallClockString(card->forDate, utc);
    if (!BeforeFile::parseWallClock(wallClock, utc)) return 0;
    const std::string file = BeforeFile::frontmatter(card->title, card->forDate, card->people, card->thread, utc) +
                             "\n" + EngineRegion::openMarker("Ostrel", platform::Instant{}, 1) + "\n" +
                             BeforeFile::regionContent(card->whoAndWhen, card->lines) +
                             std::string(EngineRegion::closeMarker) + "\n";
    const auto again = BeforeFile::parse(file, utc);
    if (!again || again->writer != "Ostrel") std::abort();
    // The who-and-when comes back as it was read, but for what writing it on
    // one line changes (line breaks to blanks, "<!--" neutralised).
    if (again->whoAndWhen != platform::text::trimBlanks(EngineRegion::singleLine(card->whoAndWhen))) std::abort();
    // The lines come back as they were read, but for what writing them on
    // one line changes; a line left without words is not written.
    std::vector<BeforeCard::Line> expected;
    for (BeforeCard::Line line : card->lines) {
        line.text = std::string(platform::text::trimBlanks(EngineRegion::singleLine(line.text)));
        for (MemoryRegionParser::Source& source : line.sources) {
            source.title = EngineRegion::singleLine(source.title);
            source.date = EngineRegion::singleLine(source.date);
        }
        if (!line.text.empty()) expected.push_back(std::move(line));
    }
    // Card order is kind order.
    std::stable_sort(expected.begin(), expected.end(), [](const BeforeCard::Line& a, const BeforeCard::Line& b) {
        return static_cast<int>(a.kind) < static_cast<int>(b.kind);
    });
    if (again->lines != expected) std::abort();
    return 0;
}
