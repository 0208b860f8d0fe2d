// Fuzzes the command-line parser over the whole ostrel-cli command tree:
// the input's lines are the arguments. Parsing, help and usage texts must
// never fail, whatever the arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OstrelCLI/OstrelCLI.h"
#include "OstrelPlatform/ArgumentParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ostrel::platform::ArgumentParser parser(ostrel::definitionTree(ostrel::OstrelCLI::configuration()));
    std::vector<std::string> arguments;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty()) arguments.push_back(current);
    if (arguments.size() > 64) arguments.resize(64);

    ostrel::platform::ParseResult result = parser.parse(arguments);
    if (result.kind == ostrel::platform::ParseResult::Kind::usageError) {
        (void)parser.usageErrorText(result.commandPath, result.message);
    } else if (result.kind == ostrel::platform::ParseResult::Kind::run) {
        (void)parser.helpText(result.arguments.commandPath);
    }
    return 0;
}
