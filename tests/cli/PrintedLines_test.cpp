// The text lines commands print for people and agents hold each name, title
// and path on one line with its control characters neutralised; the
// envelopes after them carry the values themselves.
#include <filesystem>

#include <gtest/gtest.h>

#include "CLITestSupport.h"
#include "OstrelCLI/CommandIO.h"
#include "OstrelCLI/ImportCommand.h"
#include "OstrelCLI/MovesCommand.h"

namespace {

using ostrel::printedField;
using ostrel::testing::CLIHome;
using ostrel::testing::writeFile;

// Checks the cleaning of printed text at two levels: printedField alone against a table of raw and
// printed strings, then the finished lines of moves, import, tidy-txt and answer. Move and import
// lines come from direct calls, while the other two commands run through CLIHome and print their
// lines ahead of a JSON envelope. Those outputs are cut at the length of the expected lines, so
// the remainder has to parse as JSON by itself.
TEST(PrintedLines, AFieldIsOneLineWithoutControls) {
    struct Case {
        const char* name;
        std::string value;
        std::string printed;
    };
    // A line break turns into one blank and CR LF counts as one break, while other controls turn
    // into U+FFFD. The row with a NUL passes its length, 7, because a plain literal would end at
    // the NUL. Its last two bytes, C2 9B, encode one C1 control, so seven bytes print as six
    // characters.
    const Case cases[] = {
        {"plain text stays", "Weekly sync \u00e9", "Weekly sync \u00e9"},
        {"line feeds, CR LF and tabs are blanks", "a\nb\r\nc\rd\te", "a b c d e"},
        {"Unicode line breaks are blanks",
         "a\u0085b\u2028c\u2029d\x0b"
         "e\x0c"
         "f",
         "a b c d e f"},
        {"an escape sequence is no sequence", "red\x1b[31m!", "red\uFFFD[31m!"},
        {"other controls, DEL and C1 controls", std::string("a\0b\x07\x7f\xc2\x9b", 7), "a\uFFFDb\uFFFD\uFFFD\uFFFD"},
        {"bytes that are not UTF-8 are repaired",
         "a\xff"
         "b",
         "a\uFFFDb"},
    };
    for (const Case& c : cases) EXPECT_EQ(printedField(c.value), c.printed) << c.name;
}

// One row per command that prints lines.
TEST(PrintedLines, EveryCommandsLinesStayWhole) {
    // moves: a sidecar's title, meeting and ids.
    ostrel::MoveRow row;
    row.id = "mv-1";
    row.kind = "email";
    row.stance = "ask";
    row.state = "open";
    // The text after the line feed copies the layout of a move row, so a break that got through
    // would print as a second, believable move.
    row.title = "Send the deck\nmv-2  email/ask  open  forged\x1b]0;title\x07";
    row.commitmentIds = {"c-1\n"};
    row.meeting = "Sync\r\nnext";
    const std::string line = row.line();
    EXPECT_EQ(line.find_first_of("\n\r\x1b\x07"), std::string::npos) << line;
    EXPECT_EQ(line,
              "mv-1  email/ask  open  Send the deck mv-2  email/ask  open  forged\uFFFD]0;title\uFFFD  [c-1 ]  "
              "Sync next");

    // import: the export's name and the transcripts it became.
    using Runner = ostrel::TranscriptImportRunner;
    // Only the last path component is printed, so the line feed sits in the file name and not in a
    // folder name.
    const Runner::FileOutcome one{
        "/in/call\nimported  x.vtt",
        Runner::Outcome::imported("/out/call\nx.md", ostrel::TranscriptImport::Format::webVTT, 2)};
    EXPECT_EQ(ostrel::ImportCommand::reportLines(one, false),
              "imported  call imported  x.vtt  \u2192  call x.md  (vtt, 2 turns)\n");
    // The outcome with several transcripts prints a count and then one indented line per file; the
    // true passed below turns "imported" into "would import".
    const Runner::FileOutcome many{
        "/in/all\x1b[2J.json",
        Runner::Outcome::importedMany({"/out/a\nb.md", "/out/c.md"}, ostrel::TranscriptImport::Format::genericJSON, 3)};
    EXPECT_EQ(ostrel::ImportCommand::reportLines(many, true),
              "would import  all\uFFFD[2J.json  \u2192  2 meetings  (json, 3 turns)\n    a b.md\n    c.md\n");

    // tidy-txt: a twin's name.
    CLIHome home;
    const std::string root = home.home() + "/Documents/Ostrel";
    writeFile(root + "/tw\nin.md", "x");
    writeFile(root + "/tw\nin.txt", "source: Ostrel\n");
    auto plan = home.run({"tidy-txt", "--folder", root});
    ASSERT_EQ(plan.status, 0) << plan.err;
    const std::string planned = root + "/tw in.txt\n";
    // Has to stop the test on failure: the next line cuts at the same length, and substr throws
    // when the output is shorter than that.
    ASSERT_EQ(plan.out.substr(0, planned.size()), planned);
    EXPECT_EQ(nlohmann::json::parse(plan.out.substr(planned.size()))["data"]["planned"], "1");

    // answer: a skill ask's meeting titles.
    const std::string folder = home.path("transcripts");
    writeFile(folder + "/2026-12-08-sync.md",
              "---\ntitle: Sync \x1b[31mred\ndate: 2026-12-08\nparticipants:\n"
              "  - Hannah Cole\nsource: Ostrel\n---\n\n## Transcript\n\n"
              "**Hannah Cole:** Hello.\n");
    const std::string support = home.path("support");
    writeFile(support + "/config.json",
              nlohmann::json({{"output_folder_display_path", folder}, {"user_name", "Hannah Cole"}}).dump());
    auto ask = home.run({"answer", "/prep my last meeting", "--support-dir", support, "--now", "2026-12-10"});
    ASSERT_EQ(ask.status, 0) << ask.err;
    const std::string lines =
        "/prep  the ask names what to read\n2026-12-08  Sync \uFFFD[31mred  " + folder + "/2026-12-08-sync.md\n";
    ASSERT_EQ(ask.out.substr(0, lines.size()), lines) << ask.out;
    // The envelope holds the title as the transcript does.
    EXPECT_EQ(nlohmann::json::parse(ask.out.substr(lines.size()))["data"]["meetings"][0]["title"], "Sync \x1b[31mred");
}

} // namespace
