// What an answer synthesizer returns: the answer text and the ids of the
// sources it rests on.
#pragma once

#include <string>
#include <vector>

namespace ostrel {

struct SynthesizedAnswer {
    std::string text;
    std::vector<std::string> citationIDs;

    bool operator==(const SynthesizedAnswer&) const = default;
};

} // namespace ostrel
