// The coverage note's sentences for sent meetings and sent packs.
#include "OstrelAnswerKit/AnswerCoverageNote.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Checks the whole wording of the note through both forms of line: one takes the meetings plus the
// ids of those sent in full, the other takes the sent pack's meetings and tells from their content
// what was read. In both, a date appears only when a single meeting is named, and at most two
// titles are spelled out before the rest become a count.
CoverageMeeting m(const char* path, const char* title, const char* date = "2026-03-04") {
    return CoverageMeeting{path, title, date};
}

TEST(AnswerCoverageNoteTest, SentMeetings) {
    EXPECT_EQ(AnswerCoverageNote::line({}, {}), std::nullopt);
    EXPECT_EQ(AnswerCoverageNote::line({m("a", "Kickoff")}, {"a"}), "Read Kickoff, Mar 4, in full.");
    // A date that is not zero-padded, or has a month past 12, is left out and the sentence stays
    // whole.
    EXPECT_EQ(AnswerCoverageNote::line({m("a", "Kickoff", "2026-3-4")}, {"a"}), "Read Kickoff in full.");
    EXPECT_EQ(AnswerCoverageNote::line({m("a", "Kickoff", "2026-13-04")}, {"a"}), "Read Kickoff in full.");
    EXPECT_EQ(AnswerCoverageNote::line({m("a", "A"), m("b", "B"), m("c", "C")}, {"a", "b", "c"}),
              "Read A, B and 1 more in full.");
    // One sent meeting is named with its date; the other two are only counted.
    EXPECT_EQ(AnswerCoverageNote::line({m("a", "A"), m("b", "B"), m("c", "C")}, {"a"}),
              "Read A, Mar 4, in full. Notes from 2 more.");
    EXPECT_EQ(AnswerCoverageNote::line({m("a", "A"), m("b", "B")}, {"b"}),
              "Read B, Mar 4, in full. Notes from 1 more.");
    // With no id sent, the note falls back to the notes wording.
    EXPECT_EQ(AnswerCoverageNote::line({m("a", "A"), m("b", "B")}, {}), "From the notes of A and B.");
    EXPECT_EQ(AnswerCoverageNote::line({m("a", "A", "2026-12-25")}, {}), "From the notes of A, Dec 25.");
    EXPECT_EQ(m("p", "t").id(), "p");
}

TEST(AnswerCoverageNoteTest, SentPack) {
    using Meeting = AnswerContextPack::Meeting;
    Meeting withTurns{"a", "A", "2026-03-04", {}, {{"S", "t"}}, std::nullopt, std::nullopt};
    Meeting other = withTurns;
    other.id = "b";
    other.title = "B";
    Meeting notesOnly{"c", "C", "", {}, {}, "n", std::nullopt};
    // Action items alone are enough to count as notes, as the line pairing C and D shows.
    Meeting itemsOnly{"d", "D", "", {}, {}, std::nullopt, std::vector<std::string>{"i"}};
    Meeting nothing{"e", "E", "", {}, {}, std::nullopt, std::nullopt};
    EXPECT_EQ(AnswerCoverageNote::line(std::vector<Meeting>{withTurns}), "From the transcript of A, Mar 4.");
    // Four meetings, but the note accounts for three: two with turns, one with notes. The one with
    // no content is not counted.
    EXPECT_EQ(AnswerCoverageNote::line(std::vector<Meeting>{withTurns, other, notesOnly, nothing}),
              "From the transcripts of A and B. Notes from 1 more.");
    EXPECT_EQ(AnswerCoverageNote::line(std::vector<Meeting>{notesOnly, itemsOnly}), "From the notes of C and D.");
    // With nothing to report on, the result is no note rather than an empty sentence.
    EXPECT_EQ(AnswerCoverageNote::line(std::vector<Meeting>{nothing}), std::nullopt);
    EXPECT_EQ(AnswerCoverageNote::line(std::vector<Meeting>{}), std::nullopt);
}

} // namespace
} // namespace ostrel
