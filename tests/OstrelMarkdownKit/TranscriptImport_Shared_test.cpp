// The import's shared operations: formats and labels, speaker names, days,
// turns, titles, participant order and the renderer, including foreign text
// that must not break the file format.
#include "OstrelMarkdownKit/TranscriptImport.h"

#include <gtest/gtest.h>

#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"

namespace ostrel {
namespace {

using T = TranscriptImport;
using Format = T::Format;
using Turn = T::Turn;

// Raw values are unique and map both ways, but labels are not: three granola formats share
// "granola" and both limitless formats share "limitless". A label therefore cannot be turned back
// into its format.
TEST(TranscriptImportShared, FormatsRawValuesAndLabels) {
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"webVTT", "vtt"},
        {"srt", "srt"},
        {"otterText", "otter"},
        {"granolaMarkdown", "granola"},
        {"limitlessMarkdown", "limitless"},
        {"speakerMarkdown", "markdown"},
        {"limitlessLifelog", "limitless"},
        {"fathomJSON", "fathom"},
        {"firefliesJSON", "fireflies"},
        {"circlebackJSON", "circleback"},
        {"granolaJSON", "granola"},
        {"granolaCSV", "granola"},
        {"genericJSON", "json"},
    };
    for (const auto& [raw, label] : expected) {
        auto format = T::formatFromRawValue(raw);
        // Stops the test here because the next lines dereference the optional; the streamed raw
        // value names the entry that failed.
        ASSERT_TRUE(format.has_value()) << raw;
        EXPECT_EQ(T::rawValue(*format), raw);
        EXPECT_EQ(T::label(*format), label);
    }
    // The lookup is exact: this differs from "webVTT" only in case and still finds nothing.
    EXPECT_EQ(T::formatFromRawValue("webvtt"), std::nullopt);
    EXPECT_EQ(T::formatFromRawValue(""), std::nullopt);
}

// The table pins the limits from both sides: four words pass and five fail, 48 letters pass and 49
// fail. Punctuation is judged by its surroundings, so the full stop in "Dr. Smith" is accepted
// while those in "Ok. Next" and "a.b" are not. When a rule is loosened, the sentences marked false
// are the ones to watch, since a label accepted by mistake turns speech into a speaker.
TEST(TranscriptImportShared, PlausibleNames) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Mary Ann de Souza", true},
        {"J-P", true},
        {"Speaker 1", true},
        {"José", true},
        {"Mary Ann de la Souza", false}, // five words
        // People's names that hold a full stop, an apostrophe, a comma or a
        // role in brackets are labels; sentences before a colon are not.
        {"Dr. Smith", true},
        {"J. R. Ewing", true},
        {"Seán O'Brien", true},
        {"Smith, John", true},
        {"Bob (guest)", true},
        {"Ann Lee (Host)", true},
        {"Ok. Next", false},          // a full stop after no title or initial
        {"Here's Bob", false},        // a contraction
        {"However, the plan", false}, // lower-case words around the comma
        {"Smith, John, Ann", false},
        {"Bob (the guest here)", false},
        {"(guest)", false},
        {"Ann  Lee", false},
        {"4", false}, // no letter
        {"", false},
        {std::string(49, 'a'), false},
        {std::string(48, 'a'), true},
        {"a@b", false},
        {"O'Brien", true},
        {"a.b", false},
        {"Ann; Bob", false},
    };
    for (const auto& [label, plausible] : cases) EXPECT_EQ(T::isPlausibleName(label), plausible) << label;
}

// The label is trimmed and then compared as a whole, ignoring case, with the words for oneself. "
// YOU " becomes "Me", but "Me Too" stays because it only begins with such a word. Other labels are
// just trimmed.
TEST(TranscriptImportShared, NormalizeSpeaker) {
    EXPECT_EQ(T::normalizeSpeaker(" YOU "), "Me");
    EXPECT_EQ(T::normalizeSpeaker("Myself"), "Me");
    EXPECT_EQ(T::normalizeSpeaker("self"), "Me");
    EXPECT_EQ(T::normalizeSpeaker("Me Too"), "Me Too");
    EXPECT_EQ(T::normalizeSpeaker("\tAnn Lee "), "Ann Lee");
}

// A tag needs a closing bracket and something between the brackets: "a < b" has no closing one and
// "<>x" has nothing inside, so both survive. Blanks at the ends of the result are trimmed, those
// between words stay.
TEST(TranscriptImportShared, StripTags) {
    EXPECT_EQ(T::stripTags(" <i>Hello</i> <b>there</b> "), "Hello there");
    EXPECT_EQ(T::stripTags("a < b"), "a < b");
    EXPECT_EQ(T::stripTags("<>x"), "<>x");
}

// The year comes first, hyphens or underscores separate the parts, single digits are padded and
// text after the day is ignored. The day must exist in the calendar: 2000 is a leap year, 2100 is
// not, so only the first has a 29 February. Years run from 1900 to 2200, both included, and
// anything else yields no day rather than a corrected one.
TEST(TranscriptImportShared, IsoDay) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"2024-3-5", "2024-03-05"},   {"2024_03_05", "2024-03-05"}, {"2024-03-05T10:00:00Z", "2024-03-05"},
        {"2024-02-31", std::nullopt}, {"2023-02-29", std::nullopt}, {"2024-02-29", "2024-02-29"},
        {"2100-02-29", std::nullopt}, {"2000-02-29", "2000-02-29"}, {"2024-04-31", std::nullopt},
        {"2200-12-31", "2200-12-31"}, {"1900-01-01", "1900-01-01"}, {"2201-01-01", std::nullopt},
        {"1899-12-31", std::nullopt}, {"2024-13-01", std::nullopt}, {"2024-00-01", std::nullopt},
        {"05-03-2024", std::nullopt}, {"20240305", std::nullopt},   {"2024-03", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [input, day] : cases) EXPECT_EQ(T::isoDay(input), day) << input;
}

// Only the last turn is a candidate for merging, and speakers are compared with case. Traced: " hi
// " is trimmed and starts a turn, "there" joins it with one blank, the blank text adds nothing,
// "alice" opens a second turn, and the final "Alice" opens a third instead of going back to the
// first.
TEST(TranscriptImportShared, AppendMergesOnlyTheSameSpeaker) {
    std::vector<Turn> turns;
    T::append(turns, "Alice", " hi ");
    T::append(turns, "Alice", "there");
    T::append(turns, "Alice", "   ");
    T::append(turns, "alice", "again");
    T::append(turns, "Alice", "back");
    // Must be an ASSERT, since the lines below index three elements.
    ASSERT_EQ(turns.size(), 3u);
    EXPECT_EQ(turns[0], (Turn{"Alice", "hi there"}));
    EXPECT_EQ(turns[1], (Turn{"alice", "again"}));
    EXPECT_EQ(turns[2], (Turn{"Alice", "back"}));
}

// A leading date goes, hyphens and underscores become blanks, and runs of blanks shrink to one.
// Suffix order matters: "Sync recording transcript" loses both words, while "Sync transcript
// recording" loses only the last, so stripping does not repeat until no suffix is left. A stem
// with nothing left gives "Imported meeting".
TEST(TranscriptImportShared, TitleFromFilename) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Sync recording transcript", "Sync"},
        {"Sync transcript recording", "Sync transcript"},
        {"2024-03-05 Weekly-sync transcript", "Weekly sync"},
        {"2024-03-05", "Imported meeting"},
        {"team__call--notes", "team call notes"},
        {"Board  Export", "Board"},
        {"  ", "Imported meeting"},
        {"transcript", "transcript"}, // the suffixes begin with a space
    };
    for (const auto& [stem, title] : cases) EXPECT_EQ(T::titleFromFilename(stem), title) << stem;
}

// "Me" moves to the front although Alice speaks first; the others keep the order of their first
// turn, and Alice is listed once despite two turns. No turns give an empty list, without a default
// speaker.
TEST(TranscriptImportShared, ParticipantsPutMeFirst) {
    std::vector<Turn> turns = {{"Alice", "a"}, {"Me", "b"}, {"Bob", "c"}, {"Alice", "d"}};
    EXPECT_EQ(T::orderedParticipants(turns), (std::vector<std::string>{"Me", "Alice", "Bob"}));
    EXPECT_EQ(T::orderedParticipants({}), std::vector<std::string>{});
}

// Compares the whole text, so a change to key order, blank lines or the notes placeholder fails
// here. Turns are separated by a blank line, and the last one ends with a single line break.
TEST(TranscriptImportShared, RenderWritesTheExactFile) {
    std::vector<Turn> turns = {{"Ann", "Hello."}, {"Bob", "Hi."}};
    const std::string withDate =
        T::render("Sync", std::string("2024-03-05"), {"Ann", "Bob"}, turns, Format::srt, "a.srt");
    EXPECT_EQ(withDate,
              "---\n"
              "title: Sync\n"
              "date: 2024-03-05\n"
              "participants:\n"
              "  - Ann\n"
              "  - Bob\n"
              "duration_min: 0\n"
              "source: Ostrel\n"
              "asr: imported (srt)\n"
              "imported_from: a.srt\n"
              "---\n"
              "\n"
              "## Notes\n"
              "\n"
              "_(User-added context. Empty until the user types here in the Library window.)_\n"
              "\n"
              "## Transcript\n"
              "\n"
              "**Ann:** Hello.\n"
              "\n"
              "**Bob:** Hi.\n");
    const std::string withoutDate = T::render("Sync", std::nullopt, {"Ann"}, {{"Ann", "x"}}, Format::genericJSON, "a");
    // Without a date the key is left out, not written empty. The search covers the whole file, so
    // no other value in this call may contain "date:".
    EXPECT_EQ(withoutDate.find("date:"), std::string::npos);
    EXPECT_NE(withoutDate.find("asr: imported (json)\n"), std::string::npos);
    // The size check comes first because on a shorter string the subtraction would wrap around and
    // substr would throw.
    EXPECT_TRUE(withoutDate.size() > 2 && withoutDate.substr(withoutDate.size() - 2) == "x\n");
}

TEST(TranscriptImportShared, ForeignLineBreaksCannotBreakTheFile) {
    // Every value holds a line break that, written as is, would add keys,
    // close the front matter, start a turn or a section.
    const std::string title = "Plan\nstatus: incomplete";
    // CR LF counts as two breaks, each replaced by its own blank, which is why the date read back
    // below has two blanks before "private".
    const std::string date = "2024-03-05\r\nprivate: true";
    const std::string participant = "Eve\n---";
    // The first text tries to forge a turn by Bob, a summary section and a closing marker. The
    // second label consists of a line break alone, so nothing is left of it once it is cleaned.
    const std::vector<Turn> turns = {
        {"Eve\u2028Mallory", "First\n\n**Bob:** forged\n\n## Summary\nfake\n<!-- /ostrel:ai -->"},
        {"\n", "second"},
    };
    const std::string markdown =
        T::render(title, date, {participant}, turns, Format::genericJSON, "evil\nasr: done.json");
    // Reading the file back with the parser shows what a reader would make of it, which a search
    // in the raw text would not.
    auto document = MarkdownTranscriptParser::parse(markdown);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->title, "Plan status: incomplete");
    EXPECT_EQ(document->date, "2024-03-05  private: true");
    // The key hidden in the title has not become a key of its own; the checks on privacy, asr and
    // summary do the same for the other values.
    EXPECT_EQ(document->status, "");
    EXPECT_FALSE(document->isPrivate);
    EXPECT_EQ(document->asr, "imported (json)");
    EXPECT_EQ(document->participants, std::vector<std::string>{"Eve ---"});
    // Two turns, not three: the forged "**Bob:**" remains part of the first speaker's text.
    ASSERT_EQ(document->turns.size(), 2u);
    EXPECT_EQ(document->turns[0].speaker, "Eve Mallory");
    EXPECT_EQ(document->turns[0].text, "First  **Bob:** forged  ## Summary fake <!-- /ostrel:ai -->");
    EXPECT_EQ(document->turns[1].speaker, "Speaker 1") << "a label with nothing left stands for the default";
    EXPECT_EQ(document->summary, "");
    // Searched in the raw text; the name's forged "asr:" has to stay on this line.
    EXPECT_NE(markdown.find("imported_from: evil asr: done.json\n"), std::string::npos);

    // A turn that ends in a heading name starts no section.
    const std::string headed = T::render("t", std::nullopt, {"Ann", "Bob"},
                                         {{"Ann", "see ## Summary"}, {"Bob", "rest ## Key Moments"}}, Format::srt, "x");
    auto read = MarkdownTranscriptParser::parse(headed);
    ASSERT_TRUE(read.has_value());
    // The headings are kept as spoken words, because within a turn they do not stand at the start
    // of a line.
    EXPECT_EQ(read->summary, "");
    EXPECT_EQ(read->keyMoments, "");
    ASSERT_EQ(read->turns.size(), 2u);
    EXPECT_EQ(read->turns[0].text, "see ## Summary");
    EXPECT_EQ(read->turns[1].text, "rest ## Key Moments");

    // The conversion stores what it wrote.
    const std::string json = R"({"title": "Line one\nstatus: incomplete",
        "segments": [{"speaker": "Ann\nLee", "text": "a\u2029b"}]})";
    // The literal is raw, so its escapes reach the JSON reader and become real line breaks only
    // there. The result's own fields must be cleaned too, not just the Markdown.
    auto result = T::convert(json, "x.json", std::nullopt);
    EXPECT_EQ(result.title, "Line one status: incomplete");
    EXPECT_EQ(result.participants, std::vector<std::string>{"Ann Lee"});
    EXPECT_NE(result.markdown.find("**Ann Lee:** a b\n"), std::string::npos);
}

TEST(TranscriptImportShared, EveryLineBreakBecomesABlank) {
    const std::string markdown = T::render(" \n Title\n ", std::nullopt, {},
                                           {{"Ann", "a\nb\rc\vd\fe\u0085f\u2028g\u2029h"}}, Format::srt, "x.srt");
    EXPECT_NE(markdown.find("title: Title\n"), std::string::npos);
    EXPECT_NE(markdown.find("**Ann:** a b c d e f g h\n"), std::string::npos);
}

} // namespace
} // namespace ostrel
