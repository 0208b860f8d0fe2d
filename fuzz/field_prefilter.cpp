// Fuzzes the answer ranking's field prefilter on a question (the first line)
// and a field (the rest): a field it rules out must hold none of the
// question's keywords among its tokens, or the ranking would silently drop
// an answer; so must every line of a file's text it rules out.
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
    auto holdsNone = [&](std::string_view piece) {
        const std::vector<std::string> tokens = QueryTokenizer::tokens(piece);
        for (const auto& keyword : keywords) {
            if (QueryTokenizer::count(keyword, tokens) > 0) return false;
        }
        return true;
    };
    // The field as a whole file's text: ruled out, none of its lines, nor
    // the field itself, may hold a keyword.
    if (!prefilter.mayHoldAnywhere(field)) {
        if (!holdsNone(field)) std::abort();
        for (std::string_view line : text::split(field, "\n")) {
            if (!holdsNone(line)) std::abort();
        }
    }
    if (!prefilter.mayHold(field) && !holdsNone(field)) std::abort();
    return 0;
}
