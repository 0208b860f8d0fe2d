// WebVTT and SubRip cues: blocks, identifiers and timing lines, voice tags,
// labels and plain text; then the real-world subtitle files of the shared
// samples, imported as the runner reads them.
#include "OstrelMarkdownKit/TranscriptImport.h"

#include <gtest/gtest.h>

#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/TranscriptImportRunner.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using T = TranscriptImport;
using Turn = T::Turn;
using Turns = std::vector<Turn>;

// Runs the cue parser alone on small texts, without format detection or rendering. Blocks are
// separated by blank lines, and consecutive cues of one speaker end up in one turn, so the
// expected lists are often shorter than the number of cues.
TEST(TranscriptImportSubtitle, Cues) {
    struct Case {
        // Printed when the case fails; it states the rule that the case holds.
        const char* name;
        const char* text;
        // Expected turns after merging. "Speaker 1" stands for speech before which no speaker was
        // named, and an empty list means that the text holds no speech.
        Turns turns;
    };
    // Some results need tracing. Labels are looked for before tags are removed, so "<b>Ann</b>:
    // hi" gives no speaker. With two voice tags the last one names the whole cue, hence Bob for
    // "one two". A line of tags alone becomes an empty piece that is still joined, which leaves
    // two blanks in "left  right". A block without a speaker continues the previous one, so "b"
    // after a blank line still belongs to Ann.
    const std::vector<Case> cases = {
        {"one turn per run of a speaker",
         "WEBVTT\n\n00:01.000 --> 00:02.000\n<v Ann>Hello\n\n00:02.000 --> 00:03.000\n<v Ann>again\n\n"
         "00:03.000 --> 00:04.000\n<v Bob>Hi</v>\n",
         {{"Ann", "Hello again"}, {"Bob", "Hi"}}},
        {"SRT number and timing go, lines join",
         "1\n00:00:01,000 --> 00:00:02,000\nfirst line\nsecond line\n",
         {{"Speaker 1", "first line second line"}}},
        {"identifier before timing", "WEBVTT\n\nintro\n00:01.000 --> 00:02.000\ntext\n", {{"Speaker 1", "text"}}},
        {"a text line before an arrow line is taken as identifier",
         "Ann: lost\n00:01.000 --> 00:02.000\nkept\n",
         {{"Speaker 1", "kept"}}},
        {"a block of only a number", "12\n\n13\nloose text\n", {{"Speaker 1", "loose text"}}},
        {"a cue without timing line", "hello there\n", {{"Speaker 1", "hello there"}}},
        {"NOTE, STYLE and REGION blocks",
         "WEBVTT\n\nNOTE a comment\nAnn: no\n\nSTYLE\n::cue {}\n\nREGION id:x\n\nNOTES\nBob: no\n\nREGIONAL text\n\n"
         "00:01.000 --> 00:02.000\nyes\n",
         {{"Speaker 1", "yes"}}},
        // The header block goes whole: its metadata is no speech.
        {"header metadata", "WEBVTT\nKind: captions\nLanguage: en\n", {}},
        {"header metadata above cues",
         "WEBVTT\nKind: captions\nLanguage: en\n\n00:01.000 --> 00:02.000\nhi\n\n00:03.000 --> 00:04.000\nthere\n",
         {{"Speaker 1", "hi there"}}},
        {"header line with text after WEBVTT",
         "WEBVTT - my film\n\n00:01.000 --> 00:02.000\nhi\n",
         {{"Speaker 1", "hi"}}},
        {"a cue straight under the header",
         "WEBVTT\nKind: captions\n00:01.000 --> 00:02.000\nhi\n",
         {{"Speaker 1", "hi"}}},
        {"WEBVTT and a letter is no header", "WEBVTTX\nhi\n", {{"Speaker 1", "WEBVTTX hi"}}},
        {"voice tag with classes",
         "00:01.000 --> 00:02.000\n<v.loud Boss>Where?</v>\n\n00:02.000 --> 00:03.000\n<v.a.b  Multi Name>x</v>\n",
         {{"Boss", "Where?"}, {"Multi Name", "x"}}},
        {"a class without a name is no voice tag",
         "00:01.000 --> 00:02.000\n<v.loud>Ann: hi\n",
         {{"Speaker 1", "Ann: hi"}}},
        {"two voice tags in a cue", "00:01.000 --> 00:02.000\n<v Ann>one\n<v Bob>two\n", {{"Bob", "one two"}}},
        {"voice You is Me", "00:01.000 --> 00:02.000\n<v You>hi\n", {{"Me", "hi"}}},
        {"label on the first text line",
         "00:01.000 --> 00:02.000\nAnn Lee: Good morning\n",
         {{"Ann Lee", "Good morning"}}},
        {"implausible label stays text, tags removed",
         "00:01.000 --> 00:02.000\n<b>Ann</b>: hi\n",
         {{"Speaker 1", "Ann: hi"}}},
        {"label on a later line is text",
         "00:01.000 --> 00:02.000\nhello\nBob: there\n",
         {{"Speaker 1", "hello Bob: there"}}},
        {"section word is no label", "00:01.000 --> 00:02.000\nNote: this\n", {{"Speaker 1", "Note: this"}}},
        {"a cue continues the previous speaker",
         "00:01.000 --> 00:02.000\nAnn: one\n\n00:02.000 --> 00:03.000\n<i></i>\n\n00:03.000 --> 00:04.000\ntwo\n",
         {{"Ann", "one two"}}},
        {"a tag-only line adds an empty piece",
         "00:01.000 --> 00:02.000\nleft\n<i></i>\nright\n",
         {{"Speaker 1", "left  right"}}},
        {"blank lines inside a cue split it", "1\n00:00:01,000 --> 00:00:02,000\nAnn: a\n\nb\n", {{"Ann", "a b"}}},
        {"nothing but a header", "WEBVTT\n", {}},
    };
    // Compares complete lists, so a surplus turn fails as well as a wrong speaker or text.
    for (const auto& c : cases) EXPECT_EQ(T::parseCueBased(c.text), c.turns) << c.name;
}

// The shared real-world files, read as the runner reads a source.
struct SampleCase {
    // Path below the samples directory.
    const char* file;
    // Decides how far the loop goes: only imported files are read back and compared with the
    // fields below.
    TranscriptImportRunner::Outcome::Kind kind;
    // Empty for files that are not imported, where it is not compared. It follows the content
    // rather than the extension: the .srt sample with full stops in its times is expected as
    // webVTT.
    std::optional<TranscriptImport::Format> format;
    // Names in the order in which the written file lists them.
    std::vector<std::string> participants;
    // Only the beginning of the first turn is compared. Where it spans several cues, as in "text0
    // text1 text2", it also shows that the cues were merged in order.
    std::string firstTurnPrefix;
};

// Takes each sample through the whole path: the runner imports it and writes a file, the parser
// reads that file, and the checks look at what was read.
TEST(TranscriptImportSubtitle, RealWorldSamples) {
    const std::string samples = testing::samplesDir();
    // The samples are optional for a checkout, so their absence skips the test instead of failing
    // it.
    if (samples.empty() || !platform::files().isDirectory(samples)) GTEST_SKIP() << "no shared samples";
    using K = TranscriptImportRunner::Outcome::Kind;
    using F = TranscriptImport::Format;
    // Besides successful imports the table holds two refusals: a Windows-1252 file that is
    // unreadable as text, and a file that is read but has no speech. Names in square brackets,
    // such as "[Alice]", are not labels and stay in the text of "Speaker 1".
    const std::vector<SampleCase> cases = {
        {"webvtt/jerry_multi_speaker_cue.vtt", K::imported, F::webVTT, {"Mary", "Charlie"}, "Hello Hi there"},
        {"webvtt/jerry_voice_tag_no_close.vtt",
         K::imported,
         F::webVTT,
         {"John", "Mary", "Bob"},
         "This is the entire cue with no closing tag"},
        {"webvtt/jerry_voice_tag_with_class.vtt",
         K::imported,
         F::webVTT,
         {"Boss", "Employee", "Multi-Class Speaker"},
         "Where is the report?"},
        {"webvtt/jerry_windows1252_sample.vtt", K::unreadable, std::nullopt, {}, ""},
        {"webvtt/webvtt-py_captions_with_bom.vtt",
         K::imported,
         F::webVTT,
         {"Speaker 1"},
         "Caption text #1 Caption text #2 Caption text #3 Caption text #4"},
        {"webvtt/webvtt-py_comments_note_blocks.vtt",
         K::imported,
         F::webVTT,
         {"Speaker 1"},
         "- Ta en kopp varmt te. - Det \u00e4r inte varmt."},
        {"webvtt/webvtt-py_cue_identifiers.vtt",
         K::imported,
         F::webVTT,
         {"Speaker 1"},
         "Caption text #1 Caption text #2 Caption text #3 Caption text #4 Caption text #5 Caption text #6"},
        {"webvtt/webvtt-py_cue_tags_hoursless.vtt",
         K::imported,
         F::webVTT,
         {"Speaker 1"},
         "When the moon hits your eye Like a big-a pizza pie That's amore"},
        {"webvtt/webvtt-py_metadata_headers.vtt", K::imported, F::webVTT, {"Speaker 1"}, "Caption text #1 Caption"},
        {"webvtt/webvtt-py_netflix_settings_whitespace.vtt",
         K::imported,
         F::webVTT,
         {"Speaker 1", "Digo"},
         "[Alba] En 1928, las mujeres"},
        {"webvtt/webvtt-py_style_blocks.vtt", K::imported, F::webVTT, {"Speaker 1"}, "- Hello world."},
        {"webvtt/webvtt-py_teams_voice_nonpadded.vtt",
         K::imported,
         F::webVTT,
         {"Yuri Bakulin", "Adrian Petrescu"},
         "There you go."},
        {"webvtt/webvtt-py_youtube_dl_settings_karaoke.vtt", K::imported, F::webVTT, {"Speaker 1"}, "yeah yeah what"},
        {"webvtt/wpt_cue_tags_voice.vtt", K::imported, F::webVTT, {"Speaker 1", "a", "a b"}, "< << <"},
        {"webvtt/wpt_header-garbage.vtt", K::imported, F::webVTT, {"Speaker 1"}, "text"},
        {"webvtt/wpt_ids.vtt", K::imported, F::webVTT, {"Speaker 1"}, "text0 text1 text2 text3 text4"},
        // A lone CR ends a line as CR LF does: all four cues, as the WPT expectation has them.
        {"webvtt/wpt_newlines.vtt", K::imported, F::webVTT, {"Speaker 1"}, "text0 text1 text2 text3"},
        {"webvtt/wpt_signature-bom.vtt", K::noSpeech, std::nullopt, {}, ""},
        {"webvtt/wpt_timings-omitted-hours.vtt", K::imported, F::webVTT, {"Speaker 1"}, "text0 text1 text2"},
        // Full stops in the times: not the SubRip pattern, but an arrow.
        {"srt/jerry_period_timestamps.srt",
         K::imported,
         F::webVTT,
         {"Speaker 1"},
         "[Alice] Welcome to the design review session. [Bob] Thanks Alice."},
        {"srt/jerry_zoom_style_name_colon.srt",
         K::imported,
         F::srt,
         {"Alice", "Bob", "Charlie"},
         "Good morning everyone, thanks for joining."},
        {"srt/srt_monsters_bad_newline.srt", K::imported, F::srt, {"Speaker 1"}, "我有个点子 OK, look, I think"},
        {"srt/srt_monsters_crlf_bilingual.srt",
         K::imported,
         F::srt,
         {"Speaker 1"},
         "我有个点子 OK, look, I think I have a plan here. 我们要拿一堆汤匙 Using mainly spoons,"},
        {"srt/webvtt-py_sample.srt",
         K::imported,
         F::srt,
         {"Speaker 1"},
         "Caption text #1 Caption text #2 Caption text #3 Caption text #4 Caption text #5"},
    };
    for (const auto& c : cases) {
        // Adds the file name to every failure in this round, including those from checks that
        // stream nothing themselves.
        SCOPED_TRACE(c.file);
        const std::string source = samples + "/" + c.file;
        // Once the directory exists, a single absent file is a failure, not a skip; the loop then
        // goes on to the other samples.
        if (!platform::files().exists(source)) {
            ADD_FAILURE() << "missing sample";
            continue;
        }
        // Declared inside the loop so that each sample gets its own output directory, which stays
        // in scope until the written file has been read back below.
        testing::TempDir out;
        auto result = TranscriptImportRunner::importFile(source, out.path());
        // A failed ASSERT leaves the whole test, not just this round, so the samples after it are
        // not checked. The streamed reason tells why the runner decided otherwise.
        ASSERT_EQ(result.outcome.kind, c.kind) << result.outcome.reason;
        if (c.kind == K::unreadable) {
            // The exact wording is part of the expectation, so rewording the runner's reason means
            // changing this line.
            EXPECT_EQ(result.outcome.reason, "not readable as text");
        }
        // The refused samples end here, before the destination is asked for.
        if (c.kind != K::imported) continue;
        EXPECT_EQ(result.outcome.format, c.format);
        // Reads the file from disk, so the checks cover what was really written and not only what
        // the runner reported.
        auto document = MarkdownTranscriptParser::parse(testing::readFile(result.outcome.destination()));
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(document->participants, c.participants);
        // Calling front() on an empty vector is undefined, so the test has to stop here if no turn
        // was read.
        ASSERT_FALSE(document->turns.empty());
        // substr shortens a length that runs past the end, so a turn shorter than the prefix fails
        // the comparison without throwing.
        EXPECT_EQ(document->turns.front().text.substr(0, c.firstTurnPrefix.size()), c.firstTurnPrefix);
        // The count reported by the runner must agree with the turns found in its file, so no turn
        // may be lost or split between rendering and parsing.
        EXPECT_EQ(result.outcome.turns, static_cast<int64_t>(document->turns.size()));
    }
}

// Line endings must not influence the result: a CR left at the end of a line could otherwise hide
// a blank line between cues or end up in the text.
TEST(TranscriptImportSubtitle, SameSubtitlesWithAndWithoutCarriageReturns) {
    const std::string samples = testing::samplesDir();
    if (samples.empty() || !platform::files().isDirectory(samples)) GTEST_SKIP() << "no shared samples";
    const std::string crlf = testing::readFile(samples + "/srt/srt_monsters_crlf_bilingual.srt");
    // Guards the premise. If the sample had lost its carriage returns, for instance through
    // line-ending conversion at checkout, both calls would get the same text and the test would
    // prove nothing.
    ASSERT_NE(crlf.find("\r\n"), std::string::npos);
    // Both calls get the same file name and the same empty third argument, so the line endings are
    // the only difference between them.
    auto a = T::convert(crlf, "m.srt", std::nullopt);
    auto b = T::convert(platform::text::normalizeCRLF(crlf), "m.srt", std::nullopt);
    // Compares the results as a whole rather than a few chosen fields.
    EXPECT_EQ(a, b);
}

} // namespace
} // namespace ostrel
