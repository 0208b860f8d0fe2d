// What the argument parser shares with the completion-script generator.
#pragma once

#include <string>
#include <vector>

namespace ostrel::platform::argument_detail {

// The root's "help <subcommand>" word.
inline const std::string helpCommandName = "help";

// The words with `separator` between them.
inline std::string joined(const std::vector<std::string>& words, const std::string& separator) {
    std::string out;
    for (const auto& word : words) out += (out.empty() ? "" : separator) + word;
    return out;
}

} // namespace ostrel::platform::argument_detail
