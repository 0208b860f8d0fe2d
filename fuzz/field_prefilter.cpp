// Fuzzes the answer ranking's field prefilter on a question (the first line)
// and a field (the rest): a field it rules out must hold none of the
// question's keywords among its tokens, or the ranking would silently drop
// an answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FieldPrefilter.h"
#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::QueryTokenizer;
    namespace text = ostrel::platform::text;
    // Callers hand the tokenizer valid UTF-8 (files are repaired when read).
    const std::string input = text::repairUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
    const size_t newline = input.find('\n');
    const std::string_view question = std::string_view(input).substr(0, newline);
    const std::string_view field =
        newline == std::string::npos ? std::string_view() : std::string_view(input).substr(newline + 1);

    // Keywords as the ranking reads them: a phrase is its stems in order.
    std::vector<ostrel::search_detail::Keyword> keywords;
    for (const std::string& keyword : QueryTokenizer::keywords(question)) {
        ostrel::search_detail::Keyword stems;
        for (const std::string& stem : text::split(keyword, " ")) {
            if (!stem.empty()) stems.push_back(stem);
        }
        keywords.push_back(std::move(stems));
    }
    const ostrel::search_detail::KeywordPrefilter prefilter(keywords);
    if (prefilter.mayHold(field)) return 0;
    const std::vector<std::string> tokens = QueryTokenizer::tokens(field);
    for (const auto& keyword : keywords) {
        if (QueryTokenizer::count(keyword, tokens) > 0) std::abort();
    }
    return 0;
}
