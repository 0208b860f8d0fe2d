// A small table-driven command-line parser: one tree of command definitions
// drives parsing, help, usage lines, usage errors and shell-completion
// scripts, so none of them can drift from the others.
//
// Rules: "--name value" and "--name=value" (only the "=" form lets a value
// begin with "-"); flags take no value; the last of a repeated option wins;
// integers and doubles are read with the platform's strict number rules
// (no octal, overflow refused); "-h"/"--help" on every node and a root
// "help [command...]" show help; "--" ends the options.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace ostrel::platform {

struct ArgumentDefinition {
    enum class Kind { option, flag, positional };
    enum class ValueType { string, integer, floating };

    Kind kind = Kind::option;
    // Options and flags: the long name without "--"; positionals: the key
    // under which the value is found (also shown as <name> without a valueName).
    std::string name;
    std::string valueName; // shown as <valueName>; defaults to name
    std::string help;
    ValueType type = ValueType::string;
    // Read like a given value when the argument is absent; shown in help.
    std::optional<std::string> defaultValue;
    // An option or positional without a default that must be given.
    bool required = false;
    // The value names a file or folder: completion scripts offer file names.
    bool completesPaths = false;

    static ArgumentDefinition option(std::string name, std::string valueName, std::string help,
                                     ValueType type = ValueType::string,
                                     std::optional<std::string> defaultValue = std::nullopt, bool required = false);
    static ArgumentDefinition flag(std::string name, std::string help);
    static ArgumentDefinition positional(std::string name, std::string valueName, std::string help,
                                         ValueType type = ValueType::string,
                                         std::optional<std::string> defaultValue = std::nullopt);

    // This definition, its value completed as a file or folder name.
    ArgumentDefinition completingPaths() &&;
};

using ArgumentValue = std::variant<std::string, int64_t, double, bool>;

// The values of one parsed command line: every given or defaulted argument
// of the selected command under its name (flags always, false when absent).
struct ParsedArguments {
    std::vector<std::string> commandPath; // below the root, e.g. {"meetings", "get"}
    std::map<std::string, ArgumentValue> values;

    bool has(const std::string& name) const { return values.count(name) != 0; }
    // Requires: the value exists with that type (std::bad_variant_access or
    // std::out_of_range otherwise).
    const std::string& string(const std::string& name) const;
    std::optional<std::string> optionalString(const std::string& name) const;
    int64_t integer(const std::string& name) const;
    std::optional<int64_t> optionalInteger(const std::string& name) const;
    double floating(const std::string& name) const;
    bool flag(const std::string& name) const;
};

// Thrown by a command's validation; reported as a usage error.
class ArgumentValidationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandDefinition {
    std::string name;
    std::string abstract;
    std::vector<ArgumentDefinition> arguments;
    std::vector<CommandDefinition> subcommands;
    // False for a group: invoked without a subcommand it shows its help.
    bool runnable = true;
    // Runs after the values are filled in; throws ArgumentValidationError.
    std::function<void(const ParsedArguments&)> validate;
    // Lines shown at the end of the node's help, after its subcommands.
    std::string epilog;
};

enum class CompletionShell { bash, zsh, fish };

struct [[nodiscard]] ParseResult {
    enum class Kind { run, help, completionScript, usageError };
    Kind kind = Kind::run;
    ParsedArguments arguments;            // run
    std::vector<std::string> commandPath; // help and usageError: the node concerned
    std::string text;                     // help: the help text; completionScript: the script
    std::string message;                  // usageError
};

class ArgumentParser {
public:
    static constexpr int usageErrorStatus = 64;
    static constexpr int failureStatus = 1;

    explicit ArgumentParser(CommandDefinition root);

    const CommandDefinition& root() const { return root_; }

    // `arguments` without the program name. Never throws for any input.
    ParseResult parse(const std::vector<std::string>& arguments) const;

    // The node at `path` below the root; nullptr when there is none.
    const CommandDefinition* find(const std::vector<std::string>& path) const;

    // Help of the node at `path` (must exist), ending in a line feed.
    std::string helpText(const std::vector<std::string>& path) const;
    // One usage line: "ostrel-cli meetings get <id> [--db-path <path>] ...".
    std::string synopsis(const std::vector<std::string>& path) const;
    // "Error: <message>", "Usage: <synopsis>" and the pointer to the help,
    // one line each.
    std::string usageErrorText(const std::vector<std::string>& path, const std::string& message) const;
    // "Error: <description>" and a line feed, for any other failure.
    static std::string errorText(const std::string& description);

    std::string completionScript(CompletionShell shell) const;

private:
    CommandDefinition root_;
};

} // namespace ostrel::platform
