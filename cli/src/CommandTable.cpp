// Turning command nodes into the parser's definitions and a handler table.
#include "OstrelCLI/CommandTable.h"

namespace ostrel {

using platform::ArgumentDefinition;

// Builds a tree of command nodes and derives two things from it: nested definitions for the
// parser, and a flat map from space-joined command paths to handlers. Leaves carry a handler and
// the global options ahead of their own arguments, while groups carry only children. The global
// options are read back either as parsed or, when a CommandIO is at hand, through givenString.
std::vector<ArgumentDefinition> GlobalOptions::arguments() {
    return {
        ArgumentDefinition::option("db-path", "path", "Override the absolute path to ostrel.db.").completingPaths(),
        ArgumentDefinition::option("support-dir", "dir",
                                   "Override the Ostrel support directory. The CLI will look for ostrel.db inside it.")
            .completingPaths(),
    };
}

GlobalOptions GlobalOptions::from(const platform::ParsedArguments& parsed) {
    return GlobalOptions{parsed.optionalString("db-path"), parsed.optionalString("support-dir")};
}

GlobalOptions GlobalOptions::from(const platform::ParsedArguments& parsed, const CommandIO& io) {
    return GlobalOptions{givenString(parsed, io, "db-path"), givenString(parsed, io, "support-dir")};
}

// The parser decides whether the option is present; givenValues only replaces the text of a value
// that is. An entry there for an option the parser did not report is ignored.
std::optional<std::string> givenString(const platform::ParsedArguments& parsed, const CommandIO& io,
                                       const std::string& name) {
    std::optional<std::string> value = parsed.optionalString(name);
    if (!value) return std::nullopt;
    auto given = io.givenValues.find(name);
    return given != io.givenValues.end() ? given->second : value;
}

CommandNode leafCommand(std::string name, std::string abstract, std::vector<ArgumentDefinition> arguments,
                        CommandHandler run, std::function<void(const platform::ParsedArguments&)> validate) {
    CommandNode node;
    node.definition.name = std::move(name);
    node.definition.abstract = std::move(abstract);
    node.definition.arguments = GlobalOptions::arguments();
    for (auto& argument : arguments) node.definition.arguments.push_back(std::move(argument));
    node.definition.validate = std::move(validate);
    node.run = std::move(run);
    return node;
}

CommandNode groupCommand(std::string name, std::string abstract, std::vector<CommandNode> children) {
    CommandNode node;
    node.definition.name = std::move(name);
    node.definition.abstract = std::move(abstract);
    // A group leaves run empty too, so collectHandlers adds no entry for it.
    node.definition.runnable = false;
    node.children = std::move(children);
    return node;
}

platform::CommandDefinition definitionTree(const CommandNode& root) {
    platform::CommandDefinition definition = root.definition;
    // The children come from the node tree alone; subcommands already in the copied definition
    // would otherwise appear beside them.
    definition.subcommands.clear();
    for (const auto& child : root.children) definition.subcommands.push_back(definitionTree(child));
    return definition;
}

void collectHandlers(const CommandNode& node, const std::string& prefix,
                     std::map<std::string, CommandHandler>& handlers) {
    if (node.run) handlers[prefix] = node.run;
    for (const auto& child : node.children) {
        // From an empty prefix, "dictations" and its child "list" give the key "dictations list";
        // the root's own name is left out.
        collectHandlers(child, prefix.empty() ? child.definition.name : prefix + " " + child.definition.name, handlers);
    }
}

} // namespace ostrel
