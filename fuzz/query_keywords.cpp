// Fuzzes the query tokenizer on any text: keywords come out without
// duplicates or empty entries, and every word's range lies inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::QueryTokenizer;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Callers hand the tokenizer valid UTF-8 (files are repaired when read).
    std::string text = ostrel::platform::text::repairUTF8(input);

    std::vector<std::string> keywords = QueryTokenizer::keywords(text);
    std::set<std::string> seen;
    for (const std::string& keyword : keywords) {
        if (keyword.empty() || !seen.insert(keyword).second) std::abort();
    }
    for (const QueryTokenizer::Word& word : QueryTokenizer::words(text)) {
        if (word.range.end() > text.size() || word.raw.empty() || word.stem.empty()) std::abort();
    }
    if (auto shadow = QueryTokenizer::oneOnOneShadow(text)) {
        if (ostrel::platform::text::utf16Length(*shadow) != ostrel::platform::text::utf16Length(text)) std::abort();
    }
    ostrel::RankedTranscriptSearch::terms(text);
    return 0;
}
