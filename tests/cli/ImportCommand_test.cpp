// Tests of the import command through the built program in temporary
// folders: argument checks, report lines byte for byte, counts as JSON
// strings, a dry run that writes nothing and agrees with the real run, and
// a rerun that finds the earlier imports.
#include "OstrelCLI/ImportCommand.h"

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CLITestSupport.h"
#include "OstrelPlatform/UTF8.h"
#include "Unprivileged.h"

namespace {

using ostrel::testing::CLIHome;
using ostrel::testing::writeFile;
namespace fs = std::filesystem;

// Two cues by two speakers, which the reports below give as "vtt, 2 turns".
const char* const vtt =
    "WEBVTT\n\n00:00:01.000 --> 00:00:03.000\n<v Alice>Hello there.\n\n"
    "00:00:04.000 --> 00:00:06.000\n<v Bob>Hi Alice.\n";
const char* const srt = "1\n00:00:01,000 --> 00:00:02,000\nAlice: Morning.\n";
// Three meetings in one file, with 1 + 1 + 2 = 4 turns between them; the report line for
// multi.json gives that sum.
const char* const lifelogs =
    R"({"lifelogs": [)"
    R"({"title": "One", "startTime": "2026-12-04T09:00:00Z", "contents": [{"type": "blockquote", "content": "a", "speakerName": "Ann"}]},)"
    R"({"title": "Two", "startTime": "2026-12-04T10:00:00Z", "contents": [{"type": "blockquote", "content": "b", "speakerName": "Ann"}]},)"
    R"({"title": "Three", "startTime": "2026-12-04T11:00:00Z", "contents": [{"type": "blockquote", "content": "c", "speakerName": "Ann"}, {"type": "blockquote", "content": "d", "speakerName": "Bo"}]}]})";

// Report lines before the envelope, and the envelope's data.
struct Report {
    int status;
    std::string lines;
    nlohmann::json data;
};

// The program can be replaced because the permission test may have to run a copy of it that
// another account can reach.
Report importRun(const CLIHome& home, const std::vector<std::string>& arguments,
                 const std::string& program = ostrel::testing::cliBinary()) {
    auto run = ostrel::testing::runProgram(program, arguments, home.environment(), "", home.path(""));
    Report report{run.status, "", nullptr};
    // The envelope is printed over several lines, so its opening brace is followed by a newline;
    // what stands before the first such brace is the report.
    size_t brace = run.out.find("{\n");
    // Without an envelope the lines stay empty and data stays null. The status is already set, so
    // callers check it before they look into data.
    if (brace == std::string::npos) return report;
    report.lines = run.out.substr(0, brace);
    report.data = nlohmann::json::parse(run.out.substr(brace))["data"];
    return report;
}

std::vector<std::string> tree(const std::string& root) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) paths.push_back(entry.path().string());
    // The iterator's order is unspecified, so two listings of the same folder can be compared only
    // once sorted.
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(ImportCommand, RefusesBadArguments) {
    CLIHome home;
    // The source folder must exist, so that in the --folder rows it is the destination that is
    // found missing.
    fs::create_directories(home.home() + "/exports");
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
        std::string fix;
    };
    // The "~" is expected to be expanded by the program, as no shell stands between the test and
    // it: the messages show the full path of the test's home. The row with --dry-run checks that a
    // dry run refuses a missing destination just the same.
    const std::vector<Row> rows = {
        {{"import", "Downloads/meeting.vtt"},
         "Pass an absolute path, got 'Downloads/meeting.vtt'.",
         "For example: ostrel-cli import ~/Downloads/exports"},
        {{"import", ""}, "Pass an absolute path, got ''.", "For example: ostrel-cli import ~/Downloads/exports"},
        {{"import", "~/missing.vtt"}, "Not found: '" + home.home() + "/missing.vtt'.", "Check the path to the export."},
        {{"import", "~/exports", "--folder", "~/nowhere"},
         "Folder not found: '" + home.home() + "/nowhere'.",
         "Pass the absolute path of your transcripts folder."},
        {{"import", "~/exports", "--folder", "~/nowhere", "--dry-run"},
         "Folder not found: '" + home.home() + "/nowhere'.",
         "Pass the absolute path of your transcripts folder."},
    };
    for (const auto& row : rows) {
        // Run directly and not through importRun, which keeps only the envelope's data; a refusal
        // has its text under error.
        auto run = home.run(row.arguments);
        EXPECT_EQ(run.status, 4) << row.arguments[1];
        EXPECT_EQ(run.envelope()["error"]["message"], row.message);
        EXPECT_EQ(run.envelope()["error"]["fix"], row.fix);
    }
    // A folder with nothing to import is no error: exit 0, no report lines, and each count present
    // as "0".
    auto empty = importRun(home, {"import", "~/exports"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.lines, "");
    EXPECT_EQ(empty.data, nlohmann::json({{"path", home.home() + "/exports"},
                                          {"imported", "0"},
                                          {"skipped", "0"},
                                          {"refused", "0"},
                                          {"dry_run", "false"}}));
}

TEST(ImportCommand, ReportLinesDryRunAndRerun) {
    CLIHome home;
    std::string exports = home.home() + "/exports";
    writeFile(exports + "/b.vtt", vtt);
    writeFile(exports + "/a.srt", srt);
    writeFile(exports + "/sub/c.vtt", vtt);
    // This file and the three after it are valid exports that must yield no line at all: a hidden
    // file, and files in a hidden folder, in Memory and in .ostrel. The expected report leaves
    // them out, as it does image.png.
    writeFile(exports + "/.hidden.vtt", vtt);
    writeFile(exports + "/.cache/d.vtt", vtt);
    writeFile(exports + "/Memory/e.vtt", vtt);
    writeFile(exports + "/.ostrel/f.vtt", vtt);
    // A Markdown source already has the name its transcript would take, so the transcript becomes
    // "notes (imported).md" and the source is left alone.
    writeFile(exports + "/notes.md", "**Alice:** hello there\n**Bob:** hi\n");
    writeFile(exports + "/own.md", "---\ntitle: Own\nsource: Ostrel\n---\n\n**A:** hi\n");
    writeFile(exports + "/empty.vtt", "WEBVTT\n\n");
    writeFile(exports + "/list.txt", "milk\neggs\n");
    // Here the content is not UTF-8, while in the next odd file only the name is. The two are
    // refused with different reasons.
    writeFile(exports + "/bad.txt", "A: \xff\xfe hi\n");
    writeFile(exports + "/caf\xE9.vtt", vtt); // a Latin-1 file name
    writeFile(exports + "/multi.json", lifelogs);
    writeFile(exports + "/image.png", "not a candidate");

    // The order is that of the paths, not of the bare names shown: c.vtt comes last because it
    // lies in sub. The first two lines carry no VERB mark; the lambda below puts the verb in front
    // of them itself.
    const std::string body =
        "  a.srt  \u2192  a.md  (srt, 1 turns)\n"
        "  b.vtt  \u2192  b.md  (vtt, 2 turns)\n"
        "could not read  bad.txt  (not readable as text)\n"
        "could not read  caf\uFFFD.vtt  (the file name is not valid UTF-8)\n"
        "no speech in it  empty.vtt\n"
        "not a transcript  list.txt\n"
        "VERB  multi.json  \u2192  3 meetings  (limitless, 4 turns)\n"
        "    multi (1 of 3).md\n"
        "    multi (2 of 3).md\n"
        "    multi (3 of 3).md\n"
        "VERB  notes.md  \u2192  notes (imported).md  (markdown, 2 turns)\n"
        "already a Ostrel transcript  own.md\n"
        "VERB  c.vtt  \u2192  c.md  (vtt, 2 turns)\n";
    // One text serves both runs, which keeps them word for word alike apart from the verb. The
    // verb goes before the first line, is inserted before b.vtt, and replaces each VERB. The loop
    // ends because neither verb contains that mark.
    auto expected = [&](const std::string& verb) {
        std::string text = verb + body;
        text.replace(text.find("  b.vtt"), 0, verb);
        for (size_t at; (at = text.find("VERB")) != std::string::npos;) text.replace(at, 4, verb);
        return text;
    };

    // Paths only, taken over the whole home, so a file made or removed anywhere below it by the
    // dry run would show, hidden temporaries included.
    std::vector<std::string> before = tree(home.home());
    auto dry = importRun(home, {"import", exports, "--dry-run"});
    ASSERT_EQ(dry.status, 0);
    EXPECT_EQ(dry.lines, expected("would import"));
    // Seven imports: a.srt, b.vtt, the three meetings of multi.json, notes.md and c.vtt. One
    // skipped: own.md. Four refused: bad.txt, the file with the Latin-1 name, empty.vtt and
    // list.txt.
    EXPECT_EQ(dry.data,
              nlohmann::json(
                  {{"path", exports}, {"imported", "7"}, {"skipped", "1"}, {"refused", "4"}, {"dry_run", "true"}}));
    EXPECT_EQ(tree(home.home()), before) << "a dry run writes nothing";

    auto real = importRun(home, {"import", exports});
    EXPECT_EQ(real.lines, expected("imported"));
    EXPECT_EQ(real.data["imported"], "7");
    EXPECT_EQ(real.data["refused"], "4");
    EXPECT_EQ(real.data["dry_run"], "false");
    EXPECT_TRUE(fs::exists(exports + "/c.md")) << "a subfolder's source lands in the imported folder";
    EXPECT_TRUE(fs::exists(exports + "/multi (2 of 3).md"));
    EXPECT_EQ(ostrel::testing::readFile(exports + "/b.vtt"), vtt) << "sources are never modified";

    // Asked again as a single export after the real run. Both the dry run and the rerun must
    // recognise b.md as the earlier import instead of choosing a second name such as "b
    // (imported).md".
    auto again = importRun(home, {"import", exports + "/b.vtt", "--dry-run"});
    EXPECT_EQ(again.lines, "already imported  b.vtt  \u2192  b.md\n") << "the dry run sees the earlier import";
    auto rerun = importRun(home, {"import", exports + "/b.vtt"});
    EXPECT_EQ(rerun.lines, "already imported  b.vtt  \u2192  b.md\n");
    EXPECT_EQ(rerun.data["skipped"], "1");
    EXPECT_EQ(rerun.data["imported"], "0");
}

TEST(ImportCommand, DryRunNamesWhatTheRealRunWrites) {
    CLIHome home;
    std::string exports = home.home() + "/exports";
    std::string target = home.home() + "/transcripts";
    fs::create_directories(target);
    // Two sources with the same stem want the same transcript name. talk.srt sorts first and takes
    // talk.md, so talk.vtt must move on to another. In the dry run no file exists yet, so the run
    // has to remember the names it has already given out.
    writeFile(exports + "/talk.vtt", vtt);
    writeFile(exports + "/talk.srt", srt);
    // A valid export with an unusual extension. The folder import passes over it without a line;
    // it is read only when named directly, at the end of this test.
    writeFile(exports + "/single.data", vtt);

    auto dry = importRun(home, {"import", "~/exports", "--folder", "~/transcripts", "--dry-run"});
    auto real = importRun(home, {"import", "~/exports", "--folder", "~/transcripts"});
    ASSERT_EQ(real.status, 0);
    const std::string lines =
        "VERB  talk.srt  \u2192  talk.md  (srt, 1 turns)\n"
        "VERB  talk.vtt  \u2192  talk (imported 2).md  (vtt, 2 turns)\n";
    auto with = [&](std::string verb) {
        std::string text = lines;
        for (size_t at; (at = text.find("VERB")) != std::string::npos;) text.replace(at, 4, verb);
        return text;
    };
    EXPECT_EQ(dry.lines, with("would import"));
    EXPECT_EQ(real.lines, with("imported"));
    EXPECT_TRUE(fs::exists(target + "/talk (imported 2).md"));
    // With --folder the transcripts go only to the destination, none beside the source.
    EXPECT_FALSE(fs::exists(exports + "/talk.md"));

    // A --folder that names a file passes the existence test, but nothing
    // can be written into it: the dry run must say so as the real run does.
    writeFile(home.home() + "/a-file", "x");
    auto dryIntoFile = importRun(home, {"import", exports + "/talk.vtt", "--folder", "~/a-file", "--dry-run"});
    auto realIntoFile = importRun(home, {"import", exports + "/talk.vtt", "--folder", "~/a-file"});
    // rfind from position 0 tests only how the line starts. The reason in brackets is left open
    // here, but the next check holds the dry run to the very same text.
    EXPECT_EQ(realIntoFile.lines.rfind("could not read  talk.vtt  (", 0), 0u) << realIntoFile.lines;
    EXPECT_EQ(dryIntoFile.lines, realIntoFile.lines);
    EXPECT_EQ(dryIntoFile.data["refused"], "1");
    EXPECT_EQ(dryIntoFile.data["imported"], "0");

    // A file given directly is tried whatever its extension.
    auto single = importRun(home, {"import", exports + "/single.data", "--dry-run"});
    // The format is told by the content, since the extension says nothing, and the transcript's
    // name is the source's with its extension replaced.
    EXPECT_EQ(single.lines, "would import  single.data  \u2192  single.md  (vtt, 2 turns)\n");
}

} // namespace

TEST(ImportCommand, APathThatIsNotUTF8IsLookedUpByItsBytesAndShownRepaired) {
    CLIHome home;
    const std::string exports = home.home() + "/exports";
    writeFile(exports + "/bad\xffname.vtt", vtt);
    writeFile(home.home() + "/ex\xffports/call.vtt", vtt);
    // Repaired, this folder's name is the one above: only its place among
    // the arguments tells the two apart.
    fs::create_directories(home.home() + "/ex\xfeports");
    // The raw home is used to make and find files; the repaired one only for what the envelope
    // shows.
    const std::string repairedHome = ostrel::platform::text::repairUTF8(home.home());

    struct Row {
        std::vector<std::string> arguments;
        std::string lines;
        std::string path; // as the envelope shows it
        std::string imported, refused;
    };
    // The rows share one home and depend on their order. The first writes call.md into the \xfe
    // folder, so the next two find it there. The fifth names no destination and writes into the
    // \xff folder itself, so the last two also meet that transcript as a source and report it as
    // their own kind. In the third row the first --folder names a folder that does not exist, and
    // it must not be checked, since a later one replaces it.
    const Row rows[] = {
        {{"import", home.home() + "/ex\xffports", "--folder", home.home() + "/ex\xfeports"},
         "imported  call.vtt  \u2192  call.md  (vtt, 2 turns)\n",
         repairedHome + "/ex\uFFFDports",
         "1",
         "0"},
        {{"import", home.home() + "/ex\xffports", "--folder=" + home.home() + "/ex\xfeports"},
         "already imported  call.vtt  \u2192  call.md\n",
         repairedHome + "/ex\uFFFDports",
         "0",
         "0"},
        // Of an option given twice, the last counts.
        {{"import", home.home() + "/ex\xffports", "--folder", home.home() + "/ex\xfdports", "--folder",
          home.home() + "/ex\xfeports"},
         "already imported  call.vtt  \u2192  call.md\n",
         repairedHome + "/ex\uFFFDports",
         "0",
         "0"},
        // A single export gets the outcome a folder import gives its name.
        {{"import", exports + "/bad\xffname.vtt"},
         "could not read  bad\uFFFDname.vtt  (the file name is not valid UTF-8)\n",
         repairedHome + "/exports/bad\uFFFDname.vtt",
         "0",
         "1"},
        {{"import", home.home() + "/ex\xffports"},
         "imported  call.vtt  \u2192  call.md  (vtt, 2 turns)\n",
         repairedHome + "/ex\uFFFDports",
         "1",
         "0"},
        {{"import", exports + "/bad\xffname.vtt", "--folder=" + home.home() + "/ex\xffports"},
         "could not read  bad\uFFFDname.vtt  (the file name is not valid UTF-8)\n",
         repairedHome + "/exports/bad\uFFFDname.vtt",
         "0",
         "1"},
        // Another option's value that repairs like the path is not the path
        // (the folder now holds the transcript the row above wrote there).
        {{"import", "--db-path", home.home() + "/ex\xfeports", home.home() + "/ex\xffports"},
         "already a Ostrel transcript  call.md\nalready imported  call.vtt  \u2192  call.md\n",
         repairedHome + "/ex\uFFFDports",
         "0",
         "0"},
        {{"import", home.home() + "/ex\xffports", "--support-dir", home.home() + "/ex\xfeports"},
         "already a Ostrel transcript  call.md\nalready imported  call.vtt  \u2192  call.md\n",
         repairedHome + "/ex\uFFFDports",
         "0",
         "0"},
    };
    for (const Row& row : rows) {
        auto report = importRun(home, row.arguments);
        // An ASSERT, because a row that failed to run would leave out the files that the rows
        // after it expect.
        ASSERT_EQ(report.status, 0) << row.arguments[1];
        EXPECT_EQ(report.lines, row.lines);
        EXPECT_EQ(report.data["path"], row.path);
        EXPECT_EQ(report.data["imported"], row.imported);
        EXPECT_EQ(report.data["refused"], row.refused);
    }
    EXPECT_TRUE(fs::exists(home.home() + "/ex\xffports/call.md"));
    EXPECT_TRUE(fs::exists(home.home() + "/ex\xfeports/call.md"));
    // Exactly one file: the \xfe folder was also given as --db-path and --support-dir, and neither
    // use may leave anything in it.
    EXPECT_EQ(tree(home.home() + "/ex\xfeports"), std::vector<std::string>{home.home() + "/ex\xfeports/call.md"})
        << "nothing was imported from the other folder";

    // Still missing: the message shows the repaired path.
    auto missing = home.run({"import", exports + "/gone\xff.vtt"});
    EXPECT_EQ(missing.status, 4);
    // This searches the raw output and not the parsed envelope, so the slash stands there as JSON
    // escapes it, with a backslash in front.
    EXPECT_NE(missing.out.find("/exports\\/gone\uFFFD.vtt'."), std::string::npos) << missing.out;
}

namespace {

// Everything in a folder, hidden names included, with each file's text.
std::map<std::string, std::string> contents(const std::string& folder) {
    // Only the files directly in the folder are taken. Names and texts together let a test show
    // both that nothing was added and that what stayed was not altered.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename()] = ostrel::testing::readFile(entry.path());
    return files;
}

TEST(ImportCommand, OneFileOverTheFileSizeLimitFailsAloneAndTheRunGoesOn) {
    CLIHome home;
    const std::string exports = home.home() + "/exports";
    const std::string out = home.home() + "/transcripts";
    fs::create_directories(out);
    for (int i = 0; i < 30; ++i) writeFile(exports + "/call " + (i < 10 ? "0" : "") + std::to_string(i) + ".vtt", vtt);
    // About 250 KB of cues, so that its transcript is far over 64 KB.
    std::string large = "WEBVTT\n\n";
    for (int i = 0; large.size() < 250000; ++i)
        large += "00:00:01.000 --> 00:00:02.000\n<v Alice>Line " + std::to_string(i) + " of a long meeting.\n\n";
    writeFile(exports + "/long.vtt", large);

    // As a shell or a service would set it: a 64 KB file-size limit.
    auto limited = [&](std::vector<std::string> arguments) {
        // "limited" becomes $0, and "$@" is then the program with its arguments. exec replaces the
        // shell, so the limit carries over and the exit status is the program's own. Bash counts
        // this limit in units of 1024 bytes: 64 x 1024 = 65536. A write beyond it raises SIGXFSZ,
        // which by default ends the process.
        std::vector<std::string> command{"-c", "ulimit -f 64 && exec \"$@\"", "limited", ostrel::testing::cliBinary()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        auto run = ostrel::testing::runProgram("/bin/bash", command, home.environment(), "", home.path(""));
        Report report{run.status, "", nullptr};
        size_t brace = run.out.find("{\n");
        if (brace != std::string::npos) {
            report.lines = run.out.substr(0, brace);
            report.data = nlohmann::json::parse(run.out.substr(brace))["data"];
        }
        return report;
    };
    // The message names the final transcript and not any temporary name used on the way. The
    // reason is the system's own text for the error.
    const std::string refusal = "could not read  long.vtt  (Could not write '" + out + "/long.md': File too large)\n";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first run" : "rerun");
        auto report = limited({"import", exports, "--folder", out});
        ASSERT_EQ(report.status, 0) << "the limit must not end the run";
        EXPECT_NE(report.lines.find(refusal), std::string::npos) << report.lines;
        // First round: 30 small exports imported, one refused. Second round: the same 30 skipped
        // and the large one refused again, which shows that the failed attempt left nothing behind
        // that would pass for an earlier import.
        EXPECT_EQ(report.data["imported"], round == 0 ? "30" : "0");
        EXPECT_EQ(report.data["skipped"], round == 0 ? "0" : "30");
        EXPECT_EQ(report.data["refused"], "1");
        const auto written = contents(out);
        // contents lists hidden names as well, so a temporary starting with a dot would make this
        // 31.
        EXPECT_EQ(written.size(), 30u) << "no temporary and no part of the large transcript stays";
        EXPECT_EQ(written.count("long.md"), 0u);
    }
    // Without the limit the same file imports.
    EXPECT_EQ(importRun(home, {"import", exports + "/long.vtt", "--folder", out}).data["imported"], "1");
}

TEST(ImportCommand, ClearsOnlyTheTemporariesOfItsOwnWriterNeverTheUsersLookAlikes) {
    CLIHome home;
    const std::string downloads = home.home() + "/Downloads";
    // A process id that no live writer has: no import's own.
    const std::string pid = "2";
    struct Row {
        std::string name;
        bool ours; // a transcript temporary a killed import left, to be cleared
    };
    // The rows mark out the form exactly: a dot, a non-empty stem, ".md.staged-", a number other
    // than 0, a dash, and six letters or digits to the end. Each look-alike breaks one part or
    // more: "draft" has five characters and "draft22" seven, "fin_l2" has an underscore, ".MD" and
    // ".mdx" are other extensions, and one name lacks the leading dot. Loosening any part of the
    // match would delete a user's file.
    const std::vector<Row> rows = {
        {".call.md.staged-" + pid + "-aB3xYz", true},
        {".call (imported 2).md.staged-" + pid + "-Zz09aa", true},
        {".day (2 of 3).md.staged-123456-000000", true},
        // Another program's, or the user's own, that look alike.
        {".budget.xlsx.staged-2025-final2", false},
        {".thesis.tex.staged-2024-draft2", false},
        {".config.json.staged-" + pid + "-abcdef", false},
        {".call.MD.staged-" + pid + "-aB3xYz", false},
        {".call.mdx.staged-" + pid + "-aB3xYz", false},
        {".md.staged-" + pid + "-aB3xYz", false},
        {".call.md.staged-2024-draft", false},
        {".call.md.staged-2024-draft22", false},
        {".call.md.staged-draft2", false},
        {".call.md.staged-0-aB3xYz", false},
        {".call.md.staged-2024-fin_l2", false},
        {".call.md.staged-" + pid + "-aB3xYz.bak", false},
        {"call.md.staged-" + pid + "-aB3xYz", false},
        {".call.md.swp", false},
    };
    // Both forms write into Downloads: a single export without --folder puts its transcript beside
    // itself. So the clearing has to work in a folder that holds the user's other files.
    for (const bool folderImport : {false, true}) {
        SCOPED_TRACE(folderImport ? "folder import" : "single export without --folder");
        // The first pass leaves call.md and has cleared the temporaries, so the second starts from
        // an empty folder to meet the same conditions.
        fs::remove_all(downloads);
        for (const Row& row : rows) writeFile(downloads + "/" + row.name, "bytes of " + row.name);
        writeFile(downloads + "/call.vtt", vtt);
        auto report = importRun(home, {"import", folderImport ? downloads : downloads + "/call.vtt"});
        ASSERT_EQ(report.status, 0);
        EXPECT_EQ(report.data["imported"], "1");
        const auto left = contents(downloads);
        for (const Row& row : rows) {
            if (row.ours) {
                EXPECT_EQ(left.count(row.name), 0u) << row.name;
            } else {
                // Checks that the file is still there and also that its text is unchanged. Asking
                // count first keeps a missing name from throwing in at and hiding the rows that
                // follow.
                EXPECT_EQ(left.count(row.name) ? left.at(row.name) : "(gone)", "bytes of " + row.name) << row.name;
            }
        }
    }
}

TEST(ImportCommand, AFolderImportReadsNoLinkOutOfTheFolderButANamedExportIsRead) {
    // The words are unusual enough to search for in the transcripts, which is how the test tells
    // whether the target was read. Two speakers make the text pass as a Markdown transcript of 2
    // turns.
    const std::string secret = "**Alice:** the secret words are kept elsewhere\n**Bob:** noted\n";
    struct Row {
        const char* what;
        std::string link;   // below exports/
        // A relative target is resolved from the folder that holds the link, so "../secret" here
        // means the folder beside exports.
        std::string target; // what it points at, relative to the link
        bool named;         // the link itself is the export given
        std::string lines;  // the real run's report
        std::string imported, refused;
        bool holdsTarget; // a transcript then holds the target's text
    };
    // "exports-old" begins with the same letters as "exports", so comparing paths as plain text
    // would take it to be inside; whole path components have to agree. The target
    // kept/notes.transcript has an extension that a folder import passes over, so the one line
    // reported comes from the link. A linked folder is not entered and gets no line, while a link
    // named as the export itself is followed.
    const std::vector<Row> rows = {
        {"a file link out of the folder", "meeting-notes.md", "../secret/notes.md", false,
         "could not read  meeting-notes.md  (a link to a file outside the imported folder)\n", "0", "1", false},
        {"a file link into a folder beside it that shares its name's start", "beside.md", "../exports-old/notes.md",
         false, "could not read  beside.md  (a link to a file outside the imported folder)\n", "0", "1", false},
        {"a file link inside the folder", "meeting-notes.md", "kept/notes.transcript", false,
         "imported  meeting-notes.md  \u2192  meeting-notes (imported).md  (markdown, 2 turns)\n", "1", "0", true},
        {"a linked folder", "linked", "../secret", false, "", "0", "0", false},
        {"a link out of the folder named as the single export", "meeting-notes.md", "../secret/notes.md", true,
         "imported  meeting-notes.md  \u2192  meeting-notes (imported).md  (markdown, 2 turns)\n", "1", "0", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row has a home of its own, because several use the same link name with different
        // targets and expect an empty destination.
        CLIHome home;
        const std::string exports = home.home() + "/exports";
        const std::string out = home.home() + "/transcripts";
        fs::create_directories(out);
        writeFile(home.home() + "/secret/notes.md", secret);
        writeFile(home.home() + "/exports-old/notes.md", secret);
        writeFile(exports + "/kept/notes.transcript", secret);
        fs::create_symlink(row.target, exports + "/" + row.link);
        const std::string given = row.named ? exports + "/" + row.link : exports;

        auto dry = importRun(home, {"import", given, "--folder", out, "--dry-run"});
        auto real = importRun(home, {"import", given, "--folder", out});
        ASSERT_EQ(real.status, 0);
        // Only the verb differs between the two runs, and each row yields one line at most, so
        // replacing the 8 letters of "imported" at the start is enough. Refusals must read the
        // same in both.
        std::string dryLines = row.lines;
        if (dryLines.rfind("imported", 0) == 0) dryLines.replace(0, 8, "would import");
        EXPECT_EQ(dry.lines, dryLines);
        EXPECT_EQ(real.lines, row.lines);
        for (const auto* report : {&dry, &real}) {
            EXPECT_EQ(report->data["imported"], row.imported);
            EXPECT_EQ(report->data["refused"], row.refused);
        }
        bool holds = false;
        for (const auto& [name, text] : contents(out))
            holds = holds || text.find("the secret words") != std::string::npos;
        // The report could claim a refusal while the text was copied all the same, so the
        // transcripts themselves are searched.
        EXPECT_EQ(holds, row.holdsTarget);
    }
}

} // namespace

namespace {

// ~/Documents/Ostrel is a link to a synced folder: "Ostrel/../exports" is the
// synced folder's neighbour to the kernel (and to ls), but ~/Documents/exports
// to the text with its ".." dropped.
TEST(ImportCommand, AFolderIsTheOneTheKernelFindsForItsParentSteps) {
    CLIHome home;
    const std::string h = home.home();
    fs::create_directories(h + "/sync/Ostrel");
    fs::create_directories(h + "/Documents");
    // To the kernel, ".." after this link is the parent of what it points at: Documents/Ostrel/..
    // is sync, not Documents.
    fs::create_directory_symlink(h + "/sync/Ostrel", h + "/Documents/Ostrel");
    writeFile(h + "/sync/exports/call.vtt", vtt);
    // This lies where the path leads if "Ostrel/.." is simply struck out of the text. Importing it
    // would report decoy.vtt in place of call.vtt.
    writeFile(h + "/Documents/exports/decoy.vtt", vtt);
    fs::create_directories(h + "/plain");
    struct Row {
        const char* what;
        std::string path;
        std::string found; // where the export and its transcript lie
    };
    // All three spellings must end at the same folder. The second row has a ".." with no link
    // before it, where the kernel and the plain text agree.
    for (const Row& row : {Row{"a link then \"..\"", h + "/Documents/Ostrel/../exports", h + "/sync/exports"},
                           Row{"\"..\" alone", h + "/plain/../sync/exports", h + "/sync/exports"},
                           Row{"plain", h + "/sync/exports", h + "/sync/exports"}}) {
        for (bool dryRun : {true, false}) {
            std::vector<std::string> arguments{"import", row.path};
            if (dryRun) arguments.push_back("--dry-run");
            auto report = importRun(home, arguments);
            ASSERT_EQ(report.status, 0) << row.what;
            EXPECT_EQ(report.lines, std::string(dryRun ? "would import" : "imported") +
                                        "  call.vtt  \u2192  call.md  (vtt, 2 turns)\n")
                << row.what << (dryRun ? ", dry run" : "");
            EXPECT_EQ(report.data["imported"], "1") << row.what;
            EXPECT_EQ(fs::exists(row.found + "/call.md"), !dryRun) << row.what;
            EXPECT_EQ(tree(h + "/Documents/exports"), std::vector<std::string>{h + "/Documents/exports/decoy.vtt"})
                << row.what << ": the lexical folder is neither read nor written";
            // Removed after each real run; otherwise the next row would find call.vtt already
            // imported and report it as skipped.
            if (!dryRun) fs::remove(row.found + "/call.md");
        }
    }
}

// The built program where the account "nobody" can run it, every folder on
// its path open to others; else a copy in a folder that is (a checkout in a
// private folder), kept in `holder`.
std::string programOthersCanRun(const ostrel::testing::TempDir& holder) {
    const fs::path built = ostrel::testing::cliBinary();
    bool open = true;
    // Climbs from the program to the root and stops at the first step others cannot pass; on a
    // folder the execute bit is leave to go through it. The root is its own parent, so the loop
    // needs the break there to end.
    for (fs::path at = built; open; at = at.parent_path()) {
        struct stat st {};
        open = ::stat(at.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) != 0;
        if (at == at.root_path()) break;
    }
    if (open) return built;
    const std::string copy = holder / "ostrel-cli";
    fs::copy_file(built, copy);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    // Others may pass through the folder to the copy but not list it, which is all that running
    // the program needs.
    fs::permissions(holder.path(), fs::perms::owner_all | fs::perms::others_exec);
    return copy;
}

// What says nothing otherwise: a folder that cannot be listed, a sub-folder
// the walk cannot open, and a destination the user cannot write to, which
// the dry run must refuse as the real run does. As root, where permission
// bits stop nothing, it runs as nobody in a home of its own.
TEST(ImportCommand, UnreadableFoldersAndUnwritableDestinationsEachGetAnOutcome) {
    const ostrel::testing::TempDir holder;
    // Settled before the checks start, since as nobody the copy could not be made out of a private
    // folder. holder is declared first and outlives the runs, so the copy stays in place until the
    // test ends.
    const std::string program = programOthersCanRun(holder);
    const std::string skipped = ostrel::testing::runWherePermissionsBind([&program](const ostrel::testing::TempDir&) {
        // The home is made in here, by the account that the checks run as, so that the permissions
        // set below bind its owner.
        CLIHome home;
        const std::string h = home.home();
        writeFile(h + "/locked/call.vtt", vtt);
        writeFile(h + "/tree/a.vtt", vtt);
        writeFile(h + "/tree/shut/b.vtt", vtt);
        fs::create_directories(h + "/readonly");
        fs::create_directories(h + "/out");
        // Write and execute without read: the folder can be passed through, but its names cannot
        // be listed.
        fs::permissions(h + "/locked", fs::perms::owner_write | fs::perms::owner_exec);
        fs::permissions(h + "/tree/shut", fs::perms::owner_write | fs::perms::owner_exec);
        // Here it is the other way round: the folder can be listed and entered, but nothing can be
        // created in it.
        fs::permissions(h + "/readonly", fs::perms::owner_read | fs::perms::owner_exec);
        struct Row {
            const char* what;
            std::vector<std::string> arguments;
            std::string lines;
        };
        // Each trouble becomes a report line while the exit status stays 0, and a.vtt is imported
        // although its neighbour folder is shut. The last two rows expect the same text, so the
        // dry run has to find out that it could not write without leaving a file.
        const Row rows[] = {
            {"a folder that cannot be listed",
             {"import", h + "/locked"},
             "could not read  locked  (Permission denied)\n"},
            {"a sub-folder the walk cannot open",
             {"import", h + "/tree", "--folder", h + "/out"},
             "imported  a.vtt  \u2192  a.md  (vtt, 2 turns)\ncould not read  shut  (Permission denied)\n"},
            {"a dry run into a folder it cannot write",
             {"import", h + "/tree/a.vtt", "--folder", h + "/readonly", "--dry-run"},
             "could not read  a.vtt  (Could not write '" + h + "/readonly/a.md': Permission denied)\n"},
            {"the real run into that folder",
             {"import", h + "/tree/a.vtt", "--folder", h + "/readonly"},
             "could not read  a.vtt  (Could not write '" + h + "/readonly/a.md': Permission denied)\n"},
        };
        for (const Row& row : rows) {
            auto report = importRun(home, row.arguments, program);
            // EXPECT and not ASSERT: an early return from this lambda would jump over the lines
            // that open the folders again.
            EXPECT_EQ(report.status, 0) << row.what;
            EXPECT_EQ(report.lines, row.lines) << row.what;
        }
        // The folders are opened again because removing a home means listing what is in it, which
        // the bits set above forbid.
        fs::permissions(h + "/locked", fs::perms::owner_all);
        fs::permissions(h + "/tree/shut", fs::perms::owner_all);
        fs::permissions(h + "/readonly", fs::perms::owner_all);
    });
    // A non-empty answer is the reason why the checks were not run, and the test is then reported
    // as skipped, not as passed.
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

} // namespace
