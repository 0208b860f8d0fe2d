// What a character beyond ASCII leaves of ASCII letters and digits once the
// text is folded, looked up in a table instead of folding the text.
//
// Folding goes one grapheme cluster at a time, and normalising keeps only the
// clusters led by a letter or number, so the ASCII letters and digits of a
// folded word come from the ASCII letters and digits of the text and from the
// characters whose own folding is ASCII ("é" gives "e", "ß" gives "ss", "İ"
// gives "i", "ﬁ" gives "fi"). Each character beyond ASCII is asked of the
// platform's folding once, as met, and sorted into one of three kinds:
//   none       its cluster's folding holds no ASCII letter or digit that was
//              not there before it (Cyrillic, Greek with every sigma, CJK,
//              Indic letters and vowel signs, combining marks, joiners);
//   letters    a letter or number that folds to ASCII letters and digits alone;
//   undecided  anything else: a character that takes the letter after it
//              into its own cluster (a prepended mark), one whose folding
//              mixes ASCII with other characters, ill-formed bytes.
// Each character's kind is the same for every reader, so one table per
// thread, filled as characters are met, serves every instance: a reader made
// for one question costs no table of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel::query_words {

class FoldedLetters {
public:
    // Appends the ASCII letters and digits of the folded text (lower case),
    // in order, with everything else left out: the skeleton of the text's
    // folding (its letters and numbers) less every character beyond ASCII.
    // So whatever run of ASCII letters and digits a normalised word of the
    // text holds is a piece of it. False, with `skeleton` unspecified, when
    // some character is undecided.
    bool asciiSkeleton(std::string_view text, std::string& skeleton);

private:
    struct Entry {
        enum Kind : uint8_t { unknown, none, letters, undecided };
        Kind kind = unknown;
        uint8_t length = 0;
        char ascii[3] = {};
    };
    static const Entry& entry(char32_t c);
    static Entry classify(char32_t c);
};

} // namespace ostrel::query_words
