// Random text drawn from many scripts, for the tests that hold a shortcut of
// the folding to the Unicode folding itself: the letters whose folding is
// special (ß, İ, ı, final sigma, ligatures, the Kelvin sign), combining
// sequences in both forms, emoji with joiners, skin tones, flags and
// variation selectors, fullwidth and mathematical letters, CJK, kana, Hangul
// syllables and jamo, Indic and Thai with their marks, prepended marks,
// controls beyond ASCII, line breaks, and the ASCII around them all.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace ostrel::test {

inline const std::vector<std::string>& multiScriptAtoms() {
    static const std::vector<std::string> atoms = {
        // ASCII around the rest, including the bytes the term filter treats apart.
        "a",
        "e",
        "i",
        "s",
        "K",
        "I",
        "S",
        "x",
        " ",
        " ",
        ".",
        ",",
        "\n",
        "\r\n",
        "\t",
        "pricing",
        "Budget",
        "**",
        // Latin, precomposed and decomposed; letters whose folding is special.
        "\u00E9",
        "e\u0301",
        "E\u0301",
        "\u00FC",
        "u\u0308",
        "\u00DF",
        "\u1E9E",
        "ss",
        "\u0130",
        "\u0131",
        "i\u0307",
        "\u015F",
        "\u00E7",
        "\u00C7",
        "\u0149",
        "\u01F0",
        "\u212A",
        "\u212B",
        "\u017F",
        "\u00B5",
        "\uFB01",
        "\uFB03",
        "\u01C4",
        "\u01C5",
        "\u0132",
        "\u0152",
        "\u00C6",
        "Stra\u00DFe",
        "Gr\u00F6\u00DFe",
        "\u00C4nderung",
        // Marks that overlay or stack, and a mark with nothing before it.
        "\u0338",
        "=\u0338",
        "\u0345",
        "\u0301\u0301",
        "\u20E3",
        "1\uFE0F\u20E3",
        "\u0300",
        // Greek with final sigma and tonos, Cyrillic, Turkish words.
        "\u03A3",
        "\u03C3",
        "\u03C2",
        "\u03CC",
        "\u0390",
        "\u1FB7",
        "\u03BB\u03CC\u03B3\u03BF\u03C2",
        "\u03A3\u039F\u03A6\u039F\u03A3",
        "\u0431\u044E\u0434\u0436\u0435\u0442",
        "\u041F\u0420\u041E\u0415\u041A\u0422",
        "\u0419",
        "\u0439",
        "\u0438\u0306",
        "\u0130stanbul",
        "I\u015EIK",
        "\u0131l\u0131k",
        // Joiners, variation selectors, emoji sequences, flags, skin tones.
        "\u200D",
        "\u200C",
        "\uFE0F",
        "\uFE0E",
        "\U0001F469\u200D\U0001F4BB",
        "\U0001F468\U0001F3FD",
        "\U0001F1E9\U0001F1EA",
        "\U0001F1E9",
        "\U0001F600",
        "\u2764\uFE0F",
        "\U0001F3F3\uFE0F\u200D\U0001F308",
        // Fullwidth, halfwidth with its sound mark, mathematical letters, Deseret.
        "\uFF21",
        "\uFF41",
        "\uFF30\uFF52\uFF49\uFF43\uFF49\uFF4E\uFF47",
        "\uFF76\uFF9E",
        "\U0001D400",
        "\U0001D504",
        "\U0001D7D8",
        "\U00010400",
        "\U00010428",
        // CJK, kana, Hangul syllables and conjoining jamo.
        "\u4F1A\u8B70",
        "\u4E88\u7B97",
        "\u30DF\u30FC\u30C6\u30A3\u30F3\u30B0",
        "\u304C",
        "\u304B\u3099",
        "\uD55C\uAD6D",
        "\u1100\u1161\u11A8",
        "\u1100",
        "\u1161",
        // Devanagari with vowel signs, virama and nukta; Thai; Tamil; Arabic with a prepended mark.
        "\u092C\u091C\u091F",
        "\u092C\u0948\u0920\u0915",
        "\u0928\u093F\u0930\u094D\u0923\u092F",
        "\u0915\u094D\u0937",
        "\u0915\u093C",
        "\u093F",
        "\u0E19\u0E49\u0E33",
        "\u0E33",
        "\u0B95\u0BCA",
        "\u0B95\u0BC6\u0BBE",
        "\u0600\u0661",
        "\u0627\u0644\u0652",
        // Controls and format characters beyond ASCII.
        "\u00AD",
        "\u0085",
        "\u2028",
        "\uFEFF",
        "\u200B",
        "\u2060",
    };
    return atoms;
}

// A text of `atoms` pieces picked at random from the atoms above.
inline std::string multiScriptText(std::mt19937& random, size_t atoms) {
    const std::vector<std::string>& all = multiScriptAtoms();
    std::uniform_int_distribution<size_t> pick(0, all.size() - 1);
    std::string out;
    for (size_t i = 0; i < atoms; ++i) out += all[pick(random)];
    return out;
}

} // namespace ostrel::test
