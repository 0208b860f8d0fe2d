// Benchmark of decoding a people table, at n and 2n identities, in the shapes
// where merges pile up: every other identity sharing a key with the first, a
// chain where each aliases the one before, and random keys from a narrow
// range so that most adds merge one or several. The reference is the decode
// of n identities that share no key. Prints each time, its ratio to the
// reference and the 2n/n growth (about 2 when decoding grows with the table).
// Best of five rounds.
//   people_table_bench [identities]     (default 8000)
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "OstrelMemoryKit/Foundations/PersonAliases.h"

namespace {

using namespace ostrel;

enum class Shape { apart, intoTheFirst, chain, random };

std::string tableText(Shape shape, size_t count) {
    std::mt19937 random(20261217);
    const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    std::vector<PersonIdentity> identities;
    for (size_t i = 0; i < count; ++i) {
        const std::string name = "name:person " + std::to_string(i);
        std::vector<std::string> aliases;
        switch (shape) {
            case Shape::apart: aliases.push_back("email:person." + std::to_string(i) + "@example.com"); break;
            case Shape::intoTheFirst:
                if (i % 2 == 1) aliases.push_back("name:person 0");
                break;
            case Shape::chain:
                if (i > 0) aliases.push_back("name:person " + std::to_string(i - 1));
                break;
            case Shape::random:
                for (size_t a = 0; a < 2; ++a) aliases.push_back("name:person " + std::to_string(pick(count)));
                if (pick(4) == 0) aliases.push_back("email:p" + std::to_string(pick(count)) + "@example.com");
                break;
        }
        identities.emplace_back(name, aliases, "Person " + std::to_string(i));
    }
    // Written as the table's JSON form, not through a table, which would merge them.
    platform::Json list = platform::Json::array();
    for (const PersonIdentity& identity : identities) {
        list.push_back(
            {{"canonical", identity.canonical}, {"aliases", identity.aliases}, {"display", identity.display}});
    }
    return platform::writeJson(platform::Json{{"identities", std::move(list)}});
}

size_t sink = 0;

double decodeSeconds(const std::string& text) {
    return bench::bestOf(5, [&] { sink += PersonAliases::decode(text).identities().size(); });
}

} // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)) : 8000;
    const double reference = decodeSeconds(tableText(Shape::apart, count));
    std::printf("identities: %zu (and %zu)\n", count, 2 * count);
    std::printf("reference, no key shared:  %8.2f ms\n", reference * 1000);
    const struct {
        const char* name;
        Shape shape;
    } rows[] = {{"half merge into the first:", Shape::intoTheFirst},
                {"chain:                    ", Shape::chain},
                {"random merges:            ", Shape::random}};
    for (const auto& row : rows) {
        const double once = decodeSeconds(tableText(row.shape, count));
        const double twice = decodeSeconds(tableText(row.shape, 2 * count));
        std::printf("%s %8.2f ms  %5.2fx reference  2n/n %.2f\n", row.name, once * 1000, once / reference,
                    twice / once);
    }
    return sink == 0 ? 1 : 0;
}
