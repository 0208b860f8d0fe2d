// Each key is read from a fresh read of config.json, as the application may
// rewrite it between two of them; a missing, unreadable or malformed file,
// and a value that is no text, count as the key being absent.
#include "OstrelCLI/AnswerFolderResolver.h"

#include "OstrelCLI/CLIContext.h"
#include "OstrelMarkdownKit/SkillsFolder.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace path = platform::path;
namespace text = platform::text;

namespace {

constexpr std::string_view configurationFileName = "config.json";
constexpr std::string_view defaultFolderPath = "Documents/Ostrel";

// The file is read under a size bound. Each step that fails gives nullopt, so a caller handles one
// absent case and never sees a parse or read error.
std::optional<std::string> configuredText(const std::string& supportDirectory, std::string_view key) {
    platform::FileRead read = platform::files().readBytes(path::join(supportDirectory, configurationFileName),
                                                          platform::readBound::configuration);
    if (!read.ok()) return std::nullopt;
    std::optional<platform::Json> json = platform::tryParseJson(read.contents);
    // Valid JSON may also be an array or a number, so the object check has to come before the
    // lookup by key.
    if (!json || !json->is_object()) return std::nullopt;
    auto found = json->find(std::string(key));
    if (found == json->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The folder a path names, as the kernel finds it and without ".." pieces
// (path::resolvingParentSteps); a path with no ".." stays as written.
std::string kernelNamed(std::string_view value) {
    // Whole pieces are compared, so a folder called "a..b" does not count as a parent step.
    for (const std::string& piece : path::components(value)) {
        if (piece == "..") return path::resolvingParentSteps(value);
    }
    return path::absolute(value);
}

} // namespace

// Only "~" alone and a leading "~/" are expanded; "~other/x" and "a/~" come back unchanged.
std::string AnswerFolderResolver::expandTilde(std::string_view value) {
    if (value == "~") return path::homeDirectory();
    if (!text::startsWith(value, "~/")) return std::string(value);
    std::string expanded = path::homeDirectory();
    std::string_view rest = value.substr(2);
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    // "~/Notes//" arrives here as "Notes". "~/" and "~//" leave nothing to join, so they give the
    // home folder itself. The loop below stops at one character, so a home of "/" survives.
    if (!rest.empty()) expanded = path::join(expanded, rest);
    while (expanded.size() > 1 && expanded.back() == '/') expanded.pop_back();
    return expanded;
}

std::string AnswerFolderResolver::resolve(const std::string& supportDirectory) {
    if (auto configured = configuredText(supportDirectory, "output_folder_display_path")) {
        // The trimmed view points into configured, which therefore has to outlive its use on the
        // next line.
        std::string_view trimmed = text::trimWhitespaceAndNewlines(*configured);
        // The tilde goes first: making the path absolute beforehand would treat "~" as an ordinary
        // folder name under the current folder. Text of nothing but whitespace falls through to
        // the default.
        if (!trimmed.empty()) return kernelNamed(CLIContext::fileURLPath(expandTilde(trimmed)));
    }
    return kernelNamed(path::join(path::homeDirectory(), defaultFolderPath));
}

// The configured value is used as a bare name: it is trimmed, but gets no tilde expansion and is
// not made absolute.
std::string AnswerFolderResolver::memoryFolderName(const std::string& supportDirectory) {
    if (auto configured = configuredText(supportDirectory, "engine_folder_name")) {
        std::string_view trimmed = text::trimWhitespaceAndNewlines(*configured);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return std::string(SkillsFolder::defaultMemoryFolderName);
}

// Unlike the two lookups above, empty text is returned as it is, so a caller can tell a blank name
// from a key that is absent.
std::optional<std::string> AnswerFolderResolver::userName(const std::string& supportDirectory) {
    std::optional<std::string> configured = configuredText(supportDirectory, "user_name");
    if (!configured) return std::nullopt;
    return std::string(text::trimBlanks(*configured));
}

std::vector<OwnTranscriptScan::Item> AnswerFolderResolver::scan(const std::string& folder,
                                                                std::string_view memoryFolderName) {
    return OwnTranscriptScan::scan(folder, memoryFolderName);
}

} // namespace ostrel
