// Grapheme prefixes against the boundaries the break rules give, around the
// cut where plain ASCII is taken byte for byte.
#include "OstrelPlatform/TextBreaks.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostrel::platform::text {
namespace {

std::string prefixByBoundaries(std::string_view s, size_t n) {
    if (n == 0) return {};
    const std::vector<size_t> bounds = graphemeBoundaries(s);
    return std::string(s.substr(0, bounds[std::min(n, bounds.size() - 1)]));
}

TEST(GraphemePrefix, AgreesWithTheBreakRulesAroundTheCut) {
    const std::string ascii(12, 'a');
    // What follows (or ends) the ASCII run decides whether its last byte
    // stands alone.
    const std::vector<std::string> tails = {"",           "b", "\r\n",    "\n",       "\r", "\u0301", "\u200D",
                                            "\U0001F600", "é", "e\u0301", "\r\u0301", "\t", "\u1100"};
    for (const std::string& tail : tails) {
        for (const std::string& s : {ascii + tail, ascii + tail + "z", tail + ascii, "a\r" + tail + ascii}) {
            for (size_t n = 0; n <= s.size() + 2; ++n) {
                EXPECT_EQ(graphemePrefix(s, n), prefixByBoundaries(s, n)) << '"' << s << "\" n=" << n;
            }
        }
    }
}

} // namespace
} // namespace ostrel::platform::text
