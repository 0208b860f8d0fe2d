// spec and info. The rows of the spec command are a table of their own: their summaries
// and usage lines are written for agents, not taken from the help texts.
#include "OstrelCLI/SpecCommand.h"

#include "OstrelCLI/Envelopes.h"
#include "OstrelCore/DictationStore.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

using platform::Json;
namespace path = platform::path;

// Serves two commands: spec emits a fixed table of command rows as JSON, and info emits the paths
// resolved for this invocation. For spec, three row builders feed specPayload(), which adds a last
// row, and toJson() turns the result into the envelope's data. The root command emits that same
// payload when no subcommand is given. For info, payload() combines the resolved context with the
// program argument, from which appBundlePath() works out the enclosing application. The rows are
// not derived from the command nodes, so a change to a command's options has to be repeated in its
// row.
Json CommandSpecPayload::toJson() const {
    Json rows = Json::array();
    for (const auto& command : commands) {
        Json row = Json::object();
        row["name"] = command.name;
        row["usage"] = command.usage;
        row["summary"] = command.summary;
        row["examples"] = command.examples;
        rows.push_back(row);
    }
    Json object = Json::object();
    // This number comes from the payload's own member, while info writes a literal 1, so changing
    // one leaves the other as it is.
    object["schemaVersion"] = schemaVersion;
    object["commands"] = rows;
    return object;
}

namespace {

using SpecRow = CommandSpecPayload::SpecCommand;

// Rows 1 to 7: the self-describing commands and the stored meetings and dictations.
std::vector<SpecRow> storeCommandRows() {
    // Fields are filled by position: name, usage, summary, examples. The first three are all
    // strings, so a swapped pair would still compile and come out under the wrong keys. A
    // subcommand's name is its full path joined by one space, as in "meetings list", the same form
    // run() builds to look up a handler. The raw string in the info row keeps the backslash that
    // escapes the space for a shell.
    return {
        {"spec", "ostrel-cli spec", "Dump the command tree and CLI schema metadata.", {"ostrel-cli spec"}},
        {"info",
         "ostrel-cli info [--db-path <path>] [--support-dir <dir>]",
         "Show resolved support and database paths.",
         {"ostrel-cli info", R"(ostrel-cli info --support-dir ~/Library/Application\ Support/Ostrel)"}},
        {"meetings list",
         "ostrel-cli meetings list [--limit <n>] [--folder-id <id>]",
         "List recent meetings.",
         {"ostrel-cli meetings list --limit 5", "ostrel-cli meetings list --folder-id 2"}},
        {"meetings get",
         "ostrel-cli meetings get <id>",
         "Return a full meeting record.",
         {"ostrel-cli meetings get 42"}},
        {"meetings update-notes",
         "ostrel-cli meetings update-notes <id> (--stdin | --file <path>)",
         "Replace stored meeting notes only.",
         {"ostrel-cli meetings update-notes 42 --file notes.md",
          "cat notes.md | ostrel-cli meetings update-notes 42 --stdin"}},
        {"dictations list",
         "ostrel-cli dictations list [--limit <n>]",
         "List recent dictations.",
         {"ostrel-cli dictations list --limit 10"}},
        {"dictations get",
         "ostrel-cli dictations get <id>",
         "Return a full dictation record.",
         {"ostrel-cli dictations get 7"}},
    };
}

// Rows 8 to 15: the answer, then the commands that talk to the running application.
std::vector<SpecRow> answerAndAppCommandRows() {
    // Long texts are split into adjacent literals that the compiler joins with nothing between
    // them, so each piece has to carry its own space at the break. Examples that quote an argument
    // are raw strings, which keeps their double quotes readable.
    return {
        {"answer",
         "ostrel-cli answer <question> [--limit <n>] [--no-synthesis]",
         "Answer a question from your meetings: ranked cited snippets, plus an on-device synthesized answer when "
         "available (macOS 26 + Apple Intelligence).",
         {R"(ostrel-cli answer "what did we decide about pricing")",
          R"(ostrel-cli answer "what did I commit to with Orvane" --limit 3)",
          R"(ostrel-cli answer "launch readiness" --no-synthesis)"}},
        {"app-state",
         "ostrel-cli app-state [--timeout <seconds>]",
         "Dump the running app's live UI state (requires a running Ostrel with the state bus enabled).",
         {"ostrel-cli app-state", "ostrel-cli app-state --timeout 5"}},
        {"debug-force-scheduled-end",
         "ostrel-cli debug-force-scheduled-end [--in <seconds>]",
         "Force the running app's active meeting scheduled-end to +<seconds> from now (DEBUG builds only; no-op vs "
         "release).",
         {"ostrel-cli debug-force-scheduled-end --in 120"}},
        {"debug-force-notification",
         "ostrel-cli debug-force-notification [<kind>]",
         "Put a fixture notice on the pill — kind ∈ upcoming|arming|grace|clear or a pill notice "
         "(silent|detected|failed|missed|unsaved|partial|notes|consent|limited|still; ask = notes); every button is "
         "a no-op (DEBUG builds only; no-op vs release).",
         {"ostrel-cli debug-force-notification upcoming", "ostrel-cli debug-force-notification failed"}},
        {"debug-force-recording-chip",
         "ostrel-cli debug-force-recording-chip [<state>]",
         "Put the pill in a recording state with NO real capture (no mic/system/cloud) — state ∈ "
         "recording|writing|ended|idle (DEBUG builds only; no-op vs release).",
         {"ostrel-cli debug-force-recording-chip recording", "ostrel-cli debug-force-recording-chip ended"}},
        {"debug-capture-window",
         "ostrel-cli debug-capture-window </abs/path.png>",
         "Write a PNG of the running app's main window to a path: the native half of a web vs native side-by-side "
         "sheet (DEBUG builds only; no-op vs release; the app must be active).",
         {"ostrel-cli debug-capture-window /tmp/ostrel-home.png"}},
        {"debug-route",
         "ostrel-cli debug-route "
         "<recent|meetings[/<folder>]|actions|settings[/<group>]|detail[/next|/move/<id>|/<path>[#<turnId>]]|ask|"
         "search|pill/open|pill/close|pill/dock/<dock>>",
         "Put the running app on a surface by name, for the side-by-side sheets (DEBUG builds only; no-op vs "
         "release; the app must be active).",
         {"ostrel-cli debug-route recent", "ostrel-cli debug-route meetings/Clients",
          "ostrel-cli debug-route detail/next", "ostrel-cli debug-route settings/after"}},
        {"debug-web-eval",
         "ostrel-cli debug-web-eval '<expression>' [--timeout <seconds>]",
         "Evaluate JavaScript in the running app's React window and print its JSON value, to read the page without "
         "screen access (DEBUG builds only; no-op vs release).",
         {"ostrel-cli debug-web-eval 'document.title'",
          R"(ostrel-cli debug-web-eval 'document.querySelectorAll("[data-ax]").length')"}},
    };
}

// Rows 16 to 21: the commands over the transcripts folder, the moves and the key.
std::vector<SpecRow> transcriptFolderCommandRows() {
    // The first "key simulate" example needs the longer raw string delimiter x: its text contains
    // a closing parenthesis followed directly by a double quote, which would end a plain raw
    // string in the middle of the example.
    return {
        {"tidy-txt",
         "ostrel-cli tidy-txt --folder </abs/transcripts> [--trash]",
         "List, or with --trash move to the Trash, the .txt twins beside Ostrel transcripts (Ostrel-marked files "
         "with an .md twin only; Decision 2026-09-05: markdown only).",
         {"ostrel-cli tidy-txt --folder ~/Documents/Ostrel",
          "ostrel-cli tidy-txt --folder ~/Documents/Ostrel --trash"}},
        {"import",
         "ostrel-cli import <path> [--folder </abs/transcripts>] [--dry-run]",
         "Convert another tool's export (Zoom or Teams .vtt, .srt, Otter .txt, a Limitless lifelog .json, a Granola "
         ".csv, Fathom/Fireflies/Circleback/Granola API .json, or a speaker-labelled .md) into a Ostrel transcript "
         "beside it. A directory imports every candidate inside it. The original is never modified; re-importing "
         "the same file is a no-op.",
         {"ostrel-cli import ~/Downloads/limitless-export",
          "ostrel-cli import ~/Downloads/meeting.vtt --folder ~/Documents/Ostrel",
          "ostrel-cli import ~/Downloads/exports --dry-run"}},
        {"moves",
         "ostrel-cli moves [--folder </abs/transcripts>] [--memory-folder <name>] [--json]",
         "List every prepared next move in a transcripts folder (id, kind, stance, title, state, commitment ids, "
         "meeting), read through the kits the way the window reads them. Read-only.",
         {"ostrel-cli moves", "ostrel-cli moves --folder ~/Documents/Ostrel --json"}},
        {"moves render",
         "ostrel-cli moves render <id> [--folder </abs/transcripts>] [--user <name>]",
         "Print one prepared move's copy payload, as Copy would put it on the pasteboard.",
         {"ostrel-cli moves render mv-1a2b3c4d", "ostrel-cli moves render mv-1a2b3c4d --user Mirel"}},
        {"key simulate",
         "ostrel-cli key simulate [--app <bundle>] [--title <window title>] [--window <text>] [--field <text>] "
         "[--selection a:b] [--draft <text>] [--now YYYY-MM-DD]",
         "Run a key press headless against your meetings: which meetings the surface touches, the press kind, what "
         "would land where. Nothing is sent or written.",
         {R"x(ostrel-cli key simulate --app com.tinyspeck.slackmacgap --title "Orvane Valdt (DM)")x",
          R"(ostrel-cli key simulate --field "The brand audit starts Monday" --selection 4:15 --draft "phase one")"}},
        {"key stats",
         "ostrel-cli key stats",
         "Presses per app from the app's content-free log, with outcomes and median timings.",
         {"ostrel-cli key stats"}},
    };
}

} // namespace

// The rows in their listed order; the seeding command comes last, apart from
// the other debug commands.
CommandSpecPayload SpecCommand::specPayload() {
    // Rebuilt on every call from constant text, so it needs no database and no running
    // application, and a caller may change its copy freely.
    CommandSpecPayload payload;
    // The braces run the three builders from left to right, and each result is appended whole,
    // which gives 7 + 8 + 6 = 21 rows. Reordering the list would reorder the output.
    for (auto rows : {storeCommandRows(), answerAndAppCommandRows(), transcriptFolderCommandRows()}) {
        payload.commands.insert(payload.commands.end(), rows.begin(), rows.end());
    }
    // This becomes row 22. A command added to one of the three builders therefore still lands
    // before it.
    payload.commands.push_back(
        {"debug-seed-upcoming",
         "ostrel-cli debug-seed-upcoming [clear]",
         "Seed the Library 'Next up' agenda with fixture calendar events, or clear it back to the real feed (DEBUG "
         "builds only; no-op vs release).",
         {"ostrel-cli debug-seed-upcoming", "ostrel-cli debug-seed-upcoming clear"}});
    return payload;
}

// The command declares no arguments of its own and its handler ignores the parsed ones. The
// context is used only for the database path that goes into the envelope, and the database is not
// opened here.
CommandNode SpecCommand::node() {
    return leafCommand("spec", "Dump CLI command metadata as JSON.", {},
                       [](const platform::ParsedArguments&, const CLIContext& context, CommandIO& io) {
                           emitSuccess(io, "ostrel-cli spec", specPayload().toJson(), context.databaseURL);
                       });
}

// Finds the application bundle that holds the program, by path text alone: it takes what precedes
// the last "Contents" component if that ends in ".app". For
// /Applications/Ostrel.app/Contents/MacOS/ostrel-cli the match is at index 2, and joining the two
// pieces before it gives /Applications/Ostrel.app. Otherwise it falls back to the standard install
// location, and returns nothing if that does not exist either.
std::optional<std::string> appBundlePath(const std::string& programArgument) {
    std::string standardized = path::standardized(path::absolute(programArgument));
    std::vector<std::string> pieces = path::components(standardized);
    // Counts down with an unsigned index: the test comes before the decrement, so the body sees
    // size - 1 down to 0, and an empty list never enters it.
    for (size_t i = pieces.size(); i-- > 0;) {
        if (pieces[i] != "Contents") continue;
        // A "Contents" directly under the root has nothing before it that could be a bundle.
        if (i > 0) {
            std::string before;
            for (size_t j = 0; j < i; ++j) before += "/" + pieces[j];
            // The length test has to come first, since subtracting 4 from a shorter size would
            // wrap around to a huge position and make compare throw.
            if (before.size() >= 4 && before.compare(before.size() - 4, 4, ".app") == 0) return before;
        }
        // The innermost "Contents" decides, even when it did not match. With
        // /A.app/Contents/x/Contents/tool the candidate is /A.app/Contents/x, which is refused,
        // and the outer A.app is not tried.
        break;
    }
    // Reached when the program does not sit inside a bundle. The answer then says where an
    // application is installed, not that this program belongs to it.
    const std::string installed = "/Applications/Ostrel.app";
    if (platform::files().exists(installed)) return installed;
    return std::nullopt;
}

// Reports a state and does not judge it: a missing database is shown as false here, where
// openExisting() in the store commands throws for the same condition.
Json InfoCommand::payload(const CLIContext& context, const std::string& programArgument) {
    Json object = Json::object();
    // Looked up by their bytes, shown repaired.
    object["supportDirectory"] = platform::text::repairUTF8(context.supportDirectory);
    object["databasePath"] = platform::text::repairUTF8(context.databaseURL);
    object["databaseExists"] = DictationStore(context.databaseURL).databaseExists();
    // With no bundle found the key is left out altogether, so a reader has to test for its
    // presence and not for null.
    if (auto bundle = appBundlePath(programArgument)) object["appBundlePath"] = *bundle;
    // Uses the same two steps appBundlePath() starts with, so the bundle search and this field
    // begin from one path.
    object["executablePath"] = path::standardized(path::absolute(programArgument));
    object["schemaVersion"] = 1;
    return object;
}

// No options are listed here although the usage row shows --db-path and --support-dir: run()
// resolves the global options into the context before the handler is called.
CommandNode InfoCommand::node() {
    return leafCommand("info", "Show resolved support and database paths.", {},
                       [](const platform::ParsedArguments&, const CLIContext& context, CommandIO& io) {
                           // Element 0 is the program itself, which run() leaves out when parsing.
                           // The list is empty if the process was started without even that. These
                           // are the repaired texts, so the paths built from them can be written
                           // as JSON.
                           std::string program = io.arguments.empty() ? std::string() : io.arguments[0];
                           emitSuccess(io, "ostrel-cli info", payload(context, program), context.databaseURL);
                       });
}

} // namespace ostrel
