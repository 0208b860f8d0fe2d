// The entry: parse, run the selected command once, and turn its failure
// into a failure envelope (CLIError) or the parser's error exit (anything
// else). Only this file writes failure envelopes.
#include "OstrelCLI/OstrelCLI.h"

#include <map>
#include <system_error>
#include <variant>

#include "OstrelCLI/AnswerCommand.h"
#include "OstrelCLI/AppStateCommand.h"
#include "OstrelCLI/CLIError.h"
#include "OstrelCLI/DebugCommands.h"
#include "OstrelCLI/DictationsCommand.h"
#include "OstrelCLI/Envelopes.h"
#include "OstrelCLI/ImportCommand.h"
#include "OstrelCLI/KeyCommand.h"
#include "OstrelCLI/MeetingsCommand.h"
#include "OstrelCLI/MovesCommand.h"
#include "OstrelCLI/SpecCommand.h"
#include "OstrelCLI/TidyTxtCommand.h"
#include "OstrelPlatform/Account.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

CommandNode OstrelCLI::configuration() {
    CommandNode root;
    root.definition.name = "ostrel-cli";
    root.definition.abstract = "Agent-friendly CLI for local Ostrel meetings and dictations.";
    root.definition.epilog = "SHELL COMPLETION:\n  ostrel-cli --generate-completion-script bash|zsh|fish";
    root.run = [](const platform::ParsedArguments&, const CLIContext& context, CommandIO& io) {
        CommandSpecPayload payload = SpecCommand::specPayload();
        emitSuccess(io, "ostrel-cli", payload.toJson(), context.databaseURL);
    };
    root.children = {
        SpecCommand::node(),
        InfoCommand::node(),
        MeetingsCommand::node(),
        DictationsCommand::node(),
        AnswerCommand::node(),
        AppStateCommand::node(),
        DebugCommands::forceScheduledEndNode(),
        DebugCommands::forceNotificationNode(),
        DebugCommands::forceRecordingChipNode(),
        DebugCommands::seedUpcomingNode(),
        DebugCommands::captureWindowNode(),
        DebugCommands::routeNode(),
        DebugWebEvalCommand::node(),
        TidyTxtCommand::node(),
        ImportCommand::node(),
        MovesCommand::node(),
        KeyCommand::node(platform::accountFullName),
    };
    return root;
}

int OstrelCLI::run(const std::vector<std::string>& rawArguments, CommandIO& io) {
    // Arguments are texts: bytes that are not UTF-8 become U+FFFD, so every
    // value can be written into an envelope.
    std::vector<std::string> arguments;
    for (const auto& argument : rawArguments) arguments.push_back(platform::text::repairUTF8(argument));
    io.arguments = arguments;
    io.givenArguments = rawArguments;

    CommandNode root = configuration();
    platform::ArgumentParser parser(definitionTree(root));
    std::map<std::string, CommandHandler> handlers;
    collectHandlers(root, "", handlers);

    std::vector<std::string> commandLine;
    if (arguments.size() > 1) commandLine.assign(arguments.begin() + 1, arguments.end());
    platform::ParseResult parsed = parser.parse(commandLine);

    switch (parsed.kind) {
        case platform::ParseResult::Kind::help:
        case platform::ParseResult::Kind::completionScript: io.out.write(parsed.text); return 0;
        case platform::ParseResult::Kind::usageError:
            io.err.write(parser.usageErrorText(parsed.commandPath, parsed.message));
            return platform::ArgumentParser::usageErrorStatus;
        case platform::ParseResult::Kind::run: break;
    }

    // Option names are ASCII and repair keeps every ASCII byte in place, so
    // the words as typed parse to the same command, each value as its bytes.
    if (rawArguments.size() > 1) {
        platform::ParseResult given =
            parser.parse(std::vector<std::string>(rawArguments.begin() + 1, rawArguments.end()));
        if (given.kind == platform::ParseResult::Kind::run &&
            given.arguments.commandPath == parsed.arguments.commandPath) {
            for (const auto& [name, value] : given.arguments.values) {
                if (const auto* bytes = std::get_if<std::string>(&value)) io.givenValues[name] = *bytes;
            }
        }
    }

    std::string key;
    for (const auto& name : parsed.arguments.commandPath) key += (key.empty() ? "" : " ") + name;
    auto handler = handlers.find(key);
    if (handler == handlers.end()) {
        io.out.write(parser.helpText(parsed.arguments.commandPath));
        return 0;
    }
    try {
        // Resolved once, here, for whichever command runs; the root declares
        // no global options, so it gets the variables' or the default answer.
        const CLIContext context = GlobalOptions::from(parsed.arguments, io).context();
        handler->second(parsed.arguments, context, io);
    } catch (const CLIError& error) {
        std::string command;
        for (const auto& argument : arguments) command += (command.empty() ? "" : " ") + argument;
        emitFailure(io, command, error.errorBody());
        return error.exitStatus();
    } catch (const std::exception& error) {
        io.err.write(platform::ArgumentParser::errorText(error.what()));
        return platform::ArgumentParser::failureStatus;
    }
    return io.encodingFailed ? platform::ArgumentParser::failureStatus : 0;
}

int OstrelCLI::main(int argc, char** argv) {
    FileDescriptorSink out(1);
    FileDescriptorSink err(2);
    CommandIO io{out, err, readAllStandardInput, {}, false};
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
    int status = run(arguments, io);
    // An envelope that never reached standard output is no success.
    if (out.writeError() != 0) {
        err.write(
            platform::ArgumentParser::errorText("Could not write to standard output: " +
                                                std::error_code(out.writeError(), std::generic_category()).message()));
        if (status == 0) status = platform::ArgumentParser::failureStatus;
    }
    return status;
}

} // namespace ostrel
