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

// The configuration's top-level value under `key` when it is a string that is
// not blank, trimmed of white space and line breaks.
std::optional<std::string> configuredText(const std::string& configurationFile, std::string_view key) {
    platform::FileRead read = platform::files().readBytes(configurationFile);
    if (!read.ok())
        return std::nullopt;
    std::optional<platform::Json> json = platform::tryParseJson(read.contents);
    if (!json || !json->is_object())
        return std::nullopt;
    auto found = json->find(std::string(key));
    if (found == json->end() || !found->is_string())
        return std::nullopt;
    std::string_view trimmed = text::trimWhitespaceAndNewlines(found->get_ref<const std::string&>());
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

std::string standardizedAbsolute(std::string_view value) {
    return path::standardized(path::absolute(value));
}

} // namespace

std::string TranscriptFolderResolver::configurationFile() const {
    return path::join(homeDirectory, configurationPath);
}

std::string TranscriptFolderResolver::supportDirectory() const {
    return path::deletingLastComponent(configurationFile());
}

std::string TranscriptFolderResolver::resolve() const {
    if (overrideFolder)
        return standardizedAbsolute(*overrideFolder);
    std::optional<std::string> configured = configuredText(configurationFile(), "output_folder_display_path");
    if (!configured)
        return standardizedAbsolute(path::join(homeDirectory, defaultFolderPath));
    // Only "~" and "~/..." are the user's home; "~name" stays as written.
    if (*configured == "~")
        return standardizedAbsolute(homeDirectory);
    if (text::startsWith(*configured, "~/"))
        return standardizedAbsolute(homeDirectory + configured->substr(1));
    return standardizedAbsolute(*configured);
}

std::string TranscriptFolderResolver::memoryFolderName() const {
    std::optional<std::string> configured = configuredText(configurationFile(), "engine_folder_name");
    return configured ? *configured : std::string(SkillsFolder::defaultMemoryFolderName);
}

} // namespace ostrel
