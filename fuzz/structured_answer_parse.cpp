// Fuzzes the structured answer parser with any text in every shape: the
// result is always well formed (prose has no items or summary, a structured
// answer no prose text), the given citation ids pass through, and citation
// numbers are distinct one- or two-digit numbers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OstrelAnswerKit/StructuredAnswerParser.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    std::string input = platform::text::repairUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::vector<std::string> ids{"a.md", "b.md"};
    for (AnswerShape shape : allAnswerShapes()) {
        StructuredAnswer answer = StructuredAnswerParser::parse(input, shape, ids);
        if (answer.citationIDs != ids) std::abort();
        if (answer.shape == AnswerShape::prose) {
            if (!answer.items.empty() || answer.summary) std::abort();
            if (answer.proseText && answer.proseText->empty()) std::abort();
        } else {
            if (answer.shape != shape || answer.proseText) std::abort();
        }
        for (const auto& item : answer.items) {
            std::vector<int64_t> numbers = item.citationIndices;
            std::sort(numbers.begin(), numbers.end());
            if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end()) std::abort();
            for (int64_t n : numbers) {
                if (n < 0 || n > 99) std::abort();
            }
            if (item.date && !StructuredAnswerParser::isDay(*item.date)) std::abort();
            if (item.owner && shape != AnswerShape::commitments) std::abort();
        }
    }
    return 0;
}
