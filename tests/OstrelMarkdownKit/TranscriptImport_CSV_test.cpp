// CSV exports: the quote-aware reader, the header test, the choice of the
// transcript, title and date columns, and the reading of transcript cells.
#include "OstrelMarkdownKit/TranscriptImport.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using T = TranscriptImport;
using Turn = T::Turn;
using Rows = std::vector<std::vector<std::string>>;

// The reader returns raw fields, and each case compares the rows whole, so a stray empty row or a
// trimmed blank fails. A quote opens or closes quoting anywhere in a field, not just at its start:
// in ab"c,d"e,f the first comma falls inside the quotes, which gives the two fields abc,de and f.
TEST(TranscriptImportCSV, Reader) {
    struct Case {
        const char* name;
        std::string text;
        Rows rows;
    };
    // Characters are compared whole, not byte by byte. A quote followed by a combining mark is
    // another character than a bare quote and opens nothing, and a CR LF pair is neither a CR to
    // drop nor a line feed that ends the row. Text with CR LF line ends must therefore be
    // normalised before it gets here if its lines are to become rows.
    const std::vector<Case> cases = {
        {"quoted comma and doubled quote", "a,\"b,c\",\"d\"\"e\"\n", {{"a", "b,c", "d\"e"}}},
        {"quote in the middle of a field", "ab\"c,d\"e,f\n", {{"abc,de", "f"}}},
        {"quoted line feeds stay", "\"one\ntwo\",x\n", {{"one\ntwo", "x"}}},
        {"CR outside quotes goes, inside stays", "a\rb,\"c\rd\"\n", {{"ab", "c\rd"}}},
        {"no final line feed", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"final line feed adds no row", "a,b\n", {{"a", "b"}}},
        {"blank lines yield no rows", "a\n\n\nb\n", {{"a"}, {"b"}}},
        {"a line of commas is a row of empty fields", ",,\n", {{"", "", ""}}},
        {"fields are not trimmed", " a , b \n", {{" a ", " b "}}},
        {"unterminated quotation runs to the end", "a,\"b\nc,d", {{"a", "b\nc,d"}}},
        {"quote as last character closes", "\"a\"", {{"a"}}},
        {"a mark on a quotation mark is text", "\"\xCC\x81,b\n", {{"\"\xCC\x81", "b"}}},
        {"CR LF pair is one character", "a\r\nb\n", {{"a\r\nb"}}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(T::parseCSV(c.text), c.rows) << c.name;
}

// Two conditions meet here: the first line must look like column names, one of them containing
// "transcript" in any case, and a later row must have at least two fields. Blank lines between the
// two do not count as rows.
TEST(TranscriptImportCSV, HeaderTest) {
    EXPECT_TRUE(T::looksLikeCSVExport("Title,Transcript\nx,y\n"));
    EXPECT_TRUE(T::looksLikeCSVExport("id,\"Meeting Transcript\"\n1,\"Ann: hi\""));
    EXPECT_TRUE(T::looksLikeCSVExport("a,TRANSCRIPTS\n\n\nx,\"y\nz\""));
    // A leading # is allowed when text or a comma follows it directly. With a space after it, as
    // in the Weekly cases further down, the line is a Markdown heading and no header.
    EXPECT_TRUE(T::looksLikeCSVExport("#,Title,Transcript\n1,Weekly,\"Ann: hi\nBob: yo\"\n")) << "a row number column";
    EXPECT_TRUE(T::looksLikeCSVExport("#id,Transcript\n1,\"Ann: hi\"\n"));
    // Colons and dots inside a column name must not rule the header out, although "Transcript:
    // Acme, Bob" below is refused.
    EXPECT_TRUE(T::looksLikeCSVExport("Title,Start (hh:mm:ss),Date (dd.mm.yyyy),Transcript\nW,10:00:00,05.03.2024,x\n"))
        << "units in column names";
    // A header needs a row of two fields below it, and a header's shape.
    EXPECT_FALSE(T::looksLikeCSVExport("id,\"Meeting Transcript\"")) << "no row below";
    EXPECT_FALSE(T::looksLikeCSVExport("Title,Transcript\n\"a,b\"\n")) << "the comma below is quoted";
    // Here the row rule alone is not enough: the first line splits at its comma into two fields,
    // one holding "Transcript", and "**Alice:** Hello, Bob" splits into two as well. Only the
    // shape of the first line tells this prose from a header.
    EXPECT_FALSE(T::looksLikeCSVExport("Transcript of call with Acme, Inc.\n\n**Alice:** Hello, Bob\n"));
    EXPECT_FALSE(T::looksLikeCSVExport("# Weekly sync transcript, 5 March\n\nAlice: Hello, Bob\n"));
    EXPECT_FALSE(T::looksLikeCSVExport("## Weekly, transcript\n\nAlice: Hello, Bob\n"));
    EXPECT_FALSE(T::looksLikeCSVExport("Transcript: Acme, Bob\nAlice: Hello, Bob\n"));
    EXPECT_FALSE(T::looksLikeCSVExport("WEBVTT - Transcript, auto-generated\n\n00:01.000 --> 00:02.000\na, b\n"));
    EXPECT_FALSE(T::looksLikeCSVExport("Title,The whole transcript of the meeting written as one text\na,b\n"))
        << "a cell longer than a column name";
    // A first line too long for a header is not read as one, whatever follows.
    EXPECT_FALSE(T::looksLikeCSVExport("Title,Transcript" + std::string(5000, ' ') + "\na,b\n"));
    EXPECT_FALSE(T::looksLikeCSVExport("Transcript\nx\n")) << "one field";
    EXPECT_FALSE(T::looksLikeCSVExport("\nTitle,Transcript\n")) << "header on the second line";
    EXPECT_FALSE(T::looksLikeCSVExport("Title,Notes\n"));
    EXPECT_FALSE(T::looksLikeCSVExport(""));
}

TEST(TranscriptImportCSV, ColumnChoice) {
    // Cell i of the data row is "v<i> 2024-0<i+1>-01", so the title names its
    // column and so does the date.
    struct Case {
        const char* header;
        std::optional<std::string> title;
        std::optional<std::string> date;
    };
    // An exact name beats a partial one, wherever it stands: "Title" in column 4 wins over
    // "Meeting Title" in column 0, and "Update Date" over "Created" to its left. "Subtitle" shows
    // that containing "title" is enough when nothing better exists, while "Name" has to be the
    // whole heading, so "Meeting Name" alone gives no title.
    const std::vector<Case> cases = {
        {"Meeting Title,Date,Name,Start,Title,Transcript", "v4 2024-05-01", "2024-02-01"},
        {"Subtitle,x,x,x,x,Transcript", "v0 2024-01-01", std::nullopt},
        {" TITLE ,x,x,x,x,Transcript", "v0 2024-01-01", std::nullopt},
        {"Meeting Name,Created At,Name,Started,Other,Transcript", "v2 2024-03-01", "2024-02-01"},
        {"Meeting Name,x,y,z,w,Transcript", std::nullopt, std::nullopt},
        {"a,Created At,b,c,d,Transcript", std::nullopt, "2024-02-01"},
        {"a,b,c,Start time,d,Transcript", std::nullopt, "2024-04-01"},
        {"a,Created,c,Update Date,d,Transcript", std::nullopt, "2024-04-01"},
    };
    for (const auto& c : cases) {
        // Every header has six columns with Transcript last, so the turn "Ann: hi" also proves
        // that the right column was read as speech. The cells hold no comma or quote and need no
        // escaping.
        const std::string text =
            std::string(c.header) + "\nv0 2024-01-01,v1 2024-02-01,v2 2024-03-01,v3 2024-04-01,v4 2024-05-01,Ann: hi\n";
        auto meetings = T::parseCSVExport(text);
        // The size is asserted, not just expected, because the lines below index the first
        // meeting.
        ASSERT_EQ(meetings.size(), 1u) << c.header;
        EXPECT_EQ(meetings[0].title, c.title) << c.header;
        EXPECT_EQ(meetings[0].date, c.date) << c.header;
        EXPECT_EQ(meetings[0].format, T::Format::granolaCSV);
        EXPECT_EQ(meetings[0].turns, (std::vector<Turn>{{"Ann", "hi"}})) << c.header;
    }
}

TEST(TranscriptImportCSV, TitleAndDateCells) {
    // A title of blanks counts as absent, and the quoted one loses its spaces and line feed here,
    // since the reader itself trims nothing. Days are taken from year-month-day forms and written
    // with hyphens; "March 5 2024" and month 13 give no day, but their rows stay meetings.
    auto meetings = T::parseCSVExport(
        "Title,Date,Transcript\n"
        "  ,March 5 2024,Ann: a\n"
        "\" Real title \n\",2024_03_05,Ann: b\n"
        "x,2024-13-01,Ann: c\n");
    ASSERT_EQ(meetings.size(), 3u);
    EXPECT_EQ(meetings[0].title, std::nullopt);
    EXPECT_EQ(meetings[0].date, std::nullopt);
    EXPECT_EQ(meetings[1].title, "Real title");
    EXPECT_EQ(meetings[1].date, "2024-03-05");
    EXPECT_EQ(meetings[2].date, std::nullopt);
}

TEST(TranscriptImportCSV, TranscriptCells) {
    struct Case {
        const char* name;
        std::string cell;
        std::vector<Turn> turns;
    };
    // A line without a label becomes a turn of its own under the current speaker; it is not joined
    // to the turn before. The first label found also sets the style for the cell: after
    // "**Alice:**" only bold labels change the speaker, so "Carl: hi" stays Bob's speech.
    const std::vector<Case> cases = {
        {"each line a turn", "Alice: Hello\nthanks\nBob: Hi", {{"Alice", "Hello"}, {"Alice", "thanks"}, {"Bob", "Hi"}}},
        {"unlabelled lines", "one\ntwo", {{"Speaker 1", "one"}, {"Speaker 1", "two"}}},
        {"section word is no label", "Notes: see below", {{"Speaker 1", "Notes: see below"}}},
        {"bold You is Me", "**You:** thanks", {{"Me", "thanks"}}},
        {"label alone changes the speaker", "Alice:\nhello\nthere", {{"Alice", "hello"}, {"Alice", "there"}}},
        {"plain label strips tags", "Alice: <i>Hello</i>", {{"Alice", "Hello"}}},
        {"bold label keeps tags", "**Alice:** <i>Hello</i>", {{"Alice", "<i>Hello</i>"}}},
        {"CR LF inside the cell", "Alice: a\r\nBob: b", {{"Alice", "a"}, {"Bob", "b"}}},
        {"blank lines", "\n  \nAlice: a\n\n", {{"Alice", "a"}}},
        {"a plain label under a bold one is speech",
         "**Alice:** Options\nPros: cheaper\n**Bob:** ok\nCarl: hi",
         {{"Alice", "Options"}, {"Alice", "Pros: cheaper"}, {"Bob", "ok"}, {"Bob", "Carl: hi"}}},
        {"speech keeps < and > that are no tags",
         "Ann: stay <200ms, uptime >99.9%",
         {{"Ann", "stay <200ms, uptime >99.9%"}}},
        {"names with a comma and a role",
         "Smith, John: hi\nBob (guest): yo",
         {{"Smith, John", "hi"}, {"Bob (guest)", "yo"}}},
    };
    for (const auto& c : cases) {
        // Quotes are doubled and the cell is wrapped in quotes below, so that its commas and line
        // feeds stay in one field. Without the wrapping "Smith, John: hi" would be cut at the
        // comma.
        std::string escaped;
        for (char ch : c.cell) {
            if (ch == '"') escaped += '"';
            escaped += ch;
        }
        auto meetings = T::parseCSVExport("Title,Transcript\nt,\"" + escaped + "\"\n");
        ASSERT_EQ(meetings.size(), 1u) << c.name;
        EXPECT_EQ(meetings[0].turns, c.turns) << c.name;
    }
}

TEST(TranscriptImportCSV, RowsWithoutSpeechAndSpeakersPerRow) {
    // Four data rows give two meetings. "short" has no transcript cell at all and must be skipped,
    // not read past its end, and the last row's speech stands in the second transcript column
    // while the first one, which is the one used, is empty.
    auto meetings = T::parseCSVExport(
        "Title,Transcript,Transcript 2\n"
        "a,Bob: one\n"
        "b,plain\n"
        "short\n"
        "c,,Ann: second column\n");
    ASSERT_EQ(meetings.size(), 2u);
    EXPECT_EQ(meetings[0].turns, (std::vector<Turn>{{"Bob", "one"}}));
    EXPECT_EQ(meetings[1].turns, (std::vector<Turn>{{"Speaker 1", "plain"}})) << "each row starts at Speaker 1";
    // Without a transcript column the result is an empty list; the parser does not throw.
    EXPECT_TRUE(T::parseCSVExport("Title,Notes\na,Ann: hi\n").empty());
    EXPECT_TRUE(T::parseCSVExport("").empty());
}

} // namespace
} // namespace ostrel
