// Reads config.json afresh for every answer; every failure falls back to the
// defaults silently, because a server with a broken configuration should
// still serve the usual folder.
#include "OstrelMCP/TranscriptFolderResolver.h"

#include "OstrelMarkdownKit/SkillsFolder.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace path = platform::path;
namespace text = platform::text;

namespace {

// The configuration as a JSON object, or nothing when it is missing or malformed.
std::optional<platform::Json> readConfiguration(const std::string& configurationFile) {
    platform::FileRead read = platform::files().readBytes(configurationFile, platform::readBound::configuration);
    if (!read.ok()) return std::nullopt;
    std::optional<platform::Json> json = platform::tryParseJson(read.contents);
    if (!json || !json->is_object()) return std::nullopt;
    return json;
}

// The configuration's top-level value under `key` when it is a string that is
// not blank, trimmed of white space and line breaks.
std::optional<std::string> configuredText(const std::optional<platform::Json>& configuration, std::string_view key) {
    if (!configuration) return std::nullopt;
    auto found = configuration->find(std::string(key));
    if (found == configuration->end() || !found->is_string()) return std::nullopt;
    std::string_view trimmed = text::trimWhitespaceAndNewlines(found->get_ref<const std::string&>());
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// The folder a path names, as the kernel finds it and without ".." pieces
// (path::resolvingParentSteps), standardised.
std::string standardizedAbsolute(std::string_view value) {
    return path::standardized(path::resolvingParentSteps(value));
}

} // namespace

std::string TranscriptFolderResolver::configurationFile() const { return path::join(homeDirectory, configurationPath); }

std::string TranscriptFolderResolver::supportDirectory() const {
    return path::deletingLastComponent(configurationFile());
}

TranscriptFolderResolver::Settings TranscriptFolderResolver::settings() const {
    const std::optional<platform::Json> configuration = readConfiguration(configurationFile());
    return Settings{folderFrom(configuration), memoryFolderNameFrom(configuration)};
}

std::string TranscriptFolderResolver::resolve() const { return folderFrom(readConfiguration(configurationFile())); }

std::string TranscriptFolderResolver::memoryFolderName() const {
    return memoryFolderNameFrom(readConfiguration(configurationFile()));
}

std::string TranscriptFolderResolver::folderFrom(const std::optional<platform::Json>& configuration) const {
    if (overrideFolder) return standardizedAbsolute(*overrideFolder);
    std::optional<std::string> configured = configuredText(configuration, "output_folder_display_path");
    if (!configured) return standardizedAbsolute(path::join(homeDirectory, defaultFolderPath));
    // Only "~" and "~/..." are the user's home; "~name" stays as written.
    return standardizedAbsolute(path::expandingTilde(*configured, homeDirectory));
}

std::string TranscriptFolderResolver::memoryFolderNameFrom(const std::optional<platform::Json>& configuration) {
    std::optional<std::string> configured = configuredText(configuration, "engine_folder_name");
    return configured ? *configured : std::string(SkillsFolder::defaultMemoryFolderName);
}

} // namespace ostrel
