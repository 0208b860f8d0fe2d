// What a stage's prompt says the input holds, beside what the input writes.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Text.h"

namespace ostrel::stage_test {

// The keys the prompt's input bullets ("- `key` ...") name, from "The input
// is one JSON object" to the first blank line after a bullet.
inline std::set<std::string> promptInputKeys(std::string_view systemPrompt) {
    std::set<std::string> named;
    const std::string prompt(systemPrompt);
    const size_t start = prompt.find("The input is one JSON object");
    if (start == std::string::npos) {
        ADD_FAILURE() << "the prompt does not describe its input";
        return named;
    }
    for (const std::string& lineText : platform::text::split(prompt.substr(start), "\n")) {
        if (lineText.rfind("- `", 0) == 0)
            named.insert(lineText.substr(3, lineText.find('`', 3) - 3));
        else if (!named.empty() && lineText.empty())
            break;
    }
    return named;
}

// The keys an input's JSON form writes, other than "version" and "hash".
inline std::set<std::string> writtenInputKeys(const platform::Json& input) {
    std::set<std::string> keys;
    for (auto it = input.begin(); it != input.end(); ++it)
        if (it.key() != "version" && it.key() != "hash") keys.insert(it.key());
    return keys;
}

} // namespace ostrel::stage_test
