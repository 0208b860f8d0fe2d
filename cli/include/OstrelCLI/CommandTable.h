// The pieces of the command tree: a node couples the parser's definition of
// a command with the code that runs it, and GlobalOptions is the option
// group ("--db-path", "--support-dir") that every leaf declares.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OstrelCLI/CLIContext.h"
#include "OstrelCLI/CommandIO.h"
#include "OstrelPlatform/ArgumentParser.h"

namespace ostrel {

// A command's code: its parsed arguments, and the locations the entry
// resolved once from the global options for this run.
using CommandHandler = std::function<void(const platform::ParsedArguments&, const CLIContext&, CommandIO&)>;

struct CommandNode {
    platform::CommandDefinition definition; // its subcommands are taken from `children`
    CommandHandler run;                     // empty for a group
    std::vector<CommandNode> children;
};

struct GlobalOptions {
    std::optional<std::string> dbPath;
    std::optional<std::string> supportDir;

    static std::vector<platform::ArgumentDefinition> arguments();
    static GlobalOptions from(const platform::ParsedArguments& parsed);
    // The same with each path as the caller typed it (see givenString).
    static GlobalOptions from(const platform::ParsedArguments& parsed, const CommandIO& io);
    CLIContext context() const { return CLIContext(dbPath, supportDir); }
};

// A string argument's value as the caller typed it, byte for byte, for
// looking a path up: the parsed value has bytes that are not UTF-8 repaired,
// and names some other file. nullopt when the argument was not given.
std::optional<std::string> givenString(const platform::ParsedArguments& parsed, const CommandIO& io,
                                       const std::string& name);

// A leaf: the global options first, then the command's own arguments.
CommandNode leafCommand(std::string name, std::string abstract, std::vector<platform::ArgumentDefinition> arguments,
                        CommandHandler run, std::function<void(const platform::ParsedArguments&)> validate = nullptr);
// A group: no options; invoked alone it shows its help.
CommandNode groupCommand(std::string name, std::string abstract, std::vector<CommandNode> children);

// The parser's tree and the handlers keyed by the command path joined with blanks.
platform::CommandDefinition definitionTree(const CommandNode& root);
void collectHandlers(const CommandNode& node, const std::string& prefix,
                     std::map<std::string, CommandHandler>& handlers);

} // namespace ostrel
