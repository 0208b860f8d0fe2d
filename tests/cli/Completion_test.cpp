// The completion scripts of the whole tree, in the shells themselves: every
// argument and option that takes a path completes file names, the others
// offer the commands' words or nothing of their own. Each shell's test is
// skipped, with its reason, where that shell is not installed.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CLITestSupport.h"

namespace {

using ostrel::testing::CLIHome;

bool installed(const std::string& shell) {
    return std::system(("command -v " + shell + " >/dev/null 2>&1").c_str()) == 0;
}

// A folder to complete in: a file and a folder whose name holds a blank.
struct CompletionFolder {
    CLIHome home;
    std::string folder = home.path("here");
    std::string script;

    explicit CompletionFolder(const std::string& shell) {
        std::filesystem::create_directories(folder + "/beta folder");
        ostrel::testing::writeFile(folder + "/alpha.vtt", "");
        auto run = home.run({"--generate-completion-script", shell});
        EXPECT_EQ(run.status, 0) << run.err;
        script = home.path("completion." + shell);
        ostrel::testing::writeFile(script, run.out);
    }
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // fish adds a description after a tab; the candidate comes first.
        line = line.substr(0, line.find('\t'));
        // fish offers "--name=value" whole; the value is the candidate.
        if (line.rfind("--", 0) == 0 && line.find('=') != std::string::npos) line = line.substr(line.find('=') + 1);
        if (!line.empty()) lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool holds(const std::vector<std::string>& candidates, const std::string& word) {
    return std::find(candidates.begin(), candidates.end(), word) != candidates.end();
}

bool offersFiles(const std::vector<std::string>& candidates) {
    return holds(candidates, "alpha.vtt") && (holds(candidates, "beta folder") || holds(candidates, "beta folder/"));
}

// What a command line (the words typed before the cursor, the last one
// being completed) is offered, as a function of the shell.
struct Row {
    std::string line;
    bool files;              // the folder's file names
    std::string word = "";   // a word that must be offered too ("" for none)
    std::string absent = ""; // a word that must not be offered
};

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"import ", true, "", "--dry-run"},
        {"import --folder ", true},
        {"import --folder=", true},
        {"import --dry-run ", true},
        {"meetings list --db-path ", true},
        {"meetings list --support-dir ", true},
        {"meetings update-notes 1 --file ", true},
        {"moves --folder ", true},
        {"moves render --folder ", true},
        {"tidy-txt --folder ", true},
        {"answer --support-dir ", true},
        {"import --", false, "--dry-run"},
        {"meetings ", false, "list"},
        {"import al", false, "alpha.vtt", "beta folder"},
    };
    return table;
}

using Offered = std::function<std::vector<std::string>(const std::string& line)>;

void checkRows(const std::string& shell, const std::vector<std::vector<std::string>>& offered) {
    ASSERT_EQ(offered.size(), rows().size()) << shell;
    for (size_t i = 0; i < rows().size(); ++i) {
        const Row& row = rows()[i];
        const std::vector<std::string>& candidates = offered[i];
        std::string shown;
        for (const auto& candidate : candidates) shown += "[" + candidate + "] ";
        EXPECT_EQ(offersFiles(candidates), row.files) << shell << ": '" << row.line << "' offers " << shown;
        if (!row.word.empty()) {
            EXPECT_TRUE(holds(candidates, row.word)) << shell << ": '" << row.line << "' " << shown;
        }
        if (!row.absent.empty()) {
            EXPECT_FALSE(holds(candidates, row.absent)) << shell << ": '" << row.line << "' " << shown;
        }
    }
}

void checkRows(const std::string& shell, const Offered& offered) {
    std::vector<std::vector<std::string>> all;
    for (const Row& row : rows()) all.push_back(offered(row.line));
    checkRows(shell, all);
}

TEST(CompletionScripts, BashCompletesFileNamesForEveryPathArgument) {
    if (!installed("bash")) GTEST_SKIP() << "bash is not installed";
    CompletionFolder here("bash");
    checkRows("bash", [&](const std::string& line) {
        // The words as bash's completion hands them over: "--name=" is
        // split at the equals sign, and the word being completed may be empty.
        std::vector<std::string> words{"ostrel-cli"};
        std::string rest = line;
        for (size_t space; (space = rest.find(' ')) != std::string::npos; rest = rest.substr(space + 1)) {
            words.push_back(rest.substr(0, space));
        }
        if (rest.size() > 1 && rest.back() == '=') {
            words.push_back(rest.substr(0, rest.size() - 1));
            words.push_back("=");
            rest.clear();
        }
        words.push_back(rest);
        std::vector<std::string> arguments{
            "-c",
            "source \"$1\" && cd \"$2\" && shift 2 && COMP_WORDS=(\"$@\") && "
            "COMP_CWORD=$(($# - 1)) && _ostrel_cli && printf '%s\\n' \"${COMPREPLY[@]}\"",
            "_", here.script, here.folder};
        arguments.insert(arguments.end(), words.begin(), words.end());
        auto run = ostrel::testing::runProgram("/bin/bash", arguments, here.home.environment());
        EXPECT_EQ(run.status, 0) << line << ": " << run.err;
        return linesOf(run.out);
    });
    // An option's value that is no path gets nothing of the script's own.
    auto run = ostrel::testing::runProgram(
        "/bin/bash",
        {"-c",
         "source \"$1\" && cd \"$2\" && COMP_WORDS=(ostrel-cli answer --limit '') && COMP_CWORD=3 && _ostrel_cli && "
         "echo \"${#COMPREPLY[@]}\"",
         "_", here.script, here.folder},
        here.home.environment());
    EXPECT_EQ(run.out, "0\n") << run.err;
}

// zsh completes only inside its line editor: an interactive shell under
// zpty types each line and a tab, and a wrapper of compadd notes every
// match the completion adds, one file per line.
TEST(CompletionScripts, ZshCompletesFileNamesForEveryPathArgument) {
    if (!installed("zsh")) GTEST_SKIP() << "zsh is not installed";
    CompletionFolder here("zsh");
    const std::string driver = here.home.path("driver.zsh");
    ostrel::testing::writeFile(driver, R"(# driver.zsh <script> <folder> <out-prefix> <line>...
zmodload zsh/zpty || exit 3
zpty shell zsh -f -i || exit 4
zpty -w shell "PS1=''; PROMPT_EOL_MARK=''; unsetopt beep; autoload -Uz compinit; compinit -u -D"
zpty -w shell "source ${(q)1}; cd ${(q)2}"
zpty -w shell "compadd() { local -a found; builtin compadd -O found \"\$@\"; print -rl -- \${(Q)found} >> \$OUT; builtin compadd \"\$@\"; }"
prefix=$3
shift 3
i=0
for line in "$@"; do
    zpty -w shell "OUT=${(q)prefix}-$i; print -n > ${(q)prefix}-$i.begun"
    for ((n = 0; n < 500; n++)); do [[ -e $prefix-$i.begun ]] && break; sleep 0.02; done
    zpty -w -n shell "ostrel-cli $line"$'\t'
    for ((n = 0; n < 500; n++)); do [[ -s $prefix-$i ]] && break; sleep 0.02; done
    zpty -w -n shell $'\C-u'
    ((i++))
done
zpty -w shell "print -n > ${(q)prefix}.done"
for ((n = 0; n < 500; n++)); do [[ -e $prefix.done ]] && break; sleep 0.02; done
zpty -d shell
)");
    const std::string prefix = here.home.path("found");
    std::vector<std::string> arguments{"zsh", "-f", driver, here.script, here.folder, prefix};
    for (const Row& row : rows()) arguments.push_back(row.line);
    auto run = ostrel::testing::runProgram("/usr/bin/env", arguments, here.home.environment());
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::vector<std::string>> offered;
    for (size_t i = 0; i < rows().size(); ++i) {
        offered.push_back(linesOf(ostrel::testing::readFile(prefix + "-" + std::to_string(i))));
    }
    checkRows("zsh", offered);
}

TEST(CompletionScripts, FishCompletesFileNamesForEveryPathArgument) {
    if (!installed("fish")) GTEST_SKIP() << "fish is not installed";
    CompletionFolder here("fish");
    checkRows("fish", [&](const std::string& line) {
        auto environment = here.home.environment();
        environment["XDG_CONFIG_HOME"] = here.home.path("config");
        auto run = ostrel::testing::runProgram("/usr/bin/env",
                                               {"fish", "--no-config", "-c",
                                                "source $argv[1]; and cd $argv[2]; and complete -C $argv[3]",
                                                here.script, here.folder, "ostrel-cli " + line},
                                               environment);
        EXPECT_EQ(run.status, 0) << line << ": " << run.err;
        return linesOf(run.out);
    });
}

} // namespace
