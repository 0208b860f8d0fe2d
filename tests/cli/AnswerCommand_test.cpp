// Tests of answer through the built program over the example transcripts and
// small fixture folders, and of the folder resolution and scan it shares with
// key simulate.
#include "OstrelCLI/AnswerCommand.h"

#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "CLITestSupport.h"
#include "OstrelCLI/AnswerFolderResolver.h"

namespace {

using ostrel::AnswerFolderResolver;
using ostrel::testing::CLIHome;
using ostrel::testing::writeFile;
namespace fs = std::filesystem;

// Runs the command-line program in a temporary home for the answer tests, and calls
// AnswerFolderResolver directly for the folder and scan tests. A run usually goes the same way:
// transcripts are written to a folder, a config.json in the support directory names that folder,
// the program is asked with a fixed day, and the JSON envelope it prints is compared. The resolver
// tests cover the steps underneath, from the config value to a path and from the path to an
// ordered list of transcripts.
std::string examples() { return ostrel::testing::sourceDir() + "/examples/transcripts"; }

// A support directory whose config.json points at `folder` for "Hannah Cole".
std::string supportFor(const CLIHome& home, const std::string& folder) {
    // The path is the same for every call with one home, so a second call replaces the config of
    // the first.
    std::string support = home.path("support");
    // The JSON library does the escaping, so any folder name is written correctly, even one with a
    // NUL in it.
    writeFile(support + "/config.json",
              nlohmann::json({{"output_folder_display_path", folder}, {"user_name", "Hannah Cole"}}).dump());
    return support;
}

// A transcript with the front matter and the source line that mark it as the program's own. The
// body is spoken by the configured user, so a commitment or decision in it counts as theirs to
// look up.
std::string transcript(const std::string& title, const std::string& date, const std::string& body,
                       const std::string& startedAt = "") {
    std::string text = "---\ntitle: " + title + "\ndate: " + date + "\n";
    // Most transcripts here have a date only; a start time is written just where the order within
    // one day matters.
    if (!startedAt.empty()) text += "started_at: " + startedAt + "\n";
    return text + "participants:\n  - Hannah Cole\nsource: Ostrel\n---\n\n## Transcript\n\n**Hannah Cole:** " + body +
           "\n";
}

// Each row has two things wrong, or a wrong thing and a later one, so the error that comes back
// shows which check runs first.
TEST(AnswerCommand, FailuresComeInOrderWithTheirTexts) {
    CLIHome home;
    // A plain file stands where the transcripts folder should be, and it is reported as not found.
    std::string file = home.path("not-a-folder");
    writeFile(file, "x");
    std::string support = supportFor(home, file);
    struct Row {
        std::vector<std::string> arguments;
        int status;
        std::string code, message, fix;
    };
    // The first row is blank and also names a missing support directory, yet the question is
    // reported. The second has a bad folder and a bad date, and the folder is reported.
    const std::vector<Row> rows = {
        {{"answer", "  \n ", "--support-dir", home.path("nowhere")},
         4,
         "invalid_input",
         "The question is empty.",
         R"(ostrel-cli answer "what did we decide about pricing")"},
        {{"answer", "pricing", "--support-dir", support, "--now", "21/08/2026"},
         3,
         "not_found",
         "Transcript folder not found at " + file + ".",
         "Record a meeting in Ostrel, set output_folder_display_path in " + support +
             "/config.json to your transcripts folder, or pass --support-dir to point at the right data directory."},
    };
    for (const auto& row : rows) {
        auto run = home.run(row.arguments);
        ASSERT_EQ(run.status, row.status) << row.message << run.err;
        EXPECT_EQ(run.err, "");
        auto error = run.envelope()["error"];
        // The whole object is compared, so an added or renamed key fails as well as a changed
        // text.
        EXPECT_EQ(error, nlohmann::json({{"code", row.code}, {"message", row.message}, {"fix", row.fix}}));
    }
    // The same bad date, now with a folder that exists, gets as far as the date check.
    auto badNow = home.run({"answer", "pricing", "--support-dir", supportFor(home, examples()), "--now", "21/08/2026"});
    EXPECT_EQ(badNow.status, 4);
    EXPECT_EQ(badNow.envelope()["error"], nlohmann::json({{"code", "invalid_input"},
                                                          {"message", "--now must be YYYY-MM-DD, got 21/08/2026."},
                                                          {"fix", "ostrel-cli answer \"\u2026\" --now 2026-08-21"}}));
    // The length 3 is needed: without it the string would end at the NUL and the path would be the
    // good examples folder.
    auto nulPath =
        home.run({"answer", "pricing", "--support-dir", supportFor(home, examples() + std::string("\0/x", 3))});
    EXPECT_EQ(nulPath.status, 3) << "an escaped NUL in the configured folder counts as missing";
    // Leaving the question out is a usage error with status 64 and nothing on standard output,
    // unlike a blank one, which gets an envelope and status 4.
    auto noQuestion = home.run({"answer"});
    EXPECT_EQ(noQuestion.status, 64);
    EXPECT_EQ(noQuestion.out, "");
}

TEST(AnswerCommand, PlainAsksOverTheExamples) {
    CLIHome home;
    std::string support = supportFor(home, examples());
    // Fixes the day and the time zone so that windows and dates come out the same on any machine,
    // and checks what each successful ask has in common.
    auto ask = [&](const std::string& question, std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"answer", question, "--support-dir", support, "--now", "2026-11-20"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto run = home.run(arguments, "", {{"TZ", "UTC"}});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.substr(0, 1), "{") << "a plain ask prints the envelope alone";
        return run;
    };

    auto decisions = ask("what did we decide about pricing");
    auto data = decisions.envelope()["data"];
    EXPECT_EQ(decisions.envelope()["command"], "ostrel-cli answer");
    EXPECT_EQ(data["intent"], "decisions");
    EXPECT_EQ(data["shape"], "timeline");
    // Both ends count: 22 to 31 October is 10 days and 1 to 20 November is 20, which makes 30.
    EXPECT_EQ(data["window"], nlohmann::json({{"from", "2026-10-22"}, {"to", "2026-11-20"}, {"days", 30}}));
    // Scanned counts the transcripts looked at, matched those that answer the question, so two of
    // three remain.
    EXPECT_EQ(data["scannedCount"], 3);
    EXPECT_EQ(data["totalMatched"], 2);
    EXPECT_EQ(data["sources"][0]["path"], examples() + "/2026-11-10-pricing-decision.md");
    EXPECT_EQ(data["sources"][0]["title"], "Pricing Decision: Pro and Team Plans");
    EXPECT_EQ(data["schemaVersion"], 2);
    EXPECT_TRUE(data.contains("floor"));
    EXPECT_FALSE(data.contains("note"));
    EXPECT_FALSE(data.contains("horizonDays"));
    // For a plain ask neither flag may change the data.
    EXPECT_EQ(ask("what did we decide about pricing", {"--json"}).envelope()["data"], data);
    EXPECT_EQ(ask("what did we decide about pricing", {"--no-synthesis"}).envelope()["data"], data);

    // This question leaves no keywords to search for, so the meetings are listed newest first with
    // a match count of 0 and no snippets.
    auto commitments = ask("what did I commit to").envelope()["data"];
    EXPECT_EQ(commitments["intent"], "myCommitments");
    EXPECT_EQ(commitments["totalMatched"], 2);
    ASSERT_EQ(commitments["sources"].size(), 2u);
    EXPECT_EQ(commitments["sources"][0]["date"], "2026-11-17");
    EXPECT_EQ(commitments["sources"][1]["date"], "2026-11-10");
    for (const auto& source : commitments["sources"]) {
        EXPECT_EQ(source["matchedKeywords"], 0);
        EXPECT_EQ(source["snippets"], nlohmann::json::array());
    }
    EXPECT_TRUE(commitments.contains("floor"));

    // With no source found the data carries a note and leaves out both the window and the floor.
    auto nothing = ask("launch readiness").envelope()["data"];
    EXPECT_EQ(nothing["sources"], nlohmann::json::array());
    EXPECT_EQ(nothing["note"], ostrel::AnswerCommand::noSourceNote);
    EXPECT_FALSE(nothing.contains("window"));
    EXPECT_FALSE(nothing.contains("floor"));

    // A limit of 0 still gives one source, and the matched total is counted before the limit is
    // applied.
    auto limited = ask("what did we decide about pricing", {"--limit=0"}).envelope()["data"];
    EXPECT_EQ(limited["sources"].size(), 1u);
    EXPECT_EQ(limited["totalMatched"], 2);
}

TEST(AnswerCommand, ProseAsksCarryTheirNote) {
    CLIHome home;
    std::string folder = home.path("t");
    // Both words of the question stand in the body, and nothing in it asks for decisions or
    // commitments, so the answer takes the prose shape.
    writeFile(folder + "/a.md", transcript("Pricing", "2026-11-19", "The pricing page goes live."));
    auto run = home.run({"answer", "pricing page", "--support-dir", supportFor(home, folder), "--now", "2026-11-20"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto data = run.envelope()["data"];
    EXPECT_EQ(data["shape"], "prose");
    EXPECT_EQ(data["note"], ostrel::AnswerCommand::proseNote);
    // The prose note and the floor do not come together here; the timeline answers above have the
    // floor and no note.
    EXPECT_FALSE(data.contains("floor"));
    EXPECT_EQ(data["sources"].size(), 1u);
}

TEST(AnswerCommand, LastWeekStartsOnTheFirstDayOfTheUsersRegion) {
    // Asked on Wednesday 2026-12-16: a Sunday-first week reaches back to
    // Sunday the 6th, a Monday-first one to Sunday the 13th.
    CLIHome home;
    std::string folder = home.path("t");
    // The two Sundays lie in different weeks under each rule. Sunday-first, last week is the 6th
    // to the 12th; Monday-first, it is the 7th to the 13th. So each region finds exactly one of
    // them.
    writeFile(folder + "/a.md", transcript("Early pricing", "2026-12-06", "We decided the pricing tiers."));
    writeFile(folder + "/b.md", transcript("Late pricing", "2026-12-13", "We decided the pricing page."));
    std::string support = supportFor(home, folder);
    struct Row {
        std::map<std::string, std::string> environment;
        std::string title;
    };
    // The empty LC_ALL is passed over and LANG decides, LC_TIME wins over LANG, and with C or with
    // nothing set the week starts on Sunday.
    const std::vector<Row> rows = {
        {{{"LANG", "de_DE.UTF-8"}}, "Late pricing"},
        {{{"LANG", "en_GB.UTF-8"}, {"LC_ALL", ""}}, "Late pricing"},
        {{{"LANG", "en_US.UTF-8"}}, "Early pricing"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_TIME", "C"}}, "Early pricing"},
        {{}, "Early pricing"},
    };
    for (const Row& row : rows) {
        // The row is constant, so the time zone goes into a copy; without it the machine's own
        // zone could shift the days.
        auto environment = row.environment;
        environment["TZ"] = "UTC";
        auto run = home.run(
            {"answer", "what did we decide about pricing last week", "--support-dir", support, "--now", "2026-12-16"},
            "", environment);
        ASSERT_EQ(run.status, 0) << run.err;
        auto sources = run.envelope()["data"]["sources"];
        // Also fails if both meetings come back, which would mean the window is too wide.
        ASSERT_EQ(sources.size(), 1u) << sources.dump();
        EXPECT_EQ(sources[0]["title"], row.title) << nlohmann::json(row.environment).dump();
    }
}

TEST(AnswerCommand, SkillAsksPrintTheirLinesBeforeTheEnvelope) {
    CLIHome home;
    std::string support = supportFor(home, examples());
    auto run = home.run({"answer", " /prep my last 2 meetings ", "--support-dir", support, "--now", "2026-12-10"});
    ASSERT_EQ(run.status, 0) << run.err;
    // First the skill and how its meetings were chosen, then one line for each meeting, newest
    // first: date, title and path with two spaces between them.
    std::string lines =
        "/prep  the ask names what to read\n"
        "2026-12-08  Weekly Product Sync  " +
        examples() +
        "/2026-12-08-weekly-product-sync.md\n"
        "2026-12-01  Q1 2027 Planning Session  " +
        examples() + "/2026-12-01-q1-planning-session.md\n";
    // Must hold before the rest is cut off, since substr throws when the output is shorter than
    // the expected lines.
    ASSERT_EQ(run.out.substr(0, lines.size()), lines);
    auto envelope = nlohmann::json::parse(run.out.substr(lines.size()));
    auto data = envelope["data"];
    EXPECT_EQ(envelope["command"], "ostrel-cli answer");
    // The spaces typed around the question are gone here, and the request is what follows the
    // skill's name.
    EXPECT_EQ(data["question"], "/prep my last 2 meetings");
    EXPECT_EQ(data["skill"], "prep");
    EXPECT_EQ(data["request"], "my last 2 meetings");
    EXPECT_EQ(data["place"], "recent");
    EXPECT_EQ(data["named"], true);
    EXPECT_EQ(data["count"], 2);
    EXPECT_EQ(data["meetings"][0], nlohmann::json({{"path", examples() + "/2026-12-08-weekly-product-sync.md"},
                                                   {"title", "Weekly Product Sync"},
                                                   {"date", "2026-12-08"}}));
    // Skill answers number their schema apart from plain ones, which carry 2.
    EXPECT_EQ(data["schemaVersion"], 1);

    // Typed without the outer spaces, yet the data is equal, because the question is trimmed
    // before it is stored.
    auto quiet =
        home.run({"answer", "/prep my last 2 meetings", "--support-dir", support, "--now", "2026-12-10", "--json"});
    EXPECT_EQ(quiet.envelope()["data"], data) << "--json: the envelope alone";

    auto unknown = home.run({"answer", "/prep my last 3 standups", "--support-dir", support});
    EXPECT_EQ(unknown.out.substr(0, unknown.out.find('{')),
              "/prep  the ask names what to read\nNo meetings on file match standups.\n")
        << "the said-back line stands in for the empty list";
    // The word that matched nothing is also given in the data, apart from the printed line.
    EXPECT_EQ(nlohmann::json::parse(unknown.out.substr(unknown.out.find('{')))["data"]["unmatched"],
              nlohmann::json({"standups"}));

    // The folder exists but holds nothing, which is an answer with its own line and not the error
    // for a missing folder.
    std::string empty = home.path("empty");
    fs::create_directories(empty);
    auto none = home.run({"answer", "/recap", "--support-dir", supportFor(home, empty)});
    EXPECT_EQ(none.out.substr(0, none.out.find('{')), "/recap  where you are decides\nno meetings on file to read\n");

    // A slash followed by a space or a hyphen names no skill, so the text is asked as a plain
    // question and the data has the plain schema.
    for (const std::string plain : {"/ x", "/-x y"}) {
        auto road = home.run({"answer", plain, "--support-dir", support});
        EXPECT_EQ(road.status, 0);
        EXPECT_FALSE(road.envelope()["data"].contains("skill")) << plain;
        EXPECT_EQ(road.envelope()["data"]["schemaVersion"], 2) << plain;
    }
}

TEST(AnswerFolderResolver, ReadsConfigKeysWithTheirDefaultsAndTrims) {
    ostrel::testing::TempDir dir;
    std::string home = dir / "home";
    // The resolver runs inside the test process, so HOME is set there too, and the default folder
    // below is built from it.
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    std::string support = dir / "support";
    // An empty optional for the user means the key is absent, while an empty string means it is
    // there but blank.
    struct Row {
        std::string config; // "" writes no file
        std::string folder;
        std::string memory;
        std::optional<std::string> user;
    };
    const std::string fallback = home + "/Documents/Ostrel";
    // A value of the wrong type, a blank one or a file that is not a JSON object falls back to the
    // default. Folder values lose line ends as well as spaces, but the user name loses only spaces
    // and tabs, so " Ana\n " keeps its line end. Only "~" alone or "~/" means the home folder;
    // "~bob/x" is taken as a relative path under the current folder.
    const std::vector<Row> rows = {
        {"", fallback, "Memory", std::nullopt},
        {"[1, 2]", fallback, "Memory", std::nullopt},
        {"not json", fallback, "Memory", std::nullopt},
        {R"({"output_folder_display_path": 7, "engine_folder_name": "", "user_name": ""})", fallback, "Memory", ""},
        {R"({"output_folder_display_path": "   ", "engine_folder_name": "  Brain \n", "user_name": " Ana\n "})",
         fallback, "Brain", "Ana\n"},
        {R"({"output_folder_display_path": " ~/My Notes/ \n"})", home + "/My Notes", "Memory", std::nullopt},
        {R"({"output_folder_display_path": "~"})", home, "Memory", std::nullopt},
        {R"({"output_folder_display_path": "~bob/x"})", fs::current_path().string() + "/~bob/x", "Memory",
         std::nullopt},
        {R"({"output_folder_display_path": "rel/x", "user_name": "\t"})", fs::current_path().string() + "/rel/x",
         "Memory", ""},
    };
    for (const auto& row : rows) {
        // Starts each row from an empty support directory, so a row that writes no file cannot
        // read the config of another.
        fs::remove_all(support);
        fs::create_directories(support);
        if (!row.config.empty()) writeFile(support + "/config.json", row.config);
        EXPECT_EQ(AnswerFolderResolver::resolve(support), row.folder) << row.config;
        EXPECT_EQ(AnswerFolderResolver::memoryFolderName(support), row.memory) << row.config;
        EXPECT_EQ(AnswerFolderResolver::userName(support), row.user) << row.config;
    }
    EXPECT_EQ(AnswerFolderResolver::expandTilde("~/"), home);
    // The closing slash goes, and in the next check a tilde that is not at the start is left
    // alone.
    EXPECT_EQ(AnswerFolderResolver::expandTilde("~/a/b/"), home + "/a/b");
    EXPECT_EQ(AnswerFolderResolver::expandTilde("/x/~"), "/x/~");
}

// base/L -> cloud/Z: "base/L/.." is "cloud" to the kernel. The folder is
// named as the kernel finds it, so the ids the scan gives below it name the
// files it read.
TEST(AnswerFolderResolver, ParentStepAfterALinkedFolderNamesWhatTheKernelFinds) {
    ostrel::testing::TempDir dir;
    fs::create_directories(dir / "cloud/Z");
    fs::create_directories(dir / "base");
    // The link sits in base and its target in cloud, so the parent of L differs between reading
    // the text and following the link.
    fs::create_directory_symlink(dir / "cloud/Z", dir / "base/L");
    writeFile(dir / "cloud/T/a.md", transcript("Kernel's", "2026-01-01", "k"));
    // Both readings of the path lead to a real transcript, and the title tells which one was read.
    writeFile(dir / "base/T/a.md", transcript("Lexical", "2026-01-01", "l"));
    const std::string support = dir / "support";
    writeFile(support + "/config.json", R"({"output_folder_display_path": ")" + (dir / "base/L/../T") + "\"}");
    const std::string folder = AnswerFolderResolver::resolve(support);
    // Dropping "L/.." from the text would give base/T; following the link first gives cloud/Z,
    // then its parent cloud, then T.
    EXPECT_EQ(folder, dir / "cloud/T");
    auto scanned = AnswerFolderResolver::scan(folder, "Memory");
    ASSERT_EQ(scanned.size(), 1u);
    EXPECT_EQ(scanned[0].first, dir / "cloud/T/a.md");
    EXPECT_EQ(scanned[0].second.title, "Kernel's");

    const char* saved = std::getenv("HOME");
    // Copied at once, because the pointer from getenv may no longer hold the old value after
    // setenv.
    const std::string keptHome = saved ? saved : "";
    ::setenv("HOME", (dir / "base/L/../H").c_str(), 1);
    // With no config the default under HOME is used, so the same parent step now comes in through
    // the environment. Nothing creates cloud/H, so the path is worked out even for a folder that
    // does not exist.
    fs::remove(support + "/config.json");
    EXPECT_EQ(AnswerFolderResolver::resolve(support), dir / "cloud/H/Documents/Ostrel");
    // Puts HOME back as it was, unset if it was unset, because later tests in this process read
    // it.
    if (saved) {
        ::setenv("HOME", keptHome.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

TEST(AnswerFolderResolver, ScanKeepsTheFolderOwnTranscriptsNewestFirst) {
    ostrel::testing::TempDir dir;
    std::string root = dir / "t";
    writeFile(root + "/b.md", transcript("B", "2026-03-01", "b"));
    writeFile(root + "/a.md", transcript("A", "2026-03-01", "a"));
    // Same date as three others, but with a start time, which puts it ahead of those that have
    // only a date.
    writeFile(root + "/started.md", transcript("Started", "2026-03-01", "s", "2026-03-01T09:00:00Z"));
    writeFile(root + "/upper.MD", transcript("Upper", "2026-02-01", "u"));
    writeFile(root + "/x.markdown", transcript("Markdown", "2026-02-01", "m"));
    // Left out because its folder is hidden.
    writeFile(root + "/.ostrel/h.md", transcript("Hidden", "2026-02-01", "h"));
    // Skill files in the memory folder are not meetings, while the person's page beside them is
    // kept.
    writeFile(root + "/Memory/Skills/s/SKILL.md", transcript("Skill", "2026-02-01", "s"));
    writeFile(root + "/Memory/People/p.md", transcript("Person", "2026-01-01", "p"));
    writeFile(root + "/Brain/Skills/k.md", transcript("Other skill", "2026-01-01", "k"));
    // Has front matter but no source line; the next file has the source line but no front matter.
    // Neither is taken.
    writeFile(root + "/unmarked.md", "---\ntitle: U\ndate: 2026-05-01\n---\nbody\n");
    writeFile(root + "/nofront.md", "source: Ostrel\nno front matter\n");
    writeFile(dir / "outside.md", transcript("Outside", "2026-04-01", "o"));
    // A link is followed only when its target lies inside the folder, so this one is left out and
    // the next is kept.
    fs::create_symlink(dir / "outside.md", root + "/link-out.md");
    fs::create_symlink(root + "/a.md", root + "/link-in.md");
    // Opening a FIFO to read waits for a writer, and there is none, so a scan that opened it would
    // hang here.
    ASSERT_EQ(::mkfifo((root + "/x.md").c_str(), 0600), 0);
    fs::create_directories(root + "/folder.md");
    // A single E9 byte is not valid UTF-8, so this path cannot serve as an id.
    writeFile(root + "/caf\xE9 review.md", transcript("Latin-1 name", "2026-04-01", "l"));

    auto titles = [](const std::vector<ostrel::OwnTranscriptScan::Item>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item.second.title);
        return out;
    };
    auto scanned = AnswerFolderResolver::scan(root, "Memory");
    // After "Started", the three of 1 March go by path from larger to smaller: link-in.md, b.md,
    // a.md, which is why title "A" appears twice. The .MD ending is accepted and .markdown is not.
    EXPECT_EQ(titles(scanned), (std::vector<std::string>{"Started", "A", "B", "A", "Upper", "Person", "Other skill"}))
        << "the link into the folder is its own meeting, ordered by its own path; equal dates by the larger path";
    EXPECT_EQ(scanned[1].first, root + "/link-in.md");
    EXPECT_EQ(scanned[2].first, root + "/b.md");
    // The folder on disk is "Brain", so the name is matched without regard to case. With the
    // memory folder changed, the skill files under Memory count as transcripts and those under
    // Brain do not.
    auto otherMemory = titles(AnswerFolderResolver::scan(root, "brain"));
    EXPECT_NE(std::find(otherMemory.begin(), otherMemory.end(), "Skill"), otherMemory.end());
    EXPECT_EQ(std::find(otherMemory.begin(), otherMemory.end(), "Other skill"), otherMemory.end());
    // A missing folder, or a file given as one, scans to an empty list without an error.
    EXPECT_TRUE(AnswerFolderResolver::scan(dir / "missing", "Memory").empty());
    EXPECT_TRUE(AnswerFolderResolver::scan(root + "/a.md", "Memory").empty());
}

// Words that differ only in a spacing vowel sign are different keywords, so a
// meeting about one is no answer about the other.
TEST(AnswerCommand, VowelSignsKeepKeywordsApart) {
    // The first two words differ only in the sign after the first letter. If signs were dropped,
    // both would become the same two letters.
    const std::string kiit = "\u0915\u0940\u0924";
    const std::string kaat = "\u0915\u093E\u0924";
    const std::string kitaab = "\u0915\u093F\u0924\u093E\u092C";
    CLIHome home;
    std::string root = home.path("t");
    // Holds the second and third words but not the first, so asking for the first must find
    // nothing.
    writeFile(root + "/book.md",
              transcript("Book", "2026-11-19", "The " + kitaab + " and the " + kaat + " are ready."));
    std::string support = supportFor(home, root);
    auto ask = [&](const std::string& question) {
        auto run = home.run({"answer", question, "--json", "--support-dir", support, "--now", "2026-11-20"});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.envelope()["data"];
    };
    // All three stay separate keywords, in the order they were asked; merged ones would make the
    // list shorter.
    EXPECT_EQ(ask(kiit + " " + kaat + " " + kitaab)["keywords"], nlohmann::json({kiit, kaat, kitaab}));
    EXPECT_EQ(ask(kitaab)["sources"].size(), 1u);
    EXPECT_EQ(ask(kaat)["sources"].size(), 1u);
    // A source here would mean that the first word had matched the second.
    EXPECT_EQ(ask(kiit)["sources"], nlohmann::json::array());
}

TEST(AnswerCommand, NeverCitesALinkOutOrAFifo) {
    CLIHome home;
    std::string root = home.path("t");
    writeFile(root + "/inside.md", transcript("Inside", "2026-11-19", "The zebra budget is fine."));
    // Holds both words of the question and lies outside the folder, so it would be cited if the
    // link to it were followed.
    writeFile(home.path("secret.md"), transcript("Secret", "2026-11-19", "The zebra budget is secret."));
    fs::create_symlink(home.path("secret.md"), root + "/secret.md");
    // Has the name of a transcript, so the run finishes only if the command does not wait on it.
    ASSERT_EQ(::mkfifo((root + "/x.md").c_str(), 0600), 0);
    auto run = home.run({"answer", "zebra budget", "--support-dir", supportFor(home, root), "--now", "2026-11-20"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto sources = run.envelope()["data"]["sources"];
    // Asserted because the next line reads the first source.
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0]["path"], root + "/inside.md");
}

// A Linux file name may hold any bytes; the one file whose path cannot be an
// id is passed over and the answer still comes.
TEST(AnswerCommand, PassesOverAFileNameThatIsNotUTF8) {
    CLIHome home;
    std::string root = home.path("t");
    writeFile(root + "/plain.md", transcript("Plain", "2026-11-19", "The zebra budget is fine."));
    // Holds the words of the question too, so only its file name can keep it out of the sources.
    writeFile(root + "/caf\xE9 review.md", transcript("Review", "2026-11-19", "The zebra budget is late."));
    auto run = home.run({"answer", "zebra budget", "--support-dir", supportFor(home, root), "--now", "2026-11-20"});
    // One unusable name must not fail the whole run.
    ASSERT_EQ(run.status, 0) << run.err;
    auto sources = run.envelope()["data"]["sources"];
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0]["path"], root + "/plain.md");
}

} // namespace

// A transcript that cannot hold a keyword is counted as scanned when it
// parses, whether its front matter is read or not: one whose front matter
// never closes is not, and line ends of either kind count alike, on one
// thread and on several.
TEST(AnswerCommand, TranscriptsWithoutTheKeywordsCountWhenTheyParse) {
    CLIHome home;
    std::string root = home.path("t");
    writeFile(root + "/a.md", transcript("Pricing", "2026-11-19", "pricing at last"));
    writeFile(root + "/b.md", transcript("Budget", "2026-11-18", "the budget only"));
    std::string crlf = transcript("Budget again", "2026-11-17", "the budget again");
    // The insertion moves the line feed to at + 1, so the search goes on from at + 2; from at + 1
    // it would find the same line feed again and never end.
    for (size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
    writeFile(root + "/c.md", crlf);
    // No closing line follows the front matter, so this file does not parse.
    writeFile(root + "/d.md", "---\ntitle: Open\ndate: 2026-11-16\nsource: Ostrel\n\n## Transcript\n\n**A:** budget\n");
    std::string support = supportFor(home, root);
    // The count must not depend on how the files are shared out between threads.
    for (const char* threads : {"1", "4"}) {
        auto run = home.run({"answer", "pricing", "--json", "--support-dir", support, "--now", "2026-11-20"}, "",
                            {{"OSTREL_SCAN_THREADS", threads}});
        ASSERT_EQ(run.status, 0) << run.err;
        // The first three files parse, the one with CRLF line ends among them; the open one is not
        // counted, and only the first has the keyword.
        EXPECT_EQ(run.envelope()["data"]["scannedCount"], 3) << threads;
        EXPECT_EQ(run.envelope()["data"]["totalMatched"], 1) << threads;
    }
}

// An ask about the last N meetings reads them in scan order (start time, else
// date) whatever order the folder lists its files in, and past twice N
// admitted meetings; one without a keyword still counts as scanned, and a
// listing ask lists the newest of them.
TEST(AnswerCommand, LastMeetingsAreTheNewestInScanOrder) {
    CLIHome home;
    std::string root = home.path("t");
    // File names in the reverse of scan order, with a start time that puts
    // "m2" before "m1" on one day and a meeting without the keyword.
    writeFile(root + "/m0.md", transcript("Zero", "2026-11-19", "the budget only"));
    // In scan order the 17:00 meeting, m2, comes before this one from 08:00, so the order is m0,
    // m2, m1 and then m9 down to m3.
    writeFile(root + "/m1.md", transcript("One", "2026-11-18", "pricing once", "2026-11-18T08:00:00Z"));
    writeFile(root + "/m2.md", transcript("Two", "2026-11-18", "pricing and pricing", "2026-11-18T17:00:00Z"));
    // Stops at 9 because the day is written as "0" and one digit. These old meetings repeat the
    // keyword most often, so they would show up in the sources if they were let in past the newest
    // ones.
    for (int i = 3; i < 10; ++i) {
        writeFile(root + "/m" + std::to_string(i) + ".md",
                  transcript("Old " + std::to_string(i), "2026-10-0" + std::to_string(i), "pricing pricing pricing"));
    }
    std::string support = supportFor(home, root);
    auto ask = [&](const std::string& question) {
        auto run = home.run({"answer", question, "--json", "--support-dir", support, "--now", "2026-11-20"});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.envelope()["data"];
    };
    // A set, because these checks are about which meetings are cited and not about how they are
    // ranked.
    auto paths = [](const nlohmann::json& sources) {
        std::set<std::string> out;
        for (const auto& source : sources) out.insert(source["path"].get<std::string>());
        return out;
    };
    // The last three are m0, m2 and m1. All count as scanned, but m0 lacks the keyword, so two
    // match.
    auto pricing = ask("pricing in my last 3 meetings");
    EXPECT_EQ(pricing["scannedCount"], 3);
    EXPECT_EQ(pricing["totalMatched"], 2);
    EXPECT_EQ(paths(pricing["sources"]), (std::set<std::string>{root + "/m1.md", root + "/m2.md"}));
    // Now only m0 and m2 are read, which leaves m2; the limit is on meetings read, not on meetings
    // that match.
    auto lastTwo = ask("pricing in my last 2 meetings");
    EXPECT_EQ(paths(lastTwo["sources"]), (std::set<std::string>{root + "/m2.md"}));
    // A listing ask needs no keyword, so m0 is listed as well, and the sources come newest first.
    auto listed = ask("what did I commit to in my last 2 meetings");
    EXPECT_EQ(listed["scannedCount"], 2);
    ASSERT_EQ(listed["sources"].size(), 2u);
    EXPECT_EQ(listed["sources"][0]["path"], root + "/m0.md");
    EXPECT_EQ(listed["sources"][1]["path"], root + "/m2.md");
}
