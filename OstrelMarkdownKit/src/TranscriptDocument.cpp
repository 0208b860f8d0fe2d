// Equality, derived states and the JSON form of turns for TranscriptDocument.
#include "OstrelMarkdownKit/TranscriptDocument.h"

#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

namespace text = platform::text;

// Order and repeats count: {"Ana", "Bo"} and {"Bo", "Ana"} differ, so reordered participants or
// tags make two documents unequal.
bool sameTexts(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Must come before the loop, which indexes b by the size of a.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!text::canonicallyEqual(a[i], b[i])) return false;
    }
    return true;
}

} // namespace

// The document's comparison of turns rests on this, as does the check in setNotes that an edit
// left the turns alone.
bool TranscriptDocument::Turn::operator==(const Turn& other) const {
    return text::canonicallyEqual(speaker, other.speaker) && text::canonicallyEqual(text, other.text);
}

// The two keys must stay those toJson writes, or a written turn no longer reads back.
TranscriptDocument::Turn TranscriptDocument::Turn::fromJson(const platform::Json& json) {
    const platform::Json& object = platform::json::requireObject(json);
    Turn turn;
    turn.speaker = platform::json::requiredString(object, "speaker");
    turn.text = platform::json::requiredString(object, "text");
    return turn;
}

platform::Json toJson(const TranscriptDocument::Turn& turn) {
    return platform::Json{{"speaker", turn.speaker}, {"text", turn.text}};
}

// An exact match: "Pending" or an empty asr is not pending.
bool TranscriptDocument::isPendingTranscription() const { return asr == "pending"; }

bool TranscriptDocument::isIncomplete() const { return status == "incomplete"; }

bool TranscriptDocument::isRetryable() const { return isPendingTranscription() || isIncomplete(); }

bool TranscriptDocument::hasUserNotes() const {
    // A view into notes, valid only while notes is unchanged.
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(notes);
    // Blank notes and the placeholder alone count as none; the placeholder followed by one more
    // word counts as notes.
    return !trimmed.empty() && !text::canonicallyEqual(trimmed, notesPlaceholder);
}

// Fields are listed by hand, so a new one must be added here. Otherwise readsAsBefore, which
// compares documents before and after an edit, would miss a change to it.
bool TranscriptDocument::operator==(const TranscriptDocument& other) const {
    const auto same = [](const std::string& a, const std::string& b) { return text::canonicallyEqual(a, b); };
    return same(title, other.title) && same(date, other.date) && sameTexts(participants, other.participants) &&
           durationMin == other.durationMin && same(source, other.source) && same(notes, other.notes) &&
           turns == other.turns && same(startedAt, other.startedAt) && same(asr, other.asr) &&
           same(status, other.status) && same(calendarEventID, other.calendarEventID) &&
           sameTexts(pendingAudioPaths, other.pendingAudioPaths) &&
           pendingOffsetSeconds == other.pendingOffsetSeconds && hasPendingOffset == other.hasPendingOffset &&
           same(pendingReason, other.pendingReason) && same(spendID, other.spendID) &&
           same(topicHint, other.topicHint) && same(asrSummary, other.asrSummary) && same(sourceApp, other.sourceApp) &&
           sameTexts(tags, other.tags) && isPrivate == other.isPrivate && same(summary, other.summary) &&
           same(meetingNotes, other.meetingNotes) && same(actionItems, other.actionItems) &&
           same(keyMoments, other.keyMoments);
}

} // namespace ostrel
