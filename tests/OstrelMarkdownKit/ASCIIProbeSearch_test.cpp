// The field prefilter's ASCII probe search, in every form of its chunk test,
// held to the search it replaced (memchr for each anchor letter's two cases,
// each hit checked around): the same verdict for every field, stretch and
// probe set.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ChunkForm.h"
#include "OstrelMarkdownKit/src/ASCIIProbeSearch.h"
#include "ProbeSearchReference.h"

namespace ostrel {
namespace {

using Strings = std::vector<std::string>;

namespace reference = testing::probe_reference;

// The field in a buffer of its own size, so that a read past either end is
// one the address sanitizer sees.
bool meets(const search_detail::ASCIIProbeSearch& search, const std::string& field, size_t from, size_t to) {
    const std::vector<char> copy(field.begin(), field.end());
    return search.meets(std::string_view(copy.data(), copy.size()), from, to);
}

// The forms of the chunk test this machine has: the whole chunk in one step
// (where it has AVX-512), thirty-two bytes a step, sixteen.
struct Form {
    const char* name;
    bool wide;
    bool widest;
};

std::vector<Form> forms() {
    std::vector<Form> all;
    if (search_detail::detail::probeSearchHasAVX512()) all.push_back({"sixty-four-byte steps", true, true});
    all.push_back({"wide chunks", true, false});
    all.push_back({"sixteen-byte chunks", false, false});
    return all;
}

// One form in use for a scope, the one before put back after it.
class ProbeForm {
public:
    explicit ProbeForm(const Form& form)
        : chunks_(form.wide), before_(search_detail::detail::useProbeSearchAVX512(form.widest)) {}
    ~ProbeForm() { search_detail::detail::useProbeSearchAVX512(before_); }
    ProbeForm(const ProbeForm&) = delete;
    ProbeForm& operator=(const ProbeForm&) = delete;

private:
    testing::ChunkForm chunks_;
    bool before_;
};

struct Case {
    const char* name;
    Strings probes;
    std::string field;
    bool meets;
};

TEST(ASCIIProbeSearch, MeetsAsTheSearchAtEveryAnchorByte) {
    const std::string pad(70, '.');
    const Case cases[] = {
        // "omar" is anchored at its "m".
        {"anchor at the field's start", {"mar"}, "Mars", true},
        {"anchor at the field's end", {"rom"}, "from", true},
        {"probe at the end of a long field", {"omar"}, std::string(200, 'x') + " Omar", true},
        {"probe across the first chunk's end", {"omar"}, std::string(62, ' ') + "omar", true},
        {"probe across the second chunk's start", {"omar"}, std::string(64, ' ') + "omar", true},
        {"anchor at a chunk's last byte", {"omar"}, std::string(126, '-') + "omar" + pad, true},
        {"anchor at a chunk's first byte", {"omar"}, std::string(127, '-') + "omar" + pad, true},
        {"a letter across a chunk's end", {"omar"}, std::string(126, '-') + "omxr" + pad, false},
        {"letters split by punctuation", {"omar"}, "o-m-a-r", true},
        {"letters split by a blank and a line end", {"omar"}, "om ar, o m\na r", true},
        {"a letter between them", {"omar"}, "om-x-ar", false},
        {"upper case", {"omar"}, "OMAR", true},
        {"mixed case", {"omar"}, "oMaR", true},
        {"only a prefix", {"omar"}, "Oma, ma, mar", false},
        {"no letter from the case bit", {"omar"}, "o@ar o`ar o[ar o{ar", false},
        {"digits", {"v3"}, "V3 figures", true},
        {"a digit's case bit clear", {"v3"}, "v\x13 V\x13", false},
        {"a digit anchor's case bit clear",
         {"3d"},
         "\x13"
         "d",
         false},
        {"a digit anchor across a gap", {"3d"}, "3-D", true},
        {"bytes beyond ASCII between letters",
         {"omar"},
         "O\xc3\xa9m\xe2\x80\x99"
         "ar",
         true},
        {"a byte beyond ASCII with the anchor's low bits",
         {"omar"},
         "o\xed"
         "ar o\xcd"
         "ar",
         false},
        {"a byte beyond ASCII beside the anchor", {"mar"}, "\xcdmar", true},
        {"a one-letter probe", {"y"}, "Yes", true},
        {"a one-letter probe absent", {"y"}, "abc", false},
        {"a probe anchored at a rare letter", {"omar", "zephyr"}, "o-m-a ZEPH-YR", true},
        {"an empty field", {"omar"}, "", false},
        {"the second of two probes", {"budget", "omar"}, pad + "budge omar", true},
        {"a probe after eight others", {"aa", "bb", "cc", "dd", "ee", "ff", "gg", "hh", "omar"}, pad + "OMAR", true},
        {"none of nine probes", {"aa", "bb", "cc", "dd", "ee", "ff", "gg", "hh", "omar"}, pad + "a-b-c o-m-a", false},
        {"a probe the chunk test does not take", {"o'b"}, "O'Brien", true},
        {"upper case in a probe", {"oMar"}, "oMar", true},
    };
    for (const Form& f : forms()) {
        const ProbeForm form(f);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + f.name);
            const search_detail::ASCIIProbeSearch search(c.probes);
            EXPECT_EQ(reference::meets(c.probes, c.field, 0, c.field.size()), c.meets);
            EXPECT_EQ(meets(search, c.field, 0, c.field.size()), c.meets);
            // Every stretch: the anchor inside it, the probe's other letters anywhere.
            const size_t n = c.field.size();
            for (size_t from = 0; from <= n; ++from) {
                for (size_t to = from; to <= n; ++to) {
                    ASSERT_EQ(meets(search, c.field, from, to), reference::meets(c.probes, c.field, from, to))
                        << from << ".." << to;
                }
            }
        }
    }
}

TEST(ASCIIProbeSearch, RandomFieldsAndProbesMeetAsTheReference) {
    // Letters in both cases, digits and the bytes a case bit turns into
    // them, punctuation, blanks and bytes beyond ASCII, several chunks long.
    const std::string alphabet =
        std::string("omarOMAR3q9QbzvVpy") + "\x13\x19\x0d\x01@`[{-' \n.,_" + "\x80\xcd\xed\xff";
    const std::string probeLetters = "omar3q9bzvpy";
    const std::string oddLetters = "OMQ@`[{-' \n._";
    std::mt19937 random(7);
    size_t met = 0;
    for (const Form& f : forms()) {
        const ProbeForm form(f);
        for (int round = 0; round < 6000; ++round) {
            Strings probes;
            const size_t count = 1 + random() % (round % 10 == 0 ? 12 : 3);
            for (size_t p = 0; p < count; ++p) {
                std::string probe;
                const size_t length = 1 + random() % 4;
                for (size_t k = 0; k < length; ++k) probe += probeLetters[random() % probeLetters.size()];
                // Now and then a byte no normalised word holds, for the byte-by-byte search.
                if (random() % 20 == 0) probe[random() % length] = oddLetters[random() % oddLetters.size()];
                probes.push_back(probe);
            }
            std::string field;
            const size_t length = random() % (round % 4 == 0 ? 300 : 80);
            for (size_t k = 0; k < length; ++k) field += alphabet[random() % alphabet.size()];
            const search_detail::ASCIIProbeSearch search(probes);
            const size_t from = length == 0 ? 0 : random() % (length + 1);
            const size_t to = from + random() % (length - from + 1);
            const bool whole = reference::meets(probes, field, 0, length);
            met += whole ? 1 : 0;
            ASSERT_EQ(meets(search, field, 0, length), whole) << round << " " << f.name;
            ASSERT_EQ(meets(search, field, from, to), reference::meets(probes, field, from, to))
                << round << " " << from << ".." << to << " " << f.name;
        }
    }
    // Both verdicts are common enough to matter.
    const size_t runs = 6000 * forms().size();
    EXPECT_GT(met, runs / 12);
    EXPECT_LT(met, runs * 11 / 12);
}

} // namespace
} // namespace ostrel
