// Random words and meeting titles for the round trips of card lines and
// memory items: built from the pieces their readers treat specially (tags,
// brackets, backslashes, the "Reads as:" mark, an id-like end, parentheses)
// and plain words in several scripts.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace ostrel::testing {

// Strings together test text by drawing pieces at random from fixed lists, so that special
// characters land beside plain words in orders a hand-written case would hardly hold. The methods
// draw from one seeded engine, so each value depends on the seed and on the calls made before it.
// An added, dropped or reordered call therefore changes the values that follow. Helpers should
// take the object by reference, since a copy would repeat the same draws.
class RandomLineText {
public:
    explicit RandomLineText(unsigned seed) : random_(seed) {}

    // n must be at least 1, because n - 1 on an unsigned zero wraps to the largest size_t. The
    // result works directly as an index into a list of n entries.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    // True about once in inN calls: chance(3) draws 0, 1 or 2 and holds for 0, and chance(1)
    // always holds.
    bool chance(size_t inN) { return pick(inN) == 0; }

    // Up to `most` pieces; blanks, brackets and backslashes at either end too.
    std::string words(size_t most) {
        // Neighbouring pieces can join into a larger form: " · id " followed by "c-0000abcd" makes
        // a complete id end, and "\" followed by "[" makes an escaped bracket. The line breaks
        // mean that the result can span several lines.
        static const std::vector<std::string> pieces{"[",
                                                     "]",
                                                     "\\",
                                                     "\\\\",
                                                     "Reads as: ",
                                                     "Reads as:",
                                                     " \u00B7 id c-1234abcd",
                                                     " \u00B7 id ",
                                                     "c-0000abcd",
                                                     ", 2026-02-23",
                                                     "(",
                                                     ")",
                                                     " ",
                                                     "\t",
                                                     "\u3000",
                                                     "Plan",
                                                     "beta",
                                                     "ready",
                                                     "x",
                                                     "Caf\u00E9",
                                                     "\u4E2D\u6587",
                                                     "\U0001F642",
                                                     "[Weekly sync, 2026-02-23]",
                                                     "[beta]",
                                                     "[EXT] ",
                                                     "## ",
                                                     "- ",
                                                     "1. ",
                                                     ", ",
                                                     "due ",
                                                     "<!--",
                                                     "\n",
                                                     "\r",
                                                     "\f",
                                                     "\v",
                                                     "\u0085",
                                                     "\u2028"};
        std::string out;
        // n is drawn once, in the loop's initializer; a draw in the condition would move the limit
        // on each turn. With most = 6 it lies between 0 and 6, so the result can be empty.
        for (size_t i = 0, n = pick(most + 1); i < n; ++i) out += pieces[pick(pieces.size())];
        return out;
    }

    // A meeting title with at least one character that is not a blank.
    std::string title() {
        // The last piece has the shape of a date but names a day the calendar lacks. Unlike the
        // list in words(), this one holds no line breaks.
        static const std::vector<std::string> pieces{
            "[",         "]",      "\\", "EXT", "Weekly sync", " ", ", ",          "Plan, phase 2",
            "Caf\u00E9", "\u4E2D", "(",  ")",   "Reads as: ",  "-", ", 2026-02-30"};
        std::string out;
        // The added 1 gives one to five pieces, so a title is never the empty string; callers that
        // want a source without a title pass "" themselves.
        for (size_t i = 0, n = 1 + pick(5); i < n; ++i) out += pieces[pick(pieces.size())];
        return out + (chance(3) ? " sync" : "");
    }

    std::string date() {
        static const std::vector<std::string> dates{"2026-02-23", "2025-03-04", "1999-12-31"};
        return dates[pick(dates.size())];
    }

    // Eight lower-case hex digits after "c-".
    std::string followUpID() {
        static const std::string hex = "0123456789abcdef";
        std::string out = "c-";
        // Each digit is its own draw, so one ID costs eight draws. Draws of 1, 10, 2 and 11 start
        // it as "c-1a2b".
        for (int i = 0; i < 8; ++i) out += hex[pick(hex.size())];
        return out;
    }

private:
    // The standard fixes the number sequence of mt19937 for a seed but not how
    // uniform_int_distribution maps it, so another standard library may build other text from the
    // same seed.
    std::mt19937 random_;
};

} // namespace ostrel::testing
