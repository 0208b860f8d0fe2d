// JSON exports: lifelog lists and lifelogs, the segment-list search through
// container objects, the speaker keys that name a tool, titles and days.
#include "OstrelMarkdownKit/TranscriptImport.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

using T = TranscriptImport;
using Turn = T::Turn;
using Turns = std::vector<Turn>;
using Format = T::Format;

// The text has to parse as JSON from its first character that is not white space, and must contain
// a list with at least one object where segments or lifelogs are expected. Valid JSON alone is not
// enough, as the empty object and the empty list show.
TEST(TranscriptImportJSON, LooksLikeJSON) {
    EXPECT_FALSE(T::looksLikeTranscriptJSON(""));
    EXPECT_FALSE(T::looksLikeTranscriptJSON("x {\"segments\": [{}]}"));
    EXPECT_FALSE(T::looksLikeTranscriptJSON("{}"));
    EXPECT_FALSE(T::looksLikeTranscriptJSON("[]"));
    EXPECT_FALSE(T::looksLikeTranscriptJSON("{\"segments\": [1, 2]}"));
    EXPECT_FALSE(T::looksLikeTranscriptJSON("{\"segments\": [{}]")); // not JSON
    EXPECT_FALSE(T::looksLikeTranscriptJSON("\"text\""));
    // The empty segment gives no turn, yet the text is still taken for a transcript. This is why a
    // file of blank segments fails with noSpeech and not as an unrecognised format.
    EXPECT_TRUE(T::looksLikeTranscriptJSON(" \n {\"segments\": [{}]}")) << "a meeting without turns counts";
    // A list at the top is itself read as the list of segments.
    EXPECT_TRUE(T::looksLikeTranscriptJSON("[{\"text\": \"hi\"}]"));
}

// Only the number of meetings and their formats are checked here; the speech in lifelogs has its
// own tests below.
TEST(TranscriptImportJSON, LifelogShapes) {
    struct Case {
        const char* name;
        const char* json;
        size_t meetings;
        std::vector<Format> formats;
    };
    // Lifelog lists are tried before segments, and an empty one under data is already an answer:
    // the segments beside it are not read, and there are 0 meetings. A list with a null or a
    // number in it is no lifelog list, and the search goes on. For markdown the mere presence of
    // startTime decides, even with null. In the mixed list a single entry without a lifelog's
    // shape turns everything into segments of one meeting, and the 7 is skipped.
    const std::vector<Case> cases = {
        {"lifelogs under data",
         R"({"data": {"lifelogs": [{"contents": []}, {"contents": []}]}})",
         2,
         {Format::limitlessLifelog, Format::limitlessLifelog}},
        {"empty lifelogs under data stop the search",
         R"({"data": {"lifelogs": []}, "segments": [{"text": "x"}]})",
         0,
         {}},
        {"lifelogs at the top", R"({"lifelogs": [{"title": "a"}]})", 1, {Format::limitlessLifelog}},
        {"a lifelogs list with a non-object is none",
         R"({"lifelogs": [null], "contents": [{"type": "blockquote", "content": "x"}]})",
         1,
         {Format::limitlessLifelog}},
        {"a non-object lifelog list falls to segments",
         R"({"lifelogs": [1], "segments": [{"text": "x"}]})",
         1,
         {Format::genericJSON}},
        {"markdown with startTime is a lifelog",
         R"({"markdown": "Ann: hi", "startTime": null})",
         1,
         {Format::limitlessLifelog}},
        {"markdown without startTime is not", R"({"markdown": "Ann: hi"})", 0, {}},
        {"a list of lifelogs",
         R"([{"contents": []}, {"markdown": "x", "startTime": 1}])",
         2,
         {Format::limitlessLifelog, Format::limitlessLifelog}},
        {"one non-lifelog makes the list one meeting",
         R"([{"contents": []}, {"text": "x"}, 7])",
         1,
         {Format::genericJSON}},
        {"a list without objects", R"([1, "a", null])", 0, {}},
        {"top-level text is nothing", R"("hello")", 0, {}},
    };
    for (const auto& c : cases) {
        auto meetings = T::parseJSONExport(c.json);
        // Also keeps the loop below within the formats of the case, which has one entry per
        // meeting.
        ASSERT_EQ(meetings.size(), c.meetings) << c.name;
        for (size_t i = 0; i < meetings.size(); ++i) EXPECT_EQ(meetings[i].format, c.formats[i]) << c.name;
    }
}

TEST(TranscriptImportJSON, LifelogContents) {
    // Nodes are read in document order, children included. The heading gives no speech despite its
    // speakerName, but its children do. A blockquote always speaks; a paragraph speaks only if it
    // has a speaker key, for which a null value or a blank name is enough. The identifier "user"
    // wins over the name Bob and gives Me, as does the name YOU in any case.
    auto meetings = T::parseJSONExport(R"({"contents": [
        {"type": "heading1", "content": "Title node", "speakerName": "Ann", "children": [
            {"type": "blockquote", "content": " quoted "},
            {"type": "paragraph", "content": "said", "speakerName": "Ann"},
            {"type": "paragraph", "content": "again", "speakerName": "Ann"},
            {"type": "paragraph", "content": "mine", "speakerName": "Bob", "speakerIdentifier": "user"},
            {"type": "paragraph", "content": "blank name", "speakerName": "  "},
            {"type": "paragraph", "content": "null speaker", "speakerIdentifier": null},
            {"type": "paragraph", "content": "no speaker keys"},
            {"type": "blockquote", "content": "   "},
            "not an object"
        ]},
        {"type": "blockquote", "content": "you said", "speakerName": "YOU"}
    ], "title": " Walk ", "startTime": "2024-06-03T08:15:00-07:00"})");
    ASSERT_EQ(meetings.size(), 1u);
    // Seven nodes with speech give five turns, because neighbours with the same speaker are joined
    // with a space: "said" and "again" become "said again".
    EXPECT_EQ(meetings[0].turns, (Turns{{"Speaker 1", "quoted"},
                                        {"Ann", "said again"},
                                        {"Me", "mine"},
                                        {"Speaker 1", "blank name null speaker"},
                                        {"Me", "you said"}}));
    EXPECT_EQ(meetings[0].title, "Walk");
    EXPECT_EQ(meetings[0].date, "2024-06-03");

    // A numeric startTime gives no day; an empty title is absent.
    auto numeric = T::parseJSONExport(R"({"contents": [], "startTime": 1717400000, "title": "  "})");
    ASSERT_EQ(numeric.size(), 1u);
    // Segment lists differ here: in them a number such as 1709632800 is read as an epoch time and
    // does give a day.
    EXPECT_EQ(numeric[0].date, std::nullopt);
    EXPECT_EQ(numeric[0].title, std::nullopt);
}

TEST(TranscriptImportJSON, LifelogFallsBackToItsMarkdown) {
    // The markdown is read only when the contents give no speech, so the third entry ignores it. A
    // title or day of the lifelog itself goes before one found in the markdown: the first keeps
    // "Own" and 2024-06-03, while the second has no title and a startTime that is no day, and
    // takes both from its text.
    auto meetings = T::parseJSONExport(R"([
        {"title": "Own", "startTime": "2024-06-03T10:00:00Z", "contents": [],
         "markdown": "# From markdown\r\n\r\nAnn: hello on 2020-01-01\r\nBob: hi"},
        {"startTime": 5, "markdown": "# Only markdown\nAnn: x on 2021-02-03"},
        {"contents": [{"type": "blockquote", "content": "real"}], "markdown": "Ann: ignored"}
    ])");
    ASSERT_EQ(meetings.size(), 3u);
    // The CR LF pairs are JSON escapes in a raw string, so they become real characters only once
    // the JSON is parsed. Normalising the file's line ends beforehand cannot reach them, and the
    // embedded markdown needs a normalisation of its own.
    EXPECT_EQ(meetings[0].turns, (Turns{{"Ann", "hello on 2020-01-01"}, {"Bob", "hi"}}));
    EXPECT_EQ(meetings[0].title, "Own");
    EXPECT_EQ(meetings[0].date, "2024-06-03");
    EXPECT_EQ(meetings[1].title, "Only markdown");
    EXPECT_EQ(meetings[1].date, "2021-02-03");
    EXPECT_EQ(meetings[2].turns, (Turns{{"Speaker 1", "real"}}));
}

TEST(TranscriptImportJSON, DeepContentsDoNotExhaustTheStack) {
    // Deep enough that one nested call per level could overflow the stack, in the JSON parser as
    // well as in the walk over the children.
    const int depth = 100000;
    std::string json = R"({"contents": )";
    // Each round opens a list and an object and stops after the children key, so that the next
    // round becomes its value. The innermost children list is empty, and the second loop closes
    // the same number of levels.
    for (int i = 0; i < depth; ++i) json += R"([{"type": "blockquote", "content": "x", "children": )";
    json += "[]";
    for (int i = 0; i < depth; ++i) json += "}]";
    json += "}";
    auto meetings = T::parseJSONExport(json);
    ASSERT_EQ(meetings.size(), 1u);
    ASSERT_EQ(meetings[0].turns.size(), 1u);
    // All blocks belong to Speaker 1 and are joined into one turn: 100000 times "x" with 99999
    // spaces between them make 199999 characters.
    EXPECT_EQ(meetings[0].turns[0].text.size(), static_cast<size_t>(depth * 2 - 1));
}

TEST(TranscriptImportJSON, SegmentListSearch) {
    struct Case {
        const char* name;
        const char* json;
        std::optional<std::string> firstText; // nullopt: no meeting
        std::optional<std::string> title;
    };
    // All segment keys of an object are tried before its containers are entered, and data, result
    // and meeting are three levels, after which a fourth is not entered. The title comes from the
    // object that holds the list: "Inner" is used, and "Top" is not passed down to a list under
    // data. A blank title ends the search for one, while a number lets it go on to name. Unlike a
    // lifelog's title, " Kept " keeps its spaces.
    const std::vector<Case> cases = {
        {"segment keys in order", R"({"messages": [{"text": "m"}], "sentences": [{"text": "s"}]})", "s", std::nullopt},
        {"a list without objects passes on", R"({"transcript": [1], "turns": [{"text": "t"}]})", "t", std::nullopt},
        {"transcript as a container",
         R"({"title": "Top", "transcript": {"title": "Inner", "segments": [{"text": "x"}]}})", "x", "Inner"},
        {"three container levels are found",
         R"({"data": {"result": {"meeting": {"name": "Deep", "segments": [{"text": "x"}]}}}})", "x", "Deep"},
        {"four are not", R"({"data": {"result": {"meeting": {"recording": {"segments": [{"text": "x"}]}}}}})",
         std::nullopt, std::nullopt},
        {"segments before containers",
         R"({"data": {"segments": [{"text": "inner"}]}, "utterances": [{"text": "outer"}]})", "outer", std::nullopt},
        {"container keys in order",
         R"({"recording": {"segments": [{"text": "r"}]}, "result": {"segments": [{"text": "q"}]}})", "q", std::nullopt},
        {"top title is not used for an inner list", R"({"title": "Top", "data": {"segments": [{"text": "x"}]}})", "x",
         std::nullopt},
        {"blank title is absent and stops the search",
         R"({"title": "  ", "name": "Good", "segments": [{"text": "x"}]})", "x", std::nullopt},
        {"title not a text passes on", R"({"title": 3, "name": " Kept ", "segments": [{"text": "x"}]})", "x", " Kept "},
        {"text keys in order", R"({"segments": [{"text": 5, "content": "c", "raw_text": "r"}]})", "c", std::nullopt},
    };
    for (const auto& c : cases) {
        auto meetings = T::parseJSONExport(c.json);
        // Skips the checks below, which index the first meeting and its first turn.
        if (!c.firstText) {
            EXPECT_TRUE(meetings.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(meetings.size(), 1u) << c.name;
        ASSERT_FALSE(meetings[0].turns.empty()) << c.name;
        EXPECT_EQ(meetings[0].turns[0].text, *c.firstText) << c.name;
        EXPECT_EQ(meetings[0].title, c.title) << c.name;
    }
}

TEST(TranscriptImportJSON, SpeakerKeys) {
    struct Case {
        const char* name;
        const char* segment; // one segment object with text "x"
        std::string speaker;
        Format format;
    };
    // The keys are tried in a fixed order: speaker_name, the speaker object, speaker as text, then
    // the segment's source. A value of the wrong type passes on, as speaker_name 3 does to Bob. A
    // blank speaker_name does not: it still marks the format and leaves the speaker unnamed. An
    // empty speaker object ends the search too, so its microphone source is not read, whereas the
    // number 4 lets "speaker" give Them. Beside a name, a source key is enough for granolaJSON
    // even when null; alone it has to be a known text.
    const std::vector<Case> cases = {
        {"speaker_name", R"({"speaker_name": "Ann"})", "Ann", Format::firefliesJSON},
        {"blank speaker_name", R"({"speaker_name": "  "})", "Speaker 1", Format::firefliesJSON},
        {"speaker_name not a text", R"({"speaker_name": 3, "speaker": "Bob"})", "Bob", Format::genericJSON},
        {"display_name", R"({"speaker": {"display_name": "Ann", "name": "Bob"}})", "Ann", Format::fathomJSON},
        {"name only", R"({"speaker": {"name": "Ann"}})", "Ann", Format::genericJSON},
        {"name with a null source", R"({"speaker": {"name": "Ann", "source": null}})", "Ann", Format::granolaJSON},
        {"name with attribution", R"({"speaker": {"name": "Ann", "attribution": 1}})", "Ann", Format::granolaJSON},
        {"blank name, diarization label", R"({"speaker": {"name": " ", "diarization_label": "S2"}})", "S2",
         Format::granolaJSON},
        {"attribution me", R"({"speaker": {"attribution": "ME"}})", "Me", Format::granolaJSON},
        {"attribution them", R"({"speaker": {"attribution": "them"}})", "Them", Format::granolaJSON},
        {"object source microphone", R"({"speaker": {"source": "Microphone"}})", "Me", Format::granolaJSON},
        {"object source speaker", R"({"speaker": {"source": "speaker"}})", "Them", Format::granolaJSON},
        {"object source not a text", R"({"speaker": {"source": 1}})", "Speaker 1", Format::genericJSON},
        {"empty speaker object stops", R"({"speaker": {}, "source": "microphone"})", "Speaker 1", Format::genericJSON},
        {"speaker text with timestamp", R"({"speaker": "Ann", "timestamp": 12.5})", "Ann", Format::circlebackJSON},
        {"a boolean timestamp is a number", R"({"speaker": "Ann", "timestamp": true})", "Ann", Format::circlebackJSON},
        {"speaker text without timestamp", R"({"speaker": "Ann", "timestamp": "0:12"})", "Ann", Format::genericJSON},
        {"speaker you", R"({"speaker": " you "})", "Me", Format::genericJSON},
        {"segment source microphone", R"({"source": "MICROPHONE"})", "Me", Format::granolaJSON},
        {"segment source system", R"({"source": "system"})", "Them", Format::granolaJSON},
        {"segment source other", R"({"source": "phone"})", "Speaker 1", Format::genericJSON},
        {"speaker neither object nor text", R"({"speaker": 4, "source": "speaker"})", "Them", Format::granolaJSON},
        {"nothing", R"({})", "Speaker 1", Format::genericJSON},
    };
    for (const auto& c : cases) {
        std::string segment = c.segment;
        // The text goes in right after the opening brace. The comma is left out for {}, because
        // JSON allows none before a closing brace and the whole export would fail to parse.
        segment.insert(1, std::string(R"("text": "x")") + (segment == "{}" ? "" : ", "));
        auto meetings = T::parseJSONExport("{\"segments\": [" + segment + "]}");
        ASSERT_EQ(meetings.size(), 1u) << c.name;
        ASSERT_EQ(meetings[0].turns.size(), 1u) << c.name;
        EXPECT_EQ(meetings[0].turns[0].speaker, c.speaker) << c.name;
        EXPECT_EQ(meetings[0].format, c.format) << c.name;
    }
}

TEST(TranscriptImportJSON, SegmentsContinueAndFixTheFormat) {
    // A segment without a speaker continues the one before, so "two" joins Ann's turn. Bob's
    // segment has blank text and is passed over completely: "three" still goes to Ann, and its
    // speaker_name does not fix the format as firefliesJSON. Cy's display_name is therefore the
    // first key that counts, and Dee's speaker_name comes too late to change it.
    auto meetings = T::parseJSONExport(R"({"segments": [
        {"text": "first"},
        {"speaker": "Ann", "text": "one"},
        {"text": "two"},
        {"speaker_name": "Bob", "text": "  "},
        {"text": "three"},
        {"speaker": {"display_name": "Cy"}, "text": "four"},
        {"speaker_name": "Dee", "text": "five"}
    ]})");
    ASSERT_EQ(meetings.size(), 1u);
    EXPECT_EQ(meetings[0].turns,
              (Turns{{"Speaker 1", "first"}, {"Ann", "one two three"}, {"Cy", "four"}, {"Dee", "five"}}));
    EXPECT_EQ(meetings[0].format, Format::fathomJSON) << "the first segment that names a tool decides";
}

TEST(TranscriptImportJSON, Days) {
    struct Case {
        const char* name;
        const char* container;   // extra keys of the top object
        const char* segmentKeys; // extra keys of the first segment
        std::optional<std::string> day;
    };
    // The size of a number decides its unit: 1709632800000 is read as milliseconds and gives the
    // same day as 1709632800 in seconds. 100000000001 is already milliseconds and falls in 1973.
    // The lower limit applies to the number itself, not to the day: 1000000000 seconds would be in
    // 2001, yet it is refused. A value that gives no day does not end the search, and the next key
    // is tried.
    const std::vector<Case> cases = {
        {"underscores", R"("created_at": "2024_03_05 10:00")", "", "2024-03-05"},
        {"epoch seconds", R"("date": 1709632800)", "", "2024-03-05"},
        {"epoch milliseconds", R"("date": 1709632800000)", "", "2024-03-05"},
        {"milliseconds near the threshold", R"("date": 100000000001)", "", "1973-03-03"},
        {"small numbers give nothing, next key tried", R"("startTime": 1000000000, "date": "2024-01-02")", "",
         "2024-01-02"},
        {"month 13 gives nothing, next key tried", R"("start_time": "2024-13-01", "created": "2024-02-03")", "",
         "2024-02-03"},
        {"keys in table order", R"("start": "2024-09-09", "startTime": "2024-08-08")", "", "2024-08-08"},
        {"booleans never reach a day", R"("date": true)", "", std::nullopt},
        {"day from a segment", "", R"("start_time": "2024-07-07T00:00:00Z")", "2024-07-07"},
        {"container before segments", R"("date": "2024-01-01")", R"("date": "2024-07-07")", "2024-01-01"},
        {"absurd numbers give nothing", R"("date": 1e300)", "", std::nullopt},
        {"none", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // The extra keys are pasted in as written. The first character of each text is tested so
        // that a comma follows only when there are keys; an empty one would otherwise leave a
        // stray comma and invalid JSON.
        std::string json = std::string("{") + c.container + (*c.container ? ", " : "") + R"("segments": [{)" +
                           c.segmentKeys + (*c.segmentKeys ? ", " : "") + R"("text": "x"}]})";
        auto meetings = T::parseJSONExport(json);
        ASSERT_EQ(meetings.size(), 1u) << c.name;
        EXPECT_EQ(meetings[0].date, c.day) << c.name;
    }
    // Segments with blank text still give their day.
    auto blank = T::parseJSONExport(R"([{"text": " ", "date": "2024-05-05"}, {"text": "x"}])");
    ASSERT_EQ(blank.size(), 1u);
    EXPECT_EQ(blank[0].date, "2024-05-05");
    // With a list at the top there is no object around the segments that could hold a title.
    EXPECT_EQ(blank[0].title, std::nullopt);
}

} // namespace
} // namespace ostrel
