// Tests of the transcript document value: derived states, equality and the
// JSON form of turns.
#include "OstrelMarkdownKit/TranscriptDocument.h"

#include <gtest/gtest.h>

#include <string>

#include "OstrelPlatform/Json.h"

namespace ostrel {
namespace {

using Turn = TranscriptDocument::Turn;

// Checks the transcript document as a plain value: states derived from its text fields, defaults,
// equality, and reading and writing turns as JSON. Documents are built with designated
// initialisers, which C++ requires in declaration order, so reordering the fields breaks these
// tests at compile time. One fully filled sample serves the equality tests, which change a copy of
// it and compare. The JSON tests convert a turn both ways and check which error kind and key a
// malformed one reports.
TranscriptDocument withNotes(std::string notes) {
    TranscriptDocument document{.title = "Sync", .notes = std::move(notes)};
    return document;
}

TEST(TranscriptDocumentTest, PlaceholderIsTheWritersText) {
    // A stored placeholder is recognised by its exact text, so a change of wording would make
    // untouched notes look like the user's own.
    EXPECT_EQ(TranscriptDocument::notesPlaceholder.size(), 78u);
    EXPECT_EQ(TranscriptDocument::notesPlaceholder,
              "_(User-added context. Empty until the user types here in the Library window.)_");
}

TEST(TranscriptDocumentTest, HasUserNotes) {
    const std::string placeholder(TranscriptDocument::notesPlaceholder);
    struct Case {
        const char* name;
        std::string notes;
        bool expected;
    };
    // Notes count as the user's when something other than the whole placeholder remains after
    // outer blanks and line breaks, U+2028 included, are trimmed. Text before or after the
    // placeholder is enough. The last row cuts the first and last character, the underscores, and
    // what is left no longer equals the placeholder.
    const Case cases[] = {
        {"empty", "", false},
        {"placeholder", placeholder, false},
        {"placeholder with blank lines and blanks", "\n\n  " + placeholder + " \t\n", false},
        {"blanks and line breaks only", " \n\t\r\n\u2028 ", false},
        {"placeholder and a word", placeholder + " budget", true},
        {"a word before the placeholder", "Note\n" + placeholder, true},
        {"plain notes", "Ask about the renewal.", true},
        {"placeholder without its underscores", placeholder.substr(1, placeholder.size() - 2), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withNotes(c.notes).hasUserNotes(), c.expected) << c.name;
    }
}

TEST(TranscriptDocumentTest, PendingIncompleteRetryable) {
    struct Case {
        const char* asr;
        const char* status;
        bool pending, incomplete, retryable;
    };
    // Both states need the exact word: a capital letter or a trailing blank already breaks the
    // match. They are read from separate fields and can hold together, and a document is retryable
    // when at least one of them holds.
    const Case cases[] = {
        {"pending", "", true, false, true},
        {"pending", "done", true, false, true},
        {"", "incomplete", false, true, true},
        {"pending", "incomplete", true, true, true},
        {"", "", false, false, false},
        {"Pending", "", false, false, false},
        {"pending ", "", false, false, false},
        {"", "Incomplete", false, false, false},
        {"imported (WebVTT)", "", false, false, false},
    };
    for (const Case& c : cases) {
        TranscriptDocument document{.asr = c.asr, .status = c.status};
        const std::string row = std::string("asr='") + c.asr + "' status='" + c.status + "'";
        EXPECT_EQ(document.isPendingTranscription(), c.pending) << row;
        EXPECT_EQ(document.isIncomplete(), c.incomplete) << row;
        EXPECT_EQ(document.isRetryable(), c.retryable) << row;
    }
}

TEST(TranscriptDocumentTest, FirstSevenFieldsLeaveTheRestAtDefaults) {
    // Setting just the leading fields must leave a document that is neither pending nor private,
    // so new fields need defaults that keep this true.
    const TranscriptDocument document{
        .title = "Weekly",
        .date = "2026-11-02",
        .participants = {"Ana", "Ben"},
        .durationMin = 30,
        .source = "Ostrel",
        .notes = "n",
        .turns = {Turn{"Ana", "Hi"}},
    };
    EXPECT_EQ(document.startedAt, "");
    EXPECT_EQ(document.asr, "");
    EXPECT_EQ(document.status, "");
    EXPECT_EQ(document.calendarEventID, "");
    EXPECT_TRUE(document.pendingAudioPaths.empty());
    // The offset defaults to 0.0 together with a false flag, so a zero alone does not show that an
    // offset was stored.
    EXPECT_EQ(document.pendingOffsetSeconds, 0.0);
    EXPECT_FALSE(document.hasPendingOffset);
    EXPECT_EQ(document.pendingReason, "");
    EXPECT_EQ(document.spendID, "");
    EXPECT_EQ(document.topicHint, "");
    EXPECT_EQ(document.asrSummary, "");
    EXPECT_EQ(document.sourceApp, "");
    EXPECT_TRUE(document.tags.empty());
    EXPECT_FALSE(document.isPrivate);
    EXPECT_EQ(document.summary, "");
    EXPECT_EQ(document.meetingNotes, "");
    EXPECT_EQ(document.actionItems, "");
    EXPECT_EQ(document.keyMoments, "");
}

// The fields hold values that a later clear or edit really changes; status is empty because its
// case sets a word instead. Participants and tags have two different entries each, since swapping
// equal ones would change nothing. A new field needs a value here and a case in the equality test,
// or a comparison that forgets it goes unnoticed.
TranscriptDocument sample() {
    return TranscriptDocument{
        .title = "Pricing",
        .date = "2026-11-12",
        .participants = {"Ana", "Ben"},
        .durationMin = 45,
        .source = "Ostrel",
        .notes = "notes",
        .turns = {Turn{"Ana", "Hi"}, Turn{"Ben", "Hello"}},
        .startedAt = "2026-11-12T10:00:00Z",
        .asr = "done",
        .status = "",
        .calendarEventID = "ev1",
        .pendingAudioPaths = {"/a.m4a"},
        .pendingOffsetSeconds = 12.5,
        .hasPendingOffset = true,
        .pendingReason = "offline",
        .spendID = "s1",
        .topicHint = "pricing",
        .asrSummary = "ok",
        .sourceApp = "Zoom",
        .tags = {"pricing", "q4"},
        .isPrivate = true,
        .summary = "sum",
        .meetingNotes = "mn",
        .actionItems = "ai",
        .keyMoments = "km",
    };
}

TEST(TranscriptDocumentTest, EqualityComparesEveryField) {
    EXPECT_EQ(sample(), sample());

    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(TranscriptDocument&);
    };
    // Each case alters a single field, often by very little: the title differs only in the case of
    // one letter and the date only by a trailing blank. This shows that the comparison neither
    // folds case nor trims. The swaps show that the order of a list counts as well as its content.
    const Case cases[] = {
        {"title", [](TranscriptDocument& d) { d.title = "pricing"; }},
        {"date", [](TranscriptDocument& d) { d.date += " "; }},
        {"participants order", [](TranscriptDocument& d) { std::swap(d.participants[0], d.participants[1]); }},
        {"participants length", [](TranscriptDocument& d) { d.participants.push_back("Ana"); }},
        {"durationMin", [](TranscriptDocument& d) { d.durationMin = 46; }},
        {"source", [](TranscriptDocument& d) { d.source = "Other"; }},
        {"notes", [](TranscriptDocument& d) { d.notes.clear(); }},
        {"turn speaker", [](TranscriptDocument& d) { d.turns[1].speaker = "Ana"; }},
        {"turn text", [](TranscriptDocument& d) { d.turns[0].text = "hi"; }},
        {"turn count", [](TranscriptDocument& d) { d.turns.pop_back(); }},
        {"startedAt", [](TranscriptDocument& d) { d.startedAt.clear(); }},
        {"asr", [](TranscriptDocument& d) { d.asr = "pending"; }},
        {"status", [](TranscriptDocument& d) { d.status = "incomplete"; }},
        {"calendarEventID", [](TranscriptDocument& d) { d.calendarEventID = "ev2"; }},
        {"pendingAudioPaths", [](TranscriptDocument& d) { d.pendingAudioPaths.clear(); }},
        {"pendingOffsetSeconds", [](TranscriptDocument& d) { d.pendingOffsetSeconds = 12.25; }},
        {"hasPendingOffset", [](TranscriptDocument& d) { d.hasPendingOffset = false; }},
        {"pendingReason", [](TranscriptDocument& d) { d.pendingReason.clear(); }},
        {"spendID", [](TranscriptDocument& d) { d.spendID.clear(); }},
        {"topicHint", [](TranscriptDocument& d) { d.topicHint.clear(); }},
        {"asrSummary", [](TranscriptDocument& d) { d.asrSummary.clear(); }},
        {"sourceApp", [](TranscriptDocument& d) { d.sourceApp.clear(); }},
        {"tags order", [](TranscriptDocument& d) { std::swap(d.tags[0], d.tags[1]); }},
        {"isPrivate", [](TranscriptDocument& d) { d.isPrivate = false; }},
        {"summary", [](TranscriptDocument& d) { d.summary.clear(); }},
        {"meetingNotes", [](TranscriptDocument& d) { d.meetingNotes.clear(); }},
        {"actionItems", [](TranscriptDocument& d) { d.actionItems.clear(); }},
        {"keyMoments", [](TranscriptDocument& d) { d.keyMoments.clear(); }},
    };
    for (const Case& c : cases) {
        // A fresh sample for each case keeps an earlier change from hiding a field that equality
        // ignores.
        TranscriptDocument changed = sample();
        c.change(changed);
        EXPECT_FALSE(changed == sample()) << c.name;
        // The reversed comparison makes sure that the result does not depend on which side was
        // changed.
        EXPECT_FALSE(sample() == changed) << c.name;
    }
}

TEST(TranscriptDocumentTest, TextsCompareByCanonicalEquivalence) {
    TranscriptDocument composed = sample();
    TranscriptDocument decomposed = sample();
    // The two spellings differ in their bytes, so a plain byte comparison would call them unequal.
    // The same rule has to hold for texts inside turns, which the speaker names check.
    composed.title = "Caf\u00E9";    // é as one code point
    decomposed.title = "Cafe\u0301"; // e and a combining acute accent
    composed.turns[0].speaker = "Zo\u00EB";
    decomposed.turns[0].speaker = "Zoe\u0308";
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(composed.turns[0], decomposed.turns[0]);

    // Equivalence stops at the accent's encoding: a difference in case still makes the documents
    // unequal.
    decomposed.title = "CAF\u00C9";
    EXPECT_FALSE(composed == decomposed);
}

TEST(TranscriptDocumentTest, TurnJsonRoundTrip) {
    // The quotes, the line break and the accented letter are characters that a careless writer
    // could damage.
    const Turn turn{"Ana \"A\"", "Line one\nline two \u00E9"};
    const platform::Json json = toJson(turn);
    ASSERT_TRUE(json.is_object());
    // Exactly two keys: an additional field in the output would fail here, although reading
    // ignores unknown keys.
    EXPECT_EQ(json.size(), 2u);
    EXPECT_EQ(json.at("speaker"), "Ana \"A\"");
    EXPECT_EQ(json.at("text"), "Line one\nline two \u00E9");
    EXPECT_EQ(Turn::fromJson(json), turn);
    // Comparing the written text also catches a change that equality of turns would accept, such
    // as another encoding of the same accent.
    EXPECT_EQ(platform::writeJson(json, {}), platform::writeJson(toJson(Turn::fromJson(json)), {}));
}

TEST(TranscriptDocumentTest, TurnJsonDecodingErrors) {
    using Kind = platform::JsonDecodingError::Kind;
    struct Case {
        const char* json;
        Kind kind;
        const char* key;
    };
    // A missing key and a null value are different errors. The same goes for a wrong type, which
    // is reported for a number, for a list in place of the text, and for a top-level value that is
    // not an object. That last row has no key to name, so its key is left empty.
    const Case cases[] = {
        {R"({"speaker":"Ana"})", Kind::keyNotFound, "text"},
        {R"({"text":"Hi"})", Kind::keyNotFound, "speaker"},
        {R"({"speaker":"Ana","text":null})", Kind::valueNotFound, "text"},
        {R"({"speaker":1,"text":"Hi"})", Kind::typeMismatch, "speaker"},
        {R"({"speaker":"Ana","text":["Hi"]})", Kind::typeMismatch, "text"},
        {R"(["Ana","Hi"])", Kind::typeMismatch, ""},
    };
    for (const Case& c : cases) {
        try {
            Turn::fromJson(platform::parseJson(c.json));
            // Reached only when decoding did not throw; without it a malformed turn that decodes
            // would pass silently.
            ADD_FAILURE() << c.json << " decoded";
        } catch (const platform::JsonDecodingError& error) {
            EXPECT_EQ(error.kind, c.kind) << c.json;
            // An empty key in the row means that the reported key is not checked.
            if (*c.key != '\0') {
                EXPECT_EQ(error.key, c.key) << c.json;
            }
        }
    }
    // Unknown keys are ignored.
    EXPECT_EQ(Turn::fromJson(platform::parseJson(R"({"speaker":"A","text":"B","id":3})")), (Turn{"A", "B"}));
}

} // namespace
} // namespace ostrel
