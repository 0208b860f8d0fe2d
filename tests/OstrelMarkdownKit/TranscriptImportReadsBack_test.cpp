// What import writes reads back through the transcript reader as the result
// holds it: speakers whose labels hold ":**", and titles wrapped in double
// quotes or holding backslashes, from every source that gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/TranscriptImport.h"
#include "OstrelPlatform/Text.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

// Wraps the bytes in quotes and escapes quote, backslash, line feed, carriage return and tab, so
// a"b comes out as "a\"b". Other bytes pass unchanged: UTF-8 text stays intact, but any further
// control character would make the JSON invalid.
std::string jsonString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The result and the file it wrote tell the same title, participants and speakers.
void expectReadsBack(const TranscriptImport::Result& result) {
    const auto document = MarkdownTranscriptParser::parse(result.markdown);
    // A failed ASSERT leaves this helper and not the test that called it, so a caller carries on.
    // It has to come before the lines below, which dereference the document.
    ASSERT_TRUE(document) << result.markdown;
    EXPECT_EQ(document->title, result.title) << result.markdown;
    // Compared in order, unlike the speakers below.
    EXPECT_EQ(document->participants, result.participants) << result.markdown;
    std::vector<std::string> speakers;
    // Takes each speaker once, however many turns they have, so the list can be held against the
    // participants.
    for (const auto& turn : document->turns) {
        if (std::find(speakers.begin(), speakers.end(), turn.speaker) == speakers.end())
            speakers.push_back(turn.speaker);
    }
    // Both lists are sorted because speakers come in order of their first turn. A participant
    // without a turn fails here, and so does a speaker missing from the list.
    std::vector<std::string> listed = result.participants;
    std::sort(listed.begin(), listed.end());
    std::sort(speakers.begin(), speakers.end());
    EXPECT_EQ(speakers, listed) << result.markdown;
}

TEST(TranscriptImportReadsBack, ALabelHoldingTheLabelsEndIsOneSpeaker) {
    // The name holds ":**", the same characters that close a bold speaker label. Written as it
    // stands, the label would end after "Moderator" and the rest would be read as speech.
    const std::string name = "Moderator:** Dana";
    struct Case {
        const char* name;
        std::string source;
        std::string filename;
    };
    // The argument is a whole JSON member, key included, so one template serves each shape of
    // speaker. It goes in twice to show that two segments of one speaker still give one
    // participant.
    const auto segment = [&](const std::string& speaker) {
        return "{\"segments\":[{" + speaker + ",\"text\":\"Welcome\"},{" + speaker + ",\"text\":\"Again\"}]}";
    };
    const Case cases[] = {
        {"a voice tag", "WEBVTT\n\n00:01.000 --> 00:02.000\n<v " + name + ">Welcome\n", "call.vtt"},
        {"speaker", segment("\"speaker\":" + jsonString(name)), "call.json"},
        {"speaker_name", segment("\"speaker_name\":" + jsonString(name)), "call.json"},
        {"speaker.name", segment("\"speaker\":{\"name\":" + jsonString(name) + "}"), "call.json"},
        {"speaker.display_name", segment("\"speaker\":{\"display_name\":" + jsonString(name) + "}"), "call.json"},
        {"speaker.diarization_label", segment("\"speaker\":{\"diarization_label\":" + jsonString(name) + "}"),
         "call.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TranscriptImport::Result result = TranscriptImport::convert(c.source, c.filename, std::nullopt);
        // Must stop the test on a wrong count, since the next line indexes the first participant.
        ASSERT_EQ(result.participants.size(), 1u);
        // A space now parts the colon from the asterisks, so the name no longer holds ":**" and
        // the first one in the written line is the label's real end.
        EXPECT_EQ(result.participants[0], "Moderator: ** Dana");
        expectReadsBack(result);
        EXPECT_NE(result.markdown.find("**Moderator: ** Dana:** Welcome"), std::string::npos) << result.markdown;
    }
}

TEST(TranscriptImportReadsBack, AQuotedTitleKeepsItsQuotes) {
    // Body shared by the Markdown cases. Its labelled turns give the source speech to import below
    // the title line.
    const std::string turns = "**Ana:** Hello there.\n\n**Ben:** Hi.\n";
    struct Case {
        const char* name;
        std::string source;
        std::string filename;
        std::string title;
    };
    // Each source carries the title in its own quoting, and the last field is the bare title
    // expected back. In the CSV row the outer quotes delimit the field and each doubled quote
    // stands for one, so """Weekly""" means "Weekly" with its quotes.
    const Case cases[] = {
        {"a JSON title",
         "{\"title\":" + jsonString("\"Weekly\"") + ",\"segments\":[{\"speaker\":\"Ana\",\"text\":\"Hi\"}]}",
         "call.json", "\"Weekly\""},
        {"a JSON title with inner quotes and a backslash",
         "{\"title\":" + jsonString("\"Plan \\\"B\\\" \\ C\"") +
             ",\"segments\":[{\"speaker\":\"Ana\",\"text\":\"Hi\"}]}",
         "call.json", "\"Plan \\\"B\\\" \\ C\""},
        {"a CSV title", "Title,Transcript\n\"\"\"Weekly\"\"\",Ana: Hello there.\n", "calls.csv", "\"Weekly\""},
        {"a Markdown title line", "# \"Weekly\"\n\n" + turns, "call.md", "\"Weekly\""},
        {"a file name", "WEBVTT\n\n00:01.000 --> 00:02.000\n<v Ana>Hello\n", "\"Weekly\".vtt", "\"Weekly\""},
        {"a title that only begins with a quote is written bare", "# \"Weekly sync\n\n" + turns, "call.md",
         "\"Weekly sync"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // convertAll returns a list because a source can hold several meetings; these hold one
        // each, so the front is the whole result.
        const TranscriptImport::Result result =
            TranscriptImport::convertAll(c.source, c.filename, std::nullopt).front();
        EXPECT_EQ(result.title, c.title);
        expectReadsBack(result);
    }
    // A title the reader reads as written is written as before.
    const auto plain = TranscriptImport::convert("# Weekly: \"sync\"\n\n" + turns, "call.md", std::nullopt);
    // The title holds quotes but does not begin with one, so it goes out without added quotes or
    // escapes. The line breaks at both ends of the search text pin the whole line.
    EXPECT_NE(plain.markdown.find("\ntitle: Weekly: \"sync\"\n"), std::string::npos);
}

// Random speakers and titles with blanks, quotes, ":**", backslashes and line
// breaks, through a JSON export: the file reads back as the result holds it.
TEST(TranscriptImportReadsBack, RandomLabelsAndTitlesReadBack) {
    // The pieces are chosen to form marks when joined: ":" followed by "**" gives a label's end,
    // and a backslash before a quote looks like an escape.
    const std::string pieces[] = {"Ana", " ",    "\"", ":**",  ":", "*", "**", "\\",   "\\\"",
                                  "\n",  "\r\n", "\t", "Dana", "-", "#", "'",  "<!--", "B\u00e9a"};
    // The seed is fixed, so a mismatch comes back on the next run.
    testing::XorShift next{0x2545F4914F6CDD1Dull};
    const auto random = [&](size_t most) {
        std::string out;
        // Joins at least one piece and at most `most`, so a label is never empty, though it can
        // consist of blanks alone.
        for (size_t n = next(most) + 1; n > 0; --n) out += pieces[next(std::size(pieces))];
        return out;
    };
    int iterations = 0;
    int mismatches = 0;
    for (int run = 0; run < 4000; ++run) {
        std::string json = "{\"title\":" + jsonString(random(6)) + ",\"segments\":[";
        for (int turn = 0; turn < 3; ++turn) {
            if (turn > 0) json += ",";
            // The spoken text stays plain, so a mismatch can come only from the title or a label.
            json += "{\"speaker\":" + jsonString(random(5)) + ",\"text\":\"said " + std::to_string(turn) + "\"}";
        }
        json += "]}";
        std::vector<TranscriptImport::Result> results;
        try {
            results = TranscriptImport::convertAll(json, "call.json", std::nullopt);
        } catch (const TranscriptImport::Failure&) {
            continue;
        }
        for (const auto& result : results) {
            ++iterations;
            // expectReadsBack returns nothing, so its verdict is taken from the number of recorded
            // parts. A passing EXPECT records none, so a higher number afterwards means a failure.
            const int failuresBefore =
                ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
            expectReadsBack(result);
            if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != failuresBefore)
                ++mismatches;
        }
        // Stops once more than three results differ, to keep the log short enough to read.
        if (mismatches > 3) break;
    }
    std::printf("import round trip: %d results, %d mismatches\n", iterations, mismatches);
    EXPECT_EQ(mismatches, 0);
    // Without this floor the test would pass even if nearly all draws had been refused.
    EXPECT_GT(iterations, 3000);
}

} // namespace
} // namespace ostrel
