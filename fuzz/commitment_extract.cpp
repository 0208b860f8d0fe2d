// Fuzzes commitment extraction over any transcript text (and, when the text is
// no transcript, over turns, action items and notes cut from it): every
// commitment carries its meeting and a known confidence, and selection and
// assembly stay within their caps and meeting lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelAnswerKit/CommitmentExtractor.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    std::string input = platform::text::repairUTF8(std::string_view(reinterpret_cast<const char*>(data), size));

    TranscriptDocument document;
    // Text that parses as a transcript is used as it is; the other branch builds a document by
    // hand, so extraction is still reached by arbitrary text.
    if (auto parsed = MarkdownTranscriptParser::parse(input)) {
        document = *parsed;
    } else {
        std::vector<std::string> lines = platform::text::split(input, "\n");
        for (size_t i = 0; i < lines.size(); ++i) {
            size_t colon = lines[i].find(':');
            // "Mirel: send it" gives speaker "Mirel" and the text " send it", blank included.
            // Lines without a colon alternate by index, "Me" on even ones and "Mirel" on odd ones.
            std::string speaker =
                colon == std::string::npos ? (i % 2 == 0 ? "Me" : "Mirel") : lines[i].substr(0, colon);
            document.turns.push_back({speaker, colon == std::string::npos ? lines[i] : lines[i].substr(colon + 1)});
            CommitmentExtractor::parseActionItem(lines[i]);
        }
        // The same text also serves as action items and notes, so one line can reach extraction by
        // several routes.
        document.actionItems = input;
        document.notes = input;
        document.participants = {"Mirel", "Orvane Valdt", "me"};
        document.date = "2026-03-04";
    }

    std::vector<Commitment> found = CommitmentExtractor::extract(document, "fuzz.md", {"Ilsa Brenk", "you"});
    for (const Commitment& commitment : found) {
        if (commitment.meetingID != "fuzz.md") std::abort();
        // Exact comparison is intended: a confidence must be one of the three constants, not a
        // value worked out from them.
        if (commitment.confidence != CommitmentExtractor::actionItemConfidence &&
            commitment.confidence != CommitmentExtractor::firstPersonConfidence &&
            commitment.confidence != CommitmentExtractor::requestConfidence) {
            std::abort();
        }
        // What the user owes must carry the first name passed to extract, even when the turn's
        // speaker is "Me".
        if (commitment.direction == Commitment::Direction::userOwes && commitment.owner != "Ilsa Brenk") std::abort();
    }
    std::vector<Commitment> selected = CommitmentExtractor::select(found, std::nullopt, 5);
    if (selected.size() > 5 || selected.size() > found.size()) std::abort();
    StructuredAnswer answer = CommitmentExtractor::assemble(found, Commitment::Direction::userOwes, 3);
    for (const auto& item : answer.items) {
        // Citation indices count from 1, so with three citation IDs 1 to 3 are valid and 0 is not.
        // The size test comes first because it guards the reads of element 0.
        if (item.citationIndices.size() != 1 || item.citationIndices[0] < 1 ||
            item.citationIndices[0] > static_cast<int64_t>(answer.citationIDs.size())) {
            std::abort();
        }
    }
    // Runs on the whole input, not just on extracted lines; the result is dropped.
    CommitmentExtractor::deadline(input);
    return 0;
}
