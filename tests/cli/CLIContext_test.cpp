// Tests of path resolution: one table over the options, the four
// variables and their empty values, and the enclosing application bundle
// reached through a symbolic link (with the built program).
#include "OstrelCLI/CLIContext.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "CLITestSupport.h"

namespace {

using ostrel::CLIContext;
using ostrel::testing::CLIHome;
using ostrel::testing::TempDir;

// Checks how the database path and the support folder are chosen. The first test builds a
// CLIContext inside this process for each case, so it changes the process's own environment
// through a guard that puts the old values back. The other two copy the built program into an
// application bundle, run it as a child with an environment of its own, and read the paths from
// the reply of its info command.
const char* const variables[] = {"OSTREL_DB_PATH", "KOLVET_DB_PATH", "OSTREL_SUPPORT_DIR", "KOLVET_SUPPORT_DIR"};

// The four variables and HOME for one case, restored afterwards.
class ScopedVariables {
public:
    // Only records the present values and changes nothing. A case has to set every variable
    // itself, or the value from the test runner's environment would leak into it.
    ScopedVariables() {
        for (const char* name : variables) save(name);
        save("HOME");
    }
    // A variable that was absent is removed again, not left behind as an empty one, because the
    // two lead to different paths.
    ~ScopedVariables() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    // An empty text sets the variable to empty, while nullopt removes it. The table depends on
    // this: an empty OSTREL_DB_PATH hides KOLVET_DB_PATH, an absent one does not. Only names saved
    // by the constructor are restored.
    void set(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

private:
    // The value is copied at once, since the pointer from getenv may no longer hold after a later
    // setenv.
    void save(const char* name) {
        const char* value = std::getenv(name);
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// In the options and variables, nullopt means not given and "" means given but empty.
struct Case {
    const char* id;
    std::optional<std::string> dbPath, supportDir;                               // options
    std::optional<std::string> ostrelDb, kolvetDb, ostrelSupport, kolvetSupport; // variables
    std::string expectedDatabase, expectedSupport; // "$CWD" and "$HOME" stand for those folders
};

std::string expand(std::string text, const std::string& cwd, const std::string& home) {
    for (auto [token, value] : {std::pair<std::string, std::string>{"$CWD", cwd}, {"$HOME", home}}) {
        // Each pass searches from the start until the token is gone, so the inserted folder must
        // not contain the token itself. With cwd "/w", "$CWD/rel" becomes "/w/rel".
        for (size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, token.size(), value);
    }
    return text;
}

TEST(CLIContext, ResolutionMatrix) {
    const std::string defaults = "$HOME/Library/Application Support/Ostrel";
    const std::optional<std::string> unset;
    // A database without a support folder brings its own parent: "/data/x.db" gives "/data". A
    // support folder without a database gives "/s/ostrel.db", and as an option it wins even over a
    // database variable. An empty support variable depends on its company: beside "/e/x.db" it
    // means the current folder, but without a database it leads to the defaults.
    const std::vector<Case> cases = {
        {"defaults", unset, unset, unset, unset, unset, unset, defaults + "/ostrel.db", defaults},
        {"db option", "/data/x.db", unset, unset, unset, unset, unset, "/data/x.db", "/data"},
        {"db and support options", "/data/x.db", "/s", unset, unset, unset, unset, "/data/x.db", "/s"},
        {"empty db option ignored", "", "/s", unset, unset, unset, unset, "/s/ostrel.db", "/s"},
        {"empty support option is the current folder", "/data/x.db", "", unset, unset, unset, unset, "/data/x.db",
         "$CWD"},
        {"options win over variables", unset, "/s", "/e/x.db", unset, "/es", unset, "/s/ostrel.db", "/s"},
        {"relative db option", "rel/x.db", unset, unset, unset, unset, unset, "$CWD/rel/x.db", "$CWD/rel"},
        {"blank path counts", " ", unset, unset, unset, unset, unset, "$CWD/ ", "$CWD"},
        {"tilde is not expanded", unset, "~/s", unset, unset, unset, unset, "$CWD/~/s/ostrel.db", "$CWD/~/s"},
        {"trailing slash", unset, "/s/", unset, unset, unset, unset, "/s/ostrel.db", "/s"},
        {"ostrel db variable", unset, unset, "/e/x.db", unset, unset, unset, "/e/x.db", "/e"},
        {"kolvet db variable", unset, unset, unset, "/k/x.db", unset, unset, "/k/x.db", "/k"},
        {"ostrel db before kolvet", unset, unset, "/e/x.db", "/k/x.db", unset, unset, "/e/x.db", "/e"},
        {"db variable with support variable", unset, unset, "/e/x.db", unset, "/es", "/ks", "/e/x.db", "/es"},
        {"db variable with kolvet support", unset, unset, "/e/x.db", unset, unset, "/ks", "/e/x.db", "/ks"},
        {"empty support variable beside db", unset, unset, "/e/x.db", unset, "", unset, "/e/x.db", "$CWD"},
        {"empty ostrel db hides kolvet", unset, unset, "", "/k/x.db", unset, unset, defaults + "/ostrel.db", defaults},
        {"empty ostrel db falls to support", unset, unset, "", "/k/x.db", "/es", unset, "/es/ostrel.db", "/es"},
        {"ostrel support variable", unset, unset, unset, unset, "/es", "/ks", "/es/ostrel.db", "/es"},
        {"kolvet support variable", unset, unset, unset, unset, unset, "/ks", "/ks/ostrel.db", "/ks"},
        {"empty ostrel support hides kolvet", unset, unset, unset, unset, "", "/ks", defaults + "/ostrel.db", defaults},
    };
    TempDir home;
    std::string cwd = std::filesystem::current_path().string();
    for (const auto& c : cases) {
        // Created anew for each case, so its destructor has restored the environment before the
        // next case begins.
        ScopedVariables scope;
        scope.set("HOME", home.path());
        scope.set("OSTREL_DB_PATH", c.ostrelDb);
        scope.set("KOLVET_DB_PATH", c.kolvetDb);
        scope.set("OSTREL_SUPPORT_DIR", c.ostrelSupport);
        scope.set("KOLVET_SUPPORT_DIR", c.kolvetSupport);
        // Built only after all five variables are set, so that it sees the environment of this
        // case.
        CLIContext context(c.dbPath, c.supportDir);
        EXPECT_EQ(context.databaseURL, expand(c.expectedDatabase, cwd, home.path())) << c.id;
        EXPECT_EQ(context.supportDirectory, expand(c.expectedSupport, cwd, home.path())) << c.id;
    }
}

// A copy of the built program inside X.app/Contents/MacOS, run through a
// link from outside the bundle.
TEST(CLIContext, EnclosingBundleNamesTheSupportFolder) {
    struct Row {
        const char* id;
        std::optional<std::string> plist; // nullopt: no Info.plist
        std::string expectedName;
    };
    // Only a non-empty string names the folder. An empty string, an integer and a missing
    // Info.plist all have to fall back to "Ostrel".
    const Row rows[] = {
        {"named",
         std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>OstrelSupportDirectoryName</key>"
                     "<string>Ostrel Dev</string></dict></plist>"),
         "Ostrel Dev"},
        {"empty name",
         std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>OstrelSupportDirectoryName"
                     "</key><string></string></dict></plist>"),
         "Ostrel"},
        {"not a text",
         std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>OstrelSupportDirectoryName"
                     "</key><integer>4</integer></dict></plist>"),
         "Ostrel"},
        {"no property list", std::nullopt, "Ostrel"},
    };
    for (const auto& row : rows) {
        CLIHome home;
        std::string bundle = home.path("Test.app");
        std::filesystem::create_directories(bundle + "/Contents/MacOS");
        // A real copy, not a link to the build folder, so that following the link in bin ends
        // inside this bundle.
        std::filesystem::copy_file(ostrel::testing::cliBinary(), bundle + "/Contents/MacOS/ostrel-cli");
        std::filesystem::permissions(bundle + "/Contents/MacOS/ostrel-cli", std::filesystem::perms::owner_all);
        if (row.plist) ostrel::testing::writeFile(bundle + "/Contents/Info.plist", *row.plist);
        std::filesystem::create_directories(home.path("bin"));
        std::filesystem::create_symlink(bundle + "/Contents/MacOS/ostrel-cli", home.path("bin/ostrel-cli"));

        // The child gets just this environment and PATH, with none of the four variables, and no
        // path options are passed. The bundle's name is thus what decides the folder.
        auto run = ostrel::testing::runProgram(home.path("bin/ostrel-cli"), {"info"}, home.environment());
        // Comes before envelope(), which throws when the output is not JSON.
        ASSERT_EQ(run.status, 0) << row.id << run.err;
        auto envelope = run.envelope();
        // For the first row this is "Library/Application Support/Ostrel Dev" under the home, and
        // the database path below adds "/ostrel.db" to it.
        EXPECT_EQ(envelope["data"]["supportDirectory"],
                  home.home() + "/Library/Application Support/" + row.expectedName)
            << row.id;
        EXPECT_EQ(envelope["data"]["databasePath"],
                  home.home() + "/Library/Application Support/" + row.expectedName + "/ostrel.db")
            << row.id;
        // Two paths are in play: the bundle is found by following the link, but the reported path
        // stays the one that was called.
        EXPECT_EQ(envelope["data"]["executablePath"], home.path("bin/ostrel-cli")) << "the link, as invoked";
    }
}

TEST(CLIContext, InfoReportsTheBundleFromTheInvokedPath) {
    CLIHome home;
    std::string bundle = home.path("Tool.app");
    std::filesystem::create_directories(bundle + "/Contents/MacOS");
    std::filesystem::copy_file(ostrel::testing::cliBinary(), bundle + "/Contents/MacOS/ostrel-cli");
    // Started by its path inside the bundle, without a link, and with a database whose folder is
    // not created here. The command must still succeed and only report the paths.
    auto run = ostrel::testing::runProgram(bundle + "/Contents/MacOS/ostrel-cli",
                                           {"info", "--db-path", "/nowhere/x.db"}, home.environment());
    ASSERT_EQ(run.status, 0) << run.err;
    auto data = run.envelope()["data"];
    // The .app folder itself, three levels above the program: Tool.app/Contents/MacOS/ostrel-cli.
    EXPECT_EQ(data["appBundlePath"], bundle);
    EXPECT_EQ(data["databaseExists"], false);
    EXPECT_EQ(data["databasePath"], "/nowhere/x.db");
    // The parent of the given database wins over the folder that the bundle would have led to.
    EXPECT_EQ(data["supportDirectory"], "/nowhere");
    // Reported as 1 even though there is no database file to read it from.
    EXPECT_EQ(data["schemaVersion"], 1);
}

} // namespace
