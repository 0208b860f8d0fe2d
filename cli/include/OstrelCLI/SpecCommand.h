// The two self-describing commands: "spec" (a fixed table of the leaf
// commands for agents, also printed by the bare program) and "info" (where
// this run looks for the application's data).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "OstrelCLI/CommandTable.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {

struct CommandSpecPayload {
    struct SpecCommand {
        std::string name;
        std::string usage;
        std::string summary;
        std::vector<std::string> examples;
    };
    int schemaVersion = 1;
    std::vector<SpecCommand> commands;

    platform::Json toJson() const;
};

struct SpecCommand {
    SpecCommand() = delete;
    static CommandNode node();
    // The fixed table, written apart from the declared commands.
    static CommandSpecPayload specPayload();
};

struct InfoCommand {
    InfoCommand() = delete;
    static CommandNode node();
    // `programArgument` is the program name as invoked.
    static platform::Json payload(const CLIContext& context, const std::string& programArgument);
};

// The application bundle from the program name as invoked: the folder
// before its last "Contents" component when that ends in ".app", else
// "/Applications/Ostrel.app" when it exists; nullopt otherwise.
std::optional<std::string> appBundlePath(const std::string& programArgument);

} // namespace ostrel
