// Where the answer and key simulate commands find the user's transcripts,
// what the memory folder is called and what the user's name is, each read
// afresh from the application's config.json in the support directory, and
// the scan of that folder into its meetings, newest first. Nothing here
// writes, prints or fails: every problem gives the default or leaves a file out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMarkdownKit/OwnTranscriptScan.h"

namespace ostrel {

struct AnswerFolderResolver {
    AnswerFolderResolver() = delete;

    // "output_folder_display_path", trimmed and tilde-expanded, made absolute
    // against the current folder; else the home folder's "Documents/Ostrel".
    // Existence is not checked.
    static std::string resolve(const std::string& supportDirectory);
    // "~" alone and "~/..." against the home folder; everything else unchanged.
    static std::string expandTilde(std::string_view value);
    // "engine_folder_name" trimmed, else "Memory"; never empty.
    static std::string memoryFolderName(const std::string& supportDirectory);
    // "user_name" trimmed of spaces and tabs only (line breaks stay); ""
    // for a blank value, nothing when the key is absent or no text.
    static std::optional<std::string> userName(const std::string& supportDirectory);
    // The folder's own transcripts that parse, newest first.
    static std::vector<OwnTranscriptScan::Item> scan(const std::string& folder, std::string_view memoryFolderName);
};

} // namespace ostrel
