// The engine's own-file test.
#include "OstrelMemoryKit/Foundations/EnginePaths.h"

#include <string>

#include "OstrelPlatform/Text.h"

namespace ostrel {

// True when a listed source has a whole "source: " line to itself. A line feed is needed on both
// sides, so the text's first line does not count.
bool EnginePaths::declaresEngineFile(std::string_view input) {
    const std::string text = platform::text::normalizeCRLF(input);
    for (const std::string_view source : engineSources) {
        const std::string line = "\nsource: " + std::string(source) + "\n";
        if (text.find(line) != std::string::npos) return true;
    }
    return false;
}

} // namespace ostrel
