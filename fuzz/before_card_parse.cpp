// Fuzzes the before-call card file reader: any text gives a card or nothing,
// and a card read from it renders a file that reads back as a card with the
// same who-and-when.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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
    return 0;
}
