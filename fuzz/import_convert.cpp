// Fuzzes the transcript import's conversion over every format family. Any
// text must convert or fail with one of the three failures, and every file
// it renders must read back with the same turns and participants and no
// section of its own, declare itself as ours and be refused when converted
// again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/OstrelTranscriptMarker.h"
#include "OstrelMarkdownKit/TranscriptImport.h"
#include "OstrelPlatform/Text.h"

namespace {

// The first byte picks the file name, so names with and without days,
// extensions and line breaks are covered too.
const char* const kNames[] = {"call.vtt",     "2024-03-05 Weekly-sync transcript.srt",
                              "notes.md",     "export.json",
                              "table.csv",    "otter_2024_13_40.txt",
                              "no extension", "a\nb.vtt"};

bool refusedAsOwn(const std::string& markdown) {
    try {
        ostrel::TranscriptImport::convertAll(markdown, "again.md", std::nullopt);
    } catch (const ostrel::TranscriptImport::Failure& failure) {
        return failure.kind == ostrel::TranscriptImport::Failure::Kind::alreadyOstrel;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::TranscriptImport;
    if (size == 0) return 0;
    const char* filename = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    // The runner hands the conversion valid UTF-8 only.
    const std::string text =
        ostrel::platform::text::repairUTF8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    try {
        auto results = TranscriptImport::convertAll(text, filename, std::string("2024-01-01"));
        if (results.empty()) std::abort();
        for (const auto& result : results) {
            auto document = ostrel::MarkdownTranscriptParser::parse(result.markdown);
            if (!document) std::abort();
            if (static_cast<int64_t>(document->turns.size()) != result.turnCount || result.turnCount < 1) std::abort();
            if (document->participants != result.participants) std::abort();
            // Foreign text never opens a section of its own.
            if (!document->summary.empty() || !document->meetingNotes.empty() || !document->actionItems.empty() ||
                !document->keyMoments.empty() || document->notes != ostrel::TranscriptDocument::notesPlaceholder) {
                std::abort();
            }
            if (!ostrel::OstrelTranscriptMarker::declares(result.markdown)) std::abort();
            if (!refusedAsOwn(result.markdown)) std::abort();
        }
    } catch (const TranscriptImport::Failure&) {
        // Refusals are ordinary outcomes.
    }
    return 0;
}
