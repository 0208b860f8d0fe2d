// The two locations one run works with, the support directory and the
// database file, resolved from the options, then OSTREL_* and KOLVET_*
// variables, then the enclosing application bundle, then the default.
#pragma once

#include <optional>
#include <string>

namespace ostrel {

struct CLIContext {
    std::string supportDirectory;
    std::string databaseURL;

    // Never fails; touches no file but the enclosing bundle's Info.plist.
    CLIContext(const std::optional<std::string>& dbPath, const std::optional<std::string>& supportDir);

    // The support folder name that the application bundle enclosing
    // `executable` (links resolved) declares as a non-empty
    // "OstrelSupportDirectoryName"; nullopt for no bundle or no such name.
    static std::optional<std::string> enclosingAppSupportDirectoryName(const std::optional<std::string>& executable);

    // The path of a file URL made from `path`: used unchanged but for a
    // trailing slash, a relative one (the empty one too) taken below the
    // current folder. No tilde expansion, no standardisation.
    static std::string fileURLPath(const std::string& path);
};

} // namespace ostrel
