// Fuzzes the CSV reader and the export parser on any bytes: no crash, no
// blank rows, and every meeting it yields has speech and the CSV format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelMarkdownKit/TranscriptImport.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::TranscriptImport;
    const std::string text =
        ostrel::platform::text::repairUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& row : TranscriptImport::parseCSV(text)) {
        if (row.empty() || (row.size() == 1 && row.front().empty())) std::abort();
    }
    (void)TranscriptImport::looksLikeCSVExport(text);
    for (const auto& meeting : TranscriptImport::parseCSVExport(text)) {
        if (meeting.turns.empty() || meeting.format != TranscriptImport::Format::granolaCSV) std::abort();
        for (const auto& turn : meeting.turns) {
            if (turn.speaker.empty() || turn.text.empty()) std::abort();
        }
    }
    return 0;
}
