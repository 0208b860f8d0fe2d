// The in-memory form of one transcript Markdown file: front-matter fields, the
// user's notes, the four machine-written sections and the speaker turns. A
// plain value that owns all its texts and knows nothing of the file it came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/JsonFwd.h"

namespace ostrel {

// An aggregate: build it with designated initializers, which must follow the
// field order below (title, date, participants, durationMin, source, notes,
// turns, startedAt, asr, status, calendarEventID, pendingAudioPaths,
// pendingOffsetSeconds, hasPendingOffset, pendingReason, spendID, topicHint,
// asrSummary, sourceApp, tags, isPrivate, summary, meetingNotes, actionItems,
// keyMoments). Every field a caller leaves out is empty, 0, 0.0 or false (each
// member has a default initializer, so leaving fields out is no warning);
// nothing is trimmed or validated. `source` defaults to "" here: only the
// parser starts a document from "Ostrel".
struct TranscriptDocument {
    // One speaker turn. A turn has no identity of its own: everything that
    // refers to a turn does so by its position in `turns`.
    struct Turn {
        std::string speaker{}; // untrimmed, exactly as written between the bold markers
        std::string text{};    // may span several lines and paragraphs

        // Texts compare by canonical equivalence, case-sensitively.
        bool operator==(const Turn& other) const;

        // Reads an object with the required text keys "speaker" and "text"
        // (other keys are ignored). Throws platform::JsonDecodingError for a
        // value that is not an object or a missing, null or non-text key.
        static Turn fromJson(const platform::Json& json);
    };

    // What writers put under "## Notes" while the user has written nothing.
    static constexpr std::string_view notesPlaceholder =
        "_(User-added context. Empty until the user types here in the Library window.)_";

    std::string title{};
    std::string date{};                      // as the file writes it
    std::vector<std::string> participants{}; // file order, duplicates kept
    int64_t durationMin = 0;
    std::string source{};
    std::string notes{};
    std::vector<Turn> turns{};
    std::string startedAt{}; // as the file writes it
    std::string asr{};
    std::string status{};
    std::string calendarEventID{};
    std::vector<std::string> pendingAudioPaths{};
    double pendingOffsetSeconds = 0.0;
    bool hasPendingOffset = false;
    std::string pendingReason{};
    std::string spendID{};
    std::string topicHint{};
    std::string asrSummary{};
    std::string sourceApp{};
    std::vector<std::string> tags{};
    bool isPrivate = false;
    std::string summary{};
    std::string meetingNotes{};
    std::string actionItems{};
    std::string keyMoments{};

    // Derived on every call; the comparisons are exact and case-sensitive.
    bool isPendingTranscription() const; // asr is "pending"
    bool isIncomplete() const;           // status is "incomplete"
    bool isRetryable() const;            // either of the two above
    // The notes, trimmed of white space and line breaks, are neither empty nor
    // exactly the placeholder (the placeholder plus anything else counts).
    bool hasUserNotes() const;
    // What meetings are ordered newest first by: startedAt, else date.
    const std::string& newestFirstKey() const { return startedAt.empty() ? date : startedAt; }

    // All fields pairwise: texts by canonical equivalence (case-sensitive),
    // lists element by element in order, numbers numerically.
    bool operator==(const TranscriptDocument& other) const;
};

// {"speaker": ..., "text": ...}
platform::Json toJson(const TranscriptDocument::Turn& turn);

} // namespace ostrel
