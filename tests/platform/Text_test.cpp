// Tests of the text services: encoding repair and offsets, the trim sets,
// per-code-point lower-casing, folding and its map back to the original,
// grapheme clusters (checked against a plain ICU pass), words and ordering.
#include "OstrelPlatform/Text.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using namespace ostrel::platform;
using namespace ostrel::platform::text;

// ---- Encoding ---------------------------------------------------------------------

TEST(TextEncoding, ValidationRejectsEveryIllFormedKind) {
    // The bytes are a std::string, not a C string, because one case holds a NUL: a const char*
    // would end there and the validator would see only "a".
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    // The valid and invalid rows stand on either side of the limits. F4 8F BF BF is U+10FFFF and
    // F4 90 80 80 would be U+110000, one too many. C0 AF and E0 80 AF both spell "/" (U+002F) in
    // more bytes than it needs, and ED A0 80 would decode to the surrogate U+D800.
    const Case cases[] = {
        {"empty", "", true},
        {"ascii", "plain text", true},
        {"two-byte", "caf\xC3\xA9", true},
        {"four-byte", "\xF0\x9F\x98\x80", true},
        {"largest scalar", "\xF4\x8F\xBF\xBF", true},
        {"nul byte", std::string("a\0b", 3), true},
        {"truncated two-byte", "caf\xC3", false},
        {"truncated three-byte", "\xE2\x82", false},
        {"lone continuation", "a\x80z", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three-byte", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"byte FF", "\xFF", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidUTF8(c.bytes), c.valid) << c.name;
}

// An ill-formed byte is found wherever it stands in a long text whose letters
// beyond ASCII come every few bytes: before, inside and after the sixteen-byte
// steps, at the start and end of a run of such letters.
TEST(TextEncoding, ValidationFindsAnIllFormedByteAtEveryOffset) {
    std::string text;
    // The two pieces are 23 and 17 bytes long, so the one with umlauts starts at bytes 0, 57, 114
    // and 171. Those are 0, 9, 2 and 11 modulo sixteen, so the letters beyond ASCII meet a
    // sixteen-byte step at different places. The literal is split after 9F because the "e" would
    // otherwise be read as another hex digit.
    for (int i = 0; i < 12; ++i)
        text += i % 3 == 0 ? "Gr\xC3\xB6\xC3\x9F"
                             "e and more words "
                           : "plain words only ";
    // The text must be valid before anything is put in, or a rejection below would say nothing
    // about the inserted byte.
    ASSERT_TRUE(isValidUTF8(text));
    // The bound includes text.size(), so the bad byte is also appended after the last character.
    for (size_t at = 0; at <= text.size(); ++at) {
        // These are three kinds of fault: a byte that UTF-8 does not use, a continuation byte, and
        // a two-byte lead that may lack its second byte.
        for (const char* bad : {"\xFF", "\x80", "\xC3"}) {
            const std::string broken = text.substr(0, at) + bad + text.substr(at);
            // A lead byte before a continuation byte can make a well-formed pair.
            const bool wellFormed = icu::UnicodeString::fromUTF8(broken).indexOf(static_cast<UChar>(0xFFFD)) < 0;
            // ICU gives the verdict to compare with. The text holds no U+FFFD of its own, so one
            // in ICU's decoding can only come from the inserted byte or from a sequence it broke
            // apart.
            EXPECT_EQ(isValidUTF8(broken), wellFormed)
                << at << " " << static_cast<int>(static_cast<unsigned char>(*bad));
        }
    }
}

// A maximal subpart is the longest start of a sequence that could still have become well formed;
// it becomes one U+FFFD, and a byte that cannot start or continue anything becomes one by itself.
// So F0 9F 98 before "!" gives one, while ED A0 80 gives three, because A0 may not follow ED.
TEST(TextEncoding, RepairReplacesEachMaximalSubpartAsICUDoes) {
    const std::string inputs[] = {
        "a\xFF"
        "b",
        "\xE2\x82"
        "x",
        "\xC0\xAF",
        "\xED\xA0\x80",
        "\xF0\x9F\x98"
        "!",
        "\xF4\x90\x80\x80",
        "ok\xC3\xA9",
        "\x80\x80\x80",
        "\xE0\x80\xAF",
        "x\xF0\x9F\x98\x80\xF0",
    };
    for (const std::string& input : inputs) {
        // The string has to be new for each input, since toUTF8String appends to what it is given.
        std::string expected;
        icu::UnicodeString::fromUTF8(input).toUTF8String(expected);
        EXPECT_EQ(repairUTF8(input), expected) << input;
        // Whatever went in, the repaired text must pass the validator, which ties the two
        // functions to the same idea of well-formed UTF-8.
        EXPECT_TRUE(isValidUTF8(repairUTF8(input)));
    }
    // The literal results below hold the rule down without ICU, so a mistake shared with the
    // reference would still show.
    EXPECT_EQ(repairUTF8("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(repairUTF8("\xE2\x82"
                         "x"),
              "\xEF\xBF\xBD"
              "x");                                                // one U+FFFD for the truncated sequence
    EXPECT_EQ(repairUTF8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD"); // two: neither byte starts a sequence
}

TEST(TextEncoding, ByteOrderMarkIsDroppedOnce) {
    EXPECT_EQ(dropByteOrderMark("\xEF\xBB\xBF---"), "---");
    // Only the first mark goes. A second one is kept as ordinary text, so the function must not
    // loop until no mark is left.
    EXPECT_EQ(dropByteOrderMark("\xEF\xBB\xBF\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");
    // Two of the mark's three bytes are not a mark and stay as they are.
    EXPECT_EQ(dropByteOrderMark("\xEF\xBB"), "\xEF\xBB");
    EXPECT_EQ(dropByteOrderMark(""), "");
}

TEST(TextEncoding, UTF16RoundTripAndOffsetsForNonBMPText) {
    const std::string s =
        "a\xF0\x9F\x98\x80"
        "b\xC3\xA9"; // a😀bé: bytes 0,1-4,5,6-7
    std::u16string u = toUTF16(s);
    EXPECT_EQ(u, u"a\U0001F600b\u00E9");
    // The units are one for "a", two for the emoji's surrogate pair, one for "b" and one for é, so
    // eight bytes become five units.
    EXPECT_EQ(utf16Length(s), 5u);
    EXPECT_EQ(toUTF8(u), s);

    struct Offset {
        size_t bytes;
        size_t units;
    };
    // The rows are the code point boundaries, where the two conversions must undo each other. Byte
    // 5, the "b", follows one unit for "a" and two for the emoji, hence unit 3; the last row is
    // the end of the text, which is a legal offset too.
    const Offset exact[] = {{0, 0}, {1, 1}, {5, 3}, {6, 4}, {8, 5}};
    for (const Offset& o : exact) {
        EXPECT_EQ(utf16OffsetFromUTF8(s, o.bytes), o.units) << o.bytes;
        EXPECT_EQ(utf8OffsetFromUTF16(s, o.units), o.bytes) << o.units;
    }
    // Inside a sequence rounds down to its start; past the end clamps.
    EXPECT_EQ(utf16OffsetFromUTF8(s, 3), 1u);
    // Byte 7 is the second byte of é, so the answer is unit 4, where é starts.
    EXPECT_EQ(utf16OffsetFromUTF8(s, 7), 4u);
    // Unit 2 is the low surrogate of the emoji, so the answer is byte 1, where its four-byte
    // sequence starts.
    EXPECT_EQ(utf8OffsetFromUTF16(s, 2), 1u);
    EXPECT_EQ(utf8OffsetFromUTF16(s, 99), s.size());

    // The second member of a range is a length, not an end. Five bytes from byte 1 are the emoji
    // and "b", which make three units from unit 1; in the other direction, two units from unit 3
    // are "b" and é, which make three bytes from byte 5.
    EXPECT_EQ(utf16RangeFromUTF8(s, {1, 5}), (TextRange{1, 3}));
    EXPECT_EQ(utf8RangeFromUTF16(s, {3, 2}), (TextRange{5, 3}));
}

TEST(TextEncoding, InvalidInputCountsAsReplacementCharacters) {
    EXPECT_EQ(toUTF16("a\xFF"
                      "b"),
              u"a\uFFFDb");
    // A high surrogate with no low one after it and a low one with no high one before it each
    // become one U+FFFD, and the "y" between them is kept.
    EXPECT_EQ(toUTF8(u"x\xD800y\xDC00"), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
    EXPECT_EQ(codePoints("\xC3\xA9\xFF"), (std::vector<char32_t>{0xE9, 0xFFFD}));
    // The two bytes are one truncated sequence, so they count as a single replacement character
    // and not as two.
    EXPECT_EQ(utf16Length("\xE2\x82"), 1u);
    // Numbers that are no Unicode scalar value, here a surrogate and one above U+10FFFF, are
    // replaced and not dropped, so the output still has four characters for four inputs.
    EXPECT_EQ(fromCodePoints({U'a', 0x1F600, 0xD800, 0x110000}), "a\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(fromCodePoint(0xE9), "\xC3\xA9");
}

TEST(TextEncoding, RunsOfCodePointsSplitOnEveryOther) {
    auto letters = [](char32_t c) { return isLetter(c); };
    struct Case {
        std::string input;
        std::vector<std::string> runs;
    };
    // Separators at the ends or in a row produce no empty runs, so text without a single letter
    // gives an empty list. This differs from split, which keeps empty fields.
    const std::vector<Case> cases = {
        {"", {}},
        {"  ,, ", {}},
        {"ab cd", {"ab", "cd"}},
        {"--ab--cd--", {"ab", "cd"}},
        {"caf\xC3\xA9 \xE0\xA4\x95", {"caf\xC3\xA9", "\xE0\xA4\x95"}},
        {"ab\xFF"
         "cd",
         {"ab", "cd"}}, // U+FFFD is no letter
    };
    for (const Case& c : cases) EXPECT_EQ(runsOf(c.input, letters), c.runs) << c.input;
}

// Stepping with codePointAt reads ill-formed input exactly as codePoints and
// repairUTF8 do, and sequenceStart leads every byte back to the start of the
// unit that holds it.
TEST(TextEncoding, StepwiseDecodingAgreesWithWholeTextDecoding) {
    const std::string inputs[] = {
        "plain",
        "caf\xC3\xA9",
        "\xF0\x9F\x98\x80!",
        "a\xFF"
        "b",
        "\xE2\x82"
        "x",
        "\xC0\xAF",
        "\xED\xA0\x80",
        "\xF0\x9F\x98"
        "!",
        "\xF4\x90\x80\x80",
        "\x80\x80\x80",
        "\xC3\xA9\x80",
        "\xF0\x41",
        "\xC3 ",
        "x\xF0\x9F\x98\x80\xF0",
    };
    for (const std::string& input : inputs) {
        std::vector<char32_t> stepped;
        // This holds, for each byte, the offset at which its unit starts, filled during the walk
        // and compared with sequenceStart afterwards. For E2 82 "x" it becomes 0, 0, 2, since the
        // truncated pair is one unit.
        std::vector<size_t> startOf(input.size());
        for (size_t i = 0; i < input.size();) {
            DecodedCodePoint c = codePointAt(input, i);
            // This has to be a fatal check: a length of zero would leave i where it is and the
            // loop would not end.
            ASSERT_GE(c.length, 1u) << input;
            // None of the inputs contains a real U+FFFD, so here that value and the valid flag
            // must tell the same story. For text that does contain the character the flag is what
            // tells the two apart.
            EXPECT_EQ(c.valid, c.value != 0xFFFD) << input;
            for (size_t k = 0; k < c.length; ++k) startOf[i + k] = i;
            stepped.push_back(c.value);
            i += c.length;
        }
        EXPECT_EQ(stepped, codePoints(input)) << input;
        // Repairing first and decoding afterwards must give the same code points as decoding the
        // broken bytes directly, so callers may do either.
        EXPECT_EQ(stepped, codePoints(repairUTF8(input))) << input;
        for (size_t i = 0; i < input.size(); ++i) EXPECT_EQ(sequenceStart(input, i), startOf[i]) << input << " @" << i;
    }
    // The fields are the value, the number of bytes read and whether they were well formed; the
    // offset passed in is that of the emoji's first byte.
    EXPECT_EQ(codePointAt("a\xF0\x9F\x98\x80", 1), (DecodedCodePoint{0x1F600, 4, true}));
    EXPECT_EQ(codePointAt("\xE2\x82"
                          "x",
                          0),
              (DecodedCodePoint{0xFFFD, 2, false}));                             // one truncated sequence
    EXPECT_EQ(codePointAt("\xF0\x41", 0), (DecodedCodePoint{0xFFFD, 1, false})); // the A is not swallowed
}

// ---- Character classes and trimming --------------------------------------------------

TEST(TextClasses, TheThreeSpaceSets) {
    struct Case {
        char32_t c;
        bool blank, whitespaceOrNewline, lineBreak, unicodeWhiteSpace;
    };
    // In these rows a character is blank or a line break but not both, and the other two columns
    // are true exactly when one of those is. U+200B and U+FEFF look like spaces but lack the
    // White_Space property. So does U+001C, although ICU's u_isWhitespace accepts it, so that
    // function could not stand in for these.
    const Case cases[] = {
        {U' ', true, true, false, true},    {U'\t', true, true, false, true},     {0x00A0, true, true, false, true},
        {0x3000, true, true, false, true},  {0x1680, true, true, false, true},    {0x202F, true, true, false, true},
        {U'\n', false, true, true, true},   {U'\r', false, true, true, true},     {0x0B, false, true, true, true},
        {0x0C, false, true, true, true},    {0x85, false, true, true, true},      {0x2028, false, true, true, true},
        {0x2029, false, true, true, true},  {0x200B, false, false, false, false}, {0xFEFF, false, false, false, false},
        {0x1C, false, false, false, false}, {U'a', false, false, false, false},
    };
    for (const Case& c : cases) {
        // The casts make a failure print the code point as a hexadecimal number; without them the
        // stream would be handed a char32_t.
        EXPECT_EQ(isBlank(c.c), c.blank) << std::hex << static_cast<uint32_t>(c.c);
        EXPECT_EQ(isWhitespaceOrNewline(c.c), c.whitespaceOrNewline) << std::hex << static_cast<uint32_t>(c.c);
        EXPECT_EQ(isLineBreak(c.c), c.lineBreak) << std::hex << static_cast<uint32_t>(c.c);
        EXPECT_EQ(isUnicodeWhiteSpace(c.c), c.unicodeWhiteSpace) << std::hex << static_cast<uint32_t>(c.c);
    }
}

TEST(TextClasses, GeneralCategories) {
    struct Case {
        char32_t c;
        bool letter, mark, nonspacing, number, digit, alphanumeric, punctuation, symbol, upper;
    };
    // Some columns follow from others: alphanumeric is true exactly where letter, mark or number
    // is, a nonspacing mark is also a mark, and a decimal digit is also a number. Upper case
    // stands apart from the categories: the Roman numeral is a number and Ⓐ a symbol, yet both are
    // upper case, while the title-case ǅ is a letter and is not.
    const Case cases[] = {
        {U'a', true, false, false, false, false, true, false, false, false},
        {U'Z', true, false, false, false, false, true, false, false, true},
        {0xE9, true, false, false, false, false, true, false, false, false},   // é
        {0x4E2D, true, false, false, false, false, true, false, false, false}, // 中
        {0x0301, false, true, true, false, false, true, false, false, false},  // combining acute
        {0x0903, false, true, false, false, false, true, false, false, false}, // Devanagari visarga (Mc)
        {U'7', false, false, false, true, true, true, false, false, false},
        {0x0663, false, false, false, true, true, true, false, false, false}, // Arabic-Indic three
        {0x216B, false, false, false, true, false, true, false, false, true}, // Roman numeral twelve
        {0xBD, false, false, false, true, false, true, false, false, false},  // ½
        {U'!', false, false, false, false, false, false, true, false, false},
        {0x2019, false, false, false, false, false, false, true, false, false}, // ’
        {U'$', false, false, false, false, false, false, false, true, false},
        {0x1F600, false, false, false, false, false, false, false, true, false}, // 😀
        {0x03A3, true, false, false, false, false, true, false, false, true},    // Σ
        {0x01C5, true, false, false, false, false, true, false, false, false},   // ǅ (title case)
        {0x24B6, false, false, false, false, false, false, false, true, true},   // Ⓐ (Other_Uppercase)
    };
    for (const Case& c : cases) {
        // The trace adds the code point, in decimal, to a failure of any of the nine checks, which
        // otherwise would not say which row it came from.
        SCOPED_TRACE(static_cast<uint32_t>(c.c));
        EXPECT_EQ(isLetter(c.c), c.letter);
        EXPECT_EQ(isMark(c.c), c.mark);
        EXPECT_EQ(isNonspacingMark(c.c), c.nonspacing);
        EXPECT_EQ(isNumber(c.c), c.number);
        EXPECT_EQ(isDecimalDigit(c.c), c.digit);
        EXPECT_EQ(isAlphanumeric(c.c), c.alphanumeric);
        EXPECT_EQ(isPunctuation(c.c), c.punctuation);
        EXPECT_EQ(isSymbol(c.c), c.symbol);
        EXPECT_EQ(isUppercase(c.c), c.upper);
    }
}

TEST(TextTrim, EachSetTrimsExactlyItsOwnCharacters) {
    struct Case {
        const char* input;
        const char* blanks;
        const char* whitespaceAndNewlines;
        const char* unicodeWhiteSpace;
    };
    // A row gives the input and then the result expected from each trimming function. Where the
    // blanks column keeps more than the others, a line break stands at the edge. In the last row
    // the FF bytes are outermost and are no space, so trimming stops at once and the spaces inside
    // them stay.
    const Case cases[] = {
        {"  a b\t", "a b", "a b", "a b"},
        {"\xC2\xA0"
         "a\xE3\x80\x80",
         "a", "a", "a"}, // NBSP, ideographic space
        {"\xE2\x80\xA8"
         "a\n",
         "\xE2\x80\xA8"
         "a\n",
         "a", "a"}, // U+2028 is a newline, not a blank
        {"\xE2\x80\x8B"
         "a\xE2\x80\x8B",
         "\xE2\x80\x8B"
         "a\xE2\x80\x8B", // U+200B is neither
         "\xE2\x80\x8B"
         "a\xE2\x80\x8B",
         "\xE2\x80\x8B"
         "a\xE2\x80\x8B"},
        {"\xC2\x85"
         "a\r\n",
         "\xC2\x85"
         "a\r\n",
         "a", "a"}, // NEL
        {" \t ", "", "", ""},
        {"", "", "", ""},
        {"\xFF a \xFF", "\xFF a \xFF", "\xFF a \xFF", "\xFF a \xFF"}, // invalid bytes are kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimBlanks(c.input), c.blanks) << c.input;
        EXPECT_EQ(trimWhitespaceAndNewlines(c.input), c.whitespaceAndNewlines) << c.input;
        EXPECT_EQ(trimUnicodeWhiteSpace(c.input), c.unicodeWhiteSpace) << c.input;
    }
    // trimIf takes any test on a code point and works inwards from both ends until a character
    // fails it.
    EXPECT_EQ(trimIf("12ab34", isDecimalDigit), "ab");
    // When every character passes the test the two ends meet and the result is empty.
    EXPECT_EQ(trimIf("\xC3\xA9"
                     "x\xC3\xA9",
                     isLetter),
              "");
}

TEST(TextTrim, CollapseWhitespaceLeavesSingleInnerSpaces) {
    // Runs at the ends vanish and a run inside becomes one ordinary space, whatever it was made
    // of. Unlike the trimming functions, which return invalid bytes as they were, this one writes
    // new text and replaces them.
    const std::pair<const char*, const char*> cases[] = {
        {"  a \t\n b  ", "a b"},
        {"a\r\n\r\nb", "a b"},
        {"a\xC2\xA0\xE2\x80\xA8"
         "b",
         "a b"}, // NBSP and U+2028 count; each run is one space
        {"a\xE2\x80\x8B"
         "b",
         "a\xE2\x80\x8B"
         "b"}, // U+200B is not white space
        {" \n\t ", ""},
        {"", ""},
        {"\xFF a", "\xEF\xBF\xBD a"}, // an invalid byte comes out as U+FFFD
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(collapseWhitespace(input), expected) << input;
}

// ---- Case mapping and folding ---------------------------------------------------

TEST(TextCase, LowerCasingIsPerCodePointWithoutLocaleOrContext) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // The length may change in either direction: İ grows from two bytes to three and ẞ shrinks
    // from three to two, so offsets into the input do not hold for the result. ICU's whole-string
    // lower-casing would turn the last Σ of the Greek word into ς, which is why the mapping must
    // go code point by code point.
    const Case cases[] = {
        {"HeLLo", "hello"},
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                                  // İ -> i + combining dot above
        {"I", "i"},                                                               // never the Turkish dotless ı
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83"}, // ΟΔΟΣ -> οδοσ, no final ς
        {"\xC3\x80\xC3\x89 \xC3\x8E", "\xC3\xA0\xC3\xA9 \xC3\xAE"},               // ÀÉ Î
        {"\xE1\xBA\x9E", "\xC3\x9F"},                                             // ẞ -> ß
        {"\xC7\x84", "\xC7\x86"},                                                 // Ǆ -> ǆ
        {"\xF0\x9F\x98\x80 \xE4\xB8\xAD", "\xF0\x9F\x98\x80 \xE4\xB8\xAD"},
        {"A\xFF", "a\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(lowercased(c.input), c.expected) << c.input;
}

// Upper-casing and case folding use the full mappings, in which one character may become several:
// ß gives "SS" in one and "ss" in the other. Folding also brings Σ and ς together as σ, so that
// both spellings of a word compare equal.
TEST(TextCase, UpperCasingAndCaseFolding) {
    EXPECT_EQ(uppercased("stra\xC3\x9F"
                         "e"),
              "STRASSE");
    EXPECT_EQ(uppercased("i"), "I");
    EXPECT_EQ(uppercased("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");
    EXPECT_EQ(caseFolded("Stra\xC3\x9F"
                         "e"),
              "strasse");
    EXPECT_EQ(caseFolded("\xCE\xA3\xCF\x82"), "\xCF\x83\xCF\x83"); // Σς -> σσ
    EXPECT_EQ(caseFolded("Caf\xC3\x89"), "caf\xC3\xA9");           // case only: accents stay
}

TEST(TextFold, FoldsCaseAndDiacritics) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // Composed and decomposed accents must end as the same plain letter. Some text must come
    // through the decomposing untouched: Hangul has to be put together again, and U+FE0F after the
    // heart has to stay although its category is nonspacing mark, so dropping every such mark
    // would be wrong.
    const Case cases[] = {
        {"Caf\xC3\xA9", "cafe"},
        {"CAFE\xCC\x81", "cafe"}, // combining acute
        {"Stra\xC3\x9F"
         "e",
         "strasse"},
        {"\xC4\xB0stanbul", "istanbul"},
        {"\xC3\x85ngstr\xC3\xB6m", "angstrom"},
        {"\xEF\xAC\x81le", "file"}, // ﬁ ligature folds to f i
        {"Se\xC3\xB1or \xC3\x91u\xC3\xB1"
         "ez",
         "senor nunez"},
        {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"}, // 한국어 survives NFD/NFC
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"}, // 👍🏽
        {"\xE2\x9D\xA4\xEF\xB8\x8F", "\xE2\x9D\xA4\xEF\xB8\x8F"},                 // ❤️ keeps its selector
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},             // 👨‍👩‍👧
        {"\xCE\x86\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", "\xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1"}, // Αθήνα -> αθηνα
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(folded(c.input), c.expected) << c.input;
        // The version with a map must give the same text as the plain one, or offsets found in one
        // could not be used with the other.
        EXPECT_EQ(foldedWithMap(c.input).text, c.expected) << c.input;
    }
    EXPECT_TRUE(equalsFolded("JOS\xC3\x89", "jose"));
    EXPECT_TRUE(equalsFolded("Jose\xCC\x81", "Jos\xC3\xA9"));
    // The whole strings are compared, so a common beginning is not enough.
    EXPECT_FALSE(equalsFolded("jose", "josef"));
}

// Each folded byte's original range, written as (location, length) pairs.
std::vector<TextRange> originsOf(const std::string& s) { return foldedWithMap(s).origins; }

TEST(TextFold, MapPointsBackToWholeOriginalCharacters) {
    // "ß" becomes "ss": both folded bytes map to the two bytes of ß.
    FoldedText sharp = foldedWithMap(
        "a\xC3\x9F"
        "b");
    // The map has one entry for each byte of the folded text, not for each character. Here "a"
    // comes from byte 0, both letters "s" from the two bytes of ß at 1, and "b" from byte 3.
    EXPECT_EQ(sharp.text, "assb");
    EXPECT_EQ(sharp.origins, (std::vector<TextRange>{{0, 1}, {1, 2}, {1, 2}, {3, 1}}));
    EXPECT_EQ(sharp.originalRange(1, 2), (TextRange{1, 2})); // one "s" still covers all of ß

    // A base with a combining mark: the folded "e" covers both code points.
    EXPECT_EQ(originsOf("e\xCC\x81x"), (std::vector<TextRange>{{0, 3}, {3, 1}}));
    // Precomposed é: one folded byte for two original bytes.
    EXPECT_EQ(originsOf("\xC3\xA9t"), (std::vector<TextRange>{{0, 2}, {2, 1}}));
    // An emoji passes through unchanged, each of its bytes covering the whole emoji.
    FoldedText emoji = foldedWithMap(
        "A\xF0\x9F\x98\x80"
        "B");
    EXPECT_EQ(emoji.text,
              "a\xF0\x9F\x98\x80"
              "b");
    // Four folded bytes carry the same range {1, 4}, so a match that touches any part of the emoji
    // maps back to all of it.
    EXPECT_EQ(emoji.origins, (std::vector<TextRange>{{0, 1}, {1, 4}, {1, 4}, {1, 4}, {1, 4}, {5, 1}}));
    // A lone combining mark at the start folds away and leaves no entry.
    FoldedText lone = foldedWithMap(
        "\xCC\x81"
        "ab");
    EXPECT_EQ(lone.text, "ab");
    // The mark fills bytes 0 and 1 of the original, so the first entry starts at 2. The map may
    // therefore leave out parts of the original and need not begin at zero.
    EXPECT_EQ(lone.origins, (std::vector<TextRange>{{2, 1}, {3, 1}}));
}

TEST(TextFold, FindReturnsOriginalRanges) {
    // Both from and the expected range count bytes of the original haystack, not of its folded
    // form, which may be shorter or longer.
    struct Case {
        const char* name;
        std::string haystack, needle;
        size_t from;
        std::optional<TextRange> expected;
    };
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // 18 bytes
    // A hit is widened to whole original characters: "as" in "Straße" takes the "a" at byte 3 and
    // half of ß, and gives {3, 3} with both bytes of ß. A from that falls inside a character skips
    // that character, so from 1 in "éte ete" passes over the first word and finds the one at byte
    // 6. A needle that is empty, or folds to nothing, is not found anywhere.
    const Case cases[] = {
        {"ascii ignores case", "Say HELLO there", "hello", 0, TextRange{4, 5}},
        {"ascii from", "abc abc", "ABC", 1, TextRange{4, 3}},
        {"ascii missing", "abc", "abd", 0, std::nullopt},
        {"needle accent, haystack plain", "the cafe", "caf\xC3\xA9", 0, TextRange{4, 4}},
        {"precomposed in haystack", "le caf\xC3\xA9!", "CAFE", 0, TextRange{3, 5}},
        {"combining mark in haystack", "cafe\xCC\x81 noir", "cafe", 0, TextRange{0, 6}},
        {"sharp s by ss",
         "Die Stra\xC3\x9F"
         "e",
         "strasse", 0, TextRange{4, 7}},
        {"half of sharp s",
         "Stra\xC3\x9F"
         "e",
         "as", 0, TextRange{3, 3}},
        {"after an emoji", "\xF0\x9F\x98\x80 Jos\xC3\xA9", "jose", 0, TextRange{5, 5}},
        {"emoji needle", "x" + family + "y", family, 0, TextRange{1, 18}},
        {"part of a ZWJ sequence covers the cluster", "x" + family + "y", "\xF0\x9F\x91\xA9", 0, TextRange{1, 18}},
        {"from skips earlier hit", "\xC3\xA9t\xC3\xA9 ete", "ete", 1, TextRange{6, 3}},
        {"from inside a sequence",
         "\xC3\xA9"
         "e",
         "e", 1, TextRange{2, 1}},
        {"ascii needle in non-ascii text missing", "\xC3\xA9t\xC3\xA9", "x", 0, std::nullopt},
        {"empty needle", "abc", "", 0, std::nullopt},
        {"needle of marks only", "abc", "\xCC\x81", 0, std::nullopt},
        {"from past the end", "abc", "a", 3, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findFolded(c.haystack, c.needle, c.from), c.expected) << c.name;
        // containsFolded takes no starting offset, so it can be compared only with the rows that
        // search from the beginning.
        if (c.from == 0) {
            EXPECT_EQ(containsFolded(c.haystack, c.needle), c.expected.has_value()) << c.name;
        }
    }
}

// The needle must already be in lower case. The haystack's ASCII letters match in either case, but
// an upper-case letter in the needle matches nothing, not even itself, as the last two rows show.
// The result is a byte offset, with no map or folding of accents involved.
TEST(TextFold, CaselessASCIIFinder) {
    struct Case {
        const char* name;
        std::string haystack, needle;
        size_t from;
        std::optional<size_t> expected;
    };
    // In "aaab" the try at byte 0 fails on its third byte, and the next must start at byte 1 and
    // not after the bytes already compared, or the hit would be missed. With from 1 only two bytes
    // of "abc" remain, too few for a needle of three, and a from beyond the end gives no hit.
    const Case cases[] = {
        {"either case of every letter", "Say HeLLo there", "hello", 0, 4},
        {"upper-case first letter", "xHELLO", "hello", 0, 1},
        {"first of two", "abc ABC", "abc", 0, 0},
        {"from skips the first", "abc ABC", "abc", 1, 4},
        {"from at the hit", "abc ABC", "abc", 4, 4},
        {"overlapping candidates", "aaab", "aab", 0, 1},
        {"hit at the very end", "xyz", "yz", 0, 1},
        {"digit and punctuation match exactly", "v1.2 V1.2", "v1.2", 1, 5},
        {"non-letter first byte", "a-B a-b", "-b", 0, 1},
        {"other bytes match exactly", "Caf\xC3\xA9", "caf\xC3\xA9", 0, 0},
        {"missing", "abc", "abd", 0, std::nullopt},
        {"needle longer than the rest", "abc", "bcd", 1, std::nullopt},
        {"from past the end", "abc", "a", 4, std::nullopt},
        {"empty needle", "abc", "", 0, std::nullopt},
        {"upper-case needle finds nothing", "ABC", "ABC", 0, std::nullopt},
        {"upper-case one-letter needle finds nothing", "A", "A", 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(findASCIICaseless(c.haystack, c.needle, c.from), c.expected) << c.name;
}

// Folding each cluster on its own gives what folding the whole text at once
// gives, and the map cuts exactly the original text of each cluster.
TEST(TextFold, ClusterWiseFoldingMatchesWholeTextFolding) {
    const std::string texts[] = {
        "Ren\xC3\xA9"
        "e and Zo\xC3\xAB met at the Caf\xC3\xA9 M\xC3\xBCnchen.",
        "\xE0\xA4\x95\xE0\xA5\x81\xE0\xA4\x9B \xE0\xB8\x81\xE0\xB8\xB1\xE0\xB8\x9A", // Devanagari, Thai marks
        "o\xCC\x88\xCC\xA3 A\xCC\x8A \xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8",          // marks out of order, Hangul jamo
        "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xE2\x80\x99s 1\xEF\xB8\x8F\xE2\x83\xA3", // flags, ’, keycap
        "\xCE\x8C\xCE\xA3\xCE\xA0\xCE\x99\xCE\xA4\xCE\x99 \xC4\xB0\xC3\x9F\xEF\xAC\x83",
    };
    for (const std::string& s : texts) {
        FoldedText f = foldedWithMap(s);
        EXPECT_EQ(f.text, folded(s)) << s;
        // Decomposing the input first must not change the result, so the fold does not depend on
        // how the accents were encoded.
        EXPECT_EQ(f.text, folded(nfd(s))) << s;
        // The loop below reads the map by index and the map is meant to run parallel to the text,
        // so a difference in size ends the test here.
        ASSERT_EQ(f.origins.size(), f.text.size());
        for (size_t i = 0; i < f.origins.size(); ++i) {
            // Original ranges stay inside the input, and their starts do not go backwards as the
            // folded text advances. Equal starts are allowed, since several folded bytes can come
            // from one character.
            EXPECT_LE(f.origins[i].end(), s.size());
            if (i > 0) {
                EXPECT_LE(f.origins[i - 1].location, f.origins[i].location);
            }
        }
        // Every found word maps back to a range whose own folding is the word.
        for (const Word& w : words(f.text)) {
            std::optional<TextRange> at = findFolded(s, w.text);
            // The next line dereferences the result, so a missing hit must end the test.
            ASSERT_TRUE(at.has_value()) << w.text;
            // The folded range is searched for the word and not compared with it, because a hit
            // that begins or ends inside a character is widened and its folding may then hold more
            // than the word.
            EXPECT_NE(folded(s.substr(at->location, at->length)).find(w.text), std::string::npos) << w.text;
        }
    }
}

// ---- Normalisation and ordering --------------------------------------------------

TEST(TextNormalisation, FormsEqualityAndCodePointOrder) {
    EXPECT_EQ(nfc("e\xCC\x81"), "\xC3\xA9");
    EXPECT_EQ(nfd("\xC3\xA9"), "e\xCC\x81");
    EXPECT_EQ(nfc("plain"), "plain");
    EXPECT_TRUE(canonicallyEqual("Jos\xC3\xA9", "Jose\xCC\x81"));
    EXPECT_FALSE(canonicallyEqual("Jos\xC3\xA9", "Jose"));
    EXPECT_FALSE(canonicallyEqual("\xEF\xAC\x81", "fi")); // compatibility forms stay distinct

    // The strings differ at their second byte, where the space (0x20) comes before the slash
    // (0x2F). Comparing by path component would give the opposite order, since "a" is shorter than
    // "a b.vtt".
    EXPECT_TRUE(codePointLess("a b.vtt", "a/x.vtt"));               // whole strings, not per path component
    EXPECT_TRUE(codePointLess("Zeta", "alpha"));                    // upper-case ASCII first
    EXPECT_TRUE(codePointLess("z", "\xC3\xA9"));                    // U+00E9 after every ASCII
    // Comparing UTF-16 units would turn this round, because U+1F600 starts with the surrogate
    // D83D, which is below FFFF.
    EXPECT_TRUE(codePointLess("\xEF\xBF\xBF", "\xF0\x9F\x98\x80")); // U+FFFF before U+1F600
    // Neither string is less than the other, which is what a sort takes as equal. Without
    // composing first, the plain "e" (0x65) would come before the lead byte C3 and the first of
    // these two checks would fail.
    EXPECT_FALSE(codePointLess("Jose\xCC\x81", "Jos\xC3\xA9"));     // equal once composed
    EXPECT_FALSE(codePointLess("Jos\xC3\xA9", "Jose\xCC\x81"));
    EXPECT_TRUE(codePointLess("Jose\xCC\x81", "Jos\xC3\xAA")); // é < ê after composing
}

// ---- Grapheme clusters ---------------------------------------------------------------

// Cluster boundaries as a plain ICU pass over the whole text finds them.
std::vector<size_t> referenceBoundaries(const std::string& s) {
    UErrorCode status = U_ZERO_ERROR;
    // The caller owns the iterator that ICU creates, hence the unique_ptr. The root locale keeps
    // the result independent of the machine's settings.
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    // The iterator keeps a reference to the string, so u has to outlive it and stay unchanged
    // during the walk.
    it->setText(u);
    // UTF-16 offset -> byte offset, built once (the samples are long).
    std::vector<size_t> byteAt;
    const int32_t length = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        // The macro moves i past one code point, or past one ill-formed part, for which c is
        // negative. That part still gets one entry below, matching the single U+FFFD that fromUTF8
        // put in its place.
        U8_NEXT(s.data(), i, length, c);
        byteAt.push_back(static_cast<size_t>(start));
        // A code point beyond the BMP takes two UTF-16 units, so its start is entered twice to
        // keep the index in step. For "a😀b" the table is 0, 1, 1, 5, and then 6 for the end.
        if (c >= 0x10000) byteAt.push_back(static_cast<size_t>(start));
    }
    // The last boundary ICU reports is the length of the text, so the table needs this extra entry
    // for the lookup below.
    byteAt.push_back(s.size());
    std::vector<size_t> out;
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) out.push_back(byteAt[b]);
    if (out.empty()) out.push_back(0);
    return out;
}

TEST(TextGraphemes, CountsClustersNotCodePoints) {
    struct Case {
        const char* name;
        std::string text;
        size_t count;
    };
    // CR LF counts as one cluster but LF CR as two, so "a\r\nb\n\r" has five. Regional indicators
    // pair up from the left, so four of them are two flags, and the emoji with a skin tone is one
    // cluster before the "!".
    const Case cases[] = {
        {"empty", "", 0},
        {"ascii", "hello", 5},
        {"CR LF is one", "a\r\nb\n\r", 5},
        {"combining mark", "e\xCC\x81t", 2},
        {"ZWJ family",
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6", 1},
        {"two flags", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 2},
        {"skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", 2},
        {"keycap", "1\xEF\xB8\x8F\xE2\x83\xA3", 1},
        {"hangul jamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 1},
        {"devanagari vowel sign", "\xE0\xA4\x95\xE0\xA5\x81", 1},
        {"prepend",
         "\xD8\x80"
         "1",
         1}, // Arabic number sign joins what follows
        {"cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.name;
        // The boundaries include both the start and the end, so there is one more of them than
        // clusters; empty text has the single boundary 0 and a count of 0.
        EXPECT_EQ(graphemeBoundaries(c.text), referenceBoundaries(c.text)) << c.name;
    }
}

TEST(TextGraphemes, PrefixAndSuffixKeepWholeClusters) {
    const std::string flagFR = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    // The text has four clusters of 3, 8, 1 and 1 bytes, so cutting by bytes or by code points
    // would split the é or the flag.
    const std::string text = "e\xCC\x81" + flagFR + "ab"; // é, 🇫🇷, a, b
    EXPECT_EQ(graphemePrefix(text, 0), "");
    EXPECT_EQ(graphemePrefix(text, 1), "e\xCC\x81");
    EXPECT_EQ(graphemePrefix(text, 2), "e\xCC\x81" + flagFR);
    // Asking for more clusters than there are returns the whole text, here and for suffixes.
    EXPECT_EQ(graphemePrefix(text, 9), text);
    EXPECT_EQ(graphemeSuffix(text, 0), "");
    EXPECT_EQ(graphemeSuffix(text, 3), flagFR + "ab");
    EXPECT_EQ(graphemeSuffix(text, 4), text);
    EXPECT_EQ(graphemeSuffix(text, 9), text);
}

TEST(TextGraphemes, MixedTextAgreesWithPlainICU) {
    const std::string texts[] = {
        "It\xE2\x80\x99s caf\xC3\xA9 time \xF0\x9F\x98\x80\xE2\x80\x8D\r\n x",
        "a\xCC\x81\xCC\x82"
        "b\xE2\x80\x8D"
        "c \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9 z",
        "\xE4\xB8\xAD\xE6\x96\x87\r\n\xE0\xB8\x81\xE0\xB8\xB1 \xD8\x80\xD8\x80x \xE2\x9D\xA4\xEF\xB8\x8F",
        "\xFF"
        "a\xC3"
        "b\xE2\x80",
    };
    // Boundaries are offsets into the original bytes even where these are ill formed. The last
    // text gives 0, 1, 2, 3, 4 and 6: its final E2 80 is one truncated sequence and so one cluster
    // of two bytes.
    for (const std::string& s : texts) EXPECT_EQ(graphemeBoundaries(s), referenceBoundaries(s)) << s;

    const std::string dir = ostrel::testing::samplesDir();
    // The samples are optional, so without them the test is reported as skipped; the fixed texts
    // above have been checked by then.
    if (dir.empty() || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "no samples";
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::string contents = ostrel::testing::readFile(entry.path().string());
        EXPECT_EQ(graphemeBoundaries(contents), referenceBoundaries(contents)) << entry.path();
        ++files;
    }
    // An existing but empty directory would otherwise pass without a single file having been
    // compared.
    EXPECT_GT(files, 0u);
}

// ---- Words -----------------------------------------------------------------------------

TEST(TextWords, LettersNumbersAndIdeographsOnly) {
    std::vector<Word> found = words("Caf\xC3\xA9, 3.5 can't -- \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 1:1");
    std::vector<std::string> texts;
    for (const Word& w : found) texts.push_back(w.text);
    // What follows reads the list by index and calls back(), so an empty result must end the test
    // here.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "Caf\xC3\xA9");
    EXPECT_EQ(found[0].range, (TextRange{0, 5}));
    EXPECT_EQ(texts[1], "3.5");
    // The comma and the space after "Café" take bytes 5 and 6, so the number starts at byte 7. The
    // full stop joins the digits on either side of it, as the apostrophe joins the letters of
    // "can't".
    EXPECT_EQ(found[1].range, (TextRange{7, 3}));
    EXPECT_EQ(texts[2], "can't");
    // No punctuation, space or emoji segment is a word.
    for (const std::string& t : texts) {
        EXPECT_NE(t, ",");
        EXPECT_NE(t, "--");
        EXPECT_NE(t, " ");
        EXPECT_NE(t, "\xF0\x9F\x98\x80");
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "\xE6\x97\xA5\xE6\x9C\xAC"), texts.end());
    // A colon does not join digits under the Unicode word rules, so "1:1" gives two words and the
    // last of all is a plain "1".
    EXPECT_EQ(texts.back(), "1");
    for (const Word& w : found) {
        // A word's text must be exactly the bytes its range covers, which keeps offsets right
        // after the multi-byte characters earlier in the string.
        EXPECT_EQ(w.text, std::string("Caf\xC3\xA9, 3.5 can't -- \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 1:1")
                              .substr(w.range.location, w.range.length));
    }
    EXPECT_TRUE(words("").empty());
    EXPECT_TRUE(words(" ... !").empty());
}

// ---- Helpers ---------------------------------------------------------------------------

TEST(TextHelpers, SplitJoinReplaceAndLineEnds) {
    // Empty fields are kept, both between two separators and after the last one, so four commas
    // give five fields. Empty input likewise gives one empty field and not an empty list.
    EXPECT_EQ(split("a,b,,c,", ","), (std::vector<std::string>{"a", "b", "", "c", ""}));
    EXPECT_EQ(split("", ","), (std::vector<std::string>{""}));
    EXPECT_EQ(split("a--b", "--"), (std::vector<std::string>{"a", "b"}));
    // An empty separator does not split at all; the whole text comes back as the only field.
    EXPECT_EQ(split("abc", ""), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(join({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(join({}, ", "), "");
    // Matches are taken from the left without overlap: the first two letters become "b" and the
    // one left over is too short to match.
    EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");
    // An empty pattern leaves the text alone; otherwise it would match at every position.
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
    EXPECT_TRUE(startsWith("prefix", "pre"));
    EXPECT_FALSE(startsWith("pr", "pre"));
    EXPECT_TRUE(endsWith("file.md", ".md"));
    EXPECT_FALSE(endsWith("md", ".md"));
    // Only the pair CR LF becomes LF. The lone CR after "b" stays, and two pairs in a row stay two
    // line ends.
    EXPECT_EQ(normalizeCRLF("a\r\nb\rc\r\n\r\n"), "a\nb\rc\n\n");
}

TEST(TextCharacterClasses, AlphabeticAndNumericValue) {
    struct Case {
        char32_t c;
        bool alphabetic;
        bool numeric;
    };
    // The two properties are independent: the Roman numeral and 五 have both, ’ has neither. Being
    // alphabetic is also not the same as isLetter or isAlphanumeric. The visarga is alphabetic
    // without being a letter, while the combining acute counts as alphanumeric in the category
    // table above but is not alphabetic.
    const Case cases[] = {
        {U'a', true, false},    {U'7', false, true},
        {U'-', false, false},   {0x0903, true, false}, // Devanagari visarga: a spacing mark with Other_Alphabetic
        {0x0301, false, false},                        // combining acute: a mark, not alphabetic
        {0x216B, true, true},                          // Roman numeral twelve (Nl)
        {0xBD, false, true},                           // ½
        {0x4E94, true, true},                          // 五, a letter with a numeric value
        {0x2019, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.c));
        EXPECT_EQ(isAlphabetic(c.c), c.alphabetic);
        EXPECT_EQ(hasNumericValue(c.c), c.numeric);
    }
}

} // namespace
