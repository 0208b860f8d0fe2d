// Which folder the MCP server serves and what its memory folder is called:
// the command line's folder, else config.json's, else ~/Documents/Ostrel.
// The configuration is read again on every call so settings changes apply at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "OstrelPlatform/Json.h"

namespace ostrel {

struct TranscriptFolderResolver {
    std::string homeDirectory;                 // absolute path of the user's home folder
    std::optional<std::string> overrideFolder; // "--transcripts-folder", tilde already expanded

    // Relative to homeDirectory.
    static constexpr std::string_view configurationPath = "Library/Application Support/Ostrel/config.json";
    static constexpr std::string_view defaultFolderPath = "Documents/Ostrel";

    // The absolute path of config.json.
    std::string configurationFile() const;
    // The folder holding config.json, where agent activity is recorded.
    std::string supportDirectory() const;

    // The served folder, absolute and standardised. Never fails: anything
    // missing or malformed gives the default folder. Existence is not checked.
    std::string resolve() const;
    // "engine_folder_name" trimmed, or "Memory". Read also when the folder is overridden.
    std::string memoryFolderName() const;

    // Both of the above from a single read of the configuration.
    struct Settings {
        std::string folder;
        std::string memoryFolderName;
    };
    Settings settings() const;

private:
    std::string folderFrom(const std::optional<platform::Json>& configuration) const;
    static std::string memoryFolderNameFrom(const std::optional<platform::Json>& configuration);
};

} // namespace ostrel
