// The parser walks the definition tree once: first the subcommand names,
// then the selected node's options and positionals. Help and usage lines are
// rendered from the same tree (completion scripts in ArgumentParserCompletion.cpp).
#include "OstrelPlatform/ArgumentParser.h"

#include <algorithm>
#include <sstream>

#include "ArgumentParser_internal.h"
#include "OstrelPlatform/Numbers.h"

namespace ostrel::platform {

using argument_detail::helpCommandName;
using argument_detail::joined;

namespace {

using Kind = ArgumentDefinition::Kind;
using ValueType = ArgumentDefinition::ValueType;

// Turns a list of argument words into one ParseResult: values to run with, help, a completion
// script or a usage error. parse() passes the words through a chain of stages; a stage returns
// nullopt to let the next one go on, or a finished result that ends the parse. A Selection carries
// the chosen node and the position of the first unread word from stage to stage. Values from the
// command line are stored before defaults, so the later stage only fills gaps and the command's
// own validation runs last, on the filled set.
const std::string completionOption = "--generate-completion-script";

std::string valueNameOf(const ArgumentDefinition& definition) {
    return definition.valueName.empty() ? definition.name : definition.valueName;
}

// How an argument is named in messages and usage lines.
std::string displayName(const ArgumentDefinition& definition) {
    // The placeholder falls back to the argument's own name, so an option "depth" without a value
    // name shows as "--depth <depth>".
    switch (definition.kind) {
        case Kind::flag: return "--" + definition.name;
        case Kind::option: return "--" + definition.name + " <" + valueNameOf(definition) + ">";
        case Kind::positional: return "<" + valueNameOf(definition) + ">";
    }
    return definition.name;
}

bool isRequired(const ArgumentDefinition& definition) {
    // A default makes an argument optional even when it is marked required, and a flag is never
    // required because its absence means false. The parser and the brackets in usage lines both
    // rely on this one test.
    return definition.kind != Kind::flag && definition.required && !definition.defaultValue;
}

std::optional<ArgumentValue> convert(const ArgumentDefinition& definition, const std::string& text) {
    // The stored alternative follows the declared type, which the typed getters of ParsedArguments
    // depend on. nullopt means the text does not read as that type. Defaults go through here as
    // well as typed words, so both end up in the same form.
    switch (definition.type) {
        case ValueType::string: return ArgumentValue(text);
        case ValueType::integer:
            if (auto value = parseInt64(text)) return ArgumentValue(*value);
            return std::nullopt;
        case ValueType::floating:
            if (auto value = parseDouble(text)) return ArgumentValue(*value);
            return std::nullopt;
    }
    return std::nullopt;
}

const CommandDefinition* child(const CommandDefinition& node, const std::string& name) {
    // Names match exactly, without abbreviations. The pointer leads into the definition tree
    // itself and lasts only as long as that tree.
    for (const auto& sub : node.subcommands) {
        if (sub.name == name) return &sub;
    }
    return nullptr;
}

struct Failure {
    std::string message;
};

ParseResult usageError(std::vector<std::string> path, std::string message) {
    // The path names the node that refused the input, so the message can be shown with that node's
    // usage line.
    ParseResult result;
    result.kind = ParseResult::Kind::usageError;
    result.commandPath = std::move(path);
    result.message = std::move(message);
    return result;
}

std::string padded(const std::string& text, size_t width) {
    // At least two spaces separate the text from its description. With width 28, a text of 26
    // characters still shares the line, while one of 27 sends the description to the next.
    if (text.size() + 2 > width) return text + "\n" + std::string(width, ' ');
    return text + std::string(width - text.size(), ' ');
}

ParseResult helpResult(const ArgumentParser& parser, std::vector<std::string> path) {
    ParseResult result;
    result.kind = ParseResult::Kind::help;
    // The text is rendered before the path is moved into the result; the other order would render
    // help for an emptied path.
    result.text = parser.helpText(path);
    result.commandPath = std::move(path);
    return result;
}

// The completion-script request belongs to the root alone.
bool isCompletionRequest(const std::vector<std::string>& arguments) {
    // Only the first word counts, alone or followed directly by "=". The rfind from position 0 is
    // a prefix test. After a subcommand name the same word is treated like any other option.
    return !arguments.empty() &&
           (arguments[0] == completionOption || arguments[0].rfind(completionOption + "=", 0) == 0);
}

ParseResult completionRequest(const ArgumentParser& parser, const std::vector<std::string>& arguments) {
    std::optional<std::string> shell;
    // A word longer than the option's name must have "=" right after it, since
    // isCompletionRequest() let it through, so the shell's name starts one character further on.
    // An empty name after "=" is still a given value and is refused below as invalid, not as
    // missing.
    if (arguments[0].size() > completionOption.size()) {
        shell = arguments[0].substr(completionOption.size() + 1);
        if (arguments.size() > 1) return usageError({}, "Unexpected argument '" + arguments[1] + "'");
    } else if (arguments.size() > 1) {
        shell = arguments[1];
        if (arguments.size() > 2) return usageError({}, "Unexpected argument '" + arguments[2] + "'");
    }
    if (!shell) return usageError({}, "Missing value for '" + completionOption + " <shell>'");
    ParseResult result;
    result.kind = ParseResult::Kind::completionScript;
    if (*shell == "bash") {
        result.text = parser.completionScript(CompletionShell::bash);
    } else if (*shell == "zsh") {
        result.text = parser.completionScript(CompletionShell::zsh);
    } else if (*shell == "fish") {
        result.text = parser.completionScript(CompletionShell::fish);
    } else {
        return usageError({}, "The value '" + *shell + "' is invalid for '" + completionOption +
                                  " <shell>'; pass bash, zsh or fish");
    }
    return result;
}

// The node the subcommand words lead to, its path, and the index of the
// first argument after them.
struct Selection {
    // Points into the parser's own tree, so a Selection must not outlive the parser.
    const CommandDefinition* node;
    std::vector<std::string> path;
    // The walk adds one name to the path for each word it passes, so this equals path.size() once
    // the walk is done.
    size_t index;
};

// Follows subcommand names from the root; the root's "help" word ends the
// walk with the help of the node named after it.
std::optional<ParseResult> selectCommand(const ArgumentParser& parser, const std::vector<std::string>& arguments,
                                         Selection& selection) {
    // A node without subcommands ends the walk at once, so its words are left to be read as
    // arguments, even one that equals the name of a subcommand elsewhere.
    while (selection.index < arguments.size() && !selection.node->subcommands.empty()) {
        const std::string& word = arguments[selection.index];
        // Real subcommands are looked up first, so a root subcommand with the same name as the
        // help word takes precedence over it.
        if (const CommandDefinition* sub = child(*selection.node, word)) {
            selection.node = sub;
            selection.path.push_back(word);
            ++selection.index;
            continue;
        }
        // The node is compared by address, so deeper down the help word has no special meaning and
        // is read like any other.
        if (selection.node == &parser.root() && word == helpCommandName) {
            std::vector<std::string> target;
            const CommandDefinition* shown = &parser.root();
            for (size_t i = selection.index + 1; i < arguments.size(); ++i) {
                const CommandDefinition* next = child(*shown, arguments[i]);
                if (next == nullptr) {
                    // The error carries the names matched so far: for "help copy nosuch", the path
                    // is "copy" and the message names "nosuch".
                    return usageError(target, "Unknown subcommand '" + arguments[i] + "'");
                }
                shown = next;
                target.push_back(arguments[i]);
            }
            return helpResult(parser, target);
        }
        // A word that names no subcommand may still be an option or a positional of this node, so
        // it is left unread for the later stages. An option placed before a subcommand also stops
        // the walk: in "--all copy", "copy" is no longer matched as a subcommand.
        break;
    }
    return std::nullopt;
}

// A help flag anywhere before "--" asks for this node's help.
std::optional<ParseResult> helpFlagRequest(const ArgumentParser& parser, const std::vector<std::string>& arguments,
                                           const Selection& selection) {
    // This runs before any value is read, so help is shown even when other options are unknown or
    // required arguments are missing. It also wins where the word stands in the place of an
    // option's value. After "--" the same word is plain data.
    for (size_t i = selection.index; i < arguments.size() && arguments[i] != "--"; ++i) {
        if (arguments[i] == "-h" || arguments[i] == "--help") return helpResult(parser, selection.path);
    }
    return std::nullopt;
}

// A group has no behaviour of its own: alone it shows its help, and any
// other word after it names nothing it knows.
ParseResult groupWithoutSubcommand(const ArgumentParser& parser, const std::vector<std::string>& arguments,
                                   const Selection& selection) {
    if (selection.index == arguments.size()) return helpResult(parser, selection.path);
    const std::string& word = arguments[selection.index];
    // A lone "-" is not treated as an option here, so it is reported as an unknown subcommand.
    if (word.size() > 1 && word[0] == '-') return usageError(selection.path, "Unknown option '" + word + "'");
    return usageError(selection.path, "Unknown subcommand '" + word + "'");
}

const ArgumentDefinition* findOption(const CommandDefinition& node, const std::string& name) {
    for (const auto& argument : node.arguments) {
        // Positionals are skipped because they have no "--name" form; a word that spells one this
        // way is an unknown option.
        if (argument.kind != Kind::positional && argument.name == name) return &argument;
    }
    return nullptr;
}

// One "--name", "--name=value" or "--name value" at `index`, which moves past
// a value taken from the next argument.
std::optional<ParseResult> readLongOption(const std::vector<std::string>& arguments, size_t& index,
                                          const Selection& selection, ParsedArguments& parsed) {
    const std::string& word = arguments[index];
    const auto& path = selection.path;
    size_t equals = word.find('=');
    // The caller passes only words longer than two characters that start with "--", so any "=" is
    // at position 2 or later and the subtraction cannot wrap. For "--depth=3" the "=" is at 7, and
    // the name is the 5 characters from position 2.
    std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    std::optional<std::string> inlineValue;
    // Only the first "=" separates, so "--define=a=b" gives the value "a=b". "--name=" gives an
    // empty value, which differs from having none.
    if (equals != std::string::npos) inlineValue = word.substr(equals + 1);
    const ArgumentDefinition* definition = findOption(*selection.node, name);
    if (definition == nullptr) return usageError(path, "Unknown option '--" + name + "'");
    if (definition->kind == Kind::flag) {
        if (inlineValue) return usageError(path, "The flag '--" + name + "' does not take a value");
        parsed.values[name] = true;
        return std::nullopt;
    }
    std::string value;
    if (inlineValue) {
        value = *inlineValue;
    } else if (index + 1 < arguments.size() && !(arguments[index + 1].size() > 1 && arguments[index + 1][0] == '-')) {
        // Advances the caller's loop index too, so the value is not read a second time as a
        // positional.
        value = arguments[++index];
    } else {
        return usageError(path, "Missing value for '" + displayName(*definition) + "'");
    }
    auto converted = convert(*definition, value);
    if (!converted) {
        return usageError(path, "The value '" + value + "' is invalid for '" + displayName(*definition) + "'");
    }
    // An option given twice keeps its last value. The key is the bare name, shared with flags and
    // positionals, so names within one command have to differ across all kinds.
    parsed.values[name] = *converted;
    return std::nullopt;
}

// The options, flags and positionals after the subcommand words, in order;
// "--" ends the options.
std::optional<ParseResult> fillGivenValues(const std::vector<std::string>& arguments, const Selection& selection,
                                           ParsedArguments& parsed) {
    const CommandDefinition& node = *selection.node;
    const auto& path = selection.path;
    std::vector<const ArgumentDefinition*> positionals;
    // Positionals are matched by their order in the definition, so reordering the definitions
    // changes what a command line means.
    for (const auto& argument : node.arguments) {
        if (argument.kind == Kind::positional) positionals.push_back(&argument);
    }

    size_t positionalIndex = 0;
    bool optionsEnded = false;
    for (size_t index = selection.index; index < arguments.size(); ++index) {
        const std::string& word = arguments[index];
        // Only the first "--" is dropped; a later one falls through to the positionals as an
        // ordinary word.
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && word.size() > 2 && word.compare(0, 2, "--") == 0) {
            if (auto failure = readLongOption(arguments, index, selection, parsed)) return failure;
            continue;
        }
        // There are no short options besides "-h", which was handled before this stage. A
        // positional such as "-5" therefore needs "--" before it, while a lone "-" passes as a
        // positional.
        if (!optionsEnded && word.size() > 1 && word[0] == '-') {
            return usageError(path, "Unknown option '" + word + "'");
        }
        if (positionalIndex >= positionals.size()) {
            // An index of 0 here means that the command takes no positionals at all, so with
            // subcommands present the word is most likely a mistyped subcommand name and is
            // reported as one.
            if (!node.subcommands.empty() && positionalIndex == 0) {
                return usageError(path, "Unknown subcommand '" + word + "'");
            }
            return usageError(path, "Unexpected argument '" + word + "'");
        }
        const ArgumentDefinition* definition = positionals[positionalIndex++];
        auto converted = convert(*definition, word);
        if (!converted) {
            return usageError(path, "The value '" + word + "' is invalid for '" + displayName(*definition) + "'");
        }
        parsed.values[definition->name] = *converted;
    }
    return std::nullopt;
}

// Flags not given are off, defaults fill the rest; a required argument left
// without a value is a usage error.
std::optional<ParseResult> fillMissingValues(const Selection& selection, ParsedArguments& parsed) {
    for (const auto& argument : selection.node->arguments) {
        // A value from the command line is never overwritten, so this stage has to follow
        // fillGivenValues().
        if (parsed.values.count(argument.name) != 0) continue;
        if (argument.kind == Kind::flag) {
            parsed.values[argument.name] = false;
        } else if (argument.defaultValue) {
            auto converted = convert(argument, *argument.defaultValue);
            if (converted) parsed.values[argument.name] = *converted;
        } else if (isRequired(argument)) {
            return usageError(selection.path, "Missing expected argument '" + displayName(argument) + "'");
        }
    }
    return std::nullopt;
}

// The command's own validation, whose refusal is a usage error too.
std::optional<ParseResult> validated(const Selection& selection, const ParsedArguments& parsed) {
    if (!selection.node->validate) return std::nullopt;
    try {
        selection.node->validate(parsed);
    } catch (const ArgumentValidationError& error) {
        return usageError(selection.path, error.what());
    }
    return std::nullopt;
}

} // namespace

ArgumentDefinition ArgumentDefinition::option(std::string name, std::string valueName, std::string help, ValueType type,
                                              std::optional<std::string> defaultValue, bool required) {
    ArgumentDefinition definition;
    definition.kind = Kind::option;
    definition.name = std::move(name);
    definition.valueName = std::move(valueName);
    definition.help = std::move(help);
    definition.type = type;
    definition.defaultValue = std::move(defaultValue);
    // Unlike a positional, an option may be neither required nor given a default, in which case
    // leaving it out leaves no entry among the parsed values.
    definition.required = required;
    return definition;
}

ArgumentDefinition ArgumentDefinition::flag(std::string name, std::string help) {
    ArgumentDefinition definition;
    definition.kind = Kind::flag;
    definition.name = std::move(name);
    definition.help = std::move(help);
    return definition;
}

ArgumentDefinition ArgumentDefinition::positional(std::string name, std::string valueName, std::string help,
                                                  ValueType type, std::optional<std::string> defaultValue) {
    ArgumentDefinition definition;
    definition.kind = Kind::positional;
    definition.name = std::move(name);
    definition.valueName = std::move(valueName);
    definition.help = std::move(help);
    definition.type = type;
    // Required is derived from the default: a positional made here is optional exactly when it has
    // one.
    definition.required = !defaultValue.has_value();
    definition.defaultValue = std::move(defaultValue);
    return definition;
}

ArgumentDefinition ArgumentDefinition::completingPaths() && {
    // Callable only on an rvalue, so it chains directly onto option() or positional(); a named
    // definition needs std::move.
    completesPaths = true;
    return std::move(*this);
}

// ---- Parsed values --------------------------------------------------------------

const std::string& ParsedArguments::string(const std::string& name) const {
    // For arguments that are sure to have a value, being required or having a default. An unknown
    // or absent name throws std::out_of_range, and a name declared with another type throws
    // std::bad_variant_access.
    return std::get<std::string>(values.at(name));
}

std::optional<std::string> ParsedArguments::optionalString(const std::string& name) const {
    auto found = values.find(name);
    // nullopt stands for an absent value only; asking for the wrong type still throws.
    if (found == values.end()) return std::nullopt;
    return std::get<std::string>(found->second);
}

int64_t ParsedArguments::integer(const std::string& name) const { return std::get<int64_t>(values.at(name)); }

std::optional<int64_t> ParsedArguments::optionalInteger(const std::string& name) const {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return std::get<int64_t>(found->second);
}

double ParsedArguments::floating(const std::string& name) const { return std::get<double>(values.at(name)); }

bool ParsedArguments::flag(const std::string& name) const {
    auto found = values.find(name);
    // An absent name reads as false, so a misspelt flag name goes unnoticed here.
    return found != values.end() && std::get<bool>(found->second);
}

// ---- Parsing --------------------------------------------------------------------

ArgumentParser::ArgumentParser(CommandDefinition root) : root_(std::move(root)) {}

const CommandDefinition* ArgumentParser::find(const std::vector<std::string>& path) const {
    // An empty path gives the root. The result points into root_ and is valid only while this
    // parser exists.
    const CommandDefinition* node = &root_;
    for (const auto& name : path) {
        node = child(*node, name);
        if (node == nullptr) return nullptr;
    }
    return node;
}

ParseResult ArgumentParser::parse(const std::vector<std::string>& arguments) const {
    // Checked before the walk, because the request is an option that the root's definition need
    // not declare.
    if (isCompletionRequest(arguments)) return completionRequest(*this, arguments);
    Selection selection{&root_, {}, 0};
    if (auto help = selectCommand(*this, arguments, selection)) return *help;
    // Help has to come before the group check and the filling of values, or an incomplete command
    // line would end in an error instead of the help it asks for.
    if (auto help = helpFlagRequest(*this, arguments, selection)) return *help;
    if (!selection.node->runnable) return groupWithoutSubcommand(*this, arguments, selection);

    ParsedArguments parsed;
    // The path is copied, not moved, because the stages below still need it for their error
    // messages.
    parsed.commandPath = selection.path;
    if (auto failure = fillGivenValues(arguments, selection, parsed)) return *failure;
    if (auto failure = fillMissingValues(selection, parsed)) return *failure;
    if (auto failure = validated(selection, parsed)) return *failure;

    ParseResult result;
    result.kind = ParseResult::Kind::run;
    result.arguments = std::move(parsed);
    return result;
}

// ---- Help and usage -------------------------------------------------------------

std::string ArgumentParser::synopsis(const std::vector<std::string>& path) const {
    // Positionals come first, then options and flags, whatever their order in the definition;
    // brackets mark what may be left out. A command "copy" of "tool" might give "tool copy <from>
    // [--limit <n>]".
    const CommandDefinition* node = find(path);
    std::string line = root_.name;
    for (const auto& name : path) line += " " + name;
    if (node == nullptr) return line;
    if (!node->runnable) return line + " <subcommand>";
    // A command that can run alone but has only subcommands to offer is shown like a group.
    if (!node->subcommands.empty() && node->arguments.empty()) return line + " <subcommand>";
    for (const auto& argument : node->arguments) {
        if (argument.kind != Kind::positional) continue;
        line += isRequired(argument) ? " " + displayName(argument) : " [" + displayName(argument) + "]";
    }
    for (const auto& argument : node->arguments) {
        if (argument.kind == Kind::positional) continue;
        line += isRequired(argument) ? " " + displayName(argument) : " [" + displayName(argument) + "]";
    }
    return line;
}

std::string ArgumentParser::helpText(const std::vector<std::string>& path) const {
    const CommandDefinition* node = find(path);
    // An unknown path falls back to the root's sections. The paths that parse() passes come from
    // matched names, so they are always found.
    if (node == nullptr) node = &root_;
    const size_t column = 30;
    std::ostringstream out;
    if (!node->abstract.empty()) out << "OVERVIEW: " << node->abstract << "\n\n";
    std::string usage = synopsis(path);
    // A command with both arguments and subcommands can be used in two ways, so a second usage
    // line is added. The search avoids repeating the form when synopsis() has already given it.
    // The seven spaces match the width of "USAGE: ".
    if (!node->subcommands.empty() && node->runnable && usage.find("<subcommand>") == std::string::npos) {
        usage += "\n       " + root_.name;
        for (const auto& name : path) usage += " " + name;
        usage += " <subcommand>";
    }
    out << "USAGE: " << usage << "\n";

    bool anyPositional = false;
    for (const auto& argument : node->arguments) {
        if (argument.kind != Kind::positional) continue;
        // The heading is written with the first positional, so a command without any gets no empty
        // section.
        if (!anyPositional) out << "\nARGUMENTS:\n";
        anyPositional = true;
        std::string help = argument.help;
        if (argument.defaultValue) help += " (default: " + *argument.defaultValue + ")";
        out << "  " << padded(displayName(argument), column - 2) << help << "\n";
    }

    out << "\nOPTIONS:\n";
    for (const auto& argument : node->arguments) {
        if (argument.kind == Kind::positional) continue;
        std::string help = argument.help;
        if (argument.defaultValue) help += " (default: " + *argument.defaultValue + ")";
        out << "  " << padded(displayName(argument), column - 2) << help << "\n";
    }
    // Listed by hand because the help flag is recognised by the parser itself and is not among a
    // node's arguments. It also means the options section is never empty.
    out << "  " << padded("-h, --help", column - 2) << "Show help information.\n";

    if (!node->subcommands.empty()) {
        out << "\nSUBCOMMANDS:\n";
        for (const auto& sub : node->subcommands) {
            out << "  " << padded(sub.name, column - 2) << sub.abstract << "\n";
        }
        // Only the root lists the help word, matching selectCommand(), which gives it a meaning
        // only there.
        if (node == &root_) {
            out << "  " << padded(helpCommandName, column - 2) << "Show subcommand help information.\n";
        }
        // The help word goes right after the root's name and the path follows it, as in "tool help
        // remote <subcommand>", since the word is not recognised deeper down.
        out << "\n  See '" << root_.name << " help " << (path.empty() ? "" : joined(path, " ") + " ")
            << "<subcommand>' for detailed help.\n";
    }
    if (!node->epilog.empty()) out << "\n" << node->epilog << "\n";
    return out.str();
}

std::string ArgumentParser::usageErrorText(const std::vector<std::string>& path, const std::string& message) const {
    // Built apart from synopsis(), because the hint needs the bare command without its arguments.
    std::string command = root_.name;
    for (const auto& name : path) command += " " + name;
    return "Error: " + message + "\nUsage: " + synopsis(path) + "\n  See '" + command +
           " --help' for more information.\n";
}

std::string ArgumentParser::errorText(const std::string& description) { return "Error: " + description + "\n"; }

} // namespace ostrel::platform
