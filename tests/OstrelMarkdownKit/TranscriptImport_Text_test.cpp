// Speaker-labelled text: the line readers, the Markdown-export parser and the
// Otter text parser.
#include "OstrelMarkdownKit/TranscriptImport.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using T = TranscriptImport;
using Turn = T::Turn;
using Line = T::SpeakerLine;

// Each line goes through both readers, since it may satisfy one, both or neither. "- Ann: Thanks"
// satisfies both: markdownSpeakerLine keeps the marker and gives "- Ann", exportSpeechLine drops
// it and gives "Ann". The results differ, so code that uses both has to care which one it
// believes.
TEST(TranscriptImportText, LineReaders) {
    struct Case {
        const char* line;
        // std::nullopt means the line names no speaker. A Line with empty text is still a match:
        // "Ann:" gives {"Ann", ""} and sets a speaker whose words follow on later lines.
        std::optional<Line> markdown; // markdownSpeakerLine
        // The matches here all begin with a list or quote marker or with [MIC] or [SYS], which
        // stand for "Me" and "Them". A time beside the name or tag is dropped, so "- Ann Lee
        // (10:02 AM): Thanks" gives "Ann Lee" and "Thanks".
        std::optional<Line> exported; // exportSpeechLine
    };
    // A bold label is trusted further than a plain one: "**Action items:** send notes" names a
    // speaker, "Action items: call Bob" does not. Speech after a bold label keeps its tags, while
    // speech after a plain label loses them.
    const std::vector<Case> cases = {
        {"**Ann:** Hello <b>there</b>", Line{"Ann", "Hello <b>there</b>"}, std::nullopt},
        {"**You:** hi", Line{"Me", "hi"}, std::nullopt},
        {"**Ann; Bob:** hi", std::nullopt, std::nullopt}, // bold label rejected, inline form not tried
        {"**Smith, John:** hi", Line{"Smith, John", "hi"}, std::nullopt},
        {"Seán O'Brien: hi", Line{"Seán O'Brien", "hi"}, std::nullopt},
        {"Dr. Smith: hi", Line{"Dr. Smith", "hi"}, std::nullopt},
        {"Bob (guest): hi", Line{"Bob (guest)", "hi"}, std::nullopt},
        // Only markup-shaped tags go from a plain label's speech.
        {"Ann: stay <200ms, uptime >99.9%", Line{"Ann", "stay <200ms, uptime >99.9%"}, std::nullopt},
        {"Ann: a <b>bold</b> <v Ann>x</v> a < b > c", Line{"Ann", "a bold x a < b > c"}, std::nullopt},
        {"- Ann: stay <200ms", Line{"- Ann", "stay <200ms"}, Line{"Ann", "stay <200ms"}},
        // A time's colon is no label's.
        {"Weekly Standup 9:30", std::nullopt, std::nullopt},
        {"**Action items:** send notes", Line{"Action items", "send notes"}, std::nullopt},
        {"Ann Lee: <i>hi</i>", Line{"Ann Lee", "hi"}, std::nullopt},
        {"Action items: call Bob", std::nullopt, std::nullopt},
        {"Summary: fine", std::nullopt, std::nullopt},
        {"Ann:", Line{"Ann", ""}, std::nullopt},
        {"no colon here", std::nullopt, std::nullopt},
        {"- Ann Lee (10:02 AM): Thanks", std::nullopt, Line{"Ann Lee", "Thanks"}},
        {"- Ann [10:02]: Thanks", std::nullopt, Line{"Ann", "Thanks"}},
        {"> Ann 10:02:33: Thanks", std::nullopt, Line{"Ann", "Thanks"}},
        {"- Ann: Thanks", Line{"- Ann", "Thanks"}, Line{"Ann", "Thanks"}},
        {"* Ann (10:02 pm): Thanks", std::nullopt, Line{"Ann", "Thanks"}},
        {"> - Ann: quoted list", std::nullopt, Line{"Ann", "quoted list"}},
        {"- **Ann:** bold in a list", Line{"- **Ann", "** bold in a list"}, Line{"Ann", "bold in a list"}},
        {"- de la Cruz: hi", Line{"- de la Cruz", "hi"}, std::nullopt}, // not name-shaped
        {"- Notes: none", Line{"- Notes", "none"}, std::nullopt},
        {"[MIC] [00:12] hello", std::nullopt, Line{"Me", "hello"}},
        {"[SYS] 1:02:03 hi", std::nullopt, Line{"Them", "hi"}},
        {"[SYS]", std::nullopt, Line{"Them", ""}},
        {"- ", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(T::markdownSpeakerLine(c.line), c.markdown) << c.line;
        EXPECT_EQ(T::exportSpeechLine(c.line), c.exported) << c.line;
    }
}

// The shape is one to four words, each beginning with a capital or a digit. exportSpeechLine
// depends on it: "- de la Cruz: hi" is refused there, though markdownSpeakerLine takes the same
// line.
TEST(TranscriptImportText, NameShape) {
    for (const char* name :
         {"Speaker 1", "O'Brien", "O\u2019Brien", "Jean-Luc", "Dr. Ng", "ANN", "\u00c9mile Zola", "Ann Lee Bo Li"}) {
        EXPECT_TRUE(T::isNameShaped(name)) << name;
    }
    // These fail for different reasons: a lower-case first letter, an underscore, a fifth word, no
    // word at all, or an exclamation mark. "Ann Lee Bo Li" passes above and one more word fails
    // here, which fixes the limit at four.
    for (const char* name : {"de la Cruz", "Alice_B", "Ann Lee Bo Li Xu", "", "  ", "Ann!", "ann"}) {
        EXPECT_FALSE(T::isNameShaped(name)) << name;
    }
}

// List markers go first, however many there are, then quote markers, and the blanks at the end go
// too. There is no second round for list markers, so the order in which they stand in the line
// matters.
TEST(TranscriptImportText, StripBullet) {
    EXPECT_EQ(T::stripBullet("- > text"), "text");
    // The quote marker hides the bullet from the first step, so "- " survives. In "- * > text "
    // both bullets stand in front and all three markers go.
    EXPECT_EQ(T::stripBullet("> - text"), "- text");
    EXPECT_EQ(T::stripBullet("- * > text "), "text");
    EXPECT_EQ(T::stripBullet("plain"), "plain");
}

TEST(TranscriptImportText, MarkdownFrontMatterGivesTitleAndDate) {
    // The title holds a colon inside quotation marks, so the value has to be cut at the first
    // colon only. "lost line" stands under a second heading, which has cleared the speaker, and so
    // lands in no turn.
    auto parsed = T::parseMarkdownExport(
        "---\ntitle: \"Weekly: sync\"\ndate: 2024-03-05\n---\n"
        "# Heading\n**Ann:** hi\n# Another\nlost line\n**Bob:** yo\n");
    // The front matter's title wins over "# Heading" further down.
    EXPECT_EQ(parsed.title, "Weekly: sync");
    EXPECT_EQ(parsed.date, "2024-03-05");
    EXPECT_EQ(parsed.turns, (std::vector<Turn>{{"Ann", "hi"}, {"Bob", "yo"}}));

    // A title of quotation marks only is empty, not absent: no heading replaces it.
    auto quotes = T::parseMarkdownExport("---\ntitle: '\"'\n---\n# Heading\nAnn: hi\n");
    // The title is optional, and an absent one would not equal "". This check therefore proves
    // that the title is present and empty.
    EXPECT_EQ(quotes.title, "");

    // "---" on the second line opens nothing; "title:" and "date:" are then
    // section words, and the first day anywhere becomes the date.
    auto late = T::parseMarkdownExport("\n---\ntitle: X\ndate: 2020-01-01\nAnn: we met on 2024-02-02\n");
    EXPECT_EQ(late.title, std::nullopt);
    // The day comes from the line "date: 2020-01-01" read as ordinary text. Ann's 2024-02-02 comes
    // later and does not replace it, and it stays in her speech.
    EXPECT_EQ(late.date, "2020-01-01");
    EXPECT_EQ(late.turns, (std::vector<Turn>{{"Ann", "we met on 2024-02-02"}}));

    // An invalid day leaves the date open for later lines.
    auto laterDay = T::parseMarkdownExport("Ann: on 2024-13-01\nBob: or 2024-04-01\n");
    // Month 13 is refused without ending the search, so Bob's line still supplies the date.
    EXPECT_EQ(laterDay.date, "2024-04-01");

    // A front matter that never closes swallows everything.
    auto unclosed = T::parseMarkdownExport("---\ntitle: A\nAnn: hi\n");
    // "Ann: hi" is read as front matter here, so it yields no turn. What was understood before the
    // text ran out, the title, is kept.
    EXPECT_TRUE(unclosed.turns.empty());
    EXPECT_EQ(unclosed.title, "A");
}

// The parser carries the current speaker from line to line. Lines without a label are added to
// that speaker's turn with one blank between them, and an empty line does not end the turn. A
// heading clears the speaker. A bold speaker line also stops plain labels from naming speakers
// until the next heading, so "Pros: cheaper hosting" stays part of Ann's speech.
TEST(TranscriptImportText, MarkdownTurns) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<Turn> turns;
    };
    const std::vector<Case> cases = {
        {"paragraphs of one speaker join",
         "**Ann:** Hello\nHow are you?\n\nFine.\n",
         {{"Ann", "Hello How are you? Fine."}}},
        {"two bold lines of one speaker", "**Ann:** one\n**Ann:** two\n", {{"Ann", "one two"}}},
        {"label alone sets the speaker", "**Ann:**\ntext below\n", {{"Ann", "text below"}}},
        {"lines before a speaker are dropped", "intro line\nAnn: hi\n", {{"Ann", "hi"}}},
        {"a heading clears the speaker", "Ann: hi\n## Notes\nnot speech\nBob: yo\n", {{"Ann", "hi"}, {"Bob", "yo"}}},
        {"section words are no speakers",
         "Ann: hi\nAction items: call Bob\nSummary: fine\n",
         {{"Ann", "hi Action items: call Bob Summary: fine"}}},
        {"bullets lose their markers", "Ann: points\n- first\n* second\n", {{"Ann", "points first second"}}},
        {"list speaker lines",
         "- Ann: first point\n- Bob (9:00): second\n",
         {{"Ann", "first point"}, {"Bob", "second"}}},
        {"recorder lines", "[MIC] [00:12] hello\n[SYS]\n[SYS] 00:15 hi\n", {{"Me", "hello"}, {"Them", "hi"}}},
        {"rejected bold label is no speaker", "Ann: hi\n**Ann; Bob:** both\n", {{"Ann", "hi **Ann; Bob:** both"}}},
        {"a speech line beginning with # is speech",
         "**Ann:** The list:\n#1 is the pricing page\n#2 is onboarding\n**Bob:** ok\n",
         {{"Ann", "The list: #1 is the pricing page #2 is onboarding"}, {"Bob", "ok"}}},
        {"a run of # and a blank, or alone, is a heading",
         "**Ann:** hi\n###\nno\n**Bob:** yo\n#\tTabbed\nno\n",
         {{"Ann", "hi"}, {"Bob", "yo"}}},
        {"a plain label under a bold speaker line is speech",
         "**Ann:** Options:\nPros: cheaper hosting\nCons: slower\n**Bob:** ok\n",
         {{"Ann", "Options: Pros: cheaper hosting Cons: slower"}, {"Bob", "ok"}}},
        {"after a heading a plain label names a speaker again",
         "**Ann:** hi\n## Next\nBob: yo\n",
         {{"Ann", "hi"}, {"Bob", "yo"}}},
        {"names with a full stop, an apostrophe, a comma or a role",
         "Dr. Smith: one\nSeán O'Brien: two\nSmith, John: three\nBob (guest): four\n",
         {{"Dr. Smith", "one"}, {"Seán O'Brien", "two"}, {"Smith, John", "three"}, {"Bob (guest)", "four"}}},
        {"no speaker lines", "just text\nmore text\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(T::parseMarkdownExport(c.text).turns, c.turns) << c.name;
}

// A header is a name followed by a time at the end of the line, and the lines below it are that
// speaker's words up to the next header.
TEST(TranscriptImportText, Otter) {
    EXPECT_EQ(T::parseOtter("Ann Lee  0:03\nHello.\n\nStill me.\nBob 1:02:10\nHi.\n"),
              (std::vector<Turn>{{"Ann Lee", "Hello. Still me."}, {"Bob", "Hi."}}));
    // Text ahead of the first header goes to "Speaker 1". "hello there 0:05" ends in a time and is
    // still speech, so a time alone makes no header. The two headers for Ann in a row give one
    // joined turn.
    EXPECT_EQ(T::parseOtter("before any header\nhello there 0:05\nAnn 0:07\nx\nAnn 0:09\ny\n"),
              (std::vector<Turn>{{"Speaker 1", "before any header hello there 0:05"}, {"Ann", "x y"}}));
    EXPECT_EQ(T::parseOtter("You 0:01\nhi\n"), (std::vector<Turn>{{"Me", "hi"}}));
    // A header with nothing but blank lines below it leaves no turn behind.
    EXPECT_TRUE(T::parseOtter("Ann 0:01\n\n").empty());
    // A long line is a header only when the pattern says so: white space of
    // any length may stand around the time.
    EXPECT_EQ(T::parseOtter("Ann Lee" + std::string(300, ' ') + "1:02:10" + std::string(300, ' ') + "\nhi\n"),
              (std::vector<Turn>{{"Ann Lee", "hi"}}));
    // This line has 405 characters and the header accepted above has 614, so length is not what
    // decides. The refused line is kept whole as speech, its time included.
    const std::string longLine(400, 'x');
    EXPECT_EQ(T::parseOtter(longLine + " 0:05\n"), (std::vector<Turn>{{"Speaker 1", longLine + " 0:05"}}));
}

} // namespace
} // namespace ostrel
