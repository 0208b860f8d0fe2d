// Fuzzes the field prefilter's ASCII probe search against the search it
// replaced (tests/support/ProbeSearchReference.h), in both forms of its
// chunk test: the same verdict for every field, stretch and probe set; and
// the prefilter of a question on ASCII text, which is judged by that search
// alone, the same verdict as the reference over the question's probes.
//
// Input: the probes on the first line, separated by blanks (bytes beyond
// ASCII dropped), which are also read as a question; the field is the rest,
// any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ASCIIProbeSearch.h"
#include "FieldPrefilter.h"
#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelPlatform/Text.h"
#include "ProbeSearchReference.h"
#include "QueryWords.h"

namespace {

using ostrel::QueryTokenizer;
namespace text = ostrel::platform::text;
namespace reference = ostrel::testing::probe_reference;

// The stretches the search is asked about: the whole field, the prefilter's
// stretches of a whole text, and a few cut by the input's own bytes.
std::vector<std::pair<size_t, size_t>> stretchesOf(std::string_view field) {
    const size_t n = field.size();
    std::vector<std::pair<size_t, size_t>> stretches{{0, n}, {n / 3, 2 * n / 3}, {n > 0 ? 1 : 0, n}};
    for (size_t from = 0; from < n; from += 4096) stretches.emplace_back(from, std::min(n, from + 4096));
    for (size_t k = 0; k + 1 < std::min<size_t>(n, 8); k += 2) {
        const size_t a = static_cast<unsigned char>(field[k]) * n / 256;
        const size_t b = static_cast<unsigned char>(field[k + 1]) * n / 256;
        stretches.emplace_back(std::min(a, b), std::max(a, b));
    }
    return stretches;
}

// The probes the prefilter makes of the question's keywords, and whether it
// looks for any (a keyword that yields none turns it off).
bool probesOf(const std::vector<ostrel::search_detail::Keyword>& keywords, std::vector<std::string>& ascii) {
    for (const auto& keyword : keywords) {
        for (const std::string& stem : keyword) {
            const std::string probe = QueryTokenizer::stemPrefix(stem);
            if (probe.empty() || stem.find("1o1") != std::string::npos) return false;
            if (text::isASCII(probe)) ascii.push_back(probe);
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    std::string firstLine;
    for (char c : input.substr(0, newline)) {
        if (static_cast<unsigned char>(c) < 0x80) firstLine += c;
    }
    // In a buffer of its own, so that a read past either end is one the
    // address sanitizer sees.
    const std::string_view rest = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    const std::vector<char> bytes(rest.begin(), rest.end());
    const std::string_view field(bytes.data(), bytes.size());

    std::vector<std::string> probes;
    for (const std::string& probe : text::split(firstLine, " ")) {
        if (!probe.empty()) probes.push_back(probe);
    }
    std::vector<ostrel::search_detail::Keyword> keywords;
    for (const std::string& keyword : QueryTokenizer::keywords(firstLine)) {
        ostrel::search_detail::Keyword stems;
        for (const std::string& stem : text::split(keyword, " ")) {
            if (!stem.empty()) stems.push_back(stem);
        }
        keywords.push_back(std::move(stems));
    }
    std::vector<std::string> questionProbes;
    const bool enabled = probesOf(keywords, questionProbes);
    const bool asciiField = text::isASCII(field);

    const bool before = ostrel::query_words::useWideChunks(true);
    const bool widestBefore = ostrel::search_detail::detail::useProbeSearchAVX512(true);
    // Each form of the chunk test the machine has: sixty-four bytes a step
    // where it has AVX-512, thirty-two, sixteen.
    for (const int form : {2, 1, 0}) {
        if (form == 2 && !ostrel::search_detail::detail::probeSearchHasAVX512()) continue;
        ostrel::query_words::useWideChunks(form > 0);
        ostrel::search_detail::detail::useProbeSearchAVX512(form == 2);
        const ostrel::search_detail::ASCIIProbeSearch search(probes);
        for (const auto& [from, to] : stretchesOf(field)) {
            if (search.meets(field, from, to) != reference::meets(probes, field, from, to)) std::abort();
        }
        if (asciiField) {
            const ostrel::search_detail::KeywordPrefilter prefilter(keywords);
            const bool expected = !enabled || reference::meets(questionProbes, field, 0, field.size());
            if (prefilter.mayHold(field) != expected || prefilter.mayHoldAnywhere(field) != expected) std::abort();
        }
    }
    ostrel::query_words::useWideChunks(before);
    ostrel::search_detail::detail::useProbeSearchAVX512(widestBefore);
    return 0;
}
