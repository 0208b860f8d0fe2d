// Path resolution: the first step that applies decides both locations.
// A set-but-empty variable counts as set, so it hides its fallback.
#include "OstrelCLI/CLIContext.h"

#include "OstrelCore/SupportPaths.h"
#include "OstrelPlatform/Bundle.h"
#include "OstrelPlatform/Environment.h"
#include "OstrelPlatform/Paths.h"

namespace ostrel {

namespace path = platform::path;

namespace {

std::optional<std::string> firstSet(const char* preferred, const char* fallback) {
    if (auto value = platform::env::get(preferred)) return value;
    return platform::env::get(fallback);
}

// A file directly under the root can leave an empty parent, which is turned into "/" so that the
// result stays an absolute path.
std::string folderHolding(const std::string& fileURLPath) {
    std::string folder = path::deletingLastComponent(fileURLPath);
    return folder.empty() ? "/" : folder;
}

} // namespace

// Trailing slashes are dropped, so "/a/b//" becomes "/a/b", while "/" alone is kept.
std::string CLIContext::fileURLPath(const std::string& text) {
    // The empty path names the current folder itself.
    std::string absolute = text.empty() ? folderHolding(path::absolute("x")) : path::absolute(text);
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    return absolute;
}

// The options are tried before the variables, and within each pair the database path before the
// support folder. Each branch sets both members and returns.
CLIContext::CLIContext(const std::optional<std::string>& dbPath, const std::optional<std::string>& supportDir) {
    if (dbPath && !dbPath->empty()) {
        databaseURL = fileURLPath(*dbPath);
        // With "/data/x.db" and no support option, the support folder is "/data". An option given
        // as empty text still counts here and names the current folder.
        supportDirectory = supportDir ? fileURLPath(*supportDir) : folderHolding(databaseURL);
        return;
    }
    // Returns before any variable is read, so a support folder given as an option also overrides a
    // database path set in the environment.
    if (supportDir && !supportDir->empty()) {
        supportDirectory = fileURLPath(*supportDir);
        databaseURL = path::join(supportDirectory, OstrelPaths::databaseFileName);
        return;
    }
    std::optional<std::string> supportVariable = firstSet("OSTREL_SUPPORT_DIR", "KOLVET_SUPPORT_DIR");
    // An empty OSTREL_DB_PATH hides KOLVET_DB_PATH and then fails the second test, so the support
    // variable decides next.
    if (auto dbVariable = firstSet("OSTREL_DB_PATH", "KOLVET_DB_PATH"); dbVariable && !dbVariable->empty()) {
        databaseURL = fileURLPath(*dbVariable);
        supportDirectory = supportVariable ? fileURLPath(*supportVariable) : folderHolding(databaseURL);
        return;
    }
    if (supportVariable && !supportVariable->empty()) {
        supportDirectory = fileURLPath(*supportVariable);
        databaseURL = path::join(supportDirectory, OstrelPaths::databaseFileName);
        return;
    }
    std::string appName =
        enclosingAppSupportDirectoryName(platform::bundle::executablePath()).value_or(OstrelPaths::defaultAppName);
    supportDirectory = OstrelPaths::defaultSupportDirectoryURL(appName);
    databaseURL = OstrelPaths::defaultDatabaseURL(appName);
}

std::optional<std::string> CLIContext::enclosingAppSupportDirectoryName(const std::optional<std::string>& executable) {
    if (!executable || executable->empty()) return std::nullopt;
    // Links are resolved first, so a command started through a link elsewhere is still traced to
    // the bundle that holds the real file.
    std::string folder = path::deletingLastComponent(path::resolvingSymlinks(*executable));
    if (path::components(folder).empty()) return std::nullopt;
    // Climbs to the nearest folder with the extension "app": from
    // "/Applications/Ostrel.app/Contents/MacOS" it takes two steps. Reaching the root ends the
    // search with nullopt.
    while (path::extension(path::lastComponent(folder)) != "app") {
        folder = path::deletingLastComponent(folder);
        if (path::components(folder).empty()) return std::nullopt;
    }
    auto name =
        platform::bundle::propertyListString(path::join(folder, "Contents/Info.plist"), "OstrelSupportDirectoryName");
    // Only that nearest bundle is asked. If it has no name or an empty one, the search does not go
    // on to an outer bundle, and the constructor uses the default app name.
    if (!name || name->empty()) return std::nullopt;
    return name;
}

} // namespace ostrel
