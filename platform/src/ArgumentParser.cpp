// The parser walks the definition tree once: first the subcommand names,
// then the selected node's options and positionals. Help, usage lines and
// completion scripts are rendered from the same tree.
#include "OstrelPlatform/ArgumentParser.h"

#include <algorithm>
#include <sstream>

#include "OstrelPlatform/Numbers.h"

namespace ostrel::platform {

namespace {

using Kind = ArgumentDefinition::Kind;
using ValueType = ArgumentDefinition::ValueType;

const std::string helpCommandName = "help";
const std::string completionOption = "--generate-completion-script";

std::string valueNameOf(const ArgumentDefinition& definition) {
    return definition.valueName.empty() ? definition.name : definition.valueName;
}

// How an argument is named in messages and usage lines.
std::string displayName(const ArgumentDefinition& definition) {
    switch (definition.kind) {
        case Kind::flag: return "--" + definition.name;
        case Kind::option: return "--" + definition.name + " <" + valueNameOf(definition) + ">";
        case Kind::positional: return "<" + valueNameOf(definition) + ">";
    }
    return definition.name;
}

bool isRequired(const ArgumentDefinition& definition) {
    return definition.kind != Kind::flag && definition.required && !definition.defaultValue;
}

std::optional<ArgumentValue> convert(const ArgumentDefinition& definition, const std::string& text) {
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
    for (const auto& sub : node.subcommands) {
        if (sub.name == name) return &sub;
    }
    return nullptr;
}

struct Failure {
    std::string message;
};

ParseResult usageError(std::vector<std::string> path, std::string message) {
    ParseResult result;
    result.kind = ParseResult::Kind::usageError;
    result.commandPath = std::move(path);
    result.message = std::move(message);
    return result;
}

std::string padded(const std::string& text, size_t width) {
    if (text.size() + 2 > width) return text + "\n" + std::string(width, ' ');
    return text + std::string(width - text.size(), ' ');
}

// Every node with its path, depth first, for the completion scripts.
void collect(const CommandDefinition& node, std::vector<std::string>& path,
             std::vector<std::pair<std::vector<std::string>, const CommandDefinition*>>& out) {
    out.emplace_back(path, &node);
    for (const auto& sub : node.subcommands) {
        path.push_back(sub.name);
        collect(sub, path, out);
        path.pop_back();
    }
}

std::string nodeKey(const std::vector<std::string>& path) {
    if (path.empty()) return "root";
    std::string key;
    for (const auto& piece : path) key += (key.empty() ? "" : "/") + piece;
    return key;
}

// The words offered at a node: subcommands (and "help" at the root), then options.
std::vector<std::string> offeredWords(const CommandDefinition& node, bool isRoot) {
    std::vector<std::string> words;
    for (const auto& sub : node.subcommands) words.push_back(sub.name);
    if (isRoot && !node.subcommands.empty()) words.push_back(helpCommandName);
    for (const auto& argument : node.arguments) {
        if (argument.kind != Kind::positional) words.push_back("--" + argument.name);
    }
    words.push_back("--help");
    return words;
}

std::string joined(const std::vector<std::string>& words, const std::string& separator) {
    std::string out;
    for (const auto& word : words) out += (out.empty() ? "" : separator) + word;
    return out;
}

} // namespace

ArgumentDefinition ArgumentDefinition::option(std::string name, std::string valueName, std::string help,
                                              ValueType type, std::optional<std::string> defaultValue,
                                              bool required) {
    ArgumentDefinition definition;
    definition.kind = Kind::option;
    definition.name = std::move(name);
    definition.valueName = std::move(valueName);
    definition.help = std::move(help);
    definition.type = type;
    definition.defaultValue = std::move(defaultValue);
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
    definition.required = !defaultValue.has_value();
    definition.defaultValue = std::move(defaultValue);
    return definition;
}

// ---- Parsed values --------------------------------------------------------------

const std::string& ParsedArguments::string(const std::string& name) const {
    return std::get<std::string>(values.at(name));
}

std::optional<std::string> ParsedArguments::optionalString(const std::string& name) const {
    auto found = values.find(name);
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
    return found != values.end() && std::get<bool>(found->second);
}

// ---- Parsing --------------------------------------------------------------------

ArgumentParser::ArgumentParser(CommandDefinition root) : root_(std::move(root)) {}

const CommandDefinition* ArgumentParser::find(const std::vector<std::string>& path) const {
    const CommandDefinition* node = &root_;
    for (const auto& name : path) {
        node = child(*node, name);
        if (node == nullptr) return nullptr;
    }
    return node;
}

ParseResult ArgumentParser::parse(const std::vector<std::string>& arguments) const {
    // The completion-script request belongs to the root alone.
    if (!arguments.empty() &&
        (arguments[0] == completionOption || arguments[0].rfind(completionOption + "=", 0) == 0)) {
        std::optional<std::string> shell;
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
            result.text = completionScript(CompletionShell::bash);
        } else if (*shell == "zsh") {
            result.text = completionScript(CompletionShell::zsh);
        } else if (*shell == "fish") {
            result.text = completionScript(CompletionShell::fish);
        } else {
            return usageError({}, "The value '" + *shell + "' is invalid for '" + completionOption +
                                      " <shell>'; pass bash, zsh or fish");
        }
        return result;
    }

    const CommandDefinition* node = &root_;
    std::vector<std::string> path;
    size_t index = 0;
    while (index < arguments.size() && !node->subcommands.empty()) {
        const std::string& word = arguments[index];
        if (const CommandDefinition* sub = child(*node, word)) {
            node = sub;
            path.push_back(word);
            ++index;
            continue;
        }
        if (node == &root_ && word == helpCommandName) {
            std::vector<std::string> target;
            const CommandDefinition* shown = &root_;
            for (size_t i = index + 1; i < arguments.size(); ++i) {
                const CommandDefinition* next = child(*shown, arguments[i]);
                if (next == nullptr) {
                    return usageError(target, "Unknown subcommand '" + arguments[i] + "'");
                }
                shown = next;
                target.push_back(arguments[i]);
            }
            ParseResult result;
            result.kind = ParseResult::Kind::help;
            result.commandPath = target;
            result.text = helpText(target);
            return result;
        }
        break;
    }

    // A help flag anywhere before "--" asks for this node's help.
    for (size_t i = index; i < arguments.size() && arguments[i] != "--"; ++i) {
        if (arguments[i] == "-h" || arguments[i] == "--help") {
            ParseResult result;
            result.kind = ParseResult::Kind::help;
            result.commandPath = path;
            result.text = helpText(path);
            return result;
        }
    }

    if (!node->runnable) {
        if (index == arguments.size()) {
            ParseResult result;
            result.kind = ParseResult::Kind::help;
            result.commandPath = path;
            result.text = helpText(path);
            return result;
        }
        const std::string& word = arguments[index];
        if (word.size() > 1 && word[0] == '-') return usageError(path, "Unknown option '" + word + "'");
        return usageError(path, "Unknown subcommand '" + word + "'");
    }

    ParsedArguments parsed;
    parsed.commandPath = path;
    std::vector<const ArgumentDefinition*> positionals;
    for (const auto& argument : node->arguments) {
        if (argument.kind == Kind::positional) positionals.push_back(&argument);
    }
    auto findOption = [&](const std::string& name) -> const ArgumentDefinition* {
        for (const auto& argument : node->arguments) {
            if (argument.kind != Kind::positional && argument.name == name) return &argument;
        }
        return nullptr;
    };

    size_t positionalIndex = 0;
    bool optionsEnded = false;
    for (; index < arguments.size(); ++index) {
        const std::string& word = arguments[index];
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && word.size() > 2 && word.compare(0, 2, "--") == 0) {
            size_t equals = word.find('=');
            std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            std::optional<std::string> inlineValue;
            if (equals != std::string::npos) inlineValue = word.substr(equals + 1);
            const ArgumentDefinition* definition = findOption(name);
            if (definition == nullptr) return usageError(path, "Unknown option '--" + name + "'");
            if (definition->kind == Kind::flag) {
                if (inlineValue) return usageError(path, "The flag '--" + name + "' does not take a value");
                parsed.values[name] = true;
                continue;
            }
            std::string value;
            if (inlineValue) {
                value = *inlineValue;
            } else if (index + 1 < arguments.size() && !(arguments[index + 1].size() > 1 && arguments[index + 1][0] == '-')) {
                value = arguments[++index];
            } else {
                return usageError(path, "Missing value for '" + displayName(*definition) + "'");
            }
            auto converted = convert(*definition, value);
            if (!converted) {
                return usageError(path, "The value '" + value + "' is invalid for '" + displayName(*definition) + "'");
            }
            parsed.values[name] = *converted;
            continue;
        }
        if (!optionsEnded && word.size() > 1 && word[0] == '-') {
            return usageError(path, "Unknown option '" + word + "'");
        }
        if (positionalIndex >= positionals.size()) {
            if (!node->subcommands.empty() && positionalIndex == 0) {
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

    for (const auto& argument : node->arguments) {
        if (parsed.values.count(argument.name) != 0) continue;
        if (argument.kind == Kind::flag) {
            parsed.values[argument.name] = false;
        } else if (argument.defaultValue) {
            auto converted = convert(argument, *argument.defaultValue);
            if (converted) parsed.values[argument.name] = *converted;
        } else if (isRequired(argument)) {
            return usageError(path, "Missing expected argument '" + displayName(argument) + "'");
        }
    }

    if (node->validate) {
        try {
            node->validate(parsed);
        } catch (const ArgumentValidationError& error) {
            return usageError(path, error.what());
        }
    }

    ParseResult result;
    result.kind = ParseResult::Kind::run;
    result.arguments = std::move(parsed);
    return result;
}

// ---- Help and usage -------------------------------------------------------------

std::string ArgumentParser::synopsis(const std::vector<std::string>& path) const {
    const CommandDefinition* node = find(path);
    std::string line = root_.name;
    for (const auto& name : path) line += " " + name;
    if (node == nullptr) return line;
    if (!node->runnable) return line + " <subcommand>";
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
    if (node == nullptr) node = &root_;
    const size_t column = 30;
    std::ostringstream out;
    if (!node->abstract.empty()) out << "OVERVIEW: " << node->abstract << "\n\n";
    std::string usage = synopsis(path);
    if (!node->subcommands.empty() && node->runnable && usage.find("<subcommand>") == std::string::npos) {
        usage += "\n       " + root_.name;
        for (const auto& name : path) usage += " " + name;
        usage += " <subcommand>";
    }
    out << "USAGE: " << usage << "\n";

    bool anyPositional = false;
    for (const auto& argument : node->arguments) {
        if (argument.kind != Kind::positional) continue;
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
    out << "  " << padded("-h, --help", column - 2) << "Show help information.\n";

    if (!node->subcommands.empty()) {
        out << "\nSUBCOMMANDS:\n";
        for (const auto& sub : node->subcommands) {
            out << "  " << padded(sub.name, column - 2) << sub.abstract << "\n";
        }
        if (node == &root_) {
            out << "  " << padded(helpCommandName, column - 2) << "Show subcommand help information.\n";
        }
        out << "\n  See '" << root_.name << " help " << (path.empty() ? "" : joined(path, " ") + " ")
            << "<subcommand>' for detailed help.\n";
    }
    return out.str();
}

std::string ArgumentParser::usageErrorText(const std::vector<std::string>& path, const std::string& message) const {
    std::string command = root_.name;
    for (const auto& name : path) command += " " + name;
    return "Error: " + message + "\nUsage: " + synopsis(path) + "\n  See '" + command +
           " --help' for more information.\n";
}

std::string ArgumentParser::errorText(const std::string& description) { return "Error: " + description + "\n"; }

// ---- Completion scripts -----------------------------------------------------------

std::string ArgumentParser::completionScript(CompletionShell shell) const {
    std::vector<std::pair<std::vector<std::string>, const CommandDefinition*>> nodes;
    std::vector<std::string> path;
    collect(root_, path, nodes);

    std::string function = "_";
    for (char c : root_.name) function.push_back((c == '-' || c == '.') ? '_' : c);

    std::ostringstream out;
    switch (shell) {
        case CompletionShell::bash: {
            out << "# bash completion for " << root_.name << "\n";
            out << function << "() {\n";
            out << "    local cur=\"${COMP_WORDS[COMP_CWORD]}\"\n";
            out << "    local node=\"root\" i word\n";
            out << "    for ((i = 1; i < COMP_CWORD; i++)); do\n";
            out << "        word=\"${COMP_WORDS[i]}\"\n";
            out << "        case \"$node:$word\" in\n";
            for (const auto& [nodePath, node] : nodes) {
                for (const auto& sub : node->subcommands) {
                    auto subPath = nodePath;
                    subPath.push_back(sub.name);
                    out << "            \"" << nodeKey(nodePath) << ":" << sub.name << "\") node=\""
                        << nodeKey(subPath) << "\" ;;\n";
                }
            }
            out << "        esac\n";
            out << "    done\n";
            out << "    local words=\"\"\n";
            out << "    case \"$node\" in\n";
            for (const auto& [nodePath, node] : nodes) {
                out << "        \"" << nodeKey(nodePath) << "\") words=\""
                    << joined(offeredWords(*node, nodePath.empty()), " ") << "\" ;;\n";
            }
            out << "    esac\n";
            out << "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n";
            out << "}\n";
            out << "complete -o default -F " << function << " " << root_.name << "\n";
            break;
        }
        case CompletionShell::zsh: {
            out << "#compdef " << root_.name << "\n\n";
            out << function << "() {\n";
            out << "    local node=\"root\" i word\n";
            out << "    local -a candidates\n";
            out << "    for ((i = 2; i < CURRENT; i++)); do\n";
            out << "        word=\"${words[i]}\"\n";
            out << "        case \"$node:$word\" in\n";
            for (const auto& [nodePath, node] : nodes) {
                for (const auto& sub : node->subcommands) {
                    auto subPath = nodePath;
                    subPath.push_back(sub.name);
                    out << "            (\"" << nodeKey(nodePath) << ":" << sub.name << "\") node=\""
                        << nodeKey(subPath) << "\" ;;\n";
                }
            }
            out << "        esac\n";
            out << "    done\n";
            out << "    case \"$node\" in\n";
            for (const auto& [nodePath, node] : nodes) {
                out << "        (\"" << nodeKey(nodePath) << "\") candidates=("
                    << joined(offeredWords(*node, nodePath.empty()), " ") << ") ;;\n";
            }
            out << "    esac\n";
            out << "    compadd -- \"${candidates[@]}\"\n";
            out << "    _files\n";
            out << "}\n\n";
            out << "if [[ \"${zsh_eval_context[-1]}\" == loadautofunc ]]; then\n";
            out << "    " << function << " \"$@\"\n";
            out << "else\n";
            out << "    compdef " << function << " " << root_.name << "\n";
            out << "fi\n";
            break;
        }
        case CompletionShell::fish: {
            out << "# fish completion for " << root_.name << "\n";
            out << "function _" << function << "_node\n";
            out << "    set -l node root\n";
            out << "    for word in (commandline -opc)[2..-1]\n";
            out << "        switch \"$node:$word\"\n";
            for (const auto& [nodePath, node] : nodes) {
                for (const auto& sub : node->subcommands) {
                    auto subPath = nodePath;
                    subPath.push_back(sub.name);
                    out << "            case '" << nodeKey(nodePath) << ":" << sub.name << "'\n";
                    out << "                set node '" << nodeKey(subPath) << "'\n";
                }
            }
            out << "        end\n";
            out << "    end\n";
            out << "    echo $node\n";
            out << "end\n\n";
            for (const auto& [nodePath, node] : nodes) {
                std::string condition = "test (_" + function + "_node) = '" + nodeKey(nodePath) + "'";
                std::vector<std::string> names;
                for (const auto& sub : node->subcommands) names.push_back(sub.name);
                if (nodePath.empty() && !node->subcommands.empty()) names.push_back(helpCommandName);
                if (!names.empty()) {
                    out << "complete -c " << root_.name << " -n \"" << condition << "\" -f -a '"
                        << joined(names, " ") << "'\n";
                }
                for (const auto& argument : node->arguments) {
                    if (argument.kind == Kind::positional) continue;
                    out << "complete -c " << root_.name << " -n \"" << condition << "\" -l " << argument.name
                        << (argument.kind == Kind::option ? " -r" : "") << "\n";
                }
                out << "complete -c " << root_.name << " -n \"" << condition << "\" -s h -l help\n";
            }
            break;
        }
    }
    return out.str();
}

} // namespace ostrel::platform
