// Detection and conversion: one realistic export per format converted to the
// exact transcript file (goldens under fixtures/import/expected), the order of
// the detection tests, and the failures of the conversion.
#include "OstrelMarkdownKit/TranscriptImport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using Format = TranscriptImport::Format;
using FailureKind = TranscriptImport::Failure::Kind;

std::string fixturesDir() { return testing::sourceDir() + "/tests/OstrelMarkdownKit/fixtures/import"; }

// Returns the kind of the failure that convertAll throws. ADD_FAILURE is used since the fatal
// assertions of GoogleTest cannot be used in a function that returns a value. The kind returned
// after it is only a filler: even a test that expects unrecognizedFormat fails then, through the
// recorded failure. Exceptions of other types pass through to the test runner.
FailureKind failureOf(std::string_view text, std::string_view filename = "x.txt") {
    try {
        TranscriptImport::convertAll(text, filename, std::nullopt);
    } catch (const TranscriptImport::Failure& failure) {
        return failure.kind;
    }
    ADD_FAILURE() << "conversion did not fail";
    return FailureKind::unrecognizedFormat;
}

// Expected values for one meeting. Participants are compared as a list, so their order counts as
// well as their names.
struct GoldenMeeting {
    std::string title;
    std::optional<std::string> date;
    std::vector<std::string> participants;
    int64_t turns;
};

// One fixture file and what it must give. The detected format and the formats of the results are
// kept apart because detection calls every JSON export genericJSON, and only the parser finds out
// which tool wrote it. The formats list needs one entry per meeting, since both lists are read
// with the same index.
struct GoldenCase {
    std::string file;
    Format detected;
    std::vector<Format> formats;
    std::vector<GoldenMeeting> meetings;
};

TEST(TranscriptImportConversion, EachFormatConvertsToItsGolden) {
    // Used when neither the content nor the file name gives a day: standup.srt ends up with
    // 2023-12-31, while budget-check-in_2024-11-19.json keeps the day in its name.
    const std::optional<std::string> fallback = "2023-12-31";
    // Titles come from the content where it has one and otherwise from the file name. There the
    // day, words such as "transcript" and "export" at the end, and the separators go: "2024-03-05
    // Weekly-sync transcript.vtt" gives "Weekly sync".
    const std::vector<GoldenCase> cases = {
        {"2024-03-05 Weekly-sync transcript.vtt",
         Format::webVTT,
         {Format::webVTT},
         {{"Weekly sync", "2024-03-05", {"Me", "Priya Raman", "Marcus Chen"}, 4}}},
        {"standup.srt", Format::srt, {Format::srt}, {{"standup", "2023-12-31", {"Dana Whitfield", "Tom Becker"}, 3}}},
        {"otter_customer-interview_export.txt",
         Format::otterText,
         {Format::otterText},
         {{"otter customer interview", "2023-12-31", {"Rosa Delgado", "Kenji Watanabe"}, 4}}},
        {"granola-design-review.md",
         Format::granolaMarkdown,
         {Format::granolaMarkdown},
         {{"Design review: onboarding flow", "2024-04-11", {"Me", "Lena Fischer", "Omar Haddad"}, 5}}},
        {"limitless-pendant-2024_05_02.md",
         Format::limitlessMarkdown,
         {Format::limitlessMarkdown},
         {{"Lunch with Sam", "2024-05-02", {"Me", "Sam Ortiz"}, 4}}},
        {"team-retro.markdown",
         Format::speakerMarkdown,
         {Format::speakerMarkdown},
         {{"Sprint 14 retro", "2024-02-29", {"Alice", "Bob", "Chen"}, 5}}},
        {"lifelogs.json",
         Format::genericJSON,
         {Format::limitlessLifelog, Format::limitlessLifelog},
         {{"Coffee with Jordan", "2024-06-03", {"Me", "Jordan Blake"}, 3},
          {"Call with the plumber", "2024-06-03", {"Me", "Pat"}, 2}}},
        {"fathom-call.json",
         Format::genericJSON,
         {Format::fathomJSON},
         {{"Pipeline review with Acme", "2024-07-16", {"Grace Kim", "Luis Moreno"}, 3}}},
        {"fireflies.json",
         Format::genericJSON,
         {Format::firefliesJSON},
         {{"Hiring sync", "2024-06-10", {"Nadia Petrova", "Ben Adeyemi"}, 3}}},
        {"circleback.json",
         Format::genericJSON,
         {Format::circlebackJSON},
         {{"Quarterly planning", "2024-09-30", {"Ivy Chen", "Noah Park"}, 3}}},
        {"granola.json",
         Format::genericJSON,
         {Format::granolaJSON},
         {{"1:1 with Mia", "2024-10-08", {"Me", "Them"}, 3}}},
        {"granola-export.csv",
         Format::granolaCSV,
         {Format::granolaCSV, Format::granolaCSV},
         {{"Roadmap sync", "2024-08-01", {"Ana", "Raj"}, 4},
          {"Customer call, Globex", "2024-08-02", {"Me", "Hank Scorpio"}, 3}}},
        {"budget-check-in_2024-11-19.json",
         Format::genericJSON,
         {Format::genericJSON},
         {{"budget check in", "2024-11-19", {"A", "B"}, 3}}},
    };

    // Gathers the formats of the results, not the detected ones, over all files. Being a set, it
    // counts a file with two meetings of one format once.
    std::set<Format> covered;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string source = testing::readFile(fixturesDir() + "/" + c.file);
        ASSERT_FALSE(source.empty());
        // detect gets text with its line ends already normalised, whereas convertAll takes the
        // source as it was read and copes with CR LF by itself.
        EXPECT_EQ(TranscriptImport::detect(platform::text::normalizeCRLF(source)), c.detected);
        const auto results = TranscriptImport::convertAll(source, c.file, fallback);
        // A wrong count ends the whole test here, because the loop would otherwise index past the
        // expected meetings.
        ASSERT_EQ(results.size(), c.meetings.size());
        for (size_t i = 0; i < results.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& result = results[i];
            const auto& expected = c.meetings[i];
            covered.insert(result.format);
            EXPECT_EQ(result.format, c.formats[i]);
            EXPECT_EQ(result.title, expected.title);
            EXPECT_EQ(result.date, expected.date);
            EXPECT_EQ(result.participants, expected.participants);
            EXPECT_EQ(result.turnCount, expected.turns);

            // Only sources with several meetings get a number, counted from 1: lifelogs.json gives
            // lifelogs.json.1.md and lifelogs.json.2.md, but standup.srt gives standup.srt.md.
            const std::string golden = fixturesDir() + "/expected/" + c.file +
                                       (results.size() > 1 ? "." + std::to_string(i + 1) : std::string()) + ".md";
            // In an update run the golden is written just before it is compared, so the next line
            // cannot show a change in the Markdown. The checks of title, date, participants and
            // turns still hold in such a run, but the new goldens have to be read by a person.
            if (testing::updatingGoldens()) testing::writeFile(golden, result.markdown);
            EXPECT_EQ(result.markdown, testing::readFile(golden));

            // The file reads back as the meeting that was written.
            auto document = MarkdownTranscriptParser::parse(result.markdown);
            ASSERT_TRUE(document.has_value());
            EXPECT_EQ(document->title, expected.title);
            // The parsed document holds its date as plain text, with an empty text for none, where
            // the result has an optional.
            EXPECT_EQ(document->date, expected.date.value_or(""));
            EXPECT_EQ(document->participants, expected.participants);
            EXPECT_EQ(static_cast<int64_t>(document->turns.size()), expected.turns);
            // This value is also the marker by which a later import refuses the file, so it has to
            // survive the round trip.
            EXPECT_EQ(document->source, "Ostrel");
            EXPECT_EQ(document->notes, TranscriptDocument::notesPlaceholder);
        }
    }
    // The count is written by hand: a new format needs a case above and a higher number here.
    EXPECT_EQ(covered.size(), 13u) << "every format has a golden";
}

TEST(TranscriptImportConversion, OwnTranscriptsAreRefusedFirst) {
    // A valid WebVTT file that carries the marker line.
    EXPECT_EQ(failureOf("WEBVTT\n\n00:01.000 --> 00:02.000\nAnn: hi\n\nsource: Ostrel\n"), FailureKind::alreadyOstrel);
    // Every conversion result fed back in.
    const auto results = TranscriptImport::convertAll("Ann: hello\nBob: hi\n", "chat.txt", std::nullopt);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(failureOf(results.front().markdown), FailureKind::alreadyOstrel);
    // With CR LF line ends too.
    EXPECT_EQ(failureOf("---\r\nsource: Ostrel\r\n---\r\n"), FailureKind::alreadyOstrel);
}

// Two stages fail differently: unrecognizedFormat means that no format was detected, noSpeech that
// one was detected but no meeting in it has a turn. The bare WEBVTT line, the segment of blanks
// and the CSV row with an empty cell all pass the first stage and fail at the second.
TEST(TranscriptImportConversion, FailuresComeInTheirOrder) {
    EXPECT_EQ(failureOf(""), FailureKind::unrecognizedFormat);
    EXPECT_EQ(failureOf("just some words without any speaker\nand another line\n"), FailureKind::unrecognizedFormat);
    EXPECT_EQ(failureOf("WEBVTT\n"), FailureKind::noSpeech);
    EXPECT_EQ(failureOf("{\"segments\": [{\"text\": \"   \"}]}"), FailureKind::noSpeech);
    EXPECT_EQ(failureOf("Title,Transcript\nA,\n"), FailureKind::noSpeech) << "a CSV header without speech rows";
    // convert, which returns one result instead of a list, reports failure by the same exception.
    EXPECT_THROW(TranscriptImport::convert("", "x.txt", std::nullopt), TranscriptImport::Failure);
}

TEST(TranscriptImportConversion, DetectionOrder) {
    using T = TranscriptImport;
    // Long enough to push what follows it out of the head, the first part of the text, which is
    // where WEBVTT, the arrow and the service names are searched for. Speaker lines are still
    // found after it.
    const std::string filler(4000, 'x');
    struct Case {
        const char* name;
        std::string text;
        // No value means that no format is recognised, which convertAll reports as
        // unrecognizedFormat.
        std::optional<Format> expected;
    };
    // Otter headers and speaker lines compete by number: two headers beat one "Bob: hi", but lose
    // to three speaker lines. Three headers with three colon lines directly under them stay Otter,
    // as those lines are their speech. A single header is weaker: it holds with "Update: ..."
    // right below it, but loses when the speaker line comes after a blank line, or when another
    // such as "Ann: yes" follows further down.
    const std::vector<Case> cases = {
        {"JSON before everything", "{\"segments\": [{\"speaker\": \"Ann\", \"text\": \"-->\"}]}", Format::genericJSON},
        {"CSV before subtitles", "Title,Transcript\nA,\"00:01 --> 00:02\"\n", Format::granolaCSV},
        {"WEBVTT at the start", "WEBVTT\n", Format::webVTT},
        {"WEBVTT on a later line", "Kind: x\nWEBVTT\n", Format::webVTT},
        {"SRT cue", "1\n00:00:01,000 --> 00:00:02,000\nhi\n", Format::srt},
        {"an arrow in speech is no subtitle", "a --> b\n", std::nullopt},
        {"a timing line alone", "00:01.000 --> 00:02.000\nhi\n", Format::webVTT},
        {"a timing line without hours or padding", "0:0:1.5 --> 0:0:2.0\nhi\n", Format::webVTT},
        {"WEBVTT past the head", filler + "\nWEBVTT\nAnn: hi\n", Format::speakerMarkdown},
        {"arrow past the head", filler + "-->\nAnn: hi\n", Format::speakerMarkdown},
        {"Otter headers win over an earlier speaker line", "Bob: hi\nAlice Smith  0:05\nhello\nBob  0:09\nyes\n",
         Format::otterText},
        {"one Otter header alone", "Alice Smith  0:05\nhello\n", Format::otterText},
        {"one name-and-time title above a speaker line", "Weekly Standup 9:30\n\nBob: hi\n", Format::speakerMarkdown},
        {"one Otter header whose speech begins with a word and a colon",
         "Alice Smith  0:03\nUpdate: we ship the beta on Friday.\n", Format::otterText},
        {"Otter headers whose speech lines begin with a word and a colon",
         "Alice Smith  0:03\nUpdate: we ship.\n\nBob Lee  0:09\nAgenda: pricing.\n\nAlice Smith  0:12\nNoted: yes.\n",
         Format::otterText},
        {"a title above speaker lines that run on under it", "Weekly Standup 9:30\nBob: hi\n\nAnn: yes\n",
         Format::speakerMarkdown},
        {"speaker lines outnumber Otter headers", "Alice Smith  0:05\nBob Lee  0:09\nBob: hi\nAnn: yes\nCarl: no\n",
         Format::speakerMarkdown},
        // Not an Otter header (the name is not name-shaped), and a time's colon is no label's.
        {"Otter name must be name-shaped", "hello there 0:05\n", std::nullopt},
        {"bold label judged by plausibility alone", "**Action items:** send notes\n", Format::speakerMarkdown},
        {"Granola in the head", "Exported from GRANOLA\nAlice: hello\n", Format::granolaMarkdown},
        {"Granola past the head", "Alice: hello\n" + filler + "granola\n", Format::speakerMarkdown},
        {"Limitless in the head", "limitless\nAlice: hello\n", Format::limitlessMarkdown},
        {"Granola before Limitless", "limitless granola\nAlice: hello\n", Format::granolaMarkdown},
        {"recorder line", "[MIC] 00:12 hello\n", Format::speakerMarkdown},
        {"section words are no speakers", "Summary: fine\nNotes: none\n", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(T::detect(c.text), c.expected) << c.name;
    }
}

TEST(TranscriptImportConversion, FileNameGivesTitleAndDate) {
    // The text has neither a title nor a day of its own, so whatever the results show comes from
    // the file name or the fallback.
    const std::string vtt = "WEBVTT\n\n00:01.000 --> 00:02.000\nAnn: hi\n";
    struct Case {
        const char* filename;
        std::optional<std::string> fallback;
        const char* title;
        std::optional<std::string> date;
    };
    // The extension plays no part in choosing the format: the same WebVTT text converts under
    // .srt, .txt or no extension. When the day was all the name had, the title becomes "Imported
    // meeting". In notes_2024_13_40.txt the digits leave the title although month 13 makes them no
    // day, and the date comes from the fallback.
    const Case cases[] = {
        {"2024-03-05 Weekly-sync transcript.vtt", "2020-01-01", "Weekly sync", "2024-03-05"},
        {"2024-03-05.srt", std::nullopt, "Imported meeting", "2024-03-05"},
        {"notes_2024_13_40.txt", "2020-01-01", "notes", "2020-01-01"},
        {"Weekly sync.vtt", std::nullopt, "Weekly sync", std::nullopt},
        {"call", std::nullopt, "call", std::nullopt},
    };
    for (const auto& c : cases) {
        auto result = TranscriptImport::convert(vtt, c.filename, c.fallback);
        EXPECT_EQ(result.title, c.title) << c.filename;
        EXPECT_EQ(result.date, c.date) << c.filename;
        // The header keeps the file name whole, with the day and extension that the title has
        // lost.
        EXPECT_NE(result.markdown.find(std::string("imported_from: ") + c.filename + "\n"), std::string::npos);
    }
}

TEST(TranscriptImportConversion, LineEndsDoNotMatter) {
    // The sample has a cue number, a voice tag over two lines and a labelled line, so a CR left
    // behind could show up in a blank line, in a tag or at the end of speech.
    const std::string lf =
        "WEBVTT\n\n1\n00:01.000 --> 00:02.000\n<v Ann>Hello\nthere</v>\n\n"
        "00:03.000 --> 00:04.000\nBob: Hi\n";
    const std::string crlf = platform::text::replaceAll(lf, "\n", "\r\n");
    // The lists of results are compared as wholes, not just their turns.
    EXPECT_EQ(TranscriptImport::convertAll(crlf, "a.vtt", std::nullopt),
              TranscriptImport::convertAll(lf, "a.vtt", std::nullopt));
}

TEST(TranscriptImportConversion, MultiMeetingSourcesKeepOnlyMeetingsWithSpeech) {
    // The second entry has no speech and is dropped, so positions in the results do not match
    // positions in the source: results[1] is the third entry.
    const std::string json = R"([
        {"contents": [{"type": "blockquote", "content": "one", "speakerName": "Ann"}], "title": "First"},
        {"contents": [], "title": "Empty"},
        {"contents": [{"type": "blockquote", "content": "three"}]}
    ])";
    auto results = TranscriptImport::convertAll(json, "2024-01-02 day.json", std::nullopt);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].title, "First");
    EXPECT_EQ(results[1].title, "day") << "a meeting without a title takes the file's";
    // The day comes from the file name as well, since the entry has no startTime.
    EXPECT_EQ(results[1].date, "2024-01-02");
    EXPECT_EQ(results[1].format, Format::limitlessLifelog);
    // A blockquote counts as speech without any speaker key and then belongs to Speaker 1.
    EXPECT_EQ(results[1].participants, std::vector<std::string>{"Speaker 1"});
}

// Each page of docs/formats/import-inputs shows a minimal example of its
// shape: it is detected as the page says and converts with speech.
TEST(TranscriptImportConversion, TheInputPagesExamplesAreWhatTheySay) {
    const std::string folder = testing::sourceDir() + "/docs/formats/import-inputs";
    size_t pages = 0;
    // The order of a directory walk is not fixed, so nothing here depends on it. Every entry of
    // the folder has to be a page with the example heading; any other file ends the test at the
    // assertion below.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string page = testing::readFile(entry.path().string());
        const size_t example = page.find("## Minimal example");
        ASSERT_NE(example, std::string::npos);
        // "`name.ext`, detected as `format`:", then a fenced block.
        const size_t nameAt = page.find('`', example) + 1;
        const std::string name = page.substr(nameAt, page.find('`', nameAt) - nameAt);
        // 13 is the length of the text searched for, including its backtick, which puts the
        // position on the first letter of the format.
        const size_t formatAt = page.find("detected as `", example) + 13;
        const std::string format = page.substr(formatAt, page.find('`', formatAt) - formatAt);
        const size_t fence = page.find("```", formatAt);
        // The body starts after the line of the fence, which skips a language name written behind
        // the backticks. It ends at the next three backticks, so an example cannot contain a fence
        // itself.
        const size_t body = page.find('\n', fence) + 1;
        const std::string text = page.substr(body, page.find("```", body) - body);
        // Asserted first because the next line compares two optionals: a misspelt format and a
        // text that is not detected would both be empty and count as equal.
        ASSERT_TRUE(TranscriptImport::formatFromRawValue(format).has_value()) << format;
        EXPECT_EQ(TranscriptImport::detect(text), TranscriptImport::formatFromRawValue(format));
        const auto results = TranscriptImport::convertAll(text, name, std::nullopt);
        // front() needs a result to exist; convertAll throws when no meeting has speech, and that
        // exception fails the test before this line.
        EXPECT_GE(results.front().turnCount, 2);
        ++pages;
    }
    // Guards against a loop that ran over too few pages. A new page in the folder needs a new
    // number here.
    EXPECT_EQ(pages, 6u);
}

} // namespace
} // namespace ostrel
