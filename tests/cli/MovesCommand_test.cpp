// Tests of moves and moves render through the built program, over a copy of
// the example prepare sidecar and its transcript: rows, text lines, the
// folder check, stored states, and sidecars whose transcript path would lead
// out of the folder.
#include "OstrelCLI/MovesCommand.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "CLITestSupport.h"
#include "OstrelMemoryKit/Moves/MoveLifecycle.h"
#include "OstrelMemoryKit/Moves/MoveStateRecord.h"
#include "OstrelMemoryKit/Prepare/PrepareMapping.h"
#include "OstrelMemoryKit/Prepare/PrepareSidecar.h"
#include "SwapAtReopen.h"

namespace {

using ostrel::testing::CLIHome;
using ostrel::testing::readFile;
using ostrel::testing::writeFile;
namespace fs = std::filesystem;

// The stem of this name is the meetingKey the rows report, m-67460fe1a8653dd4, so the file and the
// expected rows change together.
const std::string sidecarName = "m-67460fe1a8653dd4.json";
const std::string transcriptName = "2026-12-01-q1-planning-session.md";
// Words from the transcript's body, not from the sidecar. Finding them in a render shows that the
// transcript was read; a render that could not read it still succeeds but lacks them.
const std::string quotedTurn = "Marcus Lee: If we start on January 5";

std::string examples() { return ostrel::testing::sourceDir() + "/examples/transcripts"; }

// Parsed afresh from the source tree on each call, so a test can alter its own result and leave
// the example on disk as it is.
nlohmann::json exampleSidecar() {
    return nlohmann::json::parse(readFile(examples() + "/.ostrel/prepare/" + sidecarName));
}

// A transcripts folder with the example meeting and a sidecar naming `relativePath`.
std::string folderWith(const CLIHome& home, const std::string& name, const std::string& relativePath) {
    // A name can be used once per home: copy_file throws when the transcript is already there. The
    // tables below therefore give their rows distinct names.
    std::string folder = home.path(name);
    fs::create_directories(folder);
    fs::copy_file(examples() + "/" + transcriptName, folder + "/" + transcriptName);
    nlohmann::json sidecar = exampleSidecar();
    // The transcript stays at the top of the folder under its usual name whatever `relativePath`
    // says, so a test that names another place has to put something there itself. The moves keep
    // their ids: mv-d8761454 still renders with a path that leads nowhere.
    sidecar["relativePath"] = relativePath;
    writeFile(folder + "/.ostrel/prepare/" + sidecarName, sidecar.dump(2));
    return folder;
}

TEST(MovesCommand, ListsRowsAndLinesNewestMeetingFirst) {
    CLIHome home;
    std::string folder = folderWith(home, "t", transcriptName);
    // The slash is added on purpose, since the folder reported further down has to come back
    // without it.
    auto run = home.run({"moves", "--folder", folder + "/"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Without --json the text lines come first and the envelope after them. The first brace is
    // taken as the border, which holds as long as no title or meeting name contains one. With no
    // envelope at all, the second substr throws and the test fails.
    size_t brace = run.out.find('{');
    std::string lines = run.out.substr(0, brace);
    // Columns are parted by two spaces: id, kind/stance, state, title, commitment ids in brackets,
    // then the meeting and its date. Tests further down cut the line by this layout.
    EXPECT_EQ(lines.substr(0, lines.find('\n')),
              "mv-d8761454  prompt/stated  open  Put the SSO date in the Kestrel contract  [c-3f8b41cc]  Q1 2027 "
              "Planning Session, 2026-12-01");
    auto envelope = nlohmann::json::parse(run.out.substr(brace));
    EXPECT_EQ(envelope["command"], "ostrel-cli moves");
    auto data = envelope["data"];
    EXPECT_EQ(data["folder"], folder) << "no trailing slash";
    // The count is tied to both forms of the listing: the length of the array and, by counting
    // line feeds, one text line per move.
    EXPECT_EQ(data["count"], data["moves"].size());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), static_cast<long>(data["count"]));
    // The whole object is compared, so a key added to a row fails here as surely as a changed
    // value. The inner braces around c-3f8b41cc build an array of one id, not a plain string.
    EXPECT_EQ(data["moves"][0], nlohmann::json({{"id", "mv-d8761454"},
                                                {"kind", "prompt"},
                                                {"stance", "stated"},
                                                {"title", "Put the SSO date in the Kestrel contract"},
                                                {"state", "open"},
                                                {"obligation", "open"},
                                                {"dismissed", false},
                                                {"delivery", "none"},
                                                {"commitmentIds", {"c-3f8b41cc"}},
                                                {"meetingKey", "m-67460fe1a8653dd4"},
                                                {"meeting", "Q1 2027 Planning Session"},
                                                {"meetingDate", "2026-12-01"},
                                                {"evidence", "verified"},
                                                {"candidate", false}}));

    // This run gets the folder without the slash, yet its data must equal that of the first run.
    auto quiet = home.run({"moves", "--folder", folder, "--json"});
    EXPECT_EQ(quiet.out.substr(0, 1), "{") << "--json: the envelope alone";
    EXPECT_EQ(quiet.envelope()["data"], data);
}

TEST(MovesCommand, EmptyAndMissingFolders) {
    CLIHome home;
    std::string empty = home.path("empty");
    // A file among the move records but no sidecar under .ostrel/prepare: the rows come from
    // sidecars, so this leaves the list empty.
    writeFile(empty + "/.ostrel/moves/x.json", "{}");
    auto run = home.run({"moves", "--folder", empty});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, run.out.find('{')), "no prepared moves in " + empty + "\n");
    auto quiet = home.run({"moves", "--folder", empty, "--json"});
    EXPECT_EQ(quiet.envelope()["data"],
              nlohmann::json({{"folder", empty}, {"count", 0}, {"moves", nlohmann::json::array()}}));

    // A path that exists but is a regular file gets past the folder check and then simply holds no
    // sidecars, so the run reports zero moves instead of an error.
    std::string file = home.path("file");
    writeFile(file, "x");
    EXPECT_EQ(home.run({"moves", "--folder", file, "--json"}).envelope()["data"]["count"], 0) << "a file passes";

    // The message must repeat the value as it was typed: "~/x" is not expanded to the home folder,
    // and the empty value shows as a pair of quotes with nothing between.
    for (const std::string& bad : std::vector<std::string>{"~/x", "relative", "", home.path("missing")}) {
        auto failed = home.run({"moves", "--folder", bad});
        EXPECT_EQ(failed.status, 4) << bad;
        // rfind with position 0 can match at the very start or not at all, which makes it a
        // starts-with test. It is used the same way in the render test below.
        EXPECT_EQ(failed.out.rfind("{", 0), 0u) << "no line before the failure: " << bad;
        EXPECT_EQ(failed.envelope()["error"]["message"], "Folder not found: '" + bad + "'.");
        EXPECT_EQ(failed.envelope()["error"]["fix"],
                  "Pass --folder with the absolute path of your transcripts folder.");
    }
    // With no --folder the default lies under HOME. The fresh home has no such folder, so the
    // error message is what reveals the default path.
    auto fallback = home.run({"moves"});
    EXPECT_EQ(fallback.envelope()["error"]["message"], "Folder not found: '" + home.home() + "/Documents/Ostrel'.");
    auto render = home.run({"moves", "render", "mv-1", "--folder", "~/x"});
    EXPECT_EQ(render.status, 4);
}

TEST(MovesCommand, StoredStatesShowInTheRows) {
    CLIHome home;
    std::string folder = folderWith(home, "t", transcriptName);
    // The record is built with the library's own types from the same example sidecar, so its move
    // id matches the first row the program lists.
    ostrel::PrepareSidecar sidecar = ostrel::PrepareSidecar::decode(exampleSidecar().dump());
    const ostrel::PreparedMove first = ostrel::PrepareMapping::moves(sidecar).front();
    ostrel::MoveState state = ostrel::MoveLifecycle::initial(first, ostrel::Preparation::ready);
    // Two fields that pull in different directions: the dismissal decides the state column,
    // "discarded", while the obligation is still reported by itself as "done".
    state.dismissed = true;
    state.obligation = ostrel::Obligation::done;
    // The recipient becomes part of the delivery column, joined to "handed-off" by a colon.
    state.delivery = ostrel::Delivery::handedOff("Dana Whitfield");
    // Filed under its own id, whatever the file is called.
    writeFile(folder + "/.ostrel/moves/other-name.json",
              ostrel::MoveStateRecord::encode(ostrel::MoveStateRecord::fromState(state, sidecar.meetingKey)));
    auto row = home.run({"moves", "--folder", folder, "--json"}).envelope()["data"]["moves"][0];
    EXPECT_EQ(row["id"], first.id);
    EXPECT_EQ(row["state"], "discarded");
    EXPECT_EQ(row["obligation"], "done");
    EXPECT_EQ(row["dismissed"], true);
    EXPECT_EQ(row["delivery"], "handed-off:Dana Whitfield");
    auto render = home.run({"moves", "render", first.id, "--folder", folder});
    EXPECT_EQ(render.status, 0) << "a dismissed move renders like an open one";
    EXPECT_NE(render.out.find(quotedTurn), std::string::npos);
}

TEST(MovesCommand, SidecarsCannotReadOutsideTheFolder) {
    CLIHome home;
    // The same meeting outside the folder: readable, so only confinement keeps it out.
    std::string outside = home.path("outside/" + transcriptName);
    // copy_file makes no parent folders, so this has to come first.
    fs::create_directories(home.path("outside"));
    fs::copy_file(examples() + "/" + transcriptName, outside);
    struct Row {
        std::string name;
        std::string relativePath;
    };
    // Each path fails to name a regular file inside the folder. From home/dotdot, "../outside/"
    // climbs to home/outside. The length 6 keeps the whole of a, NUL, b, ".md"; without it the
    // string would end at the NUL and be just "a". The empty path and "." lead to the folder
    // itself.
    const std::vector<Row> rows = {
        {"dotdot", "../outside/" + transcriptName}, {"absolute", outside}, {"link", "link.md"}, {"fifo", "fifo.md"},
        {"nul", std::string("a\0b.md", 6)},         {"empty", ""},         {"folder", "."},
    };
    for (const auto& row : rows) {
        std::string folder = folderWith(home, row.name, row.relativePath);
        // The link and the pipe are made in every row's folder, though just the rows "link" and
        // "fifo" point at them.
        fs::create_symlink(outside, folder + "/link.md");
        // Nothing opens the pipe for writing, so a plain blocking open for reading would hang the
        // run. Getting an answer at all is part of what this row tests.
        ASSERT_EQ(::mkfifo((folder + "/fifo.md").c_str(), 0600), 0);
        auto list = home.run({"moves", "--folder", folder});
        ASSERT_EQ(list.status, 0) << row.name << list.err;
        std::string line = list.out.substr(0, list.out.find('\n'));
        // The meeting is the last column. When the transcript is refused the column is empty, so
        // the line ends with the bracket of the commitment ids and the two spaces that part the
        // columns.
        EXPECT_EQ(line.substr(line.size() - 3), "]  ") << row.name << ": a row without source";
        auto data = nlohmann::json::parse(list.out.substr(list.out.find('{')))["data"];
        EXPECT_GT(data["count"], 0) << row.name << ": its moves are still listed";
        // The keys are left out altogether, not set to null or to an empty string.
        EXPECT_FALSE(data["moves"][0].contains("meeting")) << row.name;
        EXPECT_FALSE(data["moves"][0].contains("meetingDate")) << row.name;
        // The move renders from the sidecar alone, so a refused transcript costs the quote but not
        // the command.
        auto render = home.run({"moves", "render", "mv-d8761454", "--folder", folder});
        EXPECT_EQ(render.status, 0) << row.name;
        EXPECT_EQ(render.out.find(quotedTurn), std::string::npos) << row.name << ": nothing quoted from outside";
    }
    // Called directly on a folder this test does not create: a path that stays inside is joined to
    // the folder even though no file is there.
    EXPECT_EQ(ostrel::MovesReader::transcriptPath("/t", "sub/x.md"), "/t/sub/x.md");
}

// The engine's records are read through a link only when its target lies
// inside the folder: a sidecar or a move record elsewhere (another folder's,
// or a file that merely decodes) is no record of this folder's.
TEST(MovesCommand, RecordLinksAreReadOnlyWhenTheirTargetIsInsideTheFolder) {
    CLIHome home;
    ostrel::PrepareSidecar sidecar = ostrel::PrepareSidecar::decode(exampleSidecar().dump());
    const ostrel::PreparedMove first = ostrel::PrepareMapping::moves(sidecar).front();
    ostrel::MoveState state = ostrel::MoveLifecycle::initial(first, ostrel::Preparation::ready);
    // A move without a record shows as "open", so "done" in a row can come from this record alone.
    state.obligation = ostrel::Obligation::done;
    const std::string record =
        ostrel::MoveStateRecord::encode(ostrel::MoveStateRecord::fromState(state, sidecar.meetingKey));
    // Both targets are well formed and would decode, which leaves their place on disk as the sole
    // reason to refuse them.
    writeFile(home.path("elsewhere/record.json"), record);
    writeFile(home.path("elsewhere/sidecar.json"), exampleSidecar().dump(2));

    struct Row {
        std::string name;
        bool linkedSidecar; // else a plain sidecar and a linked move record
        bool inside;
    };
    const std::vector<Row> rows = {
        {"sidecar-out", true, false},
        {"sidecar-in", true, true},
        {"record-out", false, false},
        {"record-in", false, true},
    };
    for (const Row& row : rows) {
        std::string folder = folderWith(home, row.name, transcriptName);
        const std::string source = row.linkedSidecar ? "sidecar.json" : "record.json";
        std::string target = home.path("elsewhere/" + source);
        // The target inside is a copy of the one outside, so a pair of rows differs in nothing but
        // where the link leads.
        if (row.inside) {
            target = folder + "/kept/" + source;
            fs::create_directories(folder + "/kept");
            fs::copy_file(home.path("elsewhere/" + source), target);
        }
        // The plain sidecar has to go first, since create_symlink throws when the name is taken.
        // In the other branch the moves folder has to be made, because folderWith does not make it
        // and create_symlink adds no parents.
        if (row.linkedSidecar) {
            fs::remove(folder + "/.ostrel/prepare/" + sidecarName);
            fs::create_symlink(target, folder + "/.ostrel/prepare/" + sidecarName);
        } else {
            fs::create_directories(folder + "/.ostrel/moves");
            fs::create_symlink(target, folder + "/.ostrel/moves/" + first.id + ".json");
        }
        auto run = home.run({"moves", "--folder", folder, "--json"});
        ASSERT_EQ(run.status, 0) << row.name << run.err;
        auto data = run.envelope()["data"];
        // Refusal looks different for the two kinds. Without its sidecar the folder has no moves
        // at all; without its record the move is still listed, but with the obligation it starts
        // from, "open".
        if (row.linkedSidecar) {
            EXPECT_EQ(data["count"] > 0, row.inside) << row.name;
        } else {
            ASSERT_GT(data["count"], 0) << row.name;
            EXPECT_EQ(data["moves"][0]["obligation"], row.inside ? "done" : "open") << row.name;
        }
    }
}

// Between the check of a sidecar or of the transcript it names and its read,
// the folder holding it becomes a link to a folder outside holding a file of
// the same name: that file is not read.
TEST(MovesCommand, AFolderSwappedForALinkAfterTheCheckIsNotReadOutside) {
    CLIHome home;
    std::string decoy = readFile(examples() + "/" + transcriptName);
    // 31 is the length of the searched text, 7 for "title: " and 24 for the meeting's name. If the
    // example's title changes, find returns npos and replace throws, so the decoy cannot silently
    // stay equal to the original.
    decoy.replace(decoy.find("title: Q1 2027 Planning Session"), 31, "title: Decoy");
    writeFile(home.path("outside/sub/" + transcriptName), decoy);
    // This sidecar is a full copy of the example, so reading it would list moves. That is what
    // makes an empty result below meaningful.
    writeFile(home.path("outside/prepare/" + sidecarName), exampleSidecar().dump(2));
    struct Row {
        const char* what;
        std::string swapped; // below the folder
        std::string target;  // below home
        std::string when;
    };
    // In both rows `when` is the name of a file in the swapped folder, and the target holds a file
    // of that name too. After the swap the same path would still open, but outside.
    for (const Row& row : {Row{"a sidecar", ".ostrel/prepare", "outside/prepare", sidecarName},
                           Row{"its transcript", "sub", "outside/sub", transcriptName}}) {
        // The sidecar names sub/, while folderWith puts the transcript at the top; the rename
        // brings the two together.
        const std::string folder = folderWith(home, row.what, "sub/" + transcriptName);
        fs::create_directories(folder + "/sub");
        fs::rename(folder + "/" + transcriptName, folder + "/sub/" + transcriptName);
        // Unswapped, the sidecar and its meeting are read.
        std::vector<ostrel::ResolvedMove> moves = ostrel::MovesReader::resolved(folder, "Memory");
        ASSERT_FALSE(moves.empty()) << row.what;
        // A source has to be found before the swap, otherwise its absence afterwards would prove
        // nothing.
        ASSERT_TRUE(static_cast<bool>(moves.front().source)) << row.what;
        {
            // The swap object lives in this process, so the reader is called directly and not
            // through the built program. The block keeps the object alive for just the second
            // read, and the assertion inside it stops the test from passing when no swap took
            // place.
            const ostrel::testing::SwapAtReopen swap(folder + "/" + row.swapped, home.path(row.target), row.when);
            moves = ostrel::MovesReader::resolved(folder, "Memory");
            ASSERT_TRUE(swap.swapped()) << row.what;
        }
        // For the transcript row a move may come back without a source or with the true one; what
        // must not appear is the decoy's title. An empty list passes this loop, so the sidecar row
        // is checked once more below.
        for (const ostrel::ResolvedMove& move : moves) {
            EXPECT_FALSE(move.source && move.source->title == "Decoy") << row.what;
        }
        if (row.swapped == ".ostrel/prepare") {
            EXPECT_TRUE(moves.empty()) << row.what;
        }
    }
}

// A folder the reader is told to read is read where it lies: a linked
// ".ostrel", a linked memory folder, or a --memory-folder elsewhere. A link
// to a file outside stays refused.
TEST(MovesCommand, LinkedEngineFoldersAreReadWhereTheyLie) {
    CLIHome home;
    ostrel::PrepareSidecar sidecar = ostrel::PrepareSidecar::decode(exampleSidecar().dump());
    const std::string id = ostrel::PrepareMapping::moves(sidecar).front().id;
    // The front matter says open and the correction line says done. The rows below expect "done"
    // where the note is read, so the correction outweighs the state, and "open" means the note was
    // not used.
    const std::string correction =
        "---\nsource: Ostrel Next Move\nkind: prompt\nstance: stated\nstate: open\n"
        "updated: 2026-03-04T12:00:00Z\nmove: " +
        id + "\n---\n\n## Corrections\n- done: " + id + " on 2026-03-05\n";
    // `arrange` runs after folderWith has filled the folder. The second path it gets does not
    // exist yet, so each function makes what it needs there.
    struct Row {
        std::string name;
        std::function<void(const std::string& folder, const std::string& elsewhere)> arrange;
        std::vector<std::string> options;
        bool listed;
        std::string obligation;
    };
    const std::vector<Row> rows = {
        {"linked-ostrel",
         [](const std::string& folder, const std::string& elsewhere) {
             // rename does not make the parent of its target, and the link can take the name
             // .ostrel only after the real folder has moved away.
             fs::create_directories(elsewhere);
             fs::rename(folder + "/.ostrel", elsewhere + "/ostrel");
             fs::create_directory_symlink(elsewhere + "/ostrel", folder + "/.ostrel");
         },
         {},
         true,
         "open"},
        {"linked-memory",
         [&](const std::string& folder, const std::string& elsewhere) {
             // No option is passed here: a folder called Memory inside the transcripts folder is
             // where notes are looked for by default.
             writeFile(elsewhere + "/Memory/Next Moves/call.md", correction);
             fs::create_directory_symlink(elsewhere + "/Memory", folder + "/Memory");
         },
         {},
         true,
         "done"},
        {"memory-folder-outside",
         [&](const std::string&, const std::string& elsewhere) {
             // The option is relative to the transcripts folder: from home/memory-folder-outside,
             // ".." is home, and elsewhere-memory-folder-outside is the path the loop below builds
             // from the row's name. Renaming the row means changing the option as well.
             writeFile(elsewhere + "/Memory/Next Moves/call.md", correction);
         },
         {"--memory-folder", "../elsewhere-memory-folder-outside/Memory"},
         true,
         "done"},
        {"file-link-out",
         [&](const std::string& folder, const std::string& elsewhere) {
             // Here the folders are real and just the note is a link. The move stays listed, but
             // the correction is not applied.
             writeFile(elsewhere + "/call.md", correction);
             fs::create_directories(folder + "/Memory/Next Moves");
             fs::create_symlink(elsewhere + "/call.md", folder + "/Memory/Next Moves/call.md");
         },
         {},
         true,
         "open"},
    };
    for (const Row& row : rows) {
        const std::string folder = folderWith(home, row.name, transcriptName);
        row.arrange(folder, home.path("elsewhere-" + row.name));
        std::vector<std::string> arguments{"moves", "--folder", folder, "--json"};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        auto run = home.run(arguments);
        ASSERT_EQ(run.status, 0) << row.name << run.err;
        auto data = run.envelope()["data"];
        ASSERT_EQ(data["count"] > 0, row.listed) << row.name;
        // The note corrects a single move, so the others are skipped. Without this flag a list
        // lacking that id would pass with nothing compared.
        bool found = false;
        for (const auto& move : data["moves"]) {
            if (move["id"] != id) continue;
            found = true;
            EXPECT_EQ(move["obligation"], row.obligation) << row.name;
        }
        EXPECT_TRUE(found) << row.name;
    }
}

// base/L -> cloud/Z: the folder base/L/../T is cloud/T to the kernel, where
// the sidecars are read, so the transcripts they name are read there too,
// not from base/T, which the same text names with its ".." dropped.
TEST(MovesCommand, ParentStepAfterALinkedFolderReadsTheSidecarsOwnTranscripts) {
    CLIHome home;
    fs::create_directories(home.path("cloud/Z"));
    fs::create_directories(home.path("base"));
    fs::create_directory_symlink(home.path("cloud/Z"), home.path("base/L"));
    folderWith(home, "cloud/T", transcriptName);
    // A look-alike of the meeting where the lexical form points, quoting nothing.
    std::string decoy = readFile(examples() + "/" + transcriptName);
    // 24 is the length of the replaced words. Body and title both differ from the real meeting, so
    // a read from the wrong place shows in the list through the meeting's name and in the render
    // through the lost quote.
    decoy.replace(decoy.find("If we start on January 5"), 24, "Something else");
    decoy.replace(decoy.find("title: Q1 2027 Planning Session"), 31, "title: Decoy");
    writeFile(home.path("base/T/" + transcriptName), decoy);

    // The path is handed over with its ".." in place; shortening it to base/T here would already
    // pick the look-alike.
    const std::string folder = home.path("base/L/../T");
    auto list = home.run({"moves", "--folder", folder, "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    auto data = list.envelope()["data"];
    ASSERT_GT(data["count"], 0);
    EXPECT_EQ(data["moves"][0]["meeting"], "Q1 2027 Planning Session");
    auto render = home.run({"moves", "render", "mv-d8761454", "--folder", folder});
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_NE(render.out.find(quotedTurn), std::string::npos) << render.out;

    // The check itself: a ".." after a link climbs from the link's target.
    EXPECT_EQ(ostrel::MovesReader::transcriptPath(folder, transcriptName), home.path("cloud/T/" + transcriptName));
}

TEST(MovesRenderCommand, PrintsThePayloadBareOrNamesTheMissingMove) {
    CLIHome home;
    std::string folder = folderWith(home, "t", transcriptName);
    auto render = home.run({"moves", "render", "mv-d8761454", "--folder", folder});
    ASSERT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(render.err, "");
    // The output opens with the payload's own heading, so it can be piped on as it is.
    EXPECT_EQ(render.out.rfind("## Ask\n- Add January 30", 0), 0u);
    EXPECT_NE(render.out.find(quotedTurn), std::string::npos);
    EXPECT_EQ(render.out.find("\"ok\""), std::string::npos) << "no envelope";
    // The move rendered here is of kind prompt, so the name must change nothing.
    auto signedRender = home.run({"moves", "render", "mv-d8761454", "--folder", folder, "--user", "Mirel"});
    EXPECT_EQ(signedRender.out, render.out) << "--user only signs an email draft";

    // Upper case, one digit short, and well formed but unknown: ids are matched exactly, with no
    // folding of case and no completion of a prefix. The folder goes in with a slash and must
    // appear in the message without it.
    for (const std::string id : {"MV-D8761454", "mv-d876145", "mv-ffffffff"}) {
        auto missing = home.run({"moves", "render", id, "--folder", folder + "/"});
        EXPECT_EQ(missing.status, 4) << id;
        EXPECT_EQ(missing.envelope()["error"]["message"], "No move '" + id + "' in " + folder + ".");
        EXPECT_EQ(missing.envelope()["error"]["fix"], "Run `ostrel-cli moves` to list the ids.");
    }
    // Leaving the id out is a usage error, with status 64 and no envelope, unlike an id that is
    // not found, which gives status 4 and an envelope.
    auto noId = home.run({"moves", "render", "--folder", folder});
    EXPECT_EQ(noId.status, 64);
    EXPECT_EQ(noId.out, "");
}

} // namespace
