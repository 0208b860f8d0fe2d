// Shell-completion scripts for bash, zsh and fish, rendered from the same
// definition tree the parser walks: each script tracks the node the words so
// far lead to and offers that node's subcommands and options.
#include <sstream>
#include <string_view>

#include "ArgumentParser_internal.h"
#include "OstrelPlatform/ArgumentParser.h"

namespace ostrel::platform {

using argument_detail::helpCommandName;
using argument_detail::joined;

namespace {

using Kind = ArgumentDefinition::Kind;

// Every node with its path, depth first, for the completion scripts.
void collect(const CommandDefinition& node, std::vector<std::string>& path,
             std::vector<std::pair<std::vector<std::string>, const CommandDefinition*>>& out) {
    // Preorder: a node is listed before its descendants, and the root comes first when `path`
    // starts empty. The entry copies the path but only borrows the node, so the definition tree
    // must outlive the list.
    out.emplace_back(path, &node);
    for (const auto& sub : node.subcommands) {
        // The push and pop frame one recursion, so `path` is back to this node's own path before
        // the next sibling is visited.
        path.push_back(sub.name);
        collect(sub, path, out);
        path.pop_back();
    }
}

// The state name shared by all three scripts: {"db", "migrate"} becomes "db/migrate". The empty
// path must give "root", because each script starts its walk with that literal.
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
    // A root without subcommands gets no "help" word.
    if (isRoot && !node.subcommands.empty()) words.push_back(helpCommandName);
    for (const auto& argument : node.arguments) {
        if (argument.kind != Kind::positional) words.push_back("--" + argument.name);
    }
    // Added for every node, so the list is never empty even when a node defines nothing.
    words.push_back("--help");
    return words;
}

// The node's options that take a value: those whose value is a path, or the rest.
std::vector<std::string> valueOptions(const CommandDefinition& node, bool paths) {
    std::vector<std::string> names;
    for (const auto& argument : node.arguments) {
        // The flag splits the options into two disjoint lists. Other kinds are left out, so the
        // word after one of them is completed normally.
        if (argument.kind == Kind::option && argument.completesPaths == paths) names.push_back("--" + argument.name);
    }
    return names;
}

bool takesAPathArgument(const CommandDefinition& node) {
    for (const auto& argument : node.arguments) {
        // One such positional is enough: the scripts do not count which positional is being typed.
        if (argument.kind == Kind::positional && argument.completesPaths) return true;
    }
    return false;
}

using NodeList = std::vector<std::pair<std::vector<std::string>, const CommandDefinition*>>;

// The case arms of the bash and zsh walk, one per subcommand: from
// "node:word" to the node the word leads to. `patternOpen` is what begins a
// pattern (zsh puts a parenthesis before the quote).
void writeWalkArms(std::ostringstream& out, const NodeList& nodes, std::string_view patternOpen) {
    for (const auto& [nodePath, node] : nodes) {
        for (const auto& sub : node->subcommands) {
            auto subPath = nodePath;
            subPath.push_back(sub.name);
            // For a root subcommand "db" bash gets "root:db") node="db" ;; and zsh the same with a
            // parenthesis in front. The closing quote is fixed here, so `patternOpen` has to end
            // with the opening one. No default arm follows, so an option or other unknown word
            // leaves the node where it was.
            out << "            " << patternOpen << nodeKey(nodePath) << ":" << sub.name << "\") node=\""
                << nodeKey(subPath) << "\" ;;\n";
        }
    }
}

// Each script walks the words typed so far from node to node, then offers
// what the node it reached knows: file names after an option whose value is
// a path and for a path argument, nothing of its own after another option
// that takes a value, else the node's subcommands and options.
void writeBashScript(std::ostringstream& out, const NodeList& nodes, const std::string& function,
                     const std::string& rootName) {
    out << "# bash completion for " << rootName << "\n";
    out << function << "() {\n";
    out << "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"\"\n";
    // Without the guard the index could become -1, which bash reads as the last word.
    out << "    ((COMP_CWORD > 0)) && prev=\"${COMP_WORDS[COMP_CWORD - 1]}\"\n";
    out << "    # \"--name=value\": bash splits the word at the equals sign.\n";
    // For "--out=fi" the words are "--out", "=" and "fi", so the option sits two places back.
    // Right after the equals sign, `cur` is "=" itself and the next line turns it into an empty
    // prefix.
    out << "    if [[ \"$prev\" == \"=\" ]] && ((COMP_CWORD > 1)); then prev=\"${COMP_WORDS[COMP_CWORD - 2]}\"; fi\n";
    out << "    [[ \"$cur\" == \"=\" ]] && cur=\"\"\n";
    out << "    local node=\"root\" i word\n";
    // Starts past the program name and stops before the word being typed, which must not move the
    // node yet.
    out << "    for ((i = 1; i < COMP_CWORD; i++)); do\n";
    out << "        word=\"${COMP_WORDS[i]}\"\n";
    out << "        case \"$node:$word\" in\n";
    writeWalkArms(out, nodes, "\"");
    out << "        esac\n";
    out << "    done\n";
    // Cleared first because an arm below sets only the lists its node has.
    out << "    local words=\"\" paths=\"\" values=\"\" pathArgument=\"\"\n";
    out << "    case \"$node\" in\n";
    for (const auto& [nodePath, node] : nodes) {
        out << "        \"" << nodeKey(nodePath) << "\") words=\"" << joined(offeredWords(*node, nodePath.empty()), " ")
            << "\"";
        if (auto paths = valueOptions(*node, true); !paths.empty()) out << " paths=\"" << joined(paths, " ") << "\"";
        if (auto values = valueOptions(*node, false); !values.empty()) {
            out << " values=\"" << joined(values, " ") << "\"";
        }
        if (takesAPathArgument(*node)) out << " pathArgument=1";
        out << " ;;\n";
    }
    out << "    esac\n";
    out << "    local after=\"\"\n";
    // The spaces around both sides force a whole-word match, so "--out" is not found inside
    // "--output". An empty `prev` has to be excluded, since it would match the two spaces left by
    // an empty list.
    out << "    [[ -n \"$prev\" && \" $paths \" == *\" $prev \"* ]] && after=path\n";
    out << "    [[ -n \"$prev\" && \" $values \" == *\" $prev \"* ]] && after=value\n";
    // A path argument yields to a pending option value and to a word starting with a dash, so the
    // node's options stay reachable by typing "-".
    out << "    if [[ $after == path || ( -n \"$pathArgument\" && \"$cur\" != -* && -z $after ) ]]; then\n";
    out << "        compopt -o filenames 2>/dev/null\n";
    // One array element per line, so file names with spaces stay whole.
    out << "        mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n";
    out << "        return 0\n";
    out << "    fi\n";
    out << "    if [[ $after == value ]]; then\n";
    out << "        COMPREPLY=()\n";
    out << "        return 0\n";
    out << "    fi\n";
    out << "    mapfile -t COMPREPLY < <(compgen -W \"$words\" -- \"$cur\")\n";
    out << "}\n";
    // With "-o default" bash falls back to readline's file name completion whenever the function
    // leaves COMPREPLY empty, as it does after a non-path value option.
    out << "complete -o default -F " << function << " " << rootName << "\n";
}

void writeZshScript(std::ostringstream& out, const NodeList& nodes, const std::string& function,
                    const std::string& rootName) {
    // compinit recognises a completion file by this tag, so it has to be the very first line.
    out << "#compdef " << rootName << "\n\n";
    out << function << "() {\n";
    out << "    local node=\"root\" i word pathArgument=\"\"\n";
    out << "    local -a candidates paths values\n";
    // zsh arrays count from 1 and the command is words[1], so the first argument is at 2.
    out << "    for ((i = 2; i < CURRENT; i++)); do\n";
    out << "        word=\"${words[i]}\"\n";
    out << "        case \"$node:$word\" in\n";
    writeWalkArms(out, nodes, "(\"");
    out << "        esac\n";
    out << "    done\n";
    out << "    case \"$node\" in\n";
    for (const auto& [nodePath, node] : nodes) {
        out << "        (\"" << nodeKey(nodePath) << "\") candidates=("
            << joined(offeredWords(*node, nodePath.empty()), " ") << ")";
        if (auto paths = valueOptions(*node, true); !paths.empty()) out << " paths=(" << joined(paths, " ") << ")";
        if (auto values = valueOptions(*node, false); !values.empty()) {
            out << " values=(" << joined(values, " ") << ")";
        }
        if (takesAPathArgument(*node)) out << " pathArgument=1";
        out << " ;;\n";
    }
    out << "    esac\n";
    out << "    local cur=\"${words[CURRENT]}\" prev=\"${words[CURRENT - 1]}\"\n";
    // Here "--name=value" is still one word, unlike in bash. The option name is cut at the first
    // equals sign, and compset hides the part up to the sign so that _files completes only the
    // value.
    out << "    if [[ \"$cur\" == --*=* ]]; then\n";
    out << "        if (( ${paths[(Ie)${cur%%=*}]} )); then\n";
    out << "            compset -P '*='\n";
    out << "            _files\n";
    out << "        fi\n";
    out << "        return\n";
    out << "    fi\n";
    // The (Ie) subscript looks for an exact element and gives 0 when there is none, so the index
    // works as a condition.
    out << "    if (( ${paths[(Ie)$prev]} )); then\n";
    out << "        _files\n";
    out << "        return\n";
    out << "    fi\n";
    out << "    (( ${values[(Ie)$prev]} )) && return 1\n";
    out << "    if [[ -n \"$pathArgument\" && \"$cur\" != -* ]]; then\n";
    out << "        _files\n";
    out << "        return\n";
    out << "    fi\n";
    // compadd filters by the current word itself. The "--" keeps candidates such as "--help" from
    // being read as its own options.
    out << "    compadd -- \"${candidates[@]}\"\n";
    out << "}\n\n";
    // When autoloaded, the file body runs as the first completion call and must pass it on to the
    // function just defined. When sourced, it only registers the function.
    out << "if [[ \"${zsh_eval_context[-1]}\" == loadautofunc ]]; then\n";
    out << "    " << function << " \"$@\"\n";
    out << "else\n";
    out << "    compdef " << function << " " << rootName << "\n";
    out << "fi\n";
}

void writeFishScript(std::ostringstream& out, const NodeList& nodes, const std::string& function,
                     const std::string& rootName) {
    out << "# fish completion for " << rootName << "\n";
    // `function` already begins with an underscore, so "tool" gives "__tool_node". The conditions
    // below must build the same name.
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
        // Fish evaluates this at completion time, so a rule applies only while the walk ends at
        // this node. The key is in single quotes because the whole condition is written inside
        // double quotes.
        std::string condition = "test (_" + function + "_node) = '" + nodeKey(nodePath) + "'";
        std::vector<std::string> names;
        for (const auto& sub : node->subcommands) names.push_back(sub.name);
        if (nodePath.empty() && !node->subcommands.empty()) names.push_back(helpCommandName);
        if (!names.empty()) {
            // "-f" turns file names off where subcommands are offered.
            out << "complete -c " << rootName << " -n \"" << condition << "\" -f -a '" << joined(names, " ") << "'\n";
        }
        for (const auto& argument : node->arguments) {
            if (argument.kind == Kind::positional) continue;
            // "-r" says that a value must follow, and "-F" brings file names back even if another
            // active rule has switched them off.
            out << "complete -c " << rootName << " -n \"" << condition << "\" -l " << argument.name
                << (argument.kind == Kind::option ? " -r" : "") << (argument.completesPaths ? " -F" : "") << "\n";
        }
        // Needed when the node also has subcommands, whose "-f" rule would otherwise suppress the
        // files.
        if (takesAPathArgument(*node)) out << "complete -c " << rootName << " -n \"" << condition << "\" -F\n";
        out << "complete -c " << rootName << " -n \"" << condition << "\" -s h -l help\n";
    }
}

} // namespace

// ---- Completion scripts -----------------------------------------------------------

std::string ArgumentParser::completionScript(CompletionShell shell) const {
    NodeList nodes;
    std::vector<std::string> path;
    collect(root_, path, nodes);

    // "my-tool" becomes "_my_tool". Only the function name is changed; the scripts register it for
    // the root name as it stands.
    std::string function = "_";
    for (char c : root_.name) function.push_back((c == '-' || c == '.') ? '_' : c);

    std::ostringstream out;
    switch (shell) {
        case CompletionShell::bash: writeBashScript(out, nodes, function, root_.name); break;
        case CompletionShell::zsh: writeZshScript(out, nodes, function, root_.name); break;
        case CompletionShell::fish: writeFishScript(out, nodes, function, root_.name); break;
    }
    return out.str();
}

} // namespace ostrel::platform
